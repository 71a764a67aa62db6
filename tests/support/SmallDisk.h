#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A disk of a few kilobytes at a folder (made when missing): a file system of its own (tmpfs, root only),
// seen by every thread and process, so a write that does not fit fails as on a full disk. Unmounted when
// the object ends; declare it after the TempDir that holds the folder.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, int kilobytes)
        : folder_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted_ = true;
        else
            reason_ = QStringLiteral("no small disk can be mounted here (mount: %1)")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    // Gives the disk another size, keeping what it holds.
    bool resize(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (mounted_ && ::mount("tmpfs", folder_.constData(), "tmpfs", MS_REMOUNT, options.constData()) == 0)
            return true;
        reason_ =
            QStringLiteral("the disk cannot be resized (mount: %1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Why it could not be mounted.
    QString reason() const { return reason_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString reason_;
};
