/*
 * Runs proftpd and pure-ftpd as real processes for the tests to talk to. Each start() lays out the
 * served folder, writes a user record with an openssl password hash into the peer's own temporary
 * folder, and hands the program to startOnOwnPort with a callback that makes the arguments for a
 * given port. The process and the port stay in the peer, and the port counts only once start() has
 * returned true. output() collects what the server said, for the message of a failed assertion.
 */
#include "FtpTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

// Stops at the first step that fails. The flush comes before the permissions so that an error in
// writing out buffered bytes is reported here and not lost when the file closes.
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
    // The password goes through standard input and so doesn't appear among the arguments of the
    // process. Closing the channel tells openssl that no more lines follow.
    openssl.write(password.toUtf8() + '\n');
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    // Trimmed because openssl ends its output with a line break, which would split the one-line
    // user record the hash is put into.
    return openssl.readAllStandardOutput().trimmed();
}

// Starts an FTP server program on a free port, with the arguments made for that port (none when they could
// not be made), and waits until it listens there; the port in port.
bool startOnOwnPort(PeerProcess& process,
                    int& port,
                    const QString& program,
                    const std::function<QStringList(quint16)>& argsFor)
{
    quint16 chosen = 0;
    const bool started = startOnFreePort(chosen, [&](quint16 free) {
        const QStringList args = argsFor(free);
        // An empty argument list ends the condition before the program is started. In each failing
        // case the process is stopped before false is returned, so no half-started server stays
        // behind.
        if (!args.isEmpty() && process.start(program, args, QString()) && waitForOwnListener(process.process(), free))
            return true;
        process.stop();
        return false;
    });
    port = chosen;
    return started;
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
    // A record in passwd form: name, hash, uid, gid, an empty comment, home folder, shell. The
    // home is the served folder, and "DefaultRoot ~" in the configuration makes it the root the
    // client sees.
    if (!writeFile(users,
                   FtpPeer::User.toUtf8() + ':' + cryptHash(FtpPeer::Password) + ':' + uid + ':' + gid +
                       "::" + QFile::encodeName(root) + ":/bin/sh\n",
                   ownerOnly) ||
        !writeFile(groups, "peer:x:" + gid + ":\n", ownerOnly))
        return false;
    const QString folder = dir_.path();
    return startOnOwnPort(process, port, QStringLiteral("/usr/sbin/proftpd"), [&](quint16 free) {
        // Written anew for each port tried, because the port is part of the file. The pid file,
        // scoreboard and log all go into the temporary folder, so peers don't share them with each
        // other or with an installed proftpd.
        QByteArray config = "ServerType standalone\nDefaultServer on\nUseIPv6 off\nDefaultAddress 127.0.0.1\n"
                            "Port " +
                            QByteArray::number(free) + "\nPidFile " + QFile::encodeName(folder) +
                            "/proftpd.pid\nScoreboardFile " + QFile::encodeName(folder) + "/scoreboard\nSystemLog " +
                            QFile::encodeName(folder) +
                            "/system.log\nDelayTable none\nWtmpLog off\nTransferLog none\nUseReverseDNS off\n"
                            "RequireValidShell off\nUseFtpUsers off\nAuthOrder mod_auth_file.c\nAuthUserFile " +
                            QFile::encodeName(users) + "\nAuthGroupFile " + QFile::encodeName(groups) +
                            "\nDefaultRoot ~\nUmask 022\nAllowOverwrite on\n";
        // The user record carries the uid of the test, which is 0 when it runs as root, and
        // proftpd turns such logins away unless RootLogin is on.
        if (getuid() == 0)
            config += "User root\nGroup root\nRootLogin on\n";
        if (!writeFile(conf, config, ownerOnly | QFile::ReadGroup | QFile::ReadOther))
            return QStringList();
        // -n keeps proftpd in the foreground, so the process held by the peer is the server itself
        // and stopping it ends the server.
        return QStringList{QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), conf};
    });
}

QString ProFtpPeer::output()
{
    QFile log(dir_.file(QStringLiteral("system.log")));
    const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    return QString::fromUtf8(process.output() + text);
}

namespace {

// Unpacked by scripts/setup: the package itself would remove proftpd.
const QString kPureFtpd = QStringLiteral("/opt/pure-ftpd/usr/sbin/pure-ftpd");
const QString kPurePw = QStringLiteral("/opt/pure-ftpd/usr/bin/pure-pw");

} // namespace

// Both programs are needed: pure-pw builds the user database that pure-ftpd reads.
bool PureFtpPeer::available()
{
    return QFileInfo::exists(kPureFtpd) && QFileInfo::exists(kPurePw);
}

bool PureFtpPeer::start(const QString& root)
{
    QDir().mkpath(root);
    // Giving the folder to another user takes root's rights, so without them start() returns false
    // before any server runs.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::chown(QFile::encodeName(root).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        return false;
    const QString users = dir_.file(QStringLiteral("passwd"));
    // Built once and reused by later starts of the same peer. The served folder is written into
    // it, so each start of one peer needs the same root.
    const QString database = dir_.file(QStringLiteral("passwd.pdb"));
    // A SHA-512 crypt hash as proftpd's: pure-pw's own argon2 hashes take a second at every login.
    if (!QFileInfo::exists(database)) {
        // The "/./" after the folder is pure-ftpd's mark for where the chroot ends; the fields
        // after it stay empty and set no limits.
        if (!writeFile(users,
                       FtpPeer::User.toUtf8() + ':' + cryptHash(FtpPeer::Password) + ':' +
                           QByteArray::number(nobody->pw_uid) + ':' + QByteArray::number(nobody->pw_gid) +
                           "::" + QFile::encodeName(root) + "/./::::::::::::\n",
                       QFile::ReadOwner | QFile::WriteOwner))
            return false;
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(kPurePw, {QStringLiteral("mkdb"), database, QStringLiteral("-f"), users});
        if (!make.waitForFinished(60000) || make.exitCode() != 0 || !QFileInfo::exists(database))
            return false;
    }
    return startOnOwnPort(process, port, kPureFtpd, [&](quint16 free) {
        // -l points the login at the database made above, -E refuses anonymous users, -A chroots
        // everyone, -H skips name lookups and -4 keeps to IPv4.
        return QStringList{QStringLiteral("-S"),
                           QStringLiteral("127.0.0.1,") + QString::number(free),
                           QStringLiteral("-l"),
                           QStringLiteral("puredb:") + database,
                           QStringLiteral("-E"),
                           QStringLiteral("-A"),
                           QStringLiteral("-H"),
                           QStringLiteral("-4")};
    });
}

QString PureFtpPeer::output()
{
    return QString::fromUtf8(process.output());
}
