// How far a folder can be looked into, whether it is empty, and whether an entry of a name is there at all:
// the answers the engine's look at a missing file rests on.
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

void link(const QString& target, const QString& name)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
}

TEST(FileSystemReach, FoldersAreToldApartByWhatIsThere)
{
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("empty")));
    dir.write(QStringLiteral("one/file.txt"), "x");
    dir.write(QStringLiteral("hidden/.only"), "x");
    dir.write(QStringLiteral("plain.txt"), "x");
    // More names than one small read of the directory holds, the one entry that is no file last.
    for (int i = 0; i < 300; ++i)
        dir.write(QStringLiteral("many/a-rather-long-name-of-a-file-number-%1.txt").arg(i), "x");
    link(dir.file(QStringLiteral("one")), dir.file(QStringLiteral("to-one")));
    link(dir.file(QStringLiteral("empty")), dir.file(QStringLiteral("to-empty")));
    link(dir.file(QStringLiteral("gone")), dir.file(QStringLiteral("dangling")));

    struct Case
    {
        const char* name;
        FileSystem::Reach reach;
        bool empty;
        bool present;
    };
    const Case cases[] = {
        {"empty", FileSystem::Reach::There, true, true},
        {"one", FileSystem::Reach::There, false, true},
        {"hidden", FileSystem::Reach::There, false, true},
        {"many", FileSystem::Reach::There, false, true},
        {"to-one", FileSystem::Reach::There, false, true},
        {"to-empty", FileSystem::Reach::There, true, true},
        {"plain.txt", FileSystem::Reach::NotAFolder, false, true},
        {"dangling", FileSystem::Reach::DanglingLink, false, true},
        {"missing", FileSystem::Reach::Missing, false, false},
        {"missing/below", FileSystem::Reach::Missing, false, false},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name));
        bool empty = !c.empty;
        EXPECT_EQ(FileSystem::folderReach(path, &empty), c.reach) << c.name;
        EXPECT_EQ(empty, c.empty) << c.name;
        // With a separator at its end, the same folder.
        EXPECT_EQ(FileSystem::folderReach(path + QLatin1Char('/')), c.reach) << c.name;
        EXPECT_EQ(FileSystem::present(path), c.present) << c.name;
    }
    EXPECT_FALSE(FileSystem::present(QString()));
}

TEST(FileSystemReach, AFolderThatCannotBeListedIsUnreadable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists every folder";
    TempDir dir;
    dir.write(QStringLiteral("closed/file.txt"), "x");
    const QString closed = dir.file(QStringLiteral("closed"));
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    bool empty = true;
    EXPECT_EQ(FileSystem::folderReach(closed, &empty), FileSystem::Reach::Unreadable);
    EXPECT_FALSE(empty);
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
