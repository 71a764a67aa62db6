// The column header strip: captions with the sort marker, the pull-down button, sizing columns with the
// mouse, and the popup menu of columns and host entries.

#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);
const QColor Black(0, 0, 0);

} // namespace

qint32 vuskSheet::scrollBarWidth() const
{
    // In twips. The same value serves as the width of the pull-down button and as the height kept
    // free for the horizontal bar.
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vscroll) * m_tppX;
}

int vuskSheet::hostEntryCount() const
{
    return static_cast<int>(m_menuItem.size());
}

bool vuskSheet::pullDownShown() const
{
    // The button needs something to offer: at least one host entry, or two columns to switch on
    // and off.
    return !HasFlag(QStringLiteral("nopulldown")) && !(hostEntryCount() == 0 && m_columns.size() < 2);
}

// Column numbers count from 1, and 0 means no column. Both edges belong to a band, so an x on an
// edge shared by two columns gives the left one.
qint16 vuskSheet::ColumnAtX(double x) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i]->x1 <= x && x <= m_columns[i]->x2)
            return static_cast<qint16>(i + 1);
    }
    return 0;
}

// Places the header, the row surface and the horizontal bar first, then recalculates the columns
// for the new width, and draws the strip last. Without a header height only the placing and
// calculating are done.
void vuskSheet::PaintHeader()
{
    const qint32 w = width() * m_tppX;
    const qint32 controlHeight = height() * m_tppY;
    const qint32 hh = m_headerHeight;
    const qint32 vw = scrollBarWidth();
    // isVisibleTo answers for the sheet as if it were shown, so the layout is right before the
    // sheet is on screen.
    const bool vShown = m_vscroll->isVisibleTo(this);
    qint32 pictureTop = 0;
    if (hh != 0) {
        m_header->show();
        m_header->setGeometryTwips(0, 0, w, hh + pixelsY(2));
        pictureTop = hh + pixelsY(1);
    } else {
        m_header->hide();
    }
    // m_usableWidth still holds the width of the previous pass here. The bar also stays while it
    // is scrolled past the first column, as otherwise there would be no way to scroll back.
    const bool hNeeded = m_hscroll->value() > 1 || (m_usableWidth < m_columnsRight && m_columns.size() > 1);
    m_hscroll->setVisible(hNeeded);
    m_picture1->setGeometryTwips(0, pictureTop, w, controlHeight - pictureTop - (hNeeded ? vw : 0));
    m_usableWidth = w - (vShown ? vw : 0);
    RecalculateColumns();
    m_rowsTop = hh + (hh != 0 ? pixelsY(1) : 0);
    if (hh == 0)
        return;

    // Set only while the strip is drawn; any early return added before the reset below would leave
    // the sheet believing it still draws the header.
    m_onHeader = true;
    SheetCanvas canvas(*m_header);
    const QColor buttonText = OleColor(OleColors::ButtonText);
    const qint32 gap = pixelsY(1);
    canvas.Cls(OleColor(m_header->BackColor()));
    canvas.ForeColor = buttonText;
    canvas.FillBox(0, 0, w, hh, OleColor(OleColors::ButtonFace));
    if (HasFlag(QStringLiteral("background")))
        canvas.FillBox(0, hh + gap, w, hh + gap + controlHeight, OleColor(m_header->BackColor()));
    canvas.Line(0, 0, w, 0, White);
    canvas.Line(0, hh - pixelsY(1), w, hh - pixelsY(1), Grey);
    setFontStyle(canvas, false, false);

    const bool pullDown = pullDownShown();
    canvas.Line(0, hh, w, hh, Black);
    qint32 x = 0;
    const int columns = static_cast<int>(m_columns.size());
    m_lastFullColumn = static_cast<qint16>(std::max(1, columns));
    // The bar's value is the number of the first column drawn and must be at least 1, since i - 1
    // is the index. At 3, columns 1 and 2 are scrolled out.
    for (int i = m_hscroll->value(); i <= columns; ++i) {
        const SheetColumn& column = *m_columns[i - 1];
        if (!column.Enabled)
            continue;
        if (i == 1) {
            canvas.Line(x, 0, x, hh, White);
        } else {
            canvas.Line(x, 0, x, hh, buttonText);
            canvas.Line(x + pixelsX(1), 0, x + pixelsX(1), hh, White);
        }
        // The first caption lines up with the rows behind the left margin unless the flag puts it
        // at the edge.
        if (i == 1 && !HasFlag(QStringLiteral("headerleft")))
            x = m_leftMargin;
        const qint32 reserve = vShown && !pullDown ? vw : 0;
        const bool last = i == columns;
        // The pull-down button is painted afterwards over the last vw of the strip, so a last
        // column of Width -1 hands DrawCellText a shift of -vw to allow for it.
        const qint32 shift = column.Width == -1 && column.Alignment == -1 && last && pullDown && !vShown ? -vw : 0;
        // A column's own sort direction wins; the quick sort marker appears only where the column
        // has none.
        int marker = column.SortDirection;
        if (marker == 0 && i == m_quickSortColumn)
            marker = m_quickSortDirection;
        qint32 top = pixelsY(2);
        canvas.ForeColor = buttonText;
        DrawCellText(nullptr, canvas, x, 0, top, column.caption, static_cast<qint16>(i), -1, 0, 0, marker, true, shift);
        setFontStyle(canvas, false, false);
        // The last column gets no closing border when no button follows. Otherwise x moves on by
        // the column's real width, worked out from the room that is left.
        if (!(last && !pullDown)) {
            x += column.WidthReal(w - reserve - 30 - x);
            canvas.Line(x - pixelsX(1), pixelsY(1), x - pixelsX(1), hh, Grey);
        }
        // Column i runs past the strip, so the one before it is the last that fits, but never less
        // than 1. If column 3 overruns, the value is 2.
        if (x > m_header->ScaleWidth()) {
            m_lastFullColumn = static_cast<qint16>(std::max(1, i - 1));
            break;
        }
    }
    if (pullDown) {
        canvas.Line(x, 0, x, hh, buttonText);
        canvas.Line(x + pixelsX(1), 0, x + pixelsX(1), hh, White);
        // The button is drawn last and filled first, so it covers any caption that reaches under
        // it.
        const qint32 b = vw;
        x = w - b;
        canvas.FillBox(x, 0, x + b, hh, OleColor(OleColors::ButtonFace));
        canvas.Line(x - pixelsX(2), 0, x - pixelsX(2), hh, Black);
        canvas.Line(x - pixelsX(1), 0, x - pixelsX(1), hh, White);
        canvas.Line(w - pixelsX(3), pixelsY(1), w - pixelsX(3), hh, Grey);
        canvas.Line(x, 0, x + b, 0, White);
        canvas.Line(x, hh - pixelsY(1), x + b, hh - pixelsY(1), Grey);
        canvas.Line(x - pixelsX(2), hh, x - pixelsX(2) + b, hh, buttonText);
        canvas.ForeColor = buttonText;
        canvas.CurrentX = x + 20;
        canvas.CurrentY = 20;
        printGlyph(canvas, false);
    }
    m_onHeader = false;
    m_header->update();
}

// The common end of every change to a column's width or visibility. A drag calls it on each mouse
// move that reaches the width change, so the handlers of SetColumnWidth and the registry write run
// many times in one drag and should stay cheap.
void vuskSheet::ColumnLayoutChanged()
{
    RecalculateColumns();
    Q_EMIT SetColumnWidth();
    // Without a registry path the layout is not stored. Otherwise the last part of the path is the
    // value's name and the part before it the key.
    if (!ColumnsRegistry.isEmpty()) {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               StdModul::RemoveSeparator(StdModul::ParentPath(ColumnsRegistry)),
                               StdModul::FileName(ColumnsRegistry),
                               Columns());
    }
    Refresh();
    repaintSurface();
}

// ---- Mouse on the header.

bool vuskSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture1)
        return pictureMouseEvent(event) || QWidget::eventFilter(watched, event);
    // The editors' keys are offered to the sheet first; the result of editorKeyEvent decides
    // whether the editor still gets the key.
    if (event->type() == QEvent::KeyPress && (watched == m_tEdit || watched == m_cmbEdit))
        return editorKeyEvent(static_cast<QKeyEvent*>(event));
    // The editors' frame never has the focus: a key reaching it is one an editor left, already seen.
    if (event->type() == QEvent::KeyPress && watched == m_pEdit)
        return true;
    if (watched != m_header)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt reports pixels while the columns and the header height are in twips, hence the
        // factors.
        headerMouseMove(mouse->buttons(), mouse->position().x() * m_tppX, mouse->position().y() * m_tppY);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        headerMouseDown(mouse->button(), mouse->position().x() * m_tppX, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        headerDblClick();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void vuskSheet::headerMouseMove(Qt::MouseButtons buttons, double x, double y)
{
    // Moving without a button only looks for a border and remembers its column. Dragging and
    // double-clicking later act on that remembered column, so this pass has to come before them.
    if (buttons == Qt::NoButton) {
        m_header->unsetCursor();
        m_sizingCursor = false;
        m_resizeColumn = 0;
        if (y > m_headerHeight || HasFlag(QStringLiteral("fixedcolsize")))
            return;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const qint32 border = m_columns[i]->x2;
            // Columns without a band have no border to take.
            if (border < 0)
                continue;
            // A border can be taken within 100 twips on either side. The loop runs on, so where
            // two ranges overlap the later column wins: with borders at 1000 and 1150, x = 1075
            // takes the second.
            if (border - 100 <= x && x <= border + 100) {
                m_header->setCursor(Qt::SizeHorCursor);
                m_sizingCursor = true;
                m_resizeColumn = static_cast<qint16>(i + 1);
                m_resizeAnchor = static_cast<qint32>(std::nearbyint(x));
            }
        }
        return;
    }
    if ((buttons & Qt::LeftButton) && m_resizeColumn > 0) {
        SheetColumn* column = GetColumnData(m_resizeColumn);
        // A negative Width is not a fixed measure, so there is nothing to drag.
        if (!column || column->Width < 0)
            return;
        const qint32 old = column->Width;
        // A column of 1000 with the anchor at 1500 and the mouse at 1530 becomes 1030. The upper
        // limit is the largest value a qint16 can hold.
        const qint32 wanted = static_cast<qint32>(std::nearbyint(old + x - m_resizeAnchor));
        column->Width = static_cast<qint16>(std::clamp(wanted, 100, 32767));
        // The anchor moves by what the width really changed, not by the mouse's way. Once a limit
        // is reached the mouse must come back to the border before the width changes again.
        m_resizeAnchor += column->Width - old;
        ColumnLayoutChanged();
    }
}

// The right button opens the menu anywhere on the strip. For other buttons the place decides, from
// left to right: the margin toggles the tree, the captions report a click, and the last stretch
// opens the menu.
void vuskSheet::headerMouseDown(Qt::MouseButton button, double x, const QPoint& globalPos)
{
    if (button == Qt::RightButton) {
        showPopup(globalPos);
        return;
    }
    const qint32 w = width() * m_tppX;
    const qint32 vw = scrollBarWidth();
    if (x < m_leftMargin) {
        toggleAllExpanded();
        return;
    }
    if (x <= w - vw) {
        m_resizeAnchor = static_cast<qint32>(std::nearbyint(x));
        // A press on a border begins a drag and must not reach the host as a click on the caption.
        if (m_sizingCursor)
            return;
        const qint16 col = ColumnAtX(x);
        if (col > 0)
            Q_EMIT ColumnClick(col);
        return;
    }
    if (!pullDownShown())
        return;
    // The menu hangs below the header with its right edge at the sheet's right edge, so its own
    // width is taken off.
    const QPoint corner = m_header->mapToGlobal(QPoint(width(), SheetSurface::px(m_headerHeight)));
    showPopup(QPoint(corner.x() - m_menuPopup->sizeHint().width(), corner.y()));
}

// A press left of the captions: collapse every row when any is expanded, else expand every row. The host
// fills each row it is told of (a folder read from the disk) and may refresh after each; the sheet is laid
// out once at the end, not once per row.
void vuskSheet::toggleAllExpanded()
{
    const bool anyExpanded =
        std::any_of(m_rows.begin(), m_rows.end(), [](const SheetRow& row) { return row->Expanded; });
    const bool wanted = !anyExpanded;
    // A copy, because handlers of expand may add or remove rows, which would invalidate a loop
    // over m_rows. Rows they add are not in the copy and keep the state they came with.
    const std::vector<SheetRow> rows = m_rows;
    {
        // The block ends before the Refresh below, so the hold is released by then and that one
        // layout takes effect.
        const LayoutHold hold(*this);
        for (const SheetRow& row : rows) {
            if (row->Expanded == wanted)
                continue;
            // Set before the signal, so the handler already finds the row in its new state.
            row->Expanded = wanted;
            // Still in the list (a handler may have removed it): its Index names its place.
            const bool listed = row->Index >= 1 && row->Index <= Count() && m_rows[row->Index - 1] == row;
            if (HasChildren(*row) && listed)
                Q_EMIT expand(row->Index);
        }
    }
    Refresh();
}

// Fits the column to its widest visible cell. It uses the column that the last mouse move found,
// and unlike dragging it also turns a column with a negative Width into a fixed one.
void vuskSheet::headerDblClick()
{
    if (!m_enabled || m_resizeColumn == 0)
        return;
    const qint16 c = m_resizeColumn;
    SheetColumn* column = GetColumnData(c);
    if (!column)
        return;
    // In the first column the left margin is the least width, and the indentation, icon and check
    // box stand before the text, so they are added to each row's text width.
    qint32 m = c == 1 ? m_leftMargin : 0;
    for (const SheetRow& row : m_rows) {
        if (!row->Visible)
            continue;
        qint32 w = m_picture1->TextWidth(row->GetSubText(c));
        if (c == 1) {
            w += row->level() * 300;
            if (m_icons.IconNr(row->Icon()) > 0)
                w += pixelsX(18);
            if (row->CheckState > 0)
                w += pixelsX(20);
        }
        m = std::max(m, w);
    }
    // 200 twips of spare room follow the text: a widest cell of 1450 gives 1650. The cap keeps the
    // cast to qint16 from overflowing.
    column->Width = static_cast<qint16>(std::min(m + 200, 32767));
    ColumnLayoutChanged();
}

// ---- Popup menu.

void vuskSheet::setPopupShower(PopupShower shower)
{
    // A shower set here replaces exec, which would block until the menu is closed.
    m_popupShower = std::move(shower);
}

void vuskSheet::showPopup(const QPoint& globalPos)
{
    if (m_popupShower)
        m_popupShower(*m_menuPopup, globalPos);
    else
        m_menuPopup->exec(globalPos);
}

void vuskSheet::rebuildColumnMenu()
{
    // Entry 1 always stays; the others follow the columns.
    while (m_menuColumn.size() > 1)
        delete m_menuColumn.takeLast();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        QAction* entry = nullptr;
        if (i == 0) {
            entry = m_menuColumn.first();
        } else {
            entry = new QAction(m_menuPopup);
            // Inserted in front of the separator, so the columns stay above the host entries,
            // which AddMenu appends at the end.
            m_menuPopup->insertAction(m_menuSeparator, entry);
            m_menuColumn.append(entry);
            // The entry remembers its column by number, so the menu has to be rebuilt whenever
            // columns are added, removed or reordered.
            connect(entry, &QAction::triggered, this, [this, i] { columnEntryChosen(static_cast<int>(i)); });
        }
        entry->setText(m_columns[i]->caption);
        entry->setEnabled(true);
        entry->setCheckable(true);
        entry->setChecked(m_columns[i]->Enabled);
    }
}

void vuskSheet::columnEntryChosen(int index)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return;
    SheetColumn& column = *m_columns[index];
    column.Enabled = !column.Enabled;
    // Qt has already flipped the check mark when the entry was chosen; this ties it to the
    // column's real state. setChecked does not emit triggered, so the slot is not entered again.
    m_menuColumn[index]->setChecked(column.Enabled);
    ColumnLayoutChanged();
}

void vuskSheet::AddMenu(const QString& cap, const QString& cmd)
{
    auto* entry = new QAction(m_menuPopup);
    m_menuSeparator->setVisible(true);
    // A caption such as "checked:Grid" gives an entry "Grid" with a check mark; without the prefix
    // the entry cannot be checked at all.
    const QString checkedMark = QStringLiteral("checked:");
    if (cap.startsWith(checkedMark)) {
        entry->setText(cap.mid(checkedMark.size()));
        entry->setCheckable(true);
        entry->setChecked(true);
    } else {
        entry->setText(cap);
    }
    entry->setData(cmd);
    m_menuPopup->addAction(entry);
    m_menuItem.append(entry);
    connect(entry, &QAction::triggered, this, [this, entry] {
        // Choosing keeps the host's check state; the entry shows what the host set.
        if (entry->isCheckable())
            entry->setChecked(!entry->isChecked());
        Q_EMIT Menu(entry->data().toString());
    });
    // The first host entry can make pullDownShown true for a sheet with a single column, so the
    // view has to follow.
    Refresh();
}

void vuskSheet::RemoveMenu(const QString& cmd)
{
    // Only the first entry with this command goes. Leaving the loop right after it also matters
    // because the later entries have moved up by one.
    for (qsizetype i = 0; i < m_menuItem.size(); ++i) {
        if (m_menuItem[i]->data().toString() == cmd) {
            delete m_menuItem.takeAt(i);
            break;
        }
    }
    if (m_menuItem.isEmpty())
        m_menuSeparator->setVisible(false);
}

void vuskSheet::ClearMenu()
{
    while (!m_menuItem.isEmpty())
        delete m_menuItem.takeLast();
    m_menuSeparator->setVisible(false);
    Refresh();
}

// ---- Icons.

void vuskSheet::AddIcon(const QString& icona, const QImage& picbox)
{
    m_icons.AddIcon(icona, picbox);
}

QImage vuskSheet::GetIcon(const QString& ico)
{
    return m_icons.GetIcon(ico);
}
