#pragma once

#include <QString>

class QObject;

// The shell's file operations: into the trash, copy, move and delete.
namespace StdBrowse {

// Option bit of ShellFileOperation: a deleted file or folder goes to the trash, where it can be restored.
constexpr int AllowUndo = 0x40;

// Moves an existing file to the trash, without asking; a missing file is left alone.
void RecycleFile(const QString& file);

// One file operation: "move", "copy" or "delete" (exact words) of one file or folder. The target (its
// trailing separator removed) is the new path, or an existing folder to put the source in; an existing
// file there is replaced. Nothing is asked. False when the operation failed or the word is unknown.
bool ShellFileOperation(
    QObject* owner, const QString& operation, const QString& source, const QString& target, int options);

} // namespace StdBrowse
