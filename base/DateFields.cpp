/*
 * Turns date texts and stamps into Fields, and Fields back into text, stamps or a QDateTime. Both
 * readers complete the year through completeYear and fall back on leadingNumber for their numbers,
 * while a date in the system's own layout takes a quicker way. Neither reader checks ranges, so a
 * month 13 survives in Fields until toDateTime rejects it. The writers fill a text of fixed widths
 * and change to padded when a value does not fit.
 */
#include "base/DateFields.h"

#include "base/StdModulText.h"
#include "platform/FileSystem.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace DateFields {

int leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
        // Blanks may also stand between sign and digits: "- 5" gives -5.
        skipBlanks();
    }
    // Gathered as a double, so a long run of digits cannot overflow on the way to the range check.
    double value = 0;
    bool any = false;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        any = true;
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            value += scale * (text[i].unicode() - '0');
            scale /= 10;
            any = true;
            ++i;
        }
    }
    // A lone sign or point is no number; a digit on either side of the point is enough, so ".5"
    // counts.
    if (!any)
        return 0;
    if (negative)
        value = -value;
    // 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(value); // the default rounding mode goes half to even
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // 40000 gives 0, not the nearest limit.
    if (rounded < -32768 || rounded > 32767)
        return 0;
    return int(rounded);
}

// Years of 100 and more pass unchanged under each rule. Under Below30, 29 becomes 2029, 30 becomes
// 1930 and -5 becomes 1995; From1To29 leaves -5 as it is.
int completeYear(int year, YearRule rule)
{
    switch (rule) {
    case YearRule::Below30:
        if (year < 100)
            return year < 30 ? 2000 + year : 1900 + year;
        return year;
    case YearRule::From1To29:
        if (year >= 1 && year <= 29)
            return 2000 + year;
        if (year >= 30 && year <= 99)
            return 1900 + year;
        return year;
    case YearRule::Below70:
        if (year < 100)
            return year < 70 ? 2000 + year : 1900 + year;
        return year;
    case YearRule::None:
        break;
    }
    return year;
}

namespace {

// The date as the system writes it, "dd.mm.yyyy" or "dd.mm.yyyy hh:mm:ss" with every field in digits, read
// without splitting it up; false for any other text.
bool readWrittenDate(const QString& text, YearRule rule, Fields& f)
{
    if (text.size() != 10 && text.size() != 19)
        return false;
    // Takes plain digits only. Signs, blanks and fractions, which leadingNumber would accept, make
    // the quick way fail and leave the text to the slower reader.
    const auto digits = [&text](qsizetype from, qsizetype count, int& value) {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    // The fields are filled while the test runs, so after false f may be half written and must not
    // be used.
    if (text.at(2) != u'.' || text.at(5) != u'.' || !digits(0, 2, f.day) || !digits(3, 2, f.month) ||
        !digits(6, 4, f.year))
        return false;
    f.year = completeYear(f.year, rule);
    f.hasTime = text.size() == 19;
    if (!f.hasTime)
        return true;
    return text.at(10) == u' ' && text.at(13) == u':' && text.at(16) == u':' && digits(11, 2, f.hour) &&
           digits(14, 2, f.minute) && digits(17, 2, f.second);
}

} // namespace

Fields readDateText(const QString& text, YearRule rule, bool slashDots)
{
    // The quick attempt has an f of its own, so nothing of a failed attempt reaches the fields
    // read below.
    if (Fields f; readWrittenDate(text, rule, f))
        return f;
    QString rest = text;
    if (slashDots)
        rest.replace(QLatin1Char('/'), QLatin1Char('.'));
    const QString dot = QStringLiteral(".");
    const QString colon = QStringLiteral(":");
    Fields f;
    // The order of these calls matters: each one takes its token off the front of rest. The year
    // ends at the first blank, and what is then left is the time.
    f.day = leadingNumber(StdModul::GetToken(rest, dot));
    f.month = leadingNumber(StdModul::GetToken(rest, dot));
    f.year = completeYear(leadingNumber(StdModul::GetToken(rest, QStringLiteral(" "))), rule);
    f.hasTime = !rest.isEmpty();
    f.hour = leadingNumber(StdModul::GetToken(rest, colon));
    f.minute = leadingNumber(StdModul::GetToken(rest, colon));
    f.second = leadingNumber(rest);
    return f;
}

Fields readStamp(const QString& text, YearRule rule)
{
    Fields f;
    // mid() past the end gives an empty text, which reads as 0. "20240305" therefore becomes 5
    // March 2024, 00:00:00, with hasTime set all the same.
    f.year = completeYear(leadingNumber(text.mid(0, 4)), rule);
    f.month = leadingNumber(text.mid(4, 2));
    f.day = leadingNumber(text.mid(6, 2));
    f.hour = leadingNumber(text.mid(8, 2));
    f.minute = leadingNumber(text.mid(10, 2));
    f.second = leadingNumber(text.mid(12, 2));
    f.hasTime = true;
    return f;
}

QString padded(int value, int width)
{
    // The width counts digits without the sign and is a minimum: -5 at width 2 gives "-05", 12345
    // at width 4 keeps its five digits.
    const QString digits = QString::number(std::abs(value)).rightJustified(width, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// The fields at the given widths into one text, or false when a field is negative or wider than its width.
bool writeFields(QString& text, std::initializer_list<std::pair<int, int>> fields, std::initializer_list<char> marks)
{
    qsizetype size = 0;
    for (const auto& [value, width] : fields) {
        // The first value too wide for the field: width 4 gives 10000, so 9999 still fits.
        int limit = 1;
        for (int i = 0; i < width; ++i)
            limit *= 10;
        if (value < 0 || value >= limit)
            return false;
        size += width;
    }
    size += qsizetype(marks.size());
    text.resize(size);
    QChar* out = text.data();
    auto mark = marks.begin();
    for (const auto& [value, width] : fields) {
        int rest = value;
        // Digits are filled from the right, because the remainder by 10 yields the last digit
        // first.
        for (int i = width - 1; i >= 0; --i) {
            out[i] = QChar(u'0' + rest % 10);
            rest /= 10;
        }
        out += width;
        // A mark follows each field until the marks run out. There must be no more marks than
        // fields, since the size above counts all of them and the surplus would stay unwritten.
        if (mark != marks.end())
            *out++ = QChar(char16_t(*mark++));
    }
    return true;
}

} // namespace

QString dateText(const Fields& f)
{
    if (QString text; writeFields(text,
                                  {{f.day, 2}, {f.month, 2}, {f.year, 4}, {f.hour, 2}, {f.minute, 2}, {f.second, 2}},
                                  {'.', '.', ' ', ':', ':'}))
        return text;
    // Reached for a negative or overlong field. The text then loses its fixed length: year 12345
    // is written with all five digits.
    return padded(f.day, 2) + QLatin1Char('.') + padded(f.month, 2) + QLatin1Char('.') + padded(f.year, 4) +
           QLatin1Char(' ') + padded(f.hour, 2) + QLatin1Char(':') + padded(f.minute, 2) + QLatin1Char(':') +
           padded(f.second, 2);
}

QString stamp(const Fields& f)
{
    if (QString text;
        writeFields(text, {{f.year, 4}, {f.month, 2}, {f.day, 2}, {f.hour, 2}, {f.minute, 2}, {f.second, 2}}, {}))
        return text;
    return padded(f.year, 4) + padded(f.month, 2) + padded(f.day, 2) + padded(f.hour, 2) + padded(f.minute, 2) +
           padded(f.second, 2);
}

Fields fieldsOf(const QDateTime& time)
{
    Fields f;
    const QDate d = time.date();
    const QTime t = time.time();
    f.year = d.year();
    f.month = d.month();
    f.day = d.day();
    f.hour = t.hour();
    f.minute = t.minute();
    f.second = t.second();
    f.hasTime = true;
    return f;
}

Fields utcFieldsOf(qint64 seconds)
{
    // Years 1970 to 9999 from the day count (a file's date is read per file, a QDateTime costs more); before and
    // after, QDate's own calendar (which has no year 0).
    constexpr qint64 kEnd = 253402300800; // 10000-01-01
    if (seconds < 0 || seconds >= kEnd)
        return fieldsOf(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    Fields f;
    const qint64 days = seconds / 86400;
    const qint64 inDay = seconds % 86400;
    f.hour = int(inDay / 3600);
    f.minute = int(inDay / 60 % 60);
    f.second = int(inDay % 60);
    // Days to the proleptic Gregorian date, counted in eras of 400 years from 0000-03-01.
    const qint64 z = days + 719468;
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years: (135080 -
    // 92 + 3 - 0) / 365 = 369, and dayOfYear becomes 306.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days, which this whole-number formula spreads over them.
    // Day 306 gives month 10, counted from March as 0, and day 1.
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    f.day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    f.month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February belong to the March year before, hence the added 1: 369 + 1600 + 1 =
    // 1970.
    f.year = int(yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0));
    f.hasTime = true;
    return f;
}

QDateTime toDateTime(const Fields& f, Qt::TimeSpec spec)
{
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    // Fields are never carried over: 31 February or hour 24 gives an invalid QDateTime, not a day
    // later.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, spec);
}

qint64 localOffsetNow()
{
    return FileSystem::localOffsetNow();
}

Fields utcToLocalNow(const QDateTime& utc)
{
    // The time is shifted and its UTC fields are read, so no daylight saving rule of the date
    // itself comes in. With an offset of 3600, 12:00 UTC reads 13:00 in summer and winter alike.
    return fieldsOf(utc.toUTC().addSecs(localOffsetNow()));
}

QDateTime localNowToUtc(const Fields& local)
{
    // The local fields are labelled UTC only to calculate with them; subtracting the offset then
    // gives the real UTC time.
    const QDateTime asUtc = toDateTime(local, Qt::UTC);
    if (!asUtc.isValid())
        return {};
    return asUtc.addSecs(-localOffsetNow());
}

} // namespace DateFields
