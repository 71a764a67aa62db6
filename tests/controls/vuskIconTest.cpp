/*
 * Checks a set of 16x16 pictures through its lookups and through painted pixels. IconNr turns
 * names into numbers, IconString turns numbers into names, and Paint and GetIcon produce the
 * pixels. The built-in pictures end at 89, so the first AddIcon on a fresh set gets 90, the number
 * several tests paint with. The paint state holds a mode from 0 to 3, plus 4 for a quarter turn.
 * The images are RGB32 without alpha, so results can be compared exactly.
 */
#include "controls/draw/vuskIcon.h"
#include "controls/draw/DrawSurface.h"
#include "support/Screenshot.h"

#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QColor White(255, 255, 255);

// The default side of 24 leaves a 4 pixel margin round a picture painted at (4, 4), where stray
// pixels would show.
QImage filled(const QColor& color, int side = 24)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture of black and a colour on white: the top left 4x4 black, a red pixel at (10, 2).
QImage testPicture()
{
    // Black, white and one colour are enough to tell copying, AND and OR apart.
    QImage picture = filled(White, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 0));
    picture.setPixelColor(10, 2, QColor(200, 0, 0));
    return picture;
}

QImage cellAt(const QImage& image, int x, int y)
{
    return image.copy(x, y, 16, 16);
}

} // namespace

TEST(vuskIcon, NamesTurnIntoNumbersAndBack)
{
    const vuskIcon icons;
    // Text that starts with a number counts as that number: 24x gives 24. Halves round to the even
    // neighbour, so 2.5 gives 2 but 3.5 gives 4. Names are case-sensitive; an unknown one gives 0,
    // and so does 99999. The signs -, #, ## and ~ have fixed values outside the range of the
    // built-in pictures.
    const struct
    {
        const char* name;
        int number;
    } cases[] = {
        {"right", 1}, {"up", 16}, {"location", 30}, {"db", 30}, {"books", 89}, {"klimbar", 88}, {"24", 24},
        {"24x", 24},  {" 7", 7},  {"2.5", 2},       {"3.5", 4}, {"-5", -5},    {"-", 199},      {"#", -1},
        {"##", -2},   {"~", -3},  {"", 0},          {"Up", 0},  {"0", 0},      {"unknown", 0},  {"99999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icons.IconNr(QString::fromUtf8(c.name)), c.number) << c.name;

    EXPECT_EQ(icons.IconString(1), QStringLiteral("right"));
    EXPECT_EQ(icons.IconString(16), QStringLiteral("up"));
    // Two pictures share the name up. IconNr finds 16, so 51 does not survive a round trip through
    // its name.
    EXPECT_EQ(icons.IconString(51), QStringLiteral("up"));
    EXPECT_EQ(icons.IconString(89), QStringLiteral("books"));
    EXPECT_EQ(icons.IconString(90), QString());
    EXPECT_EQ(icons.IconString(0), QString());
    EXPECT_EQ(icons.IconString(-2), QString());
}

TEST(vuskIcon, AddedPicturesGetTheNextNumbersAndWinOverBuiltInNames)
{
    vuskIcon icons;
    icons.AddIcon(QStringLiteral("meins"), testPicture());
    EXPECT_EQ(icons.IconNr(QStringLiteral("meins")), 90);
    EXPECT_EQ(icons.IconString(90), QStringLiteral("meins"));
    EXPECT_EQ(icons.IconString(91), QString());

    icons.AddIcon(QStringLiteral("ok"), filled(QColor(0, 0, 255), 16));
    EXPECT_EQ(icons.IconNr(QStringLiteral("ok")), 91);
    // The name now leads to 91, but number 24 keeps it as well: ok stands for two numbers, and a
    // lookup finds the added one.
    EXPECT_EQ(icons.IconString(24), QStringLiteral("ok"));

    icons.AddIcon(QStringLiteral("a,b"), testPicture());
    EXPECT_EQ(icons.IconNr(QStringLiteral("a,b")), 0); // names are kept joined by ","

    QImage image = filled(White);
    icons.Paint(image, 2, 3, 90, 0);
    // State 0 copies, so the painted area equals the source exactly, white pixels included.
    EXPECT_EQ(cellAt(image, 2, 3), testPicture());

    // Another set does not know the added picture.
    const vuskIcon other;
    EXPECT_EQ(other.IconNr(QStringLiteral("meins")), 0);
}

TEST(vuskIcon, PaintModesCombinePicturesWithTheDestinationByPixels)
{
    vuskIcon icons;
    icons.AddIcon(QStringLiteral("probe"), testPicture());
    const QColor colour(0x35, 0x9A, 0xF6);
    // State 1 ANDs the picture with the destination, so white lets the background through. Red
    // over the colour comes out black: 200 is 0xC8, and 0xC8 & 0x35 is 0. State 2 ORs 128 into the
    // picture: black becomes a 128 grey, while 200 | 128 stays 200 because that bit is already
    // set. State 3 leaves the destination alone, and adding 4 does not change that.
    const struct
    {
        const char* name;
        int state;
        QColor back;
        QColor overWhite, overBlack, overRed;
    } cases[] = {
        {"copy", 0, colour, White, QColor(0, 0, 0), QColor(200, 0, 0)},
        {"masked on white", 1, White, White, QColor(0, 0, 0), QColor(200, 0, 0)},
        {"masked on a colour", 1, colour, colour, QColor(0, 0, 0), QColor(200 & 0x35, 0, 0)},
        {"greyed on white", 2, White, White, QColor(128, 128, 128), QColor(200 | 128, 128, 128)},
        {"nothing", 3, colour, colour, colour, colour},
        {"nothing, turned", 7, colour, colour, colour, colour},
    };
    for (const auto& c : cases) {
        QImage image = filled(c.back);
        icons.Paint(image, 4, 4, 90, c.state);
        // The three samples hit white, the black corner and the red pixel, each moved by the paint
        // position (4, 4).
        EXPECT_EQ(image.pixelColor(4 + 8, 4 + 8), c.overWhite) << c.name;
        EXPECT_EQ(image.pixelColor(4 + 1, 4 + 1), c.overBlack) << c.name;
        EXPECT_EQ(image.pixelColor(4 + 10, 4 + 2), c.overRed) << c.name;
        // The picture covers 4 to 19 in both directions, so (3, 3) and (20, 20) lie just outside
        // its corners.
        EXPECT_EQ(image.pixelColor(3, 3), c.back) << c.name;
        EXPECT_EQ(image.pixelColor(20, 20), c.back) << c.name;
    }
}

TEST(vuskIcon, TurnedPicturesAreAQuarterTurnAnticlockwise)
{
    vuskIcon icons;
    QImage numbered(16, 16, QImage::Format_RGB32);
    // Red encodes the column and green the row, so a pixel tells where it came from. The largest
    // value is 15 * 16 = 240 and fits a channel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            numbered.setPixelColor(x, y, QColor(x * 16, y * 16, 77));
    icons.AddIcon(QStringLiteral("numbered"), numbered);
    const QColor back(0xF0, 0xE0, 0x7F);
    for (int round = 0; round < 2; ++round) { // the work surfaces keep nothing that shows on a second call
        QImage image = filled(back);
        // State 5 is the turn, 4, plus the AND mode, 1; hence the & with the background in the
        // expected colour.
        icons.Paint(image, 3, 2, 90, 5);
        for (int ty = 0; ty < 16; ++ty)
            for (int tx = 0; tx < 16; ++tx) {
                QColor expected = back;
                // The turned picture covers 15 by 15 pixels: the top row and the right column keep
                // the background. Source (0, 0) lands at target (0, 15), the lower left. Source
                // column 15 and source row 15 are not shown.
                if (tx <= 14 && ty >= 1) {
                    const QColor s = numbered.pixelColor(15 - ty, tx);
                    expected = QColor(s.red() & back.red(), s.green() & back.green(), s.blue() & back.blue());
                }
                // Ends the test at the first wrong pixel instead of reporting up to 256 of them
                // per round.
                ASSERT_EQ(image.pixelColor(3 + tx, 2 + ty), expected) << tx << "," << ty;
            }
    }
}

TEST(vuskIcon, NumbersThatNameNoPictureDrawNothing)
{
    vuskIcon icons;
    const QColor back(1, 2, 3);
    // Nothing was added, so 90 is just past the end. -1, -2, -3 and 199 are what IconNr gives for
    // the signs, and the last two are the limits of a signed 16 bit number.
    for (const int number : {0, -1, -2, -3, 90, 199, 32767, -32768}) {
        for (const int state : {0, 1, 2, 4}) {
            QImage image = filled(back);
            icons.Paint(image, 4, 4, number, state);
            EXPECT_EQ(image, filled(back)) << number << " state " << state;
        }
    }
}

TEST(vuskIcon, GetIconReturnsAPictureOfItsOwnOnEveryCall)
{
    vuskIcon icons;
    QImage ok = icons.GetIcon(QStringLiteral("ok"));
    const QImage error = icons.GetIcon(QStringLiteral("error"));
    EXPECT_NE(ok, error);
    QImage drawn = filled(White, 16);
    icons.Paint(drawn, 0, 0, 24, 0);
    // ok was fetched before error. If both calls handed out one shared buffer, it would now hold
    // the error picture.
    EXPECT_EQ(ok, drawn);
    EXPECT_EQ(icons.GetIcon(QStringLiteral("24")), drawn);
    // An unknown name gives a white picture of full size, not a null image.
    EXPECT_EQ(icons.GetIcon(QStringLiteral("nothing")), filled(White, 16));
}

TEST(vuskIcon, EveryBuiltInPictureIsDrawnAndTheTwoUpsDiffer)
{
    vuskIcon icons;
    QSet<QByteArray> seen;
    for (int number = 1; number <= vuskIcon::BuiltInCount; ++number) {
        QImage cell = filled(White, 16);
        icons.Paint(cell, 0, 0, number, 0);
        EXPECT_NE(cell, filled(White, 16)) << number;
        // The raw bytes are the key, so the set reaches the full count only if no two pictures are
        // alike. A line of 16 RGB32 pixels is 64 bytes and has no padding that could differ.
        seen.insert(QByteArray(reinterpret_cast<const char*>(cell.constBits()), cell.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), vuskIcon::BuiltInCount);

    // All pictures in a grid with their names, for a person to look at (drawn twice as large).
    constexpr int columns = 6;
    constexpr int cellWidth = 130;
    constexpr int cellHeight = 24;
    // The row count is rounded up: 89 pictures in 6 columns need (89 + 5) / 6 = 15 rows, the last
    // one partly filled.
    QImage sheet(
        columns * cellWidth, ((vuskIcon::BuiltInCount + columns - 1) / columns) * cellHeight, QImage::Format_RGB32);
    sheet.fill(White);
    {
        // The inner scope ends the surface before the image is scaled and saved.
        DrawSurface surface(sheet);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        surface.setFont(font);
        for (int number = 1; number <= vuskIcon::BuiltInCount; ++number) {
            // Numbers start at 1 and cells at 0: number 8 goes to column 1, row 1, at x = 134 and
            // y = 28.
            const int x = ((number - 1) % columns) * cellWidth + 4;
            const int y = ((number - 1) / columns) * cellHeight + 4;
            icons.Paint(surface, x, y, number, 1);
            surface.CurrentX = x + 20;
            surface.CurrentY = y + 1;
            surface.Print(QStringLiteral("%1 %2").arg(number).arg(icons.IconString(number)));
        }
    }
    EXPECT_FALSE(SaveScreenshot(sheet.scaled(sheet.size() * 2), QStringLiteral("icons")).isEmpty());
}
