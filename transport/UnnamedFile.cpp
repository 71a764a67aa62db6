// Content written into a file system ahead of its turn, named only once complete.
#include "transport/UnnamedFile.h"

#include "platform/OpenFileName.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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
    return file;
}

std::unique_ptr<UnnamedFile> UnnamedFile::create(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return std::unique_ptr<UnnamedFile>(new UnnamedFile(fd));
    QByteArray pattern = path + (path.endsWith('/') ? "" : "/") + ".unnamed-XXXXXX";
    const int made = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (made < 0)
        return nullptr;
    ::unlink(pattern.constData());
    return std::unique_ptr<UnnamedFile>(new UnnamedFile(made));
}

int UnnamedFile::link(const QString& path) const
{
    return linkAt(AT_FDCWD, QFile::encodeName(path));
}

int UnnamedFile::linkAt(int folder, const QByteArray& name) const
{
    // Linked through the descriptor itself where the system lets this process (a kernel that links a file its
    // opener names, or the right to); it answers a refusal as a missing file. A refusal, once the way through
    // /proc shows the name could be made, is not asked again.
    static std::atomic<bool> emptyPathRefused = false;
    bool refusedNow = false;
    if (!emptyPathRefused) {
        if (::linkat(m_fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return errno;
        refusedNow = true;
    }
    // The descriptor's entry in /proc leads to the file itself; linking through it needs no privilege. A /proc
    // that is no proc would link another file in its place.
    const QString self = OpenFileName::of(m_fd);
    if (self.isEmpty())
        return ENOENT;
    if (::linkat(AT_FDCWD, QFile::encodeName(self).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        if (refusedNow)
            emptyPathRefused = true;
        return 0;
    }
    return errno;
}
