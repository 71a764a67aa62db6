#include "platform/TaskCalendar.h"

#include "support/TempDir.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QDate Today(2026, 12, 13);

TaskTrigger trigger(quint32 type, quint16 word0, quint16 word1, quint16 word2, int hour = 18, int minute = 30)
{
    TaskTrigger t;
    t.beginYear = 2026;
    t.beginMonth = 12;
    t.beginDay = 1;
    t.startHour = quint16(hour);
    t.startMinute = quint16(minute);
    t.triggerType = type;
    t.typeWords[0] = word0;
    t.typeWords[1] = word1;
    t.typeWords[2] = word2;
    return t;
}

TaskTrigger with(TaskTrigger t, const std::function<void(TaskTrigger&)>& change)
{
    change(t);
    return t;
}

int run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitCode();
}

} // namespace

// Each row: the trigger, its systemd calendar event and crontab fields ("" = no line), and a piece of the
// note each timer gives ("" = none).
TEST(TaskCalendar, MapsTriggersToSystemdEventsAndCronFields)
{
    using T = TaskTrigger;
    struct Case
    {
        const char* what;
        TaskTrigger trigger;
        const char* systemd;
        const char* cron;
        const char* systemdNote;
        const char* cronNote;
    };
    const Case cases[] = {
        {"daily", trigger(T::Daily, 1, 0, 0), "*-*-* 18:30:00", "30 18 * * *", "", ""},
        {"weekly Mo Fr", trigger(T::Weekly, 1, 34, 0), "Mon,Fri *-*-* 18:30:00", "30 18 * * 1,5", "", ""},
        {"weekly Sa So", trigger(T::Weekly, 1, 0x41, 0, 7, 5), "Sat,Sun *-*-* 07:05:00", "5 7 * * 0,6", "", ""},
        {"weekly every day", trigger(T::Weekly, 1, 127, 0), "*-*-* 18:30:00", "30 18 * * *", "", ""},
        {"weekly no day", trigger(T::Weekly, 1, 0, 0), "", "", "", ""},
        {"monthly 1 15 Jan Jul",
         trigger(T::MonthlyDate, 0x4001, 0, 0x41),
         "*-01,07-01,15 18:30:00",
         "30 18 1,15 1,7 *",
         "",
         ""},
        {"monthly 31 every month",
         trigger(T::MonthlyDate, 0, 0x4000, 0xfff),
         "*-*-31 18:30:00",
         "30 18 31 * *",
         "",
         ""},
        {"monthly no month", trigger(T::MonthlyDate, 1, 0, 0), "", "", "", ""},
        {"first Monday",
         trigger(T::MonthlyDayOfWeek, 1, 2, 0xfff),
         "Mon *-*-01..07 18:30:00",
         "",
         "",
         "trigger 1: monthly by weekday triggers are not supported by cron"},
        {"last Monday",
         trigger(T::MonthlyDayOfWeek, 5, 2, 0xfff),
         "Mon *-*~07/1 18:30:00",
         "",
         "",
         "not supported by cron"},
        {"third Wednesday in March",
         trigger(T::MonthlyDayOfWeek, 3, 8, 0x4),
         "Wed *-03-15..21 18:30:00",
         "",
         "",
         "not supported by cron"},
        {"once",
         with(trigger(T::Once, 0, 0, 0), [](T& t) { t.beginYear = 2027; }),
         "2027-12-01 18:30:00",
         "",
         "",
         "one-time triggers are not supported by cron"},
        {"disabled", with(trigger(T::Daily, 1, 0, 0), [](T& t) { t.flags = T::Disabled; }), "", "", "", ""},
        {"every other day",
         trigger(T::Daily, 2, 0, 0),
         "*-*-* 18:30:00",
         "30 18 * * *",
         "runs every day; the interval of 2 days is not honoured by systemd",
         "the interval of 2 days"},
        {"every third week",
         trigger(T::Weekly, 3, 2, 0),
         "Mon *-*-* 18:30:00",
         "30 18 * * 1",
         "the interval of 3 weeks",
         "the interval of 3 weeks"},
        {"begins later",
         with(trigger(T::Daily, 1, 0, 0), [](T& t) { t.beginYear = 2027; }),
         "*-*-* 18:30:00",
         "30 18 * * *",
         "the begin day 01.12.2027 is not honoured by systemd",
         "begin day 01.12.2027"},
        {"ends",
         with(trigger(T::Daily, 1, 0, 0),
              [](T& t) {
                  t.flags = T::HasEndDate;
                  t.endYear = 2027;
                  t.endMonth = 1;
                  t.endDay = 31;
              }),
         "*-*-* 18:30:00",
         "30 18 * * *",
         "the end day 31.01.2027",
         "the end day 31.01.2027"},
        {"repeats",
         with(trigger(T::Daily, 1, 0, 0), [](T& t) { t.minutesInterval = 60; }),
         "*-*-* 18:30:00",
         "30 18 * * *",
         "repetition every 60 minutes",
         "repetition every 60 minutes"},
        {"random delay",
         with(trigger(T::Daily, 1, 0, 0), [](T& t) { t.randomMinutesInterval = 10; }),
         "*-*-* 18:30:00",
         "30 18 * * *",
         "",
         "the random delay of 10 minutes is not honoured by cron"},
        {"at logon",
         trigger(T::AtLogon, 0, 0, 0),
         "",
         "",
         "logon triggers are not supported by systemd",
         "logon triggers are not supported by cron"},
        {"no time of day", trigger(T::Daily, 1, 0, 0, 24, 0), "", "", "is no time of day", "is no time of day"},
    };
    QStringList events;
    QByteArray table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList systemdNotes;
        QStringList cronNotes;
        const QString event = TaskCalendar::systemdEvent(c.trigger, 1, Today, systemdNotes);
        const QString fields = TaskCalendar::cronFields(c.trigger, 1, Today, cronNotes);
        EXPECT_EQ(event, QString::fromLatin1(c.systemd));
        EXPECT_EQ(fields, QString::fromLatin1(c.cron));
        const auto expectNote = [](const QStringList& notes, const char* piece) {
            if (*piece == '\0') {
                EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
            } else {
                ASSERT_EQ(notes.size(), 1);
                EXPECT_TRUE(notes.first().contains(QString::fromLatin1(piece))) << notes.first().toStdString();
                EXPECT_TRUE(notes.first().startsWith(QStringLiteral("trigger 1: ")));
            }
        };
        expectNote(systemdNotes, c.systemdNote);
        expectNote(cronNotes, c.cronNote);
        if (!event.isEmpty())
            events.append(event);
        if (!fields.isEmpty())
            table += fields.toUtf8() + " true\n";
    }

    // systemd reads every event we write, and cron every line.
    QByteArray output;
    EXPECT_EQ(run(QStringLiteral("systemd-analyze"), QStringList{QStringLiteral("calendar")} + events, &output), 0)
        << output.constData();
    EXPECT_EQ(output.count("Normalized form:"), events.size());
    TempDir dir;
    const QString file = dir.write(QStringLiteral("table"), table);
    EXPECT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-n"), file}, &output), 0) << output.constData();
}

TEST(TaskCalendar, DescribesTriggersInGerman)
{
    using T = TaskTrigger;
    struct Case
    {
        TaskTrigger trigger;
        const char* text;
    };
    const Case cases[] = {
        {trigger(T::Daily, 1, 0, 0), "Um 18:30 täglich, beginnend am 01.12.2026"},
        {trigger(T::Daily, 3, 0, 0), "Um 18:30 alle 3 Tage, beginnend am 01.12.2026"},
        {trigger(T::Weekly, 1, 34, 0), "Um 18:30 jeden Mo, Fr jeder Woche, beginnend am 01.12.2026"},
        {trigger(T::MonthlyDate, 0x4001, 0, 0x41, 7, 5), "Um 07:05 am 1., 15. im Jan, Jul, beginnend am 01.12.2026"},
        {trigger(T::MonthlyDayOfWeek, 5, 2, 0xfff), "Um 18:30 am letzten Mo jedes Monats, beginnend am 01.12.2026"},
        {with(trigger(T::Once, 0, 0, 0), [](T& t) { t.flags = T::Disabled; }), "Um 18:30 am 01.12.2026 (deaktiviert)"},
        {trigger(T::AtLogon, 0, 0, 0), "Bei der Anmeldung"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskCalendar::describe(c.trigger), QString::fromUtf8(c.text));
}
