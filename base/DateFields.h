#pragma once

#include <QDateTime>
#include <QString>

// The fields of a date text and the small steps that StdModul's date functions and StdTime share.
namespace DateFields {

// How a reader completes a year below 100.
enum class YearRule {
    Below30,   // below 30 (0 and negative included) 20xx, else 19xx
    From1To29, // 1 to 29 20xx, 30 to 99 19xx, 0 and negative years stay
    Below70,   // below 70 20xx, else 19xx
    None,
};

struct Fields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasTime = false; // text held something after the date
};

// The number a text begins with (blanks skipped, sign and decimal fraction taken), rounded half to even to
// a 16-bit integer; 0 when the text begins with no number or the number does not fit.
int leadingNumber(const QString& text);

int completeYear(int year, YearRule rule);

// Reads "d.m.y h:m:s" field by field; slashDots: "/" separates the date fields like ".".
Fields readDateText(const QString& text, YearRule rule, bool slashDots);

// Reads the digits of "yyyymmddhhMMss" (a trailing "UTC" is ignored).
Fields readStamp(const QString& text, YearRule rule);

// Zero-padded decimal (the sign, if any, before the digits).
QString padded(int value, int width);

QString dateText(const Fields& f);
QString stamp(const Fields& f);
Fields fieldsOf(const QDateTime& time);
// The UTC fields of a time in seconds since 1970, as fieldsOf(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)).
Fields utcFieldsOf(qint64 seconds);

// The fields as a time of the given kind; invalid when they name no real time.
QDateTime toDateTime(const Fields& f, Qt::TimeSpec spec);

// Seconds that local time is ahead of UTC right now.
qint64 localOffsetNow();

// UTC to local and back with the offset in force now (both exact inverses of each other).
Fields utcToLocalNow(const QDateTime& utc);
QDateTime localNowToUtc(const Fields& local);

} // namespace DateFields
