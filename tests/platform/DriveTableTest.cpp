#include "platform/DriveTable.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveTable, ParsesMountInfo)
{
    const QByteArray text = "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                            "30 22 0:5 / /proc rw,nosuid - proc proc rw\n"
                            "41 22 8:17 / /media/u/MY\\040STICK rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
                            "garbage line\n"
                            "50 22 0:44 / /mnt/share rw - cifs //srv/docs rw\n";
    const QList<DriveTable::Mount> mounts = DriveTable::parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(mounts[0].fileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(mounts[0].source, QStringLiteral("/dev/vda1"));
    EXPECT_EQ(mounts[0].device, QStringLiteral("252:1"));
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
        bool removable;
        int type;
    };
    const Case cases[] = {
        {"/", "overlay", "overlay", false, DriveTable::Fixed},
        {"/home", "ext4", "/dev/sda3", false, DriveTable::Fixed},
        {"/data", "ext4", "/dev/sdc1", true, DriveTable::Removable},
        {"/media/u/STICK", "vfat", "/dev/sdb1", false, DriveTable::Removable},
        {"/run/media/u/STICK", "exfat", "/dev/sdb1", false, DriveTable::Removable},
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

TEST(DriveTable, RootIsDriveC)
{
    qunsetenv("VUSK_DRIVE_TABLE");
    EXPECT_EQ(DriveTable::mountPoint(QLatin1Char('c')), QStringLiteral("/"));
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:\\")), DriveTable::Fixed);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:")), DriveTable::Fixed);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("c")), DriveTable::Fixed);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("C:\\x")), DriveTable::NoRootDir);
    EXPECT_EQ(DriveTable::driveType(QString()), DriveTable::NoRootDir);
    // Letters stay the same between two reads.
    const QList<DriveTable::Drive> first = DriveTable::drives();
    const QList<DriveTable::Drive> second = DriveTable::drives();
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
    const QString table = dir.write(QStringLiteral("drives"),
                                    "C\t3\t/\r\n"
                                    "e\t2\t/media/stick\tSTICK\tvfat\r\n"
                                    "not a drive line\n"
                                    "G\t4\t/mnt/share\n");
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    const QList<DriveTable::Drive> drives = DriveTable::drives();
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[1].letter, QLatin1Char('E'));
    EXPECT_EQ(drives[1].mountPoint, QStringLiteral("/media/stick"));
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("e:\\")), DriveTable::Removable);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("G:\\")), DriveTable::Remote);
    EXPECT_EQ(DriveTable::driveType(QStringLiteral("F:\\")), DriveTable::NoRootDir);
    QString label, fileSystem;
    EXPECT_TRUE(DriveTable::volumeInformation(QStringLiteral("E:\\"), label, fileSystem));
    EXPECT_EQ(label, QStringLiteral("STICK"));
    EXPECT_EQ(fileSystem, QStringLiteral("vfat"));
    EXPECT_FALSE(DriveTable::volumeInformation(QStringLiteral("F:\\"), label, fileSystem));
    EXPECT_TRUE(label.isEmpty());
    qunsetenv("VUSK_DRIVE_TABLE");
}

} // namespace
