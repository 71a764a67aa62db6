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
int unnoted = 0;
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

Unnoted::Unnoted()
{
    ++unnoted;
}

Unnoted::~Unnoted()
{
    --unnoted;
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
    if (unnoted > 0 || fd < 0 || ::fstat(fd, &st) != 0)
        return;
    note(fd, quint64(st.st_dev));
}

void note(int fd, quint64 device)
{
    if (unnoted > 0 || fd < 0)
        return;
    // Write-back starts now, so the disk works while the run goes on and the settle has less to wait for.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (pending().contains(dev_t(device)))
        return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        pending().insert(dev_t(device), copy);
}

void note(const QString& path)
{
    if (unnoted > 0)
        return;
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
