#pragma once

#include <QString>

// Opening a file as the desktop does, in place of the Windows shell's "open": a program is started
// directly (never through a shell), any other file or folder is handed to xdg-open. Nothing waits for
// what was started.
namespace Shell {

enum class OpenResult {
    Started,
    // A program file (ELF or "#!" script) without execute permission, as FAT file systems mounted with
    // "showexec" show every file whose name has no Windows program extension.
    NotExecutable,
    Failed,
};

// Opens the path with workingFolder as the current folder of what is started ("" keeps the caller's).
// pid receives the started process's id (the program, or xdg-open), -1 when nothing started.
OpenResult open(const QString& path, const QString& workingFolder, qint64* pid = nullptr);

} // namespace Shell
