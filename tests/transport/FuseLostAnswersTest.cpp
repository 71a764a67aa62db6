// A share whose call returns an error although it did what was asked (EIO after the rename), on the FUSE mount
// without links or the flags of renameat2: the save looks at both names before it decides, so the index it
// moved aside is known for moved. No computer takes an older backup back, and a deletion stays a deletion.
#include "FuseMount.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// How the rename that moves the index aside for A's save fails.
struct RenameFault
{
    const char* word; // for linkless_fuse's faults file
    bool done;        // the rename happened all the same
};

void PrintTo(const RenameFault& fault, std::ostream* os)
{
    *os << fault.word;
}

class FuseLostAnswer : public ::testing::TestWithParam<RenameFault>
{
protected:
    TempDir dir;
    FuseMount fuse;
    QString exchange;

    void SetUp() override
    {
        if (!FuseMount::unavailable().isEmpty())
            GTEST_SKIP() << FuseMount::unavailable().toStdString();
        ASSERT_TRUE(fuse.mount(FuseMount::Kind::Linkless, folder(), dir.file(QStringLiteral("fuse"))))
            << fuse.error.toStdString();
        exchange = dir.file(QStringLiteral("fuse/exchange"));
    }
    QString folder() const { return dir.file(QStringLiteral("folder")); }
    // The next rename from `from` to a name beginning with `to` happens and returns EIO.
    void failRename(const QString& from, const QString& to)
    {
        QFile faults(FuseMount::faultsOf(folder()));
        ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
        faults.write(QStringLiteral("%1 %2 %3\n").arg(QString::fromLatin1(GetParam().word), from, to).toUtf8());
    }
    bool faultPending() const { return QFileInfo::exists(FuseMount::faultsOf(folder())); }
};

} // namespace

// Done: the save goes on and succeeds. Not done: the save fails with the answer, the index stays in place, and
// A's next run saves the deletion. Either way no computer takes a backup back.
TEST_P(FuseLostAnswer, AnIndexMovedAsideWithEioIsLookedUpAndNoOlderBackupComesBack)
{
    RunComputer a(dir, QStringLiteral("a"), exchange);
    RunComputer b(dir, QStringLiteral("b"), exchange);
    RunComputer c(dir, QStringLiteral("c"), exchange);
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.write(QStringLiteral("Entwurf.txt"), "Entwurf", kMonday);
    for (RunComputer* each : {&a, &b, &c}) {
        each->run(kDeleteBothWays);
        ASSERT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
    }
    // B's save, the newest before A's: ".backup1" then holds the index from before it.
    b.write(QStringLiteral("Von B.txt"), "neu von B", kMonday.addSecs(60));
    b.run(kDeleteBothWays);
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);

    // A deletes a file; the rename that moves the index aside for A's save happens and returns EIO.
    ASSERT_TRUE(QFile::remove(a.path(QStringLiteral("Entwurf.txt"))));
    failRename(QStringLiteral("index.dat"), QStringLiteral("index.dat.~"));
    a.run(kDeleteBothWays);
    EXPECT_FALSE(faultPending()) << "the rename aside was not asked for";
    EXPECT_EQ(reportedFailure(a), !GetParam().done) << eventsOf(a);
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("/index.dat")))
        << QDir(exchange).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString() << "\n"
        << eventsOf(a);

    const QStringList expected{QStringLiteral("Brief.txt"), QStringLiteral("Von B.txt")};
    for (int round = 0; round < 2; ++round) {
        for (RunComputer* each : {&a, &b, &c}) {
            each->run(kDeleteBothWays);
            EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
            EXPECT_TRUE(each->recorder.warnings.filter(QStringLiteral("zurückgeholt")).isEmpty()) << eventsOf(*each);
        }
    }
    for (RunComputer* each : {&a, &b, &c})
        EXPECT_EQ(filesBelow(each->docs()), expected) << eventsOf(*each);
}

// The rename that moves the lock aside to remove it fails: looked up when it was done, tried again when not. The
// run ends without an error and no other computer finds the folder locked.
TEST_P(FuseLostAnswer, AnUnlockThatFailedWithEioLeavesNoLock)
{
    RunComputer a(dir, QStringLiteral("a"), exchange);
    RunComputer b(dir, QStringLiteral("b"), exchange);
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_FALSE(reportedFailure(a)) << eventsOf(a);

    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    failRename(QStringLiteral("index.dat.lock"), QStringLiteral("index.dat.lock.~"));
    a.run(kDeleteBothWays);
    EXPECT_FALSE(faultPending()) << "the unlock's rename was not asked for";
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    EXPECT_EQ(filesBelow(b.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Linkless,
                         FuseLostAnswer,
                         ::testing::Values(RenameFault{"rename", true}, RenameFault{"rename-eio", false}),
                         [](const auto& info) { return std::string(info.param.done ? "DoneButEio" : "Eio"); });
