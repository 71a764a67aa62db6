/*
 * Turns times into UTC stamps and back into local text, and reads and sets file times with them.
 * The ending UTC decides the path: such a text goes through ParseStamp and toFields into a UTC
 * QDateTime, while other texts count as local time. No state is kept between calls.
 */
#include "base/StdTime.h"

#include "base/DateFields.h"
#include "base/StdModulDates.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using DateFields::Fields;
using DateFields::YearRule;

namespace StdTime {

namespace {

const QLatin1String kUtc("UTC");

QString utcStamp(const QDateTime& time)
{
    return DateFields::stamp(DateFields::fieldsOf(time.toUTC())) + kUtc;
}

// A stamp carries a time of day, so hasTime is set even when that time is midnight.
Fields toFields(const StampFields& s)
{
    Fields f;
    f.year = s.year;
    f.month = s.month;
    f.day = s.day;
    f.hour = s.hour;
    f.minute = s.minute;
    f.second = s.second;
    f.hasTime = true;
    return f;
}

} // namespace

QString UtcNow()
{
    return utcStamp(QDateTime::currentDateTimeUtc());
}

QString FileTimeUtc(const QString& path)
{
    if (path.isEmpty())
        return {};
    // One stat, and the time taken as UTC as it is stored: no time-zone rules are needed on the way.
    const FileSystem::Status st = FileSystem::status(path);
    // A file's status can be had without the right to read it, hence the separate access test.
    if (!st.exists || st.folder || ::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return {};
    return DateFields::stamp(DateFields::utcFieldsOf(st.modified)) + kUtc;
}

void SetFileTimeUtc(const QString& path, const QString& stamp)
{
    if (stamp.isEmpty() || path.isEmpty())
        return;
    if (!stamp.endsWith(kUtc)) {
        StdModul::SetFileDate(path, stamp);
        return;
    }
    const QDateTime utc = DateFields::toDateTime(toFields(ParseStamp(stamp)), Qt::UTC);
    // A stamp that gives no valid time leaves the file's times as they are.
    if (utc.isValid())
        FileSystem::setFileTimes(path, utc.toSecsSinceEpoch());
}

void SetFileTimeUtc(int fd, const QString& stamp)
{
    if (stamp.isEmpty() || fd < 0)
        return;
    if (!stamp.endsWith(kUtc)) {
        StdModul::SetFileDate(fd, stamp);
        return;
    }
    const QDateTime utc = DateFields::toDateTime(toFields(ParseStamp(stamp)), Qt::UTC);
    if (utc.isValid())
        FileSystem::setFileTimes(fd, utc.toSecsSinceEpoch());
}

QString UtcToLocalText(const QString& text)
{
    if (!text.endsWith(kUtc))
        return StdModul::NormalizeDate(text);
    const QDateTime utc = DateFields::toDateTime(toFields(ParseStamp(text)), Qt::UTC);
    if (!utc.isValid())
        return {};
    // The offset is that of the stamp's own date: where summer is UTC+2, 12:00 UTC in July reads
    // 14:00 even when asked in January.
    return DateFields::dateText(DateFields::fieldsOf(utc.toLocalTime()));
}

QString LocalTextToUtc(const QString& text)
{
    if (text.endsWith(kUtc))
        return text;
    Fields f;
    // In 20240315-143005 the dash is at index 8, so the hour starts at 9, the minute at 11 and the
    // second at 13. The length test keeps text[8] in range.
    if (text.size() >= 9 && text[8] == QLatin1Char('-')) {
        f.year = DateFields::leadingNumber(text.mid(0, 4));
        f.month = DateFields::leadingNumber(text.mid(4, 2));
        f.day = DateFields::leadingNumber(text.mid(6, 2));
        f.hour = DateFields::leadingNumber(text.mid(9, 2));
        f.minute = DateFields::leadingNumber(text.mid(11, 2));
        f.second = DateFields::leadingNumber(text.mid(13, 2));
    } else if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(':'))) {
        f = DateFields::readDateText(text, YearRule::From1To29, true);
    } else {
        f = toFields(ParseStamp(text));
    }
    // Unlike UtcToLocalText this takes today's offset, so a July text converted in January need
    // not give back the stamp it came from.
    const QDateTime utc = DateFields::localNowToUtc(f);
    return utc.isValid() ? utcStamp(utc) : QString();
}

// Bad input is not reported here; callers learn of it from isValid() on the QDateTime made from
// the fields. Milliseconds and weekday stay 0.
StampFields ParseStamp(const QString& text)
{
    const Fields f = DateFields::readStamp(text, YearRule::Below30);
    StampFields s;
    s.year = f.year;
    s.month = f.month;
    s.day = f.day;
    s.hour = f.hour;
    s.minute = f.minute;
    s.second = f.second;
    return s;
}

} // namespace StdTime
