/*
 * Fills the three outputs with their defaults first, then overwrites them from Key=Value lines
 * until the first blank line, so a missing or unreadable file just leaves the defaults.
 */
#include "core/vuskSyncModuleHeader.h"

#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/TextFile.h"

namespace vuskSyncModule {

void ReadSyncHeader(const QString& path, QString& name, QString& type, QString& schedule)
{
    name = StdModul::FileName(path);
    type = QStringLiteral("?");
    schedule.clear();
    QString text;
    if (!StdModul::FileExists(path) || !TextFile::read(path, text))
        return;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        QString value = raw.toString();
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        if (value.isEmpty())
            break;
        // GetToken cuts the key off the front, so "Name=Docs" yields "Name" and leaves "Docs" in
        // value.
        const QString key = StdModul::GetToken(value, QStringLiteral("="));
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Schedule"))
            schedule = value;
    }
}

} // namespace vuskSyncModule
