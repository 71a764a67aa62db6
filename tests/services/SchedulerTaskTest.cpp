/*
 * Tests how UpdateTask turns the texts for days and time into trigger fields and fills in the rest
 * of a task. The first two tests give a trigger recognisable old values, update the task and
 * compare. They read the result through stored(), which loads a fresh list from the task files, so
 * it counts what was written and not what the object remembers. The last test goes on to the
 * account, the status and the effect of Save on the timers.
 */
#include "SchedulerFixture.h"

#include "platform/UserAccount.h"

#include <QFile>

using SchedulerTaskTest = SchedulerFixture;

TEST_F(SchedulerTaskTest, UpdateTaskReadsTheTimeText)
{
    struct Case
    {
        const char* time;
        QTime expected;
    };
    // Hours wrap at 24 and minutes at 60, each by itself: 25:70 gives 25 - 24 = 1 and 70 - 60 =
    // 10, so 1:10 and not 2:10. Seconds are ignored, blanks inside a number are dropped, text
    // without a number counts as 0, and 7.6 is rounded to hour 8.
    const Case cases[] = {
        {"7", QTime(7, 0)},
        {"7:5", QTime(7, 5)},
        {"18:30:15", QTime(18, 30)},
        {"23:59", QTime(23, 59)},
        {"24:00", QTime(0, 0)},
        {"25:70", QTime(1, 10)},
        {"abc", QTime(0, 0)},
        {" 1 2 : 0 7", QTime(12, 7)},
        {"7.6", QTime(8, 0)},
        {"", QTime(9, 9)},
    };
    Schedule schedule;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The distance from the start of the array is the row number, which gives T0 to T9.
        const QString name = QStringLiteral("T") + QString::number(&c - cases);
        const auto task = schedule.CreateTask(name);
        ASSERT_TRUE(task);
        const auto trigger = task->Triggers().Add();
        // Old values that only the row with the empty time may keep.
        trigger->setBeginDay(QDate(2020, 1, 1));
        trigger->setStartTime(QTime(9, 9));
        ASSERT_TRUE(task->UpdateTask(QStringLiteral("/bin/true"), QString(), QString(), QString::fromUtf8(c.time)))
            << task->LastError.toStdString();
        const auto back = stored(name)->Triggers().Item(1);
        EXPECT_EQ(back->StartTime(), c.expected);
        // A time text also moves the start day to today; *c.time is zero for the empty text, which
        // leaves day and time alone.
        EXPECT_EQ(back->BeginDay(), *c.time ? QDate::currentDate() : QDate(2020, 1, 1));
    }

    // A negative hour gives no time of day: refused before anything changes.
    const auto task = schedule.CreateTask(QStringLiteral("negative"));
    task->Triggers().Add();
    EXPECT_FALSE(
        task->UpdateTask(QStringLiteral("/bin/true"), QString(), QStringLiteral("*"), QStringLiteral("-1:00")));
    EXPECT_EQ(task->LastErrorNumber, TaskError::InvalidArgument);
    EXPECT_EQ(task->ApplicationName(), QString());
}

TEST_F(SchedulerTaskTest, UpdateTaskReadsTheDayText)
{
    struct Case
    {
        const char* days;
        qint32 type;
        qint32 mask; // weekly: the day mask; daily: the day interval
    };
    // Sunday is bit 0 and Saturday bit 6: MoMiFr is 2 + 8 + 32 = 42, and "So, Sa" is 1 + 64 = 65
    // whatever the order or separator. Names must match in case, so "mo" sets no bit but still
    // makes the trigger weekly. The star means daily with an interval of 1.
    const Case cases[] = {
        {"*", 1, 1},
        {"MoMiFr", 2, 42},
        {"MoDiMiDoFrSaSo", 2, 127},
        {"mo", 2, 0},
        {"So, Sa", 2, 65},
        {"", 3, 0}, // the type the trigger had
    };
    Schedule schedule;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const QString name = QStringLiteral("D") + QString::number(&c - cases);
        const auto task = schedule.CreateTask(name);
        const auto trigger = task->Triggers().Add();
        // A monthly start on days 1 and 15, bits 0 and 14, lets the row with the empty text show
        // that type and days survive.
        trigger->setTriggerType(3);
        trigger->setMonthlyDate_Day(0x4001);
        trigger->setMonthlyDate_Months(0xfff);
        ASSERT_TRUE(task->UpdateTask(QStringLiteral("/bin/true"), QString(), QString::fromUtf8(c.days), QString()));
        const auto back = stored(name)->Triggers().Item(1);
        ASSERT_EQ(back->TriggerType(), c.type);
        // The types use the same words of the record, so the type decides which accessor gives a
        // meaningful value.
        if (c.type == 1) {
            EXPECT_EQ(back->Daily_Interval(), c.mask);
        } else if (c.type == 2) {
            EXPECT_EQ(back->Weekly_DaysOfTheWeek(), c.mask);
        } else {
            EXPECT_EQ(back->MonthlyDate_Day(), 0x4001);
        }
    }

    // The week interval is not touched: it is the day interval the record held.
    const auto task = schedule.CreateTask(QStringLiteral("interval"));
    const auto trigger = task->Triggers().Add();
    trigger->setDaily_Interval(3);
    ASSERT_TRUE(task->UpdateTask(QStringLiteral("/bin/true"), QString(), QStringLiteral("MoFr"), QString()));
    // Every 3 days has become every 3 weeks on Monday and Friday, because both intervals are the
    // same word.
    EXPECT_EQ(stored(QStringLiteral("interval"))->Triggers().Item(1)->Weekly_Interval(), 3);
}

TEST_F(SchedulerTaskTest, UpdateTaskSetsUpTheTaskForTheCurrentUser)
{
    Schedule schedule;
    const auto task = schedule.CreateTask(QStringLiteral("Daten"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Creator(), QStringLiteral("Tandrel"));
    EXPECT_EQ(task->GetAccountInfo(), QString());
    // The empty account text alone does not say why; the error number of that call does.
    EXPECT_EQ(task->LastErrorNumber, TaskError::AccountNotSet);
    EXPECT_EQ(task->status(), qint32(TaskStatus::NoValidTriggers));

    // Without triggers: everything but a time.
    ASSERT_TRUE(task->UpdateTask(QStringLiteral("/usr/bin/sync"),
                                 QStringLiteral("\"/home/u/a.sync\" -sync"),
                                 QStringLiteral("*"),
                                 QStringLiteral("7:00")));
    const auto back = stored(QStringLiteral("Daten"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ApplicationName(), QStringLiteral("/usr/bin/sync"));
    EXPECT_EQ(back->CommandLine(), QStringLiteral("\"/home/u/a.sync\" -sync"));
    // Replaces the shorter creator that CreateTask had set.
    EXPECT_EQ(back->Creator(), QStringLiteral("Tandrel Scheduler"));
    EXPECT_EQ(back->flags(), 8193);
    EXPECT_EQ(back->GetAccountInfo(), UserAccount::name());
    // The day and time texts change triggers that exist; they do not add one.
    EXPECT_EQ(back->Triggers().Count(), 0);
    EXPECT_EQ(back->filename(), TaskScheduler::folder() + QStringLiteral("/Daten.job"));

    // Only the current user, and never a password.
    EXPECT_FALSE(task->SetAccountInfo(QStringLiteral("root-or-someone-else"), QStringLiteral("geheim")));
    EXPECT_EQ(task->LastErrorNumber, TaskError::AccessDenied);
    // The password is accepted with the user's own account but not kept, as the search through the
    // saved file shows.
    EXPECT_TRUE(task->SetAccountInfo(UserAccount::name(), QStringLiteral("geheim")));
    ASSERT_TRUE(task->Save());
    QFile file(task->filename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("geheim"));

    // Status and its text; what the timers cannot honour is said after a save that worked.
    const auto trigger = task->Triggers().Add();
    trigger->setDaily_Interval(2);
    ASSERT_TRUE(task->Save());
    // LastError can hold a note after success, so only the return value tells a failure.
    EXPECT_TRUE(task->LastError.contains(QStringLiteral("alle 2 Tage"))) << task->LastError.toStdString();
    EXPECT_EQ(task->status(), qint32(TaskStatus::Ready));
    // The status follows the flags of the object at once, without a save.
    task->setFlags(task->flags() | TaskDefinition::Disabled);
    EXPECT_EQ(task->status(), qint32(TaskStatus::Disabled));
    EXPECT_TRUE(task->StatusText().endsWith(QStringLiteral("deaktiviert wurde.\r\n")));
    EXPECT_EQ(TaskScheduler::statusText(0x12345), QString());

    // A copy elsewhere starts nothing.
    timers->uninstall(QStringLiteral("Daten"), task->LastError);
    // The timer was taken out just before, so one found after this save would have been installed
    // by it.
    const QString copy = TaskScheduler::folder() + QStringLiteral("/../Kopie.job");
    ASSERT_TRUE(task->Save(copy));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(timers->has(QStringLiteral("Daten")));
}
