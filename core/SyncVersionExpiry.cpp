#include "core/SyncVersionExpiry.h"

#include "base/StdModul.h"
#include "core/SyncDatabase.h"
#include "core/SyncVersionHistory.h"
#include "core/SyncVersionSightings.h"

#include <cmath>

namespace SyncVersionExpiry {

namespace {

constexpr qint32 kMaxDays = 32767;

// The number at the start of a word as a decimal number is read: sign, digits, one point and digits.
double leadingNumber(const QString& word)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < word.size() && (word.at(pos) == QLatin1Char('-') || word.at(pos) == QLatin1Char('+'))) {
        negative = word.at(pos) == QLatin1Char('-');
        ++pos;
    }
    double value = 0;
    for (; pos < word.size() && word.at(pos).unicode() >= '0' && word.at(pos).unicode() <= '9'; ++pos)
        value = value * 10 + (word.at(pos).unicode() - '0');
    if (pos < word.size() && word.at(pos) == QLatin1Char('.')) {
        double scale = 0.1;
        for (++pos; pos < word.size() && word.at(pos).unicode() >= '0' && word.at(pos).unicode() <= '9'; ++pos) {
            value += (word.at(pos).unicode() - '0') * scale;
            scale /= 10;
        }
    }
    return negative ? -value : value;
}

} // namespace

qint32 RetentionDays(const QString& retention)
{
    // Blanks before the number would make the first word empty and so lift the limit.
    QString rest = retention.trimmed();
    const QString word = StdModul::GetTrimmedToken(rest, QStringLiteral(" "));
    // Rounded half to even, as whole numbers are made from text everywhere else in the settings.
    double days = std::nearbyint(leadingNumber(word));
    const QString unit = rest.trimmed().left(1).toUpper();
    if (unit == QLatin1String("M"))
        days *= 31;
    else if (unit == QLatin1String("J") || unit == QLatin1String("Y"))
        days *= 365;
    if (days <= 0)
        return 0;
    return days > kMaxDays ? kMaxDays : static_cast<qint32>(days);
}

namespace {

QDate dateOf(const QString& dataDate)
{
    return QDate::fromString(StdModul::NormalizeDate(dataDate).left(10), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

bool ExpiredByAge(const QString& dataDate, qint32 retentionDays, const QDate& today)
{
    if (retentionDays <= 0)
        return false;
    const QDate date = dateOf(dataDate);
    if (!date.isValid())
        return false;
    return date.daysTo(today) > retentionDays;
}

namespace {

// A gap between the dates of neighbouring versions that this installation saw open as well: the later one
// came in about as long after the earlier one as their dates say (a computer left unused for years). A wrong
// clock elsewhere dates versions years apart that arrive here days apart; a day not seen arriving (unknown,
// or assumed at the first look) shows nothing.
bool pauseSeen(const VersionState& earlier, const VersionState& later, qint64 datedDays)
{
    if (datedDays <= 0 || !earlier.firstSeen.isValid() || !later.firstSeen.isValid())
        return false;
    return std::abs(earlier.firstSeen.daysTo(later.firstSeen) - datedDays) <= kClockJumpDays / 2;
}

} // namespace

qsizetype ClockJump(const QList<VersionState>& versions)
{
    qsizetype previous = -1;
    QDate previousDate;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const QDate date = dateOf(versions.at(i).dataDate);
        if (!date.isValid())
            continue;
        const qint64 days = previousDate.isValid() ? previousDate.daysTo(date) : 0;
        if (std::abs(days) >= kClockJumpDays && !pauseSeen(versions.at(previous), versions.at(i), days))
            return i;
        previous = i;
        previousDate = date;
    }
    return -1;
}

QList<bool> SelectExpired(const QList<VersionState>& versions, qint32 retentionDays, qint32 cycles, const QDate& today)
{
    QList<bool> aged;
    qsizetype agedCount = 0;
    // After a clock jump the dates say nothing about age: named by the caller, not acted on.
    const bool trustDates = ClockJump(versions) < 0;
    for (const VersionState& version : versions) {
        const bool seenLongAgo = !version.firstSeen.isValid() || version.firstSeen.daysTo(today) > retentionDays;
        aged.append(trustDates && !version.neverExpires && seenLongAgo &&
                    ExpiredByAge(version.dataDate, retentionDays, today));
        if (aged.constLast())
            ++agedCount;
    }
    const qsizetype unaged = versions.size() - agedCount;
    qsizetype surplus = cycles > 0 && cycles < unaged ? unaged - cycles : 0;

    QList<bool> selected;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        bool take = false;
        if (versions.at(i).neverExpires) {
            take = false;
        } else if (aged.at(i)) {
            take = true;
        } else if (surplus > 0) {
            take = true;
            --surplus;
        }
        selected.append(take);
    }
    // Deleting the newest version would replace the live index by an older one, or leave the folder
    // without any index when it is the only version.
    if (!selected.isEmpty())
        selected.last() = false;
    return selected;
}

QList<VersionState> States(SyncDatabase& versions, const std::optional<QHash<QString, QDate>>& seen, const QDate& today)
{
    QList<VersionState> states;
    for (qint32 position = 1; position <= versions.Count(); ++position) {
        const QString key = SyncVersionSightings::KeyOf(versions, position);
        versions.SelectItem(position);
        states.append({versions.GetItemValue(QStringLiteral("DataDate")),
                       !versions.GetItemValue(QStringLiteral("DataStatus")).isEmpty(),
                       seen ? seen->value(key, today) : QDate()});
    }
    return states;
}

QList<bool> SelectExpired(SyncDatabase& versions,
                          const QString& retention,
                          qint32 cycles,
                          const QDate& today,
                          const std::optional<QHash<QString, QDate>>& seen)
{
    return SelectExpired(States(versions, seen, today), RetentionDays(retention), cycles, today);
}

QString ClockJumpText(SyncDatabase& versions, const std::optional<QHash<QString, QDate>>& seen, const QDate& today)
{
    const QList<VersionState> states = States(versions, seen, today);
    const qsizetype at = ClockJump(states);
    if (at < 0)
        return QString();
    qsizetype before = at - 1;
    while (before > 0 && !dateOf(states.at(before).dataDate).isValid())
        --before;
    const QDate from = dateOf(states.at(before).dataDate);
    const QDate to = dateOf(states.at(at).dataDate);
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Version %1 (%2) und Version %3 (%4) liegen %5 Jahre auseinander (falsch gehende Uhr?): "
                          "keine Version läuft nach ihrem Alter ab, nur die Zahl der Versionen wird begrenzt")
        .arg(SyncVersionHistory::VersionTag(versions, qint32(before) + 1),
             from.toString(format),
             SyncVersionHistory::VersionTag(versions, qint32(at) + 1),
             to.toString(format),
             QString::number(std::abs(from.daysTo(to)) / 365));
}

QString PairList(SyncDatabase& versions, const QList<bool>& selected)
{
    QString list;
    const qint32 count = std::min(versions.Count(), static_cast<qint32>(selected.size()));
    for (qint32 position = 1; position <= count; ++position) {
        if (!selected.at(position - 1))
            continue;
        const QString next =
            position < versions.Count() ? SyncVersionHistory::VersionTag(versions, position + 1) : QString();
        list += SyncVersionHistory::VersionTag(versions, position) + QLatin1Char(',') + next + QLatin1Char('\n');
    }
    return list;
}

} // namespace SyncVersionExpiry
