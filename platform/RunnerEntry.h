#pragma once

#include <QString>

#include <optional>

// The logon entry that starts the runner `autostart` with "-run" (the value "SyncAutoStart" of the user's
// Run key, kept as an XDG autostart entry). The main program and the runner both read and write it here,
// so that a folder with blanks, quotes or umlauts reads back as the folder it was written for.
namespace RunnerEntry {

inline const QString ValueName = QStringLiteral("SyncAutoStart");

// The command line that starts the runner of folder at logon: its program path, in double quotes when it
// holds a blank, tab or quote, and " -run".
QString command(const QString& folder);

// The runner folder (with a trailing "/") a command line names: the folder of its program when it starts
// a program named "autostart" with "-run"; else, for entries of older versions, the text before
// "autostart -run"; else the whole text.
QString folderOf(const QString& commandLine);

// Whether the command line starts the runner of folder with "-run".
bool names(const QString& commandLine, const QString& folder);

// The entry's command line; nothing when there is none.
std::optional<QString> read();
// Writes the entry for the runner of folder; false when it cannot be written.
bool write(const QString& folder);
// Removes the entry; false when there was none or it could not be removed.
bool remove();

} // namespace RunnerEntry
