#include "transport/ExchangeLinks.h"

#include <QFile>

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

// Hands the file opened without waiting to `file` when it is a plain file; closes it otherwise.
bool TakeRegularFile(QFile& file, int fd, const QString& path, QString& error)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = NotRegularFile(path);
        ::close(fd);
        return false;
    }
    // Reads wait again. Of the flags F_SETFL sets, the opens here gave O_NONBLOCK alone: no need to read them.
    ::fcntl(fd, F_SETFL, 0);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool OpenForReading(QFile& file, const QString& path, QString& error)
{
    // Without waiting: a named pipe put there would hold the run (and its lock) in open() for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ELOOP ? QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + path
                               : qt_error_string(errno);
        return false;
    }
    return TakeRegularFile(file, fd, path, error);
}

} // namespace ExchangeLinks
