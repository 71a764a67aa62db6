/*
 * Checks how lines of the Linux mount table become drives with letters and types. Text goes
 * through parseMountInfo into Mount records, typeOfMount turns one record and the kernel's word on
 * removability into a type, and the queries by letter or path answer from the list of drives. The
 * tests share one piece of state, the environment variable VUSK_DRIVE_TABLE: while it names a
 * file, that file stands in for the system's mounts. Tests that list the real mounts therefore
 * unset it first, and tests that use a table of their own set it before their first query.
 */
#include "platform/DriveTable.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

TEST(DriveTable, ParsesMountInfo)
{
    // The number of optional fields before the lone "-" varies: one for ext4, none for proc, two
    // for the stick (shared:7 master:2). File system and source can only be found from the
    // separator, not by counting fields from the start.
    const QByteArray text = "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                            "30 22 0:5 / /proc rw,nosuid - proc proc rw\n"
                            "41 22 8:17 / /media/u/MY\\040STICK rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
                            "garbage line\n"
                            "50 22 0:44 / /mnt/share rw - cifs //srv/docs rw\n";
    const QList<DriveTable::Mount> mounts = DriveTable::parseMountInfo(text);
    // The garbage line is dropped without ending the parse, so the cifs line, fifth in the text,
    // is mounts[3].
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(mounts[0].fileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(mounts[0].source, QStringLiteral("/dev/vda1"));
    // Major and minor number as the kernel writes them, the form IsRemovableDevice takes in the
    // loop device test below.
    EXPECT_EQ(mounts[0].device, QStringLiteral("252:1"));
    // The text holds a backslash and the octal digits 040, which is 4 * 8 = 32, a space. Left as
    // it is, the mount point would name a folder that does not exist.
    EXPECT_EQ(mounts[2].mountPoint, QStringLiteral("/media/u/MY STICK"));
    EXPECT_EQ(mounts[2].fileSystem, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[3].source, QStringLiteral("//srv/docs"));
}

TEST(DriveTable, TypeOfMount)
{
    struct Case
    {
        const char* mountPoint;
        const char* fileSystem;
        const char* source;
        // Handed in rather than looked up, so the rows need none of the devices they name.
        bool removable;
        int type;
    };
    // The same ext4 on /dev/sdc1 is Removable at /data and Fixed at /run/media/u/DISK, by the flag
    // alone. The file system outranks the flag for iso9660, which is CdRom although the flag is
    // set, and for cifs and nfs4, which are Remote. /etc/hosts and /boot/efi get no drive in spite
    // of an ordinary file system and a real device: there the place decides.
    const Case cases[] = {
        {"/", "overlay", "overlay", false, DriveTable::Fixed},
        {"/home", "ext4", "/dev/sda3", false, DriveTable::Fixed},
        {"/data", "ext4", "/dev/sdc1", true, DriveTable::Removable},
        {"/media/u/STICK", "vfat", "/dev/sdb1", true, DriveTable::Removable},
        {"/run/media/u/STICK", "exfat", "/dev/sdb1", true, DriveTable::Removable},
        // Below /media, but the kernel says the device is fixed: a disk image, a second disk.
        {"/media/u/IMAGE", "vfat", "/dev/loop0", false, DriveTable::Fixed},
        {"/run/media/u/DISK", "ext4", "/dev/sdc1", false, DriveTable::Fixed},
        {"/mnt/share", "cifs", "//srv/docs", false, DriveTable::Remote},
        {"/mnt/nfs", "nfs4", "srv:/export", false, DriveTable::Remote},
        {"/media/cdrom", "iso9660", "/dev/sr0", true, DriveTable::CdRom},
        {"/proc", "proc", "proc", false, DriveTable::NoRootDir},
        {"/dev/shm", "tmpfs", "tmpfs", false, DriveTable::NoRootDir},
        {"/run/user/1000", "tmpfs", "tmpfs", false, DriveTable::NoRootDir},
        {"/boot/efi", "vfat", "/dev/sda1", false, DriveTable::NoRootDir},
        {"/etc/hosts", "ext4", "/dev/vda1", false, DriveTable::NoRootDir},
        {"/tmp", "tmpfs", "tmpfs", false, DriveTable::NoRootDir},
    };
    for (const Case& c : cases) {
        DriveTable::Mount m;
        m.mountPoint = QString::fromLatin1(c.mountPoint);
        m.fileSystem = QString::fromLatin1(c.fileSystem);
        m.source = QString::fromLatin1(c.source);
        EXPECT_EQ(DriveTable::typeOfMount(m, c.removable), c.type) << c.mountPoint;
    }
}

// A disk image mounted through a loop device is no stick: not where it is mounted (a temporary folder, or
// below /media as udisks mounts one), only what the kernel says of the device counts.
TEST(DriveTable, ALoopMountedImageIsNoStick)
{
    // No device number and an unknown one both count as not removable. These two checks stand
    // before the root check, so they run for every user.
    EXPECT_FALSE(DriveTable::IsRemovableDevice(QString()));
    EXPECT_FALSE(DriveTable::IsRemovableDevice(QStringLiteral("9999:9999")));
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a disk image";
    TempDir dir;
    const QString image = dir.file(QStringLiteral("stick.img"));
    QFile file(image);
    // 4 << 20 is 4 * 1048576 = 4194304 bytes, grown by resize without writing any data.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(4 << 20));
    file.close();
    // -F lets mke2fs work on a plain file instead of a block device. If the program is missing,
    // execute returns a negative value and the test fails here, while a refused mount further down
    // only skips it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"), image}), 0);
    const QString mountPoint = dir.file(QStringLiteral("media/u/IMAGE"));
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint}) !=
        0)
        GTEST_SKIP() << "no loop device can be set up here";
    // Declared after dir, so it runs before dir is destroyed: the image is unmounted before the
    // folder that holds it goes away. It also runs when an ASSERT leaves the test early.
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

    QFile table(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QList<DriveTable::Mount> mounts = DriveTable::parseMountInfo(table.readAll());
    const auto found = std::find_if(mounts.begin(), mounts.end(), [&](const DriveTable::Mount& m) {
        // The kernel lists the resolved path, so a temporary folder reached through a link would
        // not match by its written name.
        return m.mountPoint == QFileInfo(mountPoint).canonicalFilePath();
    });
    // Has to stop the test here, since found is dereferenced from now on.
    ASSERT_NE(found, mounts.end());
    EXPECT_TRUE(found->source.startsWith(QLatin1String("/dev/loop"))) << found->source.toStdString();
    EXPECT_FALSE(DriveTable::IsRemovableDevice(found->device));
    // The real loop device under a path where a desktop would mount a stick. Nothing is mounted
    // there; only the record is changed.
    DriveTable::Mount belowMedia = *found;
    belowMedia.mountPoint = QStringLiteral("/media/u/IMAGE");
    EXPECT_EQ(DriveTable::typeOfMount(belowMedia, DriveTable::IsRemovableDevice(found->device)), DriveTable::Fixed);

    qunsetenv("VUSK_DRIVE_TABLE");
    // The check inside the loop would pass unseen if the image were missing from the list, so its
    // presence is recorded apart.
    bool listed = false;
    for (const DriveTable::Drive& drive : DriveTable::drives()) {
        if (drive.mountPoint == found->mountPoint) {
            listed = true;
            EXPECT_EQ(drive.type, DriveTable::Fixed);
        }
    }
    EXPECT_TRUE(listed);
}

TEST(DriveTable, RootIsDriveC)
{
    qunsetenv("VUSK_DRIVE_TABLE");
    EXPECT_EQ(DriveTable::mountPoint(QLatin1Char('c')), QStringLiteral("/"));
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:\\")), DriveTable::Fixed);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:")), DriveTable::Fixed);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("c")), DriveTable::Fixed);
    // Only the bare drive is a root, written as "C:\", "C:" or "c". A path below it has no type,
    // although the drive exists.
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:\\x")), DriveTable::NoRootDir);
    EXPECT_EQ(DriveTable::driveType(QString()), DriveTable::NoRootDir);
    // Letters stay the same between two reads.
    const QList<DriveTable::Drive> first = DriveTable::drives();
    const QList<DriveTable::Drive> second = DriveTable::drives();
    // Stops at unequal lengths, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(first.size(), second.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].letter, second[i].letter);
        EXPECT_EQ(first[i].mountPoint, second[i].mountPoint);
    }
    QString label, fileSystem;
    EXPECT_TRUE(DriveTable::volumeInformation(QStringLiteral("C:\\"), label, fileSystem));
    EXPECT_FALSE(fileSystem.isEmpty());
}

TEST(DriveTable, TableFileReplacesTheMountTable)
{
    TempDir dir;
    // Fields are separated by tabs: letter, type number, mount point, then a label and a file
    // system that may be left out, as for C and G. Lines may end in CR LF or LF.
    const QString table = dir.write(QStringLiteral("drives"),
                                    "C\t3\t/\r\n"
                                    "e\t2\t/media/stick\tSTICK\tvfat\r\n"
                                    "not a drive line\n"
                                    "G\t4\t/mnt/share\n");
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    const QList<DriveTable::Drive> drives = DriveTable::drives();
    ASSERT_EQ(drives.size(), 3);
    // Written as a small "e" in the table, reported as a capital.
    EXPECT_EQ(drives[1].letter, QLatin1Char('E'));
    EXPECT_EQ(drives[1].mountPoint, QStringLiteral("/media/stick"));
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("e:\\")), DriveTable::Removable);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("G:\\")), DriveTable::Remote);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("F:\\")), DriveTable::NoRootDir);
    QString label, fileSystem;
    EXPECT_TRUE(DriveTable::volumeInformation(QStringLiteral("E:\\"), label, fileSystem));
    EXPECT_EQ(label, QStringLiteral("STICK"));
    // vfat is the last field before a CR LF, so equality also shows that the CR is not kept.
    EXPECT_EQ(fileSystem, QStringLiteral("vfat"));
    // label still holds STICK from the call before, so finding it empty shows that a failed call
    // clears it.
    EXPECT_FALSE(DriveTable::volumeInformation(QStringLiteral("F:\\"), label, fileSystem));
    EXPECT_TRUE(label.isEmpty());
    qunsetenv("VUSK_DRIVE_TABLE");
}

TEST(DriveTable, UnescapesPathFieldsOfTheMountTableAndFstab)
{
    // \303\274 is the two bytes C3 BC, one "ü" in UTF-8, so bytes have to be put together before
    // they are decoded. \134 gives a backslash that starts no new escape. \000 does have three
    // octal digits, yet stays as written, which keeps a NUL out of the path.
    const struct
    {
        QByteArray field;
        QString path;
    } cases[] = {
        {"/media/u/MY\\040STICK", QStringLiteral("/media/u/MY STICK")},
        {"/mnt/tab\\011and\\012line\\134", QStringLiteral("/mnt/tab\tand\nline\\")},
        {"/mnt/\\303\\274ber", QStringLiteral("/mnt/\u00fcber")},
        // What is no escape of three octal digits stays as written.
        {"/mnt/a\\08b", QStringLiteral("/mnt/a\\08b")},
        {"/mnt/a\\ 12", QStringLiteral("/mnt/a\\ 12")},
        {"/mnt/a\\000", QStringLiteral("/mnt/a\\000")},
        {"/mnt/end\\04", QStringLiteral("/mnt/end\\04")},
        {"/mnt/end\\", QStringLiteral("/mnt/end\\")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveTable::unescapeMountField(c.field), c.path) << c.field.constData();
}

TEST(DriveTable, TheInnermostDriveHoldsAPath)
{
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("stick/inner/disk")));
    QDir().mkpath(dir.file(QStringLiteral("home")));
    const QString stick = dir.file(QStringLiteral("stick"));
    // A link into the stick from a folder no drive of its own holds.
    ASSERT_TRUE(QFile::link(stick + QStringLiteral("/inner"), dir.file(QStringLiteral("home/link"))));
    // Three nested drives: C holds everything, E the stick, F a folder inside the stick. E is
    // written with a slash at its end and F without, and both have to match.
    const QString table = dir.write(QStringLiteral("drives"),
                                    "C\t3\t/\n"
                                    "E\t2\t" +
                                        stick.toUtf8() +
                                        "/\n"
                                        "F\t3\t" +
                                        stick.toUtf8() + "/inner/disk\n");
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("VUSK_DRIVE_TABLE"); });

    // stick/inner/disk/file.txt lies below all three mount points and goes to F, the deepest.
    // "diskette" and "stickx" merely begin like a mount point, so whole path components have to be
    // compared. For home/link/new/file.txt the two queries differ: driveHolding goes by the path
    // as written and says C, isOnRemovableDrive follows the link into the stick, even though "new"
    // does not exist.
    const struct
    {
        QString path;
        char letter; // 0: no drive
        bool removable;
    } cases[] = {
        {stick, 'E', true},
        {stick + QStringLiteral("/inner/file.txt"), 'E', true},
        {stick + QStringLiteral("/inner/disk/file.txt"), 'F', false},
        {stick + QStringLiteral("/inner/diskette"), 'E', true},
        {stick + QStringLiteral("x/file.txt"), 'C', false},
        {dir.file(QStringLiteral("home/link/new/file.txt")), 'C', true},
        {QStringLiteral("relative/file.txt"), 0, false},
    };
    for (const auto& c : cases) {
        const QChar letter = DriveTable::driveHolding(c.path).letter;
        // A path on no drive gives a null QChar, which the 0 in the table stands for.
        EXPECT_EQ(letter, c.letter ? QChar(QLatin1Char(c.letter)) : QChar()) << c.path.toStdString();
        if (c.path.startsWith(QLatin1Char('/'))) {
            EXPECT_EQ(DriveTable::isOnRemovableDrive(c.path), c.removable) << c.path.toStdString();
        }
    }
}

} // namespace
