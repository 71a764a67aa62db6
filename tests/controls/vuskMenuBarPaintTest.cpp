/*
 * Checks what the menu bar paints by comparing single pixels and small areas of its picture with
 * expected colours. Each test builds hosts from a style number, a comma-separated menu text and
 * sometimes a size, brings the bar into a state and then reads it. Positions behind a caption are
 * computed from the measured text width, so they follow the font in use. Table rows get a host of
 * their own, so hover, press and selection do not carry over. Screenshots are only checked for
 * having been saved, not for their look.
 */
#include "MenuBarHost.h"

#include "Pixels.h"
#include "controls/draw/OleColor.h"
#include "support/Screenshot.h"

namespace {

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);

int tw(const QString& text)
{
    return MenuBarHost::textWidth(text);
}

// The rectangle of the pixels in area that differ from the colour.
QRect inkBox(const QImage& picture, const QRect& area, const QColor& background)
{
    // Starts as a null rectangle, which a union ignores, so the first differing pixel becomes the
    // whole box. An area without ink gives width and height 0. The comparison is exact: faint
    // antialiased edges count as ink too.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(vuskMenuBarPaint, BackgroundsOfTheStylesByPixels)
{
    // Tab 2 "bb" starts where tab 1 "a" ends, less the overlap of 6; button 2 one pixel after button 1.
    const int tab2 = 24 + tw(QStringLiteral("a")) - 6;
    // With a caption 8 pixels wide, tab 2 starts at 24 + 8 - 6 = 26 and button 2 at 12 + 8 + 1 =
    // 21.
    const int button2 = 13 + tw(QStringLiteral("a"));
    // The two frame rows of style 2 read the same spot in both buttons, 8 pixels in and 2 down, so
    // only the focus decides between grey and black. The outline rows of style 6 read x 0 and x
    // 93, because picture buttons repeat every 93 pixels.
    const struct
    {
        const char* name;
        int style;
        QPoint pixel;
        QColor expected;
    } cases[] = {
        {"command bar: white gradient at the top", 5, QPoint(150, 0), White},
        {"command bar: falling towards 128", 5, QPoint(150, 24), QColor(137, 137, 137)},
        {"command bar: black ends", 5, QPoint(0, 12), Black},
        {"flat buttons: button colour", 0, QPoint(3, 3), OleColor(OleColors::ButtonFace)},
        {"rounded buttons: white face", 2, QPoint(5, 12), White},
        {"rounded buttons: grey frame", 2, QPoint(button2 + 8, 2), QColor(128, 128, 128)},
        {"rounded buttons: the focus item framed black", 2, QPoint(8, 2), Black},
        {"pills: light yellow", 3, QPoint(4, 12), QColor(255, 255, 192)},
        {"picture buttons: outline", 6, QPoint(0, 10), QColor(200, 200, 200)},
        {"picture buttons: outline of the second", 6, QPoint(93, 10), QColor(200, 200, 200)},
        {"tabs: no base line under the selected tab", 1, QPoint(8, 24), OleColor(OleColors::ButtonFace)},
        {"tabs: base line under the others", 1, QPoint(tab2 + 14, 24), Black},
        {"tabs: base line to the right end", 1, QPoint(290, 24), Black},
    };
    for (const auto& c : cases) {
        MenuBarHost host(c.style, QStringLiteral("a,bb"));
        // The base line is interrupted under the selected tab only, so the tab rows need a known
        // selection: x 8 then lies under the selected tab and tab2 + 14 under the other one.
        if (c.style == 1)
            host.bar->setSelected(1);
        EXPECT_EQ(host.at(c.pixel.x(), c.pixel.y()), c.expected) << c.name;
    }
}

TEST(vuskMenuBarPaint, FileCardTabsInTheMainControlsColours)
{
    MenuBarHost host(4, QStringLiteral("Allgemein,Windows-Start,Windows-Shutdown"), QSize(400, 22));
    // A negative value is an OLE system colour: this one is 0x80000009, index 9, the caption text
    // colour. The next value is a plain colour with red in the lowest byte: 16752800 is 0xFFA0A0,
    // so red 160, green 160, blue 255.
    host.bar->setButtonColor(-2147483639);
    host.bar->setInactiveColor(16752800);
    host.bar->setSelected(2);
    // Each card is 24 plus its caption wide and overlaps the next by 6. With captions 50 and 80
    // wide, x2 is 68 and x3 is 68 + 24 + 80 - 6 = 166. Row 21, read below, is the last row of a
    // bar 22 high.
    const int x2 = 24 + tw(QStringLiteral("Allgemein")) - 6;
    const int x3 = x2 + 24 + tw(QStringLiteral("Windows-Start")) - 6;
    const QColor selected = OleColor(OleColors::CaptionText);
    const QColor inactive(160, 160, 255);
    EXPECT_EQ(host.at(8, 2), inactive);
    EXPECT_EQ(host.at(x2 + 8, 2), selected);
    EXPECT_EQ(host.at(x3 + 8, 2), inactive);
    // No base line under the selected card; one under the others and on to the right end.
    EXPECT_EQ(host.at(x2 + 20, 21), selected);
    EXPECT_EQ(host.at(8, 21), Black);
    EXPECT_EQ(host.at(395, 21), Black);
    EXPECT_FALSE(SaveScreenshot(host.bar, QStringLiteral("menubar-tabs")).isEmpty());
}

TEST(vuskMenuBarPaint, HotAndPressedLooks)
{
    // Says at which moment the pixel is read: after the pointer moved, between press and release,
    // or from inside the click handler.
    enum When { Hovered, Pressed, DuringTheEvent };
    const struct
    {
        const char* name;
        int style;
        When when;
        QPoint pixel;
        QColor expected;
    } cases[] = {
        {"flat hot", 0, Hovered, QPoint(3, 3), QColor(200, 200, 255)},
        {"flat hot outline", 0, Hovered, QPoint(1, 10), Black},
        {"flat pressed while its event runs", 0, DuringTheEvent, QPoint(3, 3), QColor(170, 170, 255)},
        {"command bar hot", 5, Hovered, QPoint(5, 5), QColor(170, 170, 255)},
        {"command bar pressed", 5, Pressed, QPoint(5, 5), QColor(210, 210, 255)},
        {"command bar pressed while its event runs", 5, DuringTheEvent, QPoint(5, 5), QColor(210, 210, 255)},
        {"rounded face hot, first row", 2, Hovered, QPoint(6, 3), White},
        {"rounded face hot, last row", 2, Hovered, QPoint(6, 22), QColor(133, 133, 133)},
        {"rounded face pressed, first row", 2, Pressed, QPoint(6, 3), QColor(127, 127, 127)},
        {"pill hot", 3, Hovered, QPoint(4, 12), QColor(255, 255, 128)},
        {"pill pressed", 3, Pressed, QPoint(4, 12), QColor(255, 255, 0)},
        {"picture button pressed", 6, Pressed, QPoint(3, 3), QColor(200, 200, 200)},
    };
    for (const auto& c : cases) {
        MenuBarHost host(c.style, QStringLiteral("Neu,Offen"));
        // Stays an invalid colour until a reading is made. If the click handler never ran, the
        // comparison below would therefore fail instead of passing unnoticed.
        QColor seen;
        if (c.when == DuringTheEvent)
            host.onClick = [&](int) { seen = host.at(c.pixel.x(), c.pixel.y()); };
        // The move has to come before the press, so that the hovered look is read while no button
        // is down. Point 10, 10 lies in the first item, as do the pixels read.
        QTest::mouseMove(host.bar, QPoint(10, 10));
        if (c.when == Hovered)
            seen = host.at(c.pixel.x(), c.pixel.y());
        host.press(10, 10);
        if (c.when == Pressed)
            seen = host.at(c.pixel.x(), c.pixel.y());
        host.release(10, 10);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(vuskMenuBarPaint, DisabledItemsHaveAGreyCaptionAndAGreyedPicture)
{
    for (const bool disabled : {false, true}) {
        MenuBarHost host(0, QStringLiteral("ok#Speichern"));
        if (disabled)
            host.disabled.insert(1);
        // The disabled numbers live in the host and change without a call on the bar, so the bar
        // is told to paint again before its picture is read.
        host.bar->Refresh();
        const QRect caption(22, 3, tw(QStringLiteral("Speichern")), 18);
        const QRect picture(5, 5, 16, 16);
        EXPECT_NEAR(Darkest(host.bar->Picture(), caption), disabled ? 128 : 0, 8); // ink of antialiased text
        // One comparison covers both runs: an enabled picture must have a pixel darker than 120, a
        // disabled one must have none.
        EXPECT_EQ(Darkest(host.bar->Picture(), picture) >= 120, disabled);
        // Never hot, whatever the pointer does.
        QTest::mouseMove(host.bar, QPoint(10, 10));
        EXPECT_EQ(host.bar->Hover(), !disabled);
    }
}

TEST(vuskMenuBarPaint, VerticalFileCardsTurnCaptionsAndPictures)
{
    MenuBarHost host(4, QStringLiteral("ok#Allgemein,error#Windows"), QSize(40, 300));
    host.bar->setSelected(1);
    const QImage picture = host.bar->Picture();
    const QColor fill = OleColor(OleColors::ButtonFace);
    // Caption plus 20 pixels of picture room. For a caption 60 long, r is 80: the ink is searched
    // in rows 12 to 71, while the picture starts at row 24 + 80 - 25 = 79 and so cannot stretch
    // the box. Without any ink the check would compare 0 with 0 and fail.
    const int r = tw(QStringLiteral("Allgemein")) + 20;
    // The caption reads upwards: its ink is taller than wide.
    const QRect ink = inkBox(picture, QRect(2, 12, 30, r - 20), fill);
    EXPECT_GT(ink.height(), 2 * ink.width());
    // The picture is turned a quarter anticlockwise, masked on the card's colour.
    QImage expected(16, 16, QImage::Format_RGB32);
    // The fill must come before the icon, whose transparent pixels leave it showing. QImage
    // equality also compares the format, so the bar's picture has to be RGB32 like this one.
    expected.fill(fill);
    vuskIcon icons;
    icons.Paint(expected, 0, 0, icons.IconNr(QStringLiteral("ok")), 5);
    EXPECT_EQ(picture.copy(13, 24 + r - 25, 16, 16), expected);
    EXPECT_FALSE(SaveScreenshot(host.bar, QStringLiteral("menubar-vertical-tabs")).isEmpty());
}

TEST(vuskMenuBarPaint, InputFieldsAndScreenshots)
{
    MenuBarHost host(0, QStringLiteral("$date:von,$eval:wert"), QSize(300, 25));
    const int h = 20;
    // The date field's drop button: grey face, black outline, a dark triangle inside.
    EXPECT_EQ(host.at(100 - 13, 3), Black);
    EXPECT_EQ(host.at(100 - 12, 5), QColor(192, 192, 192));
    // The date field is 100 wide and its drop button sits at the right end. The area starts at x
    // 88 and y 4, inside the black outline at 87 and 3, which would otherwise pass for the
    // triangle.
    EXPECT_LT(Darkest(host.bar->Picture(), QRect(100 - 12, 4, 11, h - 2)), 64);
    // The rating: white box, six grey bars.
    EXPECT_EQ(host.at(101, 5), White);
    // The rating begins at 100, after the date field. Its bars are 7 apart, so index 5 is the
    // sixth: 100 + 12 + 35 + 2 = 149.
    EXPECT_EQ(host.at(100 + 12 + 7 * 5 + 2, h - 1), QColor(128, 128, 128));

    MenuBarHost command(5, QStringLiteral("newfile#Neu,sync#Jetzt Synchronisieren,-,>,question#Hilfe"), QSize(500, 28));
    EXPECT_FALSE(SaveScreenshot(command.bar, QStringLiteral("menubar-command")).isEmpty());
    MenuBarHost wizard(2, QStringLiteral("newfile#Neu,edit#Bearbeiten,-,delete#Löschen"), QSize(70, 260));
    wizard.bar->setButtonColor(OleColors::White);
    wizard.bar->setSelected(2);
    EXPECT_FALSE(SaveScreenshot(wizard.bar, QStringLiteral("menubar-vertical-buttons")).isEmpty());
    MenuBarHost styles(3, QStringLiteral("ok#Speichern#v,#Filter#|v,-,web#Adresse"), QSize(400, 25));
    EXPECT_FALSE(SaveScreenshot(styles.bar, QStringLiteral("menubar-pills")).isEmpty());
    EXPECT_FALSE(SaveScreenshot(host.bar, QStringLiteral("menubar-fields")).isEmpty());
}
