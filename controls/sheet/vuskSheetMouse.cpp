// Presses, releases and double clicks on the row area: hit-testing of rows, cells and the zones inside a
// row, and the selection by mouse.
//
// Hosts may do anything inside an event, also Clear the list or move the selection. A handler therefore
// holds its row across each signal and finds the row's position again afterwards; a row that left the list
// ends the handler.

#include "base/StdModulText.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// A cell too narrow for its text shows the whole text when the mouse rests on it. The room is reckoned
// as if the cell had an icon: a tooltip on a cell that just fits does no harm.
bool vuskSheet::cutCellToolTip(QHelpEvent* help)
{
    const SheetRow row = ListItems(RowAtY(help->pos().y() * m_tppY));
    const qint16 col = ColumnAtX(help->pos().x() * m_tppX);
    const QString cell = row && col >= 1 ? row->Text().section(QLatin1Char('\t'), col - 1, col - 1) : QString();
    const SheetColumn* column = cell.isEmpty() ? nullptr : m_columns[std::size_t(col - 1)].get();
    const int room = column ? (column->x2 - column->x1) / std::max(1, m_tppX) - 26 : 0;
    if (!column || m_picture1->fontMetrics().horizontalAdvance(cell) <= room) {
        QToolTip::hideText();
        help->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), cell, m_picture1);
    return true;
}

int vuskSheet::shiftMask(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

bool vuskSheet::pictureMouseEvent(QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop)
        return dropEvent(event);
    if (type == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() != Qt::NoButton)
            dragCheck(mouse->buttons(), mouse->position().x() * m_tppX, mouse->position().y() * m_tppY);
        return false;
    }
    if (type == QEvent::ToolTip)
        return cutCellToolTip(static_cast<QHelpEvent*>(event));
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const double x = mouse->position().x() * m_tppX;
    const double y = mouse->position().y() * m_tppY;
    const int shift = shiftMask(mouse->modifiers());
    if (type == QEvent::MouseButtonPress) {
        int button = 1;
        if (mouse->button() == Qt::RightButton)
            button = 2;
        else if (mouse->button() == Qt::MiddleButton)
            button = 4;
        pictureMouseDown(button, shift, x, y);
    } else if (type == QEvent::MouseButtonRelease) {
        pictureMouseUp(shift, x, y);
    } else {
        // The second press of a double click arrives only as the double click; it is no press of its own.
        pictureDblClick();
    }
    return true;
}

bool vuskSheet::IsRowVisible(qint32 pos) const
{
    const SheetRow row = ListItems(pos);
    return row && row->Visible;
}

qint16 vuskSheet::EvalValueAtX(double x) const
{
    const qint16 col = ColumnAtX(x);
    if (col == 0)
        return 0;
    const SheetColumn& column = *m_columns[col - 1];
    const double left = column.x1 + (col == 1 ? m_leftMargin : 0);
    const double value = std::min(100.0, 20.0 * std::floor((x - left - 40) / 120));
    // The strip left of the first bar would give -20, which is no rating.
    return static_cast<qint16>(std::max(0.0, value));
}

bool vuskSheet::pressOnLightEditSlot(double x, double y)
{
    for (int slot = 0; slot < 2; ++slot) {
        const EditSlot& s = m_slots[slot];
        if (s.top > y || y > s.bottom)
            continue;
        if (s.left <= x && x < s.split)
            OpenLightEditSlot(slot);
        else if (s.split < x && x <= s.right)
            SendDropTreeEdit(QString(), static_cast<qint16>(slot));
        return true;
    }
    return false;
}

// The zones of a row that act before any selection: rating cell, check cell, expander, check box. Answers
// false when the row left the list during an event.
bool vuskSheet::pressOnRow(const SheetRow& row, qint16 col, bool ratingCell, bool checkCell, double x)
{
    const qint32 pos = row->Index;
    const qint32 cx = m_leftMargin + row->level() * 300;
    if (ratingCell) {
        Q_EMIT SetEval(pos, EvalValueAtX(x));
    } else if (checkCell) {
        if (row->GetSubText(col).isEmpty())
            return true;
        bool enable = StdModul::LeadingNumber(row->GetSubText(col)) != 2;
        Q_EMIT SetCheck(pos, col, enable);
        row->SetSubText(col, enable ? QStringLiteral("2") : QStringLiteral("1"));
        RefreshItem(GetPosition(row.get()), 0);
    } else if (x < cx) {
        if (HasChildren(*row) && ExpandBoxFits(*row)) {
            row->Expanded = !row->Expanded;
            Q_EMIT expand(pos);
            Refresh();
        }
    } else if (x < cx + 50 + pixelsX(10) && row->CheckState > 0) {
        const qint32 boxY = row->y1() + 20;
        {
            SheetCanvas canvas(*m_picture1);
            DrawCheckBox(canvas, cx + 50, boxY, 10);
        }
        m_checkRepaintOk = true;
        const qint16 preState = row->CheckState;
        qint16 newState = preState != 2 ? 2 : 1;
        row->CheckState = newState;
        Q_EMIT Checked(pos, preState, newState);
        row->CheckState = newState;
        // A host that cleared the list in the event has no box left to paint.
        if (m_checkRepaintOk) {
            SheetCanvas canvas(*m_picture1);
            DrawCheckBox(canvas, cx + 50, boxY, row->CheckState);
        }
        Refresh();
    }
    return GetPosition(row.get()) > 0;
}

void vuskSheet::pictureMouseDown(int button, int shift, double x, double y)
{
    if (!m_enabled)
        return;
    m_pressX = x;
    m_pressY = y;
    m_pendingSelect = false;

    // Buttons and links in cells take the press alone, also a right one.
    const QStringList areas = m_clickAreas;
    const double areaHeight = (double(m_rowFactor) - 0.2) * m_lineHeight;
    for (QString rest : areas) {
        const double x0 = StdModul::LeadingNumber(StdModul::GetToken(rest, QStringLiteral("/")));
        const double x1 = StdModul::LeadingNumber(StdModul::GetToken(rest, QStringLiteral("/")));
        const double top = StdModul::LeadingNumber(StdModul::GetToken(rest, QStringLiteral("/")));
        if (x0 <= x && x <= x1 && top <= y && y <= top + areaHeight) {
            Q_EMIT Menu(rest);
            return;
        }
    }

    if (button == 2) {
        Q_EMIT ContextMenu(RowAtY(y));
        return;
    }

    const qint16 col = ColumnAtX(x);
    const qint16 special = col >= 1 ? m_columns[col - 1]->Special : 0;
    qint32 pos = RowAtY(y);
    SheetRow row = ListItems(pos);
    if (!row) {
        if (HasFlag(QStringLiteral("lightedit")) && pressOnLightEditSlot(x, y))
            return;
    } else {
        if (!pressOnRow(row, col, special == SheetColumn::Rating, special == SheetColumn::CheckBox, x))
            return;
        pos = row->Index;
    }

    if (x < m_leftMargin)
        return;
    if (!row) {
        if (shift > 0 && m_selectionMode == 2 && m_selectedIndex > 0)
            m_selectAnchor = 0;
        else
            setSelectedIndex(0);
        return;
    }

    const qint32 cx = m_leftMargin + row->level() * 300;
    if (row->Icon() == QLatin1String("##") || HasFlag(QStringLiteral("dropdown"))) {
        const qint32 e = FirstCellExtent(*row);
        if (cx + e < x && x < cx + e + pixelsX(16)) {
            Q_EMIT DropDownMenu(pos);
            return;
        }
    }
    if (row->Selected && (m_selectedCol == col || m_selectedCol <= 0)) {
        // The release decides: it may be the start of a drag of the whole selection.
        m_pendingSelect = true;
        m_pendingRow = row;
        m_selectAnchor = pos;
        return;
    }
    if (x < cx + 50 + pixelsX(10) && row->CheckState > 0)
        return;

    m_clickEventsOn = false;
    const bool redraw = m_redraw;
    setRedraw(false);
    if (shift == 1 && m_selectionMode == 2 && m_selectedIndex > 0 && m_selectedIndex != pos) {
        if (m_selectAnchor == 0)
            m_selectAnchor = m_selectedIndex;
        Unselect();
        if (m_selectAnchor < pos) {
            for (qint32 i = m_selectAnchor; i < pos; ++i)
                SelectRow(i);
        } else {
            for (qint32 i = pos + 1; i <= m_selectAnchor; ++i)
                SelectRow(i);
        }
    } else {
        if (shift == 0 && m_selectionMode == 2)
            Unselect();
        m_selectAnchor = pos;
    }
    setSelectedIndex(pos);
    if (m_selectedCol > 0 && col > 0)
        m_selectedCol = HasFlag(QStringLiteral("selectcolumn1")) ? 1 : col;
    m_clickEventsOn = true;
    setRedraw(redraw);
    if (m_selectedCol > 0) {
        RefreshItem(pos, 0);
        if (col > 0)
            Q_EMIT ClickCol(col);
    }
    Q_EMIT Click();
}

void vuskSheet::pictureMouseUp(int shift, double x, double y)
{
    if (!m_enabled)
        return;
    const qint16 col = ColumnAtX(x);
    if (col >= 1 && m_columns[col - 1]->Special == SheetColumn::Rating)
        return;
    if (!m_pendingSelect)
        return;
    qint32 pos = RowAtY(y);
    // The press may have moved the rows under the mouse (a node closed near the end of the list scrolls it
    // back): the release then settles on the row pressed, not on the one that came under the mouse.
    if (const SheetRow pressed = m_pendingRow.lock()) {
        const qint32 pressedPos = GetPosition(pressed.get());
        if (pressedPos > 0 && RowAtY(m_pressY) != pressedPos)
            pos = pressedPos;
    }
    if (pos == 0)
        return;
    m_clickEventsOn = false;
    if (shift > 0 || m_selectionMode == 3) {
        DeselectRow(pos);
        if (m_selection.empty())
            m_selectedIndex = 0;
        else if (m_selectedIndex == pos)
            m_selectedIndex = SelectedItems().first()->Index;
        RefreshItem(pos, 0);
    } else {
        const bool redraw = m_redraw;
        setRedraw(false);
        Unselect();
        setSelectedIndex(pos);
        setRedraw(redraw);
    }
    m_clickEventsOn = true;
    Q_EMIT Click();
}

void vuskSheet::pictureDblClick()
{
    if (!m_enabled)
        return;
    const qint32 pos = RowAtY(m_pressY);
    const qint16 col = pos > 0 ? ColumnAtX(m_pressX) : qint16(0);
    Q_EMIT DblClick(pos, col);
}
