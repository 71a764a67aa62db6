/*
 * Checks the menu bar's measuring, hit testing, menu text, input fields and stored properties
 * without reading pixels. The menu text drives it all: items are separated by commas and numbered
 * from 1, and separators and the ">" mark take a number too. Widths, hit areas and fields are
 * derived from that text together with the style and the size of the bar. Caption widths are
 * measured at run time, so the expected sums hold for whatever font is in use.
 */
#include "MenuBarHost.h"

#include "controls/draw/OleColor.h"

#include <QLineEdit>

namespace {

int tw(const char* text)
{
    return MenuBarHost::textWidth(QString::fromUtf8(text));
}

} // namespace

TEST(vuskMenuBar, MenuWidthFollowsTheMarginsWidthsAndGapsOfEachStyle)
{
    // The shape decides the direction: the bar 400 by 25 runs across, the one 60 by 300 runs down,
    // and MenuWidth then adds up heights.
    const QSize wide(400, 25);
    const QSize tall(60, 300);
    // Widths are sums along the bar. Two tabs give 24 + a - 6 and 24 + b - 6, so the overlap is
    // taken off after the last one as well. An empty or hidden caption beside a picture gives back
    // 4 pixels in the button styles: 12 + 16 - 4 + 1 = 25. Input fields have no gap: 55 + 100 +
    // 100 = 255. Rounded buttons running down take 52 each and a separator 22, together 126.
    const struct
    {
        const char* name;
        int style;
        const char* menu;
        QSize size;
        int expected;
    } cases[] = {
        {"empty", 0, "", wide, 0},
        {"empty command bar", 5, "", wide, 1},
        {"buttons and separator", 0, "a,-,b", wide, (12 + tw("a") + 1) + 10 + (12 + tw("b") + 1)},
        {"command bar starts at 1", 5, "Neu", wide, 1 + 12 + tw("Neu") + 1},
        {"tabs overlap by 6", 1, "a,b", wide, 2 * 24 + tw("a") + tw("b") - 12},
        {"file cards with a picture", 4, "ok#Allgemein", wide, 24 + tw("Allgemein") + 20 - 6},
        {"picture buttons 93 apart", 6, "a,b,c", wide, 3 * 93},
        {"picture room and extra", 0, "ok#Speichern#v", wide, 12 + tw("Speichern") + 16 + 12 + 1},
        {"empty caption with picture", 0, "ok#", wide, 12 + 16 - 4 + 1},
        {"empty caption in a tab", 1, "ok#", wide, 24 + 16 - 6},
        {"hidden caption with picture", 3, "ok#(Hilfe)", wide, 12 + 12 + 1},
        {"hidden caption without picture", 0, "(Hilfe)", wide, 12 + 1},
        {"input fields", 0, "$eval:k,$text:n,$date:d", wide, 55 + 100 + 100},
        {"right group adds nothing", 6, "a,>,b", wide, 2 * 93},
        {"vertical rounded buttons", 2, "a,-,b", tall, 52 + 22 + 52},
        {"vertical pills", 3, "a,-", tall, 27 + 22},
    };
    for (const auto& c : cases) {
        MenuBarHost host(c.style, QString::fromUtf8(c.menu), c.size);
        EXPECT_EQ(host.bar->MenuWidth(), c.expected) << c.name;
        EXPECT_EQ(host.bar->Vertical(), c.size == tall) << c.name;
    }
}

TEST(vuskMenuBar, TheRightGroupIsPlacedFromTheRightEndFirstListedRightmost)
{
    // Style 6 items are 88 pixels wide and 93 apart; a bar 400 wide.
    const struct
    {
        const char* menu;
        QList<QPair<int, int>> idAtX; // along-bar point and the id found there
    } cases[] = {
        {"a,>,b,c", {{5, 1}, {88, 1}, {310, 3}, {395, 3}, {220, 4}, {200, 0}, {398, 0}}},
        {">,a,b", {{310, 2}, {220, 3}, {5, 0}}},
        {"a,-,b", {{5, 1}, {92, 0}, {100, 0}, {105, 3}}},
    };
    for (const auto& c : cases) {
        MenuBarHost host(6, QString::fromUtf8(c.menu), QSize(400, 50));
        for (const auto& [x, id] : c.idAtX)
            EXPECT_EQ(host.bar->ItemAt(x, 10), id) << c.menu << " at " << x;
        EXPECT_EQ(host.bar->ItemAt(5, 48), 0) << "below the items";
    }
}

TEST(vuskMenuBar, MembersOfTheMenuText)
{
    MenuBarHost host(0, QStringLiteral("a,b,c"));
    EXPECT_EQ(host.bar->Count(), 3);
    host.bar->SetItem(2, QStringLiteral("X"));
    EXPECT_EQ(host.bar->Menu(), QStringLiteral("a,X,c"));
    // An empty text removes the item along with its comma instead of leaving an empty one behind.
    host.bar->SetItem(3, QString());
    EXPECT_EQ(host.bar->Menu(), QStringLiteral("a,X"));
    EXPECT_EQ(host.bar->MenuItem(2), QStringLiteral("X"));

    host.bar->setMenu(QStringLiteral("$text:name,$eval:wert,ok#Suchen,$text:ort"));
    // Fields are reached by their item number, not by a count of fields: the button in third place
    // has none and gives null, and "ort" is number 4. The assertion stops the test before the
    // pointer is used.
    ASSERT_NE(host.bar->Text1(1), nullptr);
    EXPECT_EQ(host.bar->Text1(3), nullptr);
    host.bar->Text1(1)->setText(QStringLiteral("Müller"));
    host.bar->Text1(4)->setText(QStringLiteral("Bern"));
    EXPECT_EQ(host.bar->GetValue(QStringLiteral("name")), QStringLiteral("Müller"));
    EXPECT_EQ(host.bar->GetValue(QStringLiteral("ort")), QStringLiteral("Bern"));
    // Field names are case-sensitive, and an unknown name gives an empty value.
    EXPECT_EQ(host.bar->GetValue(QStringLiteral("Name")), QString());
    EXPECT_TRUE(host.bar->Text1(1)->isVisible());
    EXPECT_FALSE(host.bar->Text1(2)->isVisible()); // the rating keeps its value hidden

    // Writing the text replaces the fields and puts the focus item back to 1, keeping Selected.
    host.bar->setSelected(2);
    host.bar->setMenu(QStringLiteral("a,b"));
    EXPECT_EQ(host.bar->Text1(1), nullptr);
    EXPECT_EQ(host.bar->FocusItem(), 1);
    EXPECT_EQ(host.bar->Selected(), 2);
}

TEST(vuskMenuBar, ButtonColourKeepsTheStyleDefaultAsDefault)
{
    MenuBarHost host(2, QStringLiteral("a"));
    EXPECT_EQ(host.bar->ButtonColor(), OleColors::White);
    // Setting the very colour the style has by default must not pin it, or the switch to style 0
    // would keep white.
    host.bar->setButtonColor(OleColors::White);
    EXPECT_EQ(host.bar->ButtonColor(), OleColors::White);
    host.bar->setStyle(0);
    EXPECT_EQ(host.bar->ButtonColor(), OleColors::ButtonFace); // stored as "default", not as white

    // A colour that differs from the style's default is kept through a change of style.
    host.bar->setButtonColor(OleColors::Rgb(1, 2, 3));
    host.bar->setStyle(2);
    EXPECT_EQ(host.bar->ButtonColor(), OleColors::Rgb(1, 2, 3));
}

TEST(vuskMenuBar, StoredPropertiesLoadWithTheFormRules)
{
    const struct
    {
        const char* name;
        QVariantHash properties;
        int style;
        int selected;
    } cases[] = {
        {"no style stored", {{QStringLiteral("Menu"), QStringLiteral("Allgemein,Windows-Start")}}, 1, 1},
        {"file cards", {{QStringLiteral("Menu"), QStringLiteral("a,b")}, {QStringLiteral("Style"), 4}}, 4, 1},
        {"command bar", {{QStringLiteral("Menu"), QStringLiteral("a,b")}, {QStringLiteral("Style"), 5}}, 5, 0},
    };
    for (const auto& c : cases) {
        // The host starts with style 0 and no menu, so the style 1 expected where none is stored
        // can only come from reading. Styles 1 and 4 then have their first tab selected although
        // no selection is stored; style 5 has none.
        MenuBarHost host(0, QString());
        host.bar->ReadProperties(c.properties);
        EXPECT_EQ(host.bar->Style(), c.style) << c.name;
        EXPECT_EQ(host.bar->Selected(), c.selected) << c.name;
        EXPECT_EQ(host.bar->Menu(), c.properties.value(QStringLiteral("Menu")).toString()) << c.name;
        EXPECT_EQ(host.bar->BackColor(), OleColors::ButtonFace) << c.name;
    }
    MenuBarHost host(0, QString());
    host.bar->ReadProperties({{QStringLiteral("Style"), 4},
                              {QStringLiteral("ButtonColor"), -2147483639},
                              {QStringLiteral("InactiveColor"), 16752800}});
    EXPECT_EQ(host.bar->ButtonColor(), OleColors::CaptionText);
    EXPECT_EQ(host.bar->InactiveColor(), OleColors::Rgb(160, 160, 255));
}
