/*
 * Reads and changes file-system facts on Linux through direct system calls, with paths passed as
 * QString and turned into bytes by native. Reading and setting attribute bits by path, by
 * descriptor or by folder entry all end in bitsOf and setBits, which see the file through an
 * AttributeTarget. Names from a directory take the opposite way through decodeName, which keeps
 * bytes that are not UTF-8 recognisable. Facts is the one process-wide state: threads share it
 * under its mutex, and it holds answers only while a RunFacts lives. Failures come back as values
 * (-1, false, an empty Status or a Reach), not as exceptions.
 */
#include "platform/FileSystem.h"

#include "platform/DriveTable.h"
#include "platform/OpenFileName.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace FileSystem {

namespace {

// The value is a decimal number written as text, "36" for System and Archive together. Changing it
// sets the bits of files already marked apart from what is read here.
const char* const kAttributeName = "user.vusk.attributes";
// 4 | 32 = 36: the two bits that neither the mode, the name nor the kind of entry can express.
// Masking with it on reading and on writing keeps ReadOnly, Hidden and Folder out of the stored
// number.
constexpr int kStoredBits = System | Archive;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// "/a//" becomes "/a", while "/" stays. Callers that use lstat need this: with a separator at the
// end the system follows a symbolic link instead of looking at the link itself.
QString withoutEndSeparator(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// "." and "..", which a folder listing leaves out.
bool isDotEntry(const char* raw)
{
    return raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'));
}

// One file whose bits are read and set: by its path (links followed) or through its open descriptor.
struct AttributeTarget
{
    QByteArray path;
    // From 0 up the descriptor decides and path is not looked at; a target built from a path alone
    // leaves it at -1.
    int fd = -1;

    int stat(struct stat& st) const { return fd >= 0 ? ::fstat(fd, &st) : ::stat(path.constData(), &st); }
    int chmod(mode_t mode) const { return fd >= 0 ? ::fchmod(fd, mode) : ::chmod(path.constData(), mode); }
    ssize_t get(char* buffer, size_t size) const
    {
        return fd >= 0 ? ::fgetxattr(fd, kAttributeName, buffer, size)
                       : ::getxattr(path.constData(), kAttributeName, buffer, size);
    }
    int set(const QByteArray& value) const
    {
        return fd >= 0 ? ::fsetxattr(fd, kAttributeName, value.constData(), size_t(value.size()), 0)
                       : ::setxattr(path.constData(), kAttributeName, value.constData(), size_t(value.size()), 0);
    }
    int remove() const
    {
        return fd >= 0 ? ::fremovexattr(fd, kAttributeName) : ::removexattr(path.constData(), kAttributeName);
    }
};

// Gives 0 for a missing attribute, for a file system that keeps none and for text that is no
// number, so a caller cannot tell these from "no bits set".
int storedBits(const AttributeTarget& target)
{
    char buffer[16];
    // One byte stays free for the terminator. A value longer than 15 bytes makes the call fail,
    // which counts as no bits.
    const ssize_t n = target.get(buffer, sizeof buffer - 1);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    bool ok = false;
    const int bits = QByteArray(buffer, int(n)).toInt(&ok);
    return ok ? (bits & kStoredBits) : 0;
}

// Gives -1 when the file cannot be looked at. Hidden is never among the bits, as it depends on the
// name: both attributes functions add it.
int bitsOf(const AttributeTarget& target)
{
    struct stat st;
    if (target.stat(st) != 0)
        return -1;
    int bits = storedBits(target);
    if (S_ISDIR(st.st_mode))
        bits |= Folder;
    if (!(st.st_mode & S_IWUSR))
        bits |= ReadOnly;
    return bits;
}

// Works in three steps whose order matters: grant the write right if needed, change the stored
// bits, then set the final mode. Setting Archive on a file of mode 0444 that stays read-only goes
// to 0644, writes "32" and returns to 0444. A later step is still tried after an earlier one
// failed, and the result is then false.
bool setBits(const AttributeTarget& target, int attributes)
{
    struct stat st;
    if (target.stat(st) != 0)
        return false;
    // The set-id and sticky bits are carried along, because chmod replaces them together with the
    // rights.
    const mode_t before = st.st_mode & 07777;
    mode_t mode = before;
    // Read-only takes the write right from everybody, but its removal gives it back to the owner
    // alone: 0664 becomes 0444 and then 0644. A mode the owner can already write stays as it is.
    if (attributes & ReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!(mode & S_IWUSR))
        mode |= S_IWUSR;
    const int wanted = attributes & kStoredBits;
    // Without a difference the attribute is not touched, so a file system that keeps none does not
    // fail a request that wants neither System nor Archive.
    const bool stored = wanted != storedBits(target);
    // The system lets a user's extended attribute change only while the file may be written: a file that is
    // (or becomes) read-only gets its stored bits first and loses its write right after.
    bool ok = true;
    mode_t now = before;
    // Three cases: a file that ends up writable gets its final mode now; one that is read-only and
    // stays so is opened to its owner only if the stored bits must change; any other keeps its
    // mode until the end.
    const mode_t writable = (mode & S_IWUSR) ? mode : stored && !(before & S_IWUSR) ? before | S_IWUSR : before;
    if (writable != now) {
        ok = target.chmod(writable) == 0;
        now = writable;
    }
    if (stored) {
        if (wanted == 0) {
            // ENODATA means the attribute is gone already, which is the state asked for.
            if (target.remove() != 0 && errno != ENODATA)
                ok = false;
        } else if (target.set(QByteArray::number(wanted)) != 0) {
            ok = false;
        }
    }
    // Runs even when the attribute could not be changed, so a write right lent above is taken
    // back.
    if (mode != now && target.chmod(mode) != 0)
        ok = false;
    return ok;
}

// Judges the last part of the path only: "/home/.config/" is hidden, "/home/.config/x" is not. For
// "/" the name is empty and the answer false.
bool isHiddenName(const QString& path)
{
    QString name = withoutEndSeparator(path);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

Status statusOf(const struct stat& st)
{
    Status result;
    result.exists = true;
    result.folder = S_ISDIR(st.st_mode);
    result.mode = quint32(st.st_mode);
    result.size = qint64(st.st_size);
    result.modified = qint64(st.st_mtim.tv_sec);
    result.modifiedNs = qint64(st.st_mtim.tv_nsec);
    result.device = quint64(st.st_dev);
    result.inode = quint64(st.st_ino);
    return result;
}

namespace {

// The length of the UTF-8 sequence at `at`; 0 when the byte there begins none (a byte of another encoding, an
// overlong form, a surrogate or a sequence cut short).
qsizetype utf8Sequence(const QByteArray& bytes, qsizetype at)
{
    // Past the end it gives 0, which lies below every allowed range, so a sequence cut short fails
    // the check in the loop without a read outside the name.
    const auto byte = [&bytes](qsizetype i) { return i < bytes.size() ? quint8(bytes.at(i)) : 0; };
    const quint8 lead = byte(at);
    qsizetype length = 0;
    // Range of the second byte, narrowed for four lead bytes: after E0 it starts at A0 and after
    // F0 at 90 (less would be overlong), after ED it ends at 9F (more would be a surrogate) and
    // after F4 at 8F (more would pass U+10FFFF).
    quint8 low = 0x80;
    quint8 high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        const quint8 next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// Added to the byte itself: FC becomes U+DCFC. Bytes below 0x80 are valid ASCII, so the marks
// begin at U+DC80.
constexpr char16_t kUndecodedBase = 0xDC00;

// The look at the character before tells a mark from the second half of a real pair: U+1F4FC is
// stored as D83D DCFC, and its DCFC is no undecoded byte.
bool isUndecodedByte(const QString& name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    return c >= kUndecodedBase + 0x80 && c <= kUndecodedBase + 0xFF && (i == 0 || !name.at(i - 1).isHighSurrogate());
}

} // namespace

QString decodeName(const QByteArray& name)
{
    // Most names are ASCII, which reads the same in UTF-8: a folder's hundreds of names need no decoder each.
    if (QtPrivate::isAscii(QLatin1StringView(name)))
        return QString::fromLatin1(name);
    // Stateless makes a sequence cut short at the end of the name an error at once, instead of one
    // held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(name);
    if (!decoder.hasError())
        return text;
    // Each byte that is no part of UTF-8 becomes a lone low surrogate (U+DC80 to U+DCFF), which no valid
    // name holds: such a name stays apart from every other and can be told and shown for what it is.
    text.clear();
    // The bytes 61 FC 62 become "a", U+DCFC, "b". After a byte that begins no sequence the scan
    // moves on by one byte only, so valid text right behind it is still read.
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype length = utf8Sequence(name, at);
        if (length == 0) {
            text += QChar(char16_t(kUndecodedBase + quint8(name.at(at))));
            ++at;
            continue;
        }
        text += QString::fromUtf8(name.constData() + at, length);
        at += length;
    }
    return text;
}

bool hasUndecodedBytes(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isUndecodedByte(name, i))
            return true;
    }
    return false;
}

// For display only: a name that really contains a backslash, "x" and "FC" looks the same, so the
// result cannot be turned back into the name.
QString shownName(const QString& name)
{
    if (!hasUndecodedBytes(name))
        return name;
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isUndecodedByte(name, i))
            shown += QStringLiteral("\\x") +
                     QString::number(name.at(i).unicode() - kUndecodedBase, 16).toUpper().rightJustified(2, u'0');
        else
            shown += name.at(i);
    }
    return shown;
}

bool present(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

// Whatever makes the call fail, exists is false: a dangling link or a folder without search
// permission reads like a missing entry. folderReach and hiddenBelow tell such cases apart.
Status status(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return {};
    return statusOf(st);
}

// Existence is settled first, since the other fields of a missing entry are mere defaults. The
// mode is not compared, so a chmod between the two looks leaves them the same.
bool sameState(const Status& before, const Status& now)
{
    if (!before.exists || !now.exists)
        return before.exists == now.exists;
    return before.folder == now.folder && before.size == now.size && before.modified == now.modified &&
           before.modifiedNs == now.modifiedNs && before.device == now.device && before.inode == now.inode;
}

bool notOffered(int error)
{
    // Linux gives EOPNOTSUPP and ENOTSUP one value, but POSIX allows two.
    return error == EINVAL || error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

bool linkNotOffered(int error)
{
    return notOffered(error) || error == EIO;
}

qint64 freeBytes(const QString& path, quint64* device)
{
    QString folder = withoutEndSeparator(path);
    struct stat st;
    // Climbs until something exists: with only "/a" there, "/a/b/c" is tried as "/a/b/c", "/a/b"
    // and "/a". From "/a" the next step is "/"; a relative name without a separator has nothing
    // above it and ends empty, giving -1. When the loop ends with a folder, st describes that
    // folder, which the device number below relies on.
    while (!folder.isEmpty() && ::stat(native(folder).constData(), &st) != 0) {
        const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
        folder = cut > 0                                    ? folder.left(cut)
                 : cut == 0 && folder != QLatin1String("/") ? QStringLiteral("/")
                                                            : QString();
    }
    struct statvfs fs;
    if (folder.isEmpty() || ::statvfs(native(folder).constData(), &fs) != 0)
        return -1;
    if (device)
        *device = quint64(st.st_dev);
    // f_bavail leaves out the blocks reserved for root, which f_bfree would include. It counts
    // units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

bool namesFullDisk(const QString& failure)
{
    if (failure.isEmpty())
        return false;
    // Both wordings are made anew in the language now in force, so the failure's text must have
    // been made under the same one to match.
    for (const int code : {ENOSPC, EDQUOT}) {
        if (failure.contains(qt_error_string(code)) || failure.contains(QString::fromLocal8Bit(std::strerror(code))))
            return true;
    }
    return false;
}

bool linksToFolderAbove(const QString& link, const QString& inside)
{
    const QByteArray name = native(withoutEndSeparator(link));
    struct stat st;
    // The order matters because st is used twice: lstat first shows that the entry is a link, then
    // stat overwrites it with the target, whose device and inode the walk compares. A dangling
    // link ends here.
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode) ||
        ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only a link costs this walk up: a folder of its own can hold none of the folders above it.
    QString up = withoutEndSeparator(inside);
    while (!up.isEmpty()) {
        struct stat above;
        // A folder that cannot be looked at does not end the walk; the ones above it are still
        // compared.
        if (::stat(native(up).constData(), &above) == 0 && above.st_dev == st.st_dev && above.st_ino == st.st_ino)
            return true;
        if (up == QLatin1String("/"))
            break;
        const qsizetype cut = up.lastIndexOf(QLatin1Char('/'));
        if (cut < 0)
            break;
        up = cut == 0 ? QStringLiteral("/") : up.left(cut);
    }
    return false;
}

OpenFolder::OpenFolder(const QString& path)
{
    const QByteArray base = native(path);
    // O_PATH asks for no read permission on the folder and is enough for fstatat. On failure m_fd
    // stays -1, and status then finds nothing.
    if (!base.isEmpty())
        m_fd = ::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Status OpenFolder::status(const QString& name) const
{
    struct stat st;
    // A name with a separator is refused: an absolute one would make fstatat ignore m_fd, and
    // others would lead out of this one folder.
    if (m_fd < 0 || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        ::fstatat(m_fd, native(name).constData(), &st, 0) != 0)
        return {};
    return statusOf(st);
}

DateKeeping dateKeeping(const QString& path)
{
    struct statfs fs;
    if (path.isEmpty() || ::statfs(native(path).constData(), &fs) != 0 || fs.f_type != MSDOS_SUPER_MAGIC)
        return {};
    // With steps of 2 seconds a date of 12:00:13 cannot be kept exactly, so dates read back from
    // here may differ from those set.
    return {2, true};
}

namespace {

// What a RunFacts keeps while it lives.
struct Facts
{
    // Held for every access to the other three fields. It is not recursive: code that runs under
    // it must not call keepsModes or creationMask.
    std::mutex lock;
    // The number of living RunFacts. At 0 nothing is kept, and each question goes to the system.
    int scopes = 0;
    std::optional<mode_t> mask;
    QHash<QString, bool> keepsModes; // by folder
};

Facts& facts()
{
    // Made at the first call, which C++ does once even when several threads arrive together.
    static Facts kept;
    return kept;
}

bool asksKeepsModes(const QString& path);
mode_t asksCreationMask();

} // namespace

RunFacts::RunFacts()
{
    const std::lock_guard<std::mutex> hold(facts().lock);
    ++facts().scopes;
}

RunFacts::~RunFacts()
{
    Facts& kept = facts();
    const std::lock_guard<std::mutex> hold(kept.lock);
    // Only the last scope to end clears the answers: with two nested, the inner one leaves the
    // count at 1 and the outer one's answers in place.
    if (--kept.scopes == 0) {
        kept.mask.reset();
        kept.keepsModes.clear();
    }
}

bool keepsModes(const QString& path)
{
    Facts& kept = facts();
    // Keeps the separator: "/mnt/a/f" gives "/mnt/a/". The answer for the first path asked stands
    // for every path directly in that folder. A bare name gives "", which is not kept.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    {
        const std::lock_guard<std::mutex> hold(kept.lock);
        if (kept.scopes == 0 || folder.isEmpty())
            return asksKeepsModes(path);
        const auto known = kept.keepsModes.constFind(folder);
        if (known != kept.keepsModes.cend())
            return *known;
    }
    // Asked without the lock, so a slow mount does not hold up other threads. Two of them may ask
    // about the same folder at once; the later answer then replaces the earlier.
    const bool keeps = asksKeepsModes(path);
    const std::lock_guard<std::mutex> hold(kept.lock);
    // The last RunFacts may have ended while the system was asked; an answer put in now would
    // reach the next run.
    if (kept.scopes > 0)
        kept.keepsModes.insert(folder, keeps);
    return keeps;
}

mode_t creationMask()
{
    Facts& kept = facts();
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.scopes == 0)
        return asksCreationMask();
    // Asked under the lock, so threads that come together still cause one read per run.
    if (!kept.mask)
        kept.mask = asksCreationMask();
    return *kept.mask;
}

namespace {

bool asksKeepsModes(const QString& path)
{
    constexpr __fsword_t Ntfs = 0x5346544e;  // ntfs (read-only driver)
    constexpr __fsword_t Ntfs3 = 0x7366746e; // ntfs3
    struct statfs fs;
    if (path.isEmpty() || ::statfs(native(path).constData(), &fs) != 0)
        return true;
    switch (fs.f_type) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case Ntfs:
    case Ntfs3:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return false;
    case FUSE_SUPER_MAGIC:
        break;
    default:
        return true;
    }
    // A FUSE mount is told by its driver, which the mount table names: the drivers of Windows disks (on a
    // block device: ntfs-3g, exfat) and of FAT images keep no modes, the others (sshfs, bindfs) do.
    struct stat st;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (::stat(native(path).constData(), &st) != 0 || !table.open(QIODevice::ReadOnly))
        return true;
    // The mount table names a mount's device as major:minor, such as "8:17", so the number from
    // stat finds its line. The first match decides, and without one modes count as kept.
    const QString device = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    for (const DriveTable::Mount& mount : DriveTable::parseMountInfo(table.readAll())) {
        if (mount.device == device)
            return mount.fileSystem != QLatin1String("fuseblk") && mount.fileSystem != QLatin1String("fuse.fusefat") &&
                   mount.fileSystem != QLatin1String("fuse.exfat") && mount.fileSystem != QLatin1String("fuse.ntfs-3g");
    }
    return true;
}

mode_t asksCreationMask()
{
    // Asking umask() means setting it for a moment, which would reach files that other threads create then;
    // the kernel tells it without that.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The line reads like "Umask:", a tab and "0022"; the digits are octal, hence base
                // 8, and give 18 in decimal.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    // The customary mask, used where /proc cannot be read or has no such line.
    return 022;
}

} // namespace

qint64 dateStepSeconds(const QString& path)
{
    return dateKeeping(path).step;
}

qint64 localOffsetNow()
{
    const time_t now = ::time(nullptr);
    struct tm local;
    if (!::localtime_r(&now, &local))
        return 0;
    // Includes summer time if it is in force now: 3600 for Central Europe in winter, 7200 in
    // summer. It must not be applied to dates from the other half of the year.
    return qint64(local.tm_gmtoff);
}

bool setFileTimes(const QString& path, qint64 secsSinceEpochUtc)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(secsSinceEpochUtc);
    // The date is set to a whole second, so a Status read afterwards has modifiedNs 0 on a file
    // system that keeps nanoseconds.
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, native(path).constData(), times, 0) == 0;
}

QString openFilePath(int fd)
{
    return OpenFileName::of(fd);
}

bool setFileTimes(int fd, qint64 secsSinceEpochUtc)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(secsSinceEpochUtc);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // Needs a descriptor opened for reading or writing: futimens refuses one opened with O_PATH.
    return ::futimens(fd, times) == 0;
}

int attributes(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const int bits = bitsOf({native(path)});
    // A read-only file named ".x" gives 1 | 2 = 3. A failure stays -1.
    return bits >= 0 && isHiddenName(path) ? bits | Hidden : bits;
}

bool setAttributes(const QString& path, int attributes)
{
    return !path.isEmpty() && setBits({native(path)}, attributes);
}

// With the default empty name Hidden is never reported, as the descriptor alone does not tell the
// name.
int attributes(int fd, const QString& name)
{
    const int bits = fd >= 0 ? bitsOf({QByteArray(), fd}) : -1;
    return bits >= 0 && isHiddenName(name) ? bits | Hidden : bits;
}

bool setAttributes(int fd, int attributes)
{
    return fd >= 0 && setBits({QByteArray(), fd}, attributes);
}

bool setAttributesAt(int folder, const QString& name, int attributes)
{
    const QByteArray entry = native(name);
    if (entry.isEmpty())
        return false;
    // Opened to be judged and changed, never read or written (a named pipe would not answer).
    const int fd = ::openat(folder, entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fchmod and fsetxattr refuse an O_PATH descriptor, so setBits gets a path here. If
    // openFilePath proves none, that path is empty, its stat fails and the result is false. The
    // test for a link comes first because O_NOFOLLOW with O_PATH opens the link itself.
    struct stat st;
    // Such a descriptor is changed through the system's name of the open file.
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && setBits({native(openFilePath(fd))}, attributes);
    ::close(fd);
    return ok;
}

void removeAttributesStartingWith(const QString& path, const QByteArray& prefix)
{
    const QByteArray name = native(path);
    QByteArray names(256, '\0');
    ssize_t n = 0;
    // ERANGE means the list did not fit: the buffer grows from 256 to 1024, 4096 and so on. Other
    // errors end the loop and nothing is removed.
    while ((n = ::listxattr(name.constData(), names.data(), size_t(names.size()))) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (n <= 0)
        return;
    // The names come one after another, each ended by a zero byte. The loop runs over a copy of
    // the list, so removals do not disturb it; one that fails is passed over.
    for (const QByteArray& attribute : names.left(n).split('\0')) {
        if (attribute.startsWith(prefix))
            ::removexattr(name.constData(), attribute.constData());
    }
}

namespace {

// Missing, as against a path that cannot be looked at.
bool missingError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

Reach folderReach(const QString& folder, bool* empty)
{
    if (empty)
        *empty = false;
    const QByteArray path = native(withoutEndSeparator(folder));
    struct stat st;
    // ENOTDIR counts as missing too: below a plain file nothing can exist.
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return path.isEmpty() || missingError(errno) ? Reach::Missing : Reach::Unreadable;
    // lstat has found the link, so a failure now concerns its target. On success st describes the
    // target, and the folder test below judges that.
    if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) != 0)
        return missingError(errno) ? Reach::DanglingLink : Reach::Unreadable;
    if (!S_ISDIR(st.st_mode))
        return Reach::NotAFolder;
    // One entry besides "." and ".." answers: a small buffer reads a few entries, not the whole directory.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Reach::Unreadable;
    // The records are read in place, which needs the alignment of dirent64. 1024 bytes hold even a
    // record with the longest name of 255 bytes.
    alignas(struct dirent64) char buffer[1024];
    bool none = true;
    int error = 0;
    while (none) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) {
            // errno is saved at once, before close can change it. A count of 0 is the regular end
            // of the folder.
            error = n < 0 ? errno : 0;
            break;
        }
        for (ssize_t at = 0; at < n && none;) {
            const auto* ent = reinterpret_cast<const struct dirent64*>(buffer + at);
            none = isDotEntry(ent->d_name);
            at += ent->d_reclen;
        }
    }
    ::close(fd);
    // An error matters only while no entry was found; one real entry already proves that the
    // folder can be listed and is not empty.
    if (none && error != 0)
        return Reach::Unreadable;
    if (empty)
        *empty = none;
    return Reach::There;
}

QString hiddenBelow(const QString& path, const QString& top, Reach& why)
{
    why = Reach::There;
    const QString stop = withoutEndSeparator(top);
    QString p = withoutEndSeparator(path);
    // The error met one level further down, 0 before the first failure. For "/t/a/b" below "/t",
    // where "/t/a" forbids searching, lstat fails with EACCES on "/t/a/b" and succeeds on "/t/a",
    // so "/t/a" is named.
    int previous = 0;
    // The separator test keeps "/t2/x" from counting as below "/t"; "/" brings its own separator.
    // A path outside top never enters the loop and gives "".
    while (p.size() > stop.size() && p.startsWith(stop) && (stop == QLatin1String("/") || p.at(stop.size()) == u'/')) {
        struct stat st;
        const QByteArray name = native(p);
        if (::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0) {
                why = missingError(errno) ? Reach::DanglingLink : Reach::Unreadable;
                return p;
            }
            // What lay below it could not be looked at: it is the folder that cannot be searched.
            if (previous != 0 && !missingError(previous)) {
                why = Reach::Unreadable;
                return p;
            }
            return {};
        }
        previous = errno;
        p = p.left(std::max<qsizetype>(p.lastIndexOf(u'/'), 1));
    }
    // Every level below top failed, the uppermost not for being missing: so it is top itself that
    // cannot be searched.
    if (previous != 0 && !missingError(previous)) {
        why = Reach::Unreadable;
        return stop;
    }
    return {};
}

bool listFolder(const QString& folder, QList<Entry>& entries)
{
    entries.clear();
    const QByteArray base = native(folder);
    DIR* dir = ::opendir(base.isEmpty() ? "." : base.constData());
    if (!dir)
        return false;
    // Belongs to dir: closedir closes it, so it must not be closed separately.
    const int dirFd = ::dirfd(dir);
    while (const struct dirent* ent = ::readdir(dir)) {
        const char* raw = ent->d_name;
        if (isDotEntry(raw))
            continue;
        Entry entry;
        entry.name = decodeName(QByteArray(raw));
        if (ent->d_type == DT_DIR) {
            entry.folder = true;
        } else if (ent->d_type == DT_UNKNOWN || ent->d_type == DT_LNK) {
            // Only here a stat is needed: the directory did not say what the entry is.
            struct stat st;
            // Uses the raw bytes, not entry.name: a name with undecoded bytes does not lead back
            // to its entry.
            if (::fstatat(dirFd, raw, &st, 0) == 0)
                entry.folder = S_ISDIR(st.st_mode);
            else
                entry.readable = false;
        }
        entries.append(entry);
    }
    ::closedir(dir);
    return true;
}

} // namespace FileSystem
