#include "FtpTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush() &&
           f.setPermissions(permissions);
}

// A SHA-512 crypt hash of the password, as proftpd's user file holds it.
QByteArray cryptHash(const QString& password)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
    openssl.write(password.toUtf8() + '\n');
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.readAllStandardOutput().trimmed();
}

} // namespace

bool ProFtpPeer::start(const QString& root)
{
    QDir().mkpath(root);
    const QString conf = dir_.file(QStringLiteral("proftpd.conf"));
    const QString users = dir_.file(QStringLiteral("passwd"));
    const QString groups = dir_.file(QStringLiteral("group"));
    // The server works as the user of the test, so both sides can lay out and change every file.
    const QByteArray uid = QByteArray::number(getuid());
    const QByteArray gid = QByteArray::number(getgid());
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!writeFile(users,
                   FtpPeer::User.toUtf8() + ':' + cryptHash(FtpPeer::Password) + ':' + uid + ':' + gid +
                       "::" + QFile::encodeName(root) + ":/bin/sh\n",
                   ownerOnly) ||
        !writeFile(groups, "peer:x:" + gid + ":\n", ownerOnly))
        return false;
    const QString folder = dir_.path();
    quint16 chosen = 0;
    const bool started = startOnFreePort(chosen, [&](quint16 free) {
        QByteArray config = "ServerType standalone\nDefaultServer on\nUseIPv6 off\nDefaultAddress 127.0.0.1\n"
                            "Port " +
                            QByteArray::number(free) + "\nPidFile " + QFile::encodeName(folder) +
                            "/proftpd.pid\nScoreboardFile " + QFile::encodeName(folder) + "/scoreboard\nSystemLog " +
                            QFile::encodeName(folder) +
                            "/system.log\nDelayTable none\nWtmpLog off\nTransferLog none\nUseReverseDNS off\n"
                            "RequireValidShell off\nUseFtpUsers off\nAuthOrder mod_auth_file.c\nAuthUserFile " +
                            QFile::encodeName(users) + "\nAuthGroupFile " + QFile::encodeName(groups) +
                            "\nDefaultRoot ~\nUmask 022\nAllowOverwrite on\n";
        if (getuid() == 0)
            config += "User root\nGroup root\nRootLogin on\n";
        if (!writeFile(conf, config, ownerOnly | QFile::ReadGroup | QFile::ReadOther))
            return false;
        if (process.start(QStringLiteral("/usr/sbin/proftpd"),
                          {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), conf},
                          QString()) &&
            waitForOwnListener(process.process(), free))
            return true;
        process.stop();
        return false;
    });
    port = chosen;
    return started;
}

QString ProFtpPeer::output()
{
    QFile log(dir_.file(QStringLiteral("system.log")));
    const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    return QString::fromUtf8(process.output() + text);
}
