#pragma once

#include "platform/TaskTrigger.h"

#include <QDate>
#include <QString>
#include <QStringList>

// When a trigger fires, written for the timers of the user: a systemd calendar event or the time fields
// of a crontab line. Both give "" for a trigger that never fires (disabled, or no weekday, day or month
// chosen) and for one the timer cannot express; what it cannot express or honours only in part (begin
// and end days, repetition, intervals above 1, a random delay cron cannot add) is appended to notes as one
// line per point, beginning with "trigger <number>". today decides whether a begin day still lies ahead.
namespace TaskCalendar {

// An OnCalendar= value such as "Mon,Fri *-*-* 18:30:00". The random delay is the timer's
// RandomizedDelaySec= and is not noted here.
QString systemdEvent(const TaskTrigger& trigger, int number, const QDate& today, QStringList& notes);

// Minute, hour, day of month, month and weekday, such as "30 18 * * 1,5".
QString cronFields(const TaskTrigger& trigger, int number, const QDate& today, QStringList& notes);

// How the task's properties show the trigger, e.g. "Um 18:30 jeden Mo, Fr jeder Woche, beginnend am
// 13.12.2026".
QString describe(const TaskTrigger& trigger);

} // namespace TaskCalendar
