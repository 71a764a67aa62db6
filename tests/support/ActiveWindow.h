#pragma once

#include <QTest>
#include <QWidget>

// Activates the widget's window and waits until it is the application's active window, the one keys and its
// default button's Enter reach. QTest::qWaitForWindowActive is no such wait for a dialog: it counts the
// dialog as active while its parent window still is, before the dialog itself has taken over (a busy
// machine shows the gap).
[[nodiscard]] inline bool waitForActiveWindow(QWidget* widget, int ms = 30000)
{
    widget->activateWindow();
    return QTest::qWaitFor([widget] { return widget->isActiveWindow(); }, ms);
}
