#pragma once

#include "platform/DriveTable.h"

#include <QList>
#include <QString>

// Whether a folder is where a file system is mounted. A disk that is mounted below a synchronised folder
// and later not leaves a folder that looks like one whose files were all deleted; these tell the two apart.
namespace MountRoot {

// True when a file system (a disk, a share, a bind mount) is mounted on the folder now.
bool isMountRoot(const QString& folder);

// True when the folder is a place to mount a disk and no disk is mounted there now: a mount point of the
// file-system table (/etc/fstab, or the file $VUSK_FSTAB names), or a folder directly in /media, /mnt or
// /run/media/<user>, that the mount table (/proc/self/mountinfo) shows nothing mounted on. A folder mounted
// now is a disk, even an empty one (a stick just formatted).
bool isMountPlace(const QString& folder);

// The file system a folder lies on and the folder's place in it, as one text that stays the same across
// remounts and restarts: the UUID the system names for its device (/dev/disk/by-uuid), else the id statfs
// gives (ext4 and btrfs make it from their UUID; tmpfs makes a new one at each mount), else the type and
// source of the mount (FUSE and network file systems give no id), then the folder's path inside that file
// system (what a bind mount shows differs from the folder beneath it). "" when the folder cannot be looked
// at. The mount table is read once by the caller (DriveTable::mountTable()).
QString diskOf(const QString& folder, const QList<DriveTable::Mount>& table);

} // namespace MountRoot
