/*
 * Checks the tray icon that StdSysTray installs for an owner window: its tip and menu, and what
 * clicks on it do to the owner. Install() creates a hidden form holding icon and menu; clicks
 * restore the owner or ask for its menu through methods that the owner may lack. Form and owner
 * are program-wide, so each test ends with Uninstall().
 */
#include "base/ui/StdSysTray.h"
#include "base/ui/StdFormSysTray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// Counts the calls that reach the owner. Q_INVOKABLE puts both methods into the meta-object, where
// they can be found by name; a plain QWidget does without them.
class TrayOwner : public QWidget
{
    Q_OBJECT

public:
    int menus = 0;
    int activations = 0;
    Q_INVOKABLE void SysTrayMenu() { ++menus; }
    Q_INVOKABLE void SysTrayActivate() { ++activations; }
};

// Emits the icon's own signal, so the reaction can be tested without a real click in a system
// tray.
void click(QSystemTrayIcon::ActivationReason reason)
{
    ASSERT_NE(StdSysTray::Form(), nullptr);
    ASSERT_NE(StdSysTray::Form()->icon(), nullptr);
    Q_EMIT StdSysTray::Form()->icon()->activated(reason);
}

} // namespace

TEST(StdSysTray, InstallShowsTheIconWithTheTipCutAt64Characters)
{
    TrayOwner owner;
    const QString tip = QString(70, u'x');
    StdSysTray::Install(&owner, tip);
    ASSERT_NE(StdSysTray::Form(), nullptr);
    EXPECT_FALSE(StdSysTray::Form()->isVisible());
    EXPECT_EQ(StdSysTray::Form()->windowTitle(), QStringLiteral("#"));
    QSystemTrayIcon* icon = StdSysTray::Form()->icon();
    ASSERT_NE(icon, nullptr);
    // Of the 70 characters given, the first 64 are kept.
    EXPECT_EQ(icon->toolTip(), QString(64, u'x'));
    EXPECT_FALSE(icon->icon().isNull());
    const QList<QAction*> items = StdSysTray::Form()->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), QStringLiteral("&Exit "));

    StdSysTray::Install(&owner, QStringLiteral("Tandrel")); // a second install replaces the first
    EXPECT_EQ(StdSysTray::Form()->icon()->toolTip(), QStringLiteral("Tandrel"));
    StdSysTray::Uninstall();
    EXPECT_EQ(StdSysTray::Form(), nullptr);
    EXPECT_EQ(StdSysTray::Owner(), &owner); // stays until the next install
}

TEST(StdSysTray, ClicksRestoreTheOwnerOrOpenItsMenu)
{
    TrayOwner owner;
    owner.show();
    owner.setWindowState(Qt::WindowMinimized);
    StdSysTray::Install(&owner, QStringLiteral("Tandrel"));

    // One double click both brings the window back from its minimised state and calls
    // SysTrayActivate() once.
    click(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(owner.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(owner.activations, 1);
    EXPECT_EQ(owner.menus, 0);

    // A hidden owner must come back as well, this time by a single click.
    owner.hide();
    click(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(owner.activations, 2);

    click(QSystemTrayIcon::Context);
    EXPECT_EQ(owner.menus, 1);
    EXPECT_EQ(owner.activations, 2);

    // The middle button is ignored: both counters below keep the values they had before it.
    click(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(StdSysTray::HandleMouse(516), 0); // right button pressed, not yet released
    EXPECT_EQ(StdSysTray::HandleMouse(512), 0);
    EXPECT_EQ(owner.menus, 1);
    EXPECT_EQ(owner.activations, 2);
    StdSysTray::Uninstall();
}

TEST(StdSysTray, AnOwnerWithoutTheMethodsIsStillRestored)
{
    // A plain QWidget has neither SysTrayMenu nor SysTrayActivate, so restoring the window must
    // not depend on them.
    QWidget owner;
    owner.show();
    owner.setWindowState(Qt::WindowMinimized);
    StdSysTray::Install(&owner, QString());
    click(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(owner.windowState() & Qt::WindowMinimized, Qt::WindowNoState);
    click(QSystemTrayIcon::Context); // no SysTrayMenu: nothing happens
    StdSysTray::Uninstall();
}

#include "StdSysTrayTest.moc"
