#include "platform/MountRoot.h"

#include "support/LoopDisk.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

#include <QDir>
#include <QScopeGuard>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

TEST(MountRoot, AMountPointOfTheFileSystemTableIsAMountPlaceAsTheTableWritesIt)
{
    TempDir dir;
    const QString table = dir.write(QStringLiteral("fstab"),
                                    "# /dev/sda1 /srv/commented ext4\n"
                                    "/dev/sdb1 /srv/Meine\\040Daten ext4 defaults,noauto 0 2\n"
                                    "/dev/sdc1\t/srv/tab\\011name/  vfat noauto 0 0\n"
                                    "UUID=1234 /srv/backup\\134neu ext4 noauto 0 0\n"
                                    "//server/share /srv/raw\\04x cifs noauto 0 0\n");
    qputenv("VUSK_FSTAB", table.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("VUSK_FSTAB"); });
    const struct
    {
        QString folder;
        bool place;
    } cases[] = {
        {QStringLiteral("/srv/Meine Daten"), true},
        {QStringLiteral("/srv/Meine Daten/"), true},
        {QStringLiteral("/srv/Meine\\040Daten"), false},
        {QStringLiteral("/srv/tab\tname"), true},
        {QStringLiteral("/srv/backup\\neu"), true},
        // No escape of three octal digits: as written.
        {QStringLiteral("/srv/raw\\04x"), true},
        {QStringLiteral("/srv/commented"), false},
        {QStringLiteral("/srv/x/Meine Daten"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountRoot::isMountPlace(c.folder), c.place) << c.folder.toStdString();
}

// A folder the table names, empty, with a disk mounted on it now: a disk, not a place waiting for one.
TEST(MountRoot, APlaceWithADiskMountedOnItNowIsNoMountPlace)
{
    TempDir dir;
    PrivateMounts mounts;
    if (!mounts.reason().isEmpty())
        GTEST_SKIP() << mounts.reason().toStdString();
    const QString place = dir.file(QStringLiteral("stick"));
    QDir().mkpath(place);
    const QString table =
        dir.write(QStringLiteral("fstab"), "LABEL=STICK " + QFile::encodeName(place) + " vfat noauto 0 0\n");
    qputenv("VUSK_FSTAB", table.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("VUSK_FSTAB"); });
    EXPECT_TRUE(MountRoot::isMountPlace(place));
    ASSERT_TRUE(mounts.tmpfs(place)) << mounts.reason().toStdString();
    EXPECT_TRUE(QDir(place).isEmpty());
    EXPECT_FALSE(MountRoot::isMountPlace(place));
    EXPECT_FALSE(MountRoot::isMountPlace(place + QLatin1Char('/')));
}

bool unmount(const QString& folder)
{
    return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0;
}

QString diskOf(const QString& folder)
{
    return MountRoot::diskOf(folder, DriveTable::mountTable());
}

// The disk of a folder is the same while the same file system shows the same folder there, mounted anew or
// not, and another for every other disk: one bound on it from another folder of the same file system, a new
// tmpfs, an ext4 or a FAT image (through FUSE).
TEST(MountRoot, TheDiskOfAFolderStaysAcrossRemountsAndDiffersForEveryOtherDisk)
{
    TempDir dir;
    PrivateMounts mounts;
    if (!mounts.reason().isEmpty())
        GTEST_SKIP() << mounts.reason().toStdString();
    const QString folder = dir.file(QStringLiteral("docs"));
    const QString other = dir.file(QStringLiteral("platte"));
    QDir().mkpath(folder);
    QDir().mkpath(other);
    const QString beneath = diskOf(folder);
    ASSERT_FALSE(beneath.isEmpty());
    EXPECT_EQ(diskOf(folder + QStringLiteral("/")), beneath);
    EXPECT_EQ(diskOf(dir.file(QStringLiteral("nicht-da"))), QString());

    ASSERT_TRUE(mounts.bind(other, folder)) << mounts.reason().toStdString();
    const QString bound = diskOf(folder);
    EXPECT_NE(bound, beneath);
    EXPECT_EQ(bound, diskOf(other)) << "the folder bound there";
    ASSERT_TRUE(unmount(folder));
    EXPECT_EQ(diskOf(folder), beneath);
    ASSERT_TRUE(mounts.bind(other, folder));
    EXPECT_EQ(diskOf(folder), bound) << "bound again";
    ASSERT_TRUE(unmount(folder));

    ASSERT_TRUE(mounts.tmpfs(folder)) << mounts.reason().toStdString();
    const QString fresh = diskOf(folder);
    EXPECT_NE(fresh, beneath);
    ASSERT_TRUE(unmount(folder));
    ASSERT_TRUE(mounts.tmpfs(folder));
    EXPECT_NE(diskOf(folder), fresh) << "a tmpfs mounted anew is a new file system";
    ASSERT_TRUE(unmount(folder));

    // Disk images, each mounted twice: where the machine has the tools.
    const QString ext4 = dir.file(QStringLiteral("ext4.img"));
    if (LoopDisk::run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), ext4}) &&
        LoopDisk::run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), ext4}) &&
        LoopDisk::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), ext4, folder})) {
        const QString first = diskOf(folder);
        EXPECT_NE(first, beneath);
        EXPECT_TRUE(first.startsWith(QLatin1String("uuid:")) || first.startsWith(QLatin1String("fsid:")))
            << first.toStdString();
        ASSERT_TRUE(unmount(folder));
        ASSERT_TRUE(
            LoopDisk::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), ext4, folder}));
        EXPECT_EQ(diskOf(folder), first) << "the same ext4 mounted again";
        ASSERT_TRUE(unmount(folder));
    }
    const QString fat = dir.file(QStringLiteral("fat.img"));
    if (LoopDisk::run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), fat}) &&
        LoopDisk::run(QStringLiteral("mkfs.vfat"), {fat}) &&
        LoopDisk::run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), fat, folder})) {
        const QString first = diskOf(folder);
        EXPECT_NE(first, beneath);
        ASSERT_TRUE(unmount(folder));
        ASSERT_TRUE(
            LoopDisk::run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), fat, folder}));
        EXPECT_EQ(diskOf(folder), first) << "the same FAT image mounted again";
        ASSERT_TRUE(unmount(folder));
    }
}

} // namespace

// A disk is the same disk by any of its names: with /dev/disk/by-uuid and without it, on one loop device and
// then on another, its name is its file system's UUID as udev names it, read by each way there is to read it;
// a note an older version made of it under its statfs id (without /dev/disk/by-uuid) still names it, and no
// other disk answers to its notes.
TEST(MountRoot, TheSameDiskIsTheSameByAnyOfItsNamesAndOnAnyLoopDevice)
{
    for (const QString& type : {QStringLiteral("ext4"), QStringLiteral("xfs")}) {
        SCOPED_TRACE(type.toStdString());
        TempDir dir;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        const QString image = dir.file(QStringLiteral("platte.img"));
        const QString other = dir.file(QStringLiteral("andere.img"));
        const QString why = LoopDisk::make(image, type);
        if (!why.isEmpty()) {
            std::cout << "skipped " << type.toStdString() << ": " << why.toStdString() << "\n";
            continue;
        }
        ASSERT_EQ(LoopDisk::make(other, type), QString());
        const QString uuid = LoopDisk::uuidOf(image);
        ASSERT_FALSE(uuid.isEmpty());
        const QString folder = dir.file(QStringLiteral("docs"));
        QDir().mkpath(folder);

        MountRoot::Disk first;
        QString firstDevice;
        {
            LoopDisk::ByUuidLinks links(dir.file(QStringLiteral("dev")));
            ASSERT_TRUE(links.made());
            const LoopDisk::OnAnotherDevice disk(image, folder, {});
            ASSERT_TRUE(disk.mounted());
            firstDevice = disk.device();
            ASSERT_TRUE(links.link(firstDevice)) << firstDevice.toStdString();
            first = MountRoot::diskAt(folder, DriveTable::mountTable());
        }
        EXPECT_EQ(first.text, QStringLiteral("uuid:") + uuid + QStringLiteral(" /"));
        // Where the machine has the links, they are hidden.
        if (QFileInfo::exists(QStringLiteral("/dev/disk/by-uuid"))) {
            ASSERT_TRUE(mounts.tmpfs(QStringLiteral("/dev/disk"))) << mounts.reason().toStdString();
        }
        ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/dev/disk/by-uuid/") + uuid));

        // Without the links, on another loop device.
        std::optional<LoopDisk::OnAnotherDevice> disk(std::in_place, image, folder, QStringList{firstDevice});
        ASSERT_TRUE(disk->mounted());
        const QString device = disk->device();
        EXPECT_NE(device, firstDevice);
        const MountRoot::Disk second = MountRoot::diskAt(folder, DriveTable::mountTable());
        EXPECT_EQ(second.text, first.text);
        EXPECT_TRUE(second.isNotedAs(first.text));
        // Each way of reading the UUID reads the one udev names, where this machine has it.
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
        const QString number = QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
        EXPECT_EQ(MountRoot::uuidFromSuperblock(number), uuid);
        const QString kernel = MountRoot::uuidFromKernel(folder);
        if (!kernel.isEmpty()) {
            EXPECT_EQ(kernel, uuid);
        }
        // A folder below has its own place on the disk.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Fotos")));
        const MountRoot::Disk below = MountRoot::diskAt(folder + QStringLiteral("/Fotos"), DriveTable::mountTable());
        EXPECT_EQ(below.text, QStringLiteral("uuid:") + uuid + QStringLiteral(" /Fotos"));
        EXPECT_FALSE(below.isNotedAs(first.text));
        EXPECT_FALSE(second.isNotedAs(below.text));
        // Where ext4's id is made from its UUID, a note an older version made under that id is this disk (XFS
        // named by its device number then, which says nothing of the disk).
        if (type == QLatin1String("ext4")) {
            EXPECT_TRUE(second.isNotedAs(first.fsid + QStringLiteral(" /"))) << first.fsid.toStdString();
            MountRoot::Disk unreadable = second;
            unreadable.uuid.clear();
            EXPECT_TRUE(unreadable.isNotedAs(first.text)) << "a UUID that cannot be read now";
        }
        disk.reset();

        // Another disk of the same kind answers to none of its notes.
        const LoopDisk::OnAnotherDevice another(other, folder, {});
        ASSERT_TRUE(another.mounted());
        const MountRoot::Disk otherDisk = MountRoot::diskAt(folder, DriveTable::mountTable());
        EXPECT_FALSE(otherDisk.isNotedAs(first.text));
        EXPECT_FALSE(otherDisk.isNotedAs(second.fsid + QStringLiteral(" /")));
        MountRoot::Disk unreadable = otherDisk;
        unreadable.uuid.clear();
        EXPECT_FALSE(unreadable.isNotedAs(first.text));
    }
}
