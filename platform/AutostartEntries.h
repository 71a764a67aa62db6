#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The programs the session starts at login, in place of the values of the user's Run key. Each value is
// one XDG autostart entry "<value name>.desktop" in $XDG_CONFIG_HOME/autostart: its Exec starts the
// command line, and the keys X-Vusk-Run-Value and X-Vusk-Run-Command keep the value's name and text
// exactly, so a value reads back as it was written. Entries of other programs are read (their Exec as a
// command line) but changed only when a value of their name is written or deleted.
namespace AutostartEntries {

// $XDG_CONFIG_HOME/autostart (created when an entry is written).
QString folder();

// Puts the entries in another folder ("" for the session's again): a program started from a stick keeps
// them on the stick.
void setFolder(const QString& folder);

// The command line of the entry whose value name equals the name ignoring case; nothing when there is
// none or the entry is hidden (an entry with Hidden=true counts as deleted).
std::optional<QString> read(const QString& valueName);

// Writes the entry for the value. The command line follows the Windows rules: a program path in double
// quotes, else the longest part before a blank that names an existing program (a name without "/" is
// looked up in PATH), else, for a path beginning with "/", the whole text. False when it cannot be
// written.
bool write(const QString& valueName, const QString& commandLine);

// Deletes the entry of the value; false when there was none or it could not be deleted.
bool remove(const QString& valueName);

// The value names of the entries written by this system, in file-name order.
QStringList names();

// The arguments the command line of a value starts (the rules of write()).
QStringList arguments(const QString& commandLine);

// The file that holds the value's entry (existing or to be written).
QString fileOf(const QString& valueName);

} // namespace AutostartEntries
