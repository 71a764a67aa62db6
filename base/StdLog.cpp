#include "base/StdLog.h"

#include "base/StdHttp.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/TextFile.h"

#include <QFile>
#include <QFileInfo>

namespace StdLog {

namespace {

QString logPath;
qint16 logLevel = 0;

const QString crlf = QStringLiteral("\r\n");

// The read-only attribute is the owner's missing write permission. Checked before each line, because a
// process running as root could otherwise still write a file marked read-only.
bool isReadOnly(const QFileInfo& info)
{
    return !(info.permissions() & QFileDevice::WriteOwner);
}

} // namespace

void OpenLog(const QString& path, qint16 level)
{
    logLevel = level;
    logPath = path;
    if (path.isEmpty() || level < 0)
        return;
    // A local path splits at "/" only: a backslash is part of a name there, and makes no folder.
    StdModul::MakePath(path.startsWith(QLatin1Char('/')) ? path.left(path.lastIndexOf(QLatin1Char('/')) + 1)
                                                         : StdModul::ParentPath(path));
    if (!StdModul::FileExists(path))
        return; // the first line creates the file, without a separator
    const int attributes = StdModul::GetAttributes(path);
    if (attributes >= 0 && (attributes & 1)) {
        logPath.clear();
        return;
    }
    // A log that an older version left readable by others becomes the owner's alone, as a new one is.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::permissions(path) & others)
        QFile::setPermissions(path, ownerOnly);
    TextFile::append(path, crlf + QString(60, QLatin1Char('-')) + crlf);
}

void ResumeLog(const QString& path, qint16 level)
{
    logPath = level < 0 ? QString() : path;
    logLevel = level;
}

void WriteLog(const QString& text, qint16 level, qint16 kind)
{
    if (level > logLevel)
        return;
    if (logPath.isEmpty() || text.isEmpty())
        return;
    const QString indent(3 * qMax<int>(level, 0), QLatin1Char(' '));
    QString prefix;
    if (kind == LogKind::Error)
        prefix = QStringLiteral("ERROR: ");
    else if (kind == LogKind::Warning)
        prefix = QStringLiteral("WARNING: ");
    // Credentials never reach the log, whoever writes the line.
    QString rest = StdHttp::MaskSecrets(text);
    while (!rest.isEmpty())
        AppendLine(indent + prefix + StdModul::GetLine(rest));
}

qint16 LogLevel()
{
    return logLevel;
}

QString LogPath()
{
    return logPath;
}

void AppendLine(const QString& text)
{
    if (logPath.isEmpty())
        return;
    const QFileInfo info(logPath);
    if (info.exists() && isReadOnly(info))
        return;
    if (!info.exists()) {
        // A log names files, folders and servers: a new one is readable by its owner only.
        QFile created(logPath);
        if (created.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            created.close();
    }
    const QString date = StdModul::Today();
    const QString time = StdModul::TimeNow();
    TextFile::append(logPath, date + QLatin1Char(' ') + time + QStringLiteral("  ") + text + crlf);
}

} // namespace StdLog
