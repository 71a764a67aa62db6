#pragma once

#include <QString>

// Whether a file may take the place of the running program: a complete executable of this machine's kind
// (same ELF class, byte order and machine as the running program, every segment and the section table
// inside the file) that carries this program's mark. A download cut short, a script or another program
// fails, so a bad update never replaces a working program.
namespace SyncProgramFile {

// "" when the file is such a program, else why not.
QString Problem(const QString& file);

} // namespace SyncProgramFile
