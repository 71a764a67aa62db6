// Folder listing with sizes and times, and CRC-32 of a large file.
#include "base/StdFile.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& scratch()
{
    // Shared by both benchmarks and created on first use; the folder is removed when the static is
    // destroyed at program exit.
    static QTemporaryDir dir;
    return dir;
}

QString folderWithFiles(int count)
{
    const QString folder = scratch().path() + QStringLiteral("/list%1").arg(count);
    // The library may call a benchmark function several times while it settles the iteration
    // count; the files are written only the first time for each count.
    if (QFile::exists(folder))
        return folder;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/file%1.txt").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    return folder;
}

void ListFolderWithSizesAndDates(benchmark::State& state)
{
    const QString folder = folderWithFiles(int(state.range(0))) + QLatin1Char('/');
    for (auto _ : state) {
        QStringList files;
        StdModul::ListFolder(folder, &files, nullptr, QStringLiteral("*.*"));
        qint64 total = 0;
        for (const QString& name : std::as_const(files)) {
            total += StdModul::SafeFileLength(folder + name);
            // Keeps the compiler from dropping a call whose result is otherwise unused.
            benchmark::DoNotOptimize(StdModul::GetFileDate(folder + name));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ListFolderWithSizesAndDates)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void FileCrc32(benchmark::State& state)
{
    const QString path = scratch().path() + QStringLiteral("/big.bin");
    const qint64 size = state.range(0);
    // A missing file has size 0, so the first call writes it and later calls with the same size
    // reuse it. The QFile closes at the end of this block, so buffered data is written out before
    // the timed loop reads the file.
    if (QFileInfo(path).size() != size) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block(1 << 20, 'a');
        // The cast keeps the low byte, so the values run 0, 31, 62 and so on, and repeat after 256
        // bytes.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        // The last write is cut to the rest: 256 << 20 bytes take exactly 256 blocks of 1 MiB,
        // while a size of 1.5 MiB would take one full block and one half.
        for (qint64 written = 0; written < size; written += block.size())
            f.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(StdFile::FileCrc32(path));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(FileCrc32)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
