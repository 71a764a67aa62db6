/*
 * Writes dates, truth values and numbers as German text and reads such text back. The writers have
 * fixed forms, while the readers take several spellings and, except for ParseBool, tell unreadable
 * text from an empty result through an optional flag.
 */
#include "platform/mailstore/ItemText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ItemText {

QString Date(const QDateTime& time)
{
    if (!time.isValid())
        return NoDate;
    const QDateTime local = time.toLocalTime();
    // Milliseconds count here: half a second past midnight is written with "00:00:00".
    if (local.time() == QTime(0, 0))
        return DateOnly(local.date());
    return local.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString DateOnly(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : NoDate;
}

QDateTime ParseDate(const QString& text, bool* valid)
{
    if (valid)
        *valid = true;
    const QString t = text.trimmed();
    // Compares only the start, so "01.01.4501 00:00:00" is no date either.
    if (t.isEmpty() || t.startsWith(QLatin1String("01.01.4501")) || t.startsWith(QLatin1String("01.01.4500")))
        return {};
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (m.hasMatch()) {
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // Groups that took no part give 0, so "3.4.2024" becomes midnight of that day.
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The pattern checks digits only; "31.02.2024" passes it and is turned down here.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    if (valid)
        *valid = false;
    return {};
}

QString Bool(bool value)
{
    return value ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
}

bool ParseBool(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("wahr") || t == QLatin1String("true") || t == QLatin1String("-1") ||
           t == QLatin1String("1");
}

QString Number(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

double ParseNumber(const QString& text, bool* valid)
{
    QString t = text.trimmed();
    // There are no thousands separators: "1.234" is a little over one, and "1.234,5" is
    // unreadable.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (valid)
        *valid = ok;
    return ok ? value : 0;
}

int ParseInt(const QString& text, bool* valid)
{
    bool ok = false;
    const double value = ParseNumber(text, &ok);
    ok = ok && std::isfinite(value);
    if (valid)
        *valid = ok;
    // Clamped before the cast, because casting a double outside int's range is undefined: "-3,9"
    // gives -3, "99999999" gives 10000000.
    return ok ? int(std::clamp(value, -10000000.0, 10000000.0)) : 0;
}

} // namespace ItemText
