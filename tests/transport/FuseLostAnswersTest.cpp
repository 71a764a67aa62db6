// A share whose call returns an error although it did what was asked (EIO after the rename or the exclusive
// create), on the FUSE mount without links or the flags of renameat2: the save looks at what stands there before
// it decides, so the index it moved aside is known for moved and the name it created is known for its own. No
// computer takes an older backup back, a deletion stays a deletion, and no empty index is left.
#include "FuseMount.h"
#include "RunComputer.h"
#include "base/StdParameter.h"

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

class LinklessMount : public ::testing::Test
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
    // The call linkless_fuse's faults file names fails once.
    void failCall(const QString& line)
    {
        QFile faults(FuseMount::faultsOf(folder()));
        ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
        faults.write(line.toUtf8() + '\n');
    }
    bool faultPending() const { return QFileInfo::exists(FuseMount::faultsOf(folder())); }
    // A's first run saves Brief.txt, with nothing failing.
    static void firstRun(RunComputer& a)
    {
        a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
        a.run(kDeleteBothWays);
        ASSERT_FALSE(reportedFailure(a)) << eventsOf(a);
    }
};

class FuseLostAnswer : public LinklessMount, public ::testing::WithParamInterface<RenameFault>
{
protected:
    // The next rename from `from` to a name beginning with `to` happens and returns EIO.
    void failRename(const QString& from, const QString& to)
    {
        failCall(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(GetParam().word), from, to));
    }
};

using FuseFault = LinklessMount;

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
// run ends without an error, leaves no lock text behind, and no other computer finds the folder locked.
TEST_P(FuseLostAnswer, AnUnlockThatFailedWithEioLeavesNoLock)
{
    RunComputer a(dir, QStringLiteral("a"), exchange);
    RunComputer b(dir, QStringLiteral("b"), exchange);
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    failRename(QStringLiteral("index.dat.lock"), QStringLiteral("index.dat.lock.~"));
    a.run(kDeleteBothWays);
    EXPECT_FALSE(faultPending()) << "the unlock's rename was not asked for";
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    // Nor does its text stay under the name it was moved to.
    EXPECT_EQ(QDir(exchange).entryList({QStringLiteral("index.dat.lock*")}, QDir::Files | QDir::Hidden), QStringList());
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    EXPECT_EQ(filesBelow(b.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Linkless,
                         FuseLostAnswer,
                         ::testing::Values(RenameFault{"rename", true}, RenameFault{"rename-eio", false}),
                         [](const auto& info) { return std::string(info.param.done ? "DoneButEio" : "Eio"); });

// The exclusive create that holds the free name for the new index happens and returns EIO: the save looks at
// what stands there, finds the empty file its create made and places the index over it. No run of any computer
// finds an empty index afterwards.
TEST_F(FuseFault, AnIndexPlacedWithEioOnItsCreateLeavesNoEmptyIndex)
{
    RunComputer a(dir, QStringLiteral("a"), exchange);
    RunComputer b(dir, QStringLiteral("b"), exchange);
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    failCall(QStringLiteral("create index.dat"));
    a.run(kDeleteBothWays);
    EXPECT_FALSE(faultPending()) << "the index was not placed by an exclusive create";
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_GT(QFileInfo(exchange + QStringLiteral("/index.dat")).size(), 0);

    for (int round = 0; round < 2; ++round) {
        for (RunComputer* each : {&a, &b}) {
            each->run(kDeleteBothWays);
            EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
            EXPECT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
        }
    }
    for (RunComputer* each : {&a, &b})
        EXPECT_EQ(filesBelow(each->docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}))
            << eventsOf(*each);
}

// The lock answers wrongly: its exclusive create happens and returns EIO (the run looks at what stands there,
// finds the empty lock its create made and, once it stayed empty, takes it over), or does not happen and returns
// ENOENT in a folder that stands (as a create that crossed another run's removal of the name; the run tries
// again); or the run's first look at the lock it has just written shows zeros, as fusefat shows a file's size
// before its bytes (the run reads it again and finds its own text, not another's). No run is a failure ("nicht
// angelegt" would be untrue), and none leaves a lock that shuts the other computer out.
TEST_F(FuseFault, ALockAnsweredWronglyIsLookedUpAndNeverLeft)
{
    for (const QString& fault : {QStringLiteral("create index.dat.lock"),
                                 QStringLiteral("create-enoent index.dat.lock"),
                                 QStringLiteral("open-zeros index.dat.lock")}) {
        SCOPED_TRACE(fault.toStdString());
        const QString name = fault.section(QLatin1Char(' '), 0, 0);
        const QString shared = exchange + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(shared));
        RunComputer a(dir, QStringLiteral("a-") + name, shared);
        RunComputer b(dir, QStringLiteral("b-") + name, shared);
        ASSERT_NO_FATAL_FAILURE(firstRun(a));

        a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
        failCall(fault);
        a.run(kDeleteBothWays);
        EXPECT_FALSE(faultPending()) << "the lock was not made by an exclusive create, or not read";
        EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
        EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
        EXPECT_EQ(QDir(shared).entryList({QStringLiteral("index.dat.lock*")}, QDir::Files | QDir::Hidden),
                  QStringList());
        b.run(kDeleteBothWays);
        EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
        EXPECT_EQ(filesBelow(b.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}));
    }
}

// The index another computer has just saved reads as zeros once (fusefat shows a replaced file so for a
// moment): the run reads it again and goes on from the sound index, instead of calling it damaged and asking
// the user to set it aside. A read the file system refuses (EPERM, as fusefat sometimes answers) fails the run
// with an error that names the index, and nothing is fetched.
TEST_F(FuseFault, AnIndexReadWronglyIsReadAgainOrNamed)
{
    struct Case
    {
        const char* fault;
        const char* error; // how the run's one error ends; nullptr: the run goes on
    };
    const Case cases[] = {{"open-zeros", nullptr}, {"read-eperm", "/index.dat: Operation not permitted"}};
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.fault);
        SCOPED_TRACE(c.fault);
        const QString shared = exchange + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(shared));
        RunComputer a(dir, QStringLiteral("a-") + name, shared);
        RunComputer b(dir, QStringLiteral("b-") + name, shared);
        ASSERT_NO_FATAL_FAILURE(firstRun(a));

        failCall(name + QStringLiteral(" index.dat"));
        b.run(kDeleteBothWays);
        EXPECT_FALSE(faultPending()) << "the index was not read";
        if (!c.error) {
            EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
            EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
            EXPECT_EQ(filesBelow(b.docs()), QStringList{QStringLiteral("Brief.txt")});
        } else {
            ASSERT_EQ(b.recorder.errors.size(), 1) << eventsOf(b);
            EXPECT_TRUE(b.recorder.errors.first().endsWith(QString::fromLatin1(c.error))) << eventsOf(b);
            EXPECT_EQ(filesBelow(b.docs()), QStringList());
        }
    }
}

// A run that looks without the lock (-nolock) takes it at its first write, finds the index saved by another
// computer since it loaded it and gives the lock back; the share refuses every move of the lock. The lock that
// stays is named, and the run ends with status 1; once the share moves again, the next run removes it.
TEST_F(FuseFault, AWriteLockThatCouldNotBeGivenBackIsNamed)
{
    RunComputer a(dir, QStringLiteral("a"), exchange);
    RunComputer b(dir, QStringLiteral("b"), exchange);
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    for (RunComputer* each : {&a, &b}) {
        each->run(kDeleteBothWays);
        ASSERT_FALSE(reportedFailure(*each)) << eventsOf(*each);
    }

    a.write(QStringLiteral("Neu.txt"), "neu von A", kMonday.addSecs(60));
    b.write(QStringLiteral("Von B.txt"), "neu von B", kMonday.addSecs(60));
    // B saves between A's look and A's first write; from then on the lock does not move.
    a.recorder.triggerAt = 1;
    a.recorder.trigger = [&] {
        StdParameter::ClearParameters();
        b.run(kDeleteBothWays);
        StdParameter::SetParameter(QStringLiteral("nolock"), QString());
        failCall(QStringLiteral("rename-refused index.dat.lock index.dat.lock.~"));
    };
    StdParameter::SetParameter(QStringLiteral("nolock"), QString());
    a.run(kDeleteBothWays);
    StdParameter::ClearParameters();
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    ASSERT_TRUE(faultPending());
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
    EXPECT_EQ(a.recorder.errors.filter(QStringLiteral("index.dat.lock nicht entfernt")).size(), 1) << eventsOf(a);
    EXPECT_TRUE(reportedFailure(a)) << eventsOf(a);

    QFile::remove(FuseMount::faultsOf(folder()));
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    for (RunComputer* each : {&a, &b})
        EXPECT_EQ(filesBelow(each->docs()),
                  (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt"), QStringLiteral("Von B.txt")}))
            << eventsOf(*each);
}
