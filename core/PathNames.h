#pragma once

#include <QString>

// Names of paths taken apart as a Linux folder holds them: never trimmed (a name may begin or end with
// blanks), and a local path (one beginning with "/") split only at "/" (a backslash is part of a name there).
// The stored forms of the shared files (full names, data-file names) split at "\" and "/" alike.
namespace PathNames {

// The last part of a path: after its last separator; the whole text when it has none.
QString FileName(const QString& path);
// Everything up to and including the last separator; "" when there is none.
QString ParentPath(const QString& path);
// The folder of a local path (one beginning with "/"); "" for a name on a server.
QString LocalFolderOf(const QString& path);
// The last part without its last extension (a name beginning with its only dot keeps the dot's rest).
QString BaseName(const QString& path);

} // namespace PathNames
