// Rows, their tree, the selection and the small searches hosts use on trees.

#include "controls/sheet/vuskSheet.h"

#include "base/StdModulText.h"
#include "controls/sheet/SheetSurface.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// An OLE colour with the high bit set names a system colour, here the window text, instead of
// holding red, green and blue.
constexpr qint32 SystemWindowText = qint32(0x80000008u);
// LinkRow writes m_levelOpen one place beyond the row's level, so raising this limit also needs
// room in that table.
constexpr qint16 MaxDepth = 49;

} // namespace

// Positions count from 1. Anything outside gives null, so a selected index of 0 makes Selected
// return null and callers must test for it.
SheetRow vuskSheet::ListItems(qint32 pos) const
{
    if (pos < 1 || pos > Count())
        return nullptr;
    return m_rows[pos - 1];
}

// Keeps the rule that each row's Index equals its place in the list. GetPosition relies on it, so
// it has to run after every insertion or removal that moves rows.
void vuskSheet::renumberFrom(qint32 pos)
{
    for (qint32 i = std::max(pos, 1); i <= Count(); ++i)
        m_rows[i - 1]->Index = i;
}

// ---- Adding.

SheetRow vuskSheet::AddItem(const QString& txt,
                            const QString& ico,
                            qint16 Indent,
                            bool Expanded,
                            qint32 pos,
                            const QString& rowTag,
                            qint16 CheckState)
{
    const SheetRow row = NewRow(txt, ico, Indent, Expanded, rowTag, CheckState);
    InsertRow(row, pos);
    return row;
}

SheetRow vuskSheet::NewRow(
    const QString& txt, const QString& ico, qint16 Indent, bool Expanded, const QString& rowTag, qint16 CheckState)
{
    auto row = std::make_shared<SheetData>();
    // The row brings its own data, so RequestRowData will not ask the host for it.
    row->Init = true;
    row->setText(txt);
    row->setIcon(ico);
    row->Indent = std::clamp<qint16>(Indent, 0, MaxDepth);
    row->Expanded = Expanded;
    row->BackColor = -1;
    row->ForeColor = SystemWindowText;
    row->Tag = rowTag;
    row->CheckState = CheckState;
    return row;
}

void vuskSheet::InsertRows(const std::vector<SheetRow>& rows, qint32 pos)
{
    if (rows.empty())
        return;
    // Appended, or in front of the first row (which links to the row behind it): one by one.
    if (pos < 2 || pos > Count()) {
        // Decided once, before the loop lets the list grow. In front of the first row, pos++ keeps
        // the order: three rows inserted at 1 end up at 1, 2 and 3.
        const bool append = pos < 1 || pos > Count();
        for (const SheetRow& row : rows)
            InsertRow(row, append ? -1 : pos++);
        return;
    }
    // Each row links to the one before it, which is in place by then; the rows behind are numbered once.
    m_rows.insert(m_rows.begin() + (pos - 1), rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i)
        LinkRow(rows[i], pos + qint32(i));
    renumberFrom(pos);
    Refresh();
    const auto added = qint32(rows.size());
    // NewIndex names the last row added: three rows at position 4 give 6. A selected row 4 is then
    // row 7, so the selected index moves along by the same number.
    NewIndex = pos + added - 1;
    if (m_selectedIndex >= pos)
        m_selectedIndex += added;
}

void vuskSheet::InsertRow(const SheetRow& row, qint32 pos)
{
    // Any position outside the list means append. Only the new row is then laid out, which keeps
    // filling a long list cheap; an insertion in the middle needs renumbering and a full Refresh.
    if (pos < 1 || pos > Count()) {
        m_rows.push_back(row);
        row->Index = Count();
        LinkRow(row, Count());
        if (m_redraw && m_layoutHeld == 0) {
            RecalculateColumns();
            LayoutRow(row, Count() > 1 ? m_rows[Count() - 2] : nullptr);
            PaintBackground(scrollOffset());
            UpdateScrollBars();
        }
        NewIndex = Count();
        return;
    }
    m_rows.insert(m_rows.begin() + (pos - 1), row);
    renumberFrom(pos);
    LinkRow(row, pos);
    Refresh();
    NewIndex = pos;
    if (m_selectedIndex >= pos)
        ++m_selectedIndex;
}

// Sets the row's tree links from its depth and the row before it. The row must already stand at
// pos and the row before it must be linked, so several rows are linked from top to bottom.
void vuskSheet::LinkRow(const SheetRow& row, qint32 pos)
{
    row->m_firstChild.reset();
    row->m_nextSibling.reset();
    row->m_prevSibling.reset();
    row->m_parent.reset();
    const qint16 d = row->level();
    const SheetRow prev = pos > 1 ? m_rows[pos - 2] : nullptr;
    const qint16 p = prev ? prev->level() : 0;

    // The row follows a as its next sibling, under a's parent.
    auto followSibling = [&row](const SheetRow& a) {
        row->m_prevSibling = a;
        row->m_parent = a->m_parent;
        const SheetRow next = a->NextSibling();
        row->m_nextSibling = next;
        if (next)
            next->m_prevSibling = row;
        a->m_nextSibling = row;
    };

    // Deeper than the row before: it becomes that row's first child, even if the depth jumps by
    // more than one, and a former first child moves behind it.
    if (prev && d > p) {
        row->m_parent = prev;
        const SheetRow next = prev->FirstChild();
        row->m_nextSibling = next;
        if (next)
            next->m_prevSibling = row;
        prev->m_firstChild = row;
    } else if (prev && d < p) {
        // Less deep than the row before: climb to the first ancestor that is not deeper. After a
        // row of level 3, a row of level 1 climbs two parents and becomes the next sibling of that
        // level 1 row. The climb also ends where there is no parent.
        SheetRow a = prev;
        while (a->level() > d) {
            SheetRow up = a->Parent();
            if (!up)
                break;
            a = up;
        }
        followSibling(a);
    } else if (prev) {
        followSibling(prev);
    } else {
        // The first row is top level whatever its depth; the row now behind it becomes its next sibling.
        const SheetRow next = Count() > 1 ? m_rows[1] : nullptr;
        if (next) {
            row->m_nextSibling = next;
            next->m_prevSibling = row;
        }
    }
    row->setY1(-1);
    row->setY2(-1);
    // Needs the links above it and the state of the levels above. The line after it records
    // whether rows one level deeper are shown, for the rows linked next.
    row->Visible = IsLevelOpen(*row);
    m_levelOpen[d + 1] = row->Visible && row->Expanded;
}

// ---- Removing.

SheetRow vuskSheet::UnlinkRow(qint32 pos)
{
    const SheetRow row = ListItems(pos);
    if (!row)
        return nullptr;
    const SheetRow prev = row->PrevSibling();
    const SheetRow next = row->NextSibling();
    if (prev)
        prev->m_nextSibling = next;
    if (next)
        next->m_prevSibling = prev;
    const SheetRow parent = row->Parent();
    if (parent && parent->FirstChild() == row)
        parent->m_firstChild = next;
    row->m_prevSibling.reset();
    row->m_nextSibling.reset();
    row->m_parent.reset();
    const SheetRow first = row->FirstChild();
    row->m_firstChild.reset();
    return first;
}

// The chain from first with all its descendants stands at positions p, p + 1, ... (a row is followed by its
// subtree); those rows leave the list in one step instead of one shift of the list per row.
void vuskSheet::RemoveSubtree(SheetRow first, qint32 p)
{
    qint32 count = 0;
    std::vector<SheetRow> pending;
    // Visits each row, then its children, then its next sibling, with a stack in place of
    // recursion. For A with child B and a sibling C the count is 3. The limit against Count() ends
    // the walk even if the links form a circle.
    for (SheetRow c = std::move(first); (c || !pending.empty()) && count <= Count();) {
        if (!c) {
            c = pending.back()->NextSibling();
            pending.pop_back();
            continue;
        }
        ++count;
        pending.push_back(c);
        c = c->FirstChild();
    }
    // With p = 5 and three rows the range is 5 to 7. With no children count is 0, end lies before
    // p and nothing is erased.
    const qint32 end = std::min(p + count - 1, Count());
    for (qint32 i = p; i <= end; ++i) {
        // Must come before the erase: DeselectRow finds the row by its position, and m_selection
        // would otherwise keep a row that has left the list.
        if (m_rows[i - 1]->Selected)
            DeselectRow(i);
    }
    if (end >= p)
        m_rows.erase(m_rows.begin() + (p - 1), m_rows.begin() + end);
}

void vuskSheet::removeRowAt(qint32 pos)
{
    m_rows.erase(m_rows.begin() + (pos - 1));
}

void vuskSheet::RemoveItem(qint32 pos)
{
    RemoveItems(pos, 1);
}

void vuskSheet::RemoveItems(qint32 pos, qint32 Anzahl)
{
    const qint32 last = pos + Anzahl - 1;
    // A range that does not lie wholly inside the list is refused as a whole; nothing is removed
    // in part.
    if (last > Count() || pos < 1 || Anzahl < 1)
        return;
    // SelectedIndex follows its row: gone with the removed rows, or moved up by their number.
    const SheetRow current = Selected();
    // From the back, so the positions still to be handled stay valid. Each row takes its subtree
    // along, even where that reaches beyond last.
    for (qint32 i = last; i >= pos; --i) {
        if (m_rows[i - 1]->Selected)
            DeselectRow(i);
        const SheetRow first = UnlinkRow(i);
        RemoveSubtree(first, i + 1);
        removeRowAt(i);
    }
    renumberFrom(pos);
    // Only right after renumbering, as GetPosition compares the row with the one at its Index. A
    // removed row no longer matches and gives 0, which means no selection.
    if (current)
        m_selectedIndex = GetPosition(current.get());
    Refresh();
}

void vuskSheet::Delete()
{
    bool removed = false;
    const bool redraw = m_redraw;
    // From the back, because a removed row's subtree lies behind it and the rows in front keep
    // their positions.
    for (qint32 i = Count(); i >= 1; --i) {
        if (i <= Count() && m_rows[i - 1]->Deleted) {
            // One relayout at the end instead of one per removed row.
            m_redraw = false;
            RemoveItem(i);
            m_redraw = redraw;
            removed = true;
        }
    }
    if (removed)
        Refresh();
}

void vuskSheet::DropRows()
{
    m_rows.clear();
    m_bandRows.clear();
}

void vuskSheet::Clear()
{
    // The order matters: the selection is emptied before the rows go, and the open edit is
    // cancelled rather than saved because its row no longer exists.
    DeselectAll(false);
    DropRows();
    m_selectedIndex = 0;
    m_quickSortColumn = 0;
    m_quickSortDirection = 1;
    if (m_selectedCol > 0)
        m_selectedCol = 1;
    CancelEdit();
    Refresh();
    m_checkRepaintOk = false;
    NewIndex = 0;
    m_clickAreas.clear();
    m_selectAnchor = 0;
}

void vuskSheet::setCount(qint32 n)
{
    // Applies only where the host delivers rows on request. The rows are placeholders with Init
    // false, which RequestRowData has filled when they are needed; a count of 0 or less leaves the
    // list empty.
    if (!m_requestData)
        return;
    // The old rows go with their selection, so nothing points at a row that is no longer there.
    DeselectAll(false);
    m_selectedIndex = 0;
    DropRows();
    m_rows.reserve(std::max(n, 0));
    SheetRow before;
    for (qint32 i = 1; i <= n; ++i) {
        auto row = std::make_shared<SheetData>();
        row->setText(QStringLiteral("."));
        row->BackColor = -1;
        row->ForeColor = SystemWindowText;
        row->Index = i;
        row->Visible = true;
        row->Init = false;
        // All rows are siblings on the top level, so linking each to the one before is enough and
        // LinkRow is not needed.
        if (before) {
            before->m_nextSibling = row;
            row->m_prevSibling = before;
        }
        m_rows.push_back(row);
        before = row;
    }
    Refresh();
}

void vuskSheet::RequestRowData(const SheetRow& row)
{
    // Each row is asked for once; the handler finds it by the position in the signal and fills it
    // in place.
    if (!m_requestData || row->Init)
        return;
    Q_EMIT RequestData(row->Index);
    row->Init = true;
}

// ---- Selection.

void vuskSheet::SelectRow(qint32 pos)
{
    const SheetRow row = ListItems(pos);
    if (row && !row->Selected) {
        row->Selected = true;
        // The key grows with every selection, so it records the order in which rows were selected.
        // A row already selected keeps its old key.
        row->m_selectionKey = ++m_selectionCounter;
        m_selection.emplace(row->m_selectionKey, row);
        forgetSelectedItems();
    }
}

void vuskSheet::DeselectRow(qint32 pos)
{
    const SheetRow row = ListItems(pos);
    if (row && row->Selected) {
        row->Selected = false;
        m_selection.erase(row->m_selectionKey);
        forgetSelectedItems();
    }
}

void vuskSheet::DeselectAll(bool repaint)
{
    // Clears the flags directly, since DeselectRow would erase from m_selection during the loop
    // over it.
    for (const auto& [key, row] : m_selection)
        row->Selected = false;
    m_selection.clear();
    forgetSelectedItems();
    if (repaint && m_redraw && m_ownerDraw == 0)
        Refresh();
}

// The list handed out is built when asked for; it holds the rows, so it goes as soon as the selection changes.
void vuskSheet::forgetSelectedItems()
{
    if (m_selectedItemsValid) {
        m_selectedItems.clear();
        m_selectedItemsValid = false;
    }
}

// The reference shows the selection at the time of the call. The next change empties the list
// behind it, so a caller that selects or deselects while going through it needs a copy.
const QList<SheetRow>& vuskSheet::SelectedItems() const
{
    if (!m_selectedItemsValid) {
        m_selectedItems.clear();
        m_selectedItems.reserve(static_cast<qsizetype>(m_selection.size()));
        for (const auto& [key, row] : m_selection)
            m_selectedItems.append(row);
        m_selectedItemsValid = true;
    }
    return m_selectedItems;
}

SheetRow vuskSheet::Selected() const
{
    return ListItems(m_selectedIndex);
}

// Mode 0 allows no selection and mode 1 a single row. In other modes a call switches the row on or
// off and leaves the rest selected, so m_selectedIndex can point at a row that has just been
// deselected.
void vuskSheet::setSelectedIndex(qint32 idx)
{
    if (m_selectionMode == 0)
        return;
    if (m_selectionMode == 1 && idx == m_selectedIndex)
        return;
    const bool inRange = idx >= 1 && idx <= Count();
    if (!inRange && HasFlag(QStringLiteral("alwaysselect")))
        return;
    const qint32 previous = m_selectedIndex;
    if (m_selectionMode == 1)
        DeselectAll(true);
    // The open edit is saved before the index moves on; SaveEdit writes to the row it was opened
    // on.
    if (EditMode())
        SaveEdit();
    if (!inRange) {
        m_selectedIndex = 0;
        DeselectAll(true);
    } else {
        if (m_rows[idx - 1]->Selected)
            DeselectRow(idx);
        else
            SelectRow(idx);
        m_selectedIndex = idx;
        if (m_redraw && m_ownerDraw == 0)
            RefreshItem(idx, 0);
    }
    // Owner drawing and light-edit slots need a full Refresh, the latter because a slot follows
    // the selected row's subtree and moves with it. Otherwise redrawing the row left behind is
    // enough.
    if (m_redraw && m_ownerDraw > 0)
        Refresh();
    else if (HasFlag(QStringLiteral("lightedit")))
        Refresh();
    else if (previous != m_selectedIndex && hasFocus())
        RefreshItem(previous); // its focus frame goes
    if (m_clickEventsOn) {
        // The row's data is requested before Click goes out, so the handler reads real content and
        // not the placeholder.
        if (const SheetRow row = ListItems(idx))
            RequestRowData(row);
        Q_EMIT Click();
    }
}

// With drawing on this takes the full way through setSelectedIndex, including its Click and its
// refusal under "alwaysselect". Otherwise the selection is dropped silently.
void vuskSheet::Unselect()
{
    if (m_redraw && m_ownerDraw == 0) {
        setSelectedIndex(0);
        return;
    }
    m_selectedIndex = 0;
    DeselectAll(false);
}

void vuskSheet::SelectAll()
{
    for (qint32 i = 1; i <= Count(); ++i)
        SelectRow(i);
    Refresh();
}

qint32 vuskSheet::GetPosition(const SheetData* sht) const
{
    // A row in the list always knows its position.
    if (!sht || sht->Index < 1 || sht->Index > Count())
        return 0;
    // The pointer is compared too, because a removed row keeps its old Index while another row now
    // stands there.
    return m_rows[sht->Index - 1].get() == sht ? sht->Index : 0;
}

// ---- Tree searches.

void vuskSheet::SetIndent(qint32 pos, qint16 ind)
{
    const SheetRow row = ListItems(pos);
    if (!row)
        return;
    // The links follow from the depth, so the row is unlinked under its old depth and linked again
    // under the new one, at the same position.
    UnlinkRow(pos);
    row->Indent = std::clamp<qint16>(ind, 0, MaxDepth);
    LinkRow(row, pos);
}

QString vuskSheet::GetFullText(qint32 pos, const QString& sep) const
{
    const SheetRow row = ListItems(pos);
    if (!row)
        return QString();
    QString text = row->GetSubText(1);
    // Climbs one parent per level and puts its text in front: C below B below A with the separator
    // "/" gives "A/B/C".
    for (qint16 level = row->level(); level > 0; --level) {
        pos = QueryFirst(0, pos);
        // A tree without an ancestor at some depth ends the path there.
        if (pos < 1)
            break;
        text = m_rows[pos - 1]->GetSubText(1) + sep + text;
    }
    return text;
}

// With art 0 the position of the parent, or 0 if there is none; otherwise that of the first row in
// the same group. For levels 0, 1, 2, 2 and pos 4, art 0 gives 2 and art 1 gives 3. A group
// without a parent starts at row 1.
qint32 vuskSheet::QueryFirst(qint16 art, qint32 pos) const
{
    const SheetRow row = ListItems(pos);
    if (!row)
        return 0;
    const qint16 d = row->level();
    if (art == 0 && d == 0)
        return 0;
    for (qint32 i = pos - 1; i >= 1; --i) {
        if (m_rows[i - 1]->level() == d - 1)
            return art == 0 ? i : i + 1;
    }
    return art == 0 ? 0 : 1;
}

qint32 vuskSheet::QueryNext(qint16 art, qint32 pos) const
{
    const SheetRow row = ListItems(pos);
    if (art == 0 || !row)
        return 0;
    const qint16 d = row->level();
    // Deeper rows belong to the subtree of a row in this group and are passed over. A row one
    // level up ends the group, so the result is 0 when no sibling follows.
    for (qint32 i = pos + 1; i <= Count(); ++i) {
        const qint16 di = m_rows[i - 1]->level();
        if (di == d - 1)
            return 0;
        if (di == d)
            return i;
    }
    return 0;
}

bool vuskSheet::HasUninitializedChilds(qint32 row) const
{
    // The last row is left out too, since the test reads the row behind it. A child whose text is
    // "..." stands for children not yet loaded.
    if (row < 1 || row >= Count())
        return false;
    const SheetData& parent = *m_rows[row - 1];
    const SheetData& next = *m_rows[row];
    return next.Indent == parent.Indent + 1 && next.Text() == QLatin1String("...");
}

void vuskSheet::Query(const QString& q, qint16 col)
{
    // A lone "(" names no key and groups nothing.
    if (q.startsWith(QLatin1Char('(')) && q.size() >= 2) {
        const QString key = q.mid(1, q.size() - 2);
        // The comma in front of both strings lets a key match at the start of the cell but not
        // inside a longer name. For key b, ",a=1,b=2" matches at 4 and the value "2" starts at 7.
        const QString marker = QLatin1Char(',') + key + QLatin1Char('=');
        for (const SheetRow& row : m_rows) {
            const QString cell = QLatin1Char(',') + row->GetSubText(col);
            const qsizetype at = cell.indexOf(marker);
            row->Sort = at < 0 ? QString() : cell.mid(at + marker.size());
        }
        Sort();
        // Starts empty, so rows without the key get no heading as long as they stand first after
        // the sort.
        QString last;
        const bool redraw = m_redraw;
        m_redraw = false;
        for (qint32 i = 1; i <= Count(); ++i) {
            const QString group = m_rows[i - 1]->Sort;
            if (group != last) {
                last = group;
                const SheetRow header = AddItem(QStringLiteral("^Gruppierung: ") + group, QString(), 0, false, i);
                header->BackColor = 0x00FFFF; // yellow: red 255 + green 255
                // The heading took position i and pushed its row to i + 1; this step and the
                // loop's own pass over that row, whose group is already known.
                ++i;
            }
        }
        m_redraw = redraw;
    }
    setBarValue(m_vscroll, 1, false);
    Refresh();
}
