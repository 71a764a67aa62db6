// The two orders of the rows: by the content of one column (QuickSort, one tree level, each row with its
// subtree) and by the hidden key every row carries (AddSortItem, SetSort, Sort).

#include "base/StdModulDates.h"
#include "base/StdModulText.h"
#include "controls/sheet/SheetSortOrder.h"
#include "controls/sheet/vuskSheet.h"

#include <algorithm>

void vuskSheet::QuickSort(qint16 spalte, qint16 direction, qint32 pos1, qint32 pos2)
{
    SheetColumn* column = GetColumnData(spalte);
    if (!column)
        return;
    if (direction != 0) {
        m_quickSortColumn = spalte;
        m_quickSortDirection = direction;
    } else if (spalte == m_quickSortColumn) {
        m_quickSortDirection = static_cast<qint16>(-m_quickSortDirection);
    } else {
        m_quickSortColumn = spalte;
        m_quickSortDirection = 1;
    }
    if (m_rows.empty())
        return;
    const bool byValue = column->IsValue();
    const bool byDate = column->caption.contains(QLatin1String("Datum"));

    // A range outside the list is clamped, and the rebuilt part ends exactly with the subtree of the group's
    // last row: a range ending inside that subtree would place its rest twice, one reaching past the group
    // would drop the rows in between.
    pos1 = pos1 == 0 ? 1 : std::clamp(pos1, 1, Count());
    pos2 = pos2 == 0 ? Count() : std::clamp(pos2, pos1, Count());
    const qint16 d = m_rows[pos1 - 1]->level();

    std::vector<qint32> group;
    for (SheetRow row = m_rows[pos1 - 1]; row && row->Index <= pos2; row = row->NextSibling())
        group.push_back(row->Index);
    qint32 end = group.back();
    while (end < Count() && m_rows[end]->level() > d)
        ++end;
    pos2 = end;

    // Equal keys end where the partition steps of the quicksort put them (SheetSortOrder).
    std::vector<qint32> ranks;
    if (byValue) {
        std::vector<double> numbers;
        numbers.reserve(group.size());
        for (qint32 index : group)
            numbers.push_back(StdModul::ParseNumber(m_rows[index - 1]->GetSubText(spalte)).value_or(0));
        ranks = SheetSortOrder::Ranks(numbers, [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); });
    } else {
        std::vector<QString> texts;
        texts.reserve(group.size());
        for (qint32 index : group) {
            const QString cell = m_rows[index - 1]->GetSubText(spalte);
            texts.push_back(byDate && (cell.contains(QLatin1Char('.')) || cell.contains(QLatin1Char(':')))
                                ? StdModul::DateToStamp(cell)
                                : cell);
        }
        ranks = SheetSortOrder::Ranks(
            texts, [](const QString& x, const QString& y) { return QString::compare(x, y, Qt::CaseSensitive); });
    }
    std::vector<qint32> sortedGroup;
    sortedGroup.reserve(group.size());
    for (qint32 k : SheetSortOrder::ColumnOrder(ranks, m_quickSortDirection))
        sortedGroup.push_back(group[k]);

    const bool redraw = m_redraw;
    setRedraw(false);
    std::vector<SheetRow> order(m_rows.begin(), m_rows.begin() + (pos1 - 1));
    order.reserve(m_rows.size());
    for (qint32 index : sortedGroup) {
        order.push_back(m_rows[index - 1]);
        for (qint32 i = index + 1; i <= Count() && m_rows[i - 1]->level() > d; ++i)
            order.push_back(m_rows[i - 1]);
    }
    order.insert(order.end(), m_rows.begin() + pos2, m_rows.end());

    // The rows are linked anew in their new order; SelectedIndex follows its row.
    const SheetRow current = Selected();
    m_rows.clear();
    m_levelOpen.fill(false);
    m_levelOpen[0] = true;
    for (const SheetRow& row : order)
        InsertRow(row, -1);
    m_selectedIndex = current ? current->Index : 0;
    setRedraw(redraw);
}

SheetRow vuskSheet::AddSortItem(const QString& srt,
                                const QString& txt,
                                const QString& ico,
                                qint16 Indent,
                                bool Expanded,
                                const QString& rowTag,
                                qint16 CheckState)
{
    const qint32 p = FindSortPosition(srt, Count());
    const SheetRow row = AddItem(txt, ico, Indent, Expanded, p, rowTag, CheckState);
    row->Sort = srt;
    return row;
}

void vuskSheet::SetSort(qint32 pos, const QString& srt)
{
    if (pos < 1 || pos > Count())
        return;
    const qint32 a = FindSortPosition(srt, Count());
    m_rows[pos - 1]->Sort = srt;
    if (a == pos) {
        NewIndex = pos;
        return;
    }
    qint32 target = a == -1 ? Count() : (pos < a ? a - 1 : a);
    SheetRow row = std::move(m_rows[pos - 1]);
    m_rows.erase(m_rows.begin() + (pos - 1));
    m_rows.insert(m_rows.begin() + (target - 1), std::move(row));
    NewIndex = target;
    renumberFrom(std::min(pos, target));
    Refresh();
}

// ---- Key order.

qint32 vuskSheet::FindSortPosition(const QString& key, qint32 n) const
{
    return SheetSortOrder::FindPosition(
        n, [this, &key](qint32 d) { return QString::compare(key, m_rows[d - 1]->Sort, Qt::CaseSensitive); });
}

// Each row in turn goes before the row FindSortPosition finds among the rows before it (an insertion sort);
// SheetSortOrder gives the order that ends in without moving rows one by one.
void vuskSheet::Sort()
{
    std::vector<QString> keys;
    keys.reserve(m_rows.size());
    for (const SheetRow& row : m_rows)
        keys.push_back(row->Sort);
    const std::vector<qint32> order = SheetSortOrder::KeyOrder(SheetSortOrder::Ranks(
        keys, [](const QString& x, const QString& y) { return QString::compare(x, y, Qt::CaseSensitive); }));
    std::vector<SheetRow> rows;
    rows.reserve(m_rows.size());
    for (qint32 k : order)
        rows.push_back(std::move(m_rows[k]));
    m_rows = std::move(rows);
    renumberFrom(1);
}
