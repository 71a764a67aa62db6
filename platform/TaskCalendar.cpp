/*
 * Turns a trigger into text for the user and for two timers, systemd's OnCalendar= values and
 * crontab lines, and computes the days and times at which it fires. The two timer writers go
 * through carries(), which asks uncarried() and records a note for a refusal; nextRuns and
 * firingDays ask the same through firesAtTimes(). Next namesDays() rejects triggers whose day
 * masks are empty, and only then are masks and times worked out. startMinutes() supplies the times
 * of day to all four, so the shown runs and the written timers agree. Nothing is kept between
 * calls; "today" is passed in where it matters.
 */
#include "platform/TaskCalendar.h"

#include <QMap>

#include <array>

namespace TaskCalendar {

namespace {

// Weekday bits in the order Monday to Sunday, as calendars list them.
struct Weekday
{
    // The trigger's own mask bit, Sunday lowest. It is independent of the row order, which only
    // fixes the order of names in lists.
    quint16 bit;
    int cron;
    const char* systemd;
    const char* german;
};
constexpr std::array<Weekday, 7> Weekdays = {{
    {0x02, 1, "Mon", "Mo"},
    {0x04, 2, "Tue", "Di"},
    {0x08, 3, "Wed", "Mi"},
    {0x10, 4, "Thu", "Do"},
    {0x20, 5, "Fri", "Fr"},
    {0x40, 6, "Sat", "Sa"},
    {0x01, 0, "Sun", "So"},
}};
// The full masks serve twice: they cut off bits that stand for no day or month, and equality with
// one of them lets a list shrink to "*".
constexpr quint16 AllWeekdays = 0x7f;
constexpr quint16 AllMonths = 0xfff;
constexpr quint32 AllDays = 0x7fffffff;
constexpr std::array<const char*, 12> GermanMonths = {
    "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
// Indexed by week - 1, so the fifth entry belongs to TaskTrigger::LastWeek and not to a fifth
// week.
constexpr std::array<const char*, 5> GermanWeeks = {"ersten", "zweiten", "dritten", "vierten", "letzten"};

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString germanDate(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The positions (from 1) of the set bits of a mask of count bits.
QList<int> bitsOf(quint32 mask, int count)
{
    QList<int> out;
    for (int i = 0; i < count; ++i) {
        if (mask & (quint32(1) << i))
            out.append(i + 1);
    }
    return out;
}

// The suffix goes onto each number before joining: 1 and 15 with "." give "1.,15.".
QString joined(const QList<int>& numbers, bool twoDigits, const QString& suffix = QString())
{
    QStringList parts;
    for (int n : numbers)
        parts.append((twoDigits ? two(n) : QString::number(n)) + suffix);
    return parts.join(QLatin1Char(','));
}

// The names of the mask's weekdays, Monday first: systemd's ("Mon,Fri") or the German ones ("Mo, Fr").
QString weekdayNames(quint16 mask, bool german)
{
    QStringList names;
    for (const Weekday& d : Weekdays) {
        if (mask & d.bit)
            names.append(QString::fromLatin1(german ? d.german : d.systemd));
    }
    return names.join(german ? QStringLiteral(", ") : QStringLiteral(","));
}

// The minutes of the day at which the trigger starts: its start time and, with a repetition, every
// interval after it while the duration lasts. Empty when the repetition would reach the next day.
QList<int> startMinutes(const TaskTrigger& t)
{
    // The duration is an exclusive limit. A start at 18:30 with interval 60 and duration 180 gives
    // 1110, 1170 and 1230; the start at k = 180 is left out. An interval equal to the duration
    // therefore repeats nothing.
    const int first = t.startHour * 60 + t.startMinute;
    QList<int> out{first};
    // An interval of 0 must not reach the loop, where k would never grow.
    if (t.minutesInterval > 0 && t.minutesDuration > t.minutesInterval) {
        for (quint32 k = t.minutesInterval; k < t.minutesDuration; k += t.minutesInterval) {
            // One start past midnight voids the whole list, so that uncarried() can refuse the
            // trigger instead of a timer carrying half of it: 23:30 with interval 60 and duration
            // 120 reaches minute 1470 and returns an empty list.
            if (first + int(k) >= 24 * 60)
                return {};
            out.append(first + int(k));
        }
    }
    return out;
}

bool inYears(const QDate& d)
{
    return d.isValid() && d.year() >= FirstYear && d.year() <= LastYear;
}

bool hasBegin(const TaskTrigger& t)
{
    return t.begin().isValid();
}

// An end day counts only with its flag set, so a date left in the fields without the flag limits
// nothing.
bool hasEnd(const TaskTrigger& t)
{
    return (t.flags & TaskTrigger::HasEndDate) && t.end().isValid();
}

// The days of a concrete month on which the trigger fires, as a mask (bit 0 = day 1), weekdays aside.
quint32 daysIn(const TaskTrigger& t, int year, int month)
{
    // The interval of a monthly-by-weekday trigger must have passed namesDays() first: week 0
    // would begin at day -6 and shift by a negative number.
    const int length = QDate(year, month, 1).daysInMonth();
    // Limits the result to days the month has, so day 31 in a trigger's mask drops out in April.
    // For 30 days this is (1 << 30) - 1.
    const quint32 all = (length >= 32 ? 0xffffffffu : (1u << length) - 1);
    // Only the two monthly types have a month mask that counts; for the others it is ignored.
    if (!(t.months() & (1u << (month - 1))) &&
        (t.triggerType == TaskTrigger::MonthlyDate || t.triggerType == TaskTrigger::MonthlyDayOfWeek))
        return 0;
    switch (t.triggerType) {
    case TaskTrigger::MonthlyDate:
        return t.daysOfTheMonth() & all;
    case TaskTrigger::MonthlyDayOfWeek: {
        const int week = t.interval();
        // Week 2 covers days 8 to 14. The last week is counted back from the month's end: days 25
        // to 31 of a 31-day month, 22 to 28 of a 28-day one. Seven days in a row hold each weekday
        // exactly once, so the weekday test in firesOn() picks one day per chosen weekday.
        const int from = week == TaskTrigger::LastWeek ? length - 6 : 7 * week - 6;
        quint32 mask = 0;
        for (int d = from; d < from + 7 && d <= length; ++d)
            mask |= 1u << (d - 1);
        return mask;
    }
    default:
        return all;
    }
}

// Both limits are inclusive: the begin day and the end day can themselves fire.
bool firesOn(const TaskTrigger& t, const QDate& d)
{
    if (hasBegin(t) && d < t.begin())
        return false;
    if (hasEnd(t) && d > t.end())
        return false;
    // A one-time trigger is decided by its date alone, before the day and weekday masks are looked
    // at.
    if (t.triggerType == TaskTrigger::Once)
        return d == t.begin();
    if (!(daysIn(t, d.year(), d.month()) & (1u << (d.day() - 1))))
        return false;
    // Qt counts Monday 1 to Sunday 7; the remainder moves Sunday to bit 0 and leaves the rest, so
    // Wednesday tests 1 << 3 = 0x08 as in the Weekdays table.
    if (t.triggerType == TaskTrigger::Weekly || t.triggerType == TaskTrigger::MonthlyDayOfWeek)
        return t.daysOfTheWeek() & (1u << (d.dayOfWeek() % 7));
    return true;
}

// Whether the trigger's day words name at least one day at all.
bool namesDays(const TaskTrigger& t)
{
    // Guards the text writers as well: an empty weekday list would leave a systemd value without
    // its weekday limit, which means every day, and would leave a crontab line one field short. It
    // does not prove that a run exists; day 31 with only February passes here.
    switch (t.triggerType) {
    case TaskTrigger::Weekly:
        return t.daysOfTheWeek() & AllWeekdays;
    case TaskTrigger::MonthlyDate:
        return (t.daysOfTheMonth() & AllDays) && (t.months() & AllMonths);
    case TaskTrigger::MonthlyDayOfWeek:
        return (t.daysOfTheWeek() & AllWeekdays) && (t.months() & AllMonths) && t.interval() >= 1 &&
               t.interval() <= TaskTrigger::LastWeek;
    case TaskTrigger::Once:
        return t.begin().isValid();
    default:
        return true;
    }
}

QString note(int number, const QString& reason)
{
    return QStringLiteral("Auslöser %1: ").arg(number) + reason;
}

// The time part of OnCalendar= values: one per minute of the hour, with the hours that start then.
QStringList systemdTimes(const QList<int>& minutes)
{
    // Hours are grouped by minute because a calendar value combines every listed hour with every
    // listed minute. Starts at 18:00, 18:30 and 19:00 become "18,19:00:00" and "18:30:00"; the
    // single value "18,19:00,30:00" would also fire at 19:30.
    QMap<int, QList<int>> hoursByMinute;
    for (int m : minutes)
        hoursByMinute[m % 60].append(m / 60);
    QStringList out;
    for (auto it = hoursByMinute.cbegin(); it != hoursByMinute.cend(); ++it)
        out.append(joined(it.value(), true) + QLatin1Char(':') + two(it.key()) + QStringLiteral(":00"));
    return out;
}

QString dayList(quint32 mask)
{
    return joined(bitsOf(mask, 31), true);
}

QString monthList(quint16 mask)
{
    return (mask & AllMonths) == AllMonths ? QStringLiteral("*") : joined(bitsOf(mask & AllMonths, 12), true);
}

// The day part of an OnCalendar= value for whole months: "*", a list, a week's days or the last week.
QString genericDays(const TaskTrigger& t)
{
    // Week 2 becomes "08..14". "~07/1" counts from the month's end: from the seventh last day
    // onward in steps of one day, which fits months of any length.
    switch (t.triggerType) {
    case TaskTrigger::MonthlyDate:
        return (t.daysOfTheMonth() & AllDays) == AllDays ? QStringLiteral("*") : dayList(t.daysOfTheMonth() & AllDays);
    case TaskTrigger::MonthlyDayOfWeek:
        if (t.interval() == TaskTrigger::LastWeek)
            return QStringLiteral("~07/1");
        return two(7 * t.interval() - 6) + QStringLiteral("..") + two(7 * t.interval());
    default:
        return QStringLiteral("*");
    }
}

// "<months>-<days>" or, for the last week, "<months>~07/1".
QString monthAndDays(const QString& months, const TaskTrigger& t)
{
    // The "~" takes the place of the hyphen between month and day, so a list that begins with it
    // must not get one as well.
    const QString days = genericDays(t);
    return months + (days.startsWith(QLatin1Char('~')) ? days : QLatin1Char('-') + days);
}

// Whether the trigger fires at times of the calendar that a timer carries.
bool firesAtTimes(const TaskTrigger& t)
{
    // Asking for systemd is enough for both timers, since their answers differ only for the logon
    // trigger, which has no calendar time.
    return !(t.flags & TaskTrigger::Disabled) && t.triggerType < TaskTrigger::OnIdle && namesDays(t) &&
           uncarried(t, Timer::Systemd).isEmpty();
}

QDate lastDay(const TaskTrigger& t)
{
    // Gives the day loops an upper limit even for a trigger without an end day.
    return hasEnd(t) ? qMin(t.end(), QDate(LastYear, 12, 31)) : QDate(LastYear, 12, 31);
}

// Whether the timer starts anything for the trigger: not for a disabled one, nor for one it cannot carry,
// which adds its note.
bool carries(Timer timer, const TaskTrigger& t, int number, QStringList& notes)
{
    // A disabled trigger is dropped silently; a note is for one that was meant to run.
    if (t.flags & TaskTrigger::Disabled)
        return false;
    const QString reason = uncarried(t, timer);
    if (!reason.isEmpty())
        notes.append(note(number, reason));
    return reason.isEmpty();
}

} // namespace

// The order of the checks matters: triggers bound to an event return before their time and date
// fields are judged, and the start time is validated before startMinutes() computes with it. The
// first reason found is the one reported.
QString uncarried(const TaskTrigger& t, Timer timer)
{
    if (t.flags & TaskTrigger::Disabled)
        return QString();
    switch (t.triggerType) {
    case TaskTrigger::OnIdle:
        return QStringLiteral("„Im Leerlauf“ kann der Zeitgeber nicht ausführen");
    case TaskTrigger::AtLogon:
        return timer == Timer::Cron ? QStringLiteral("„Bei der Anmeldung“ kann cron nicht ausführen") : QString();
    case TaskTrigger::AtSystemStart:
        return QString();
    default:
        break;
    }
    if (t.triggerType > TaskTrigger::AtLogon)
        return QStringLiteral("unbekannter Auslöser %1").arg(t.triggerType);
    if (t.startHour > 23 || t.startMinute > 59)
        return QStringLiteral("die Startzeit %1:%2 ist keine Uhrzeit").arg(t.startHour).arg(t.startMinute);
    // Intervals 0 and 1 both pass as every day or every week.
    if ((t.triggerType == TaskTrigger::Daily || t.triggerType == TaskTrigger::Weekly) && t.interval() > 1)
        return t.triggerType == TaskTrigger::Daily
                   ? QStringLiteral("„alle %1 Tage“ kann der Zeitgeber nicht ausführen").arg(t.interval())
                   : QStringLiteral("„alle %1 Wochen“ kann der Zeitgeber nicht ausführen").arg(t.interval());
    // A missing begin day is fine for the repeating types, but a one-time trigger needs a valid
    // one, which inYears() checks along with the range.
    if ((hasBegin(t) && !inYears(t.begin())) || (hasEnd(t) && !inYears(t.end())) ||
        (t.triggerType == TaskTrigger::Once && !inYears(t.begin())))
        return QStringLiteral("der Zeitgeber kennt nur Tage von %1 bis %2").arg(FirstYear).arg(LastYear);
    if (startMinutes(t).isEmpty())
        return QStringLiteral("eine Wiederholung über Mitternacht hinaus kann der Zeitgeber nicht ausführen");
    // Refused on the flag alone, whether or not the trigger repeats.
    if (t.flags & TaskTrigger::KillAtDurationEnd)
        return QStringLiteral("das Beenden am Ende der Wiederholung kann der Zeitgeber nicht ausführen");
    return QString();
}

QList<QDateTime> nextRuns(const TaskTrigger& t, const QDateTime& after, int count)
{
    QList<QDateTime> out;
    if (!firesAtTimes(t))
        return out;
    const QList<int> minutes = startMinutes(t);
    QDate day = after.date();
    // Eleven years hold every weekday of every date once; a trigger without a run by then has none.
    const QDate giveUp = day.addYears(11);
    // The scan begins on the day of "after" itself, because later starts of that day still count.
    for (; day <= lastDay(t) && day <= giveUp && out.size() < count; day = day.addDays(1)) {
        if (!firesOn(t, day))
            continue;
        for (int m : minutes) {
            const QDateTime at(day, QTime(m / 60, m % 60));
            // With starts at 18:00, 18:30 and 19:00 and "after" at 18:30, the first run returned
            // is 19:00. The count is tested here too, since one day can add many runs.
            if (at > after && out.size() < count)
                out.append(at);
        }
    }
    return out;
}

QMap<QDate, QList<int>> firingDays(const TaskTrigger& t, const QDate& first, const QDate& last)
{
    QMap<QDate, QList<int>> out;
    if (!firesAtTimes(t))
        return out;
    const QList<int> minutes = startMinutes(t);
    // Walks the range day by day, so the cost grows with its length; days before the begin day are
    // rejected by firesOn().
    for (QDate day = first; day <= last && day <= lastDay(t); day = day.addDays(1)) {
        if (firesOn(t, day))
            out.insert(day, minutes);
    }
    return out;
}

QStringList systemdEvents(const TaskTrigger& t, int number, const QDate& today, QStringList& notes)
{
    if (!carries(Timer::Systemd, t, number, notes))
        return {};
    if (t.triggerType == TaskTrigger::AtSystemStart || t.triggerType == TaskTrigger::AtLogon)
        return {QStringLiteral("@startup")};
    if (!namesDays(t))
        return {};
    // systemd requires the weekday and the date to match together, so "Fri *-*-08..14 18:30:00" is
    // the second Friday of each month. With all seven weekdays set the prefix is dropped as it
    // limits nothing.
    const QString prefix = t.triggerType == TaskTrigger::Weekly || t.triggerType == TaskTrigger::MonthlyDayOfWeek
                               ? ((t.daysOfTheWeek() & AllWeekdays) == AllWeekdays
                                      ? QString()
                                      : weekdayNames(t.daysOfTheWeek(), false) + QLatin1Char(' '))
                               : QString();
    // The dates as calendar values: whole years, whole months and the days of a concrete month.
    QStringList dates;
    // Writes the days from "from" to "to" of one month as a list. The mask comes from daysIn(), so
    // "to" may be 31 in any month: from 15 in April lists 15 to 30. If no day is left, no value is
    // added.
    const auto concrete = [&](int year, int month, int from, int to) {
        quint32 mask = daysIn(t, year, month);
        for (int d = 1; d <= 31; ++d) {
            if (d < from || d > to)
                mask &= ~(1u << (d - 1));
        }
        if (mask)
            dates.append(QString::number(year) + QLatin1Char('-') + two(month) + QLatin1Char('-') + dayList(mask));
    };
    // Takes whole months of the given years. A range with from above to leaves the mask empty and
    // adds nothing, which callers rely on for a begin in December or an end in January.
    const auto months = [&](const QString& years, int from, int to) {
        quint16 mask = 0;
        for (int m = from; m <= to; ++m)
            mask |= quint16(1u << (m - 1));
        if (t.triggerType == TaskTrigger::MonthlyDate || t.triggerType == TaskTrigger::MonthlyDayOfWeek)
            mask &= t.months();
        if (mask)
            dates.append(years + QLatin1Char('-') + monthAndDays(monthList(mask), t));
    };
    if (t.triggerType == TaskTrigger::Once) {
        dates.append(t.begin().toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        // A begin day that is today or past no longer limits anything and is left out, which keeps
        // the common case to a single value. An end day is always written.
        const bool from = hasBegin(t) && t.begin() > today;
        const bool to = hasEnd(t);
        const QDate b = t.begin();
        const QDate e = t.end();
        if (!from && !to) {
            const quint16 all =
                (t.triggerType == TaskTrigger::MonthlyDate || t.triggerType == TaskTrigger::MonthlyDayOfWeek)
                    ? t.months()
                    : AllMonths;
            // Without limits one value does, such as "*-*-*" for a daily trigger.
            dates.append(QStringLiteral("*-") + monthAndDays(monthList(all), t));
        } else if (from && to && b > e) {
            return {};
        } else if (from && to && b.year() == e.year() && b.month() == e.month()) {
            concrete(b.year(), b.month(), b.day(), e.day());
        } else {
            // The span is cut into the rest of the begin month, the rest of its year, whole years,
            // the months before the end month, and the end month up to its day. A daily trigger
            // from 13.12.2026 to 10.03.2028 gives 2026-12 with days 13 to 31, "2027-*-*",
            // "2028-01,02-*" and 2028-03 with days 01 to 10.
            if (from) {
                concrete(b.year(), b.month(), b.day(), 31);
                // When the span ends in the same year, the whole months stop before the end month,
                // which gets its own list of days below.
                months(QString::number(b.year()), b.month() + 1, to && e.year() == b.year() ? e.month() - 1 : 12);
            }
            const int firstYear = from ? b.year() + 1 : FirstYear;
            const int lastYear = to ? e.year() - 1 : LastYear;
            // Two neighbouring years, or one shared year, leave no whole year between them, and
            // this range is then empty.
            if (firstYear <= lastYear)
                months(firstYear == lastYear
                           ? QString::number(firstYear)
                           : QString::number(firstYear) + QStringLiteral("..") + QString::number(lastYear),
                       1,
                       12);
            if (to) {
                // With begin and end in one year the months between are already written; starting
                // again at January would fire before the begin day.
                if (!(from && e.year() == b.year()))
                    months(QString::number(e.year()), 1, e.month() - 1);
                concrete(e.year(), e.month(), 1, e.day());
            }
        }
    }
    QStringList out;
    // Each date value is paired with each time value, so two dates and two minute groups give four
    // OnCalendar= values.
    for (const QString& date : std::as_const(dates)) {
        for (const QString& time : systemdTimes(startMinutes(t)))
            out.append(prefix + date + QLatin1Char(' ') + time);
    }
    return out;
}

QList<CronLine> cronLines(const TaskTrigger& t, int number, const QDate& today, QStringList& notes)
{
    if (!carries(Timer::Cron, t, number, notes))
        return {};
    // The trigger holds minutes, CronLine wants seconds: 5 becomes 300.
    const int delay = int(t.randomMinutesInterval) * 60;
    if (t.triggerType == TaskTrigger::AtSystemStart)
        return {{QStringLiteral("@reboot"), QString(), delay}};
    if (!namesDays(t))
        return {};
    // What the five fields cannot say is a test of the day: begin and end day, the year of a one-time
    // trigger, the week of a monthly-by-weekday trigger (cron would take its days OR its weekdays).
    const QString today8 = QStringLiteral("$(date +\\%Y\\%m\\%d)");
    QStringList tests;
    QString dom = QStringLiteral("*");
    QString month = QStringLiteral("*");
    QString dow = QStringLiteral("*");
    const auto months = [](quint16 mask) {
        return (mask & AllMonths) == AllMonths ? QStringLiteral("*") : joined(bitsOf(mask & AllMonths, 12), false);
    };
    // The bit positions are already cron's weekday numbers, so they are used without the + 1 of
    // bitsOf(): 0x22 gives "1,5", Monday and Friday.
    const auto weekdays = [](quint16 mask) {
        QList<int> numbers;
        for (int bit = 0; bit < 7; ++bit) { // Sunday 0 to Saturday 6
            if (mask & (1 << bit))
                numbers.append(bit);
        }
        return (mask & AllWeekdays) == AllWeekdays ? QStringLiteral("*") : joined(numbers, false);
    };
    switch (t.triggerType) {
    // Day and month fields alone would match again every year; the year test holds the job to one
    // of them.
    case TaskTrigger::Once:
        dom = QString::number(t.beginDay);
        month = QString::number(t.beginMonth);
        tests << QStringLiteral("[ $(date +\\%Y) -eq %1 ]").arg(t.beginYear);
        break;
    case TaskTrigger::Weekly:
        dow = weekdays(t.daysOfTheWeek());
        break;
    case TaskTrigger::MonthlyDate: {
        const quint32 days = t.daysOfTheMonth() & AllDays;
        dom = days == AllDays ? QStringLiteral("*") : joined(bitsOf(days, 31), false);
        month = months(t.months());
        break;
    }
    case TaskTrigger::MonthlyDayOfWeek:
        month = months(t.months());
        dow = weekdays(t.daysOfTheWeek());
        // True when a week from today lies beyond the month's last day. In a 31-day month day 25
        // gives 32 > 31 and runs, day 24 gives 31 and does not, the same days as in daysIn(). The
        // inner call finds the month's length by going from the first to the next month and one
        // day back, with the relative dates of GNU date.
        if (t.interval() == TaskTrigger::LastWeek)
            tests << QStringLiteral("[ $(( $(date +\\%-d) + 7 )) -gt $(date -d \"$(date +\\%Y-\\%m-01) +1 month -1 "
                                    "day\" +\\%-d) ]");
        else
            tests << QStringLiteral("[ $(date +\\%-d) -ge %1 ] && [ $(date +\\%-d) -le %2 ]")
                         .arg(7 * t.interval() - 6)
                         .arg(7 * t.interval());
        break;
    default:
        break;
    }
    // As in systemdEvents(), a begin day already reached needs no test. A one-time trigger has its
    // date in the fields and the year test.
    if (t.triggerType != TaskTrigger::Once && hasBegin(t) && t.begin() > today)
        tests << QStringLiteral("[ %1 -ge %2 ]").arg(today8, t.begin().toString(QStringLiteral("yyyyMMdd")));
    if (t.triggerType != TaskTrigger::Once && hasEnd(t))
        tests << QStringLiteral("[ %1 -le %2 ]").arg(today8, t.end().toString(QStringLiteral("yyyyMMdd")));
    // Grouped as in systemdTimes(), for the same reason: 18:00, 18:30 and 19:00 give "0 18,19 * *
    // *" and "30 18 * * *" for a daily trigger. Every line repeats the same tests and delay.
    QMap<int, QList<int>> hoursByMinute;
    for (int m : startMinutes(t))
        hoursByMinute[m % 60].append(m / 60);
    QList<CronLine> out;
    for (auto it = hoursByMinute.cbegin(); it != hoursByMinute.cend(); ++it)
        out.append({QString::number(it.key()) + QLatin1Char(' ') + joined(it.value(), false) + QLatin1Char(' ') + dom +
                        QLatin1Char(' ') + month + QLatin1Char(' ') + dow,
                    tests.join(QStringLiteral(" && ")),
                    delay});
    return out;
}

// Describes disabled triggers and those no timer can carry as well, so it does not ask uncarried()
// and has to cope with values out of range.
QString describe(const TaskTrigger& t)
{
    const auto inMonths = [](quint16 mask) -> QString {
        if ((mask & AllMonths) == AllMonths)
            return QStringLiteral(" jedes Monats");
        QStringList names;
        // Reading only 12 bits keeps the index into GermanMonths within 0 to 11.
        for (int m : bitsOf(mask, 12))
            names.append(QString::fromUtf8(GermanMonths[m - 1]));
        return QStringLiteral(" im ") + names.join(QStringLiteral(", "));
    };
    QString text;
    switch (t.triggerType) {
    case TaskTrigger::OnIdle:
        text = QStringLiteral("Im Leerlauf");
        break;
    case TaskTrigger::AtSystemStart:
        text = QStringLiteral("Beim Systemstart");
        break;
    case TaskTrigger::AtLogon:
        text = QStringLiteral("Bei der Anmeldung");
        break;
    default: {
        text = QStringLiteral("Um ") + two(t.startHour) + QLatin1Char(':') + two(t.startMinute) + QLatin1Char(' ');
        switch (t.triggerType) {
        case TaskTrigger::Once:
            text += QStringLiteral("am ") + germanDate(t.begin());
            break;
        case TaskTrigger::Daily:
            text += t.interval() > 1 ? QStringLiteral("alle %1 Tage").arg(t.interval()) : QStringLiteral("täglich");
            break;
        case TaskTrigger::Weekly:
            text += QStringLiteral("jeden ") + weekdayNames(t.daysOfTheWeek(), true) +
                    (t.interval() > 1 ? QStringLiteral(" alle %1 Wochen").arg(t.interval())
                                      : QStringLiteral(" jeder Woche"));
            break;
        case TaskTrigger::MonthlyDate:
            // The dots are joined on first and the commas spaced afterwards: "1.,15." becomes "1.,
            // 15.".
            text += QStringLiteral("am ") +
                    joined(bitsOf(t.daysOfTheMonth() & AllDays, 31), false, QStringLiteral("."))
                        .replace(QLatin1Char(','), QStringLiteral(", ")) +
                    inMonths(t.months());
            break;
        case TaskTrigger::MonthlyDayOfWeek: {
            const quint16 week = t.interval();
            // A week outside 1 to 5 is shown as its number, which also protects the array index.
            const QString which =
                week >= 1 && week <= 5 ? QString::fromLatin1(GermanWeeks[week - 1]) : QString::number(week);
            text += QStringLiteral("am ") + which + QLatin1Char(' ') + weekdayNames(t.daysOfTheWeek(), true) +
                    inMonths(t.months());
            break;
        }
        default:
            // Assigns rather than appends, so the start time written above is discarded for an
            // unknown type.
            text = QStringLiteral("Unbekannter Auslöser %1").arg(t.triggerType);
        }
        // The upper bound keeps unknown types out; a one-time trigger has already shown its begin
        // day as its date.
        if (t.triggerType <= TaskTrigger::MonthlyDayOfWeek && t.triggerType != TaskTrigger::Once && t.begin().isValid())
            text += QStringLiteral(", beginnend am ") + germanDate(t.begin());
    }
    }
    // This and the disabled mark are added for every type, including the triggers without a time.
    if (t.flags & TaskTrigger::HasEndDate)
        text += QStringLiteral(", endet am ") + germanDate(t.end());
    if (t.flags & TaskTrigger::Disabled)
        text += QStringLiteral(" (deaktiviert)");
    return text;
}

} // namespace TaskCalendar
