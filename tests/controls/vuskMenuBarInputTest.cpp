/*
 * Plays mouse, keyboard and drag input on a menu bar and compares the events it raises.
 * MenuBarHost takes a style number, a menu text and sometimes a size, and logs events as lines; a
 * click line holds the item number, a Shift mark and a point. Items are numbered by their place in
 * the comma-separated text, with the separator - and the group mark > counted too. Points are
 * pixels times 15, so a bar 25 high gives 375. The style decides when an item acts and whether
 * keys move the selected tab or a focus item.
 */
#include "MenuBarHost.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {

// Item widths follow their captions, so positions are worked out from the measured text; fixed
// pixels would depend on the font.
int tw(const QString& text)
{
    return MenuBarHost::textWidth(text);
}

} // namespace

TEST(vuskMenuBarInput, TabsActOnThePressAndButtonsOnTheRelease)
{
    MenuBarHost tabs(1, QStringLiteral("a,b,c"));
    // Left edge of the second tab. The event reports this edge times 15 as its x, not the place
    // where the mouse was pressed.
    const int x2 = 18 + tw(QStringLiteral("a"));
    tabs.press(x2 + 10, 10, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tabs.bar->Selected(), 2);
    EXPECT_EQ(tabs.events, QStringList{QStringLiteral("Click 2 1 %1 375").arg(x2 * 15)});
    tabs.release(x2 + 10, 10);
    // The tab has already acted on the press, so the release must add nothing.
    EXPECT_EQ(tabs.events.size(), 1);

    MenuBarHost buttons(2, QStringLiteral("a,b,c"));
    const int b2 = 13 + tw(QStringLiteral("a"));
    int selectedDuringTheEvent = -1;
    QColor faceDuringTheEvent;
    // Looks at the bar from inside the event, because Selected is back at 0 once release returns.
    buttons.onClick = [&](int) {
        selectedDuringTheEvent = buttons.bar->Selected();
        faceDuringTheEvent = buttons.at(b2 + 6, 3);
    };
    buttons.press(b2 + 8, 10);
    EXPECT_EQ(buttons.at(b2 + 6, 3), QColor(127, 127, 127)); // pressed
    EXPECT_TRUE(buttons.events.isEmpty());
    buttons.release(b2 + 8, 10);
    EXPECT_EQ(buttons.events, QStringList{QStringLiteral("Click 2 0 %1 375").arg(b2 * 15)});
    EXPECT_EQ(selectedDuringTheEvent, 2);
    EXPECT_EQ(faceDuringTheEvent, QColor(226, 226, 226)); // refreshed first, shown selected for the event
    EXPECT_EQ(buttons.bar->Selected(), 0);
}

TEST(vuskMenuBarInput, PartsOfAnItemAndTheReportedPoint)
{
    const int neu = tw(QStringLiteral("Neu"));
    // The reported point is a corner of the item, not the mouse position. 0 375 is the lower left
    // of an item at the left end, 900 0 the upper right in a bar 60 wide, and 4500 375 the lower
    // right in a bar 300 wide. The command bar gives 345 = (25 - 2) * 15. The same spot on an icon
    // raises ClickIcon in style 3 but Click in style 0.
    const struct
    {
        const char* name;
        int style;
        const char* menu;
        QSize size;
        QPoint point;
        QString expected;
    } cases[] = {
        {"caption of a drop item", 0, "#Neu#|v", QSize(300, 25), QPoint(5, 10), QStringLiteral("Click 1 0 0 375")},
        {"last 16 pixels of a drop item",
         0,
         "#Neu#|v",
         QSize(300, 25),
         QPoint(12 + neu + 12 - 4 - 2, 10),
         QStringLiteral("ClickMenu 1 0 0 375")},
        {"vertical bars have no drop part",
         2,
         "#Neu#|v",
         QSize(60, 200),
         QPoint(30, 50),
         QStringLiteral("Click 1 0 900 0")},
        {"icon of a pill", 3, "ok#Neu", QSize(300, 25), QPoint(8, 10), QStringLiteral("ClickIcon 1 0 0 375")},
        {"caption of a pill", 3, "ok#Neu", QSize(300, 25), QPoint(20, 10), QStringLiteral("Click 1 0 0 375")},
        {"icon elsewhere", 0, "ok#Neu", QSize(300, 25), QPoint(8, 10), QStringLiteral("Click 1 0 0 375")},
        {"command bar: 3 right, 2 up", 5, "Neu", QSize(300, 25), QPoint(8, 10), QStringLiteral("Click 1 0 60 345")},
        {"right group: lower right corner and the gap",
         0,
         "a,>,Neu",
         QSize(300, 25),
         QPoint(295, 10),
         QStringLiteral("Click 3 0 4500 375")},
        {"input field", 0, "$date:d", QSize(300, 25), QPoint(95, 10), QStringLiteral("Click 1 0 0 0")},
    };
    for (const auto& c : cases) {
        MenuBarHost host(c.style, QString::fromUtf8(c.menu), c.size);
        // A press and a release together have to yield exactly one event, as the whole log is
        // compared.
        host.click(c.point.x(), c.point.y());
        EXPECT_EQ(host.events, QStringList{c.expected}) << c.name;
    }
}

TEST(vuskMenuBarInput, RightReleaseAsksForTheContextMenu)
{
    MenuBarHost host(0, QStringLiteral("a,>,b"));
    host.click(5, 10, Qt::RightButton);
    // 150 lies between the left and the right group, so the event carries 0. The item b below is
    // number 3 because > counts.
    host.click(150, 10, Qt::RightButton);
    host.click(295, 10, Qt::RightButton);
    const QStringList expected = {
        QStringLiteral("ContextMenu 1"), QStringLiteral("ContextMenu 0"), QStringLiteral("ContextMenu 3")};
    EXPECT_EQ(host.events, expected);
}

TEST(vuskMenuBarInput, DisabledItemsNeverActAndTheWatchClearsTheHotItem)
{
    MenuBarHost host(0, QStringLiteral("Neu,Offen"));
    // A disabled item refuses hover as well as clicks; both are tried at the same point.
    host.disabled.insert(1);
    QTest::mouseMove(host.bar, QPoint(5, 10));
    EXPECT_FALSE(host.bar->Hover());
    host.click(5, 10);
    EXPECT_TRUE(host.events.isEmpty());

    // 13 pixels plus the caption is where the second item starts; 5 more is inside it.
    const int second = 13 + tw(QStringLiteral("Neu")) + 5;
    QTest::mouseMove(host.bar, QPoint(second, 10));
    EXPECT_TRUE(host.bar->Hover());
    // The watch is a child timer found by its object name, so renaming it breaks this lookup.
    const auto* watch = host.bar->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->interval(), 200);
    const QImage hot = host.bar->Picture();
    // The pointer leaves without a move reaching the bar.
    QCursor::setPos(host.global(150, 200));
    // The wait ends as soon as the watch, running every 200 ms, has noticed; ten seconds is just
    // the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.bar->Hover(); }, 10000));
    EXPECT_NE(host.bar->Picture(), hot);
    host.bar->Refresh();
    // Reference for the second round: once the pointer has left again, the watch has to bring back
    // exactly this picture with no Refresh from outside.
    const QImage normal = host.bar->Picture();
    QTest::mouseMove(host.bar, QPoint(second, 10));
    QCursor::setPos(host.global(150, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.bar->Picture() == normal; }, 10000));
}

TEST(vuskMenuBarInput, KeysMoveTabsAndTheFocusItem)
{
    // Tabs, styles 1 and 4, move Selected and raise Click with the point 0 0; they stop at the
    // ends and leave the focus item at 1. Styles 2, 3 and 5 move the focus item without an event,
    // and in style 3 Space then clicks it. Separators are skipped: in a,-,b Right goes from 1 to
    // 3.
    const struct
    {
        const char* name;
        int style;
        const char* menu;
        int selected;
        QList<Qt::Key> keys;
        int expectedSelected;
        // Given as a position in the menu text, so in a,b,>,c,d repeated Right visits 1, 2, 5, 4
        // and stays there.
        int expectedFocus;
        QStringList events;
    } cases[] = {
        {"tabs forward", 1, "a,b,c", 1, {Qt::Key_Right}, 2, 1, {QStringLiteral("Click 2 0 0 0")}},
        {"tabs at the end", 4, "a,b", 2, {Qt::Key_Right}, 2, 1, {}},
        {"tabs back", 4, "a,b", 2, {Qt::Key_Left}, 1, 1, {QStringLiteral("Click 1 0 0 0")}},
        {"tabs ignore up", 1, "a,b", 1, {Qt::Key_Down}, 1, 1, {}},
        {"buttons skip separators", 2, "a,-,b", 0, {Qt::Key_Right}, 0, 3, {}},
        {"and back", 2, "a,-,b", 0, {Qt::Key_Right, Qt::Key_Left}, 0, 1, {}},
        {"space clicks the focus item",
         3,
         "a,-,b",
         0,
         {Qt::Key_Right, Qt::Key_Space},
         0,
         3,
         {QStringLiteral("Click 3 0 0 0")}},
        {"enter in flat buttons does nothing", 0, "a,b", 0, {Qt::Key_Return, Qt::Key_Right}, 0, 1, {}},
        // The right group stands d, c from the right end inwards: Right goes a, b, d, c as seen.
        {"command bar into the right group", 5, "a,b,>,c,d", 0, {Qt::Key_Right, Qt::Key_Right}, 0, 5, {}},
        {"to the right end", 5, "a,b,>,c,d", 0, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 0, 4, {}},
        {"and back", 5, "a,b,>,c,d", 0, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}, 0, 5, {}},
    };
    for (const auto& c : cases) {
        MenuBarHost host(c.style, QString::fromUtf8(c.menu));
        // Must raise no event of its own, as the log is compared in full and some cases expect it
        // to be empty.
        host.bar->setSelected(c.selected);
        for (const Qt::Key key : c.keys)
            QTest::keyClick(host.bar, key);
        EXPECT_EQ(host.bar->Selected(), c.expectedSelected) << c.name;
        EXPECT_EQ(host.bar->FocusItem(), c.expectedFocus) << c.name;
        EXPECT_EQ(host.events, c.events) << c.name;
    }
    // Vertical bars step with Up and Down.
    MenuBarHost vertical(2, QStringLiteral("a,b"), QSize(60, 200));
    QTest::keyClick(vertical.bar, Qt::Key_Down);
    EXPECT_EQ(vertical.bar->FocusItem(), 2);
}

TEST(vuskMenuBarInput, RatingFieldToggleMarksByOffset)
{
    MenuBarHost host(0, QStringLiteral("Neu,$eval:wert"));
    const int x = 13 + tw(QStringLiteral("Neu"));
    // The field keeps its value in a line edit, reached by item number. The value has seven
    // characters: the question mark and six bars.
    QLineEdit* value = host.bar->Text1(2);
    ASSERT_NE(value, nullptr);
    // The steps share one host, so marks add up, and a second click on a bar takes its mark away.
    // The offsets fit bars 7 pixels wide from 12 on: (20 - 12) / 7 = 1 is the second bar and (53 -
    // 12) / 7 = 5 the sixth, while 54 would be a seventh. Counting from 0, bar n is character n +
    // 1, after the question mark.
    const struct
    {
        int offset;
        QString expected;
    } steps[] = {
        {5, QStringLiteral("?      ")},
        {20, QStringLiteral("? x    ")},
        {12, QStringLiteral("?xx    ")},
        {53, QStringLiteral("?xx   x")},
        {54, QStringLiteral("?xx   x")}, // past the sixth bar: nothing
        {55, QStringLiteral("?xx   x")},
        {20, QStringLiteral("?x    x")},
        {0, QStringLiteral("?x    x")}, // the box's own edge is not the field
    };
    for (const auto& s : steps) {
        host.click(x + s.offset, 10);
        EXPECT_EQ(value->text(), s.expected) << s.offset;
    }
    // The name after the colon in the menu text is the key for reading the value.
    EXPECT_EQ(host.bar->GetValue(QStringLiteral("wert")), QStringLiteral("?x    x"));
    // The question mark and bar 0 are drawn red.
    const int h = 20;
    EXPECT_EQ(host.at(x + 12 + 2, h), QColor(255, 0, 0));
    bool redMark = false;
    // The mark is a glyph whose pixels depend on the font, so an area is searched for one clearly
    // red pixel. The bar has a known spot and is compared directly.
    for (int y = 3; y < h; ++y)
        for (int dx = 2; dx < 10; ++dx)
            redMark |= host.at(x + dx, y).red() > 200 && host.at(x + dx, y).green() < 60;
    EXPECT_TRUE(redMark);
}

TEST(vuskMenuBarInput, DropsReachTheItemUnderThePoint)
{
    MenuBarHost host(0, QStringLiteral("a,b"));
    // A nonzero effect lets drags in; the end of the test sets 0 to have one refused.
    host.dropEffect = 1;
    const int onB = 13 + tw(QStringLiteral("a")) + 5;
    // A drag enters the bar, then drops; whether the drop was taken.
    const auto dropAt = [&](const QMimeData& data, int x) {
        // Entering is accepted even at x = 250, where there is no item; the place matters at the
        // drop. Move is offered as well, yet the bar has to settle on Copy.
        QDragEnterEvent enter(QPoint(x, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.bar, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(x, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.bar, &drop);
        return drop.isAccepted();
    };

    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/eins.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/zwei"))});
    EXPECT_TRUE(dropAt(files, onB));
    QMimeData text;
    text.setText(QStringLiteral("Notiz"));
    EXPECT_TRUE(dropAt(text, onB));
    // 250 is right of both items, so the drop is not taken: the log ends with the permission
    // question and no DropText follows.
    EXPECT_FALSE(dropAt(text, 250));

    // Permission is asked once per drag, so two files give one DropFileEnabled but a DropFile
    // each.
    const QStringList expected = {QStringLiteral("DropFileEnabled"),
                                  QStringLiteral("DropFile /tmp/eins.txt 2"),
                                  QStringLiteral("DropFile /tmp/zwei 2"),
                                  QStringLiteral("DropTextEnabled Notiz"),
                                  QStringLiteral("DropText Notiz 2"),
                                  QStringLiteral("DropTextEnabled Notiz")};
    EXPECT_EQ(host.events, expected);

    // A host that allows nothing refuses the drag.
    host.dropEffect = 0;
    QDragEnterEvent refused(QPoint(onB, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host.bar, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(vuskMenuBarInput, AHostMayRewriteTheBarInsideItsEvents)
{
    MenuBarHost host(5, QStringLiteral("error#Abbrechen"));
    // Replaces the menu while the bar is still handling a click on the old one, so the bar cannot
    // go on using the old items after raising the event.
    host.onClick = [&](int) { host.bar->setMenu(QStringLiteral("newfile#Neu,sync#Jetzt Synchronisieren")); };
    // A second change, made while the bar asks about item 2, which exists only after the click.
    // The test for Hilfe keeps it from repeating: SetItem may make the bar ask again from inside
    // this handler.
    QObject::connect(host.bar, &vuskMenuBar::Enabled, [&](int id, bool&) {
        if (id == 2 && !host.bar->Menu().contains(QLatin1String("Hilfe")))
            host.bar->SetItem(3, QStringLiteral("question#Hilfe"));
    });
    host.click(10, 10);
    EXPECT_EQ(host.bar->Menu(), QStringLiteral("newfile#Neu,sync#Jetzt Synchronisieren,question#Hilfe"));
    // This click sets the two-item menu again, and Enabled can add the third once more. The second
    // logged event shows that the bar still works after being rewritten.
    host.click(10, 10);
    EXPECT_EQ(host.events.size(), 2);
}
