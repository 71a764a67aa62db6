// Bands of the rows and columns, which rows are shown, the scroll bars and the geometry questions.

#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
qint32 roundTwips(double value)
{
    return static_cast<qint32>(std::nearbyint(value));
}

} // namespace

// The bar counts from 1, so value 1 means no offset; value 3 with a row step of 300 gives 600.
qint32 vuskSheet::scrollOffset() const
{
    return (m_vscroll->value() - 1) * m_rowStep;
}

bool vuskSheet::IsLevelOpen(const SheetData& row) const
{
    return m_levelOpen[row.level()];
}

// Setting a bar's value can call back into onVScroll or onHScroll, which return at once while
// m_barGuard is set. The former guard state is put back, so nested calls keep the outer one's
// setting.
void vuskSheet::setBarValue(QScrollBar* bar, int value, bool guarded)
{
    const bool before = m_barGuard;
    m_barGuard = guarded;
    bar->setValue(value);
    m_barGuard = before;
}

// Lowering the maximum can make Qt pull the value down and signal the change, hence the guard
// here.
void vuskSheet::setBarMaximum(QScrollBar* bar, int maximum)
{
    const bool before = m_barGuard;
    m_barGuard = true;
    bar->setMaximum(std::max(bar->minimum(), maximum));
    m_barGuard = before;
}

void vuskSheet::Refresh()
{
    Relayout(true);
}

// A row cut off from the tree is never reached by the walk; clearing the bands of the last layout first keeps
// such a row from answering a position it no longer shows.
void vuskSheet::clearBands()
{
    for (const SheetRow& row : m_bandRows) {
        row->setY1(-1);
        row->setY2(-1);
    }
    m_bandRows.clear();
}

// Columns are placed first because the rows are painted into them; the row walk then adds up
// m_layoutBottom, which the background and the scroll bars need. With full false the bars keep
// their state.
void vuskSheet::Relayout(bool full)
{
    if (!m_redraw)
        return;
    // Held: the owner of the hold lays out once when it ends.
    if (m_layoutHeld > 0)
        return;
    const bool vShown = m_vscroll->isVisibleTo(this);
    m_clickAreas.clear();
    RecalculateColumns();
    PaintHeader();
    m_visibleCount = 0;
    m_layoutBottom = m_topMargin;
    resetLightEditSlots();
    SheetCanvas(*m_picture1).FillBox(0, 0, m_picture1->ScaleWidth(), m_topMargin, OleColor(BackColor()));
    m_levelOpen.fill(false);
    // Level 0 has no parent that could be closed, so it starts open.
    m_levelOpen[0] = true;
    clearBands();
    if (!m_rows.empty())
        LayoutSiblings(m_rows.front());
    PlaceLightEditSlot(0, 0, 0);
    PaintBackground(scrollOffset());
    if (full) {
        UpdateScrollBars();
        // When the vertical bar has just gone, the columns have more width than the rows were
        // painted with. The second pass is not a full one, so it cannot lead to a third.
        if (vShown && !m_vscroll->isVisibleTo(this))
            Relayout(false);
    }
    m_picture1->update();
    Q_EMIT Refreshed();
}

// Goes depth first, a row before its children. Children of a closed row are visited too, because
// LayoutRow has to mark them as not visible.
void vuskSheet::LayoutSiblings(const SheetRow& first)
{
    for (SheetRow row = first; row; row = row->NextSibling()) {
        LayoutRow(row, nullptr);
        const bool isSelected = m_selectedIndex == row->Index;
        if (const SheetRow child = row->FirstChild()) {
            LayoutSiblings(child);
            // The slot follows the whole open subtree of the selected row, or the row itself if it
            // has no children; a closed parent gets none.
            if (isSelected && row->Expanded)
                PlaceLightEditSlot(1, row->Index, static_cast<qint16>(row->level() + 1));
        } else if (isSelected) {
            PlaceLightEditSlot(1, row->Index, static_cast<qint16>(row->level() + 1));
        }
    }
}

// m_levelOpen[d] tells whether the row's ancestors are all open, and each row sets the entry for
// its children. A closed row on level 1 leaves entry 2 false; a level 2 row below it is then
// hidden and leaves entry 3 false in turn. Parents must therefore come before their children, and
// the array needs one entry beyond the deepest level.
void vuskSheet::LayoutRow(const SheetRow& row, const SheetRow& previous)
{
    row->setY1(-1);
    row->setY2(-1);
    const qint16 d = row->level();
    row->Visible = m_levelOpen[d];
    m_levelOpen[d + 1] = false;
    const qint32 offset = scrollOffset();
    const qint32 viewBottom = m_picture1->ScaleHeight() + offset;
    const bool zebra = m_zebra;
    if (row->Visible) {
        ++m_visibleCount;
        const qint32 h = RowHeight(*row);
        // Rows that are partly in view count as well. With offset 600, a row from 500 to 750 gets
        // the band -100 to 150.
        if (m_layoutBottom + h >= offset && m_layoutBottom < viewBottom) {
            row->setY1(m_layoutBottom - offset);
            row->setY2(m_layoutBottom + h - offset);
            m_bandRows.push_back(row);
            PaintRow(row, -1, zebra && m_visibleCount % 2 == 0);
        }
        // Grows for rows outside the view too, so after the walk it holds the bottom of the whole
        // content and not just of the painted part.
        m_layoutBottom = m_layoutBottom + h + (HasGridText() ? pixelsY(2) : 0);
        m_levelOpen[d + 1] = row->Expanded;
    }
    if (previous && previous->Indent < row->Indent && previous->Visible) {
        // The row before has just become a parent: paint it again, with the shade of its own place.
        const qint32 ordinal = row->Visible ? m_visibleCount - 1 : m_visibleCount;
        PaintRow(previous, -1, zebra && ordinal % 2 == 0);
    }
}

// Columns scrolled out on the left and disabled ones get -1 and take no room. Column 1 begins at 0
// but its width is added after the margin: margin 100 and width 1000 give 0 to 1100. Each column's
// width is worked out from the room still left.
void vuskSheet::RecalculateColumns()
{
    qint32 x = 0;
    const int first = m_hscroll->value();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        SheetColumn& column = *m_columns[i];
        const int c = static_cast<int>(i) + 1;
        if (c >= first && column.Enabled) {
            column.x1 = x;
            if (c == 1)
                x = m_leftMargin;
            x += column.WidthReal(m_usableWidth - x);
            column.x2 = x;
        } else {
            column.x1 = -1;
            column.x2 = -1;
        }
    }
    m_columnsRight = x;
}

// The horizontal bar is settled first, since it takes height from the row area, and only that
// height tells whether the vertical bar is needed.
void vuskSheet::UpdateScrollBars()
{
    const qint32 w = width() * m_tppX;
    const qint32 h = height() * m_tppY;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vscroll);
    const qint32 vw = extent * m_tppX;
    const qint32 hh = extent * m_tppY;
    const int columns = std::max(1, static_cast<int>(m_columns.size()));

    m_usableWidth = w - (m_vscroll->isVisibleTo(this) ? vw : 0);
    RecalculateColumns();
    const qint32 vTop = m_headerHeight > 0 ? m_headerHeight + pixelsY(2) : pixelsY(1);
    // The value is lowered unguarded, so onHScroll can react to the change; left to the guarded
    // setBarMaximum, the same change would pass unnoticed.
    if (m_hscroll->value() > columns)
        setBarValue(m_hscroll, columns, false);
    setBarMaximum(m_hscroll, columns);

    // An already scrolled view keeps the bar even if the remaining columns fit, otherwise there
    // would be no way back by mouse to the columns on the left.
    const bool hNeeded = m_hscroll->value() > 1 || (m_usableWidth < m_columnsRight && m_columns.size() > 1);
    m_hscroll->setVisible(hNeeded);
    if (!hNeeded) {
        setBarValue(m_hscroll, 1, true);
        setBarMaximum(m_hscroll, 1);
    }
    const qint32 vHeight = h - (hNeeded ? hh : 0) - vTop;
    const qint32 pictureTop = m_picture1->y() * m_tppY;
    const qint32 pictureHeight = h - pictureTop - (hNeeded ? hh : 0);
    m_picture1->setGeometryTwips(0, pictureTop, w, pictureHeight);

    const qint32 usableHeight = roundTwips(double(m_picture1->ScaleHeight()) - m_ownerDraw);
    m_visibleLines = m_rowStep > 0 ? usableHeight / m_rowStep : 0;
    const bool vNeeded = usableHeight < m_layoutBottom;
    m_vscroll->setVisible(vNeeded);
    if (vNeeded) {
        // With a bottom of 5000, a usable height of 3000 and a step of 300, the quotient 6.67
        // becomes 6 and the maximum 8. That value scrolls by 7 * 300 = 2100, enough for the 2000
        // that do not fit.
        const int m = static_cast<int>(std::floor(double(m_layoutBottom - usableHeight) / m_rowStep)) + 2;
        if (m_vscroll->value() > m)
            setBarValue(m_vscroll, m, true);
        setBarMaximum(m_vscroll, m);
    } else {
        setBarValue(m_vscroll, 1, true);
        setBarMaximum(m_vscroll, 1);
    }
    m_vscroll->setGeometry(
        SheetSurface::px(w - vw), SheetSurface::px(vTop), extent, std::max(0, SheetSurface::px(vHeight)));
    const qint32 hWidth = w - (vNeeded ? vw : 0);
    m_hscroll->setGeometry(0, SheetSurface::px(h - hh), std::max(0, SheetSurface::px(hWidth)), extent);
    // Reckoned again with the new state of the vertical bar; the value above used the old one.
    m_usableWidth = w - (vNeeded ? vw : 0);
    m_vscroll->raise();
    m_hscroll->raise();
    repaintSurface();
}

void vuskSheet::PaintBackground(qint32 offset)
{
    const qint32 w = m_picture1->ScaleWidth();
    const qint32 h = m_picture1->ScaleHeight();
    SheetCanvas canvas(*m_picture1);
    // Fills only below the last row, so the painted rows stay; the border comes after it, or the
    // fill would cover it.
    canvas.FillBox(0, m_layoutBottom - offset, w, h, OleColor(BackColor()));
    if (m_borderStyle == 1 || m_borderStyle == 2)
        canvas.Outline(0, 0, w - pixelsX(1), h - pixelsY(1), m_borderStyle == 1 ? Qt::black : QColor(128, 128, 128));
}

void vuskSheet::repaintSurface()
{
    PaintBackground(0);
    m_picture1->update();
    m_header->update();
}

// Looks only at rows given a band by the last layout and answers 0 if none is hit. Neighbours
// share an edge, so at y = 600 between bands 300 to 600 and 600 to 900 both match, and the lower
// position wins. Rows no longer in the list have no position above 0 and are passed over.
qint32 vuskSheet::RowAtY(double y) const
{
    const qint32 gap = HasGridText() ? pixelsY(2) : 0;
    qint32 found = 0;
    for (const SheetRow& row : m_bandRows) {
        if (row->y1() == -1 || y < row->y1() || y > row->y2() + gap)
            continue;
        const qint32 pos = GetPosition(row.get());
        if (pos > 0 && (found == 0 || pos < found))
            found = pos;
    }
    return found;
}

// Applies the same level rule as LayoutRow without painting. It overwrites m_levelOpen, so it must
// not be called in the middle of a layout walk.
qint32 vuskSheet::FullHeight()
{
    double y = m_topMargin + m_headerHeight;
    const qint32 gap = HasGridText() ? pixelsY(2) : 0;
    m_levelOpen.fill(false);
    m_levelOpen[0] = true;
    for (const SheetRow& row : m_rows) {
        const qint16 d = row->level();
        const bool shown = m_levelOpen[d];
        m_levelOpen[d + 1] = false;
        if (shown) {
            y = roundTwips(y + RowHeight(*row) + gap);
            m_levelOpen[d + 1] = row->Expanded;
        }
    }
    return roundTwips(y + pixelsY(2));
}

void vuskSheet::EnsureVisible(qint32 pos)
{
    const qint32 pictureHeight = m_picture1->ScaleHeight();
    m_visibleLines = m_rowStep > 0 ? (pictureHeight - m_headerHeight - m_ownerDraw - pixelsY(2)) / m_rowStep : 0;
    if (pos < TopIndex())
        setTopIndex(pos);
    // Walks back from pos over m_visibleLines - 1 visible rows to find the top row that puts pos
    // on the last line. For pos 20 and 5 lines that is 16, and a top index of 10 moves to 16.
    qint32 reached = std::min(pos, Count() + 1);
    bool firstPage = false;
    for (qint32 k = 1; k < m_visibleLines; ++k) {
        qint32 above = reached - 1;
        while (above >= 1 && !m_rows[above - 1]->Visible)
            --above;
        // Fewer rows above than a page holds: the target fits on the first page and needs no
        // scrolling down.
        if (above < 1) {
            firstPage = true;
            break;
        }
        reached = above;
    }
    if (!firstPage && reached >= 1 && TopIndex() < reached)
        setTopIndex(reached);

    const qint32 s = m_selectedCol;
    const int columns = static_cast<int>(m_columns.size());
    if (s > 0 && m_lastFullColumn < s && m_lastFullColumn < columns) {
        const bool redraw = m_redraw;
        m_redraw = false;
        // Scrolls one column at a time until the selected one fits. The bar's maximum ends the
        // loop even if m_lastFullColumn never gets there. With m_redraw off, Relayout returns at
        // once during these steps.
        while (m_lastFullColumn < s && m_lastFullColumn < columns && m_hscroll->value() < m_hscroll->maximum()) {
            m_hscroll->setValue(m_hscroll->value() + 1);
            PaintHeader();
        }
        setRedraw(redraw);
    }
    if (s > 0 && s < m_hscroll->value() && m_hscroll->value() > 1) {
        const bool redraw = m_redraw;
        m_redraw = false;
        m_hscroll->setValue(s);
        setRedraw(redraw);
    }
}

void vuskSheet::ScrollWheel(qint32 nKeys, qint32 Delta, qint32 xpos, qint32 ypos)
{
    Q_UNUSED(xpos);
    Q_UNUSED(ypos);
    if (!m_vscroll->isVisibleTo(this))
        return;
    const qint64 step = nKeys == 0 ? m_vscroll->singleStep() : m_vscroll->pageStep();
    // A positive Delta lowers the value, that is, scrolls up. The product is formed in 64 bits and
    // clamped before the cast, so a large Delta stops at the end of the bar.
    const qint64 v =
        std::clamp<qint64>(m_vscroll->value() - qint64(Delta) * step, m_vscroll->minimum(), m_vscroll->maximum());
    m_vscroll->setValue(static_cast<int>(v));
}

void vuskSheet::onVScroll()
{
    if (m_barGuard)
        return;
    // The layout must run first, as UpdateScrollBars reads the m_layoutBottom it leaves behind.
    Relayout(false);
    UpdateScrollBars();
}

void vuskSheet::onHScroll()
{
    if (m_barGuard)
        return;
    ColumnLayoutChanged();
}

void vuskSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Refresh();
    // After growing, the control may hold all rows; a top index left from before is then reset and
    // the rows are laid out again.
    if (TopIndex() > 0 && !m_vscroll->isVisibleTo(this)) {
        setTopIndex(0);
        Refresh();
    }
}

void vuskSheet::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120; finer wheels add up until a notch is full.
    m_wheelRest += event->angleDelta().y();
    // The division cuts toward zero, so both directions work alike: -150 gives one step of -1 and
    // leaves -30 for the next event.
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0) {
        qint32 keys = 0;
        if (event->modifiers() & Qt::ShiftModifier)
            keys |= 1;
        if (event->modifiers() & Qt::ControlModifier)
            keys |= 2;
        if (event->modifiers() & Qt::AltModifier)
            keys |= 4;
        const QPointF at = event->position();
        ScrollWheel(keys, steps, roundTwips(at.x() * m_tppX), roundTwips(at.y() * m_tppY));
    }
    event->accept();
}

void vuskSheet::paintEvent(QPaintEvent* event)
{
    // The surfaces cover the control; they keep their own drawing.
    Q_UNUSED(event);
}
