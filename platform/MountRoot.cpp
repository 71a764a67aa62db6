#include "platform/MountRoot.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstring>

namespace {

QString withoutEndSeparator(const QString& folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

// The UUID /dev/disk/by-uuid names for the block device "major:minor"; "" when it names none (no udev, a
// file system without a block device).
QString uuidOfDevice(const QString& device)
{
    const qsizetype colon = device.indexOf(u':');
    bool majorOk = false;
    bool minorOk = false;
    const uint major = device.left(colon).toUInt(&majorOk);
    const uint minor = device.mid(colon + 1).toUInt(&minorOk);
    if (colon < 0 || !majorOk || !minorOk || major == 0)
        return {};
    const QString folder = QStringLiteral("/dev/disk/by-uuid");
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == makedev(major, minor))
            return name;
    }
    return {};
}

} // namespace

namespace MountRoot {

bool isMountRoot(const QString& folder)
{
    const QByteArray name = QFile::encodeName(withoutEndSeparator(folder));
    struct statx sx
    {
    };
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

bool isMountPlace(const QString& folder)
{
    const QString path = withoutEndSeparator(folder);
    const QString resolved = QFileInfo(path).canonicalFilePath();
    for (const DriveTable::Mount& mount : DriveTable::mountTable()) {
        if (mount.mountPoint == path || mount.mountPoint == resolved)
            return false;
    }
    const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    if (parent == QLatin1String("/media") || parent == QLatin1String("/mnt") ||
        (parent.startsWith(QLatin1String("/run/media/")) && parent.count(u'/') == 3) ||
        (parent.startsWith(QLatin1String("/media/")) && parent.count(u'/') == 2))
        return true;
    const QByteArray table = qgetenv("VUSK_FSTAB");
    QFile fstab(table.isEmpty() ? QStringLiteral("/etc/fstab") : QFile::decodeName(table));
    if (!fstab.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : fstab.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields.first().startsWith('#'))
            continue;
        if (withoutEndSeparator(DriveTable::unescapeMountField(fields.at(1))) == path)
            return true;
    }
    return false;
}

QString diskOf(const QString& folder, const QList<DriveTable::Mount>& table)
{
    const QString path = QFileInfo(folder).canonicalFilePath();
    const DriveTable::Mount* mount = path.isEmpty() ? nullptr : DriveTable::mountHolding(table, path);
    struct statfs fs;
    if (!mount || ::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return {};
    QString system = uuidOfDevice(mount->device);
    if (!system.isEmpty()) {
        system.prepend(QStringLiteral("uuid:"));
    } else {
        int id[2];
        static_assert(sizeof(id) == sizeof(fs.f_fsid));
        std::memcpy(id, &fs.f_fsid, sizeof(id));
        if (id[0] != 0 || id[1] != 0)
            system = QStringLiteral("fsid:%1.%2")
                         .arg(uint(id[0]), 8, 16, QLatin1Char('0'))
                         .arg(uint(id[1]), 8, 16, QLatin1Char('0'));
        else
            system = QStringLiteral("mount:") + mount->fileSystem + u' ' + mount->source;
    }
    const QString inside = mount->mountPoint == QLatin1String("/") ? path : path.mid(mount->mountPoint.size());
    return system + u' ' + QDir::cleanPath(mount->root + u'/' + inside);
}

} // namespace MountRoot
