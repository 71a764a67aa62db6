// The index of an exchange folder: loading, looking up and saving must stay linear in the number of
// records, and a look-up must not depend on it.
#include "core/SyncDatabase.h"
#include "core/SyncIndexMark.h"

#include <benchmark/benchmark.h>

namespace {

class MemoryTransport : public SyncDocumentTransport
{
public:
    QString GetDocument(const QString&) override { return text; }
    void SaveDocument(const QString&, const QString& data, bool) override { text = data; }
    QString text;
};

QString id(qint64 i)
{
    return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 16, QLatin1Char('0')).toUpper();
}

QString indexText(qint64 records)
{
    QString text;
    for (qint64 i = 0; i < records; ++i)
        text += QStringLiteral("ID=") + id(i) + QStringLiteral("|Type=file|Text=$Daten\\\\ordner\\\\datei") +
                QString::number(i) +
                QStringLiteral(".txt|DataFile=a\\\\b.zip|DataDate=02.03.2011 04:05:06|DataSize=1234|Uploads=3\r\n");
    return text;
}

void BM_Load(benchmark::State& state)
{
    MemoryTransport transport;
    transport.text = indexText(state.range(0));
    SyncDatabase db;
    for (auto _ : state)
        db.Load(transport, QStringLiteral("index.dat"), QString());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

void BM_FindItemIdAndText(benchmark::State& state)
{
    MemoryTransport transport;
    transport.text = indexText(state.range(0));
    SyncDatabase db;
    db.Load(transport, QStringLiteral("index.dat"), QString());
    const QString wantedId = id(state.range(0) / 2).toLower();
    const QString wantedText =
        QStringLiteral("$daten\\ordner\\datei") + QString::number(state.range(0) / 2) + QStringLiteral(".TXT");
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.FindItemID(wantedId));
        benchmark::DoNotOptimize(db.FindItemText(wantedText));
    }
}
BENCHMARK(BM_FindItemIdAndText)->Arg(1000)->Arg(10000)->Arg(100000);

// A run deletes the records of files removed elsewhere, selected by ID, in any order: every 10th record, once
// from the end backwards and once scattered. Deleting k records must cost about k look-ups, not k times the list.
void BM_DeleteByIdTenth(benchmark::State& state)
{
    MemoryTransport transport;
    const qint64 records = state.range(0);
    transport.text = indexText(records);
    QList<QString> order;
    for (qint64 i = records - 1; i >= 0; i -= 10)
        order << id(i);
    if (state.range(1) != 0) {
        // A fixed shuffle.
        quint32 seed = 1;
        for (qsizetype i = order.size() - 1; i > 0; --i) {
            seed = seed * 1103515245u + 12345u;
            order.swapItemsAt(i, qsizetype((seed >> 8) % quint32(i + 1)));
        }
    }
    SyncDatabase db;
    for (auto _ : state) {
        state.PauseTiming();
        db.Load(transport, QStringLiteral("index.dat"), QString());
        state.ResumeTiming();
        for (const QString& wanted : std::as_const(order)) {
            db.FindItemID(wanted);
            db.DeleteItem();
        }
        benchmark::DoNotOptimize(db.Count());
    }
    state.SetComplexityN(records);
}
BENCHMARK(BM_DeleteByIdTenth)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"records", "scattered"})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_Save(benchmark::State& state)
{
    MemoryTransport transport;
    transport.text = indexText(state.range(0));
    SyncDatabase db;
    db.Load(transport, QStringLiteral("index.dat"), QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Save(transport, QStringLiteral("index.dat"), false, QString()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

// The parameter record with a trail of the given number of saves, as each run reads it and each saving run writes it
// one save on. The record's size in bytes is reported beside the time.
SyncIndexMark markOf(qint64 saves)
{
    SyncIndexMark mark;
    mark.line = id(1);
    for (qint64 i = 0; i < saves; ++i)
        mark = mark.Next(false);
    return mark;
}

void BM_IndexMarkRead(benchmark::State& state)
{
    SyncDatabase db;
    markOf(state.range(0)).Write(db);
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncIndexMark::Read(db));
    qint64 bytes = 0;
    db.ForEachRecord([&bytes](const vuskSync_DataItem& record) { bytes += record.utf8().size(); });
    state.counters["record_bytes"] = double(bytes);
}
BENCHMARK(BM_IndexMarkRead)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_IndexMarkSave(benchmark::State& state)
{
    const SyncIndexMark mark = markOf(state.range(0));
    SyncDatabase db;
    for (auto _ : state)
        mark.Next(false).Write(db);
}
BENCHMARK(BM_IndexMarkSave)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
