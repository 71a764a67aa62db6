#pragma once

#include <QString>

// Shortcuts as desktop-entry files (".desktop", mode 0755) and the folders the desktop names by number.
namespace StdShortcut {

// Writes the shortcut file: Exec starts the target with the arguments (split by the Windows rules), Path
// is the working folder, Icon the icon file, Comment the shortcut's own path; empty parts are left out.
// The icon index and the show command have no counterpart in a desktop entry. False, and nothing
// written, when the link or target path is empty or the file cannot be written.
bool CreateShortcut(const QString& linkFile,
                    const QString& targetPath,
                    const QString& workingFolder,
                    const QString& arguments,
                    const QString& iconFile,
                    qint32 iconIndex,
                    qint32 showCommand);

// The folder of a special-folder number (0 the desktop) with a trailing "/"; "" for a number without a
// folder. The owner window has no meaning here.
QString GetSpecialFolder(qintptr ownerWindow, qint32 number);

} // namespace StdShortcut
