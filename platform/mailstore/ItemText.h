#pragma once

#include <QDateTime>
#include <QString>

// Item values cross the store as text in the forms a German desktop shows them: dates "dd.mm.yyyy hh:mm:ss"
// in local time (a time of midnight gives the date alone), "01.01.4501" for no date, "Wahr"/"Falsch",
// numbers with a decimal comma.
namespace ItemText {

inline const QString NoDate = QStringLiteral("01.01.4501");

QString Date(const QDateTime& time);
// A date without a time of day.
QString DateOnly(const QDate& date);
// "dd.mm.yyyy", optionally " hh:mm" or " hh:mm:ss", as local time. No value for "", the two "no date" texts
// ("01.01.4501", "01.01.4500") and anything unreadable; valid is false only for the unreadable.
QDateTime ParseDate(const QString& text, bool* valid = nullptr);
QString Bool(bool value);
// "Wahr", "True", "-1", "1" (any case) are true.
bool ParseBool(const QString& text);
QString Number(double value);
// Reads a decimal comma or point; 0 for unreadable text, with valid false.
double ParseNumber(const QString& text, bool* valid = nullptr);
// A whole number read as ParseNumber reads it, cut towards zero and held within +-10,000,000 (minutes of 19
// years), so arithmetic on it stays in range; 0 with valid false for unreadable text.
int ParseInt(const QString& text, bool* valid = nullptr);

} // namespace ItemText
