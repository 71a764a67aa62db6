#include "transport/FtpListing.h"

#include "base/DateFields.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"

#include <QTime>

#include <cmath>

namespace FtpListing {

namespace {

bool isTotalLine(const QString& line)
{
    QString rest = line;
    return StdModul::GetTrimmedToken(rest, QStringLiteral(" ")) == QLatin1String("total");
}

qint64 sizeOf(const QString& column)
{
    bool ok = false;
    const qint64 size = column.toLongLong(&ok);
    return ok ? size : 0;
}

QString twoDigits(int value)
{
    return DateFields::padded(value, 2);
}

// Month number of a three-letter name, 1 for a name that is not one of them.
int monthOf(const QString& name)
{
    static const QString months = QStringLiteral("JanFebMarAprMayJunJulAugSepOctNovDec");
    const qsizetype position = name.isEmpty() ? 0 : months.indexOf(name) + 1;
    return std::max(1, int(std::lround((position + 2) / 3.0)));
}

// A date the listing gives must be one: a real day of a four-digit year and, when given, a real time of day.
// Anything else is no date at all ("32 Jan", "Nov 99840"), so no decision compares against it.
bool realDate(int day, int month, int year)
{
    return year >= 1601 && year <= 9999 && QDate(year, month, day).isValid();
}

bool realTime(const QString& time)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    return hourOk && minuteOk && QTime(hour, minute).isValid();
}

Entry unixEntry(const QString& c1, QString& rest, const QDate& today)
{
    QString group = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    Q_UNUSED(group);
    const QString size = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    const QString month = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    const QString day = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    const QString timeOrYear = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));

    Entry entry;
    entry.name = rest;
    entry.folder = c1.startsWith(QLatin1Char('d'));
    entry.size = sizeOf(size);
    const int m = monthOf(month);
    const int d = DateFields::leadingNumber(day);
    const QString prefix = twoDigits(d) + QLatin1Char('.') + twoDigits(m) + QLatin1Char('.');
    if (!timeOrYear.contains(QLatin1Char(':'))) {
        bool ok = false;
        const int year = timeOrYear.toInt(&ok);
        if (ok && timeOrYear.size() == 4 && realDate(d, m, year))
            entry.date = prefix + timeOrYear;
    } else {
        int year = today.year();
        if (m > today.month() || (m == today.month() && d > today.day()))
            --year;
        // 29 February of a year without it is no date either.
        if (realTime(timeOrYear) && realDate(d, m, year))
            entry.date = prefix + DateFields::padded(year, 4) + QLatin1Char(' ') + timeOrYear;
    }
    return entry;
}

Entry dosEntry(const QString& c1, const QString& c2, const QString& c3, const QString& rest)
{
    Entry entry;
    entry.name = rest;
    entry.folder = c3 == QLatin1String("<DIR>");
    entry.size = entry.folder ? 0 : sizeOf(c3);
    const int yy = DateFields::leadingNumber(c1.mid(6, 2));
    const int year = yy < 70 ? 2000 + yy : 1900 + yy;
    const QString time = To24Hours(c2.left(5), c2.mid(5));
    bool dayOk = false;
    bool monthOk = false;
    const int day = c1.mid(3, 2).toInt(&dayOk);
    const int month = c1.mid(0, 2).toInt(&monthOk);
    if (dayOk && monthOk && c1.size() == 8 && realDate(day, month, year) && realTime(time))
        entry.date = c1.mid(3, 2) + QLatin1Char('.') + c1.mid(0, 2) + QLatin1Char('.') + QString::number(year) +
                     QLatin1Char(' ') + time;
    return entry;
}

} // namespace

QString To24Hours(const QString& time, const QString& suffix)
{
    const QString hour = time.left(2);
    const QString rest = time.mid(2);
    if (suffix.isEmpty())
        return time;
    if (suffix.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0)
        return hour == QLatin1String("12") ? QStringLiteral("00") + rest : time;
    if (hour == QLatin1String("12"))
        return time;
    return twoDigits(DateFields::leadingNumber(hour) + 12) + rest;
}

QList<Entry> Parse(const QString& listing, const QDate& today)
{
    QList<Entry> entries;
    QString text = listing;
    bool layoutKnown = false;
    bool unix = false;
    while (!text.isEmpty()) {
        const QString line = StdModul::GetLine(text);
        if (line.trimmed().isEmpty() || isTotalLine(line))
            continue;
        if (!layoutKnown) {
            // A UNIX listing may open with its "total" line; the layout is read from the first entry.
            unix = line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('d')) ||
                   line.startsWith(QLatin1Char('l'));
            layoutKnown = true;
        }
        QString rest = line;
        const QString c1 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
        const QString c2 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
        const QString c3 = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
        const Entry entry = unix ? unixEntry(c1, rest, today) : dosEntry(c1, c2, c3, rest);
        // A line too short to carry a name is no entry, and a name is one entry of this folder or none: a
        // server cannot reach another folder, or a path of this computer, through its listing.
        if (!StdModul::IsSingleName(entry.name))
            continue;
        entries.append(entry);
    }
    return entries;
}

} // namespace FtpListing
