/*
 * Draws small fixed pictures with QPainter and hands them out as two wide images plus a matching
 * list of names. The table of names and draw functions ties everything together: an entry's
 * position gives its number, its place in the name list and its cell in a strip. To make a strip,
 * the painter is moved to a cell, clipped to it and passed, wrapped in an Art, to that entry's
 * function. The functions have no state of their own and build a picture from back to front, so
 * the order of their calls decides what covers what. Names and strips are made on first use and
 * then kept.
 */
#include "controls/draw/IconArt.h"

#include <QPainter>
#include <initializer_list>
#include <iterator>

// Our own artwork for the built-in pictures: simple shapes with dark outlines on white, so that the masked
// mode shows them on any background and the greyed mode turns their outlines grey.

namespace IconArt {
namespace {

// The side of a cell. It sets both the step from one picture to the next in a strip and the clip
// around each picture.
constexpr int Cell = 16;
// One row more than a cell. The clip stops at row 15, so row 16 keeps the white background.
constexpr int StripHeight = 17;
// Also the split point of the table: entries 0 to 67 go into the first strip, the rest into the
// second. The first strip is therefore 68 * 16 = 1088 pixels wide.
constexpr int Strip1Cells = 68;
constexpr int Strip2Cells = 28; // 21 pictures and 7 empty cells

// K is the default outline of box, polygon, ellipse and arrow. White equals the background of the
// strips, so a white area shows up only through its outline or the colours around it.
const QColor K(0, 0, 0);
const QColor Dark(64, 64, 64);
const QColor Grey(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor Pale(224, 224, 224);
const QColor White(255, 255, 255);
const QColor Blue(0, 64, 192);
const QColor Sky(112, 160, 240);
const QColor Green(0, 144, 0);
const QColor Lime(96, 200, 64);
const QColor Red(208, 0, 0);
const QColor Yellow(255, 216, 0);
const QColor Cream(255, 248, 176);
const QColor Folder(240, 200, 64);
const QColor Brown(144, 88, 24);
const QColor Orange(232, 112, 0);
const QColor Teal(0, 128, 144);
const QColor Wine(160, 32, 48);

enum class Dir { Right, Left, Up, Down };

// Drawing in one 16x16 cell; rectangles name their first and last pixel.
class Art
{
public:
    // Keeps a reference, so the painter must outlive the Art. The methods are const and still
    // change the painter's pen and brush, since only the reference belongs to the object.
    explicit Art(QPainter& painter)
        : p(painter)
    {}

    void fill(int x1, int y1, int x2, int y2, const QColor& color) const
    {
        // QRect built from two corner points includes both, so fill(7, 3, 8, 9) covers 2 by 7
        // pixels and equal corners give the single pixel that dot needs.
        p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), color);
    }
    void dot(int x, int y, const QColor& color) const { fill(x, y, x, y, color); }
    void box(int x1, int y1, int x2, int y2, const QColor& inside, const QColor& edge = K) const
    {
        // The whole area gets the edge colour first, then the inside is laid over it one pixel in.
        // A box of one or two pixels in either direction has no inside and stays in the edge
        // colour; box(11, 2, 13, 14) has an inside one column wide.
        fill(x1, y1, x2, y2, edge);
        if (x2 - x1 > 1 && y2 - y1 > 1)
            fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, inside);
    }
    void line(int x1, int y1, int x2, int y2, const QColor& color) const
    {
        // Width 0 is Qt's cosmetic pen, one pixel whatever the scale. The extra point sets the end
        // pixel explicitly, so callers can count on both ends being part of the line.
        p.setPen(QPen(color, 0));
        p.drawLine(x1, y1, x2, y2);
        p.drawPoint(x2, y2);
    }
    // A line two pixels thick (doubled to the right, or downwards when it runs across).
    void thick(int x1, int y1, int x2, int y2, const QColor& color) const
    {
        // The second line lies outside the given coordinates: thick(7, 3, 7, 8) covers columns 7
        // and 8. An exact diagonal counts as running across, so thick(9, 9, 14, 14) is doubled
        // downwards and reaches row 15.
        line(x1, y1, x2, y2, color);
        if (std::abs(x2 - x1) >= std::abs(y2 - y1))
            line(x1, y1 + 1, x2, y2 + 1, color);
        else
            line(x1 + 1, y1, x2 + 1, y2, color);
    }
    void polyline(std::initializer_list<QPoint> points, const QColor& color) const
    {
        // Points at an element of the list, which lives until the call ends. The loop variable
        // must stay a reference; with a copy, this pointer would dangle after each pass. The first
        // point only sets it, so an empty list or a single point draws nothing.
        const QPoint* previous = nullptr;
        for (const QPoint& point : points) {
            if (previous)
                line(previous->x(), previous->y(), point.x(), point.y(), color);
            previous = &point;
        }
    }
    void polygon(const QPolygon& points, const QColor& inside, const QColor& edge = K) const
    {
        // drawPolygon joins the last point to the first by itself, so callers don't repeat it. The
        // brush is cleared afterwards because globe draws a hollow ellipse directly on the painter
        // and relies on finding no brush set.
        p.setPen(QPen(edge, 0));
        p.setBrush(inside);
        p.drawPolygon(points);
        p.setBrush(Qt::NoBrush);
    }
    void ellipse(int x1, int y1, int x2, int y2, const QColor& inside, const QColor& edge = K) const
    {
        p.setPen(QPen(edge, 0));
        p.setBrush(inside);
        // The width is x2 - x1, not one more, because without antialiasing a one-pixel outline
        // makes the shape a pixel larger than its rectangle. ellipse(0, 0, 15, 15) thus reaches
        // from pixel 0 to pixel 15, in line with box.
        p.drawEllipse(QRect(x1, y1, x2 - x1, y2 - y1));
        p.setBrush(Qt::NoBrush);
    }
    void arc(int x1, int y1, int x2, int y2, int startDegrees, int spanDegrees, const QColor& color, int width) const
    {
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so a
        // start of 30 becomes 480. The flat cap ends the stroke at the given angle; Qt's default
        // square cap would push it further, into the gap or the arrowhead.
        QPen pen(color, width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawArc(QRect(x1, y1, x2 - x1, y2 - y1), startDegrees * 16, spanDegrees * 16);
    }

    // A block arrow pointing dir, centred on (cx, cy), reaching size pixels from the centre.
    void arrow(Dir dir, int cx, int cy, int size, const QColor& inside, const QColor& edge = K) const
    {
        // The outline is laid out pointing right around the origin and turned afterwards. Size 6
        // gives a shaft reaching 2 pixels to either side of the axis and a head reaching 6; the
        // minimum of 1 keeps a shaft on sizes below 3.
        const int head = size;
        const int shaft = std::max(1, size / 3);
        const QPoint shape[] = {QPoint(-size, -shaft),
                                QPoint(0, -shaft),
                                QPoint(0, -head),
                                QPoint(size, 0),
                                QPoint(0, head),
                                QPoint(0, shaft),
                                QPoint(-size, shaft)};
        QPolygon points;
        for (const QPoint& s : shape) {
            QPoint t;
            // Each point is turned on its own, with y growing downwards. The tip (6, 0) becomes
            // (-6, 0) for Left, (0, 6) for Down and (0, -6) for Up. Left is a mirror image, which
            // equals a half turn here because the shape is symmetric about its axis.
            switch (dir) {
            case Dir::Right:
                t = s;
                break;
            case Dir::Left:
                t = QPoint(-s.x(), s.y());
                break;
            case Dir::Down:
                t = QPoint(-s.y(), s.x());
                break;
            case Dir::Up:
                t = QPoint(s.y(), -s.x());
                break;
            }
            points << QPoint(cx, cy) + t;
        }
        polygon(points, inside, edge);
    }

    // A sheet of paper with a folded top right corner.
    void page(int x1 = 2, int y1 = 0, int x2 = 13, int y2 = 15, const QColor& paper = White) const
    {
        // The fold grows with the width but stops at 4. The default page is 11 wide, so the fold
        // is 3: the corner is cut from (10, 0) to (13, 3), and the polyline adds the crease
        // through (10, 3).
        const int fold = std::min(4, (x2 - x1) / 3);
        polygon(
            QPolygon({QPoint(x1, y1), QPoint(x2 - fold, y1), QPoint(x2, y1 + fold), QPoint(x2, y2), QPoint(x1, y2)}),
            paper);
        polyline({QPoint(x2 - fold, y1), QPoint(x2 - fold, y1 + fold), QPoint(x2, y1 + fold)}, K);
    }
    void textLines(int x1, int y1, int x2, int y2, const QColor& color = Grey) const
    {
        // Writes on every second row and shortens alternate lines by 2 for a ragged right margin.
        // The choice hangs on the absolute row: with x2 = 11, row 3 ends at 9 because 3 / 2 is
        // odd, row 5 ends at 11 and row 7 at 9 again.
        for (int y = y1; y <= y2; y += 2)
            line(x1, y, x2 - ((y / 2) % 2) * 2, y, color);
    }
    void folder(bool open) const
    {
        // The back with its tab is the same in both states. The open folder only lays a slanted
        // front over it, so that front has to come second.
        polygon(QPolygon({QPoint(0, 2), QPoint(5, 2), QPoint(6, 4), QPoint(14, 4), QPoint(14, 13), QPoint(0, 13)}),
                Folder,
                Brown);
        if (open)
            polygon(QPolygon({QPoint(0, 13), QPoint(3, 7), QPoint(15, 7), QPoint(12, 13)}), Cream, Brown);
    }
    void globe(int x1, int y1, int x2, int y2) const
    {
        // The disc comes first because it would cover the grid, and the land comes last so that it
        // hides the grid beneath it. For globe(0, 0, 15, 15) the centre is (7, 7), the inner
        // ellipse runs from column 4 to 11 and the land covers (2, 4) to (5, 6) and (9, 8) to (12,
        // 10).
        ellipse(x1, y1, x2, y2, Sky, Blue);
        const int cx = (x1 + x2) / 2;
        const int cy = (y1 + y2) / 2;
        // Draws straight on the painter to get an unfilled ellipse. This works because ellipse has
        // just cleared the brush; a brush left set would paint over the disc.
        p.setPen(QPen(Blue, 0));
        p.drawEllipse(QRect(cx - (x2 - x1) / 4, y1, (x2 - x1) / 2, y2 - y1));
        line(x1, cy, x2, cy, Blue);
        line(cx, y1, cx, y2, Blue);
        fill(x1 + 2, cy - 3, cx - 2, cy - 1, Green);
        fill(cx + 2, cy + 1, x2 - 3, cy + 3, Green);
    }
    void envelope(int x1, int y1, int x2, int y2, const QColor& paper = White) const
    {
        // The flap's point lies one pixel below the middle: envelope(0, 3, 15, 12) puts it at (7,
        // 8).
        box(x1, y1, x2, y2, paper);
        const int cx = (x1 + x2) / 2;
        polyline({QPoint(x1, y1), QPoint(cx, (y1 + y2) / 2 + 1), QPoint(x2, y1)}, K);
    }
    void person(int cx, int top, const QColor& shirt) const
    {
        // The figure takes 11 columns, cx - 5 to cx + 5, and 12 rows from top. person(8, 2) thus
        // fills columns 3 to 13 and rows 2 to 13; a top above 4 would lose the lower edge to the
        // clip.
        ellipse(cx - 2, top, cx + 2, top + 4, Cream, K);
        polygon(
            QPolygon(
                {QPoint(cx - 5, top + 11), QPoint(cx - 4, top + 6), QPoint(cx + 4, top + 6), QPoint(cx + 5, top + 11)}),
            shirt);
    }
    void key(int x, int y, const QColor& metal) const
    {
        // The key reaches 13 pixels right of x and 7 below y, so x may be at most 2 and y at most
        // 8 to stay within the cell. The second key of drawKeys sits exactly at that limit.
        ellipse(x, y, x + 5, y + 5, metal, K);
        dot(x + 2, y + 2, K);
        fill(x + 5, y + 2, x + 13, y + 3, metal);
        line(x + 5, y + 1, x + 13, y + 1, K);
        line(x + 5, y + 4, x + 13, y + 4, K);
        fill(x + 10, y + 5, x + 10, y + 7, K);
        fill(x + 12, y + 5, x + 12, y + 6, K);
    }
    void check(int x, int y, const QColor& color) const
    {
        // A tick 9 pixels wide and 7 high, three pixels thick.
        for (int d = 0; d < 3; ++d) {
            // The three passes each lie one row lower, which gives the thickness. y is not the top
            // of the tick: for check(3, 6) the long stroke first runs from (5, 10) to (11, 4) and
            // last from (5, 12) to (11, 6).
            line(x, y + 2 + d, x + 2, y + 4 + d, color);
            line(x + 2, y + 4 + d, x + 8, y - 2 + d, color);
        }
    }
    void cross(int x1, int y1, int x2, int y2, const QColor& color) const
    {
        // Each stroke is repeated one column to the left and one to the right, so the cross is a
        // pixel wider on both sides than its coordinates: cross(3, 3, 12, 12) covers columns 2 to
        // 13.
        for (int d = -1; d <= 1; ++d) {
            line(x1 + d, y1, x2 + d, y2, color);
            line(x2 + d, y1, x1 + d, y2, color);
        }
    }
    void magnifier(int x, int y) const
    {
        // The handle starts at the lower right corner of the lens's rectangle. In drawPreview,
        // with x and y at 5, the doubled handle reaches row 16, which the clip cuts off.
        ellipse(x, y, x + 7, y + 7, Pale, K);
        thick(x + 7, y + 7, x + 10, y + 10, Brown);
    }
    void pencil(int x, int y) const
    {
        // The point is at the lower left, (x, y + 10), and the blunt end at the upper right. The
        // short line afterwards blackens the pixels at the point that the yellow filling would
        // leave.
        polygon(QPolygon({QPoint(x, y + 10),
                          QPoint(x + 1, y + 7),
                          QPoint(x + 8, y),
                          QPoint(x + 10, y + 2),
                          QPoint(x + 3, y + 9)}),
                Yellow);
        line(x, y + 10, x + 1, y + 9, K);
    }
    // A symbol in a round badge: "!", "?" or "i" in the stroke colour.
    void badge(const QColor& inside, const QColor& edge, char symbol, const QColor& stroke) const
    {
        ellipse(0, 0, 15, 15, inside, edge);
        mark(symbol, stroke);
    }
    void mark(char symbol, const QColor& stroke, int dy = 0) const
    {
        // The symbols are built from rectangles, so no font is involved. They stand in columns 5
        // to 10 and rows 3 to 12, and dy shifts them only vertically. An unknown symbol draws
        // nothing and leaves the badge empty.
        switch (symbol) {
        case '!':
            fill(7, 3 + dy, 8, 9 + dy, stroke);
            fill(7, 11 + dy, 8, 12 + dy, stroke);
            break;
        case 'i':
            fill(7, 3 + dy, 8, 4 + dy, stroke);
            fill(7, 6 + dy, 8, 12 + dy, stroke);
            break;
        case '?':
            fill(5, 4 + dy, 6, 5 + dy, stroke);
            fill(6, 3 + dy, 9, 3 + dy, stroke);
            fill(9, 4 + dy, 10, 6 + dy, stroke);
            fill(8, 7 + dy, 9, 7 + dy, stroke);
            fill(7, 8 + dy, 8, 9 + dy, stroke);
            fill(7, 11 + dy, 8, 12 + dy, stroke);
            break;
        default:
            break;
        }
    }
    void checkbox(const QColor& edge, const QColor& tick, bool ticked) const
    {
        // Ticked and unticked boxes share the same frame, so switching between the pictures
        // doesn't move the box.
        box(1, 1, 14, 14, White, edge);
        if (ticked)
            check(3, 6, tick);
    }
    void tile(const QColor& color) const
    {
        // The lighter line fills the first row inside the frame. The letters on the tiles start at
        // row 3 to leave it visible.
        box(1, 1, 14, 14, color, K);
        line(2, 2, 13, 2, color.lighter(140));
    }
    void cylinder(int x1, int y1, int x2, int y2, const QColor& inside) const
    {
        // The order shapes the body. The bottom ellipse is drawn whole, then the second fill wipes
        // out the upper half of its outline so that only the front rim remains. The sides follow,
        // and the lid comes last to cover the body's top edge. For rows 0 to 15 the bottom ellipse
        // spans rows 11 to 15 and the second fill ends at row 12.
        fill(x1, y1 + 2, x2, y2 - 2, inside);
        ellipse(x1, y2 - 4, x2, y2, inside, K);
        fill(x1 + 1, y1 + 2, x2 - 1, y2 - 3, inside);
        line(x1, y1 + 2, x1, y2 - 2, K);
        line(x2, y1 + 2, x2, y2 - 2, K);
        ellipse(x1, y1, x2, y1 + 4, inside.lighter(130), K);
    }
    void book(int x1, int y1, int x2, int y2, const QColor& cover) const
    {
        // The white strip above the lower edge shows the pages. The darker line of the spine stops
        // at y2 - 3, just above them.
        box(x1, y1, x2, y2, cover);
        fill(x1 + 1, y2 - 2, x2 - 1, y2 - 1, White);
        line(x1 + 2, y1, x1 + 2, y2 - 3, cover.darker(160));
    }
    void curvedArrow(bool clockwise, const QColor& color) const
    {
        // Only the upper part of the ellipse is drawn, so its rectangle may reach below the cell.
        // The arc leaves 30 degrees open on the side of the arrowhead: 0 to 30 on the right when
        // clockwise, 150 to 180 on the left otherwise. The two heads mirror each other, x against
        // 15 - x.
        if (clockwise) {
            arc(2, 4, 13, 17, 30, 150, color, 2);
            polygon(QPolygon({QPoint(10, 3), QPoint(15, 8), QPoint(10, 9)}), color, color);
        } else {
            arc(2, 4, 13, 17, 0, 150, color, 2);
            polygon(QPolygon({QPoint(5, 3), QPoint(0, 8), QPoint(5, 9)}), color, color);
        }
    }
    void circleArrows(const QColor& first, const QColor& second) const
    {
        // The arcs start half a turn apart and span 150 degrees each, which leaves gaps of 30
        // degrees at the left and right for the heads. The second head is the first turned by 180
        // degrees: (0, 6) becomes (15, 9).
        arc(2, 2, 13, 13, 20, 150, first, 2);
        polygon(QPolygon({QPoint(0, 6), QPoint(5, 6), QPoint(2, 10)}), first, first);
        arc(2, 2, 13, 13, 200, 150, second, 2);
        polygon(QPolygon({QPoint(15, 9), QPoint(10, 9), QPoint(13, 5)}), second, second);
    }
    void archive(const QColor& body) const
    {
        // The lid overlaps the body by two rows and must follow it. Rows 0 to 4 stay free for the
        // arrow or envelope that callers add on top.
        box(1, 7, 14, 15, body, K);
        box(0, 5, 15, 8, body.lighter(120), K);
        fill(6, 10, 9, 11, K);
    }

    // Not owned. Pen and brush changes outlast the call that made them, so a method that draws
    // directly must set what it needs.
    QPainter& p;
};

// Arrows.

void drawRight(const Art& a)
{
    a.arrow(Dir::Right, 8, 7, 6, Lime);
}

// The centre is the mirror image of the one in drawRight, column 7 against 8, so the two arrows
// match: columns 2 to 14 there, 1 to 13 here.
void drawLeft(const Art& a)
{
    a.arrow(Dir::Left, 7, 7, 6, Lime);
}

void drawUp(const Art& a)
{
    a.arrow(Dir::Up, 7, 8, 6, Lime);
}

void drawDown(const Art& a)
{
    a.arrow(Dir::Down, 8, 7, 6, Lime);
}

void drawUpload(const Art& a)
{
    // The tray comes first, as the arrow spans rows 0 to 12 and its lower end overlaps the tray's
    // top edge.
    a.box(1, 12, 14, 15, Silver);
    a.arrow(Dir::Up, 8, 6, 6, Sky, Blue);
}

void drawDownload(const Art& a)
{
    a.box(1, 12, 14, 15, Silver);
    a.arrow(Dir::Down, 8, 6, 6, Lime, Green);
}

void drawUndo(const Art& a)
{
    a.curvedArrow(false, Blue);
}

void drawRedo(const Art& a)
{
    a.curvedArrow(true, Blue);
}

void drawReturn(const Art& a)
{
    // Two strokes one pixel apart make a thick line. The second runs on the inner side of the
    // bend, so the corner at (13, 9) stays closed.
    a.polyline({QPoint(13, 2), QPoint(13, 9), QPoint(5, 9)}, Blue);
    a.polyline({QPoint(12, 2), QPoint(12, 8), QPoint(5, 8)}, Blue);
    a.polygon(QPolygon({QPoint(5, 5), QPoint(1, 9), QPoint(5, 12)}), Blue, Blue);
}

void drawSync(const Art& a)
{
    a.circleArrows(Green, Blue);
}

void drawRefresh(const Art& a)
{
    a.circleArrows(Green, Green);
}

void drawShortcut(const Art& a)
{
    a.box(0, 4, 11, 15, White);
    // A quarter ellipse from the top, about (10, 3), to the left, about (4, 10). The arrowhead is
    // centred on row 3 to meet its upper end.
    a.arc(4, 3, 16, 17, 90, 90, Blue, 2);
    a.polygon(QPolygon({QPoint(9, 0), QPoint(14, 3), QPoint(9, 6)}), Blue, Blue);
}

// The player's buttons.

void drawPlay(const Art& a)
{
    a.polygon(QPolygon({QPoint(4, 2), QPoint(12, 8), QPoint(4, 14)}), Lime, Green);
}

void drawPlayEnd(const Art& a)
{
    a.polygon(QPolygon({QPoint(2, 2), QPoint(10, 8), QPoint(2, 14)}), Lime, Green);
    a.box(11, 2, 13, 14, Lime, Green);
}

// The mirror image of drawPlayEnd, x against 15 - x: the bar moves from columns 11 to 13 to
// columns 2 to 4.
void drawPlayStart(const Art& a)
{
    a.box(2, 2, 4, 14, Lime, Green);
    a.polygon(QPolygon({QPoint(13, 2), QPoint(5, 8), QPoint(13, 14)}), Lime, Green);
}

void drawPlayBack(const Art& a)
{
    a.polygon(QPolygon({QPoint(12, 2), QPoint(4, 8), QPoint(12, 14)}), Lime, Green);
}

// Pages and documents.

void drawFile(const Art& a)
{
    a.page();
}

void drawText(const Art& a)
{
    a.page();
    a.textLines(4, 3, 11, 13, Dark);
}

void drawPreview(const Art& a)
{
    a.page();
    a.textLines(4, 3, 9, 13);
    a.magnifier(5, 5);
}

void drawEditFile(const Art& a)
{
    a.page();
    a.textLines(4, 3, 10, 13);
    a.pencil(5, 4);
}

void drawNewFile(const Art& a)
{
    // The sheet is moved one pixel right and down to make room for the star, which lies over its
    // top left corner and reaches column 0.
    a.page(3, 1, 14, 15);
    a.textLines(5, 6, 11, 13);
    a.polygon(QPolygon({QPoint(3, 0),
                        QPoint(4, 3),
                        QPoint(7, 4),
                        QPoint(4, 5),
                        QPoint(3, 8),
                        QPoint(2, 5),
                        QPoint(0, 4),
                        QPoint(2, 3)}),
              Yellow,
              Orange);
}

void drawUrlDocument(const Art& a)
{
    a.page(1, 0, 12, 15);
    a.textLines(3, 3, 9, 7);
    a.globe(6, 6, 15, 15);
}

void drawCopy(const Art& a)
{
    // The rear sheet is tinted so that the white one in front stands out from it.
    a.page(0, 0, 9, 11, Pale);
    a.page(5, 4, 15, 15);
    a.textLines(7, 8, 12, 13);
}

void drawPaste(const Art& a)
{
    a.box(1, 2, 12, 15, Folder, Brown);
    a.box(4, 0, 9, 3, Silver);
    a.page(6, 6, 15, 15);
}

void drawArchiveFile(const Art& a)
{
    a.page();
    // The teeth of a zip alternate between column 7 on odd rows and column 8 on even ones. The
    // slider drawn afterwards hides those in rows 9 to 13; the last tooth, at row 14, shows below
    // it.
    for (int y = 1; y < 14; y += 2) {
        a.dot(7, y, K);
        a.dot(8, y + 1, K);
    }
    a.box(6, 9, 9, 13, Silver);
}

void drawTopic(const Art& a)
{
    a.polygon(
        QPolygon(
            {QPoint(1, 1), QPoint(14, 1), QPoint(14, 10), QPoint(7, 10), QPoint(3, 14), QPoint(4, 10), QPoint(1, 10)}),
        Cream);
    a.line(4, 4, 11, 4, Grey);
    a.line(4, 7, 9, 7, Grey);
}

// Folders, archives and parcels.

void drawPath(const Art& a)
{
    a.folder(false);
}

void drawOpen(const Art& a)
{
    a.folder(true);
}

void drawOpenPath(const Art& a)
{
    a.folder(true);
    a.arrow(Dir::Right, 11, 3, 3, Lime, Green);
}

// The second "up": the parent folder.
void drawParentFolder(const Art& a)
{
    a.folder(false);
    a.arrow(Dir::Up, 8, 8, 4, Lime, Green);
}

void drawTopicPath(const Art& a)
{
    a.folder(false);
    a.polygon(
        QPolygon(
            {QPoint(6, 6), QPoint(15, 6), QPoint(15, 12), QPoint(10, 12), QPoint(8, 15), QPoint(8, 12), QPoint(6, 12)}),
        Cream);
}

void drawArchiveOut(const Art& a)
{
    a.archive(Folder);
    a.arrow(Dir::Up, 11, 4, 4, Lime, Green);
}

void drawArchiveIn(const Art& a)
{
    a.archive(Folder);
    a.arrow(Dir::Down, 11, 4, 4, Lime, Green);
}

void drawArchiveMail(const Art& a)
{
    a.archive(Folder);
    a.envelope(7, 0, 15, 6);
}

void drawPacket(const Art& a)
{
    a.polygon(QPolygon({QPoint(0, 4), QPoint(4, 0), QPoint(15, 0), QPoint(11, 4)}), Folder, Brown);
    a.polygon(QPolygon({QPoint(11, 4), QPoint(15, 0), QPoint(15, 11), QPoint(11, 15)}), Brown, Brown.darker(150));
    // The front comes after the top and the side, so its frame covers the seams it shares with
    // them. The tape then runs over the front's own edges.
    a.box(0, 4, 11, 15, Folder, Brown);
    a.fill(5, 4, 6, 15, Brown);
}

// Mail and people.

void drawLetter(const Art& a)
{
    a.envelope(0, 3, 15, 12);
}

void drawLetters(const Art& a)
{
    a.envelope(3, 1, 15, 9, Cream);
    a.envelope(0, 5, 12, 13);
}

void drawOpenLetter(const Art& a)
{
    a.box(3, 1, 12, 10, White);
    a.textLines(5, 3, 10, 7);
    // The envelope's front has a notch down to (8, 12) and is drawn over the sheet, which
    // therefore seems to stick out of it.
    a.polygon(QPolygon({QPoint(0, 6), QPoint(8, 12), QPoint(15, 6), QPoint(15, 15), QPoint(0, 15)}), Cream);
}

void drawSendMail(const Art& a)
{
    a.envelope(0, 5, 11, 14);
    a.arrow(Dir::Right, 11, 4, 4, Lime, Green);
}

void drawPerson(const Art& a)
{
    a.person(8, 2, Blue);
}

void drawPersons(const Art& a)
{
    a.person(10, 1, Green);
    a.person(5, 4, Blue);
}

void drawContact(const Art& a)
{
    a.box(0, 2, 15, 13, White);
    a.ellipse(2, 4, 6, 8, Cream);
    a.fill(2, 9, 6, 11, Blue);
    a.line(8, 5, 13, 5, Grey);
    a.line(8, 8, 13, 8, Grey);
    a.line(8, 11, 11, 11, Grey);
}

// Marks and badges.

void drawDelete(const Art& a)
{
    a.cross(3, 3, 12, 12, Red);
}

void drawError(const Art& a)
{
    a.ellipse(0, 0, 15, 15, Red, Wine);
    a.cross(5, 4, 10, 11, White);
}

void drawOk(const Art& a)
{
    a.check(3, 6, Green);
}

void drawExclamation(const Art& a)
{
    a.badge(Yellow, Brown, '!', K);
}

void drawQuestion(const Art& a)
{
    a.badge(Sky, Blue, '?', White);
}

void drawWarning(const Art& a)
{
    // The top is two pixels wide, columns 7 and 8, to match the stroke of the mark. The mark is
    // moved down one row, towards the wider part.
    a.polygon(QPolygon({QPoint(7, 0), QPoint(8, 0), QPoint(15, 14), QPoint(0, 14)}), Yellow, Brown);
    a.mark('!', K, 1);
}

void drawInfo(const Art& a)
{
    a.badge(Blue, Blue.darker(150), 'i', White);
}

void drawPlus(const Art& a)
{
    a.box(6, 2, 9, 13, Lime, Green);
    a.box(2, 6, 13, 9, Lime, Green);
    // The second box leaves its green edges across the upright bar at rows 6 and 9. This fill
    // removes them there, so the two bars merge into one outline.
    a.fill(7, 3, 8, 12, Lime);
}

void drawMinus(const Art& a)
{
    a.box(2, 6, 13, 9, Red, Wine);
}

// Check boxes.

void drawChecked(const Art& a)
{
    a.checkbox(K, K, true);
}

void drawUnchecked(const Art& a)
{
    a.checkbox(K, K, false);
}

void drawCheckedGray(const Art& a)
{
    a.checkbox(Grey, Grey, true);
}

void drawUncheckedGray(const Art& a)
{
    a.checkbox(Grey, Grey, false);
}

// The office programs' tiles.

void drawAccess(const Art& a)
{
    a.tile(Wine);
    a.polyline({QPoint(4, 12), QPoint(7, 3), QPoint(8, 3), QPoint(11, 12)}, White);
    a.polyline({QPoint(5, 12), QPoint(7, 5), QPoint(8, 5), QPoint(10, 12)}, White);
    a.line(6, 9, 9, 9, White);
}

void drawExcel(const Art& a)
{
    a.tile(Green);
    a.thick(4, 3, 10, 12, White);
    a.thick(10, 3, 4, 12, White);
}

void drawFrontPage(const Art& a)
{
    a.tile(Teal);
    a.thick(5, 3, 5, 12, White);
    a.thick(5, 3, 11, 3, White);
    a.thick(5, 7, 9, 7, White);
}

void drawOutlook(const Art& a)
{
    a.tile(Blue);
    // Two nested ellipses give a ring of about two pixels; their inside has the tile's colour, so
    // the ring looks hollow.
    a.ellipse(4, 3, 11, 12, Blue, White);
    a.ellipse(5, 4, 10, 11, Blue, White);
}

void drawPowerPoint(const Art& a)
{
    a.tile(Orange);
    a.thick(5, 3, 5, 12, White);
    a.thick(5, 3, 9, 3, White);
    a.thick(10, 4, 10, 6, White);
    a.thick(5, 7, 9, 7, White);
}

void drawWord(const Art& a)
{
    a.tile(Blue);
    a.polyline({QPoint(3, 3), QPoint(5, 12), QPoint(7, 6), QPoint(9, 12), QPoint(11, 3)}, White);
    a.polyline({QPoint(4, 3), QPoint(6, 12), QPoint(8, 6), QPoint(10, 12), QPoint(12, 3)}, White);
}

// Things and tools.

void drawPrint(const Art& a)
{
    a.box(3, 1, 12, 6, White);
    // The housing covers the foot of the sheet behind it, and the printed sheet in turn covers the
    // housing's lower edge.
    a.box(0, 5, 15, 11, Silver);
    a.dot(13, 7, Lime);
    a.box(3, 9, 12, 15, White);
    a.line(5, 12, 10, 12, Grey);
}

void drawSave(const Art& a)
{
    a.box(1, 1, 14, 14, Blue);
    a.box(4, 1, 11, 6, White);
    a.box(4, 10, 11, 14, Silver);
    a.fill(9, 11, 10, 13, Dark);
}

void drawWeb(const Art& a)
{
    a.globe(0, 0, 15, 15);
}

void drawUrl(const Art& a)
{
    a.ellipse(1, 6, 8, 11, White, Blue);
    a.ellipse(2, 7, 7, 10, White, Blue);
    // The second link is filled white and drawn later, so it covers the right end of the first one
    // where they overlap.
    a.ellipse(7, 4, 14, 9, White, Blue);
    a.ellipse(8, 5, 13, 8, White, Blue);
}

void drawKey(const Art& a)
{
    a.key(1, 5, Yellow);
}

void drawKeys(const Art& a)
{
    a.key(1, 1, Yellow);
    a.key(2, 8, Silver);
}

void drawEdit(const Art& a)
{
    a.pencil(2, 3);
    a.line(1, 15, 14, 15, Grey);
}

void drawProperties(const Art& a)
{
    a.box(1, 1, 14, 14, White);
    a.fill(2, 2, 13, 3, Blue);
    // Rows 6, 9 and 12, with boxes three pixels high, so the boxes sit directly on one another: 5
    // to 7, 8 to 10 and 11 to 13.
    for (int y = 6; y <= 12; y += 3) {
        a.box(3, y - 1, 5, y + 1, Pale);
        a.line(7, y, 12, y, Grey);
    }
}

void drawControl(const Art& a)
{
    // Gives the tracks at columns 3, 7 and 11; each knob below is five pixels wide and centred on
    // one of them.
    for (int x = 3; x <= 12; x += 4)
        a.line(x, 1, x, 14, Dark);
    a.box(1, 3, 5, 5, Sky, Blue);
    a.box(5, 9, 9, 11, Sky, Blue);
    a.box(9, 5, 13, 7, Sky, Blue);
}

void drawDatabase(const Art& a)
{
    a.cylinder(2, 0, 13, 15, Sky);
}

void drawHome(const Art& a)
{
    a.polygon(QPolygon({QPoint(0, 8), QPoint(8, 0), QPoint(15, 8)}), Red, Wine);
    a.box(2, 8, 13, 15, Cream);
    a.box(6, 10, 9, 15, Brown);
}

void drawTable(const Art& a)
{
    a.box(0, 1, 15, 14, White);
    a.fill(1, 2, 14, 4, Sky);
    // Lines fall on rows 4, 7, 10 and 13. The first replaces the lowest row of the blue heading
    // and so must follow it.
    for (int y = 4; y < 14; y += 3)
        a.line(0, y, 15, y, Grey);
    a.line(5, 2, 5, 13, Grey);
    a.line(10, 2, 10, 13, Grey);
}

void drawDrive(const Art& a)
{
    a.box(0, 5, 15, 12, Silver);
    a.line(1, 6, 14, 6, White);
    a.fill(11, 9, 12, 10, Lime);
    a.line(2, 10, 8, 10, Grey);
}

void drawSchedule(const Art& a)
{
    a.ellipse(0, 0, 15, 15, White);
    a.thick(7, 3, 7, 8, K);
    a.thick(7, 7, 11, 7, K);
    a.dot(7, 1, Red);
    a.dot(14, 7, Red);
    a.dot(7, 14, Red);
    a.dot(1, 7, Red);
}

void drawOpenBook(const Art& a)
{
    a.polygon(QPolygon({QPoint(0, 3), QPoint(7, 4), QPoint(7, 14), QPoint(0, 13)}), White);
    a.polygon(QPolygon({QPoint(8, 4), QPoint(15, 3), QPoint(15, 13), QPoint(8, 14)}), White);
    a.textLines(2, 6, 5, 11);
    a.textLines(10, 6, 13, 11);
}

void drawBook(const Art& a)
{
    a.book(2, 0, 13, 15, Blue);
    a.fill(6, 3, 11, 4, Yellow);
}

void drawBooks(const Art& a)
{
    a.book(0, 3, 4, 15, Red);
    a.book(5, 1, 9, 15, Blue);
    a.book(10, 4, 14, 15, Green);
}

void drawCut(const Art& a)
{
    a.ellipse(1, 10, 5, 14, White);
    a.ellipse(10, 10, 14, 14, White);
    a.thick(4, 10, 10, 0, Dark);
    a.thick(10, 10, 4, 0, Dark);
}

void drawFind(const Art& a)
{
    a.magnifier(1, 1);
    a.thick(9, 9, 14, 14, Brown);
}

void drawTask(const Art& a)
{
    a.box(1, 1, 14, 15, White);
    for (int y = 4; y <= 12; y += 4) {
        a.box(3, y - 1, 5, y + 1, White);
        a.line(7, y, 12, y, Grey);
    }
    a.line(3, 3, 4, 5, Green);
    a.line(4, 5, 7, 1, Green);
}

void drawDate(const Art& a)
{
    a.box(0, 1, 15, 15, White);
    a.fill(1, 2, 14, 5, Red);
    // Twelve squares of 2 by 2 pixels: columns 2, 5, 8 and 11 in rows 7, 10 and 13. The last ones
    // end at row 14, just above the frame.
    for (int y = 7; y <= 13; y += 3)
        for (int x = 2; x <= 12; x += 3)
            a.fill(x, y, x + 1, y + 1, Grey);
}

void drawAttachment(const Art& a)
{
    a.polyline({QPoint(9, 4),
                QPoint(9, 11),
                QPoint(7, 13),
                QPoint(5, 11),
                QPoint(5, 2),
                QPoint(7, 0),
                QPoint(9, 0),
                QPoint(11, 2),
                QPoint(11, 12),
                QPoint(8, 15),
                QPoint(6, 15),
                QPoint(3, 12),
                QPoint(3, 4)},
               Dark);
}

void drawFilter(const Art& a)
{
    a.polygon(
        QPolygon({QPoint(0, 1), QPoint(15, 1), QPoint(9, 8), QPoint(9, 14), QPoint(6, 12), QPoint(6, 8)}), Sky, Blue);
}

void drawSort(const Art& a)
{
    // Bars 3, 5, 7 and 9 pixels wide and two high, starting at rows 2, 5, 8 and 11 with one empty
    // row between them.
    for (int i = 0; i < 4; ++i)
        a.fill(1, 2 + 3 * i, 3 + 2 * i, 3 + 3 * i, Blue);
    a.thick(12, 1, 12, 10, Dark);
    a.polygon(QPolygon({QPoint(9, 10), QPoint(15, 10), QPoint(12, 14)}), Dark, Dark);
}

void drawKeyword(const Art& a)
{
    a.polygon(QPolygon({QPoint(0, 8), QPoint(8, 0), QPoint(15, 0), QPoint(15, 7), QPoint(7, 15)}), Cream, Brown);
    a.ellipse(10, 3, 12, 5, White, Brown);
}

void drawHierarchy(const Art& a)
{
    a.box(0, 0, 6, 4, Sky, Blue);
    // The branches end at column 8, right before the child boxes, and meet them at their middle
    // rows, 7 and 12.
    a.polyline({QPoint(3, 5), QPoint(3, 12), QPoint(8, 12)}, Dark);
    a.line(3, 7, 8, 7, Dark);
    a.box(9, 5, 15, 9, Folder, Brown);
    a.box(9, 10, 15, 14, Folder, Brown);
}

void drawHelp(const Art& a)
{
    a.ellipse(0, 0, 15, 15, White, Red);
    a.ellipse(4, 4, 11, 11, White, Red);
    a.fill(6, 0, 9, 4, Red);
    a.fill(6, 11, 9, 15, Red);
    a.fill(0, 6, 4, 9, Red);
    a.fill(11, 6, 15, 9, Red);
}

void drawBarChart(const Art& a)
{
    a.line(0, 15, 15, 15, K);
    a.box(1, 9, 4, 14, Red);
    a.box(6, 5, 9, 14, Yellow);
    a.box(11, 1, 14, 14, Green);
}

using DrawPicture = void (*)(const Art&);

// One entry of the table below. Its position is its identity, not its name: "up" occurs as number
// 16 and as number 51. Adding an entry at the end keeps existing numbers; inserting one shifts
// each later number and cell, and may push a picture over into the other strip.
struct Picture
{
    const char* name;
    DrawPicture draw;
};

// The built-in pictures in number order (number = position + 1).
constexpr Picture Pictures[] = {
    {"right", drawRight},
    {"left", drawLeft},
    {"delete", drawDelete},
    {"preview", drawPreview},
    {"print", drawPrint},
    {"save", drawSave},
    {"editfile", drawEditFile},
    {"upload", drawUpload},
    {"download", drawDownload},
    {"web", drawWeb},
    {"urldocument", drawUrlDocument},
    {"url", drawUrl},
    {"file", drawFile},
    {"key", drawKey},
    {"exclamation", drawExclamation},
    {"up", drawUp},
    {"down", drawDown},
    {"newfile", drawNewFile},
    {"edit", drawEdit},
    {"properties", drawProperties},
    {"control", drawControl},
    {"error", drawError},
    {"undo", drawUndo},
    {"ok", drawOk},
    {"question", drawQuestion},
    {"openpath", drawOpenPath},
    {"return", drawReturn},
    {"path", drawPath},
    {"topic", drawTopic},
    {"db", drawDatabase},
    {"home", drawHome},
    {"person", drawPerson},
    {"persons", drawPersons},
    {"contact", drawContact},
    {"text", drawText},
    {"keys", drawKeys},
    {"letter", drawLetter},
    {"letters", drawLetters},
    {"openletter", drawOpenLetter},
    {"packet", drawPacket},
    {"table", drawTable},
    {"sendmail", drawSendMail},
    {"drive", drawDrive},
    {"topicpath", drawTopicPath},
    {"warning", drawWarning},
    {"info", drawInfo},
    {"schedule", drawSchedule},
    {"bookopen", drawOpenBook},
    {"book", drawBook},
    {"sync", drawSync},
    {"up", drawParentFolder},
    {"refresh", drawRefresh},
    {"checked", drawChecked},
    {"unchecked", drawUnchecked},
    {"open", drawOpen},
    {"cut", drawCut},
    {"copy", drawCopy},
    {"paste", drawPaste},
    {"find", drawFind},
    {"redo", drawRedo},
    {"task", drawTask},
    {"date", drawDate},
    {"access", drawAccess},
    {"excel", drawExcel},
    {"frontpage", drawFrontPage},
    {"outlook", drawOutlook},
    {"powerpoint", drawPowerPoint},
    {"word", drawWord},
    {"checkedgray", drawCheckedGray},
    {"uncheckedgray", drawUncheckedGray},
    {"attachment", drawAttachment},
    {"play", drawPlay},
    {"playend", drawPlayEnd},
    {"playstart", drawPlayStart},
    {"playback", drawPlayBack},
    {"filter", drawFilter},
    {"sort", drawSort},
    {"shortcut", drawShortcut},
    {"archivfile", drawArchiveFile},
    {"archivout", drawArchiveOut},
    {"archivin", drawArchiveIn},
    {"archivmail", drawArchiveMail},
    {"plus", drawPlus},
    {"minus", drawMinus},
    {"keyword", drawKeyword},
    {"hierarchie", drawHierarchy},
    {"help", drawHelp},
    {"klimbar", drawBarChart},
    {"books", drawBooks},
};

// Draws the given count of table entries, starting at a number that counts from 1, and leaves the
// remaining cells white. The range must lie within the table, as nothing checks it here. The
// second strip starts at number 69: its first picture is Pictures[68] at x = 0, its last
// Pictures[88] at x = 320.
QImage buildStrip(int firstNumber, int cells, int pictures)
{
    // A new QImage holds undefined pixels, so it must be filled before drawing. The format has no
    // transparency; unused cells and the bottom row simply stay white.
    QImage strip(cells * Cell, StripHeight, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    // Keeps edges hard. The shapes count in whole pixels, and smoothing would mix in colours that
    // are not in the palette above.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < pictures; ++i) {
        // translate adds to the current offset, so without save and restore the third cell would
        // start at 0 + 16 + 32 = 48 instead of 32. Restoring also drops the clip, pen and brush,
        // so no picture affects the next.
        painter.save();
        painter.translate(i * Cell, 0);
        // Set after the move because the clip is given in the moved coordinates. It cuts off
        // strokes that overrun the cell, which would otherwise mark the neighbour or the spare
        // bottom row.
        painter.setClipRect(0, 0, Cell, Cell);
        Pictures[firstNumber - 1 + i].draw(Art(painter));
        painter.restore();
    }
    return strip;
}

} // namespace

const QStringList& Names()
{
    // The lambda runs once, on the first call; C++ makes that initialisation safe across threads.
    // The reference stays valid until the statics are destroyed at exit. Both entries called "up"
    // are kept, so that list positions stay equal to table positions.
    static const QStringList names = [] {
        QStringList list;
        for (const Picture& picture : Pictures)
            list << QLatin1String(picture.name);
        return list;
    }();
    return names;
}

const QImage& Strip1()
{
    // Every cell is used, so cells and pictures are the same count. The table must therefore hold
    // at least 68 entries.
    static const QImage strip = buildStrip(1, Strip1Cells, Strip1Cells);
    return strip;
}

const QImage& Strip2()
{
    // The picture count follows from the table, 89 - 68 = 21, while the width stays at 28 cells.
    // Up to seven more entries fit without touching the constants; any beyond that would be drawn
    // outside the image and lost.
    static const QImage strip = buildStrip(Strip1Cells + 1, Strip2Cells, int(std::size(Pictures)) - Strip1Cells);
    return strip;
}

} // namespace IconArt
