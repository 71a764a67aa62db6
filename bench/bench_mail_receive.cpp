// Two computers whose inbox is one item of a configuration, on a local exchange folder. A holds 500 and 2,000
// mails in one folder; B receives them, then A moves them all into another folder (a rename of each Maildir
// file, as a mail program moves a selection) and B receives the move. B's time per mail must not grow with the
// folder: the counter ms_per_mail of the 2,000 mails stays within 1.5 times that of the 500.
#include "bench/MailBenchComputer.h"
#include "bench/PrivateHomeMain.h"
#include "outlook/vuskConnector_Outlook.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using MailBench::Computer;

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
        MailBench::TwoComputers two(QStringLiteral("Liste"), count);
        Computer& a = two.a;
        Computer& b = two.b;
        double taken = two.received;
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
