#pragma once

#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

// A real cron for the tests, in a mount namespace of its own (tests/peers/cron_namespace.sh), so that it
// reads only the tables of the test and the machine's tables are never touched.
class CronNamespace
{
public:
    // Why no real cron can run here, or "" when it can.
    static QString whyNot()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root for unshare --mount");
        const QStringList path = {
            QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")};
        for (const char* tool : {"unshare", "nsenter", "cron", "crontab"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), path).isEmpty())
                return QStringLiteral("no ") + QString::fromLatin1(tool) + QStringLiteral(" on this machine");
        }
        return QString();
    }

    // cron -f in its own mount namespace while this lives; crontab() is a crontab that works on its tables.
    explicit CronNamespace(const TempDir& dir)
    {
        const QString script =
            QDir(qEnvironmentVariable("VUSK_SOURCE_DIR")).filePath(QStringLiteral("tests/peers/cron_namespace.sh"));
        process_.start(QStringLiteral("/bin/sh"), {script, dir.file(QStringLiteral("cron"))});
        QByteArray out;
        for (int i = 0; i < 200 && !out.contains('\n'); ++i) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        if (out.startsWith("READY "))
            pid_ = out.mid(6).trimmed().toInt();
        if (pid_ <= 0) {
            error_ = QString::fromLocal8Bit(out + process_.readAllStandardError());
            return;
        }
        crontab_ = dir.file(QStringLiteral("bin/crontab"));
        QDir().mkpath(QFileInfo(crontab_).absolutePath());
        TimerFiles::writeScript(crontab_,
                                "exec nsenter --target " + QByteArray::number(pid_) + " --mount -- crontab \"$@\"\n");
    }
    ~CronNamespace()
    {
        // Stopped by its process id; the script ends when its input closes.
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    CronNamespace(const CronNamespace&) = delete;
    CronNamespace& operator=(const CronNamespace&) = delete;

    bool running() const { return pid_ > 0; }
    QString error() const { return error_; }
    QString crontab() const { return crontab_; }
    QByteArray table() const
    {
        QProcess list;
        list.start(crontab_, {QStringLiteral("-l")});
        list.waitForFinished();
        return list.readAllStandardOutput();
    }
    // Installs root's table, as `crontab -` does; true when crontab took it.
    bool install(const QByteArray& table) const
    {
        QProcess install;
        install.start(crontab_, {QStringLiteral("-")});
        install.write(table);
        install.closeWriteChannel();
        return install.waitForFinished() && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }

private:
    QProcess process_;
    qint64 pid_ = 0;
    QString error_;
    QString crontab_;
};
