// Painting of one row in its band: background, selection, expand box, the cells in their kinds, grid and
// lines, and the host's owner-drawn area.

#include "base/StdModulText.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint32 LightGrey = OleColors::Rgb(240, 240, 240);
constexpr qint32 DropTarget = OleColors::Rgb(160, 160, 160);
constexpr qint32 DisabledText = OleColors::Rgb(128, 128, 128);
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);

// The kind bit of a column, as its spec letter set it.
bool has(const SheetColumn& column, qint16 bit)
{
    return (column.Special & bit) != 0;
}

} // namespace

// A fixed Height wins. Otherwise the text lines are counted, so a row factor of 1.25, a line
// height of 200 and 3 lines give 750. While exactly one row is selected, that row also holds the
// owner-drawn strip, so its height changes as the selection does.
qint32 vuskSheet::RowHeight(const SheetData& row) const
{
    qint32 h = 0;
    if (row.Height > 0) {
        h = row.Height;
    } else {
        // A row without text lines (an icon alone, or nothing) is one line high.
        const qint32 lines = std::max(row.Lines(), 1);
        h = static_cast<qint32>(std::nearbyint(double(m_rowFactor) * m_lineHeight * lines));
    }
    if (m_ownerDraw > 0 && row.Selected && SelectedCount() == 1)
        h += m_ownerDraw;
    return h;
}

// Width the first cell needs for its text and whatever stands before it. A picture takes 18
// pixels, a negative icon number only 4, a check box 20. The tree indent is not included.
qint32 vuskSheet::FirstCellExtent(const SheetData& row) const
{
    const int icon = m_icons.IconNr(row.Icon());
    qint32 extent = m_picture1->TextWidth(row.GetSubText(1)) + 50;
    if (icon > 0)
        extent += pixelsX(18);
    if (icon < 0)
        extent += pixelsX(4);
    if (row.CheckState > 0)
        extent += pixelsX(20);
    return extent;
}

// PaintRow keeps the row's own text colour for these icon names when the row is selected.
bool vuskSheet::IsMarkIcon(const SheetData& row)
{
    const QString icon = row.Icon();
    return icon == QLatin1String("~") || icon == QLatin1String("##") || icon == QLatin1String("#");
}

bool vuskSheet::HasChildren(const SheetData& row)
{
    return row.FirstChild() != nullptr;
}

// The box needs room left of the text. With a left margin of 0, Indent 0 gives -200 and no box,
// while Indent 1 gives 100 and passes.
bool vuskSheet::ExpandBoxFits(const SheetData& row) const
{
    return m_leftMargin + row.Indent * 300 - 200 >= 0;
}

// The horizontal stroke is common to both signs; the vertical one is added only for plus, which
// PaintRow asks for when the row is collapsed.
void vuskSheet::DrawExpandBox(DrawSurface& canvas, qint32 x, qint32 y, bool plus)
{
    canvas.FillBox(x, y, x + 120, y + 120, White);
    canvas.Outline(x, y, x + 120, y + 120, QColor(128, 128, 128));
    canvas.Line(x + 20, y + 60, x + 100, y + 60, Black);
    if (plus)
        canvas.Line(x + 60, y + 30, x + 60, y + 105, Black);
}

// The first rule that applies wins: the row's own colour (-1 means none), then the zebra stripe,
// then the grey of odd tree levels, then the sheet's colour.
qint32 vuskSheet::RowBackColor(const SheetData& row, bool zebra) const
{
    const qint32 sheetBack = BackColor();
    if (row.BackColor != -1)
        return row.BackColor;
    if (zebra)
        return LightGrey;
    // The bitwise AND tints the grey per colour channel: a sheet of (255, 255, 0) gives (240, 240,
    // 0). Zero and negative values get the plain grey; OLE system colours have the top bit set, so
    // they are negative and their bits are no channels to mask.
    if (row.Indent % 2 != 0)
        return sheetBack > 0 ? (LightGrey & sheetBack) : LightGrey;
    return sheetBack;
}

// Paints in layers, and the order matters: band fill first, then the cells, then grid and lines,
// the host's area, and the focus frame on top. An art of 1 paints the row like a selected one, 2
// as drop target. The Format bits used here are 1 for a line at the bottom, 2 for the font style
// and 4 for text that may run on past its column.
void vuskSheet::PaintRow(const SheetRow& row, qint16 art, bool zebra)
{
    if (!row->Visible || row->y1() == -1)
        return;
    RequestRowData(row);
    // The host may have changed or dropped the row while filling it.
    if (!row->Visible || row->y1() == -1)
        return;
    // Read only now, because RequestRowData may have moved the row.
    const qint32 y1 = row->y1();
    const qint32 y2 = row->y2();
    const qint32 width = m_picture1->ScaleWidth();
    SheetCanvas canvas(*m_picture1);
    setFontStyle(canvas, (row->Format & 2) != 0, canvas.font().underline());
    const qint32 h = RowHeight(*row);
    const QColor gridColour = HasFlag(QStringLiteral("lightgrid")) ? QColor(200, 200, 200) : Black;

    // Kept apart from fill: with a selected column the rest of the band still needs the normal
    // colour, and so does the space right of the cells.
    const qint32 background = RowBackColor(*row, zebra);
    qint32 fill = background;
    if (row->Selected || art == 1)
        fill = OleColors::Highlight;
    if (art == 2)
        fill = DropTarget;
    // With a column selected only that column's stretch is highlighted, over a band in the normal
    // colour.
    if (row->Selected && m_selectedCol > 0) {
        canvas.FillBox(0, y1, m_columnsRight, y2, OleColor(background));
        if (const SheetColumn* column = GetColumnData(m_selectedCol))
            canvas.FillBox(column->x1, y1, column->x2, y2, OleColor(fill));
    } else {
        canvas.FillBox(0, y1, m_columnsRight, y2, OleColor(fill));
    }

    const bool unscrolled = m_hscroll->value() == 1;
    if (unscrolled && HasChildren(*row) && ExpandBoxFits(*row))
        DrawExpandBox(canvas, 50, y1 + 30, !row->Expanded);

    // The cells. Only the first cell of the line carries the tree offset, the row icon and the check box;
    // scrolled right, the first shown cell has none of them.
    QString rest = row->Text();
    // The scroll bar counts columns from 1. At value 3, col starts at 2, two cells are dropped
    // from the text, and the loop below begins with column 3.
    qint16 col = static_cast<qint16>(m_hscroll->value() - 1);
    for (qint16 skip = 0; skip < col; ++skip)
        StdModul::GetToken(rest, QStringLiteral("\t"));
    int icon = m_icons.IconNr(row->Icon());
    int check = row->CheckState;
    qint32 x = m_leftMargin;
    qint32 indent = row->level() * 300;
    if (col > 0) {
        icon = 0;
        check = 0;
        x = 0;
        indent = 0;
    }
    // -1 keeps a text within its column, 0 lets it run on.
    const int cut = (row->Format & 4) == 0 ? -1 : 0;
    const int columns = static_cast<int>(m_columns.size());
    // Ends with the row's text, so columns after the last cell are not visited and x stays at the
    // right edge of the last cell painted. An empty cell in between still takes its width.
    while (!rest.isEmpty() && col < columns) {
        ++col;
        const QString cell = StdModul::GetToken(rest, QStringLiteral("\t"));
        const SheetColumn& column = *m_columns[col - 1];
        if (column.Enabled) {
            qint32 colour = row->ForeColor;
            // A selected row, or just its selected column, gets the highlight text colour, except
            // for label lists and mark icons. Since icon is set to 0 after the first cell, a
            // negative icon keeps the row's colour in that cell only when art is 1 or 2.
            if ((!has(column, SheetColumn::LabelList) && row->Selected && !IsMarkIcon(*row) &&
                 (m_selectedCol == 0 || m_selectedCol == col)) ||
                (art == 1 && icon >= 0))
                colour = OleColors::HighlightText;
            if (art == 2 && icon >= 0)
                colour = OleColors::HighlightText;
            if (!m_enabled)
                colour = DisabledText;
            canvas.ForeColor = OleColor(colour);
            // The width depends on the room left from x onwards, so the columns must be walked
            // from left to right.
            const qint32 w = column.WidthReal(m_usableWidth - x);
            qint32 top = y1;
            const double value = StdModul::LeadingNumber(cell);
            // The cell reads "v" or "v/r". Five bars rise from a common base line, and the one
            // equal to v is red; a v of 50 matches none. For "60/45" b is 150, so the third bar is
            // 90 high, from y1 + 170 up to y1 + 80, and the strip for 45 below runs from x + 120
            // to x + 375.
            if (has(column, SheetColumn::Rating)) {
                if (!cell.isEmpty()) {
                    QString r = cell;
                    const double v = StdModul::LeadingNumber(StdModul::GetToken(r, QStringLiteral("/")));
                    const double b = r.isEmpty() ? 180 : 150;
                    for (int k = 20; k <= 100; k += 20) {
                        const double left = x + 60 + 6 * k;
                        canvas.FillBox(left,
                                       y1 + 20 + b,
                                       left + 80,
                                       y1 + 20 + b - k * b / 100,
                                       v == k ? QColor(255, 0, 0) : QColor(192, 192, 192));
                    }
                    const double rv = StdModul::LeadingNumber(r);
                    if (rv > 0)
                        canvas.FillBox(x + 120, y1 + 200, x + 120 + 6 * rv - 15, y1 + 185, QColor(255, 160, 160));
                }
            } else if (has(column, SheetColumn::ValueBar)) {
                // The number is padded to three digits, so 75 shows as "075", with a bar 25 long.
                // Zero, negative or non-numeric cells draw nothing.
                if (value > 0) {
                    canvas.ForeColor = QColor(192, 192, 192);
                    canvas.CurrentX = x + 50;
                    canvas.CurrentY = y1;
                    print(canvas, QStringLiteral("%1").arg(qRound64(value), 3, 10, QLatin1Char('0')));
                    canvas.FillBox(x + 400, y1 + 200, x + 400 + value / 3, y1 + 20, QColor(0, 0, 255));
                }
            } else if (has(column, SheetColumn::CheckBox)) {
                DrawCheckBox(canvas, x + 50, y1 + 50, static_cast<int>(std::nearbyint(value)));
            } else if (has(column, SheetColumn::IconCell)) {
                // A cell naming no picture (or a mark) draws nothing.
                const int picture = m_icons.IconNr(cell);
                if (picture > 0)
                    m_icons.Paint(canvas, canvas.toPixels(x + 50), canvas.toPixels(y1 + 20), picture, 0);
            } else if (has(column, SheetColumn::Percentage)) {
                // Green fills the whole cell, then red covers the share from the left: 30 in a
                // width of 1000 paints 300 red. An empty cell stays blank, whereas "0" is all
                // green.
                if (!cell.isEmpty()) {
                    canvas.FillBox(x, y1 + pixelsY(2), x + w, y2 - pixelsY(3), QColor(128, 255, 128));
                    canvas.FillBox(x, y1 + pixelsY(2), x + w * value / 100, y2 - pixelsY(3), QColor(255, 128, 128));
                    top = y1 + pixelsY(1);
                    DrawCellText(row, canvas, x, indent, top, cell, col, cut, icon, check, 0, false);
                }
            } else if (has(column, SheetColumn::LabelList)) {
                DrawLabelList(canvas, *row, cell, x, w);
            } else {
                if (col == 1 && HasFlag(QStringLiteral("fixedfirstcol"))) {
                    canvas.FillBox(x, y1, x + w, y2, OleColor(OleColors::ButtonFace));
                    canvas.ForeColor = Black;
                }
                // Set after the general colour, so it overrides the highlight and disabled colours
                // too. A cell that does not parse counts as 0 and is not red.
                if (has(column, SheetColumn::RedNegative) && StdModul::ParseNumber(cell).value_or(0) < 0)
                    canvas.ForeColor = QColor(255, 0, 0);
                int cellCut = cut;
                qint32 shift = 0;
                if (cut == 0 && column.Alignment != -1) {
                    // A text that runs on stops where the next filled cell begins, or at the last column's
                    // end, shortened with "..." as any cell.
                    QString after = rest;
                    qint32 nextX = x + w;
                    for (qint16 next = col + 1; next <= columns; ++next) {
                        const QString nextCell = StdModul::GetToken(after, QStringLiteral("\t"));
                        const SheetColumn& nextColumn = *m_columns[next - 1];
                        // A disabled column gives no room, but its cell has been taken from the
                        // text already, which keeps cells and columns in step.
                        if (!nextColumn.Enabled)
                            continue;
                        if (!nextCell.isEmpty())
                            break;
                        // The room gained is passed as a negative shift: two empty neighbours of
                        // 500 and 800 give -1300. nextX may move on only after this, as both lines
                        // need the same width.
                        shift -= nextColumn.WidthReal(m_usableWidth - nextX);
                        nextX += nextColumn.WidthReal(m_usableWidth - nextX);
                    }
                    cellCut = -1;
                }
                DrawCellText(row, canvas, x, indent, top, cell, col, cellCut, icon, check, 0, false, shift);
            }
            x += w;
        }
        indent = 0;
        icon = 0;
        check = 0;
    }

    // Clears what lies right of the last cell. Not done with Format bit 4, where it would erase
    // text that ran on.
    if (!row->Selected && (row->Format & 4) == 0)
        canvas.FillBox(x, y1, width, y2, OleColor(background));
    if (HasGridText()) {
        for (const auto& column : m_columns) {
            if (column->Enabled && column->x2 >= 0)
                canvas.Line(column->x2, y1, column->x2, y1 + h + pixelsY(2), gridColour);
        }
        canvas.Line(0, y2 + pixelsY(1), width, y2 + pixelsY(1), gridColour);
    }
    if (row->Format & 1)
        canvas.Line(0, y2 - pixelsY(1), m_columnsRight, y2 - pixelsY(1), QColor(200, 200, 200));
    // The condition matches the one in RowHeight that reserves the space. The canvas is a local
    // object, so a receiver may use the pointer only during the call.
    if (row->Selected && m_ownerDraw > 0 && SelectedCount() == 1)
        Q_EMIT DrawItem(&canvas, row, m_leftMargin, y1 + m_lineHeight, width - pixelsX(3), y2 - pixelsY(1));
    // The row the keys act on wears a dotted frame while the list has the keyboard, as lists show focus.
    if (hasFocus() && m_selectedIndex >= 1 && m_selectedIndex <= Count() && m_rows[m_selectedIndex - 1] == row) {
        QPainter& painter = canvas.painter();
        painter.save();
        QPen pen(OleColor(row->Selected ? OleColors::HighlightText : OleColors::ButtonText));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int top = canvas.toPixels(y1);
        const int bottom = canvas.toPixels(y2);
        const int right = std::min(canvas.toPixels(width), m_picture1->width()) - 2;
        // The outline stays inside the band: for pixels 40 to 60 it runs from 41 to 59, so a
        // repaint of this row alone removes it.
        painter.drawRect(QRect(1, top + 1, right - 1, bottom - top - 2));
        painter.restore();
    }
}

// The repaint adds the dotted frame, and focusOutEvent takes it away. RefreshItem ignores an index
// outside the list, so no current row is needed.
void vuskSheet::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    RefreshItem(m_selectedIndex);
}

void vuskSheet::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    RefreshItem(m_selectedIndex);
}

// The comma-separated entries of a list cell as small yellow labels from the column start; an entry that does
// not fit ends the list, shortened with "...".
void vuskSheet::DrawLabelList(DrawSurface& canvas, const SheetData& row, QString cell, qint32 x, qint32 w)
{
    qint32 lx = x;
    const qint32 right = x + w;
    const qint32 pad = pixelsX(6);
    while (!cell.isEmpty()) {
        QString item = StdModul::GetToken(cell, QStringLiteral(","));
        if (canvas.TextWidth(item) + lx + pad > right) {
            while (canvas.TextWidth(item + QStringLiteral("...")) + lx + pad > right && !item.isEmpty())
                item.chop(1);
            item += QStringLiteral("...");
            // If even the dots are too wide they are cut as well, down to nothing; then no label
            // is drawn.
            while (canvas.TextWidth(item) + lx + pad > right && !item.isEmpty())
                item.chop(1);
            cell.clear();
        }
        if (!item.isEmpty()) {
            qint32 top = row.y1();
            // The box goes first, as the text is printed over it.
            DrawLabelBox(canvas, lx, top, item, -1);
            canvas.ForeColor = Black;
        }
        canvas.CurrentX = lx;
        canvas.CurrentY = row.y1() + pixelsY(1);
        print(canvas, item);
        lx += qint32(canvas.TextWidth(item)) + pixelsX(5);
    }
}

void vuskSheet::RefreshItem(qint32 pos, qint16 art)
{
    // While the layout is held the bands are stale; the layout that ends the hold paints every shown row.
    if (!m_redraw || m_layoutHeld > 0 || pos < 1 || pos > Count())
        return;
    // A copy, not a reference into m_rows, because PaintRow lets the host fill the row and the
    // host may change the list meanwhile.
    const SheetRow row = m_rows[pos - 1];
    // Positions count from 1, so rows 2, 4, 6 are striped.
    PaintRow(row, art, m_zebra && pos % 2 == 0);
    repaintSurface();
}
