/*
 * Helpers for data-file names, word lists, CRC texts, dated copies and window titles. They keep no
 * state of their own; only RenameWithDate changes anything on disk.
 */
#include "core/vuskSyncModuleUtil.h"

#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "platform/WindowTitles.h"

#include <QFile>
#include <QFileInfo>

namespace vuskSyncModule {

QString DataFileInside(const QString& dataFile)
{
    return StdModul::LocalPathBelow(QString(), dataFile);
}

QString DataFileLocation(const QString& dataFolder, const QString& dataFile)
{
    if (dataFile.isEmpty() || dataFile == QLatin1String("-"))
        return {};
    const QString below = DataFileInside(dataFile);
    // Joined without adding a separator, so dataFolder must already end in one.
    return below.isEmpty() ? QString() : dataFolder + below;
}

QString DataFileKey(const QString& dataFile)
{
    return QString(dataFile).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}

bool HasWord(const QString& list, const QString& word)
{
    const QChar blank(QLatin1Char(' '));
    // Blanks around both sides let the first and last words match too: "b" is not found in "ab
    // cd", "cd" is.
    const QString padded = blank + list + blank;
    return padded.contains(blank + word + blank, Qt::CaseSensitive);
}

QString CrcSuffix(const QString& crc)
{
    if (crc.isEmpty() || StdModul::ParseNumber(crc).value_or(0.0) == 0.0)
        return {};
    return QStringLiteral(", CRC=") + crc;
}

QString DatedName(const QString& path, const QString& date)
{
    return path + QLatin1Char('_') + StdModul::EncodeFileName(QString(date).remove(QLatin1Char(':')));
}

QString RenameWithDate(const QString& path, QString* error)
{
    if (error)
        error->clear();
    if (!QFileInfo(path).isFile())
        return path;
    // The date is read while the file still has its old name. QFile::rename does not overwrite, so
    // a second state with the same date text fails and keeps its path.
    const QString dated = DatedName(path, StdModul::GetFileDate(path));
    QFile file(path);
    if (!file.rename(dated)) {
        if (error)
            *error = file.errorString();
        return path;
    }
    return dated;
}

bool WindowExists(const QObject* window, const QString& title)
{
    Q_UNUSED(window);
    return WindowTitles::exists(title);
}

} // namespace vuskSyncModule
