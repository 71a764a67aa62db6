/*
 * Gives menu bar tests a real window whose bar reports into plain data. The constructor connects
 * its handlers before it sets style and menu, so whatever the bar asks during set-up already finds
 * an answer; a test can fill the sets, dropEffect and onClick only afterwards. The test then sends
 * mouse input in bar coordinates and reads the events or the painted pixels.
 */
#pragma once

#include "controls/vuskMenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QSet>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// A window holding one menu bar at (10, 10), answering its questions from sets and logging its events.
struct MenuBarHost
{
    QWidget window;
    vuskMenuBar* bar = new vuskMenuBar(&window);
    QStringList events;
    QSet<int> disabled;
    QSet<int> selected; // style 5's CheckSelected answers
    int dropEffect = 0;
    std::function<void(int id)> onClick;

    static QFont pinnedFont()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8.25);
        return font;
    }
    static int textWidth(const QString& text)
    {
        // Measuring against an image rather than the screen ties the width to the image's
        // resolution.
        const QImage device(1, 1, QImage::Format_RGB32);
        return int(std::round(QFontMetricsF(pinnedFont(), &device).horizontalAdvance(text)));
    }

    explicit MenuBarHost(int style, const QString& menu, QSize size = QSize(300, 25))
    {
        window.setFont(pinnedFont());
        // Twenty more each way leaves a margin of 10 pixels around the bar: 300 x 25 gives a
        // window of 320 x 45.
        window.resize(size.width() + 20, size.height() + 20);
        window.move(100, 100);
        bar->setGeometry(10, 10, size.width(), size.height());
        const auto log = [this](const QString& name, int id, int shift, int x, int y) {
            events << QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(id).arg(shift).arg(x).arg(y);
        };
        QObject::connect(bar, &vuskMenuBar::Enabled, [this](int id, bool& enabled) {
            // The answer is only ever cleared, so an id outside the set keeps the value the bar
            // passed in.
            if (disabled.contains(id))
                enabled = false;
        });
        QObject::connect(bar, &vuskMenuBar::CheckSelected, [this](int id, bool& enable) {
            if (selected.contains(id))
                enable = true;
        });
        QObject::connect(bar, &vuskMenuBar::Click, [this, log](int id, int shift, int x, int y) {
            log(QStringLiteral("Click"), id, shift, x, y);
            // The event is logged first, so the callback already finds it in events; calling an
            // empty std::function would throw.
            if (onClick)
                onClick(id);
        });
        QObject::connect(bar, &vuskMenuBar::ClickMenu, [log](int id, int shift, int x, int y) {
            log(QStringLiteral("ClickMenu"), id, shift, x, y);
        });
        QObject::connect(bar, &vuskMenuBar::ClickIcon, [log](int id, int shift, int x, int y) {
            log(QStringLiteral("ClickIcon"), id, shift, x, y);
        });
        QObject::connect(
            bar, &vuskMenuBar::ContextMenu, [this](int id) { events << QStringLiteral("ContextMenu %1").arg(id); });
        QObject::connect(bar, &vuskMenuBar::DropFile, [this](const QString& file, int id) {
            events << QStringLiteral("DropFile %1 %2").arg(file).arg(id);
        });
        QObject::connect(bar, &vuskMenuBar::DropText, [this](const QString& text, int id) {
            events << QStringLiteral("DropText %1 %2").arg(text).arg(id);
        });
        QObject::connect(bar, &vuskMenuBar::DropFileEnabled, [this](int& effect) {
            events << QStringLiteral("DropFileEnabled");
            effect = dropEffect;
        });
        QObject::connect(bar, &vuskMenuBar::DropTextEnabled, [this](const QString& text, int& effect) {
            events << QStringLiteral("DropTextEnabled %1").arg(text);
            effect = dropEffect;
        });
        bar->setStyle(style);
        bar->setMenu(menu);
        window.show();
        // ASSERT macros return from the function and cannot be used in a constructor, so a window
        // that is not exposed is reported but the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~MenuBarHost()
    {
        // Members die in reverse order: onClick, the sets and events go before the window that
        // deletes the bar. Cutting the connections first keeps a late signal from reaching dead
        // members.
        QObject::disconnect(bar, nullptr, nullptr, nullptr);
        // Parking the pointer away from the window at (100, 100) keeps the next host from starting
        // under it.
        QCursor::setPos(QPoint(0, 0));
        QApplication::processEvents();
    }

    QColor at(int x, int y) const { return bar->Picture().pixelColor(x, y); }
    QPoint global(int x, int y) const { return bar->mapToGlobal(QPoint(x, y)); }
    void press(int x, int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(bar, button, modifiers, QPoint(x, y));
    }
    void
    release(int x, int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(bar, button, modifiers, QPoint(x, y));
    }
    void click(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        press(x, y, button);
        release(x, y, button);
    }
};
