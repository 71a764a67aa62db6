#include "base/StdBrowse.h"

#include "base/StdModulFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace StdBrowse {

namespace {

// The copy appears under the target's name only when complete, with the source's date.
bool copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!out.open())
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    if (!out.flush())
        return false;
    out.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    out.setPermissions(in.permissions());
    QFile::remove(target);
    if (!out.rename(target))
        return false;
    out.setAutoRemove(false);
    return true;
}

bool copyPath(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return copyFile(source, target);
    if (!QDir().mkpath(target))
        return false;
    // Links to folders are not followed: a link loop must not make the copy endless.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() && entry.isDir())
            continue;
        ok = copyPath(entry.filePath(), QDir(target).filePath(entry.fileName())) && ok;
    }
    return ok;
}

bool removePath(const QString& path, bool toTrash)
{
    if (toTrash)
        return QFile::moveToTrash(path);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// An existing folder as target receives the source under its own name.
QString finalTarget(const QString& source, const QString& target)
{
    const QFileInfo info(target);
    if (info.isDir())
        return QDir(target).filePath(QFileInfo(source).fileName());
    return target;
}

} // namespace

void RecycleFile(const QString& file)
{
    if (StdModul::FileExists(file))
        QFile::moveToTrash(file);
}

bool ShellFileOperation(
    QObject* owner, const QString& operation, const QString& source, const QString& target, int options)
{
    Q_UNUSED(owner);
    const QString to = StdModul::RemoveSeparator(target);
    if (source.isEmpty() || !QFileInfo::exists(source))
        return false;
    if (operation == u"delete")
        return removePath(source, options & AllowUndo);
    if (to.isEmpty())
        return false;
    const QString destination = finalTarget(source, to);
    if (QFileInfo(destination).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return operation == u"move" || operation == u"copy";
    if (QFileInfo(destination).absoluteFilePath().startsWith(QFileInfo(source).absoluteFilePath() + u'/'))
        return false; // a folder into itself
    QDir().mkpath(QFileInfo(destination).absolutePath());
    if (operation == u"copy")
        return copyPath(source, destination);
    if (operation == u"move") {
        if (QFileInfo(destination).isDir())
            return false; // a folder of that name is in the way
        if (QFileInfo(destination).exists())
            QFile::remove(destination);
        if (QFile::rename(source, destination))
            return true;
        // Another file system: copy, then remove the source only after a complete copy.
        return copyPath(source, destination) && removePath(source, false);
    }
    return false;
}

} // namespace StdBrowse
