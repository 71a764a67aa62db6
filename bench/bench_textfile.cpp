#include "base/TextFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Appending log lines to a file that keeps growing: the cost per line must not grow with the file.
static void BM_AppendLogLine(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    const QString line = QStringLiteral(u"12.12.2026 18:30:00  Übertragung abgeschlossen: Bericht.docx\r\n");
    for (int i = 0; i < state.range(0); ++i)
        TextFile::append(path, line);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFile::append(path, line));
}
BENCHMARK(BM_AppendLogLine)->Arg(100)->Arg(10000)->Arg(100000);

BENCHMARK_MAIN();
