// Painting of one row in its band.

#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint32 Highlight = qint32(0x8000000Du);
constexpr qint32 HighlightText = qint32(0x8000000Eu);
constexpr qint32 LightGrey = 240 + 240 * 256 + 240 * 65536;
constexpr qint32 DropTarget = 160 + 160 * 256 + 160 * 65536;
constexpr qint32 DisabledText = 128 + 128 * 256 + 128 * 65536;

} // namespace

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

void vuskSheet::PaintRow(const SheetRow& row, qint16 art, bool zebra)
{
    if (!row->Visible || row->y1() == -1)
        return;
    RequestRowData(row);
    const qint32 y1 = row->y1();
    const qint32 y2 = row->y2();
    SheetCanvas canvas(*m_picture1);
    QFont font = canvas.font();
    font.setBold((row->Format & 2) != 0);
    canvas.setFont(font);

    const qint32 sheetBack = BackColor();
    qint32 background = sheetBack;
    if (row->BackColor != -1)
        background = row->BackColor;
    else if (zebra)
        background = LightGrey;
    else if (row->Indent % 2 != 0)
        background = sheetBack > 0 ? (LightGrey & sheetBack) : LightGrey;
    qint32 fill = background;
    if (row->Selected || art == 1)
        fill = Highlight;
    if (art == 2)
        fill = DropTarget;

    if (row->Selected && m_selectedCol > 0) {
        canvas.FillBox(0, y1, m_columnsRight, y2, OleColor(background));
        if (const SheetColumn* column = GetColumnData(m_selectedCol))
            canvas.FillBox(column->x1, y1, column->x2, y2, OleColor(fill));
    } else {
        canvas.FillBox(0, y1, m_columnsRight, y2, OleColor(fill));
    }

    // The first shown cell as plain text.
    qint32 x = m_columnsRight;
    if (!m_columns.empty() && m_columns.front()->Enabled && m_hscroll->value() == 1) {
        qint32 colour = row->ForeColor;
        if (row->Selected || art == 1 || art == 2)
            colour = HighlightText;
        if (!m_enabled)
            colour = DisabledText;
        const qint32 indent = std::clamp<qint16>(row->Indent, 0, 49) * 300;
        canvas.ForeColor = OleColor(colour);
        canvas.CurrentX = m_leftMargin + indent + 50;
        canvas.CurrentY = y1;
        canvas.Print(row->GetSubText(1));
    }
    if (!row->Selected && (row->Format & 4) == 0)
        canvas.FillBox(x, y1, m_picture1->ScaleWidth(), y2, OleColor(background));
}

void vuskSheet::RefreshItem(qint32 pos, qint16 art)
{
    if (!m_redraw || pos < 1 || pos > Count())
        return;
    PaintRow(m_rows[pos - 1], art, HasFlag(QStringLiteral("zebra")) && pos % 2 == 0);
    repaintSurface();
}
