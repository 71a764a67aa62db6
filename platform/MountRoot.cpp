/*
 * Answers two kinds of question about a folder: whether a file system is or should be mounted
 * there, and which file system it lies on, told as a text that can be stored and compared later.
 * For the second, diskAt finds the holding mount in the caller's table, gathers UUID, statfs id
 * and mount source, and builds the text from the strongest of them; isNotedAs then matches a
 * stored text against all three. Nothing is cached between calls. Failures come back as an empty
 * string, zero or false.
 */
#include "platform/MountRoot.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>
#include <QtEndian>

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

QString withoutEndSeparator(const QString& folder)
{
    QString f = folder;
    // The size test keeps "/" itself whole, while "/a//" becomes "/a".
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

// The number of the block device "major:minor"; 0 when it names none (tmpfs, btrfs, overlay and FUSE mounts
// have an anonymous device of major 0).
dev_t blockDevice(const QString& device)
{
    const qsizetype colon = device.indexOf(u':');
    bool majorOk = false;
    bool minorOk = false;
    const uint major = device.left(colon).toUInt(&majorOk);
    const uint minor = device.mid(colon + 1).toUInt(&minorOk);
    // Without a colon, left(-1) and mid(0) both return the whole text, so "8" would parse as 8:8;
    // the colon test rejects it.
    if (colon < 0 || !majorOk || !minorOk || major == 0)
        return 0;
    return makedev(major, minor);
}

// The UUID /dev/disk/by-uuid names for the block device; "" when it names none (no udev).
QString uuidOfDevice(dev_t device)
{
    const QString folder = QStringLiteral("/dev/disk/by-uuid");
    // QDir::System is needed because the links lead to device nodes, which Qt lists neither as
    // files nor as folders.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        // stat follows the link to the node, so st_rdev is the number of the device itself; st_dev
        // would be that of the file system holding the node.
        if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device)
            return name;
    }
    return {};
}

// The id statfs gives, as the text of a note.
QString fsidText(quint32 first, quint32 second)
{
    // Both halves are padded to eight hex digits, since notes are compared as text: 0x1a and 0xff
    // give "fsid:0000001a.000000ff".
    return QStringLiteral("fsid:%1.%2").arg(first, 8, 16, QLatin1Char('0')).arg(second, 8, 16, QLatin1Char('0'));
}

// The id ext4 (and tmpfs) give statfs, made from their UUID: its two halves, little-endian, folded into one.
// "" for a UUID of another form (FAT's serial number).
QString fsidOfUuid(const QString& uuid)
{
    const QUuid parsed = QUuid::fromString(uuid);
    if (parsed.isNull())
        return {};
    const QByteArray bytes = parsed.toRfc4122();
    const quint64 folded =
        qFromLittleEndian<quint64>(bytes.constData()) ^ qFromLittleEndian<quint64>(bytes.constData() + sizeof(quint64));
    // The low half goes first, as in statfs's id. The UUID 01000000-0200-0000-0000-000000000000
    // folds to 0x0000000200000001 and gives "fsid:00000001.00000002".
    return fsidText(quint32(folded), quint32(folded >> 32));
}

// The kernel's request for a file system's UUID (newer kernels; older headers lack it).
struct KernelUuid
{
    quint8 len;
    quint8 uuid[16];
};
// _IOR encodes the size of the struct in the request number, so KernelUuid must keep its 17 bytes
// or the kernel sees another request.
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, KernelUuid);

} // namespace

namespace MountRoot {

QString uuidFromKernel(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    KernelUuid answer{};
    answer.len = sizeof(answer.uuid);
    // The outcome is kept in a variable so that the descriptor is closed before any of the returns
    // below.
    const bool told = ::ioctl(fd, kGetFsUuid, &answer) == 0;
    ::close(fd);
    // A file system that keeps no UUID answers with none, or with one of zeros.
    if (!told || answer.len != sizeof(answer.uuid))
        return {};
    const QUuid uuid =
        QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(answer.uuid), qsizetype(sizeof(answer.uuid))));
    return uuid.isNull() ? QString() : uuid.toString(QUuid::WithoutBraces);
}

QString uuidFromSuperblock(const QString& device)
{
    const dev_t number = blockDevice(device);
    if (number == 0)
        return {};
    char* name = blkid_devno_to_devname(number);
    if (!name)
        return {};
    const blkid_probe probe = blkid_new_probe_from_filename(name);
    // The name is allocated by libblkid for the caller, and is no longer needed once the probe has
    // been opened from it.
    std::free(name);
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    const char* value = nullptr;
    QString uuid;
    // The safe probe returns 0 only for one unambiguous result; conflicting signatures on a device
    // leave the UUID empty. The value belongs to the probe, so it is copied before the probe is
    // freed.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value)
        uuid = QString::fromUtf8(value);
    blkid_free_probe(probe);
    return uuid;
}

bool isMountRoot(const QString& folder)
{
    const QByteArray name = QFile::encodeName(withoutEndSeparator(folder));
    struct statx sx
    {
    };
    // The mask tells whether the kernel reports this attribute at all. Without that test, a kernel
    // that doesn't know it would seem to say "no mount root" and the comparison below would never
    // run.
    if (::statx(AT_FDCWD, name.constData(), 0, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older kernels: a mount of another file system has another device than the folder above it.
    struct stat here;
    struct stat above;
    const QByteArray parent = name + "/..";
    return ::stat(name.constData(), &here) == 0 && ::stat(parent.constData(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

bool isFileSystemsOwn(const QString& folder, const QString& name)
{
    if (name != QLatin1String("lost+found"))
        return false;
    const QByteArray path = QFile::encodeName(withoutEndSeparator(folder) + QLatin1Char('/') + name);
    // AT_EACCESS checks with the effective ids, the ones that count when the folder is really
    // opened.
    return ::faccessat(AT_FDCWD, path.constData(), R_OK | X_OK, AT_EACCESS) != 0 && isMountRoot(folder);
}

bool isMountPlace(const QString& folder)
{
    const QString path = withoutEndSeparator(folder);
    // The mount table holds resolved paths, so a folder reached through a link is matched by its
    // canonical path; that is empty when the folder doesn't exist.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    for (const DriveTable::Mount& mount : DriveTable::mountTable()) {
        if (mount.mountPoint == path || mount.mountPoint == resolved)
            return false;
    }
    // At least one character is kept, so the parent of "/data" is "/" and not "".
    const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    // Counting slashes admits exactly one level for the user: "/run/media/user" has three and
    // "/media/user" two, so deeper folders don't count.
    if (parent == QLatin1String("/media") || parent == QLatin1String("/mnt") ||
        (parent.startsWith(QLatin1String("/run/media/")) && parent.count(u'/') == 3) ||
        (parent.startsWith(QLatin1String("/media/")) && parent.count(u'/') == 2))
        return true;
    const QByteArray table = qgetenv("VUSK_FSTAB");
    QFile fstab(table.isEmpty() ? QStringLiteral("/etc/fstab") : QFile::decodeName(table));
    if (!fstab.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : fstab.readAll().split('\n')) {
        // simplified() turns runs of tabs and spaces into single spaces, so field 1 is the mount
        // point. Splitting comes before unescaping, because a space inside a path is written \040
        // and must not divide the field.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields.first().startsWith('#'))
            continue;
        if (withoutEndSeparator(DriveTable::unescapeMountField(fields.at(1))) == path)
            return true;
    }
    return false;
}

Disk diskAt(const QString& folder, const QList<DriveTable::Mount>& table)
{
    const QString path = QFileInfo(folder).canonicalFilePath();
    const DriveTable::Mount* mount = path.isEmpty() ? nullptr : DriveTable::mountHolding(table, path);
    struct statfs fs;
    if (!mount || ::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return {};
    Disk disk;
    quint32 id[2];
    // The members of f_fsid are not portably accessible, so its bytes are copied; the assertion
    // guards the size.
    static_assert(sizeof(id) == sizeof(fs.f_fsid));
    std::memcpy(id, &fs.f_fsid, sizeof(id));
    // An id of two zeros means the file system gives none; noting it would make unrelated file
    // systems look alike.
    if (id[0] != 0 || id[1] != 0)
        disk.fsid = fsidText(id[0], id[1]);
    disk.mount = QStringLiteral("mount:") + mount->fileSystem + u' ' + mount->source;
    // A file system without a block device keeps its id: nothing else ever named it.
    if (const dev_t device = blockDevice(mount->device)) {
        disk.uuid = uuidOfDevice(device);
        if (disk.uuid.isEmpty())
            disk.uuid = uuidFromKernel(path);
        if (disk.uuid.isEmpty())
            disk.uuid = uuidFromSuperblock(mount->device);
    }
    const QString inside = mount->mountPoint == QLatin1String("/") ? path : path.mid(mount->mountPoint.size());
    // The mount's root is the part of the file system it shows. With root "/sub" mounted on
    // "/mnt/a", the folder "/mnt/a/b" gives "/sub/b"; cleanPath removes the doubled slashes.
    disk.inside = QDir::cleanPath(mount->root + u'/' + inside);
    const QString system = !disk.uuid.isEmpty()   ? QStringLiteral("uuid:") + disk.uuid
                           : !disk.fsid.isEmpty() ? disk.fsid
                                                  : disk.mount;
    disk.text = system + u' ' + disk.inside;
    return disk;
}

QString diskOf(const QString& folder, const QList<DriveTable::Mount>& table)
{
    return diskAt(folder, table).text;
}

bool Disk::isNotedAs(const QString& noted) const
{
    if (text.isEmpty())
        return false;
    if (noted == text)
        return true;
    const QString place = u' ' + inside;
    // The place is cut from the end instead of splitting at a space, since mount sources and paths
    // may contain spaces themselves. With inside "/docs", "mount:tmpfs tmpfs /docs" leaves
    // "mount:tmpfs tmpfs".
    if (!noted.endsWith(place))
        return false;
    const QString system = noted.chopped(place.size());
    if (system.startsWith(QLatin1String("uuid:"))) {
        const QString notedUuid = system.mid(5);
        // Where the UUID cannot be read now, ext4's id is made from it.
        if (!uuid.isEmpty())
            return notedUuid.compare(uuid, Qt::CaseInsensitive) == 0;
        // A UUID of another form folds to "", which can't equal the non-empty fsid, so such a note
        // doesn't match here.
        return !fsid.isEmpty() && fsidOfUuid(notedUuid) == fsid;
    }
    if (system.startsWith(QLatin1String("fsid:")))
        return system == fsid || (!uuid.isEmpty() && system == fsidOfUuid(uuid));
    return system == mount;
}

} // namespace MountRoot
