// The main window worked with the keyboard alone: Tab reaches the tabs, the command bar and the list, each
// shows where the keyboard is, arrows and Enter act there, and the list's rows open with Enter.
#include "AppFixture.h"
#include "controls/MenuText.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "app/SyncStartList.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QTest>

namespace {

// The installation a first start made, with A's configuration in the start list.
struct KeyWorld
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;

    KeyWorld()
    {
        {
            SyncForm first;
            EXPECT_FALSE(first.FormLoad().has_value());
        }
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
        a->write(QStringLiteral("Bericht.txt"), "Zahlen\n");
        SyncStartList list;
        list.Add(vuskSyncModule::CompactConfigPath(a->config), 0);
    }
};

struct KeyWindow : KeyWorld
{
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    KeyWindow()
    {
        AppWorld::commandLine({});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Tab until the widget has the focus; false when a whole round did not reach it.
    bool tabTo(QWidget* wanted)
    {
        for (int i = 0; i < 12 && QApplication::focusWidget() != wanted; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Tab);
        return QApplication::focusWidget() == wanted;
    }
    void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

} // namespace

TEST(SyncKeyboard, TabArrowsAndEnterReachEveryCommandWithAVisibleFocus)
{
    KeyWindow w;
    vuskSheet& sheet = *w.control.vuskSheet1;

    // The start page: the row is chosen with the arrows and opened with Enter.
    ASSERT_TRUE(w.tabTo(&sheet));
    w.key(Qt::Key_Down);
    ASSERT_EQ(sheet.SelectedIndex(), 1);
    SaveScreenshot(&w.form, QStringLiteral("sync-keys-start-page"));
    w.key(Qt::Key_Return);
    ASSERT_EQ(w.control.Parameter(), w.a->config);

    // The command bar: the keyboard's item is framed; Right and Enter run "Jetzt Synchronisieren".
    vuskMenuBar& commands = *w.control.vuskMenuBar1;
    const QImage unfocused = commands.grab().toImage();
    ASSERT_TRUE(w.tabTo(&commands));
    EXPECT_NE(commands.grab().toImage(), unfocused);
    SaveScreenshot(&w.form, QStringLiteral("sync-keys-command-bar"));
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.control.LastCommand(), QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    // The tabs: Right chooses the next one, which shows its view; the chosen tab is framed.
    vuskMenuBar& tabs = *w.control.vuskMenuBar2;
    ASSERT_TRUE(w.tabTo(&tabs));
    const int before = tabs.Selected();
    w.key(Qt::Key_Right);
    EXPECT_EQ(tabs.Selected(), before + 1);
    EXPECT_EQ(w.control.LastCommand(), QStringLiteral("*restore"));
    SaveScreenshot(&w.form, QStringLiteral("sync-keys-tabs"));

    // "Protokoll", then the command bar's "Filter" by keys opens its menu.
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.control.ViewState(), SyncView::Protocol);
    ASSERT_TRUE(w.tabTo(&commands));
    PopupSeen seen;
    answerPopup(seen);
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Return);
    EXPECT_EQ(seen.menu, QStringLiteral("menu_filter"));
}

TEST(SyncKeyboard, TheStartListShowsItsFocusAndTheBarStepsAsItIsSeen)
{
    KeyWindow w;
    vuskSheet& sheet = *w.control.vuskSheet1;
    vuskMenuBar& commands = *w.control.vuskMenuBar1;

    // The list with the keyboard frames its row; without it the same row has no frame.
    ASSERT_TRUE(w.tabTo(&sheet));
    w.key(Qt::Key_Down);
    ASSERT_EQ(sheet.SelectedIndex(), 1);
    const QImage focused = sheet.grab().toImage();
    SaveScreenshot(&w.form, QStringLiteral("sync-start-list-focus"));
    ASSERT_TRUE(w.tabTo(&commands));
    EXPECT_NE(sheet.grab().toImage(), focused);

    // Right walks the bar left to right as drawn, into the right-hand group too.
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
        walked.append(MenuText::Split(commands.MenuItem(commands.FocusItem())).caption);
        w.key(Qt::Key_Right);
    }
    EXPECT_EQ(walked,
              (QStringList{QStringLiteral("Neu"),
                           QStringLiteral("Öffnen"),
                           QStringLiteral("Einstellungen"),
                           QStringLiteral("Hilfe")}));
    SaveScreenshot(&w.form, QStringLiteral("sync-start-bar-right-end"));
}
