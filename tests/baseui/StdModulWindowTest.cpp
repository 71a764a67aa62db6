/*
 * Checks how a window's place is turned into text and back, and how the ready state drives the
 * application's override cursor. RestoreWindowPosition() reads either four numbers or a state
 * word, and WindowPosition() writes the same form. The cursor calls work on program-wide state, so
 * that test removes its handler at the end.
 */
#include "base/ui/StdModulWindow.h"
#include "base/StdModulValues.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace StdModul;

TEST(StdModulWindow, SaveAndRestoreNormalPosition)
{
    QWidget window;
    // The order is left, right, top, bottom, at 15 units to a pixel: 1500 and 16500 give x from
    // 100 to 1100, 3000 and 10500 give y from 200 to 700, hence a size of 1000 by 500.
    RestoreWindowPosition(&window, "1500,16500,3000,10500");
    EXPECT_EQ(window.pos(), QPoint(100, 200));
    EXPECT_EQ(window.frameGeometry().size(), QSize(1000, 500));
    EXPECT_EQ(WindowPosition(&window), "1500,16500,3000,10500");

    // the default text with its blanks reads the same way
    RestoreWindowPosition(&window, "1536, 13824, 1152, 10368");
    // Fractions are rounded: 1536 / 15 is 102.4 and gives 102, 1152 / 15 is 76.8 and gives 77.
    EXPECT_EQ(window.pos(), QPoint(102, 77));
}

TEST(StdModulWindow, MaximizedAndMinimized)
{
    QWidget window;
    window.show();
    RestoreWindowPosition(&window, "Maximized");
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(WindowPosition(&window), "Maximized");

    window.showMinimized();
    EXPECT_EQ(WindowPosition(&window), "Minimized");
    const QPoint place = window.pos();
    RestoreWindowPosition(&window, "Minimized"); // never restored minimised, not moved
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.pos(), place);

    RestoreWindowPosition(&window, ""); // nothing
    EXPECT_FALSE(window.isMinimized());
}

TEST(StdModulWindow, DefaultPositionFollowsTheScreen)
{
    const QSize pixels = QGuiApplication::primaryScreen()->size();
    // Without a window the default text is given, worked out from the screen size at 15 units to a
    // pixel.
    EXPECT_EQ(WindowPosition(nullptr), DefaultWindowPositionText(pixels * 15));
}

TEST(StdModulWindow, ReadyCursor)
{
    InstallReadyCursor();
    SetReadyCursor(false);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt stacks override cursors. A second one pushed here would still be there after the single
    // SetReadyCursor(true) below.
    SetReadyCursor(false); // still one hourglass
    SetReadyCursor(true);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetReadyCursor(true);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetReadyCursorHandler(nullptr);
}
