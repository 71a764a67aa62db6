#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/mount.h>

// Disk images of a test, made by the system's own tools and mounted through loop devices, for a test that
// holds a private mount namespace (PrivateMounts): the mounts go with the process, the loop devices are
// given back when their image is unmounted.
namespace LoopDisk {

// Runs a program of the system; false when it is missing or fails. Its output goes to out when given.
inline bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (found.isEmpty())
        return false;
    QProcess process;
    process.start(found, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

// The output of a program of the system; "" when it is missing or fails.
inline QString output(const QString& program, const QStringList& args)
{
    QString out;
    return run(program, args, &out) ? out : QString();
}

// Whether this kernel mounts the file-system type.
inline bool kernelHas(const QString& type)
{
    QFile table(QStringLiteral("/proc/filesystems"));
    return table.open(QIODevice::ReadOnly) &&
           QString::fromLatin1(table.readAll()).split(u'\n').contains(QStringLiteral("\t") + type);
}

// Makes an image of 300 MiB (XFS needs that much) of the type ("ext4", "xfs") at file, with the UUID given
// ("" for a new one). "" when it was made, else why not.
inline QString make(const QString& file, const QString& type, const QString& uuid = {})
{
    if (!kernelHas(type))
        return QStringLiteral("the kernel has no ") + type;
    if (!run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("300M"), file}))
        return QStringLiteral("truncate failed");
    QStringList args;
    if (type == QLatin1String("xfs")) {
        args << QStringLiteral("-q");
        if (!uuid.isEmpty())
            args << QStringLiteral("-m") << QStringLiteral("uuid=") + uuid;
    } else {
        args << QStringLiteral("-q") << QStringLiteral("-F");
        if (!uuid.isEmpty())
            args << QStringLiteral("-U") << uuid;
    }
    if (!run(QStringLiteral("mkfs.") + type, args << file))
        return QStringLiteral("no mkfs.") + type;
    return {};
}

// The UUID blkid reads in an image or on a device; "" when it reads none. Probed afresh (-p): blkid's cache
// still names the UUID of an image an earlier test had on the same loop device.
inline QString uuidOf(const QString& imageOrDevice)
{
    return output(QStringLiteral("blkid"),
                  {QStringLiteral("-p"),
                   QStringLiteral("-s"),
                   QStringLiteral("UUID"),
                   QStringLiteral("-o"),
                   QStringLiteral("value"),
                   imageOrDevice});
}

inline bool unmount(const QString& folder)
{
    return ::umount2(QFile::encodeName(folder).constData(), 0) == 0;
}

// An image mounted on a folder through a loop device that none of the devices given names (the next port the
// same disk comes on), while the object lives.
class OnAnotherDevice
{
public:
    OnAnotherDevice(const QString& image, const QString& folder, const QStringList& avoid)
        : folder_(folder)
    {
        // Devices given back lately are the first free ones again: they are held on small files meanwhile.
        QStringList spares;
        for (int i = 0; i < 16 && device_.isEmpty(); ++i) {
            const QString spare = image + QStringLiteral(".halter%1").arg(i);
            run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("1M"), spare});
            const QString device =
                output(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), spare});
            if (device.isEmpty())
                break;
            if (!avoid.contains(device)) {
                run(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
                device_ = output(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
            } else {
                spares << device;
            }
        }
        for (const QString& spare : std::as_const(spares))
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), spare});
        QDir().mkpath(folder);
        mounted_ = !device_.isEmpty() && run(QStringLiteral("mount"), {device_, folder});
    }
    ~OnAnotherDevice()
    {
        if (mounted_)
            unmount(folder_);
        if (!device_.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), device_});
    }
    OnAnotherDevice(const OnAnotherDevice&) = delete;
    OnAnotherDevice& operator=(const OnAnotherDevice&) = delete;

    bool mounted() const { return mounted_; }
    QString device() const { return device_; }

private:
    QString folder_;
    QString device_;
    bool mounted_ = false;
};

// /dev/disk/by-uuid as udev makes it, for the devices given, in this process's mount namespace: /dev is shown
// through an overlay on which the links are made. Undone when the object ends, which hides it again where
// the machine has none.
class ByUuidLinks
{
public:
    // upper: an empty folder of the test for the overlay's own files.
    explicit ByUuidLinks(const QString& upper)
    {
        const QString changes = upper + QStringLiteral("/changes");
        const QString work = upper + QStringLiteral("/work");
        QDir().mkpath(changes);
        QDir().mkpath(work);
        const QByteArray options =
            "lowerdir=/dev,upperdir=" + QFile::encodeName(changes) + ",workdir=" + QFile::encodeName(work);
        if (::mount("overlay", "/dev", "overlay", 0, options.constData()) != 0)
            return;
        mounted_ = QDir().mkpath(QStringLiteral("/dev/disk/by-uuid"));
    }
    ~ByUuidLinks()
    {
        if (mounted_)
            ::umount2("/dev", MNT_DETACH);
    }
    ByUuidLinks(const ByUuidLinks&) = delete;
    ByUuidLinks& operator=(const ByUuidLinks&) = delete;

    bool made() const { return mounted_; }
    // Links the device ("/dev/loop3") under its file system's UUID, as udev names it; false when it cannot.
    bool link(const QString& device)
    {
        const QString uuid = uuidOf(device);
        return mounted_ && !uuid.isEmpty() &&
               QFile::link(QStringLiteral("../../") + QFileInfo(device).fileName(),
                           QStringLiteral("/dev/disk/by-uuid/") + uuid);
    }

private:
    bool mounted_ = false;
};

} // namespace LoopDisk
