#pragma once

#include <QString>

// The folders that Windows names by number (the shell's CSIDL values), taken from the XDG user folders.
namespace SpecialFolders {

// The folder of a special-folder number without a trailing separator; "" for a number that has no
// counterpart here.
QString path(int number);

// Where the system puts small programs of its own that must survive the installation folder (the
// uninstaller's copy of itself, the memory-stick watcher): $VUSK_WINDOWS_FOLDER, else "~/.local/bin".
// No trailing separator.
QString windowsFolder();

// Folder of the system's shared programs: $VUSK_SYSTEM_FOLDER, else "/usr/bin". No trailing separator.
QString systemFolder();

} // namespace SpecialFolders
