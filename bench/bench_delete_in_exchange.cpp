// "nur im Sync-Verzeichnis löschen" on many marked files: dropping k records from an index of n records and
// asking the other computers to upload those files again must cost about k look-ups and one pass over the
// index, not k passes.
#include "bench/PrivateHomeMain.h"
#include "core/SyncEngine.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString id(qint64 i)
{
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 16, QLatin1Char('0')).toUpper();
}

// An exchange folder whose index holds n file records after its parameter record, and a configuration
// whose first k items are linked to the first k records.
struct Folder
{
    QTemporaryDir root;
    QString exchange = root.filePath(QStringLiteral("exchange/"));
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    QList<vuskSync_ItemPtr> items;

    Folder(qint64 records, qint64 marked)
    {
        QDir().mkpath(exchange);
        QByteArray text = "ID={PARAMETER}|Type=parameter|Text=scanadd|IndexID={LINE}|IndexSeq=7|UploadAgain=\r\n";
        for (qint64 i = 0; i < records; ++i)
            text += (QStringLiteral("ID=") + id(i) + QStringLiteral("|Type=file|Text=$Docs\\\\ordner\\\\datei") +
                     QString::number(i) +
                     QStringLiteral(".txt|DataFile=-|DataDate=02.03.2011 04:05:06|DataSize=1234|Uploads=3\r\n"))
                        .toUtf8();
        QFile out(exchange + QStringLiteral("index.dat"));
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.close();

        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(root.filePath(QStringLiteral("bench.sync")));
        doc.SyncFolder = exchange;
        for (qint64 i = 0; i < marked; ++i)
            items << doc.AddItem(
                QStringLiteral("File"), root.filePath(QStringLiteral("docs/datei%1.txt").arg(i)), QString(), QString());
    }

    // The index as saved, the items linked to their records again.
    void load(benchmark::State& state)
    {
        engine->Disconnect();
        QFile::remove(engine->Settings.StateFile());
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i]->SetParameterID(id(i));
        if (!engine->ConnectAndLoad(QString(), QString(), false))
            state.SkipWithError(engine->LastError.toUtf8().constData());
    }
};

// One call per marked file.
void BM_DeleteInExchangeOneByOne(benchmark::State& state)
{
    Folder folder(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        folder.load(state);
        state.ResumeTiming();
        for (const vuskSync_ItemPtr& item : std::as_const(folder.items))
            folder.engine->DeleteItemInSyncFolder(*item);
    }
}
BENCHMARK(BM_DeleteInExchangeOneByOne)
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);

// One call for all marked files, as the window makes it.
void BM_DeleteInExchangeAllAtOnce(benchmark::State& state)
{
    Folder folder(state.range(0), state.range(1));
    QList<vuskSync_Item*> items;
    for (const vuskSync_ItemPtr& item : std::as_const(folder.items))
        items << item.get();
    for (auto _ : state) {
        state.PauseTiming();
        folder.load(state);
        state.ResumeTiming();
        folder.engine->DeleteItemInSyncFolder(items);
    }
}
BENCHMARK(BM_DeleteInExchangeAllAtOnce)
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunInPrivateHome(argc, argv);
}
