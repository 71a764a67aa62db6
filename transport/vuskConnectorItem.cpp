/*
 * Formats a listing entry as text, joins its full location, and takes the file's CRC from that
 * location unless it is a URL.
 */
#include "transport/vuskConnectorItem.h"

#include "base/StdFile.h"

QString vuskConnectorItem::ToString() const
{
    return Name + QLatin1String(" (") + Datum + QLatin1String(", ") + QString::number(length) + QLatin1Char(')');
}

QString vuskConnectorItem::filename() const
{
    return Path + Name;
}

qint32 vuskConnectorItem::CreateCRC() const
{
    if (Path.contains(QLatin1String("://")))
        return 0;
    return StdFile::FileCrc32(filename());
}
