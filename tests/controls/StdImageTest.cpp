/*
 * Checks the drawing of a picture turned, scaled and blended onto another image, and the side of a
 * square worked out from size, zoom and pivot. Each drawing goes onto a fresh target filled with
 * one background colour, and the result is compared by pixels, so a pixel still in that colour
 * counts as not drawn.
 */
#include "controls/draw/StdImage.h"

#include <gtest/gtest.h>

namespace {

const QColor Back(10, 200, 30);

// A 16x16 source in which every pixel has a colour of its own.
QImage numberedSource()
{
    QImage source(16, 16, QImage::Format_RGB32);
    // Red carries x and green carries y, at most 15 * 16 + 1 = 241. Blue stays 100, so no source
    // pixel equals the background (blue 30) or the key value 15.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            source.setPixelColor(x, y, QColor(x * 16 + 1, y * 16 + 1, 100));
    return source;
}

QImage target(int side = 20)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Back);
    return image;
}

} // namespace

TEST(StdImage, SquareSideFollowsSizeZoomAndPivot)
{
    const int none = StdImage::NoPivot;
    // The diagonal of 16 x 16 is 22.63, whole part 22; zoom 2 gives 44, twice that whole part, not
    // 45 from 45.25.
    const struct
    {
        int width, height;
        double zoom;
        int pivotx, pivoty, expected;
    } cases[] = {
        {16, 16, 1, none, none, 22},
        {16, 16, 2, none, none, 44},
        {16, 16, 0.5, none, none, 11},
        {16, 16, 1, none, 0, 22},   // a pivot only for y does not enlarge the square
        {16, 16, 1, 0, 0, 33},      // 22.63 + 11.31, whole part 33
        {16, 16, 1, 8, none, 22},   // the centre given as a pivot
        {16, 16, 0, none, none, 0}, // no zoom: nothing to draw
        {16, 16, -1, none, none, 0},
        {16, 16, 1e9, none, none, 0}, // far too large: nothing drawn instead of overflowing
        {0, 16, 1, none, none, 0},
        {40000, 40000, 1, none, none, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StdImage::SquareSide(c.width, c.height, c.zoom, c.pivotx, c.pivoty), c.expected)
            << c.width << "x" << c.height << " zoom " << c.zoom << " pivot " << c.pivotx << "," << c.pivoty;
}

TEST(StdImage, TurnsAndScalesAsSpecifiedPixelByPixel)
{
    const QImage source = numberedSource();
    const auto from = [&](int x, int y) { return source.pixelColor(x, y); };
    // Each case: the call, and which source pixel target (x, y) shows (an invalid point: untouched).
    const struct
    {
        const char* name;
        double angle;
        int cx, cy;
        std::function<QPoint(int, int)> sourceOf;
    } cases[] = {
        {"quarter turn as the icons use it",
         90,
         8,
         7,
         [](int x, int y) { return x <= 14 && y >= 1 && y <= 15 ? QPoint(15 - y, x) : QPoint(-1, -1); }},
        {"no turn: unchanged but the last row and column",
         0,
         8,
         8,
         [](int x, int y) { return x <= 14 && y <= 14 ? QPoint(x, y) : QPoint(-1, -1); }},
        {"half turn is exact, not tilted",
         180,
         8,
         8,
         [](int x, int y) { return x >= 2 && x <= 16 && y >= 2 && y <= 16 ? QPoint(16 - x, 16 - y) : QPoint(-1, -1); }},
    };
    for (const auto& c : cases) {
        QImage image = target();
        StdImage::DrawRotated(image, c.angle, c.cx, c.cy, 16, 16, source, 15, 1, 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The quarter turn puts source (14, 0) at target (0, 1) and source (0, 14) at (14,
                // 15). A negative x marks a pixel that must keep the background.
                const QPoint s = c.sourceOf(x, y);
                const QColor expected = s.x() < 0 ? Back : from(s.x(), s.y());
                // ASSERT ends the test at the first wrong pixel; a shifted picture would otherwise
                // report hundreds.
                ASSERT_EQ(image.pixelColor(x, y), expected) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(StdImage, KeyColourAndOpacityBlendWithWhatTheTargetShows)
{
    QImage plain(16, 16, QImage::Format_RGB32);
    plain.fill(QColor(210, 100, 0));
    QImage keyed(16, 16, QImage::Format_RGB32);
    keyed.fill(QColor(0, 0, 15)); // the key value 15 is blue 15
    const struct
    {
        const char* name;
        const QImage& source;
        double opacity;
        QColor drawn;
    } cases[] = {
        {"key colour only", keyed, 1, Back},
        {"opacity 0", plain, 0, Back},
        {"opacity 1", plain, 1, QColor(210, 100, 0)},
        {"opacity 0.5", plain, 0.5, QColor(110, 150, 15)},
    };
    for (const auto& c : cases) {
        QImage image = target();
        // Half opacity averages source and background: (210 + 10) / 2 = 110, (100 + 200) / 2 =
        // 150, (0 + 30) / 2 = 15.
        StdImage::DrawRotated(image, 0, 8, 8, 16, 16, c.source, 15, c.opacity, 1);
        EXPECT_EQ(image.pixelColor(5, 5), c.drawn) << c.name;
        // Row and column 15 stay undrawn although the source has 16 of each, because the unzoomed
        // picture fills only 15 x 15 pixels.
        EXPECT_EQ(image.pixelColor(15, 15), Back) << c.name;
        EXPECT_EQ(image.pixelColor(19, 0), Back) << c.name;
    }
}

TEST(StdImage, ZoomTwoDrawsThePictureTwiceAsLarge)
{
    QImage source(16, 16, QImage::Format_RGB32);
    // Black differs from both the background and the key value 15, so each drawn pixel shows up in
    // the rectangle below.
    source.fill(QColor(0, 0, 0));
    QImage image = target(60);
    StdImage::DrawRotated(image, 0, 30, 30, 16, 16, source, 15, 1, 2);
    // Uniting an empty QRect with a pixel gives that pixel, so the loop grows the bounding box of
    // what was drawn. Its left edge is 30 - 8 * 2 = 14.
    QRect drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Back)
                drawn |= QRect(x, y, 1, 1);
    // 15 sample spans of the source, each two pixels wide, around the pivot at the centre.
    EXPECT_EQ(drawn, QRect(14, 14, 30, 30));
}

TEST(StdImage, ArgumentsItCannotDrawLeaveTheTargetUnchanged)
{
    const QImage source = numberedSource();
    // Width 17 asks for a column that the 16 pixel wide source does not have.
    const struct
    {
        const char* name;
        int width, height;
        double zoom;
    } cases[] = {
        {"zoom 0", 16, 16, 0},
        {"zoom beyond any picture", 16, 16, 1e12},
        {"source smaller than the given size", 17, 16, 1},
        {"negative size", -16, 16, 1},
    };
    for (const auto& c : cases) {
        QImage image = target();
        StdImage::DrawRotated(image, 45, 8, 8, c.width, c.height, source, 15, 1, c.zoom);
        EXPECT_EQ(image, target()) << c.name;
    }
}
