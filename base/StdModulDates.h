#pragma once

#include <QString>
#include <QStringList>

// StdModul: dates and time stamps.
//
// Three text forms of a time:
//   DateText  "dd.mm.yyyy hh:mm:ss", local time, for people, records and comparisons. Readers accept
//             one-digit fields, a missing time (midnight) and two-digit years.
//   DateStamp "yyyymmddhhMMss", local time, sortable; readers also take "yyyymmdd-hhMMss".
//   UtcStamp  a DateStamp of the UTC time followed by "UTC".
// File times convert between UTC and local time with the offset in force at the moment of the call, so a
// time read and written back at once never moves; only StdTime::UtcToLocalText uses the rule of the
// stamp's own date. StdModul::CompareDates with the daylight flag absorbs the one-hour difference.
namespace StdModul {

// Current local date "dd.mm.yyyy", time "hh:mm:ss" and DateStamp.
QString Today();
QString TimeNow();
QString NowStamp();

// Last-write time of a file or folder as DateText; "" when it cannot be read.
QString GetFileDate(const QString& path);
// The same with the file's size (0 when it is missing) from the same look at the file.
QString GetFileDate(const QString& path, qint64& size);
// Sets the access and last-write time of a file or folder to a local DateText; nothing for "". Linux keeps
// its own creation time. Failures are ignored.
void SetFileDate(const QString& path, const QString& date);
// The same for the file open under the descriptor fd.
void SetFileDate(int fd, const QString& date);

// 1 when a is later, -1 when earlier, 0 when equal: within the tolerance in seconds, or exactly one hour
// apart with the daylight flag. Dates more than one day apart (months counted as 31 days) decide at once;
// when either text has no time part, only the dates count.
qint16 CompareDates(const QString& a, const QString& b, qint16 tolerance, bool daylight);

// Seconds since 1980 with months of 31 days; only for differences. 0 when it does not fit 32 bits.
qint32 StampSeconds(const QString& text);
// StampSeconds of now minus that of the text; -1 for "".
qint32 SecondsSince(const QString& text);

// Any date form to DateText. In/out: a time written as "::" and a two-digit year of "dd.mm.yy hh:mm:ss"
// are completed in the caller's text too.
QString NormalizeDate(QString& text);
QString NormalizeDate(const QString& text);

// DateText (also with "/" between the date fields) or "yyyymmdd-hhMMss" to DateStamp; a DateStamp passes.
QString DateToStamp(const QString& text);

int DaysInYear(int year);
// 31 for any month number other than 2, 4, 6, 9 and 11.
int DaysInMonth(int month, int year);

// Weekday 1 to 7 of "dd.mm.yyyy" counted from the first day (1 Sunday ... 7 Saturday, 0 the locale's
// first day). A day or month out of range carries over. 0 for a date that cannot be formed.
qint16 WeekdayOf(const QString& date, qint16 firstDay);

} // namespace StdModul
