#pragma once

#include <QString>

namespace StdModul {

// Deletes the folder's subfolders with everything in them, then, with fileFlag, the folder's own files,
// then, with folderFlag, the folder itself when it is empty by then. Depth first: a folder's subfolders
// go before its files and the folder last. A file that cannot be deleted keeps its folders in place.
//
// Symbolic links are deleted as links and never followed; a folder of another mounted file system is
// left alone; read-only files and folders go like any other (a folder is made writable first).
void DeleteFolderTree(const QString& folder, bool fileFlag, bool folderFlag);

} // namespace StdModul
