#pragma once

// An IMAP account on a Dovecot of its own on 127.0.0.1 (its configuration, mail and sockets in a folder of the
// test), the account's mail reached as another mail program reaches it (doveadm), and mbsync, which keeps a
// Maildir of a computer in step with the account as users run it.
#include "support/PeerPort.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

// What a mail program printed, and how it ended.
struct MailProgramRun
{
    int status = -1;
    QString output;
};

class ImapAccount
{
public:
    static bool Installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dovecot"), {QStringLiteral("/usr/sbin")}).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("mbsync")).isEmpty();
    }

    ImapAccount() = default;
    ImapAccount(const ImapAccount&) = delete;
    ImapAccount& operator=(const ImapAccount&) = delete;
    ~ImapAccount()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(30000);
        }
    }

    // Starts Dovecot; false, with what it said, where it does not listen.
    bool start(QString* error)
    {
        // The account's mail belongs to nobody: Dovecot serves no mail as root.
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0711);
        QDir().mkpath(mailFolder());
        ::chown(QFile::encodeName(mailFolder()).constData(), 65534, 65534);
        QFile users(dir_.filePath(QStringLiteral("users")));
        if (!users.open(QIODevice::WriteOnly) || users.write("bert:{PLAIN}geheim\n") < 0) {
            if (error)
                *error = users.errorString();
            return false;
        }
        users.close();
        const bool started = startOnFreePort(port_, [this](quint16 port) {
            writeConfig(port);
            server_.setProcessChannelMode(QProcess::MergedChannels);
            server_.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"), config()});
            if (server_.waitForStarted() && waitForOwnListener(server_, port))
                return true;
            server_.terminate();
            server_.waitForFinished(30000);
            return false;
        });
        if (!started && error)
            *error = server_.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(server_.readAll()) + log();
        return started;
    }

    // mbsync with the IMAP account on the one side and the Maildir (its subfolders the account's other
    // folders) on the other, both ways, deletions included, as a user sets it up.
    MailProgramRun mbsync(const QString& maildir) const
    {
        const QString rc = dir_.filePath(QStringLiteral("mbsyncrc"));
        QFile out(rc);
        if (!out.exists() && out.open(QIODevice::WriteOnly)) {
            out.write(QStringLiteral("IMAPAccount konto\nHost 127.0.0.1\nPort %1\nUser bert\nPass geheim\n"
                                     "SSLType None\nAuthMechs LOGIN\n\nIMAPStore fern\nAccount konto\n\n"
                                     "MaildirStore nah\nPath \"%2/\"\nInbox \"%2\"\nSubFolders Verbatim\n\n"
                                     "Channel post\nFar :fern:\nNear :nah:\nPatterns *\nCreate Both\n"
                                     "Expunge Both\nSyncState *\n")
                          .arg(port_)
                          .arg(maildir)
                          .toUtf8());
            out.close();
        }
        return program(QStringLiteral("mbsync"), {QStringLiteral("-c"), rc, QStringLiteral("-a")});
    }

    // A mail command of doveadm ("save", "flags add") with its arguments on the account, as another mail program
    // of the user changes it.
    MailProgramRun doveadm(const QString& command, const QStringList& args, const QByteArray& input = {}) const
    {
        return program(QStringLiteral("/usr/bin/doveadm"),
                       QStringList{QStringLiteral("-c"), config()} + command.split(QLatin1Char(' ')) +
                           QStringList{QStringLiteral("-u"), QStringLiteral("bert")} + args,
                       input);
    }
    // The mails of one of the account's folders.
    int count(const QString& folder) const
    {
        const MailProgramRun found =
            doveadm(QStringLiteral("search"), {QStringLiteral("mailbox"), folder, QStringLiteral("all")});
        return found.status == 0 ? int(found.output.count(QLatin1Char('\n'))) : -1;
    }

    QString log() const
    {
        QFile in(dir_.filePath(QStringLiteral("dovecot.log")));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

private:
    QString config() const { return dir_.filePath(QStringLiteral("dovecot.conf")); }
    QString mailFolder() const { return dir_.filePath(QStringLiteral("imap")); }

    void writeConfig(quint16 port) const
    {
        QFile out(config());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(QStringLiteral("base_dir = %1/run\nstate_dir = %1/run\nlog_path = %1/dovecot.log\n"
                                 "protocols = imap\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n"
                                 "auth_mechanisms = plain login\ndefault_login_user = nobody\n"
                                 "default_internal_user = nobody\ndefault_internal_group = nogroup\n"
                                 "mail_location = maildir:%1/imap:LAYOUT=fs\n"
                                 "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n"
                                 "    port = %2\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n"
                                 "service stats {\n  unix_listener stats-reader {\n    mode = 0666\n  }\n"
                                 "  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n"
                                 "passdb {\n  driver = passwd-file\n  args = %1/users\n}\n"
                                 "userdb {\n  driver = static\n  args = uid=65534 gid=65534 home=%1/imap\n}\n")
                      .arg(dir_.path())
                      .arg(port)
                      .toUtf8());
    }

    static MailProgramRun program(const QString& name, const QStringList& args, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(name, args);
        if (!input.isEmpty())
            process.write(input);
        process.closeWriteChannel();
        MailProgramRun run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            run.output = QStringLiteral("timed out: ");
        }
        run.output += QString::fromLocal8Bit(process.readAll());
        if (process.exitStatus() == QProcess::NormalExit)
            run.status = process.exitCode();
        return run;
    }

    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
};
