#pragma once

#include "SheetClicks.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "dialogs/QtSyncDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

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

// The whole file as UTF-8 text.
inline QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The data files a run left in an exchange folder: every file below it but the index.
inline QStringList dataFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.endsWith(QStringLiteral("/index.dat")))
            files << file;
    }
    return files;
}

// The middle of a row's text, scrolled into view first, in pixels of the sheet's drawing surface.
inline QPoint rowPoint(vuskSheet& sheet, qint32 pos)
{
    sheet.EnsureVisible(pos);
    sheet.Refresh();
    QApplication::processEvents();
    return SheetClicks::textPoint(&sheet, pos);
}

// A click on an item of a menu bar, a little inside its left edge.
inline void clickItem(vuskMenuBar* bar, int id)
{
    const int y = bar->height() / 2;
    for (int x = 0; x < bar->width(); ++x) {
        if (bar->ItemAt(x, y) == id) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x + 5, y));
            return;
        }
    }
    ADD_FAILURE() << "no item " << id;
}
