// A save on a FUSE exchange folder (no hard links, no flags of renameat2) killed between its steps, as a
// computer that crashes while it saves: once the loaded index was moved aside (the name stands empty), once the
// empty file that holds the free name was created. The other computer's next run takes the index back from the
// killed save's upload (not from the older backup, nor stopping at an empty index): it gets the killed run's new
// file at once, and both computers end in step with nothing lost.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

struct KillPoint
{
    const char* name;
    const char* variable; // of the preloaded recorder, set to "/index.dat"
    bool indexLeftEmpty;  // else missing
};

const KillPoint kMovedAside{"IndexMovedAside", "VUSK_KILL_AFTER_RENAME_FROM", false};
const KillPoint kNameHeld{"NameHeld", "VUSK_KILL_AFTER_CREATE", true};

void PrintTo(const KillPoint& point, std::ostream* os)
{
    *os << point.name;
}

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

class KilledFuseSaves : public ::testing::TestWithParam<std::tuple<ExchangeKind, KillPoint>>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{std::get<0>(GetParam())};

    void SetUp() override { startOrSkip(server, root); }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }

    // c's run in a process of its own, killed by the recorder at the step asked; the run's output.
    QString killedRun(RunComputer& c)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SYNC_ORDER_RECORDER));
        environment.insert(QString::fromLatin1(std::get<1>(GetParam()).variable), QStringLiteral("/index.dat"));
        // The killed run's private temporary folder goes with the test's folder.
        QDir().mkpath(root.file(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SYNC_COMPUTER), {c.settings().filename(), kDeleteBothWays});
        process.waitForFinished(-1);
        const QString output = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "not killed:\n" << output.toStdString();
        return output;
    }
};

} // namespace

TEST_P(KilledFuseSaves, TheOtherComputerTakesTheIndexBackFromTheUploadAndNothingIsLost)
{
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    ASSERT_TRUE(a.settings().Save()) << a.settings().LastError.toStdString();
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.write(QStringLiteral("Mappe/Alt.txt"), "alt", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    b.run(kDeleteBothWays);
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    ASSERT_TRUE(b.exists(QStringLiteral("Mappe/Alt.txt")));

    a.write(QStringLiteral("Mappe/Neu.txt"), "neu von A", kMonday.addSecs(60));
    ASSERT_TRUE(QFile::remove(a.path(QStringLiteral("Mappe/Alt.txt"))));
    const QString output = killedRun(a);
    ASSERT_FALSE(HasFailure());
    const QFileInfo index(server.disk() + QStringLiteral("index.dat"));
    if (std::get<1>(GetParam()).indexLeftEmpty) {
        ASSERT_TRUE(index.exists()) << output.toStdString();
        ASSERT_EQ(index.size(), 0);
    } else {
        ASSERT_FALSE(index.exists()) << output.toStdString();
    }

    // B's next run goes on from the killed save's upload, not from the older backup: A's new file arrives in
    // this one run. What a taken-back index lacks is uploaded again, not deleted: A's deletion in the killed
    // run does not travel, the file comes back to A.
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    EXPECT_EQ(b.recorder.warnings.filter(QStringLiteral(": aus index.dat.upload~")).size(), 1) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("Mappe/Neu.txt")), QByteArray("neu von A"));
    EXPECT_EQ(b.read(QStringLiteral("Mappe/Alt.txt")), QByteArray("alt"));
    EXPECT_GT(QFileInfo(index.filePath()).size(), 0);

    // In step afterwards, and a deletion travels.
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    ASSERT_TRUE(QFile::remove(b.path(QStringLiteral("Brief.txt"))));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    const QStringList expected{QStringLiteral("Mappe/Alt.txt"), QStringLiteral("Mappe/Neu.txt")};
    EXPECT_EQ(filesBelow(a.docs()), expected);
    EXPECT_EQ(filesBelow(b.docs()), expected);
    for (const QString& name : expected)
        EXPECT_EQ(a.read(name), b.read(name)) << name.toStdString();
    // Only indexes are backups: the empty file that held the name is none.
    for (const char* backup : {".backup1", ".backup2", ".backup3"}) {
        const QFileInfo kept(index.filePath() + QLatin1String(backup));
        EXPECT_TRUE(!kept.exists() || kept.size() > 0) << backup;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mounts,
    KilledFuseSaves,
    ::testing::Combine(::testing::Values(ExchangeKind::LinklessFuse, ExchangeKind::RcloneMount),
                       ::testing::Values(kMovedAside, kNameHeld)),
    [](const auto& info) {
        return exchangeName({std::get<0>(info.param), false}) + std::string(std::get<1>(info.param).name);
    });

namespace {

// A save on the linkless FUSE mount that stops (a laptop closed) between the check of the empty file that holds
// the index's name and its rename over it, while another computer takes the lock over and saves a deletion.
class StoppedFuseSave : public ::testing::Test
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::LinklessFuse};

    void SetUp() override { startOrSkip(server, root); }
    void TearDown() override
    {
        if (stopped.state() != QProcess::NotRunning) {
            stopped.kill();
            stopped.waitForFinished(-1);
        }
    }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }

    // c's run in a process of its own, stopped right before its rename onto the index's name; true once it
    // stands there.
    bool startStopped(RunComputer& c)
    {
        const QString mark = root.file(QStringLiteral("stopped"));
        stopped.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SYNC_ORDER_RECORDER));
        environment.insert(QStringLiteral("VUSK_STOP_BEFORE_RENAME"), QStringLiteral("/index.dat"));
        environment.insert(QStringLiteral("VUSK_STOPPED_MARK"), mark);
        stopped.setProcessEnvironment(environment);
        // A group of its own: a signal to the test's group (a runner's, a terminal's) neither wakes nor ends it.
        stopped.setChildProcessModifier([] { ::setpgid(0, 0); });
        stopped.start(QStringLiteral(SYNC_COMPUTER), {c.settings().filename(), kDeleteBothWays});
        while (!QFileInfo::exists(mark)) {
            if (stopped.state() == QProcess::NotRunning)
                return false;
            stopped.waitForFinished(50);
        }
        return true;
    }

    QProcess stopped;
};

} // namespace

// A stops between its hold's check and its rename. Its lock ages past 12 hours; B takes it over, takes the index
// back from A's upload (and so takes that upload over), deletes a file and saves; C follows. When A goes on,
// its rename finds nothing to move: it says that its lock is another's now and ends with status 1, and B's
// deletion stays deleted on every computer.
TEST_F(StoppedFuseSave, TheRunThatTookOverKeepsItsSaveAndTheStoppedRunEndsWithOne)
{
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    RunComputer c(computers, QStringLiteral("c"), server.location());
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.write(QStringLiteral("Mappe/Alt.txt"), "alt", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    for (RunComputer* each : {&b, &c}) {
        each->run(kDeleteBothWays);
        ASSERT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
    }
    ASSERT_TRUE(a.settings().Save()) << a.settings().LastError.toStdString();

    a.write(QStringLiteral("Mappe/Neu.txt"), "neu von A", kMonday.addSecs(60));
    ASSERT_TRUE(startStopped(a)) << stopped.readAll().toStdString();
    // A's lock, untouched for 13 hours by the exchange folder's clock.
    QFile lock(server.disk() + QStringLiteral("index.dat.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime));
    lock.close();

    ASSERT_TRUE(QFile::remove(b.path(QStringLiteral("Mappe/Alt.txt"))));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    EXPECT_EQ(b.recorder.warnings.filter(QStringLiteral("Sperre übernommen, älter als 12 Stunden")).size(), 1)
        << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("Mappe/Neu.txt")), QByteArray("neu von A"));
    c.run(kDeleteBothWays);
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << eventsOf(c);
    EXPECT_FALSE(c.exists(QStringLiteral("Mappe/Alt.txt")));

    // Still stopped: a run that ended meanwhile was not held where the test needs it (waitForFinished would
    // answer false for it, as for a process that never ended).
    ASSERT_NE(stopped.state(), QProcess::NotRunning)
        << "A ended while it was to stand stopped (status " << stopped.exitCode() << ", "
        << (stopped.exitStatus() == QProcess::NormalExit ? "ended" : "killed") << ")\n"
        << stopped.readAll().toStdString();
    ::kill(pid_t(stopped.processId()), SIGCONT);
    ASSERT_TRUE(stopped.waitForFinished(-1)) << stopped.errorString().toStdString();
    const std::string output = stopped.readAll().toStdString();
    EXPECT_EQ(stopped.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(stopped.exitCode(), 1) << output;
    EXPECT_NE(output.find("gehört nicht mehr diesem Lauf"), std::string::npos) << output;
    // The index in place is still the one that B's deletion went into.
    QFile index(server.disk() + QStringLiteral("index.dat"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_FALSE(index.readAll().contains("Alt.txt"));

    // Every computer goes on from B's save: the deletion stays, A's new file stays, and all end in step.
    a.settings().Load(a.settings().filename());
    for (RunComputer* each : {&a, &b, &c, &a}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
    }
    const QStringList expected{QStringLiteral("Brief.txt"), QStringLiteral("Mappe/Neu.txt")};
    for (RunComputer* each : {&a, &b, &c}) {
        EXPECT_EQ(filesBelow(each->docs()), expected) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("Mappe/Neu.txt")), QByteArray("neu von A"));
    }
}
