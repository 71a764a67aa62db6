#include "platform/SideFile.h"

#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SideFile::~SideFile()
{
    discard();
}

int SideFile::create(int folder, const QString& name)
{
    discard();
    const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return errno;
    const int fd =
        ::openat(held, QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        ::close(held);
        return error;
    }
    m_folder = held;
    m_fd = fd;
    m_name = name;
    return 0;
}

QString SideFile::openPath() const
{
    return FileSystem::openFilePath(m_fd);
}

bool SideFile::inPlace() const
{
    struct stat mine;
    struct stat there;
    return m_fd >= 0 && ::fstat(m_fd, &mine) == 0 &&
           ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool SideFile::replacedByLink() const
{
    struct stat there;
    return m_folder >= 0 &&
           ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(there.st_mode);
}

int SideFile::placeAs(const QString& target)
{
    // The look and the rename are two steps: an entry swapped in between would stand under target, where whoever
    // may write the folder could have put it anyway; nothing of the user's is written or read through it.
    if (!inPlace())
        return ESTALE;
    if (::renameat(m_folder, QFile::encodeName(m_name).constData(), m_folder, QFile::encodeName(target).constData()) !=
        0)
        return errno;
    // Placed: the name is the file's now, and nothing is removed for it.
    m_name.clear();
    return 0;
}

void SideFile::discard()
{
    if (m_fd >= 0 && !m_name.isEmpty() && inPlace())
        ::unlinkat(m_folder, QFile::encodeName(m_name).constData(), 0);
    for (int* fd : {&m_fd, &m_folder}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_name.clear();
}
