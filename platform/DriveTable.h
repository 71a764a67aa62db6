#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

// Drive letters on Linux. The system names drives by letter ("E:\"); here a letter stands for a mount point:
// "C" is always the root folder "/", further mounts of disks, sticks, optical media and network file
// systems get the following letters. A mount keeps its letter for the life of the process while it stays
// mounted, so a stick that comes up takes a free letter and the others do not move.
//
// The table comes from /proc/self/mountinfo. The environment variable VUSK_DRIVE_TABLE may name a file that
// replaces it (tests, or a user who wants fixed letters): one drive per line,
// "letter<TAB>type<TAB>mount point[<TAB>label<TAB>file system]", type as the numbers below.
namespace DriveTable {

enum Type : int {
    Unknown = 0,
    NoRootDir = 1, // no drive with that letter
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

struct Drive
{
    QChar letter;
    QString mountPoint;
    int type = Unknown;
    QString label;
    QString fileSystem;
};

// One line of the mount table.
struct Mount
{
    QString mountPoint;
    QString fileSystem;
    QString source;
    QString device; // "major:minor"
    // The folder of the file system shown at the mount point: "/", or the folder a bind mount shows.
    QString root = QStringLiteral("/");
};

// The drives known now, in letter order.
QList<Drive> drives();

// Type of the drive named by "X", "X:" or "X:\" (any case); NoRootDir when there is none.
int driveType(const QString& root);

// The drive whose mount point holds a Linux path as written, the innermost one; a mount point counts as
// written and with its links resolved. A drive with a null letter and type Unknown when none holds it.
Drive driveHolding(const QString& path);

// Whether a Linux path lies on a removable drive (a stick): the drive whose mount point holds it, the
// innermost one, is of type Removable. Links are followed as far as the path exists.
bool isOnRemovableDrive(const QString& path);

// Mount point of a drive letter; "" when there is none.
QString mountPoint(QChar letter);

// Volume label and file-system name of a drive ("X:\") or of the mount that holds a Linux path. False (both
// empty) when the volume cannot be read.
bool volumeInformation(const QString& root, QString& label, QString& fileSystem);

// A path field of the mount table or of fstab: a backslash and three octal digits stand for the byte they
// name (a blank is written "\040").
QString unescapeMountField(const QByteArray& field);

// Parses the text of /proc/self/mountinfo.
QList<Mount> parseMountInfo(const QByteArray& text);

// The mounts this process sees now (/proc/self/mountinfo), in the order they were made.
QList<Mount> mountTable();

// The mount that shows a path (absolute, its links resolved): of the mounts on the longest mount point that
// holds it, the last one made. Null when none does.
const Mount* mountHolding(const QList<Mount>& table, const QString& path);

// True when the kernel says the block device "major:minor" (or the disk of a partition) is removable; a loop
// device never is.
bool IsRemovableDevice(const QString& device);

// The drive type of a mount; NoRootDir for mounts that are no drive (system and pseudo file systems).
// removableDevice: the block device says it is removable (IsRemovableDevice); nothing else makes a stick.
int typeOfMount(const Mount& mount, bool removableDevice);

} // namespace DriveTable
