/*
 * Encodes text as Base64 or hex, reads hex back, undoes UTF-8 that was decoded one byte per
 * character, and brings dates from web servers into the single form "06.11.1994 08:49:37". The
 * text conversions lean on the code-page helpers of StdModul. For dates, ParseHttpDate only
 * decides which piece is day, month, year and time; formatDate then completes the year, checks the
 * ranges and builds the text, so an empty result means "no date". The functions keep no state and
 * can be called in any order.
 */
#include "base/StdHttp.h"

#include "base/StdModulText.h"

#include <QDate>
#include <QLocale>

namespace StdHttp {

namespace {

// One character without a code-page code switches the whole text to UTF-8, so the two encodings
// are not mixed within one result.
QByteArray textBytes(const QString& text)
{
    return StdModul::AllAnsi(text) ? StdModul::ToAnsiBytes(text) : text.toUtf8();
}

// Returns -1 for anything but a hex digit, since 0 is a valid digit value; the caller picks the
// replacement.
int hexValue(QChar c)
{
    const char16_t u = c.toLower().unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The whole number a text begins with (leading blanks skipped, optional sign); 0 when none.
long long leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    long long value = 0;
    // isDigit also accepts digits of other scripts, whose codes minus '0' would give nonsense,
    // hence the ASCII check. Reading stops at the first other character, so "37Z" gives 37.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        // Further digits are skipped once the value reaches 10^12, which keeps it from overflowing
        // and still far too large to pass as a day or year.
        if (value < 1000000000000LL)
            value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return negative ? -value : value;
}

QString twoDigits(long long value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// 1..12 for an English short month name ("Jan"), else 0.
int monthNumber(const QString& name)
{
    // The C locale gives English names whatever language the system uses. The comparison is
    // case-sensitive: "Nov" gives 11, "NOV" gives 0.
    const QLocale c = QLocale::c();
    for (int month = 1; month <= 12; ++month) {
        if (c.monthName(month, QLocale::ShortFormat) == name)
            return month;
    }
    return 0;
}

bool isShortDayName(const QString& name)
{
    const QLocale c = QLocale::c();
    for (int day = 1; day <= 7; ++day) {
        if (c.dayName(day, QLocale::ShortFormat) == name)
            return true;
    }
    return false;
}

QString formatDate(long long day, long long month, long long year, const QString& time)
{
    // The order of these steps matters: 24 becomes 2024, 94 skips the first step and becomes 1994,
    // and 1970 is raised to 1980. A missing year reads as 0 and so becomes 2000.
    if (year < 50)
        year += 2000;
    if (year < 100)
        year += 1900;
    if (year < 1980)
        year = 1980;
    // A day that does not exist, or a year past four digits, is no date: nothing may compare against it.
    if (year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
        !QDate(int(year), int(month), int(day)).isValid())
        return QString();
    QString rest = time;
    long long hour = leadingNumber(StdModul::GetToken(rest, QStringLiteral(":")));
    long long minute = leadingNumber(StdModul::GetToken(rest, QStringLiteral(":")));
    long long second = leadingNumber(StdModul::GetToken(rest, QStringLiteral(" ")));
    // Unlike a bad day, a bad or missing time part does not reject the date; it counts as 0.
    if (hour < 0 || hour > 23)
        hour = 0;
    if (minute < 0 || minute > 59)
        minute = 0;
    if (second < 0 || second > 59)
        second = 0;
    return twoDigits(day) + u'.' + twoDigits(month) + u'.' + QString::number(year) + u' ' + twoDigits(hour) + u':' +
           twoDigits(minute) + u':' + twoDigits(second);
}

} // namespace

QString Base64Encode(const QString& text)
{
    return Base64EncodeBytes(textBytes(text));
}

QString Base64EncodeBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Has no switch to UTF-8 as Base64Encode does, because HexToText reads the bytes back as code-page
// characters.
QString TextToHex(const QString& text)
{
    return QString::fromLatin1(StdModul::ToAnsiBytes(text).toHex());
}

QString HexToText(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // An odd last digit is dropped, and a character that is no hex digit counts as 0: "4G" yields
    // byte 0x40.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = qMax(hexValue(hex.at(i)), 0);
        const int low = qMax(hexValue(hex.at(i + 1)), 0);
        bytes += static_cast<char>(high * 16 + low);
    }
    return StdModul::FromAnsiBytes(bytes);
}

// Despite the name, the result may hold characters outside the code page.
QString Utf8ToAnsi(const QString& text)
{
    // The code of a character: its own value when it is a Latin-1 byte, else its Windows-1252 code (a
    // text decoded as Windows-1252); -1 for a character that is no byte at all.
    auto code = [](QChar c) -> int {
        if (c.unicode() < 256)
            return c.unicode();
        return StdModul::HasAnsiCode(c) ? StdModul::AnsiCode(c) : -1;
    };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const int lead = code(text.at(i));
        // Plain ASCII and characters that are no byte (-1) both pass through here unchanged.
        if (lead <= 128) {
            result += text.at(i);
            ++i;
            continue;
        }
        // Each further set bit below the top two lengthens the sequence, and m - 1 then masks the
        // payload of the lead. 0xC3 0xA4 gives n = 2 and 3 * 64 + 36 = 228, "ä"; 0xE2 0x82 0xAC
        // gives n = 3 and 8364, "€".
        int m = 32;
        int n = 2;
        while ((lead & m) && m > 1) {
            m /= 2;
            ++n;
        }
        if (i + n > text.size()) {
            // A sequence cut off by the end of the text: the rest stays as it is.
            result += QStringView(text).mid(i);
            break;
        }
        char32_t point = lead & (m - 1);
        for (int k = 1; k < n; ++k)
            point = point * 64 + (code(text.at(i + k)) & 63);
        if (point < 256)
            result += QChar(static_cast<char16_t>(point));
        else if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            result += u'?';
        else
            // Kept even without a Windows-1252 code: a "?" would merge different names.
            result += QString::fromUcs4(&point, 1);
        i += n;
    }
    return result;
}

QString ParseHttpDate(const QString& dateText)
{
    // Only the start is searched: in "Sunday, 06-Nov-94" the dashes come after the first eight
    // characters, so that form reaches the month-name part below.
    const QString head = dateText.left(8);
    if (head.contains(u'-')) {
        QString rest = dateText;
        const QString year = StdModul::GetToken(rest, QStringLiteral("-"));
        const QString month = StdModul::GetToken(rest, QStringLiteral("-"));
        QString day = StdModul::GetToken(rest, QStringLiteral(" "));
        QString time = rest;
        // ISO 8601 joins date and time with "T" (WebDAV creation dates).
        const qsizetype t = day.indexOf(u'T');
        if (t >= 0 && time.isEmpty()) {
            time = day.mid(t + 1);
            day = day.left(t);
        }
        return formatDate(leadingNumber(day), leadingNumber(month), leadingNumber(year), time);
    }
    if (head.contains(u'/')) {
        QString rest = dateText;
        const long long a = leadingNumber(StdModul::GetToken(rest, QStringLiteral("/")));
        const long long b = leadingNumber(StdModul::GetToken(rest, QStringLiteral("/")));
        const long long c = leadingNumber(StdModul::GetToken(rest, QStringLiteral(" ")));
        // A last number above 31 can only be the year. Then 25/12/1999 is day first because 25 is
        // no month, while the ambiguous 03/04/1999 is read month first, as 4 March. Otherwise the
        // year leads, as in 1999/12/25.
        if (c > 31) {
            if (a > 12)
                return formatDate(a, b, c, rest);
            return formatDate(b, a, c, rest);
        }
        if (b > 12)
            return formatDate(b, c, a, rest);
        return formatDate(c, b, a, rest);
    }

    // Mail and HTTP forms: RFC 1123, RFC 850 and asctime.
    QString rest = dateText;
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0)
        rest = rest.mid(comma + 1);
    rest = StdModul::TrimBlanks(rest);
    if (isShortDayName(rest.left(3)))
        rest = StdModul::TrimBlanks(rest.mid(3));
    const QString t1 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    const QString t2 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    const QString t3 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    QString year;
    QString time;
    // A colon marks the third piece as the time, as in asctime's "Nov 6 08:49:37 1994"; without
    // one it is the year, as in "06 Nov 1994 08:49:37".
    if (!t3.contains(u':')) {
        year = t3;
        time = rest;
    } else {
        time = t3;
        const QString t4 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
        // The piece after the time is no number, such as a zone name, so the year must follow it.
        // The zone is not applied: formatDate cuts the seconds at the blank.
        if (leadingNumber(t4) == 0) {
            time = t3 + u' ' + t4;
            year = StdModul::TrimBlanks(rest);
        } else {
            year = t4;
        }
    }
    QString day = t1;
    int month = monthNumber(t2);
    // Month first: "Nov 6" swaps the two pieces, and "Nov 1994" has no day, so the first of the
    // month is used.
    if (month == 0 && monthNumber(t1) != 0) {
        month = monthNumber(t1);
        day = t2;
        if (leadingNumber(t2) > 31) {
            year = t2;
            day = QStringLiteral("01");
        }
    }
    if (month == 0 && t1.count(u'-') == 2) {
        // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
        QString parts = t1;
        day = StdModul::GetToken(parts, QStringLiteral("-"));
        month = monthNumber(StdModul::GetToken(parts, QStringLiteral("-")));
        year = parts;
        time = t2;
    }
    if (month == 0)
        return QString(); // no month: not a date
    return formatDate(leadingNumber(day), month, leadingNumber(year), time);
}

} // namespace StdHttp
