/*
 * Checks which windows StdTask::CloseWindowByTitle() finds once WindowTitleRegistration is
 * attached to them. A window has to be visible, without an owner and of exactly the given title;
 * of several such windows the last activated one is closed. The result tells whether a window was
 * closed.
 */
#include "base/ui/WindowTitleRegistration.h"
#include "base/StdTask.h"
#include "support/FileClock.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WindowTitleRegistration, CloseWindowByTitleClosesAVisibleUnownedWindowOfExactlyThatTitle)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tandrel Scheduler"));
    WindowTitleRegistration::attach(&window);
    EXPECT_FALSE(StdTask::CloseWindowByTitle(QStringLiteral("Tandrel Scheduler"))); // not shown yet
    window.show();
    EXPECT_EQ(StdTask::GetWindowTitle(&window), QStringLiteral("Tandrel Scheduler"));
    // Upper and lower case count, so this finds nothing and leaves the window open.
    EXPECT_FALSE(StdTask::CloseWindowByTitle(QStringLiteral("tandrel scheduler")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(StdTask::CloseWindowByTitle(QStringLiteral("Tandrel Scheduler")));
    EXPECT_FALSE(window.isVisible());
    // Closing only hid the window; it still exists with its title, but is no longer found.
    EXPECT_FALSE(StdTask::CloseWindowByTitle(QStringLiteral("Tandrel Scheduler")));

    // A new title follows the window.
    window.show();
    // The title changes without a second attach(), so the registration has to follow it by itself.
    window.setWindowTitle(QStringLiteral("Neu"));
    EXPECT_FALSE(StdTask::CloseWindowByTitle(QStringLiteral("Tandrel Scheduler")));
    EXPECT_TRUE(StdTask::CloseWindowByTitle(QStringLiteral("Neu")));
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowTitleRegistration, HiddenAndOwnedWindowsAreNotFound)
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.show();
    // Its parent makes this dialog an owned window, which is skipped although it is visible. The
    // widget below has no owner but is never shown, so one call covers both reasons.
    QDialog owned(&owner);
    owned.setWindowTitle(QStringLiteral("Frage"));
    WindowTitleRegistration::attach(&owned);
    owned.show();
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("Frage"));
    WindowTitleRegistration::attach(&hidden);
    EXPECT_FALSE(StdTask::CloseWindowByTitle(QStringLiteral("Frage")));
    EXPECT_TRUE(owned.isVisible());
}

TEST(WindowTitleRegistration, OfTwoWindowsOnlyTheLastActivatedCloses)
{
    QWidget first, second;
    for (QWidget* w : {&first, &second}) {
        w->setWindowTitle(QStringLiteral("Sync"));
        WindowTitleRegistration::attach(w);
        w->show();
        // Lets the file clock move on after each window, so that the activation below falls on a
        // later time than the showing of either.
        ASSERT_TRUE(waitForNextFileTime());
    }
    // The second window was shown last; activating the first one shows that activation decides and
    // not the order of showing.
    QApplication::setActiveWindow(&first);
    EXPECT_TRUE(StdTask::CloseWindowByTitle(QStringLiteral("Sync")));
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
}
