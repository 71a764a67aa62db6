#include "platform/MountRoot.h"

#include "platform/DriveTable.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString withoutEndSeparator(const QString& folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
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

} // namespace MountRoot
