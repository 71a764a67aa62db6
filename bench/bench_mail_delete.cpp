// Two computers whose inbox is one item of a configuration, on a local exchange folder. B holds the mails A
// holds (250 up to 5,000 in the inbox); A's mail program moves them all into the deleted items and B receives
// the deletions, moving every mail into its deleted items. B's processor time per mail must not grow with their number:
// the counter ms_per_mail of the 5,000 mails stays within 1.5 times that of the 250.
#include "bench/MailBenchComputer.h"
#include "bench/PrivateHomeMain.h"
#include "outlook/vuskConnector_Outlook.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using MailBench::Computer;

// The processor time of the process so far, in seconds: the machine's load does not count.
double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// B's taking of A's deletion of every mail, timed by hand: the runs before it are not.
void ReceiveDeletions(benchmark::State& state)
{
    const int count = int(state.range(0));
    vuskConnector_Outlook::Register();
    double seconds = 0;
    for (auto _ : state) {
        MailBench::TwoComputers two(QString(), count);
        Computer& a = two.a;
        Computer& b = two.b;
        // A's mail program deletes them: it moves them into A's deleted items.
        const QDir cur(a.inbox(QStringLiteral("cur")));
        const QString trash = a.mail + QStringLiteral("/Persönliche Ordner/Gelöschte Objekte/cur/");
        for (const QString& name : cur.entryList(QDir::Files))
            QFile::rename(cur.filePath(name), trash + name);
        a.run();
        const double start = processorSeconds();
        b.run();
        const double taken = processorSeconds() - start;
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
