#include "platform/TaskCalendar.h"

#include <array>

namespace TaskCalendar {

namespace {

// Weekday bits in the order Monday to Sunday, as calendars list them.
struct Weekday
{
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
constexpr quint16 AllWeekdays = 0x7f;
constexpr quint16 AllMonths = 0xfff;
constexpr quint32 AllDays = 0x7fffffff;
constexpr std::array<const char*, 12> GermanMonths = {
    "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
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

QString typeName(quint32 type)
{
    switch (type) {
    case TaskTrigger::Once:
        return QStringLiteral("one-time");
    case TaskTrigger::MonthlyDayOfWeek:
        return QStringLiteral("monthly by weekday");
    case TaskTrigger::OnIdle:
        return QStringLiteral("on-idle");
    case TaskTrigger::AtSystemStart:
        return QStringLiteral("system-start");
    case TaskTrigger::AtLogon:
        return QStringLiteral("logon");
    default:
        return QStringLiteral("type ") + QString::number(type);
    }
}

// Checks shared by both timers. False when the trigger gives no line at all; notes gain what the line
// will not honour.
bool usable(const TaskTrigger& t, int number, const QDate& today, const QString& timer, QStringList& notes)
{
    const QString prefix = QStringLiteral("trigger %1: ").arg(number);
    if (t.flags & TaskTrigger::Disabled)
        return false;
    if (t.startHour > 23 || t.startMinute > 59) {
        notes.append(prefix +
                     QStringLiteral("the start time %1:%2 is no time of day").arg(t.startHour).arg(t.startMinute));
        return false;
    }
    const bool event = t.triggerType >= TaskTrigger::OnIdle;
    if (event || t.triggerType > TaskTrigger::AtLogon) {
        notes.append(prefix + typeName(t.triggerType) + QStringLiteral(" triggers are not supported by ") + timer);
        return false;
    }
    if (t.triggerType != TaskTrigger::Once && t.begin().isValid() && t.begin() > today)
        notes.append(prefix + QStringLiteral("the begin day %1 is not honoured by ").arg(germanDate(t.begin())) +
                     timer);
    if (t.flags & TaskTrigger::HasEndDate)
        notes.append(prefix + QStringLiteral("the end day %1 is not honoured by ").arg(germanDate(t.end())) + timer);
    if (t.minutesInterval > 0)
        notes.append(prefix +
                     QStringLiteral("the repetition every %1 minutes is not honoured by ").arg(t.minutesInterval) +
                     timer);
    if ((t.triggerType == TaskTrigger::Daily || t.triggerType == TaskTrigger::Weekly) && t.interval() > 1) {
        const bool daily = t.triggerType == TaskTrigger::Daily;
        notes.append(prefix +
                     QStringLiteral("runs every %1; the interval of %2 %3 is not honoured by ")
                         .arg(daily ? QStringLiteral("day") : QStringLiteral("week"))
                         .arg(t.interval())
                         .arg(daily ? QStringLiteral("days") : QStringLiteral("weeks")) +
                     timer);
    }
    return true;
}

} // namespace

QString systemdEvent(const TaskTrigger& t, int number, const QDate& today, QStringList& notes)
{
    if (!usable(t, number, today, QStringLiteral("systemd"), notes))
        return QString();
    const QString time = two(t.startHour) + QLatin1Char(':') + two(t.startMinute) + QStringLiteral(":00");
    const auto months = [](quint16 mask) -> QString {
        return (mask & AllMonths) == AllMonths ? QStringLiteral("*") : joined(bitsOf(mask, 12), true);
    };
    switch (t.triggerType) {
    case TaskTrigger::Once:
        if (!t.begin().isValid()) {
            notes.append(QStringLiteral("trigger %1: the one-time trigger has no valid day").arg(number));
            return QString();
        }
        return t.begin().toString(QStringLiteral("yyyy-MM-dd ")) + time;
    case TaskTrigger::Daily:
        return QStringLiteral("*-*-* ") + time;
    case TaskTrigger::Weekly: {
        const quint16 days = t.daysOfTheWeek() & AllWeekdays;
        if (days == 0)
            return QString();
        return (days == AllWeekdays ? QString() : QString(weekdayNames(days, false) + QLatin1Char(' '))) +
               QStringLiteral("*-*-* ") + time;
    }
    case TaskTrigger::MonthlyDate: {
        const quint32 days = t.daysOfTheMonth() & AllDays;
        if (days == 0 || (t.months() & AllMonths) == 0)
            return QString();
        const QString dayList = days == AllDays ? QStringLiteral("*") : joined(bitsOf(days, 31), true);
        return QStringLiteral("*-") + months(t.months()) + QLatin1Char('-') + dayList + QLatin1Char(' ') + time;
    }
    default: { // monthly by weekday
        const quint16 days = t.daysOfTheWeek() & AllWeekdays;
        const quint16 week = t.interval();
        if (days == 0 || (t.months() & AllMonths) == 0 || week < 1 || week > TaskTrigger::LastWeek)
            return QString();
        const QString range =
            week == TaskTrigger::LastWeek
                ? QStringLiteral("~07/1")
                : QString(QLatin1Char('-') + two(7 * week - 6) + QStringLiteral("..") + two(7 * week));
        return weekdayNames(days, false) + QStringLiteral(" *-") + months(t.months()) + range + QLatin1Char(' ') + time;
    }
    }
}

QString cronFields(const TaskTrigger& t, int number, const QDate& today, QStringList& notes)
{
    const QString cron = QStringLiteral("cron");
    if (t.triggerType == TaskTrigger::Once || t.triggerType == TaskTrigger::MonthlyDayOfWeek) {
        if (!(t.flags & TaskTrigger::Disabled))
            notes.append(QStringLiteral("trigger %1: ").arg(number) + typeName(t.triggerType) +
                         QStringLiteral(" triggers are not supported by ") + cron);
        return QString();
    }
    if (!usable(t, number, today, cron, notes))
        return QString();
    if (t.randomMinutesInterval > 0)
        notes.append(QStringLiteral("trigger %1: the random delay of %2 minutes is not honoured by cron")
                         .arg(number)
                         .arg(t.randomMinutesInterval));
    const QString time = QString::number(t.startMinute) + QLatin1Char(' ') + QString::number(t.startHour);
    switch (t.triggerType) {
    case TaskTrigger::Daily:
        return time + QStringLiteral(" * * *");
    case TaskTrigger::Weekly: {
        const quint16 days = t.daysOfTheWeek() & AllWeekdays;
        if (days == 0)
            return QString();
        QList<int> numbers;
        for (int bit = 0; bit < 7; ++bit) { // Sunday 0 to Saturday 6
            if (days & (1 << bit))
                numbers.append(bit);
        }
        return time + QStringLiteral(" * * ") + (days == AllWeekdays ? QStringLiteral("*") : joined(numbers, false));
    }
    default: { // monthly by date
        const quint32 days = t.daysOfTheMonth() & AllDays;
        const quint16 months = t.months() & AllMonths;
        if (days == 0 || months == 0)
            return QString();
        return time + QLatin1Char(' ') + (days == AllDays ? QStringLiteral("*") : joined(bitsOf(days, 31), false)) +
               QLatin1Char(' ') + (months == AllMonths ? QStringLiteral("*") : joined(bitsOf(months, 12), false)) +
               QStringLiteral(" *");
    }
    }
}

QString describe(const TaskTrigger& t)
{
    const auto inMonths = [](quint16 mask) -> QString {
        if ((mask & AllMonths) == AllMonths)
            return QStringLiteral(" jedes Monats");
        QStringList names;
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
            text += QStringLiteral("am ") +
                    joined(bitsOf(t.daysOfTheMonth() & AllDays, 31), false, QStringLiteral("."))
                        .replace(QLatin1Char(','), QStringLiteral(", ")) +
                    inMonths(t.months());
            break;
        case TaskTrigger::MonthlyDayOfWeek: {
            const quint16 week = t.interval();
            const QString which =
                week >= 1 && week <= 5 ? QString::fromLatin1(GermanWeeks[week - 1]) : QString::number(week);
            text += QStringLiteral("am ") + which + QLatin1Char(' ') + weekdayNames(t.daysOfTheWeek(), true) +
                    inMonths(t.months());
            break;
        }
        default:
            text = QStringLiteral("Unbekannter Auslöser %1").arg(t.triggerType);
        }
        if (t.triggerType <= TaskTrigger::MonthlyDayOfWeek && t.triggerType != TaskTrigger::Once && t.begin().isValid())
            text += QStringLiteral(", beginnend am ") + germanDate(t.begin());
    }
    }
    if (t.flags & TaskTrigger::HasEndDate)
        text += QStringLiteral(", endet am ") + germanDate(t.end());
    if (t.flags & TaskTrigger::Disabled)
        text += QStringLiteral(" (deaktiviert)");
    return text;
}

} // namespace TaskCalendar
