#pragma once

#include "controls/vuskButton.h"
#include "dialogs/QtSyncDialogs.h"

#include <QLineEdit>
#include <QTest>

// The real prompts installed for the runs of one test.
class InstalledDialogs
{
public:
    InstalledDialogs() { SyncDialogs::Install(&dialogs_); }
    ~InstalledDialogs() { SyncDialogs::Install(nullptr); }
    InstalledDialogs(const InstalledDialogs&) = delete;
    InstalledDialogs& operator=(const InstalledDialogs&) = delete;

private:
    QtSyncDialogs dialogs_;
};

// A click with the mouse in the middle of the button.
inline void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// Replaces the box's text by typing, as a user does.
inline void clearAndType(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}
