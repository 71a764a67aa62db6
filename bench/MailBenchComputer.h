#pragma once

#include "core/SyncEngine.h"
#include "platform/mailstore/MailStore.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace MailBench {

// The answers that let deletions travel both ways without a question.
inline const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");

// A computer of the mail benchmarks: a store of its own whose inbox is one item of a configuration, on a shared
// local exchange folder.
struct Computer
{
    Computer(const QTemporaryDir& root, const QString& name, const QString& exchange)
        : docs(root.filePath(name + QStringLiteral("/docs")))
        , mail(root.filePath(name + QStringLiteral("/mail")))
        , engine(SyncEngineTransport::NewEngine())
    {
        QDir().mkpath(docs);
        QDir().mkpath(exchange);
        on();
        MailStore::Open();
        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(root.filePath(name + QStringLiteral("/bench.sync")));
        doc.Name = name;
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = exchange + QLatin1Char('/');
        doc.FilePattern = QStringLiteral("[ID][EXT]");
        doc.RootItem->NewItem(
            QStringLiteral("Path"), QStringLiteral("outlook:///inbox/"), QStringLiteral("scan"), QString());
    }
    void on() const { qputenv("VUSK_MAIL_ROOT", mail.toLocal8Bit()); }
    // One run; its time in seconds.
    double run()
    {
        on();
        QElapsedTimer timer;
        timer.start();
        engine->Pellvar(kFlags, QString());
        return double(timer.nsecsElapsed()) / 1e9;
    }
    QString inbox(const QString& folder) const
    {
        return mail + QStringLiteral("/Persönliche Ordner/Posteingang/") + folder;
    }

    QString docs;
    QString mail;
    std::unique_ptr<SyncEngine> engine;
};

// count mails delivered into the folder as a mail program delivers them.
inline void deliver(const QString& maildir, int count)
{
    for (const char* part : {"/cur", "/new", "/tmp"})
        QDir().mkpath(maildir + QLatin1String(part));
    for (int i = 0; i < count; ++i) {
        QFile f(maildir + QStringLiteral("/cur/%1.M%2P1.bench:2,S").arg(1700000000 + i).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(QStringLiteral("From: Anna Alt <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                               "Subject: Nachricht %1\r\nMessage-ID: <%1@bench.example>\r\n"
                               "Date: Tue, 05 Mar 2024 12:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo, dies ist Nachricht %1.\r\n")
                    .arg(i)
                    .toUtf8());
    }
}

// A and B on a new local exchange folder, A with count mails delivered into the folder of its inbox, both run
// once: B holds them too, received in the time it notes.
struct TwoComputers
{
    explicit TwoComputers(const QString& folder, int count)
    {
        deliver(a.inbox(folder), count);
        a.run();
        received = b.run();
    }
    QTemporaryDir root;
    QString exchange = root.filePath(QStringLiteral("austausch"));
    Computer a{root, QStringLiteral("a"), exchange};
    Computer b{root, QStringLiteral("b"), exchange};
    double received = 0;
};

} // namespace MailBench
