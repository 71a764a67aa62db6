#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// StdModul: paths, files and folders.
//
// A path is a text. When a path is split, "\" and "/" both count as separators. A path holding "://" is a URL
// and is joined with "/"; a local path is joined with the separator it already uses, "/" when it has none, so
// Linux paths stay Linux paths and the "\" paths of the shared files stay as they are.
// Absolute paths: a Linux path beginning with "/" is the local case; the drive ("X:\") and share
// ("\\server\share") forms are understood as texts, and a drive letter reaches the disk through the drive table
// (platform/DriveTable.h).
// The file-system functions absorb their failures and answer "", false, 0 or -1.
namespace StdModul {

// Shared files of an exchange folder (index records, data-file names, version lists) are read by peers on every
// platform and write relative paths with "\". These three functions are the one place that converts between that
// stored form and local paths; nothing else swaps separators.
QString StoredPath(const QString& localPath);
QString LocalPath(const QString& storedPath);
// A stored relative path as a local path below the folder; "" when the stored path is empty or absolute, holds a
// drive or a URL, or has a ".." segment, so a record from outside can never name a file outside the folder.
QString LocalPathBelow(const QString& folder, const QString& storedPath);
// A name from outside (a server's listing) that names exactly one entry of a folder: not empty, not "." or
// "..", and without "/", "\\", line breaks or NUL, so it can neither leave the folder nor turn into a path or
// a location of its own ("://").
bool IsSingleName(const QString& name);

// Writes all of data to the file, "" on success, else the system's reason ("No space left on device"). A
// write the system takes only in part is continued, so its failure is the one that carries the reason.
QString WriteAll(QFileDevice& file, const char* data, qint64 size);
inline QString WriteAll(QFileDevice& file, const QByteArray& bytes)
{
    return WriteAll(file, bytes.constData(), bytes.size());
}

// Path texts (no file-system access).
// True when the text holds "://" (a web address or one inside a path).
bool HoldsUrlMark(const QString& text);
QString AddSeparator(const QString& path);
QString RemoveSeparator(const QString& path);
QString CombinePath(const QString& base, const QString& path);
bool IsAbsolutePath(const QString& path);
// "X:\" for a drive path, "\\server\share" for a share, "/" for a Linux path; "" otherwise.
QString PathRoot(const QString& path);
QString ParentPath(const QString& path);
QString FileName(const QString& path);
QString FileExtension(const QString& path);
QString BaseName(const QString& path);
// The name, else the first free of stem "_1" extension, stem "_2" extension, ...
QString UniqueFileName(const QString& name);
// The path, else the first free of path "_1", path "_2", ...
QString UniquePathName(const QString& path);

// A drive path ("X:\folder\file") on this machine: the mount point of the letter's drive (platform/DriveTable.h)
// followed by the rest with "/"; "" when the letter has no drive. Any other path is returned unchanged.
QString DriveMountPath(const QString& path);

// File system.
// True for an existing folder, for "/" and for a drive root "X:\" whose letter the drive table knows.
bool PathExists(const QString& path);
bool RootExists(const QString& path);
// True for an existing file (not a folder).
bool FileExists(const QString& path);
// Length in bytes; 0 on any error.
qint64 SafeFileLength(const QString& path);
// Attribute bits (1 read-only, 2 hidden, 4 system, 16 folder, 32 archive; see platform/FileSystem.h for how
// Linux keeps them); -1 for a path ending in "/." or "/.." and on any error.
int GetAttributes(const QString& path);
void SetAttributes(const QString& path, int attributes);
// True when the name holds "*" or "?", which DeleteMatchingFiles and ListFolder take as a pattern.
bool HasWildcards(const QString& name);
// Deletes exactly this file, even when it is read-only; "*" and "?" are part of the name. False when a file
// of that name is still there afterwards.
bool DeleteFile(const QString& path);
// For a pattern the user wrote (an autostart or uninstall line): a name with "*" or "?" that is no existing
// file deletes every matching file of its folder; any other name is deleted as DeleteFile does.
void DeleteMatchingFiles(const QString& path);
// Moves a file; note the order, target first. Nothing when both name the same file ignoring case or the
// source is missing. The target is deleted first; its folder is created; then rename, else copy and delete
// the source after a good copy. The target gets the source's attributes, and its times the source's
// last-write time.
void MoveFile(const QString& target, const QString& source);
void MakePath(const QString& path);
// MakePath for a file that comes from the folder model: the folders it creates lack the group and other
// rights that model lacks, so a private folder's files do not arrive in a folder anybody may read. An
// empty or unreadable model makes folders as MakePath does.
void MakePathLike(const QString& path, const QString& model);
// The group and other rights (of 077) that the folder model lacks; 0 for an empty or unreadable model.
unsigned RightsLackedBy(const QString& model);
// Removes the folder and each parent in turn while they are empty; stops before a root.
void RemoveEmptyFolders(const QString& folder);
// The same, but only folders strictly below top: top itself and everything above it stay. Nothing is
// removed when folder does not lie below top (or top is "").
void RemoveEmptyFolders(const QString& folder, const QString& top);
// False when the folder cannot be made the current folder.
bool ChangeDirectory(const QString& path);

// The one folder listing of the process: FirstFile lists files only, FirstEntry files and folders (with "."
// and ".." for a folder other than "/"), NextEntry gives the following names and "" after the last. Names
// come in case-insensitive order.
QString FirstFile(const QString& folder);
QString FirstEntry(const QString& folder);
QString NextEntry();

// Empties the given lists and fills them with the names of the folder's entries matching the pattern ("*" any
// text, "?" one character, case ignored): folders into folders (listed only when given), everything else into
// files. "." and ".." are skipped. This listing is its own and leaves FirstFile/NextEntry alone.
// With readableOnly, an entry whose kind cannot be told (a dangling link) is left out of files.
void ListFolder(
    const QString& folder, QStringList* files, QStringList* folders, const QString& pattern, bool readableOnly = false);

// A new empty file "cae....tmp" in $TMP, $TEMP or the system's temporary folder; its full name, "" on error.
QString TempFileName();
// $TMP, $TEMP or the system's temporary folder with a separator; fixed at the first call.
QString TempFolder();
QString WindowsFolder();
QString SystemFolder();
// The folder of a Windows special-folder number (CSIDL), without a trailing separator; "" when unknown.
QString SpecialFolder(int number);

} // namespace StdModul
