#include "programs/uninstall/FolderHandle.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FolderHandle::FolderHandle(const QString& folder)
{
    if (!folder.startsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("kein absoluter Pfad");
        return;
    }
    // Path descriptors: passing a folder needs only the right to enter it, as a path-based call does, so a
    // folder its user may enter but not list (0711) does not stop the way.
    constexpr int Flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open("/", Flags);
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (fd < 0)
            break;
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            ::close(fd);
            fd = -1;
            errno = EINVAL;
            break;
        }
        const QByteArray entry = QFile::encodeName(name);
        const int next = ::openat(fd, entry.constData(), Flags);
        const int saved = errno;
        // With O_DIRECTORY a link says ENOTDIR rather than ELOOP: the entry itself tells.
        struct stat st;
        m_link = next < 0 && ::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        ::close(fd);
        fd = next;
        errno = saved;
    }
    if (fd < 0) {
        m_error = m_link ? QStringLiteral("ein Ordner auf dem Weg ist jetzt ein Verweis, nicht gefolgt")
                         : QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_fd = fd;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FolderHandle::openForListing() const
{
    return m_fd < 0 ? -1 : ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}
