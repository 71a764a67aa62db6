#pragma once

// The SMTP peer for the mail reports of runs: one test's server on a free port of 127.0.0.1, its mails read
// back in the order they arrived.
#include "NetTestSupport.h"

#include <QDir>
#include <QFile>

struct MailServer
{
    QString maildir;
    quint16 port = 0;
    PeerProcess server;

    explicit MailServer(const QString& folder)
        : maildir(folder)
    {
        QDir().mkpath(maildir);
    }

    bool start()
    {
        return startOnFreePort(port, [&](quint16 free) {
            return server.start(QStringLiteral("/usr/bin/python3"),
                                {peerScript(QStringLiteral("smtp_server.py")),
                                 QStringLiteral("--port"),
                                 QString::number(free),
                                 QStringLiteral("--maildir"),
                                 maildir},
                                QStringLiteral("READY"));
        });
    }
    // The configuration line that sends the reports to this server.
    QString setting() const
    {
        return QStringLiteral("SendMail=smtp://127.0.0.1:%1/sync@example.org/admin@example.com").arg(port);
    }
    // A mail is on disk before the server accepts it, so a run that has returned left all of its mails here.
    qsizetype count() const { return QDir(maildir).entryList({QStringLiteral("*.eml")}, QDir::Files).size(); }
    // The n-th mail (from 1) as the run sent its bytes.
    QString mail(qsizetype n) const
    {
        QFile in(maildir + QStringLiteral("/%1.eml").arg(n));
        return in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readAll()) : QString();
    }
    static QString subject(const QString& mail)
    {
        const qsizetype at = mail.indexOf(QStringLiteral("\r\nSubject: "));
        return at < 0 ? QString() : mail.mid(at + 11, mail.indexOf(QStringLiteral("\r\n"), at + 2) - at - 11);
    }
};

// A mail server that never stops talking (tests/peers/smtp_endless.py): its reply to EHLO has no end.
struct EndlessMailServer
{
    quint16 port = 0;
    PeerProcess server;

    bool start()
    {
        return startOnFreePort(port, [&](quint16 free) {
            return server.start(
                QStringLiteral("/usr/bin/python3"),
                {peerScript(QStringLiteral("smtp_endless.py")), QStringLiteral("--port"), QString::number(free)},
                QStringLiteral("READY"));
        });
    }
};
