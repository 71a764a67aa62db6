// The two orders of the rows: by the content of one column (QuickSort, one tree level, each row with its
// subtree) and by the hidden key every row carries (AddSortItem, SetSort, Sort).

#include "base/StdModulDates.h"
#include "base/StdModulText.h"
#include "controls/sheet/vuskSheet.h"

#include <algorithm>
#include <variant>

namespace {

// The keys of one QuickSort with the row each key came from; a key and its row move together.
class SortKeys
{
public:
    SortKeys(std::variant<std::vector<double>, std::vector<QString>> keys, std::vector<qint32> rows, int direction)
        : m_keys(std::move(keys))
        , m_rows(std::move(rows))
        , m_direction(direction)
    {}

    const std::vector<qint32>& rows() const { return m_rows; }

    // Sorts positions lo..hi (0-based, inclusive). The partition is the classic one with the last key as
    // pivot, so rows with equal keys end where it puts them; only the recursion differs: into the smaller
    // part, looping on the larger, so presorted keys cannot exhaust the stack.
    void sort(qint64 lo, qint64 hi)
    {
        while (lo < hi) {
            const qint64 m = partition(lo, hi);
            if (m - lo < hi - m) {
                sort(lo, m - 1);
                lo = m + 1;
            } else {
                sort(m + 1, hi);
                hi = m - 1;
            }
        }
    }

private:
    int compare(qint64 a, qint64 b) const
    {
        if (const auto* numbers = std::get_if<std::vector<double>>(&m_keys)) {
            const double x = (*numbers)[a];
            const double y = (*numbers)[b];
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const auto& texts = std::get<std::vector<QString>>(m_keys);
        const int order = QString::compare(texts[a], texts[b], Qt::CaseSensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    void swap(qint64 a, qint64 b)
    {
        if (a == b)
            return;
        std::visit([a, b](auto& keys) { std::swap(keys[a], keys[b]); }, m_keys);
        std::swap(m_rows[a], m_rows[b]);
    }

    qint64 partition(qint64 lo, qint64 hi)
    {
        qint64 i = lo;
        qint64 j = hi - 1;
        for (;;) {
            while (m_direction * compare(i, hi) < 1 && i < hi)
                ++i;
            while (m_direction * compare(hi, j) <= 0 && j > lo)
                --j;
            if (i >= j)
                break;
            swap(i, j);
        }
        swap(i, hi);
        return i;
    }

    std::variant<std::vector<double>, std::vector<QString>> m_keys;
    std::vector<qint32> m_rows;
    int m_direction;
};

} // namespace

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

    std::variant<std::vector<double>, std::vector<QString>> keys;
    if (byValue) {
        std::vector<double> numbers;
        for (qint32 index : group)
            numbers.push_back(StdModul::ParseNumber(m_rows[index - 1]->GetSubText(spalte)).value_or(0));
        keys = std::move(numbers);
    } else {
        std::vector<QString> texts;
        for (qint32 index : group) {
            const QString cell = m_rows[index - 1]->GetSubText(spalte);
            texts.push_back(byDate && (cell.contains(QLatin1Char('.')) || cell.contains(QLatin1Char(':')))
                                ? StdModul::DateToStamp(cell)
                                : cell);
        }
        keys = std::move(texts);
    }
    SortKeys sorted(std::move(keys), std::move(group), m_quickSortDirection);
    sorted.sort(0, static_cast<qint64>(sorted.rows().size()) - 1);

    const bool redraw = m_redraw;
    setRedraw(false);
    std::vector<SheetRow> order(m_rows.begin(), m_rows.begin() + (pos1 - 1));
    order.reserve(m_rows.size());
    for (qint32 index : sorted.rows()) {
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
    auto keyOf = [this](qint32 pos) -> const QString& { return m_rows[pos - 1]->Sort; };
    if (n == 0 || key > keyOf(n))
        return -1;
    double step = n / 4.0;
    double b = n / 2.0;
    qint32 d = 0;
    do {
        d = std::clamp(static_cast<qint32>(std::floor(b)) + 1, 1, n);
        const int order = QString::compare(key, keyOf(d), Qt::CaseSensitive);
        if (order == 0)
            return d;
        if (step < 0.5)
            return order < 0 ? d : d + 1;
        if (order < 0)
            b -= std::max(1.0, step);
        else
            b += std::max(1.0, step);
        step /= 2;
    } while (step > 0.2);
    return d;
}

void vuskSheet::Sort()
{
    for (qint32 i = 1; i <= Count(); ++i) {
        const qint32 p = FindSortPosition(m_rows[i - 1]->Sort, i - 1);
        if (p != -1) {
            SheetRow row = std::move(m_rows[i - 1]);
            m_rows.erase(m_rows.begin() + (i - 1));
            m_rows.insert(m_rows.begin() + (p - 1), std::move(row));
        }
    }
    renumberFrom(1);
}
