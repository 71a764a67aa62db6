#include "platform/MountRoot.h"

#include "support/TempDir.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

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

} // namespace
