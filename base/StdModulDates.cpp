/*
 * Converts moments between DateText, stamps and file times, and does date arithmetic on the
 * results. Texts are parsed into Fields by DateFields, and the functions here compare, count or
 * reformat them. File times travel as UTC seconds through FileSystem and become local text on
 * reading, or the reverse on writing. CompareDates and StampSeconds count with months of 31 days,
 * so their numbers suit comparisons and differences but not calendar counts; WeekdayOf uses QDate
 * instead. Nothing is kept between calls.
 */
#include "base/StdModulDates.h"

#include "base/DateFields.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

using DateFields::Fields;
using DateFields::YearRule;

namespace StdModul {

namespace {

// Months of 31 days; exact only for telling the same or neighbouring days within one month.
qint64 dayNumber(const Fields& f)
{
    // 31 January and 1 February come out 1 apart, as do 31 December and 1 January, but 30 April
    // and 1 May come out 2 apart.
    return (qint64(f.year - 1990) * 12 + f.month) * 31 + f.day;
}

qint64 secondOfDay(const Fields& f)
{
    return qint64(f.hour) * 3600 + f.minute * 60 + f.second;
}

} // namespace

QString Today()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString TimeNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}

QString NowStamp()
{
    return DateFields::stamp(DateFields::fieldsOf(QDateTime::currentDateTime()));
}

QString GetFileDate(const QString& path)
{
    qint64 size = 0;
    return GetFileDate(path, size);
}

QString GetFileDate(const QString& path, qint64& size)
{
    const FileSystem::Status st = FileSystem::status(path);
    // Set before the early return, so the caller's size is 0 rather than a stale value when the
    // file is missing.
    size = st.exists ? st.size : 0;
    if (!st.exists)
        return {};
    return DateFields::dateText(DateFields::utcToLocalNow(QDateTime::fromSecsSinceEpoch(st.modified, Qt::UTC)));
}

void SetFileDate(const QString& path, const QString& date)
{
    if (date.isEmpty() || path.isEmpty())
        return;
    // A text that yields no valid time leaves the file's times as they are.
    const QDateTime utc = DateFields::localNowToUtc(DateFields::readDateText(date, YearRule::Below30, false));
    if (utc.isValid())
        FileSystem::setFileTimes(path, utc.toSecsSinceEpoch());
}

void SetFileDate(int fd, const QString& date)
{
    if (date.isEmpty() || fd < 0)
        return;
    const QDateTime utc = DateFields::localNowToUtc(DateFields::readDateText(date, YearRule::Below30, false));
    if (utc.isValid())
        FileSystem::setFileTimes(fd, utc.toSecsSinceEpoch());
}

qint16 CompareDates(const QString& a, const QString& b, qint16 tolerance, bool daylight)
{
    const Fields fa = DateFields::readDateText(a, YearRule::Below30, false);
    const Fields fb = DateFields::readDateText(b, YearRule::Below30, false);
    const qint64 d = dayNumber(fa) - dayNumber(fb);
    if (d > 1)
        return 1;
    if (d < -1)
        return -1;
    // Seconds bridge midnight: 01.02.2024 00:00:01 against 31.01.2024 23:59:59 gives 86400 + 1 -
    // 86399 = 2, equal at a tolerance of 2.
    qint64 s = d * 86400;
    if (fa.hasTime && fb.hasTime)
        s += secondOfDay(fa) - secondOfDay(fb);
    const qint64 distance = s < 0 ? -s : s;
    if (distance <= tolerance)
        return 0;
    // The tolerance is not added to the hour: 3601 seconds apart still counts as different.
    if (distance == 3600 && daylight)
        return 0;
    return s <= 0 ? -1 : 1;
}

qint32 StampSeconds(const QString& text)
{
    const QString s = DateToStamp(text);
    const Fields f = DateFields::readStamp(s, YearRule::None);
    // Computed in double so that a far year cannot overflow before the range check. The count fits
    // 32 bits up to 24.09.2046 03:14:07.
    const double count =
        ((double(f.year - 1980) * 12 + f.month) * 31 + f.day) * 86400.0 + f.hour * 3600.0 + f.minute * 60.0 + f.second;
    if (count < double(std::numeric_limits<qint32>::min()) || count > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(count);
}

qint32 SecondsSince(const QString& text)
{
    if (text.isEmpty())
        return -1;
    // Subtracted in 64 bits and then clamped. Crossing from 30 April 23:59:59 to 1 May 00:00:00
    // counts 86401 seconds, because of the 31-day months.
    const qint64 diff = qint64(StampSeconds(NowStamp())) - StampSeconds(text);
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), diff, qint64(std::numeric_limits<qint32>::max())));
}

QString NormalizeDate(QString& text)
{
    if (text.isEmpty())
        return text;
    // Must precede the separator test, whose colon check would return the text unconverted:
    // "20240201::" becomes "20240201000000" and then "01.02.2024 00:00:00".
    if (text.endsWith(QLatin1String("::"))) {
        text.chop(2);
        text += QLatin1String("000000");
    }
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(':'))) {
        if (text.size() >= 9 && text[8] == QLatin1Char(' ')) {
            // Two-digit years from 70 belong to 19xx, the others to 20xx: "05.03.24 10:00:00"
            // becomes "05.03.2024 10:00:00".
            const int yy = DateFields::leadingNumber(text.mid(6, 2));
            text.insert(6, yy >= 70 ? QLatin1String("19") : QLatin1String("20"));
        }
        return text;
    }
    // k skips the dash of "yyyymmdd-hhMMss", so the time fields start at 8 + k in both stamp
    // forms.
    const int k = text.size() >= 9 && text[8] == QLatin1Char('-') ? 1 : 0;
    if (text.size() >= 14 + k) {
        // Every field is there: the characters are moved into place in one string.
        QString date(19, Qt::Uninitialized);
        const QChar* in = text.constData();
        QChar* out = date.data();
        const auto put = [&out, in](qsizetype from, qsizetype count, char16_t mark) {
            for (qsizetype i = 0; i < count; ++i)
                *out++ = in[from + i];
            if (mark)
                *out++ = QChar(mark);
        };
        // These calls must fill exactly the 19 characters allocated uninitialized above: 14 digits
        // and 5 marks.
        put(6, 2, u'.');
        put(4, 2, u'.');
        put(0, 4, u' ');
        put(8 + k, 2, u':');
        put(10 + k, 2, u':');
        put(12 + k, 2, 0);
        return date;
    }
    // Fields that a short stamp lacks stay empty: "20240305" gives "05.03.2024 ::".
    return text.mid(6, 2) + QLatin1Char('.') + text.mid(4, 2) + QLatin1Char('.') + text.mid(0, 4) + QLatin1Char(' ') +
           text.mid(8 + k, 2) + QLatin1Char(':') + text.mid(10 + k, 2) + QLatin1Char(':') + text.mid(12 + k, 2);
}

QString NormalizeDate(const QString& text)
{
    QString copy = text;
    return NormalizeDate(copy);
}

QString DateToStamp(const QString& text)
{
    if (text.size() >= 9 && text[8] == QLatin1Char('-'))
        return text.left(8) + text.mid(9);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':')))
        return text;
    return DateFields::stamp(DateFields::readDateText(text, YearRule::From1To29, true));
}

int DaysInYear(int year)
{
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 366 : 365;
}

int DaysInMonth(int month, int year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return DaysInYear(year) == 366 ? 29 : 28;
    default:
        return 31;
    }
}

qint16 WeekdayOf(const QString& date, qint16 firstDay)
{
    if (firstDay < 0 || firstDay > 7)
        return 0;
    const Fields f = DateFields::readDateText(date, YearRule::None, false);
    const QDate start(f.year, 1, 1);
    if (!start.isValid())
        return 0;
    // Adding from 1 January carries overflow: "31.02.2024" becomes 2 March 2024, a Saturday, so
    // sundayBased is 7 and a first day of 2 (Monday) gives 6.
    const QDate day = start.addMonths(f.month - 1).addDays(f.day - 1);
    if (!day.isValid())
        return 0;
    // Counted with Sunday as 1 up to Saturday as 7.
    const int sundayBased = day.dayOfWeek() % 7 + 1;
    int first = firstDay;
    if (first == 0)
        first = QLocale().firstDayOfWeek() % 7 + 1;
    return qint16((sundayBased - first + 7) % 7 + 1);
}

} // namespace StdModul
