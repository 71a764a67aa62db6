/*
 * Paints one item of the menu bar at a time onto a DrawSurface, in the look chosen by m_style and
 * the pointer state. PaintItem is the entry: it hands input fields to PaintField, and for other
 * items lays down the background first, then the caption, picture, drop marks and focus frame on
 * top. The steps talk to each other through the surface's ForeColor, FillColor, FillSolid and
 * CurrentX/CurrentY, so their order matters. Host handlers can run in the middle of painting, and
 * m_generation tells whether they changed the bar.
 */
#include "controls/MenuText.h"
#include "controls/draw/DrawSurface.h"
#include "controls/draw/OleColor.h"
#include "controls/vuskMenuBar.h"

#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace {

const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4. std::round would move such coordinates and grey levels by one.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

QColor grey(int level)
{
    return QColor(level, level, level);
}

} // namespace

// State 0 is the resting look, 1 the hot one and 2 the pressed one. Positions run along the bar
// from item.x, so in a vertical bar x is used as a y coordinate.
void vuskMenuBar::PaintItem(DrawSurface& d, const Placed& item, int state)
{
    // Runs before the early return below, so the timer also starts over a separator.
    if (state == 1 || state == 2)
        Timer1.start();
    if (item.entry == QLatin1String("-") || item.m.r == 0)
        return;
    // Taken before the signal because a connected handler may rebuild the bar while this call is
    // still running; item would then no longer describe what is on it.
    const quint64 generation = m_generation;
    bool enabled = true;
    Q_EMIT Enabled(item.id, enabled);
    if (generation != m_generation)
        return; // the host rewrote the bar; its own Refresh drew the new text
    if (MenuText::IsField(item.entry)) {
        PaintField(d, item, enabled);
        return;
    }

    MenuText::Item parts = MenuText::Split(item.entry);
    // A caption in brackets is not shown; the picture and drop marks still are.
    if (parts.caption.startsWith(QLatin1Char('(')))
        parts.caption.clear();
    const int W = width();
    const int H = height();
    // The last pixel across the bar, whichever way it runs.
    const double K = m_vertical ? W - 1 : H - 1;
    const int x = item.x;
    const int q = item.m.q;
    const int r = item.m.r;
    const int s = item.m.s;
    // The content r has the padding q on both sides: x = 10, q = 8 and r = 50 give an end of 76.
    const double end = x + 2 * q + r;
    const QColor buttonText = OleColor(OleColors::ButtonText);
    const QColor fore = OleColor(m_foreColor);
    const QColor effective = OleColor(ButtonColor());
    const bool tabs = m_style == 1 || m_style == 4;

    // The base line under a tab that is not selected; its ends tuck behind the selected neighbour.
    const double tuckLeft = item.id > m_selected && item.id != 1 ? 8 : 0;
    // With item 2 selected, item 1 draws its base line from x - 1 to end + s, and item 3 from x +
    // 7 to end.
    const double tuckRight = item.id < m_selected ? s : 0;
    // The box of a style-0 item, across the bar from 1 to K.
    const auto flatBox = [&](const QColor& fill, bool outline) {
        const double a = m_vertical ? 1 : x + 1;
        const double b = m_vertical ? x + 1 : 1;
        const double c = m_vertical ? K : end;
        const double e = m_vertical ? end : K;
        d.FillBox(a, b, c, e, fill);
        if (outline)
            d.Outline(a, b, c, e, fore);
    };
    // Hands the flags on to PaintButtonFace: 16 hot, 32 pressed, 64 focused, 128 selected.
    const auto faceRect = [&](int flags) {
        if (m_vertical)
            PaintButtonFace(d, 2, x + 2, W - 4, end - 2, flags);
        else
            PaintButtonFace(d, x + 2, 2, end - 2, H - 2, flags);
    };

    // Tab styles always take this branch, so hovering or pressing does not change their
    // background. Style 3 has no case in either switch; its balloon is drawn together with the
    // caption.
    if (tabs || state == 0) {
        switch (m_style) {
        case 0:
            flatBox(effective, false);
            break;
        case 1:
            // Needed by the one LineTo further down that names no colour. The caption step sets
            // ForeColor again.
            d.ForeColor = OleColor(m_backColor);
            if (item.id > m_selected && item.id != 1)
                d.Line(x + 4, K - 8, x + q / 2.0, 0, buttonText);
            else
                d.Line(x, K, x + q / 2.0, 0, buttonText);
            d.LineTo(x + q, 0, buttonText);
            d.LineTo(x + q + r, 0, buttonText);
            d.LineTo(x + q + r + q / 2.0, 0, buttonText);
            if (item.id < m_selected) {
                d.LineTo(end - 4, K - 8, buttonText);
                d.LineTo(end, K); // in the back colour: the side disappears behind the neighbour
            } else {
                d.LineTo(end, K, buttonText);
            }
            if (item.id != m_selected)
                d.Line(x - 1 + tuckLeft, K, end + tuckRight, K, buttonText);
            break;
        case 2:
            // The flags are separate bits, so an item both focused and selected passes 192.
            faceRect((item.id == m_focusItem && m_hasFocus ? 64 : 0) + (item.id == m_selected ? 128 : 0));
            break;
        case 4: {
            const QColor fill = item.id == m_selected ? effective : OleColor(m_inactiveColor);
            // The body of the tab leaves half the padding free at each end: x = 0, q = 10 and r =
            // 40 put it from 5 to 55 in an item ending at 60.
            const double half = q / 2.0;
            if (m_vertical) {
                d.FillBox(0, x + half, K, x + q + r + half, fill);
                d.Line(K, x, K, x + half, buttonText);
                d.LineTo(0, x + half, buttonText);
                d.LineTo(0, x + q + r + half, buttonText);
                d.LineTo(K, x + q + r + half, buttonText);
                // The selected tab gets no base line, so it stays open towards the page side.
                if (item.id != m_selected)
                    d.Line(K, x - 1 + tuckLeft, K, end + tuckRight, buttonText);
            } else {
                d.FillBox(x + half + 1, 0, x + q + r + half - 1, K, fill);
                d.Line(x, K, x + half, K, buttonText);
                d.LineTo(x + half, 0, buttonText);
                d.LineTo(x + q + r + half, 0, buttonText);
                d.LineTo(x + q + r + half, K, buttonText);
                if (item.id != m_selected)
                    d.Line(x - 1 + tuckLeft, K, end + tuckRight, K, buttonText);
            }
            break;
        }
        case 5: {
            PaintGradient(d, x, end);
            bool selected = false;
            Q_EMIT CheckSelected(item.id, selected);
            // This handler may have rewritten the bar as well, so the check is repeated before
            // item is used again.
            if (generation != m_generation)
                return;
            if (selected) {
                d.FillBox(x + 3, 3, end - 2, K - 2, QColor(210, 210, 255));
                d.Outline(x + 3, 3, end - 2, K - 2, fore);
            }
            break;
        }
        case 6:
            d.Outline(x, 0, end, K, QColor(200, 200, 200));
            break;
        default:
            break;
        }
    } else {
        const bool hot = state == 1;
        switch (m_style) {
        case 0:
            flatBox(hot ? QColor(200, 200, 255) : QColor(170, 170, 255), true);
            break;
        case 2:
            faceRect(hot ? 16 : 32);
            break;
        case 5:
            // The pressed colour is the one a selected item has at rest. The gradient is not drawn
            // in these states, only the inner box.
            d.FillBox(x + 3, 3, end - 2, K - 2, hot ? QColor(170, 170, 255) : QColor(210, 210, 255));
            d.Outline(x + 3, 3, end - 2, K - 2, fore);
            break;
        case 6:
            if (!hot)
                d.FillBox(x, 0, end, K, QColor(200, 200, 200));
            break;
        default:
            break;
        }
    }

    // Caption, picture and drop marks.
    const bool hasIcon = !parts.icon.isEmpty();
    const int number = vuskIcon1.IconNr(parts.icon);
    const int mode = enabled ? 1 : 2;
    // Adding 4 to the mode asks for the turned picture: 5 when enabled, 6 when disabled.
    const auto picture = [&](double ix, double iy, int turned = 0) {
        if (hasIcon)
            vuskIcon1.Paint(d, roundEven(ix), roundEven(iy), number, mode + turned);
    };
    d.ForeColor = enabled ? buttonText : Grey;
    const double th = d.TextHeight();
    const double tw = d.TextWidth(parts.caption);
    bool marks = true;
    if (m_style == 4) {
        d.ForeColor = enabled ? fore : Grey;
        if (m_vertical) {
            d.CurrentX = (W - th) / 2;
            // The turned caption starts at its far end, tw below the content edge, and reads
            // upwards from there.
            d.CurrentY = x + q + tw;
            QFont turned(QStringLiteral("Liberation Sans"));
            turned.setPixelSize(12);
            d.PrintTurned(parts.caption, turned);
            picture(W / 2.0 - 7, end - 25, 4);
        } else {
            d.CurrentX = x + q + (hasIcon ? 20 : 0);
            d.CurrentY = (H - th) / 2;
            d.Print(parts.caption);
            picture(x + 12, H / 2.0 - 7);
        }
    } else if (m_style == 2 && m_vertical) {
        const int down = hasIcon && parts.extra != QLatin1String("v") ? 25 : 15;
        d.CurrentX = (W - tw) / 2;
        d.CurrentY = x + q + down;
        d.Print(parts.caption);
        picture(W / 2.0 - 7, x + 10);
    } else if (m_style == 3) {
        d.FillSolid = true;
        d.ForeColor = Grey;
        if (m_vertical) {
            const double cx = (W - tw) / 2;
            const double cy = x + q + (hasIcon ? 16 : 0);
            d.FillColor = QColor(255, 255, 192);
            d.RoundRect(2, cy - 4, K, cy + th + 4, 8, 8);
            d.CurrentX = cx + 1;
            d.CurrentY = cy;
            marks = false;
            picture(x + 5, H / 2.0 - 7);
        } else {
            const double cx = x + q + (hasIcon ? 16 : 0);
            const double cy = (H - th) / 2;
            // The balloon gets a stronger yellow from resting through hot to pressed.
            d.FillColor = state == 0 ? QColor(255, 255, 192) : state == 1 ? QColor(255, 255, 128) : QColor(255, 255, 0);
            d.RoundRect(roundEven(cx - 4), 2, roundEven(cx + tw + 4), K, 8, 8);
            d.CurrentX = cx;
            d.CurrentY = cy + 1;
            picture(x + 1, H / 2.0 - 7);
        }
        // FillSolid must be off again before anything else is outlined, or later shapes would be
        // filled.
        d.FillSolid = false;
        d.ForeColor = buttonText;
        d.FillColor = White;
        d.Print(parts.caption);
    } else if (m_style == 6) {
        // Two lines centred on the content: as many words as stay below 75 pixels, then the rest.
        QString first;
        QString rest = parts.caption;
        // Each pass takes at least one character off rest, so the loop ends. If "Open recent"
        // measures 70 and "Open recent file" 95, the lines become "Open recent" and "file". A
        // first word of 75 pixels or more leaves the first line empty and puts the whole caption
        // on the second.
        while (!rest.isEmpty()) {
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            const QString word = blank < 0 ? rest : rest.left(blank);
            const QString candidate = QString(first + QLatin1Char(' ') + word).trimmed();
            if (d.TextWidth(candidate) >= 75)
                break;
            first = candidate;
            rest = blank < 0 ? QString() : rest.mid(blank + 1);
        }
        const double middle = x + q + r / 2.0;
        d.CurrentX = middle - d.TextWidth(first) / 2;
        d.CurrentY = H / 2.0 + 2;
        d.Print(first);
        d.CurrentX = middle - d.TextWidth(rest) / 2;
        d.CurrentY = H / 2.0 + 15;
        d.Print(rest);
        picture(middle - 8, std::floor(H / 2.0) - 20);
        marks = false;
    } else {
        d.CurrentX = x + q + (hasIcon ? iconRoom() : 0);
        d.CurrentY = (H - th) / 2;
        d.Print(parts.caption);
        // With no text, the drop mark moves closer to the picture.
        if (parts.caption.isEmpty())
            d.CurrentX -= 4;
        picture(m_style == 1 ? x + 10 : x + 5, std::floor(H / 2.0) - 7);
    }

    // "v" puts an arrow right behind the caption, relying on CurrentX being where Print left it.
    // "|v" adds a dividing line, which styles 0 and 5 show only while hot or pressed.
    if (marks && parts.extra == QLatin1String("v")) {
        d.Print(QStringLiteral(" "));
        PrintDropArrow(d);
    } else if (marks && parts.extra == QLatin1String("|v") && m_style != 4 && m_style != 6) {
        d.Print(QStringLiteral(" "));
        const double cx = d.CurrentX;
        const bool active = state == 1 || state == 2;
        if (m_style == 0 && active)
            d.Line(cx, 2, cx, 2 + H - 3, d.ForeColor);
        else if (m_style == 5 && active)
            d.Line(cx, 3, cx, 3 + H - 5, d.ForeColor);
        else if (m_style == 1 || m_style == 2)
            d.Line(cx, 3, cx, 3 + H - 5, d.ForeColor);
        else if (m_style == 3)
            d.Line(cx + 2, 3, cx + 2, 3 + H - 5, d.ForeColor);
        d.CurrentX = cx + 2;
        d.CurrentY = H / 2.0 - d.TextHeight(QStringLiteral("X")) / 2;
        PrintDropArrow(d);
    }
    // Undoes the grey of a disabled item for whatever is painted next.
    d.ForeColor = buttonText;
    // The keyboard's place on a tab bar or the command bar: a frame in the highlight colour inside the item.
    const bool focused =
        m_hasFocus && ((m_style == 5 && item.id == m_focusItem) || (m_style == 4 && item.id == m_selected));
    if (focused && !m_vertical) {
        QPainter& painter = d.painter();
        // The pen and brush are set on the painter itself, past the surface's own colour fields,
        // so they have to be put back.
        painter.save();
        painter.setPen(QPen(OleColor(OleColors::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // On a tab the frame has to clear the half padding: q = 10 gives an inset of 8, so an item
        // from 0 to 60 gets a frame starting at 8 and 44 wide.
        const int inset = m_style == 4 ? q / 2 + 3 : 3;
        painter.drawRect(QRect(x + inset, 3, int(end) - x - 2 * inset, int(K) - 5));
        painter.restore();
    }
    if (m_style == 2 && state == 2)
        update(); // the pressed face shows at once
}

// Layers a button face: back colour, filled rounded frame, grey shading, then the focus frame. The
// last is unfilled, so the shading stays visible beneath it.
void vuskMenuBar::PaintButtonFace(DrawSurface& d, double left, double top, double right, double bottom, int flags)
{
    d.FillBox(left, top, right, bottom, OleColor(m_backColor));
    PaintButtonFrame(d, left, top, right, bottom, Grey, true);
    if (flags & (16 | 32 | 128)) {
        // For top = 2 and bottom = 22 the hot shading falls from 255 to 134, and the pressed one
        // rises from 127 to 248. If bottom is less than top + 2 no row is drawn, which also keeps
        // the division below from meeting zero.
        for (double i = top + 1; i <= bottom - 1; ++i) {
            const double t = (i - top - 1) / (bottom - top - 1);
            int g = 226;
            // Hot wins over pressed, and both win over selected, which keeps the flat 226.
            if (flags & 16)
                g = roundEven((1 - t) * 128 + 127);
            else if (flags & 32)
                g = roundEven(255 - (1 - t) * 128);
            // The first and last rows are a pixel shorter at each end to stay inside the rounded
            // corners.
            const int k = (i == top + 1 ? 1 : 0) + (i == bottom - 1 ? 1 : 0);
            d.Outline(left + k + 1, i, right - k - 1, i, grey(g));
        }
    }
    if (flags & 64)
        PaintButtonFrame(d, left, top, right, bottom, OleColor(OleColors::ButtonText), false);
}

// Leaves ForeColor at the button text colour and FillSolid off, but FillColor stays changed.
void vuskMenuBar::PaintButtonFrame(
    DrawSurface& d, double left, double top, double right, double bottom, const QColor& color, bool filled)
{
    d.ForeColor = color;
    d.FillColor = OleColor(ButtonColor());
    d.FillSolid = filled;
    d.RoundRect(left, top, right + 1, bottom + 1, 5, 5);
    d.ForeColor = OleColor(OleColors::ButtonText);
    d.FillSolid = false;
}

void vuskMenuBar::PaintGradient(DrawSurface& d, double left, double right)
{
    const int H = height();
    for (int y = 0; y <= H; ++y) {
        // Dividing by H + 1 keeps the divisor above zero even for a bar of no height. With H = 23
        // the grey runs from 255 at the top to 132.
        const int g = roundEven((1 - double(y) / (H + 1)) * 128 + 127);
        d.Outline(left, y, right, y, grey(g));
    }
}

void vuskMenuBar::PrintDropArrow(DrawSurface& d)
{
    d.PrintGlyph(DrawSurface::Glyph::Down);
}

// Places the real line edit for text and date fields, and draws the rest by hand. box may be null,
// in which case only the drawn parts appear.
void vuskMenuBar::PaintField(DrawSurface& d, const Placed& item, bool)
{
    const int x0 = item.x + item.m.q;
    const int w = item.m.r;
    const int h = height() - 5;
    const QString kind = MenuText::FieldKind(item.entry);
    QLineEdit* box = Text1(item.id);
    if (kind == QLatin1String("$text")) {
        if (box) {
            box->setGeometry(x0, 3, w, h);
            box->show();
        }
    } else if (kind == QLatin1String("$date")) {
        if (box) {
            // Twelve pixels are left for the drop button: x0 = 100 and w = 80 give an edit 68 wide
            // and a button from 167 to 179.
            box->setGeometry(x0, 3, w - 12, h);
            box->show();
        }
        d.FillBox(x0 + w - 13, 3, x0 + w - 1, h + 2, QColor(192, 192, 192));
        d.Outline(x0 + w - 13, 3, x0 + w - 1, h + 2, Black);
        d.CurrentX = x0 + w - 12;
        d.CurrentY = (h / 2.0 + 3) - d.TextHeight(QStringLiteral("6")) / 2;
        PrintDropArrow(d);
    } else if (kind == QLatin1String("$eval")) {
        // The edit only supplies the value here and is not shown by this branch. Without one the
        // value is empty and all marks stay grey.
        const QString value = box ? box->text() : QString();
        d.FillBox(x0, 3, x0 + w - 1, h + 2, White);
        d.Outline(x0, 3, x0 + w - 1, h + 2, Black);
        for (int j = 0; j <= 5; ++j) {
            // Six bars, 7 pixels apart, rise from the bottom: h = 20 puts their tops at 20, 17,
            // 14, 11, 8 and 5.
            const double left = x0 + 12 + 7 * j;
            // Character 0 belongs to the question mark, so bar j reads character j + 1. "?xx"
            // turns the mark and the first two bars red; mid past the end gives an empty string,
            // hence grey.
            const bool set = value.mid(j + 1, 1) == QLatin1String("x");
            d.FillBox(left, h, left + 5, h - (h - 5) * j / 5.0, set ? QColor(255, 0, 0) : Grey);
        }
        d.ForeColor = value.startsWith(QLatin1Char('?')) ? QColor(255, 0, 0) : Grey;
        d.CurrentX = x0 + 2;
        d.CurrentY = (h / 2.0 + 3) - d.TextHeight(QStringLiteral("?")) / 2;
        d.Print(QStringLiteral("?"));
        d.ForeColor = OleColor(OleColors::ButtonText);
    }
}
