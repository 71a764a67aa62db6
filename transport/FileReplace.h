#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

#include <sys/types.h>

class QFile;
struct stat;
class UnnamedFile;

// Replacing local files so that a reader never sees a partial one: content goes to a second name first and
// one rename puts it in place (atomic on the same file system). Each function returns "" on success or
// the system's text of the failure.
namespace FileReplace {

// Writes the file's buffered data and asks the system to put it on the disk before a rename relies on it.
QString flushToDisk(QFile& file);

// The same for a data file of a run: while a deferred-sync scope is open the file is only noted, and the
// index or configuration that names it settles it before it is saved (see base/DeferredSync.h).
QString flushData(QFile& file);
// The same for a data file open under the descriptor fd.
QString flushData(int fd);
// Puts a closed data file's content on the disk (or notes it, as flushData does).
QString syncData(const QString& path);
// Renames a data file into place; its folder is synced at once outside a deferred-sync scope.
QString renameData(const QString& from, const QString& to);

// Creates and opens for writing a new file beside target, named target, "~" and random letters; created
// exclusively, so an existing entry of that name (a link planted there) is never written through.
QString createSide(const QString& target, QFile& file);

// Gives a complete unnamed file (UnnamedFile) a new name beside target, named as createSide names its file,
// which side receives; never over an existing entry. 0, or the errno when it could not (another file system,
// one without links, a folder that takes no new entry): the caller then writes a file of its own, which meets
// and names what stood in the way.
int linkSide(const QString& target, const UnnamedFile& file, QString& side);

// Renames from over to in one step, replacing an existing to.
QString renameOver(const QString& from, const QString& to);

// Moves a file to target, creating target's folder. The target is replaced only once the source's content
// is complete under the target's folder (copied first when the two lie on different file systems); the
// source is removed only after that. Keeps the modification time and the permissions.
QString moveReplacing(const QString& source, const QString& target);

// Moves a file into target's folder under a name no other file has: target, else target with "_1", "_2" ...
// before its extension (StdModul::UniqueFileName). The name is claimed before the move, so a file of that
// name made meanwhile is never replaced. placed receives the name used.
QString moveToNewName(const QString& source, const QString& target, QString* placed = nullptr);

// The rights a copy of the file gets, from its status st: those it shows, with the user's own rights joined to
// the owner's (asked of the system only where the owner's bits lack them). A copy is a new file of the user's:
// it gets no right the user's umask withholds from a new file (a FAT stick or a share shows every file
// writable by all), and no execute right from a file system that keeps no modes; a mode the file kept (a
// script, a private letter) travels. named, when given, is the file's own name where file reaches it through its
// descriptor: its file system is the one asked.
QFileDevice::Permissions rightsOfCopy(const QString& file, const struct stat& st, const QString& named = {});
// The same where file's name is asked only where the bits do not answer (file is called at most once).
QFileDevice::Permissions
rightsOfCopy(const std::function<QString()>& file, const struct stat& st, const QString& named = {});

// The rights of a fetched file from the mode its sender recorded: the read, write and execute bits (never
// setuid, setgid or sticky), less what the user's umask withholds from a new file, and without execute where
// execute is false.
QFileDevice::Permissions rightsOfMode(mode_t mode, bool execute);
// The mode bits of permissions, as setPermissions gives them (the user's bits count as the owner's).
mode_t modeOf(QFileDevice::Permissions permissions);

// Copies a file to target the same way (complete copy under a second name, then one rename). Both treat
// their file as a data file (flushData, renameData); the copy gets rightsOfCopy. Without followLink a source
// that is a symbolic link is refused.
QString copyReplacing(const QString& source, const QString& target, bool followLink = true);

} // namespace FileReplace
