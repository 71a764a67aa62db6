// Whole runs of a configuration against a local exchange folder on a generated tree of 10,000 files: the
// first upload, a run with nothing to do, and a run where 1% of the files changed. A run must stay linear:
// one directory walk and one stat per local file, no file read when date and size decide.
#include "base/TextFile.h"
#include "bench/PrivateHomeMain.h"
#include "core/SyncDatabase.h"
#include "core/SyncEngine.h"
#include "core/SyncIndexMark.h"
#include "transport/SyncEngineTransport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// The exchange folder's index read and written as a local file.
class FileTransport : public SyncDocumentTransport
{
public:
    QString GetDocument(const QString& location) override
    {
        QString text;
        TextFile::read(location, text);
        return text;
    }
    void SaveDocument(const QString& location, const QString& data, bool) override { TextFile::write(location, data); }
};

QString fileName(int folder, int file)
{
    return QStringLiteral("folder%1/file%2.txt")
        .arg(folder, 3, 10, QLatin1Char('0'))
        .arg(file, 3, 10, QLatin1Char('0'));
}

// One computer: a tree of documents and a configuration on its own engine.
struct Computer
{
    QTemporaryDir root;
    QString docs = root.filePath(QStringLiteral("docs"));
    QString exchange = root.filePath(QStringLiteral("exchange"));
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();

    Computer()
    {
        const QDateTime when(QDate(2023, 3, 6), QTime(10, 0));
        for (int folder = 0; folder < kFolders; ++folder) {
            QDir().mkpath(docs + QStringLiteral("/folder%1").arg(folder, 3, 10, QLatin1Char('0')));
            for (int file = 0; file < kFilesPerFolder; ++file) {
                QFile out(docs + QLatin1Char('/') + fileName(folder, file));
                out.open(QIODevice::WriteOnly);
                out.write(QByteArray(200, char('a' + file % 26)));
                // Dated once the bytes are written, or the write would date the file anew.
                out.flush();
                out.setFileTime(when, QFileDevice::FileModificationTime);
            }
        }
        reset();
    }

    // A new configuration and an empty exchange folder.
    void reset()
    {
        QDir(exchange).removeRecursively();
        QDir().mkpath(exchange);
        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(root.filePath(QStringLiteral("bench.sync")));
        doc.Name = QStringLiteral("bench");
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = exchange + QLatin1Char('/');
        doc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
        doc.SetDir(QStringLiteral("Docs"), docs);
        doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Docs"));
    }

    void run() { engine->Pellvar(QStringLiteral("scanadd"), QString()); }

    // The index's mark moved on to a full trail that still names the save this computer saw.
    void fillTrail()
    {
        SyncDatabase index;
        FileTransport transport;
        const QString location = exchange + QStringLiteral("/index.dat");
        index.Load(transport, location, QString());
        SyncIndexMark mark = SyncIndexMark::Read(index);
        for (int i = 0; i < 4095; ++i)
            mark = mark.Next(false);
        mark.Write(index);
        index.Save(transport, location, true, QString());
    }

    void touchOnePercent(int round)
    {
        const QDateTime when = QDateTime(QDate(2023, 4, 1), QTime(12, 0)).addSecs(round * 60);
        for (int folder = 0; folder < kFolders; ++folder) {
            QFile out(docs + QLatin1Char('/') + fileName(folder, round % kFilesPerFolder));
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(201 + round % 7, 'z'));
            out.flush();
            out.setFileTime(when, QFileDevice::FileModificationTime);
        }
    }
};

Computer& computer()
{
    static Computer instance;
    return instance;
}

void FirstUpload(benchmark::State& state)
{
    Computer& c = computer();
    for (auto _ : state) {
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
        c.run();
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(FirstUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

void NothingToDo(benchmark::State& state)
{
    Computer& c = computer();
    c.reset();
    c.run();
    for (auto _ : state)
        c.run();
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(NothingToDo)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the index's trail full, as after months of saves.
void NothingToDoFullTrail(benchmark::State& state)
{
    Computer& c = computer();
    c.reset();
    c.run();
    c.fillTrail();
    for (auto _ : state)
        c.run();
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(NothingToDoFullTrail)->Unit(benchmark::kMillisecond)->Iterations(5);

void OnePercentChanged(benchmark::State& state)
{
    Computer& c = computer();
    c.reset();
    c.run();
    if (state.range(0) != 0)
        c.fillTrail();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.touchOnePercent(++round);
        state.ResumeTiming();
        c.run();
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(OnePercentChanged)->Arg(0)->Arg(1)->ArgName("full_trail")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunInPrivateHome(argc, argv);
}
