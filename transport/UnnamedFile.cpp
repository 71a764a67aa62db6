// Content written into a file system ahead of its turn, named only once complete.
#include "transport/UnnamedFile.h"

#include "platform/OpenFileName.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

UnnamedFile::~UnnamedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<UnnamedFile> UnnamedFile::write(const QString& folder, QByteArrayView bytes)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<UnnamedFile> file(new UnnamedFile(fd));
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        done += n;
    }
    // The disk starts on it now, on this thread: whoever names the file later finds less to wait for.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return file;
}

int UnnamedFile::link(const QString& path) const
{
    // The descriptor's entry in /proc leads to the file itself; linking through it needs no privilege. A /proc
    // that is no proc would link another file in its place.
    const QString self = OpenFileName::of(m_fd);
    if (self.isEmpty())
        return ENOENT;
    if (::linkat(AT_FDCWD,
                 QFile::encodeName(self).constData(),
                 AT_FDCWD,
                 QFile::encodeName(path).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}
