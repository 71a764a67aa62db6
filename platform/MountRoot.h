#pragma once

#include <QString>

// Whether a folder is where a file system is mounted. A disk that is mounted below a synchronised folder
// and later not leaves a folder that looks like one whose files were all deleted; these tell the two apart.
namespace MountRoot {

// True when a file system (a disk, a share, a bind mount) is mounted on the folder now.
bool isMountRoot(const QString& folder);

// True when the folder is named as a place to mount a disk although nothing may be mounted there now: a
// mount point of the file-system table (/etc/fstab, or the file $VUSK_FSTAB names), or a folder directly in
// /media, /mnt or /run/media/<user>.
bool isMountPlace(const QString& folder);

} // namespace MountRoot
