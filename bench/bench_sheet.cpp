// Large lists on the sheet: filling, relayout, removing selected rows, key order.
#include "controls/sheet/vuskSheet.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void fill(vuskSheet& sheet, int rows)
{
    sheet.setRedraw(false);
    for (int i = 0; i < rows; ++i)
        sheet.AddItem(QStringLiteral("Datei %1\t%2\tx").arg(i).arg(i * 7), QString(), static_cast<qint16>(i % 3));
    sheet.setRedraw(true);
}

void BM_FillAndRefresh(benchmark::State& state)
{
    for (auto _ : state) {
        vuskSheet sheet;
        sheet.resize(600, 400);
        fill(sheet, static_cast<int>(state.range(0)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillAndRefresh)->Range(1 << 10, 1 << 17)->Complexity();

void BM_RemoveSelectedRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        vuskSheet sheet;
        sheet.resize(600, 400);
        sheet.setFlags(QStringLiteral("multiselect"));
        fill(sheet, static_cast<int>(state.range(0)));
        sheet.SelectAll();
        state.ResumeTiming();
        sheet.RemoveItems(1, sheet.Count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RemoveSelectedRows)->Range(1 << 10, 1 << 15)->Complexity();

void BM_SortKeys(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        vuskSheet sheet;
        sheet.setRedraw(false);
        for (int i = 0; i < state.range(0); ++i)
            sheet.AddItem(QStringLiteral("r"))->Sort = QString::number((i * 7919) % 100003);
        state.ResumeTiming();
        sheet.Sort();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortKeys)->Range(1 << 10, 1 << 15)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
