// Large lists on the sheet: filling, relayout, removing selected rows, key order.
#include "controls/sheet/vuskSheet.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void fill(vuskSheet& sheet, int rows)
{
    // Redraw stays off while rows are added and comes back once at the end, inside the time
    // BM_FillAndRefresh measures.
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
// Range multiplies by 8 between its bounds, giving 1,024, 4,096, 32,768 and 131,072 rows;
// Complexity() without an argument picks the best fitting curve.
BENCHMARK(BM_FillAndRefresh)->Range(1 << 10, 1 << 17)->Complexity();

void BM_RemoveSelectedRows(benchmark::State& state)
{
    for (auto _ : state) {
        // Building and selecting stay off the clock, which would otherwise hide the cost of the
        // removal.
        state.PauseTiming();
        vuskSheet sheet;
        sheet.resize(600, 400);
        sheet.setFlags(QStringLiteral("multiselect"));
        fill(sheet, static_cast<int>(state.range(0)));
        sheet.SelectAll();
        state.ResumeTiming();
        // Rows count from 1, so 1 to Count() covers the whole list.
        sheet.RemoveItems(1, sheet.Count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RemoveSelectedRows)->Range(1 << 10, 1 << 15)->Complexity();

// Keys of the four shapes a column or key order meets: 0 sorted, 1 reversed, 2 all equal, 3 random.
QString shapedKey(int shape, int i, int n)
{
    // Numbers are padded to seven digits so that text order equals number order. Reversed keys run
    // from n down to 1.
    switch (shape) {
    case 0:
        return QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("%1").arg(n - i, 7, 10, QLatin1Char('0'));
    case 2:
        return QStringLiteral("gleich");
    default:
        // Repeatable rather than truly random: i = 13 gives 102947 % 100003 = 2944, so "0002944".
        // As 100003 is prime, keys stay distinct for all i below it, and at 100,000 rows the
        // product still fits an int.
        return QStringLiteral("%1").arg((i * 7919) % 100003, 7, 10, QLatin1Char('0'));
    }
}

void BM_SortKeys(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        vuskSheet sheet;
        // Redraw is not turned on again here, so the ordering is timed without painting, unlike in
        // BM_ColumnSort.
        sheet.setRedraw(false);
        for (int i = 0; i < n; ++i)
            sheet.AddItem(QStringLiteral("r"))->Sort = shapedKey(static_cast<int>(state.range(1)), i, n);
        state.ResumeTiming();
        sheet.Sort();
    }
    state.SetComplexityN(state.range(0));
}
// Three sizes times four shapes make twelve runs; range(0) is the row count, range(1) the shape.
BENCHMARK(BM_SortKeys)->ArgsProduct({{1 << 10, 1 << 14, 100000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The column sort of a shown list, painting included, as a click on a caption runs it.
void BM_ColumnSort(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        vuskSheet sheet;
        sheet.resize(600, 400);
        sheet.setColumns(QStringLiteral("Name:2000,Wert:*"));
        sheet.setRedraw(false);
        for (int i = 0; i < n; ++i)
            sheet.AddItem(QStringLiteral("Datei %1\t").arg(i) + shapedKey(static_cast<int>(state.range(1)), i, n));
        sheet.setRedraw(true);
        state.ResumeTiming();
        // The shaped key follows the tab in each row's text, so it is column 2 that carries the
        // order under test.
        sheet.QuickSort(2);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ColumnSort)->ArgsProduct({{1 << 10, 1 << 14, 100000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; offscreen
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
