#pragma once

#include <QString>

// One entry of a connector listing.
class vuskConnectorItem
{
public:
    // The item's name within its folder.
    QString Name;
    // The folder location as the connector was asked for it, with its trailing separator.
    QString Path;
    // Size in bytes. Held in 64 bits so that files of 2 GiB and more list with their real size.
    qint64 length = 0;
    // Time of the last change: a UtcStamp from the path connector, a local DateText (day, month, four-digit
    // year and, when the listing tells it, hours and minutes) from the FTP connector.
    QString Datum;

    // Name " (" Datum ", " length ")".
    QString ToString() const;
    // Path followed by Name.
    QString filename() const;
    // CRC-32 of the file; 0 without reading anything when Path holds "://", and 0 for a missing file.
    qint32 CreateCRC() const;
};
