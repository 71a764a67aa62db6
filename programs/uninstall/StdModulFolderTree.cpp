#include "programs/uninstall/StdModulFolderTree.h"

#include "base/StdModulFiles.h"
#include "programs/uninstall/FolderHandle.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace StdModul {

namespace {

// The mount an entry belongs to: a bind mount of a folder of the same disk has the disk's device number,
// so the mount ID tells it apart; where the kernel gives none, the device number alone.
struct MountOf
{
    quint64 mountId = 0;
    dev_t device = 0;
    bool operator==(const MountOf&) const = default;
};

bool statEntry(int folderFd, const char* name, MountOf& mount, mode_t& mode)
{
    struct statx st;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folderFd, name, flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &st) != 0)
        return false;
    mount.mountId = (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : 0;
    mount.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    mode = st.stx_mode;
    return true;
}

class Walk
{
public:
    Walk(const MountOf& mount, QStringList* left)
        : m_mount(mount)
        , m_left(left)
    {}

    // Empties the open folder fd (path only names it in what stays); true when it holds nothing any more.
    bool empty(int fd, const QString& path, bool fileFlag)
    {
        MountOf mount;
        mode_t mode = 0;
        if (!statEntry(fd, "", mount, mode) || !(mount == m_mount)) {
            leave(path, QStringLiteral("ein anderes eingehängtes Dateisystem, nicht betreten"));
            return false;
        }
        // Windows ignores the read-only bit of a folder for its contents; here the folder must be writable
        // (and searchable) for its entries to go.
        if ((mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
            ::fchmod(fd, (mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR);

        // The whole listing first, before anything goes.
        QList<QByteArray> folders;
        QList<QByteArray> files;
        const int listFd = ::dup(fd);
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing) {
            if (listFd >= 0)
                ::close(listFd);
            leave(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        bool empty = true;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            MountOf entryMount;
            mode_t entryMode = 0;
            if (!statEntry(fd, name.constData(), entryMount, entryMode))
                continue;
            if (!(entryMount == m_mount)) {
                leave(path + u'/' + QFile::decodeName(name),
                      QStringLiteral("ein anderes eingehängtes Dateisystem, nicht betreten"));
                empty = false;
            } else if (S_ISDIR(entryMode))
                folders << name;
            else
                files << name; // links, whatever they point to, are files here
        }
        ::closedir(listing);

        for (const QByteArray& name : std::as_const(folders)) {
            const QString child = path + u'/' + QFile::decodeName(name);
            const int childFd =
                ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (childFd < 0) {
                leave(child, QString::fromLocal8Bit(std::strerror(errno)));
                empty = false;
                continue;
            }
            const bool childEmpty = this->empty(childFd, child, true);
            ::close(childFd);
            if (childEmpty && ::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0)
                leave(child, QString::fromLocal8Bit(std::strerror(errno)));
            empty = empty && childEmpty;
        }
        if (fileFlag) {
            // Only this exact name: a Linux name may hold "*" or "?" and must not widen into a pattern.
            for (const QByteArray& name : std::as_const(files)) {
                if (::unlinkat(fd, name.constData(), 0) != 0) {
                    leave(path + u'/' + QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno)));
                    empty = false;
                }
            }
        }
        return empty && (fileFlag || files.isEmpty());
    }

    void leave(const QString& path, const QString& reason)
    {
        if (m_left)
            *m_left << path + QStringLiteral(": ") + reason;
    }

private:
    MountOf m_mount;
    QStringList* m_left;
};

} // namespace

void DeleteFolderTree(const QString& folder, bool fileFlag, bool folderFlag, QStringList* left)
{
    const QString path = RemoveSeparator(folder);
    if (path.isEmpty())
        return;
    const QString parent = ParentPath(path).isEmpty() ? QStringLiteral(".") : ParentPath(path);
    const QByteArray name = QFile::encodeName(FileName(path));
    // The folder holding it is reached without following a link: one swapped in since the path was
    // judged stops here.
    const FolderHandle held(parent);
    const int parentFd = held.fd();
    if (parentFd < 0) {
        if (left && held.linkOnTheWay())
            *left << path + QStringLiteral(": ") + held.error();
        return;
    }
    MountOf parentMount;
    MountOf mount;
    mode_t parentMode = 0;
    mode_t mode = 0;
    if (!statEntry(parentFd, "", parentMount, parentMode) || !statEntry(parentFd, name.constData(), mount, mode))
        return;
    if (S_ISLNK(mode)) {
        // A link to a folder goes as the link; what it points to stays.
        if (folderFlag && ::unlinkat(parentFd, name.constData(), 0) != 0 && left)
            *left << path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    // A mount point itself is another file system's root: neither emptied nor removed.
    Walk walk(mount, left);
    if (!(mount == parentMount)) {
        walk.leave(path, QStringLiteral("ein Einhängepunkt, nicht betreten"));
    } else if (walk.empty(fd, path, fileFlag) && folderFlag &&
               ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0) {
        walk.leave(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);
}

} // namespace StdModul
