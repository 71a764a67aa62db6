#include "services/SchedulerTriggers.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A task object with triggers, as SchedulerTask holds them.
struct Triggers
{
    Triggers()
        : task(std::make_shared<SchedulerModule::TaskObject>())
    {
        list.Attach(task);
    }
    std::shared_ptr<SchedulerModule::TaskObject> task;
    SchedulerTriggers list;
};

QByteArray words(std::initializer_list<quint16> values)
{
    QByteArray out;
    for (quint16 v : values) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    return out;
}

QByteArray doubleWord(quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    return QByteArray(b, 4);
}

} // namespace

TEST(SchedulerTrigger, PropertiesWriteTheRecordAtItsOffsets)
{
    using T = SchedulerTrigger;
    struct Case
    {
        const char* member;
        qint32 type;
        std::function<void(T&)> write;
        std::function<bool(const T&)> readsBack;
        int offset;
        QByteArray bytes;
    };
    const QDate day(2026, 12, 13);
    const Case cases[] = {
        {"Daily_Interval",
         1,
         [](T& t) { t.setDaily_Interval(3); },
         [](const T& t) { return t.Daily_Interval() == 3; },
         36,
         words({3})},
        {"Weekly_DaysOfTheWeek",
         2,
         [](T& t) { t.setWeekly_DaysOfTheWeek(127); },
         [](const T& t) { return t.Weekly_DaysOfTheWeek() == 127; },
         38,
         words({127})},
        {"Weekly_Interval",
         2,
         [](T& t) { t.setWeekly_Interval(2); },
         [](const T& t) { return t.Weekly_Interval() == 2; },
         36,
         words({2})},
        {"MonthlyDate_Day",
         3,
         [](T& t) { t.setMonthlyDate_Day(0x40004001); },
         [](const T& t) { return t.MonthlyDate_Day() == 0x40004001; },
         36,
         doubleWord(0x40004001)},
        {"MonthlyDate_Months",
         3,
         [](T& t) { t.setMonthlyDate_Months(0x41); },
         [](const T& t) { return t.MonthlyDate_Months() == 0x41; },
         40,
         words({0x41})},
        {"MonthlyDOW_DaysOfTheWeek",
         4,
         [](T& t) { t.setMonthlyDOW_DaysOfTheWeek(2); },
         [](const T& t) { return t.MonthlyDOW_DaysOfTheWeek() == 2; },
         38,
         words({2})},
        {"MonthlyDOW_Months",
         4,
         [](T& t) { t.setMonthlyDOW_Months(0xfff); },
         [](const T& t) { return t.MonthlyDOW_Months() == 0xfff; },
         40,
         words({0xfff})},
        {"MonthlyDOW_Week",
         4,
         [](T& t) { t.setMonthlyDOW_Week(5); },
         [](const T& t) { return t.MonthlyDOW_Week() == 5; },
         36,
         words({5})},
        {"BeginDay",
         1,
         [&](T& t) { t.setBeginDay(day); },
         [&](const T& t) { return t.BeginDay() == day; },
         4,
         words({2026, 12, 13})},
        {"EndDay",
         1,
         [&](T& t) { t.setEndDay(day); },
         [&](const T& t) { return t.EndDay() == day; },
         10,
         words({2026, 12, 13})},
        {"StartTime",
         1,
         [](T& t) { t.setStartTime(QTime(18, 30, 15)); },
         [](const T& t) { return t.StartTime() == QTime(18, 30); },
         16,
         words({18, 30})},
        {"Duration",
         1,
         [](T& t) { t.setDuration(120); },
         [](const T& t) { return t.Duration() == 120; },
         20,
         doubleWord(120)},
        {"Interval",
         1,
         [](T& t) { t.setInterval(15); },
         [](const T& t) { return t.Interval() == 15; },
         24,
         doubleWord(15)},
        {"flags", 1, [](T& t) { t.setFlags(4); }, [](const T& t) { return t.flags() == 4; }, 28, doubleWord(4)},
        {"TriggerType",
         1,
         [](T& t) { t.setTriggerType(3); },
         [](const T& t) { return t.TriggerType() == 3; },
         32,
         doubleWord(3)},
        {"RandomInterval",
         1,
         [](T& t) { t.setRandomInterval(10); },
         [](const T& t) { return t.RandomInterval() == 10; },
         46,
         words({10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        Triggers triggers;
        const auto trigger = triggers.list.Add();
        trigger->setTriggerType(c.type);
        const QByteArray before = trigger->Record();
        c.write(*trigger);
        const QByteArray after = trigger->Record();
        ASSERT_EQ(after.size(), 48);
        EXPECT_EQ(after.mid(0, 2), words({48}));
        EXPECT_EQ(after.mid(c.offset, c.bytes.size()), c.bytes);
        // Nothing else of the record moved.
        EXPECT_EQ(after.left(c.offset), before.left(c.offset));
        EXPECT_EQ(after.mid(c.offset + c.bytes.size()), before.mid(c.offset + c.bytes.size()));
        EXPECT_TRUE(c.readsBack(*trigger));
        // The record reaches the task as it stands.
        ASSERT_TRUE(trigger->Update()) << trigger->LastError.toStdString();
        EXPECT_EQ(triggers.task->definition.triggers.at(0).toRecord(), after);
    }
}

TEST(SchedulerTrigger, TypedPropertiesRefuseOtherTriggerTypes)
{
    using T = SchedulerTrigger;
    struct Member
    {
        qint32 type;
        std::function<bool(const T&)> read;
        std::function<bool(T&)> write;
    };
    const Member members[] = {
        {1, [](const T& t) { return t.Daily_Interval().has_value(); }, [](T& t) { return t.setDaily_Interval(1); }},
        {2,
         [](const T& t) { return t.Weekly_DaysOfTheWeek().has_value(); },
         [](T& t) { return t.setWeekly_DaysOfTheWeek(1); }},
        {2, [](const T& t) { return t.Weekly_Interval().has_value(); }, [](T& t) { return t.setWeekly_Interval(1); }},
        {3, [](const T& t) { return t.MonthlyDate_Day().has_value(); }, [](T& t) { return t.setMonthlyDate_Day(1); }},
        {3,
         [](const T& t) { return t.MonthlyDate_Months().has_value(); },
         [](T& t) { return t.setMonthlyDate_Months(1); }},
        {4,
         [](const T& t) { return t.MonthlyDOW_DaysOfTheWeek().has_value(); },
         [](T& t) { return t.setMonthlyDOW_DaysOfTheWeek(1); }},
        {4,
         [](const T& t) { return t.MonthlyDOW_Months().has_value(); },
         [](T& t) { return t.setMonthlyDOW_Months(1); }},
        {4, [](const T& t) { return t.MonthlyDOW_Week().has_value(); }, [](T& t) { return t.setMonthlyDOW_Week(1); }},
    };
    Triggers triggers;
    const auto trigger = triggers.list.Add();
    for (qint32 type : {0, 1, 2, 3, 4, 7}) {
        trigger->setTriggerType(type);
        for (const Member& m : members) {
            if (m.type == type)
                continue;
            const QByteArray before = trigger->Record();
            trigger->LastErrorNumber = 0;
            EXPECT_FALSE(m.read(*trigger));
            EXPECT_EQ(trigger->LastErrorNumber, 0x80040001u);
            trigger->LastErrorNumber = 0;
            EXPECT_FALSE(m.write(*trigger));
            EXPECT_EQ(trigger->LastErrorNumber, 0x80040001u);
            EXPECT_EQ(trigger->LastError, QStringLiteral("Invalid trigger type"));
            EXPECT_EQ(trigger->Record(), before);
        }
    }
}

TEST(SchedulerTrigger, TypeChangesKeepTheWordsAndMasksOverflow)
{
    Triggers triggers;
    const auto trigger = triggers.list.Add();
    // A new trigger's flags are 0 in its record and reach the task at its Update.
    EXPECT_EQ(trigger->flags(), 0);
    EXPECT_EQ(triggers.task->definition.triggers.at(0).flags, quint32(TaskTrigger::Disabled));
    ASSERT_TRUE(trigger->Update());
    EXPECT_EQ(triggers.task->definition.triggers.at(0).flags, 0u);

    trigger->setTriggerType(2);
    ASSERT_TRUE(trigger->setWeekly_Interval(3));
    EXPECT_FALSE(trigger->Daily_Interval().has_value());
    trigger->setTriggerType(1);
    EXPECT_EQ(trigger->Daily_Interval(), 3) << "the day interval is the week interval the record held";

    trigger->setTriggerType(2);
    ASSERT_TRUE(trigger->setWeekly_DaysOfTheWeek(127));
    EXPECT_FALSE(trigger->setWeekly_DaysOfTheWeek(32768));
    EXPECT_EQ(trigger->LastErrorNumber, SchedulerModule::Overflow);
    EXPECT_EQ(trigger->Weekly_DaysOfTheWeek(), 127);
    EXPECT_TRUE(trigger->setWeekly_DaysOfTheWeek(-32768));
    EXPECT_EQ(trigger->Weekly_DaysOfTheWeek(), -32768);

    EXPECT_EQ(triggers.list.Item(0), nullptr);
    EXPECT_EQ(triggers.list.Item(2), nullptr);
    EXPECT_EQ(triggers.list.LastErrorNumber, SchedulerModule::SubscriptOutOfRange);
}

TEST(SchedulerTrigger, RemoveKeepsEachTriggerOnItsOwn)
{
    Triggers triggers;
    for (int hour : {1, 2, 3}) {
        const auto t = triggers.list.Add();
        t->setStartTime(QTime(hour, 0));
        ASSERT_TRUE(t->Update());
    }
    auto removed = triggers.list.Item(1);
    ASSERT_TRUE(triggers.list.Remove(1));
    ASSERT_EQ(triggers.list.Count(), 2);
    EXPECT_TRUE(triggers.list.Item(1)->Text().startsWith(QStringLiteral("Um 02:00")));
    EXPECT_TRUE(triggers.list.Item(2)->Text().startsWith(QStringLiteral("Um 03:00")));
    triggers.list.Item(2)->setStartTime(QTime(5, 0));
    ASSERT_TRUE(triggers.list.Item(2)->Update());
    removed.reset(); // a removed trigger writes nowhere when released
    ASSERT_EQ(triggers.task->definition.triggers.size(), 2);
    EXPECT_EQ(triggers.task->definition.triggers.at(0).startHour, 2);
    EXPECT_EQ(triggers.task->definition.triggers.at(1).startHour, 5);
    EXPECT_FALSE(triggers.list.Remove(3));
}
