#include "transport/ExchangeLinks.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExchangeLinks {

namespace {

bool isLink(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

QString Check(const QString& root, const QString& path)
{
    if (root.isEmpty())
        return QString();
    const QString top = withSlash(root);
    if (!path.startsWith(top))
        return QString();
    // Each part from the first below the root down to the path itself.
    for (qsizetype end = path.indexOf(QLatin1Char('/'), top.size());; end = path.indexOf(QLatin1Char('/'), end + 1)) {
        const QString part = end < 0 ? path : path.left(end);
        if (part.size() > top.size() && isLink(part))
            return QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + part;
        if (end < 0)
            return QString();
    }
}

QString NotRegularFile(const QString& path)
{
    return path + QStringLiteral(": keine gewöhnliche Datei");
}

namespace {

// Hands the file opened without waiting to `file` when it is a plain file (its fstat to seen, where given);
// closes it otherwise. A plain file's reads wait for the disk whatever O_NONBLOCK says: the flag stays.
bool TakeRegularFile(QFile& file, int fd, const QString& path, QString& error, struct stat* seen)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = NotRegularFile(path);
        ::close(fd);
        return false;
    }
    if (seen)
        *seen = info;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool OpenForReading(QFile& file, const QString& path, QString& error, struct stat* seen)
{
    // Without waiting: a named pipe put there would hold the run (and its lock) in open() for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ELOOP ? QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + path
                               : qt_error_string(errno);
        return false;
    }
    return TakeRegularFile(file, fd, path, error, seen);
}

bool OpenBelow(QFile& file, const QString& root, const QString& path, QString& error, struct stat* seen)
{
    const QString top = withSlash(root);
    if (root.isEmpty() || !path.startsWith(top) || path.size() == top.size())
        return OpenForReading(file, path, error, seen);
    int folder = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = qt_error_string(errno);
        return false;
    }
    const QStringList parts = path.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = top;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += parts[i];
        const int next =
            ::openat(folder, QFile::encodeName(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int failed = errno;
        ::close(folder);
        if (next < 0) {
            error = failed == ELOOP || failed == ENOTDIR
                        ? QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + at
                        : qt_error_string(failed);
            return false;
        }
        folder = next;
        at += QLatin1Char('/');
    }
    const QString name = parts.isEmpty() ? QString() : parts.last();
    // Without waiting: a named pipe put there would hold the run (and its lock) in open() for good.
    const int fd =
        ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int failed = errno;
    ::close(folder);
    if (fd < 0) {
        error = failed == ELOOP ? QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + path
                                : qt_error_string(failed);
        return false;
    }
    return TakeRegularFile(file, fd, path, error, seen);
}

} // namespace ExchangeLinks
