#pragma once

#include <QString>
#include <QStringList>

// SIDE FILES
//
// A transfer never writes into a file in place: it writes a side file beside it and renames it over the
// file once complete. A user's folder may hold any name, so a side file is told from a user's file by what
// the run knows, never by its name alone:
//   - a download's side file in a user's folder is named in the configuration's state note before it is
//     created (exclusively, under a name that did not exist); only side files the note names are ever
//     skipped by the scan or removed, at the next run or load, with the copies made beside them;
//   - a side file in the exchange folder is removed only by a run that holds the lock, only when no index
//     record names it as a data file, and only when it is older than the 12 hours after which a lock counts
//     as stale (see SyncEngine::RemoveStaleSideFiles).
namespace SideFiles {

// A new name beside target for a side file: target's name, ".~" and six random hex digits, the name cut
// short so that it stays within the 255 bytes of a file name. Never the name of an existing file.
QString NewLocalName(const QString& target);
// The same form with more random digits for a server's folder, where existence is not looked at.
QString NewName(const QString& target, int digits);
// The same form with the hex digits given: a name that can be made again from its target.
QString NameWith(const QString& target, const QString& digits);
// True for a name of that form: an exchange folder's side files, or what older versions left.
bool LooksLikeSideName(const QString& name);
// True when name, in folder, is the side file side or what a copy into it made beside it.
bool BelongsTo(const QString& side, const QString& folder, const QString& name);

// The sections of the settings file where runs keep their notes of each exchange folder, keyed by a hash of
// its location: when they last looked for side files, and which replacements they completed. Bookkeeping of
// the runs, none of the settings a user sets.
QString LookedSection();
QString ReplacedSection();

} // namespace SideFiles
