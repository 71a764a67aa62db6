#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

class SyncDatabase;

// The day this installation first saw each version of a history. A version runs out by age only when both its
// own date and that day lie far enough back: versions dated by a wrong clock on another computer (a dead clock
// battery reads 2001) do not run out at first sight. Kept beside this installation's settings, one file per
// history, so a copied configuration does not bring another installation's days along.
namespace SyncVersionSightings {

// The days by version (its data file's name, lower case); none when this installation never looked, empty
// when its notes are there but cannot be read. A
// version that was there at the first look has an invalid day: when it came is not known.
std::optional<QHash<QString, QDate>> Load(const QString& history);

// Notes today for each version not seen before, forgets the ones no longer there, and writes the file. The
// first look at a history notes each version by its own date (today at the latest) as assumed, so a history
// kept before the days were noted runs out as it did, but no gap between its dates counts as seen. Returns the
// days as Load does; problem says why the file could not be written.
QHash<QString, QDate>
Note(const QString& history, SyncDatabase& versions, const QDate& today, QString* problem = nullptr);

// The key of the version at position (1-based) of the list.
QString KeyOf(SyncDatabase& versions, qint32 position);

} // namespace SyncVersionSightings
