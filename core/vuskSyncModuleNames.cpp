#include "core/vuskSyncModuleNames.h"

#include "base/StdHttp.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "core/PathNames.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"

namespace vuskSyncModule {

namespace {

// The folder part of a full name without its first part: "C:\Docs\a.txt" gives "Docs\", "$Docs\a.txt" and
// "/a.txt" give "", "/home/u/a.txt" gives "home/u/", "\\server\share\a.txt" gives "server\share\".
// Web addresses count only "\" as separator.
QString subPath(const QString& fullname)
{
    const QString parent = PathNames::ParentPath(fullname);
    qsizetype first = parent.indexOf(QLatin1Char('\\'));
    if (!fullname.contains(QLatin1String("://"))) {
        const qsizetype slash = parent.indexOf(QLatin1Char('/'));
        if (slash >= 0 && (first < 0 || slash < first))
            first = slash;
    }
    if (first < 0)
        return {};
    // A share ("\\server\share\") would leave a leading separator, and a data-file name must stay
    // relative to the data folder.
    qsizetype start = first + 1;
    while (start < parent.size() && (parent.at(start) == QLatin1Char('\\') || parent.at(start) == QLatin1Char('/')))
        ++start;
    return parent.mid(start);
}

// "yyyy_mm_dd" of a DateText "dd.mm.yyyy ...".
QString underscoreDate(const QString& dateText)
{
    return dateText.mid(6, 4) + QLatin1Char('_') + dateText.mid(3, 2) + QLatin1Char('_') + dateText.left(2);
}

} // namespace

QString FileExtension(const QString& name, const QString& defaultExtension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QLatin1Char('.') + (dot < 0 ? defaultExtension : name.mid(dot + 1));
}

QString MakeSyncFileName(const QString& pattern,
                         const QString& encryptExtension,
                         const QString& ID,
                         const QString& fullname,
                         const QString& timestamp,
                         const vuskSync_Action& decision,
                         const vuskSync_Flags& flags,
                         const QString& version,
                         const QDate& today)
{
    QString name = PathNames::FileName(fullname);
    const qsizetype query = name.indexOf(QLatin1Char('?'));
    if (query >= 0)
        name.truncate(query);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = FileExtension(name, StdHttp::IsWebUrl(fullname) ? QStringLiteral("html") : QString());

    const QString endings =
        (flags.zip ? QStringLiteral(".zip") : QString()) + (flags.encrypt ? encryptExtension : QString());

    QString result = pattern;
    result.replace(QLatin1String("[YYYY]"), timestamp.mid(0, 4));
    result.replace(QLatin1String("[MM]"), timestamp.mid(4, 2));
    result.replace(QLatin1String("[DD]"), timestamp.mid(6, 2));
    result.replace(QLatin1String("[ID]"), ID);
    result.replace(QLatin1String("[EXT]"),
                   (flags.zip ? QStringLiteral(".zip") : extension) + (flags.encrypt ? encryptExtension : QString()));
    result.replace(QLatin1String("[VERSION]"), version);
    result.replace(QLatin1String("[FILE]"), stem);
    result.replace(QLatin1String("[SUBPATH]"), subPath(fullname));
    // Today's date is asked for only by a pattern that uses it: asking reads the time zone each time.
    if (result.contains(QLatin1String("[DATE]")))
        result.replace(QLatin1String("[DATE]"),
                       (today.isValid() ? today : QDate::currentDate()).toString(QStringLiteral("yyyy_MM_dd")));
    result.replace(QLatin1String("[FILEDATE]"), underscoreDate(StdModul::NormalizeDate(decision.itemlocal.Datum)));
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // The transfer compresses and encrypts by these endings only.
    if (!result.isEmpty() && !result.endsWith(endings))
        result += endings;
    return result;
}

} // namespace vuskSyncModule
