#include "FuseMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

bool mounted(const QString& mountPoint)
{
    struct statfs fs;
    return ::statfs(QFile::encodeName(mountPoint).constData(), &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
}

// A freshly formatted FAT disk image of 64 MiB, with 32 KiB clusters: fusefat cannot grow a folder beyond
// its first cluster (a file created there is not found again, and the folder is left damaged), and one of
// 32 KiB holds some 300 files with long names.
bool makeFatImage(const QString& image, QString& error)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20)) {
        error = image + QStringLiteral(": ") + file.errorString();
        return false;
    }
    file.close();
    QProcess format;
    format.start(QStringLiteral("mkfs.vfat"), {QStringLiteral("-s"), QStringLiteral("64"), image});
    if (!format.waitForFinished(-1) || format.exitStatus() != QProcess::NormalExit || format.exitCode() != 0) {
        error = QStringLiteral("mkfs.vfat: ") + format.errorString() + QLatin1Char(' ') +
                QString::fromLocal8Bit(format.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

FuseMount::~FuseMount()
{
    unmount();
}

QString FuseMount::unavailable()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("no FUSE mount can be made here (/dev/fuse: %1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

QString FuseMount::faultsOf(const QString& folder)
{
    return QDir::cleanPath(folder) + QStringLiteral(".faults");
}

bool FuseMount::mount(Kind kind, const QString& folder, const QString& mountPoint)
{
    QDir().mkpath(mountPoint);
    QStringList args;
    QString program;
    if (kind == Kind::FatStick) {
        if (!QFileInfo::exists(folder) && !makeFatImage(folder, error))
            return false;
        program = QStringLiteral("fusefat");
        process_.setOutputFile(folder + QStringLiteral(".log"));
        args =
            QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+,umask=0"), folder, mountPoint};
    } else if (kind == Kind::Rclone) {
        QDir().mkpath(folder);
        program = QStringLiteral("rclone");
        args = QStringList{QStringLiteral("mount"),
                           QStringLiteral("--config"),
                           QStringLiteral("/dev/null"),
                           QStringLiteral("--vfs-cache-mode"),
                           QStringLiteral("writes"),
                           QStringLiteral("--cache-dir"),
                           QFileInfo(folder).absolutePath() + QStringLiteral("/rclone-cache"),
                           folder,
                           mountPoint};
    } else {
        QDir().mkpath(folder);
        program = QStringLiteral(LINKLESS_FUSE);
        if (kind == Kind::LinklessNoExclusive)
            args << QStringLiteral("--no-exclusive");
        args << QStringLiteral("--faults") << faultsOf(folder);
        args << folder << mountPoint;
    }
    if (!process_.start(program, args, QString())) {
        error = program + QStringLiteral(" did not start");
        return false;
    }
    // The mount is there once the kernel shows FUSE at the mount point, or it never comes when the process ends.
    while (!mounted(mountPoint)) {
        if (process_.waitForExit(20)) {
            error = program + QStringLiteral(" ended without a mount: ") + QString::fromLocal8Bit(process_.output());
            return false;
        }
    }
    mountPoint_ = mountPoint;
    return true;
}

void FuseMount::unmount()
{
    if (mountPoint_.isEmpty())
        return;
    const QByteArray at = QFile::encodeName(mountPoint_);
    mountPoint_.clear();
    // A file still open on it keeps the process until it is closed.
    if (::umount2(at.constData(), 0) != 0)
        ::umount2(at.constData(), MNT_DETACH);
    if (!process_.waitForExit(30000))
        process_.stop();
}
