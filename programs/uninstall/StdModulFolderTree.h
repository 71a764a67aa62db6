#pragma once

#include <QString>
#include <QStringList>

namespace StdModul {

// Deletes the folder's subfolders with everything in them, then, with fileFlag, the folder's own files,
// then, with folderFlag, the folder itself when it is empty by then. Depth first: a folder's subfolders
// go before its files and the folder last. A file that cannot be deleted keeps its folders in place.
//
// The folder is a real path (no links along it, as the deletion scope judged it): the walk to it follows no
// link either, so a folder on the way swapped for a link stops the deletion (named in left). The tree is
// never left: symbolic links are deleted as links and never followed, and nothing of another
// mount (another file system, or a bind mount of a folder of the same disk) is entered or deleted; the
// walk holds each folder open, so a folder swapped for a link meanwhile is not followed either. Read-only
// files and folders go like any other (a folder is made writable first). Each entry that stays is added
// to left as "path: reason" when left is given.
void DeleteFolderTree(const QString& folder, bool fileFlag, bool folderFlag, QStringList* left = nullptr);

} // namespace StdModul
