#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

// Mounts seen only by the calling thread of this test process: it enters a mount namespace of its own
// (root only, as the tests run here and in CI), so nothing of the machine changes and the mounts go with
// the process. Each mount is undone when the object ends.
class PrivateMounts
{
public:
    PrivateMounts()
    {
        if (::unshare(CLONE_NEWNS) != 0) {
            reason_ = QStringLiteral("no private mount namespace (unshare: %1)")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Nothing mounted here reaches the machine's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason_ =
                QStringLiteral("mounts cannot be made private (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~PrivateMounts()
    {
        for (auto it = targets_.crbegin(); it != targets_.crend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    // Why no mount can be made; "" when they can.
    QString reason() const { return reason_; }

    // Shows the folder source also at target (an existing folder). False, with the reason, when it fails.
    bool bind(const QString& source, const QString& target)
    {
        if (!reason_.isEmpty())
            return false;
        const QByteArray to = QFile::encodeName(target);
        if (::mount(QFile::encodeName(source).constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0) {
            reason_ = QStringLiteral("bind mount failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        targets_ << to;
        return true;
    }

    // Makes a folder bound here read-only: nobody, root included, makes anything in it.
    bool readOnly(const QString& target)
    {
        if (!reason_.isEmpty())
            return false;
        if (::mount(
                nullptr, QFile::encodeName(target).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            reason_ = QStringLiteral("read-only remount failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

    // Mounts a new, empty tmpfs on target (an existing folder): a disk just formatted. False, with the reason,
    // when it fails.
    bool tmpfs(const QString& target)
    {
        if (!reason_.isEmpty())
            return false;
        const QByteArray to = QFile::encodeName(target);
        if (::mount("tmpfs", to.constData(), "tmpfs", 0, "mode=0755") != 0) {
            reason_ = QStringLiteral("tmpfs mount failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        targets_ << to;
        return true;
    }

private:
    QString reason_;
    QList<QByteArray> targets_;
};
