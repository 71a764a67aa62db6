#include "platform/SideFile.h"

#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SideFile::~SideFile()
{
    discard();
}

int SideFile::create(int folder, const QString& name, bool borrowed)
{
    discard();
    const int held = borrowed ? folder : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return errno;
    const int fd =
        ::openat(held, QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (!borrowed)
            ::close(held);
        return error;
    }
    m_folder = held;
    m_ownsFolder = !borrowed;
    m_fd = fd;
    m_name = name;
    return 0;
}

QString SideFile::openPath() const
{
    return FileSystem::openFilePath(m_fd);
}

std::optional<FileSystem::Status> SideFile::status()
{
    struct stat mine;
    if (m_fd < 0 || ::fstat(m_fd, &mine) != 0)
        return std::nullopt;
    m_known = true;
    m_device = mine.st_dev;
    m_inode = mine.st_ino;
    return FileSystem::statusOf(mine);
}

bool SideFile::inPlace() const
{
    if (m_fd < 0)
        return false;
    struct stat mine;
    if (!m_known) {
        if (::fstat(m_fd, &mine) != 0)
            return false;
        m_known = true;
        m_device = mine.st_dev;
        m_inode = mine.st_ino;
    }
    struct stat there;
    return ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           m_device == there.st_dev && m_inode == there.st_ino;
}

bool SideFile::replacedByLink() const
{
    struct stat there;
    return m_folder >= 0 &&
           ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(there.st_mode);
}

int SideFile::placeAs(const QString& target, bool onlyIfFree)
{
    // The look and the rename are two steps: an entry swapped in between would stand under target, where whoever
    // may write the folder could have put it anyway; nothing of the user's is written or read through it.
    if (!inPlace())
        return ESTALE;
    const QByteArray from = QFile::encodeName(m_name);
    const QByteArray to = QFile::encodeName(target);
    // The rename itself proves the target free; a file system without the flag gets the look before it.
    int renamed = onlyIfFree ? ::renameat2(m_folder, from.constData(), m_folder, to.constData(), RENAME_NOREPLACE) : -1;
    if (renamed != 0 && (!onlyIfFree || FileSystem::notOffered(errno))) {
        struct stat there;
        if (onlyIfFree && ::fstatat(m_folder, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        renamed = ::renameat(m_folder, from.constData(), m_folder, to.constData());
    }
    if (renamed != 0)
        return errno;
    // Placed: the name is the file's now, and nothing is removed for it.
    m_name.clear();
    return 0;
}

void SideFile::discard()
{
    if (m_fd >= 0 && !m_name.isEmpty() && inPlace())
        ::unlinkat(m_folder, QFile::encodeName(m_name).constData(), 0);
    if (m_folder >= 0 && !m_ownsFolder)
        m_folder = -1;
    for (int* fd : {&m_fd, &m_folder}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_ownsFolder = true;
    m_known = false;
    m_name.clear();
}
