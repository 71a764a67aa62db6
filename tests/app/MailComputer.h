/*
 * Writes its own configuration to the base's config path and lays out the inbox folders on disk,
 * so both stand before any run. Tests add messages with deliver(), start the program with run()
 * and read file names back with mails(). Everything hangs on the mail folder, which run() hands to
 * the program as VUSK_MAIL_ROOT.
 */
#pragma once

#include "AppFixture.h"

#include <QMap>

// A computer whose configuration holds its store's inbox with its subfolders, run by the real program.
struct MailComputer : Computer
{
    QString mail;

    // header: further lines of the configuration's header.
    MailComputer(const TempDir& root, const QString& name, const QString& exchange, const QString& header = {})
        : Computer(root, name, exchange)
        , mail(folder + QStringLiteral("mail"))
    {
        // header has to end with its own line break: the \r\n before Path= then makes the empty
        // line between the two. Without it, that break only ends the header's last line.
        const QString text = QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + exchange +
                             QStringLiteral("\r\nFilePattern=[ID][EXT]\r\n") + header +
                             QStringLiteral("\r\nPath=outlook:///inbox/, scan\r\n");
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(text));
        for (const char* part : {"/cur", "/new", "/tmp"})
            QDir().mkpath(inbox() + QLatin1String(part));
    }
    QString inbox() const { return mail + QStringLiteral("/Persönliche Ordner/Posteingang"); }
    QStringList mails() const { return QDir(inbox() + QStringLiteral("/cur")).entryList(QDir::Files); }
    QStringList switches() const
    {
        return {config, QStringLiteral("-ini"), ini, QStringLiteral("-sync"), QStringLiteral("-exit")};
    }
    QMap<QString, QString> variables() const { return {{QStringLiteral("VUSK_MAIL_ROOT"), mail}}; }
    ProgramRun run(const QStringList& wrapper = {}) const
    {
        return runProgram(QStringLiteral(SYNC_PROGRAM), switches(), home, variables(), {}, wrapper);
    }
    // Its mail program delivers count mails into the inbox, numbered from first.
    void deliver(int count, int first = 0) const
    {
        // deliver(2, 5) writes mails 5 and 6, the first as cur/1765000005.M5P7.laptop:2,S. A later
        // call needs a first beyond the numbers used, or file names and Message-IDs repeat.
        for (int i = first; i < first + count; ++i)
            writeFileAt(inbox() + QStringLiteral("/cur/%1.M%2P7.laptop:2,S").arg(1765000000 + i).arg(i),
                        QStringLiteral("From: Anna <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                                       "Subject: Nachricht %1\r\nMessage-ID: <%1@laptop.example>\r\n"
                                       "Date: Tue, 05 Mar 2024 12:30:00 +0000\r\n\r\nHallo %1.\r\n")
                            .arg(i)
                            .toUtf8());
    }
};
