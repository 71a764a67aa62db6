// The text of one cell or caption: its place in the column, shortening with "...", several lines, the
// mark-up of "richtext" (bold, underline, tab positions, buttons and links), the row check box and icon.

#include "base/StdModulText.h"
#include "controls/draw/DrawSurface.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/vuskSheet.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws one text by first taking its style prefix, then working out the room left beside check box
// and icon, shortening if needed, and printing line by line. Rich-text lines containing "<" go to
// drawMarkedLine, the others are printed directly. Position, colour and font live on the surface
// and carry over from one call to the next, so the order of prints and assignments matters.
// Buttons and links take their height from the row's y1 and y2, which must be set before drawing,
// and leave their extent in m_clickAreas.
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);

} // namespace

void vuskSheet::print(DrawSurface& surface, const QString& text)
{
    // Reported before printing, because Print moves CurrentX and the trace needs the place where
    // the text starts. Empty text is not reported.
    if (m_printTrace && !text.isEmpty()) {
        const QFont& font = surface.font();
        m_printTrace({text,
                      qint32(surface.CurrentX),
                      qint32(surface.CurrentY),
                      font.bold(),
                      font.underline(),
                      surface.ForeColor,
                      m_onHeader});
    }
    surface.Print(text);
}

void vuskSheet::printGlyph(DrawSurface& surface, bool up)
{
    // The trace gets the arrow as a character, always neither bold nor underlined, whatever font
    // is set.
    if (m_printTrace) {
        m_printTrace({up ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"),
                      qint32(surface.CurrentX),
                      qint32(surface.CurrentY),
                      false,
                      false,
                      surface.ForeColor,
                      m_onHeader});
    }
    surface.PrintGlyph(up ? DrawSurface::Glyph::Up : DrawSurface::Glyph::Down);
}

void vuskSheet::setFontStyle(DrawSurface& surface, bool bold, bool underline)
{
    QFont font = surface.font();
    font.setBold(bold);
    font.setUnderline(underline);
    surface.setFont(font);
}

// The order is fixed: "^_Sum" gives bold and underlined "Sum", while "_^Sum" gives an underlined
// "^Sum". Without a prefix the font goes back to plain, so a style left open on one line does not
// run into the next.
void vuskSheet::ApplyTextPrefix(DrawSurface& surface, QString& text)
{
    if (!m_richText)
        return;
    const bool bold = text.startsWith(QLatin1Char('^'));
    if (bold)
        text.remove(0, 1);
    const bool underline = text.startsWith(QLatin1Char('_'));
    if (underline)
        text.remove(0, 1);
    setFontStyle(surface, bold, underline);
}

// y comes back moved down by one step for each printed line, plus one pixel when a label box is
// drawn, so the caller can go on below the text.
void vuskSheet::DrawCellText(const SheetRow& row,
                             DrawSurface& surface,
                             qint32 x,
                             qint32 indent,
                             qint32& y,
                             QString text,
                             qint16 col,
                             int cut,
                             int icon,
                             int check,
                             int sort,
                             bool nodrop,
                             qint32 shift)
{
    // Must come before any measuring, since bold changes the widths and the prefix characters are
    // not printed.
    ApplyTextPrefix(surface, text);
    const SheetColumn* column = GetColumnData(col);
    const bool rightAligned = column && column->Alignment == -1;

    // Available room, in 32 bits so a wide "*" column cannot wrap it.
    qint32 cw = column ? column->WidthReal(m_usableWidth - x) : 0;
    if (icon > 0)
        cw -= pixelsX(18);
    if (check != 0)
        cw -= pixelsX(20);
    // The text starts 50 after the indent, so taking off 100 leaves 50 free at the end. With cw
    // 2000, indent 300 and shift 0 the limit is 1600: the text runs from x + 350 to at most x +
    // 1950.
    const qint32 limit = cw - 100 - indent - shift;

    QString ell;
    // Marked text is never shortened: its width would include the tags, and a cut could fall
    // inside one.
    const bool marked = m_richText && text.contains(QLatin1Char('<'));
    if (!marked && (rightAligned || cut == -1) && !text.isEmpty() && !text.contains(QLatin1Char('\n')) &&
        surface.TextWidth(text) > limit) {
        // The longest beginning that fits with "..." after it (widths grow with the length).
        ell = QStringLiteral("...");
        qsizetype low = 0;
        // The whole text is known not to fit, so the search starts one character below it.
        qsizetype high = text.size() - 1;
        while (low < high) {
            // Rounds up so that the search ends: with low 3 and high 4, rounding down would give 3
            // again and low would never move.
            const qsizetype mid = (low + high + 1) / 2;
            if (surface.TextWidth(text.left(mid) + ell) > limit)
                high = mid - 1;
            else
                low = mid;
        }
        text.truncate(low);
        // Length 0 is never measured in the search, so the dots alone may still be too wide and
        // are dropped one at a time.
        while (text.isEmpty() && !ell.isEmpty() && surface.TextWidth(ell) > limit)
            ell.chop(1);
    }

    if (icon > 0) {
        const qint32 left = x + indent + 50 + (check != 0 ? pixelsX(20) : 0);
        m_icons.Paint(surface, surface.toPixels(left), surface.toPixels(y), icon, 0);
    }
    // A negative check draws no box but still keeps its 20 pixels free, so the text lines up with
    // rows that have one.
    if (check > 0)
        DrawCheckBox(surface, x + indent + 50, y + 20, check);

    qint32 tx = 0;
    if (rightAligned) {
        // rightAligned implies that column is set. The ellipsis is measured too, so that the dots
        // end at the right edge and not beyond it.
        tx = x + indent + shift + column->WidthReal(m_usableWidth - x - 30) -
             static_cast<qint32>(surface.TextWidth(text + ell)) - 50;
    } else {
        tx = x + indent + 50 + (icon > 0 ? pixelsX(18) : 0) + (check != 0 ? pixelsX(20) : 0);
    }
    // A negative icon number selects a label box instead of a picture; the call also moves tx and
    // y to the text's place inside it.
    if (icon < 0) {
        DrawLabelBox(surface, tx, y, text, icon);
        surface.ForeColor = Black;
    }

    // Taken after the label box has moved y and before the loop does, so the drop-down arrow stays
    // on the first line.
    const qint32 y0 = y;
    const qint32 xe = tx + static_cast<qint32>(surface.TextWidth(text));
    qint32 arrowX = xe;
    // Halves round to the even number: factor 1.5 and line height 195 give 292.5, hence 292.
    const qint32 lineStep = static_cast<qint32>(std::nearbyint(double(m_rowFactor) * m_lineHeight));
    // A text shortened to nothing still shows what is left of its ellipsis.
    while (!text.isEmpty() || !ell.isEmpty()) {
        surface.CurrentX = tx;
        surface.CurrentY = y;
        const QString line = StdModul::GetLine(text);
        if (!m_richText || !line.contains(QLatin1Char('<'))) {
            print(surface, line + ell);
            if (rightAligned)
                surface.CurrentX = x;
            if (sort == -1 || sort == 1) {
                print(surface, QStringLiteral(" "));
                printGlyph(surface, sort == -1);
            }
        } else {
            const qint32 end = drawMarkedLine(row, surface, line);
            if (end >= 0)
                arrowX = end;
        }
        // Only the first line carries the ellipsis; left set, it would also keep the loop running
        // for ever.
        ell.clear();
        y += lineStep;
        ApplyTextPrefix(surface, text);
    }

    const bool arrow = icon == -2 || (HasFlag(QStringLiteral("dropdown")) && col == 1);
    if (arrow && !nodrop) {
        surface.CurrentX = arrowX + pixelsX(2);
        surface.CurrentY = y0;
        printGlyph(surface, false);
    }
}

// One line with mark-up; answers the right end of the last button or link, -1 when it has none.
qint32 vuskSheet::drawMarkedLine(const SheetRow& row, DrawSurface& surface, QString line)
{
    // Stays -1 when the line has no button or link, which leaves the caller's arrow position as it
    // was.
    qint32 end = -1;
    while (!line.isEmpty()) {
        print(surface, StdModul::GetToken(line, QStringLiteral("<")));
        if (line.isEmpty())
            break;
        QString tag = StdModul::GetToken(line, QStringLiteral(">"));
        const QString name = StdModul::GetToken(tag, QStringLiteral(" "));
        // Taking the name off leaves the rest of the tag: "BUTTON open 5" splits into the name
        // "BUTTON" and the argument "open 5".
        const QString& argument = tag;
        if (name == QLatin1String("B")) {
            setFontStyle(surface, true, surface.font().underline());
        } else if (name == QLatin1String("/B")) {
            setFontStyle(surface, false, surface.font().underline());
        } else if (name == QLatin1String("TAB")) {
            // A position from the text: kept within what a row can hold, so that it still fits every pixel
            // and twips count drawn from it.
            surface.CurrentX =
                std::clamp(StdModul::LeadingNumber(StdModul::GetToken(line, QStringLiteral("</TAB>"))), 0.0, 1.0e7);
        } else if (name == QLatin1String("BUTTON") || name == QLatin1String("A")) {
            const QString label = StdModul::GetToken(line, QStringLiteral("</") + name + QStringLiteral(">"));
            if (!row) {
                // A caption has no band to put a button on: its label is plain text.
                print(surface, label);
                continue;
            }
            // This space, and the one after the label, keep neighbouring text clear of the button,
            // whose box reaches one blank beyond the label on both sides.
            print(surface, QStringLiteral(" "));
            const qint32 x0 = qint32(surface.CurrentX);
            const qint32 top = row->y1();
            const qint32 x1 = x0 + qint32(surface.TextWidth(label));
            end = x1;
            surface.ForeColor = Black;
            if (name == QLatin1String("BUTTON")) {
                const qint32 h = row->y2() - row->y1() - pixelsY(2);
                const qint32 blank = qint32(surface.TextWidth(QStringLiteral(" ")));
                // Box and outline come before the label, which would otherwise be painted over.
                surface.FillBox(x0 - blank, top + h, x1 + blank, top, QColor(220, 220, 220));
                surface.Outline(x0 - blank, top + h, x1 + blank, top, Grey);
                surface.CurrentX = x0;
                surface.CurrentY = top + (h - m_lineHeight) / 2.0;
            } else {
                surface.Line(x0, top + m_lineHeight, x1, top + m_lineHeight, Black);
                surface.CurrentX = x0;
                surface.CurrentY = top;
            }
            print(surface, label);
            surface.CurrentX = x1;
            surface.CurrentY = top;
            surface.ForeColor = Black;
            print(surface, QStringLiteral(" "));
            // For example "1200/1800/300/open 5": left, right, top, argument. The argument is
            // filled in last, so a "%1" inside it is not taken for a placeholder.
            m_clickAreas.append(QStringLiteral("%1/%2/%3/%4").arg(x0).arg(x1).arg(top).arg(argument));
        } else {
            // An unknown tag shows its name without brackets or argument: "<x y>" prints "x".
            print(surface, name);
        }
    }
    return end;
}

// The units of state choose the tick and 10 or more the grey ground: 1 is empty, 2 ticked, 12
// ticked on grey.
void vuskSheet::DrawCheckBox(DrawSurface& surface, qint32 x, qint32 y, int state)
{
    const qint32 px = m_tppX;
    const qint32 py = m_tppY;
    surface.Outline(x, y, x + 10 * px, y + 10 * py, Black);
    surface.FillBox(x + px, y + py, x + 9 * px, y + 9 * py, state >= 10 ? Grey : White);
    if (state % 10 == 2) {
        // Three copies of the same stroke, each a pixel lower, make the tick thick.
        for (int k = 0; k < 3; ++k) {
            surface.Line(x + 2 * px, y + (4 + k) * py, x + 4 * px, y + (6 + k) * py, Black);
            surface.Line(x + 4 * px, y + (6 + k) * py, x + 9 * px, y + (1 + k) * py, Black);
        }
    }
}

// The box is 6 pixels wider than the text, which starts 4 pixels in, leaving 2 at the right. Marks
// below -2 are grey, -1 and -2 yellowish.
void vuskSheet::DrawLabelBox(DrawSurface& surface, qint32& x, qint32& y, const QString& text, int mark)
{
    const QColor fill = mark < -2 ? QColor(240, 240, 240) : QColor(255, 255, 192);
    const qint32 x2 = x + qint32(surface.TextWidth(text)) + pixelsX(6);
    const qint32 top = y + pixelsY(1);
    surface.FillBox(x, top, x2, top + m_lineHeight, fill);
    surface.Outline(x, top, x2, top + m_lineHeight, QColor(200, 200, 200));
    x += pixelsX(4);
    y += pixelsY(1);
}
