#pragma once

#include "platform/TaskTrigger.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// When a trigger fires, for the user's timers and for the windows that show it. The timers carry a trigger
// exactly or not at all: a trigger they cannot carry gives no line and a note, and never runs at another
// time. Both timers carry the one-time, daily, weekly and monthly triggers with their begin and end days
// (1970 to 2199), a repetition within the day (ending before midnight) and a random delay; the day and
// week intervals above 1 and the on-idle trigger neither. At system start and at logon: systemd at the
// start of the user's manager (the first logon, or the boot for a lingering user), cron at the boot only.
namespace TaskCalendar {

constexpr int FirstYear = 1970;
constexpr int LastYear = 2199;

enum class Timer { Systemd, Cron };

// Why the timer cannot carry the trigger, in German for the user ("" when it can, and for a disabled
// trigger, which simply does not fire).
QString uncarried(const TaskTrigger& trigger, Timer timer);

// The times after `after` (not included) at which the trigger fires, earliest first, at most count; none
// for a disabled or uncarried trigger, and for the system-start and logon triggers, which fire at no time
// of the calendar.
QList<QDateTime> nextRuns(const TaskTrigger& trigger, const QDateTime& after, int count);

// The days from first to last (both included) on which the trigger fires, each with the minutes of the
// day (0 to 1439) at which it starts: the times of nextRuns, by day.
QMap<QDate, QList<int>> firingDays(const TaskTrigger& trigger, const QDate& first, const QDate& last);

// The OnCalendar= values of the trigger, such as "Mon,Fri *-*-* 18:30:00", or the one value "@startup" for
// a system-start or logon trigger (the timer's OnStartupSec=). None when it never fires; an uncarried
// trigger appends "Auslöser <number>: <reason>" to notes. The random delay is the timer's
// RandomizedDelaySec=. today decides whether a begin day still lies ahead.
QStringList systemdEvents(const TaskTrigger& trigger, int number, const QDate& today, QStringList& notes);

// One crontab line of a trigger: its time fields ("30 18 * * 1,5" or "@reboot"), a test for /bin/sh that
// must hold at that minute ("" for none; written for crontab, "%" as "\%"), and the random delay.
struct CronLine
{
    QString fields;
    QString condition;
    int delaySeconds = 0;
};
QList<CronLine> cronLines(const TaskTrigger& trigger, int number, const QDate& today, QStringList& notes);

// How the task's properties show the trigger, e.g. "Um 18:30 jeden Mo, Fr jeder Woche, beginnend am
// 13.12.2026".
QString describe(const TaskTrigger& trigger);

} // namespace TaskCalendar
