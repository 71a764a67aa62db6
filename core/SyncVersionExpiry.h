#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class SyncDatabase;

// Which versions of a history have run out: by age (the configuration's retention text) and by count
// (BackupCycles, the number of versions to keep). The version list shows these marks and the expiry
// deletes exactly the versions marked, so both go through SelectExpired.
namespace SyncVersionExpiry {

// Retention text such as "30 Tage", "3 Monate", "2 Jahre" or "1 Year" as days: the first word's leading
// number (rounded), times 31 when the rest begins with "M", times 365 with "J" or "Y". 0 (also for an
// empty text or a negative number) means no age limit; day counts above 32767 are read as 32767.
qint32 RetentionDays(const QString& retention);

// True when retentionDays is above 0 and the date part of the version's DataDate (any date form) lies
// more than retentionDays calendar days before today. A date that cannot be read never expires.
bool ExpiredByAge(const QString& dataDate, qint32 retentionDays, const QDate& today);

struct VersionState
{
    QString dataDate;
    // DataStatus not empty: the user marked the version as never expiring.
    bool neverExpires = false;
    // The day this installation first saw it; invalid when unknown (also for a version that was there when
    // this installation first looked at the history).
    QDate firstSeen;
};

// The versions of a version list, oldest first, with the days this installation first saw them (see
// SyncVersionSightings; a version missing from the days noted is seen today, none are known without notes).
QList<VersionState> States(SyncDatabase& versions,
                           const std::optional<QHash<QString, QDate>>& seen = std::nullopt,
                           const QDate& today = {});

// The text that names a clock jump in a version list, "" when there is none (seen and today as for States).
QString ClockJumpText(SyncDatabase& versions,
                      const std::optional<QHash<QString, QDate>>& seen = std::nullopt,
                      const QDate& today = {});

// Neighbouring versions whose dates lie this many days apart or more (in either direction) show a clock that
// was wrong for one of them (a dead clock battery reads 2001): then no version's age can be trusted. Unless
// this installation saw the later one arrive about as long after the earlier one (within half of this): then
// the gap is a real pause.
constexpr qint32 kClockJumpDays = 730;

// The position (0-based, oldest first) of the first version whose date lies kClockJumpDays or more from
// the version before it, without a pause seen between them; -1 when there is none. Versions whose date
// cannot be read are passed over.
qsizetype ClockJump(const QList<VersionState>& versions);

// One flag per version (oldest first): the unmarked versions expired by age, counted from their own date and
// from the day this installation first saw them (none after a clock jump), then
// the oldest unmarked versions beyond the `cycles` to keep (0 = no limit; marked versions count among those kept). The
// newest version is never selected: its index is the live index of the exchange folder.
QList<bool> SelectExpired(const QList<VersionState>& versions, qint32 retentionDays, qint32 cycles, const QDate& today);

// The same for the records of a version list.
QList<bool> SelectExpired(SyncDatabase& versions,
                          const QString& retention,
                          qint32 cycles,
                          const QDate& today,
                          const std::optional<QHash<QString, QDate>>& seen = std::nullopt);

// The pair list of the selected versions: per selected version its tag, "," and the tag of the version
// after it, each line ended by LF.
QString PairList(SyncDatabase& versions, const QList<bool>& selected);

} // namespace SyncVersionExpiry
