// Two computers whose inbox is one item of a configuration, on a local exchange folder. B holds the mails A
// holds (250 up to 5,000 in the inbox); A's mail program moves them all into the deleted items and B receives
// the deletions, moving every mail into its deleted items. B's processor time per mail must not grow with their number:
// the counter ms_per_mail of the 5,000 mails stays within 1.5 times that of the 250.
#include "bench/PrivateHomeMain.h"
#include "core/SyncEngine.h"
#include "outlook/vuskConnector_Outlook.h"
#include "platform/mailstore/MailStore.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// The answers that let deletions travel both ways without a question.
const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");

struct Computer
{
    Computer(const QTemporaryDir& root, const QString& name, const QString& exchange)
        : mail(root.filePath(name + QStringLiteral("/mail")))
        , engine(SyncEngineTransport::NewEngine())
    {
        on();
        MailStore::Open();
        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(root.filePath(name + QStringLiteral("/bench.sync")));
        doc.Name = name;
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = exchange + QLatin1Char('/');
        doc.FilePattern = QStringLiteral("[ID][EXT]");
        doc.flags = QStringLiteral("zip encrypt");
        doc.EncryptExtension = QStringLiteral(".bf");
        doc.SavedKey = QStringLiteral("Schlüssel für alle");
        doc.RootItem->NewItem(
            QStringLiteral("Path"), QStringLiteral("outlook:///inbox/"), QStringLiteral("scan"), QString());
    }
    void on() const { qputenv("VUSK_MAIL_ROOT", mail.toLocal8Bit()); }
    // One run; the processor time it took in seconds (the machine's load does not count).
    double run()
    {
        on();
        const double start = processorSeconds();
        engine->Pellvar(kFlags, QString());
        return processorSeconds() - start;
    }
    static double processorSeconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    QString inbox(const QString& folder) const
    {
        return mail + QStringLiteral("/Persönliche Ordner/Posteingang/") + folder;
    }

    QString mail;
    std::unique_ptr<SyncEngine> engine;
};

// count mails delivered into the folder as a mail program delivers them.
void deliver(const QString& maildir, int count)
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

// B's taking of A's deletion of every mail, timed by hand: the runs before it are not.
void ReceiveDeletions(benchmark::State& state)
{
    const int count = int(state.range(0));
    vuskConnector_Outlook::Register();
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        const QString exchange = root.filePath(QStringLiteral("austausch"));
        QDir().mkpath(exchange);
        Computer a(root, QStringLiteral("a"), exchange);
        Computer b(root, QStringLiteral("b"), exchange);
        deliver(a.inbox(QString()), count);
        a.run();
        b.run();
        // A's mail program deletes them: it moves them into A's deleted items.
        const QDir cur(a.inbox(QStringLiteral("cur")));
        const QString trash = a.mail + QStringLiteral("/Persönliche Ordner/Gelöschte Objekte/cur/");
        for (const QString& name : cur.entryList(QDir::Files))
            QFile::rename(cur.filePath(name), trash + name);
        a.run();
        const double taken = b.run();
        const qsizetype left = QDir(b.inbox(QStringLiteral("cur"))).entryList(QDir::Files).size();
        if (left != 0)
            state.SkipWithError("B keeps mails A deleted");
        state.SetIterationTime(taken);
        seconds += taken;
    }
    state.counters["ms_per_mail"] = seconds * 1000 / double(state.iterations()) / count;
}

BENCHMARK(ReceiveDeletions)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunInPrivateHome(argc, argv);
}
