/*
 * Draws on small white images with DrawSurface and compares the pixels that changed, after
 * checking how OleColor turns numbers into colours. A surface is given an image and the number of
 * units to a pixel, and keeps a current position and a drawing colour that later calls build on.
 * Painting has to be over before the image is read, so the tests either let the surface go out of
 * scope or end its painter.
 */
#include "controls/draw/DrawSurface.h"
#include "controls/draw/OleColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

const QColor White(255, 255, 255);
const QColor Ink(10, 20, 30);

// The default of 12 by 12 pixels leaves room around the shapes of the table below, whose largest
// coordinate is 8, so ink beyond a shape's edge shows up as an extra point.
QImage whiteImage(int w = 12, int h = 12)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(White);
    return image;
}

// The pixels of the image that are not white, as "x,y" texts in row order.
QStringList inked(const QImage& image)
{
    QStringList points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != White)
                points << QStringLiteral("%1,%2").arg(x).arg(y);
    return points;
}

// Lists the points expected of a box with both corners included: from 2,3 to 5,6 that is 4 by 4,
// or 16 points. With outlineOnly just the points on an edge count. The first corner must be the
// upper left one, otherwise the list is empty.
QStringList box(int x1, int y1, int x2, int y2, bool outlineOnly = false)
{
    QStringList points;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (!outlineOnly || x == x1 || x == x2 || y == y1 || y == y2)
                points << QStringLiteral("%1,%2").arg(x).arg(y);
    return points;
}

} // namespace

TEST(OleColor, PlainValuesAreRedGreenBlueAndSystemIndexesComeFromThePalette)
{
    const QPalette palette = QGuiApplication::palette();
    const struct
    {
        // Red sits in the lowest byte, so 0x0000FF is red, and 16752800 is 0xFFA0A0, which is red
        // 160, green 160, blue 255. A value with the top bit set is negative and carries a system
        // index: -2147483633 is 0x8000000F, index 15. An index without a colour, such as 200,
        // gives black.
        qint32 value;
        QColor expected;
    } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {OleColors::Rgb(160, 160, 255), QColor(160, 160, 255)},
        {16752800, QColor(160, 160, 255)},
        {-2147483633, palette.color(QPalette::Active, QPalette::Button)},
        {-2147483630, palette.color(QPalette::Active, QPalette::ButtonText)},
        {OleColors::WindowBack, palette.color(QPalette::Active, QPalette::Base)},
        {-2147483639, palette.color(QPalette::Active, QPalette::HighlightedText)},
        {OleColors::System(200), QColor(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OleColor(c.value), c.expected) << c.value;
    EXPECT_EQ(OleColors::ButtonFace, -2147483633);
    // The way back, from a colour to its number.
    EXPECT_EQ(OleValue(QColor(255, 255, 255)), 16777215);
}

TEST(DrawSurface, BoxesOutlinesAndLinesIncludeBothCornersInPixelsAndTwips)
{
    using Draw = std::function<void(DrawSurface&)>;
    const struct
    {
        const char* name;
        // Units to a pixel. At 15 the box from 30,45 to 75,90 covers the same pixels as the one
        // from 2,3 to 5,6 at 1.
        int units;
        Draw draw;
        QStringList expected;
    } cases[] = {
        {"box", 1, [](DrawSurface& d) { d.FillBox(2, 3, 5, 6, Ink); }, box(2, 3, 5, 6)},
        {"box corners swapped", 1, [](DrawSurface& d) { d.FillBox(5, 6, 2, 3, Ink); }, box(2, 3, 5, 6)},
        {"box in twips", 15, [](DrawSurface& d) { d.FillBox(30, 45, 75, 90, Ink); }, box(2, 3, 5, 6)},
        {"outline", 1, [](DrawSurface& d) { d.Outline(1, 1, 6, 4, Ink); }, box(1, 1, 6, 4, true)},
        {"outline of height 0", 1, [](DrawSurface& d) { d.Outline(2, 5, 8, 5, Ink); }, box(2, 5, 8, 5)},
        {"line across", 1, [](DrawSurface& d) { d.Line(8, 2, 3, 2, Ink); }, box(3, 2, 8, 2)},
        {"line down in twips", 15, [](DrawSurface& d) { d.Line(60, 15, 60, 60, Ink); }, box(4, 1, 4, 4)},
        {"diagonal",
         1,
         [](DrawSurface& d) { d.Line(1, 1, 4, 4, Ink); },
         {QStringLiteral("1,1"), QStringLiteral("2,2"), QStringLiteral("3,3"), QStringLiteral("4,4")}},
        {"continued line",
         1,
         [](DrawSurface& d) {
             // This line ends at 5,1 and leaves the current position there. LineTo() goes on from
             // that point and adds 5,2 and 5,3; the shared corner is listed once. It is given no
             // colour and takes ForeColor, which the loop sets to Ink.
             d.Line(1, 1, 5, 1, Ink);
             d.LineTo(5, 3);
         },
         box(1, 1, 5, 1) + QStringList{QStringLiteral("5,2"), QStringLiteral("5,3")}},
    };
    for (const auto& c : cases) {
        QImage image = whiteImage();
        {
            // The surface lives only in this block, so its painting is finished when the image is
            // read below.
            DrawSurface surface(image, c.units);
            surface.ForeColor = Ink;
            c.draw(surface);
        }
        QStringList expected = c.expected;
        // Both lists are sorted as texts, because the expected points are put together shape by
        // shape while inked() goes row by row.
        expected.sort();
        QStringList got = inked(image);
        got.sort();
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(DrawSurface, ContinuedLinesStartAtTheCurrentPositionAndUseTheDrawingColourWhenNoneIsGiven)
{
    QImage image = whiteImage();
    DrawSurface surface(image);
    surface.ForeColor = QColor(0, 0, 255);
    surface.Line(0, 0, 3, 0, Ink);
    // A line moves the current position to its end point.
    EXPECT_EQ(surface.CurrentX, 3);
    // No colour is given, so this stretch is drawn in the blue ForeColor; the next one brings its
    // own red. The pixels checked below lie away from the corners where two colours meet.
    surface.LineTo(3, 2);
    surface.LineTo(0, 2, QColor(255, 0, 0));
    // The surface is still alive here, so its painter is ended by hand before the pixels are read.
    surface.painter().end();
    EXPECT_EQ(image.pixelColor(2, 0), Ink);
    EXPECT_EQ(image.pixelColor(3, 1), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(0, 2), QColor(255, 0, 0));
}

TEST(DrawSurface, PrintStartsAtTheCurrentPositionAndMovesItOnByTheTextWidth)
{
    for (const int units : {1, DrawSurface::TwipsPerPixel}) {
        QImage image = whiteImage(120, 30);
        DrawSurface surface(image, units);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        surface.setFont(font);
        surface.ForeColor = QColor(0, 0, 0);
        surface.CurrentX = 20 * units;
        surface.CurrentY = 5 * units;
        // The width is in the surface's units, so at 15 to a pixel the check below asks for more
        // than 300, which is again 20 pixels.
        const double width = surface.TextWidth(QStringLiteral("Hallo"));
        EXPECT_GT(width, 20 * units);
        surface.Print(QStringLiteral("Hallo"));
        EXPECT_EQ(surface.CurrentX, 20 * units + width);
        // Printing moves the position to the right only and does not go to a new line.
        EXPECT_EQ(surface.CurrentY, 5 * units);
        surface.painter().end();
        // The limits start at the opposite ends, so the first inked point replaces them. If
        // nothing was drawn, left stays at 120 and fails the check against 22.
        int left = image.width();
        int right = -1;
        int top = image.height();
        for (const QString& point : inked(image)) {
            left = std::min(left, point.section(u',', 0, 0).toInt());
            right = std::max(right, point.section(u',', 0, 0).toInt());
            top = std::min(top, point.section(u',', 1, 1).toInt());
        }
        EXPECT_GE(left, 20) << units;
        // The first letter may begin up to two pixels after the start position, as glyphs have
        // some blank at their left side.
        EXPECT_LE(left, 22) << units;
        EXPECT_LT(right, 20 + width / units) << units;
        EXPECT_GE(top, 5) << units;
    }
}

TEST(DrawSurface, ArrowGlyphsAreTrianglesPointingUpOrDown)
{
    for (const auto glyph : {DrawSurface::Glyph::Down, DrawSurface::Glyph::Up}) {
        QImage image = whiteImage(20, 20);
        DrawSurface surface(image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        surface.setFont(font);
        surface.PrintGlyph(glyph);
        // The glyph moves the position on by 11, the pixel size of the font.
        EXPECT_EQ(surface.CurrentX, 11);
        surface.painter().end();
        // Row widths from top to bottom of the inked rows.
        QList<int> widths;
        // Rows without ink are left out, so the test fixes the triangle's shape but not its height
        // on the image.
        for (int y = 0; y < image.height(); ++y) {
            int w = 0;
            for (int x = 0; x < image.width(); ++x)
                w += image.pixelColor(x, y) != White;
            if (w)
                widths << w;
        }
        const QList<int> down = {7, 5, 3, 1};
        const QList<int> up = {1, 3, 5, 7};
        EXPECT_EQ(widths, glyph == DrawSurface::Glyph::Down ? down : up);
    }
}

TEST(DrawSurface, BlitCombinesByCopyAndOrOr)
{
    // Two pixels are enough: white shows the plain effect of each operation, and the mixed colour
    // shows that the bits are combined in each channel.
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixelColor(0, 0, QColor(255, 255, 255));
    source.setPixelColor(1, 0, QColor(0x0F, 0xF0, 0x80));
    const QColor back(0x33, 0x55, 0xFF);
    const struct
    {
        DrawSurface::RasterOp op;
        // And with white keeps the background, Or with white gives white. For the mixed pixel And
        // gives 0x03, 0x50, 0x80 and Or gives 0x3F, 0xF5, 0xFF.
        QColor overWhite;
        QColor overColour;
    } cases[] = {
        {DrawSurface::RasterOp::Copy, QColor(255, 255, 255), QColor(0x0F, 0xF0, 0x80)},
        {DrawSurface::RasterOp::And, back, QColor(0x33 & 0x0F, 0x55 & 0xF0, 0xFF & 0x80)},
        {DrawSurface::RasterOp::Or, QColor(255, 255, 255), QColor(0x33 | 0x0F, 0x55 | 0xF0, 0xFF | 0x80)},
    };
    for (const auto& c : cases) {
        // The image is two pixels wider than the source, which is placed at x 1. Pixels 0 and 3
        // must therefore keep the background, showing that nothing is drawn beside the target.
        QImage image(4, 1, QImage::Format_RGB32);
        image.fill(back);
        {
            DrawSurface surface(image);
            surface.Blit(source, source.rect(), 1, 0, c.op);
        }
        EXPECT_EQ(image.pixelColor(0, 0), back);
        EXPECT_EQ(image.pixelColor(1, 0), c.overWhite);
        EXPECT_EQ(image.pixelColor(2, 0), c.overColour);
        EXPECT_EQ(image.pixelColor(3, 0), back);
    }
}
