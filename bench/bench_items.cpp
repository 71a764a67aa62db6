// A configuration's item tree: adding the files of an index that the configuration does not list yet (a
// computer that shows another's folder) must stay linear in the number of files.
#include "core/SyncDocument.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AddIndexFiles(benchmark::State& state)
{
    const qint64 files = state.range(0);
    QStringList names;
    for (qint64 i = 0; i < files; ++i)
        names << QStringLiteral("$Daten\\ordner%1\\datei%2.txt").arg(i / 100, 4, 10, QLatin1Char('0')).arg(i);
    for (auto _ : state) {
        SyncDocument doc;
        doc.ClearItems();
        for (const QString& name : names)
            benchmark::DoNotOptimize(doc.AddItem(QStringLiteral("File"), name, QString(), QString()));
    }
    state.SetComplexityN(files);
}
BENCHMARK(BM_AddIndexFiles)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
