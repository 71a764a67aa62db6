// A share whose call returns an error although it did what was asked (EIO after the rename), on the FUSE mount
// without links or the flags of renameat2: the save looks at both names before it decides, so the index it
// moved aside is known for moved. No computer takes an older backup back, and a deletion stays a deletion.
#include "FuseMount.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

class FuseLostAnswer : public ::testing::Test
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
        faults.write(QStringLiteral("rename %1 %2\n").arg(from, to).toUtf8());
    }
    bool faultPending() const { return QFileInfo::exists(FuseMount::faultsOf(folder())); }
};

} // namespace

TEST_F(FuseLostAnswer, AnIndexMovedAsideWithEioIsKnownForMovedAndNoOlderBackupComesBack)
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
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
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
