#pragma once

#include "platform/DriveTable.h"

#include <QList>
#include <QString>

// Whether a folder is where a file system is mounted. A disk that is mounted below a synchronised folder
// and later not leaves a folder that looks like one whose files were all deleted; these tell the two apart.
namespace MountRoot {

// True when a file system (a disk, a share, a bind mount) is mounted on the folder now.
bool isMountRoot(const QString& folder);

// True when name in folder is the folder a file system keeps for itself at its root ("lost+found", which fsck
// fills) and the user cannot read it: none of the user's folders, passed over as file managers do.
bool isFileSystemsOwn(const QString& folder, const QString& name);

// True when the folder is a place to mount a disk and no disk is mounted there now: a mount point of the
// file-system table (/etc/fstab, or the file $VUSK_FSTAB names), or a folder directly in /media, /mnt or
// /run/media/<user>, that the mount table (/proc/self/mountinfo) shows nothing mounted on. A folder mounted
// now is a disk, even an empty one (a stick just formatted).
bool isMountPlace(const QString& folder);

// The file system a folder lies on and the folder's place in it, as one text that stays the same across
// remounts, restarts and the port or loop device it comes on. A file system on a block device is named by
// its UUID as /dev/disk/by-uuid names it: from those links, else as the kernel tells it for the folder, else
// from the file system's superblock (a start before udev made the links, or in a container without them).
// One without a block device, or whose UUID cannot be read, by the id statfs gives (ext4 and btrfs make it
// from their UUID; tmpfs makes a new one at each mount), else by the type and source of the mount (FUSE and
// network file systems give no id). Then the folder's path inside that file system (what a bind mount shows
// differs from the folder beneath it). "" when the folder cannot be looked at. The mount table is read once
// by the caller (DriveTable::mountTable()).
QString diskOf(const QString& folder, const QList<DriveTable::Mount>& table);

// Every name the file system of a folder goes by now, to match a note made under another of them.
struct Disk
{
    QString text;   // as diskOf gives it; "" when the folder cannot be looked at
    QString uuid;   // the UUID as /dev/disk/by-uuid names it; "" when none can be read
    QString fsid;   // "fsid:" and the id statfs gives; "" when it gives none
    QString mount;  // "mount:" and the mount's type and source
    QString inside; // the folder's path inside the file system

    // Whether a note that diskOf made of the folder (by this or an earlier version, with or without
    // /dev/disk/by-uuid) names this file system at this place: a name form that changed is no other disk.
    bool isNotedAs(const QString& noted) const;
};
Disk diskAt(const QString& folder, const QList<DriveTable::Mount>& table);

// The UUID of the file system a folder lies on as the kernel tells it; "" where it tells none.
QString uuidFromKernel(const QString& folder);
// The UUID in the superblock of the block device "major:minor" (what /dev/disk/by-uuid is made from); "" when
// the device cannot be read.
QString uuidFromSuperblock(const QString& device);

} // namespace MountRoot
