#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Small file-system services that Qt does not offer: setting times of folders, DOS-style attribute bits
// and a folder listing that costs one directory walk without a stat per entry.
namespace FileSystem {

// DOS attribute bits as the system stores them.
enum Attribute : int {
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Folder = 16,
    Archive = 32,
};

// What one stat tells about a path (links followed).
struct Status
{
    bool exists = false;
    bool folder = false;
    quint32 mode = 0; // the type and the rights (st_mode)
    qint64 size = 0;
    qint64 modified = 0;   // last write, seconds since 1970 UTC
    qint64 modifiedNs = 0; // the nanoseconds within that second
    quint64 device = 0;
    quint64 inode = 0;
};
Status status(const QString& path);
// What a stat (or an lstat of something that is no link) read.
Status statusOf(const struct stat& st);
// True when an entry of that name is there: a file, a folder or a symbolic link (even one whose target is gone).
bool present(const QString& path);
// True when both looks found the same entry unchanged: nothing there either time, or the same file (device and
// inode) with the same size and last write to the nanosecond. A save in between, in place or by a rename over
// the file, tells them apart.
bool sameState(const Status& before, const Status& now);

// True when a call's errno says that the file system does not offer the call at all, rather than that it
// failed: EINVAL, EPERM, ENOSYS, EOPNOTSUPP. FUSE and network file systems answer so for hard links and the
// flags of renameat2 (FAT through FUSE, rclone mounts, many NAS and SMB shares).
bool notOffered(int error);
// The same for a hard link, which an rclone mount refuses with EIO.
bool linkNotOffered(int error);

// The bytes free for the user on the disk that holds path (or the nearest folder above it that exists), and
// that disk's device number; -1 when it cannot be told.
qint64 freeBytes(const QString& path, quint64* device = nullptr);

// True when a failure's text says the disk is full or the user's quota used up (ENOSPC, EDQUOT), in the
// words of Qt or of the C library, as the failures of writes carry them.
bool namesFullDisk(const QString& failure);

// True for a symbolic link to a folder that holds `inside` or is it (same device and inode): walking into it
// from inside would never end.
bool linksToFolderAbove(const QString& link, const QString& inside);

// The name of a directory entry as text. Unlike QFile::decodeName, a leading U+FEFF stays: it is a character
// of the name, not a byte-order mark. A byte that is no part of UTF-8 (a name from an archive of another
// encoding) is kept as the lone surrogate U+DC00 + byte: such a name cannot be opened by its text, and
// hasUndecodedBytes tells it.
QString decodeName(const QByteArray& name);
// True for a name decodeName made from bytes that are not UTF-8.
bool hasUndecodedBytes(const QString& name);
// The name as a person can read it: each byte that is not UTF-8 as "\xFC".
QString shownName(const QString& name);

// A folder held open while many of its entries are looked at: each look names the entry alone, so the
// folder's path is not walked again for every file. Held only while one folder's entries are looked at in
// one go; a folder renamed meanwhile is still the one opened.
class OpenFolder
{
public:
    explicit OpenFolder(const QString& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // As status(path + "/" + name) for a name without a separator; nothing exists when the folder is not open.
    Status status(const QString& name) const;

private:
    int m_fd = -1;
};

// How a file system keeps a file's last-write date: in steps of `step` seconds, and in local time, which
// a change between summer and winter time moves by an hour. FAT (memory sticks) has steps of 2 seconds in
// local time; other file systems keep every second (and finer) in UTC.
struct DateKeeping
{
    qint64 step = 1;
    bool localTime = false;
};
// The keeping of the file system under `path`; that of other file systems when it cannot be told.
DateKeeping dateKeeping(const QString& path);
// How finely the file system under `path` keeps a file's last-write date, in seconds: 2 on FAT (memory
// sticks), 1 elsewhere and when it cannot be told.
qint64 dateStepSeconds(const QString& path);

// Whether the file system under `path` keeps each file's own mode. FAT and exFAT (memory sticks), NTFS and SMB
// shares show one mode for every file, set by how they were mounted, as do the FUSE drivers of such disks: a
// mode read there says nothing about the file. True where it cannot be told.
bool keepsModes(const QString& path);

// The umask of the process: the rights a new file of the user does not get.
mode_t creationMask();

// Neither the umask nor what a file system keeps changes while a run copies its files, yet both were asked
// for every file (a read of /proc/self/status, a statfs). While a RunFacts lives they are asked once: the
// umask at its first use, what a file system keeps once per folder. The next run asks again, so a umask set
// between two runs counts. Scopes nest; any thread may ask.
class RunFacts
{
public:
    RunFacts();
    ~RunFacts();
    RunFacts(const RunFacts&) = delete;
    RunFacts& operator=(const RunFacts&) = delete;
};

// Seconds that local time is ahead of UTC at this moment (without re-reading the time-zone file; call tzset()
// after changing TZ).
qint64 localOffsetNow();

// Sets last-access and last-write time (seconds since 1970 UTC) of a file or folder. Linux cannot set a
// creation time; it keeps its own. False when the path cannot be changed.
bool setFileTimes(const QString& path, qint64 secsSinceEpochUtc);
// The same for the file open under the descriptor fd.
bool setFileTimes(int fd, qint64 secsSinceEpochUtc);
// A path of the file open under the descriptor fd that leads to that very file, whatever its name holds now
// (for a reader that takes paths: a library, a worker); "" where that is not proven (OpenFileName::problem).
QString openFilePath(int fd);

// The attribute bits of a file or folder; -1 when the path cannot be read.
// Read-only is the missing write permission of the owner, hidden a name beginning with "." and folder the
// kind of entry; system and archive live in the extended attribute "user.vusk.attributes" where the file
// system keeps one, and otherwise read as not set.
int attributes(const QString& path);

// Removes the extended attributes of a file or folder whose names begin with `prefix`.
void removeAttributesStartingWith(const QString& path, const QByteArray& prefix);

// Sets the bits read-only, system and archive. Hidden cannot be set without renaming the entry and the folder
// bit follows the entry's kind; both are left alone. False when something could not be set.
bool setAttributes(const QString& path, int attributes);
// The same for the file open under the descriptor fd; hidden, which only a name carries, as name says.
int attributes(int fd, const QString& name = {});
bool setAttributes(int fd, int attributes);
// Sets them on the entry name of the folder open under the descriptor folder (AT_FDCWD: name is a path), judged
// and changed through a descriptor of its own, never through its name again. A symbolic link there is left
// alone (false).
bool setAttributesAt(int folder, const QString& name, int attributes);

struct Entry
{
    QString name;
    bool folder = false;
    bool readable = true; // false when the kind of the entry could not be told (a dangling link)
};

// How far a folder can be looked into.
enum class Reach : quint8 {
    There,        // a folder that can be listed
    Missing,      // nothing of that name (or a file on its way)
    DanglingLink, // a symbolic link whose target is gone
    Unreadable,   // it cannot be listed or searched (no permission, an error of its medium)
    NotAFolder,   // a file of that name
};
// The folder's reach; with empty, whether a folder that is there holds no entry.
Reach folderReach(const QString& folder, bool* empty = nullptr);
// For a path that is not there, what hides it on its way up to (and without) the folder top, which must lie
// above it: a symbolic link without target or a folder that cannot be searched (why says which). "" when
// nothing does: the path is simply missing (or there).
QString hiddenBelow(const QString& path, const QString& top, Reach& why);

// The entries of a folder in the order the directory gives them, without "." and "..". Symbolic links count
// as what they point to. False when the folder cannot be opened.
bool listFolder(const QString& folder, QList<Entry>& entries);

} // namespace FileSystem
