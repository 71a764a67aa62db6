#pragma once

#include <QDate>
#include <QList>
#include <QString>

// Reads the answer to an FTP "LIST" in the two layouts servers use:
//   UNIX  "-rw-r--r--   1 owner group     1234 Aug 15 10:30 name"  (or the year in place of the time)
//   DOS   "01-15-04  03:05PM       <DIR>          name"           (or the size in place of "<DIR>")
// The layout is taken from the first line that is no "total" line: one beginning with "-", "d" or "l" is
// UNIX, anything else DOS. Dates come back as local DateTexts of day, month, four-digit year and, when the
// line tells them, hours and minutes.
namespace FtpListing {

struct Entry
{
    QString name;
    bool folder = false;
    qint64 size = 0;
    QString date;
};

// The entries of the listing in its order, each a single name of the folder (no "." or "..", nothing with
// "/" or "\\"). today places a UNIX date given without a year: in today's year, or in the year before when
// that date lies after today. A date that is none (a day or time out of range, a year not of four digits)
// comes back "".
QList<Entry> Parse(const QString& listing, const QDate& today);

// "hh:mm" and the suffix of a DOS time in 24-hour form: 12 AM is 00, 1 PM to 11 PM add 12. A time without
// a suffix is already in 24-hour form.
QString To24Hours(const QString& time, const QString& suffix);

} // namespace FtpListing
