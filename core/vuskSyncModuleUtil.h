#pragma once

#include <QString>

class QObject;

// vuskSyncModule: small utilities of the synchronisation core.
namespace vuskSyncModule {

// True when the word stands as a whole word in the blank-separated list (case-sensitive).
// An empty word is found when the list is empty or holds two blanks in a row.
bool HasWord(const QString& list, const QString& word);

// The one rule for a data-file name read from an index, which another computer wrote: it must name a place
// inside the exchange folder. The name in local form relative to that folder; "" when it would leave it.
QString DataFileInside(const QString& dataFile);
// dataFolder and the data file; "" for no data file ("" or the "-" of a removed file) and for a name that
// would leave the folder.
QString DataFileLocation(const QString& dataFolder, const QString& dataFile);
// A data file's name as the folders of every kind compare it: case and the kind of separator do not count.
QString DataFileKey(const QString& dataFile);

// ", CRC=" and the text unchanged when it reads as a number other than 0; otherwise "".
QString CrcSuffix(const QString& crc);

// Renames an existing file to its path, "_" and its modification time ("dd.mm.yyyy hhmmss"), so several
// old states of one file can lie side by side; returns the new path. A missing file: the path unchanged,
// nothing done. When the rename fails the path comes back unchanged and error (when given) holds the
// reason; error is "" otherwise.
QString RenameWithDate(const QString& path, QString* error = nullptr);
// The name RenameWithDate gives a file of path dated date (a local date text, as StdModul::GetFileDate gives
// it).
QString DatedName(const QString& path, const QString& date);

// True when a window titled exactly title (case-sensitive) exists on the level of window. Across programs
// only top-level windows can be seen, so every window counts as top-level; window may be null.
bool WindowExists(const QObject* window, const QString& title);

} // namespace vuskSyncModule
