#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "controls/vuskMenuBar.h"

// What a popup showed: its name and its visible entries with their enabled and checked states.
struct PopupSeen
{
    QString menu;
    QStringList entries;
};

// Answers the next popup menu: notes what it shows, then chooses the entry with that caption ("" closes it).
inline void answerPopup(PopupSeen& seen, const QString& choose = QString())
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        seen.menu = menu->objectName();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            seen.entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (grau)")) +
                                (action->isChecked() ? QStringLiteral(" (x)") : QString());
            if (action->text() == choose)
                chosen = action;
        }
        if (chosen)
            chosen->trigger();
        // The menu closes after its action; a popup closed without one is dismissed.
        menu->close();
    });
    poll->start(10);
}

// The middle of a bar item, found the way a person finds it: by looking along the bar.
inline QPoint itemPoint(const vuskMenuBar& bar, int id)
{
    const int y = bar.height() / 2;
    int first = -1;
    int last = -1;
    for (int x = 0; x < bar.width(); ++x) {
        if (bar.ItemAt(x, y) == id) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? QPoint(-1, -1) : QPoint((first + last) / 2, y);
}

// Clicks the bar item with this caption (the text after the item's "#") as a person does; false when the
// bar has no such item.
inline bool clickCaption(vuskMenuBar& bar, const QString& caption, Qt::KeyboardModifiers modifiers = {})
{
    for (int id = 1; id <= bar.Count(); ++id) {
        if (bar.MenuItem(id) != caption)
            continue;
        const QPoint at = itemPoint(bar, id);
        if (at.x() < 0)
            return false;
        QTest::mouseClick(&bar, Qt::LeftButton, modifiers, at);
        return true;
    }
    return false;
}
