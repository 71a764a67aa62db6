#include "base/DeferredSync.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DeferredSync {

namespace {

int depth = 0;
// One open descriptor per file system that holds noted files; syncfs needs any file on it.
QHash<dev_t, int>& pending()
{
    static QHash<dev_t, int> descriptors;
    return descriptors;
}

} // namespace

Scope::Scope()
{
    ++depth;
}

Scope::~Scope()
{
    if (--depth == 0)
        settle();
}

bool active()
{
    return depth > 0;
}

void note(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    note(fd, st.st_dev);
}

void note(int fd, dev_t device)
{
    if (fd < 0)
        return;
    // Write-back starts now, so the disk works while the run goes on and the settle has less to wait for.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (pending().contains(device))
        return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        pending().insert(device, copy);
}

void note(const QString& path)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    note(fd);
    ::close(fd);
}

QString settle()
{
    QString error;
    for (const int fd : std::as_const(pending())) {
        if (::syncfs(fd) != 0 && error.isEmpty())
            error = qt_error_string(errno);
        ::close(fd);
    }
    pending().clear();
    return error;
}

} // namespace DeferredSync
