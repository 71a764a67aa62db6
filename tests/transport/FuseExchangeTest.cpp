// An exchange folder on a FUSE mount that has neither hard links nor the flags of renameat2, as a FAT stick
// through FUSE, an rclone mount and many NAS shares are: the lock is taken once, an empty one left by a crash
// is taken over, and a file system with nothing create-only at all is named once and refused.
#include "FuseMount.h"
#include "RunComputer.h"

#include "transport/vuskConnection.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class FuseLock : public ::testing::TestWithParam<FuseMount::Kind>
{
protected:
    TempDir dir;
    FuseMount fuse;
    QString folder;

    void SetUp() override
    {
        if (!FuseMount::unavailable().isEmpty())
            GTEST_SKIP() << FuseMount::unavailable().toStdString();
        ASSERT_TRUE(fuse.mount(GetParam(), dir.file(QStringLiteral("folder")), dir.file(QStringLiteral("fuse"))))
            << fuse.error.toStdString();
        folder = dir.file(QStringLiteral("fuse/exchange folder ä/"));
    }
};

} // namespace

TEST_P(FuseLock, TheLockIsTakenOnceAndAnEmptyOneIsTakenOverAfterAMoment)
{
    vuskConnection computerA;
    vuskConnection computerB;
    ASSERT_TRUE(computerA.Connect(folder, QString()));
    ASSERT_TRUE(computerB.Connect(folder, QString()));
    ASSERT_TRUE(computerA.FolderLock(folder)) << computerA.LastError.toStdString();
    const QString lock = folder + QStringLiteral("index.dat.lock");
    QFile written(lock);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    written.close();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(computerB.FolderLock(folder));
    EXPECT_EQ(computerB.LastError, QStringLiteral("Verzeichnis gesperrt seit ") + QString::fromLatin1(text));
    computerA.FolderUnlock(folder);
    EXPECT_FALSE(QFileInfo::exists(lock));

    // A crash between the create and the write left the lock empty: watched empty for a moment, it goes.
    QFile empty(lock);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(computerB.FolderLock(folder)) << computerB.LastError.toStdString();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().isEmpty());
    written.close();
    EXPECT_FALSE(computerA.FolderLock(folder));
    computerB.FolderUnlock(folder);
    EXPECT_FALSE(QFileInfo::exists(lock));
    // Nothing of the take-over is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Mounts,
                         FuseLock,
                         ::testing::Values(FuseMount::Kind::Linkless, FuseMount::Kind::Rclone),
                         [](const ::testing::TestParamInfo<FuseMount::Kind>& info) {
                             return std::string(info.param == FuseMount::Kind::Rclone ? "RcloneMount" : "LinklessFuse");
                         });

// Without links, rename flags and exclusive creates no save could tell that it replaced nothing: the run names
// the file system once, as the run's error, and writes nothing into the exchange folder.
TEST(FuseNothingCreateOnly, TheFileSystemIsNamedOnceAndNothingIsWritten)
{
    if (!FuseMount::unavailable().isEmpty())
        GTEST_SKIP() << FuseMount::unavailable().toStdString();
    TempDir dir;
    FuseMount fuse;
    ASSERT_TRUE(fuse.mount(
        FuseMount::Kind::LinklessNoExclusive, dir.file(QStringLiteral("folder")), dir.file(QStringLiteral("fuse"))))
        << fuse.error.toStdString();
    const QString exchange = dir.file(QStringLiteral("fuse/exchange/"));
    RunComputer a(dir, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("Brief.txt"), "brief");
    a.run(kDeleteBothWays);
    const QString events = a.recorder.events.join(u'\n');
    EXPECT_EQ(events.count(QStringLiteral("kann keine Datei anlegen, ohne eine vorhandene zu ersetzen")), 1)
        << events.toStdString();
    EXPECT_EQ(a.recorder.errors.size(), 1) << events.toStdString();
    EXPECT_EQ(filesBelow(exchange), QStringList());
    EXPECT_EQ(a.read(QStringLiteral("Brief.txt")), "brief");
}
