// Two computers whose inbox is one item of a configuration, on a local exchange folder. A holds 500 and 2,000
// mails in one folder; B receives them, then A moves them all into another folder (a rename of each Maildir
// file, as a mail program moves a selection) and B receives the move. B's time per mail must not grow with the
// folder: the counter ms_per_mail of the 2,000 mails stays within 1.5 times that of the 500.
#include "bench/PrivateHomeMain.h"
#include "core/SyncEngine.h"
#include "outlook/vuskConnector_Outlook.h"
#include "platform/mailstore/MailStore.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The answers that let deletions travel both ways without a question.
const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");

struct Computer
{
    Computer(const QTemporaryDir& root, const QString& name, const QString& exchange)
        : docs(root.filePath(name + QStringLiteral("/docs")))
        , mail(root.filePath(name + QStringLiteral("/mail")))
        , engine(SyncEngineTransport::NewEngine())
    {
        QDir().mkpath(docs);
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

// Every mail of one folder moved into another, as a mail program moves a selection.
void moveAll(const QString& from, const QString& to)
{
    for (const char* part : {"/cur", "/new", "/tmp"})
        QDir().mkpath(to + QLatin1String(part));
    for (const QString& name : QDir(from + QStringLiteral("/cur")).entryList(QDir::Files))
        QFile::rename(from + QStringLiteral("/cur/") + name, to + QStringLiteral("/cur/") + name);
}

// B's first download (move false) or B's taking of the move (move true), timed by hand: A's runs are not.
void receive(benchmark::State& state, bool move)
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
        deliver(a.inbox(QStringLiteral("Liste")), count);
        a.run();
        double taken = b.run();
        if (move) {
            moveAll(a.inbox(QStringLiteral("Liste")), a.inbox(QStringLiteral("Archiv")));
            a.run();
            taken = b.run();
        }
        state.SetIterationTime(taken);
        seconds += taken;
    }
    state.counters["ms_per_mail"] = seconds * 1000 / double(state.iterations()) / count;
}

void FirstDownload(benchmark::State& state)
{
    receive(state, false);
}

void MoveIntoAnotherFolder(benchmark::State& state)
{
    receive(state, true);
}

BENCHMARK(FirstDownload)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MoveIntoAnotherFolder)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunInPrivateHome(argc, argv);
}
