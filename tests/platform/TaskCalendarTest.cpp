/*
 * Checks that a task trigger means the same in the German description, the dialog's calculation,
 * systemd's calendar and cron. A table row is built with trigger() and with() and handed to
 * TaskCalendar, and the resulting times are compared as "yyyy-MM-dd HH:mm" strings with the row's
 * own list. systemdRuns asks systemd-analyze, while cronRuns evaluates the time fields itself and
 * leaves a line's condition to /bin/sh. Runs are counted from the fixed moment Base, so the
 * expected dates do not depend on the day of the test, but systemd-analyze, /bin/sh and /bin/date
 * must be present.
 */
#include "platform/TaskCalendar.h"

#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QDate Today(2026, 12, 13);

// The three words change their meaning with the type. Daily takes the interval in days in word0;
// Weekly takes the interval in weeks there and a weekday mask in word1, where 34 = 2 + 32 is
// Monday and Friday. MonthlyDate has a day mask in word0 (0x4001, bits 0 and 14, is the 1st and
// 15th) and a month mask in word2 (0x41, bits 0 and 6, is January and July). The begin date lies
// twelve days before Base, so it holds back no run unless a row changes it.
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

// Works on its own copy and returns it, so calls can be nested to change the begin date and the
// end date of one row.
TaskTrigger with(TaskTrigger t, const std::function<void(TaskTrigger&)>& change)
{
    change(t);
    return t;
}

// Returns -1 when the program does not start or does not end within 30 seconds, and leaves output
// untouched then. The channels are merged so that a tool's error text also reaches output, where
// systemdRuns picks it up as the failure.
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

// The base of the calendar table: a Sunday noon.
const QDateTime Base(QDate(2026, 12, 13), QTime(12, 0));

// Uses the format that systemdRuns and cronRuns produce as well; the seconds are dropped.
QStringList texts(const QList<QDateTime>& times)
{
    QStringList out;
    for (const QDateTime& t : times)
        out << t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}

// The next firing times of OnCalendar= values as systemd computes them from the base, all values
// together, earliest first.
QStringList systemdRuns(const QStringList& events, int count, QString* failure)
{
    // Each value is asked for count times of its own. The earliest count times of all values
    // together must be among those, so cutting the merged list at the end loses nothing.
    QStringList times;
    for (const QString& event : events) {
        QByteArray output;
        const int rc = run(QStringLiteral("systemd-analyze"),
                           {QStringLiteral("calendar"),
                            QStringLiteral("--base-time=") + Base.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QStringLiteral("--iterations=%1").arg(count),
                            event},
                           &output);
        if (rc != 0) {
            *failure = QString::fromUtf8(output);
            return {};
        }
        // Captures date, hour and minute, and only from lines that end in :00 seconds. The extra
        // "(in UTC)" lines of the tool lack the prefix and are passed over, as is "never" for a
        // value with no time left, which therefore adds nothing.
        static const QRegularExpression Time(
            QStringLiteral("(?:Next elapse|Iter\\. #\\d+): \\w+ (\\S+ \\d\\d:\\d\\d):00"));
        for (auto it = Time.globalMatch(QString::fromUtf8(output)); it.hasNext();)
            times << it.next().captured(1);
    }
    // The strings run from year to minute at fixed width, so sorting them as text sorts them by
    // time. Two values may name the same minute, which counts once.
    times.sort();
    times.removeDuplicates();
    return times.mid(0, count);
}

// Whether a crontab field ("*" or a list of numbers) takes the value.
bool takes(const QString& field, int value)
{
    return field == QLatin1String("*") || field.split(QLatin1Char(',')).contains(QString::number(value));
}

// The next minutes at which cron starts the lines' jobs, from the base: the time fields as cron reads
// them (day of month and weekday both restricted means either), then the line's test run by /bin/sh at
// that minute, with a `date` that answers for it (and takes "-d" dates as they are).
QStringList cronRuns(const QList<TaskCalendar::CronLine>& lines, int count)
{
    QStringList times;
    for (const TaskCalendar::CronLine& line : lines) {
        // The order is cron's: f[0] minute, f[1] hour, f[2] day of month, f[3] month, f[4]
        // weekday.
        const QStringList f = line.fields.split(QLatin1Char(' '));
        QList<QDateTime> candidates;
        // The search ends after three years or once 200 candidates are found. The count is looked
        // at between days only, so the last day is always taken whole. More than count candidates
        // are needed because the condition may turn many of them down.
        for (QDate day = Base.date(); day < Base.date().addYears(3) && candidates.size() < 200; day = day.addDays(1)) {
            const bool domAny = f[2] == QLatin1String("*");
            const bool dowAny = f[4] == QLatin1String("*");
            const bool domOk = takes(f[2], day.day());
            // Qt numbers Sunday 7 and cron 0; the remainder maps 7 to 0 and leaves Monday to
            // Saturday at 1 to 6.
            const bool dowOk = takes(f[4], day.dayOfWeek() % 7);
            // With a "*" in either field both must match, which leaves the decision to the
            // restricted one. With "1" in both, cron would start the job on the 1st and also on
            // every Monday.
            const bool dayOk = domAny || dowAny ? domOk && dowOk : domOk || dowOk;
            if (!dayOk || !takes(f[3], day.month()))
                continue;
            for (int hour = 0; hour < 24; ++hour) {
                for (int minute = 0; minute < 60; ++minute) {
                    const QDateTime at(day, QTime(hour, minute));
                    if (at > Base && takes(f[1], hour) && takes(f[0], minute))
                        candidates << at;
                }
            }
        }
        // Without a condition cron starts the job at every candidate, so the first ones are the
        // runs and no shell is needed.
        if (line.condition.isEmpty()) {
            for (const QDateTime& at : candidates.mid(0, count))
                times << at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            continue;
        }
        // One shell tries the minutes in turn, each with a `date` that answers for that minute; twenty
        // minutes in vain after a run count as the end.
        QStringList epochs;
        for (const QDateTime& at : std::as_const(candidates))
            epochs << QString::number(at.toSecsSinceEpoch());
        // cronCommand is given a whole crontab line, hence the five stars in front of the
        // condition; the times were already settled by the candidates.
        const QString test = QString::fromUtf8(TimerFiles::cronCommand("* * * * * " + line.condition.toUtf8()));
        QProcess sh;
        // The shell function hides the real date command from the condition: a call without a
        // leading -d is answered for $now instead of the clock. n counts the runs found and f the
        // refusals since the last one. Until the first run there is no limit on refusals, so a
        // trigger that begins much later is still found. The epochs and the test are filled in by
        // a single arg() call, so neither text is searched for the other's place marker.
        sh.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "date() { case \"$1\" in -d) /bin/date \"$@\";; *) /bin/date -d \"@$now\" \"$@\";; esac; }; "
                      "n=0; f=0; for now in %1; do if %2; then echo $now; n=$((n+1)); f=0; [ $n -ge %3 ] && break; "
                      "elif [ $n -gt 0 ]; then f=$((f+1)); [ $f -ge 20 ] && break; fi; done")
                      .arg(epochs.join(QLatin1Char(' ')), test)
                      .arg(count)});
        sh.waitForFinished(120000);
        // The output ends with a line break, so the split leaves an empty last piece, which must
        // not be read as epoch 0.
        for (const QByteArray& epoch : sh.readAllStandardOutput().split('\n')) {
            if (!epoch.isEmpty())
                times << QDateTime::fromSecsSinceEpoch(epoch.toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }
    // Duplicates are kept, unlike in systemdRuns: two cron lines that hit the same minute would
    // start the job twice, and the comparison has to fail then.
    times.sort();
    return times.mid(0, count);
}

} // namespace

// Each row: a trigger, how the task's properties show it and when it fires after the base. The dialog's
// own calculation, systemd's (systemd-analyze calendar on the OnCalendar= values written for it) and cron's
// (the crontab fields and the test in front of the job, run at each minute) must all give those times; a
// trigger a timer cannot carry gives that timer no line and a note instead.
TEST(TaskCalendar, EveryTimerFiresWhenTheDialogSays)
{
    using T = TaskTrigger;
    // The returned change keeps the day by value, so it outlives the call. It must set HasEndDate
    // along with the date. The end day itself still counts: with 01.01.2027 the run at 18:30 on
    // that day is expected.
    const auto endingOn = [](const QDate& day) {
        return [day](T& t) {
            t.flags |= T::HasEndDate;
            t.endYear = quint16(day.year());
            t.endMonth = quint16(day.month());
            t.endDay = quint16(day.day());
        };
    };
    const auto beginningOn = [](const QDate& day) {
        return [day](T& t) {
            t.beginYear = quint16(day.year());
            t.beginMonth = quint16(day.month());
            t.beginDay = quint16(day.day());
        };
    };
    struct Case
    {
        const char* what;
        TaskTrigger trigger;
        const char* text;
        // At most four runs are asked for, so a shorter list also states that nothing follows. It
        // is empty for triggers that do not fire by the calendar or that the timers refuse.
        QStringList runs;
        const char* systemdNote; // "" = carried
        const char* cronNote;
    };
    // Base is a noon, so a daily run at 18:30 first comes on the 13th itself, while one at 08:00
    // has to wait for the 14th.
    const Case cases[] = {
        {"daily",
         trigger(T::Daily, 1, 0, 0),
         "Um 18:30 täglich, beginnend am 01.12.2026",
         {"2026-12-13 18:30", "2026-12-14 18:30", "2026-12-15 18:30", "2026-12-16 18:30"},
         "",
         ""},
        {"daily from a later day to an end day",
         with(with(trigger(T::Daily, 1, 0, 0), beginningOn(QDate(2026, 12, 30))), endingOn(QDate(2027, 1, 1))),
         "Um 18:30 täglich, beginnend am 30.12.2026, endet am 01.01.2027",
         {"2026-12-30 18:30", "2026-12-31 18:30", "2027-01-01 18:30"},
         "",
         ""},
        {"daily over several years up to an end day",
         with(with(trigger(T::Daily, 1, 0, 0), beginningOn(QDate(2026, 12, 31))), endingOn(QDate(2029, 1, 1))),
         "Um 18:30 täglich, beginnend am 31.12.2026, endet am 01.01.2029",
         {"2026-12-31 18:30", "2027-01-01 18:30", "2027-01-02 18:30", "2027-01-03 18:30"},
         "",
         ""},
        {"weekly on Monday and Friday",
         trigger(T::Weekly, 1, 34, 0, 7, 5),
         "Um 07:05 jeden Mo, Fr jeder Woche, beginnend am 01.12.2026",
         {"2026-12-14 07:05", "2026-12-18 07:05", "2026-12-21 07:05", "2026-12-25 07:05"},
         "",
         ""},
        {"monthly on the 1st and 15th of January and July",
         trigger(T::MonthlyDate, 0x4001, 0, 0x41, 7, 5),
         "Um 07:05 am 1., 15. im Jan, Jul, beginnend am 01.12.2026",
         {"2027-01-01 07:05", "2027-01-15 07:05", "2027-07-01 07:05", "2027-07-15 07:05"},
         "",
         ""},
        {"the last Monday of every month",
         trigger(T::MonthlyDayOfWeek, 5, 2, 0xfff),
         "Um 18:30 am letzten Mo jedes Monats, beginnend am 01.12.2026",
         {"2026-12-28 18:30", "2027-01-25 18:30", "2027-02-22 18:30", "2027-03-29 18:30"},
         "",
         ""},
        {"the second Tuesday from a later day on",
         with(trigger(T::MonthlyDayOfWeek, 2, 4, 0xfff), beginningOn(QDate(2027, 2, 1))),
         "Um 18:30 am zweiten Di jedes Monats, beginnend am 01.02.2027",
         {"2027-02-09 18:30", "2027-03-09 18:30", "2027-04-13 18:30", "2027-05-11 18:30"},
         "",
         ""},
        {"once",
         with(trigger(T::Once, 0, 0, 0, 9, 0), beginningOn(QDate(2027, 3, 1))),
         "Um 09:00 am 01.03.2027",
         {"2027-03-01 09:00"},
         "",
         ""},
        {"once, in the past", trigger(T::Once, 0, 0, 0), "Um 18:30 am 01.12.2026", {}, "", ""},
        {"every 90 minutes for four hours",
         with(trigger(T::Daily, 1, 0, 0, 8, 0),
              [](T& t) {
                  // The steps fall 0, 90 and 180 minutes after 08:00, giving 08:00, 09:30 and
                  // 11:00. The next would come after 270 minutes, beyond the 240 allowed.
                  t.minutesInterval = 90;
                  t.minutesDuration = 240;
              }),
         "Um 08:00 täglich, beginnend am 01.12.2026",
         {"2026-12-14 08:00", "2026-12-14 09:30", "2026-12-14 11:00", "2026-12-15 08:00"},
         "",
         ""},
        {"every 2 days",
         trigger(T::Daily, 2, 0, 0),
         "Um 18:30 alle 2 Tage, beginnend am 01.12.2026",
         {},
         "alle 2 Tage",
         "alle 2 Tage"},
        {"every 2 weeks",
         trigger(T::Weekly, 2, 2, 0),
         "Um 18:30 jeden Mo alle 2 Wochen, beginnend am 01.12.2026",
         {},
         "alle 2 Wochen",
         "alle 2 Wochen"},
        {"repeated past midnight",
         with(trigger(T::Daily, 1, 0, 0, 23, 0),
              [](T& t) {
                  // The first repetition, 60 minutes after 23:00, already falls on the next day,
                  // so both timers must answer with a note instead of a line.
                  t.minutesInterval = 60;
                  t.minutesDuration = 180;
              }),
         "Um 23:00 täglich, beginnend am 01.12.2026",
         {},
         "Mitternacht",
         "Mitternacht"},
        {"ending after 2199",
         with(trigger(T::Daily, 1, 0, 0), endingOn(QDate(2200, 1, 1))),
         "Um 18:30 täglich, beginnend am 01.12.2026, endet am 01.01.2200",
         {},
         "1970 bis 2199",
         "1970 bis 2199"},
        {"on idle", trigger(T::OnIdle, 0, 0, 0), "Im Leerlauf", {}, "Leerlauf", "Leerlauf"},
        {"at system start", trigger(T::AtSystemStart, 0, 0, 0), "Beim Systemstart", {}, "", ""},
        {"at logon", trigger(T::AtLogon, 0, 0, 0), "Bei der Anmeldung", {}, "", "Anmeldung"},
        {"disabled",
         with(trigger(T::Daily, 1, 0, 0), [](T& t) { t.flags = T::Disabled; }),
         "Um 18:30 täglich, beginnend am 01.12.2026 (deaktiviert)",
         {},
         "",
         ""},
    };
    TempDir dir;
    QStringList allEvents;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TaskCalendar::describe(c.trigger), QString::fromUtf8(c.text));
        // Joining the times into one string makes a failure print both lists in full. A row
        // refused by the timers expects no runs from the dialog's calculation either.
        EXPECT_EQ(texts(TaskCalendar::nextRuns(c.trigger, Base, 4)).join(QLatin1Char('|')).toStdString(),
                  c.runs.join(QLatin1Char('|')).toStdString());

        QStringList systemdNotes;
        // The 1 is the trigger's number, which comes back in the note as "Auslöser 1: ".
        const QStringList events = TaskCalendar::systemdEvents(c.trigger, 1, Base.date(), systemdNotes);
        QStringList cronNotes;
        const QList<TaskCalendar::CronLine> lines = TaskCalendar::cronLines(c.trigger, 1, Base.date(), cronNotes);
        for (const auto& [notes, expected] :
             {std::pair{systemdNotes, c.systemdNote}, std::pair{cronNotes, c.cronNote}}) {
            if (*expected == 0) {
                EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('|')).toStdString();
            } else {
                // This must be an ASSERT, since first() below may not be called on an empty list.
                ASSERT_EQ(notes.size(), 1);
                EXPECT_TRUE(notes.first().startsWith(QStringLiteral("Auslöser 1: ")));
                EXPECT_TRUE(notes.first().contains(QString::fromUtf8(expected))) << notes.first().toStdString();
            }
        }
        // Relies on the order of the trigger types: those from AtSystemStart up have no calendar
        // time. Their entries, "@startup" and "@reboot", are compared directly and the loop moves
        // on, because neither can be worked out as a series of times.
        if (c.trigger.triggerType >= T::AtSystemStart) {
            // An empty note alone does not mean carried, as a disabled trigger yields neither a
            // line nor a note.
            const bool carried = *c.systemdNote == 0 && !(c.trigger.flags & T::Disabled);
            EXPECT_EQ(events, carried ? QStringList{QStringLiteral("@startup")} : QStringList());
            const bool cronCarried = *c.cronNote == 0 && !(c.trigger.flags & T::Disabled);
            ASSERT_EQ(lines.size(), cronCarried ? 1 : 0);
            if (cronCarried) {
                EXPECT_EQ(lines.first().fields, QStringLiteral("@reboot"));
            }
            continue;
        }
        QString failure;
        EXPECT_EQ(systemdRuns(events, 4, &failure).join(QLatin1Char('|')).toStdString(),
                  c.runs.join(QLatin1Char('|')).toStdString())
            << events.join(QLatin1Char('|')).toStdString();
        // A value that systemd rejects also produces an empty list, which would equal the
        // expectation of a row without runs. The error text tells the two apart.
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(cronRuns(lines, 4).join(QLatin1Char('|')).toStdString(), c.runs.join(QLatin1Char('|')).toStdString());
        allEvents << events;
    }

    // The random delay: systemd's timer has it, cron sleeps that long at most.
    TaskTrigger delayed = trigger(T::Weekly, 1, 34, 0);
    // Ten minutes must arrive as 600 seconds in a field of its own, beside the time fields, and
    // without a note, because cron can carry the delay.
    delayed.randomMinutesInterval = 10;
    QStringList notes;
    const QList<TaskCalendar::CronLine> lines = TaskCalendar::cronLines(delayed, 1, Base.date(), notes);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().delaySeconds, 600);
    EXPECT_TRUE(notes.isEmpty());
}
