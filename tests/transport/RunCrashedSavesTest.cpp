// Saves of the index on a web folder killed in the middle, as a computer that crashes while it saves: each
// leaves its upload (a whole index) and the pointer to it. A run that holds the lock removes those older
// than a lock that counts as stale, judged by the folder's own clock; the upload of a save that may still be
// under way stays, and an index whose name stands empty is taken back from it. No file is lost.
//
// VUSK_CRASHED_SAVES sets the number of crashed saves (more show the same).
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QRegularExpression kIndexUpload(QStringLiteral(R"(^index\.dat\.upload~~?[0-9a-f]{6}$)"));
// The request after which a save is killed: its pointer written (the upload is complete before it), or the
// index moved aside (the name stands empty until the upload is moved there).
const QString kPointerWritten = QStringLiteral(R"(^PUT \S*/index\.dat\.upload~~[0-9a-f]{6} HTTP/)");
const QString kIndexMovedAside = QStringLiteral(R"(^MOVE \S*/index\.dat HTTP/)");

int crashedSaves()
{
    const int asked = qEnvironmentVariableIntValue("VUSK_CRASHED_SAVES");
    return asked > 0 ? asked : 12;
}

class CrashedSaves : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam()};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    // What each computer wrote: every computer ends up with all of it.
    QMap<QString, QByteArray> written;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(root)) << server.error.toStdString();
        ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(computers, QStringLiteral("b"), server.location());
        ASSERT_TRUE(a->settings().Save()) << a->settings().LastError.toStdString();
        write(*a, QStringLiteral("Brief.txt"));
        write(*a, QStringLiteral("Mappe/Plan.txt"));
        ASSERT_EQ(runAlone(), 0);
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    }

    void write(RunComputer& c, const QString& name)
    {
        const QByteArray bytes = name.toUtf8() + " von " + c.docs().toUtf8();
        written.insert(name, bytes);
        c.write(name, bytes, kMonday);
    }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }

    // A's run in a process of its own, as the scheduler starts it, killed right after the first request
    // that matches stopAfter (if given); the exit code of a run that ended by itself, -1 for a killed one.
    int runAlone(const QString& stopAfter = QString())
    {
        LyingWebDavFront& front = *server.front();
        if (!stopAfter.isEmpty())
            front.stopAfter(stopAfter);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(root.file(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SYNC_COMPUTER), {a->settings().filename(), kDeleteBothWays});
        EXPECT_TRUE(process.waitForStarted(30000));
        waitUntil([&] { return front.stopped() || process.state() == QProcess::NotRunning; }, 120000);
        const bool stopped = front.stopped();
        if (stopped)
            process.kill();
        process.waitForFinished(120000);
        front.release();
        output = QString::fromUtf8(process.readAll());
        return stopped ? -1 : process.exitCode();
    }
    QString output;

    // The index's uploads and pointers on the server's disk.
    QStringList indexUploads() const { return QDir(server.disk()).entryList(QDir::Files).filter(kIndexUpload); }

    // One upload of the index and its pointer are left, of the same digits.
    void expectOneUploadAndItsPointer() const
    {
        const QStringList left = indexUploads();
        ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
        EXPECT_EQ(left.at(0).right(7), QLatin1Char('~') + left.at(1).right(6)) << left.join(u' ').toStdString();
    }

    // Every side file on the server's disk made older than the twelve hours after which a lock is stale.
    void ageSideFiles() const
    {
        for (const QString& name : filesBelow(server.disk())) {
            if (!name.contains(QLatin1Char('~')))
                continue;
            QFile file(server.disk() + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name.toStdString();
            ASSERT_TRUE(
                file.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime));
        }
    }

    void expectAllOn(RunComputer& c)
    {
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            EXPECT_EQ(c.read(it.key()), it.value()) << it.key().toStdString() << "\n" << eventsOf(c);
    }
};

} // namespace

TEST_P(CrashedSaves, OldUploadsGoWithTheStaleSideFilesAndALiveSavesUploadIsTakenBack)
{
    // A's saves crash after their uploads; B saves between them, so every upload left is older than the
    // index. B takes over each dead run's lock at once (its run is over), and keeps what is not stale yet.
    const int crashes = crashedSaves();
    for (int i = 0; i < crashes; ++i) {
        write(*a, QStringLiteral("a-%1.txt").arg(i));
        ASSERT_EQ(runAlone(kPointerWritten), -1) << "the save was not reached:\n" << output.toStdString();
        write(*b, QStringLiteral("b-%1.txt").arg(i));
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
        ASSERT_EQ(indexUploads().size(), 2 * (i + 1)) << indexUploads().join(u' ').toStdString();
    }

    // Half a day later another save of A is killed with the index moved aside: its upload is the newest
    // index, and the only one a run may take back.
    ageSideFiles();
    const QStringList old = indexUploads();
    write(*a, QStringLiteral("zuletzt.txt"));
    ASSERT_EQ(runAlone(kIndexMovedAside), -1) << "the save was not reached:\n" << output.toStdString();
    ASSERT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat")));
    QStringList live = indexUploads();
    for (const QString& name : old)
        live.removeAll(name);
    ASSERT_EQ(live.size(), 2) << live.join(u' ').toStdString();

    RunComputer c(computers, QStringLiteral("c"), server.location());
    c.run(kDeleteBothWays);
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << eventsOf(c);
    const QString upload = live.filter(QRegularExpression(QStringLiteral(R"(upload~[0-9a-f]{6}$)"))).value(0);
    EXPECT_EQ(
        c.recorder.warnings.filter(QStringLiteral("index.dat fehlt: aus ") + upload + QStringLiteral(" zur")).size(), 1)
        << eventsOf(c);
    // The old uploads and pointers went; the live save's stay (C took them over, under digits of its own) until
    // they are as old.
    expectOneUploadAndItsPointer();
    for (const QString& name : old)
        EXPECT_FALSE(indexUploads().contains(name)) << name.toStdString();
    expectAllOn(c);

    // Everyone agrees afterwards, and a deletion still travels.
    EXPECT_EQ(runAlone(), 0) << output.toStdString();
    for (RunComputer* each : {b.get(), &c})
        each->run(kDeleteBothWays);
    expectAllOn(*b);
    ASSERT_TRUE(QFile::remove(c.path(QStringLiteral("Brief.txt"))));
    written.remove(QStringLiteral("Brief.txt"));
    c.run(kDeleteBothWays);
    EXPECT_EQ(runAlone(), 0) << output.toStdString();
    b->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), &c}) {
        EXPECT_FALSE(each->exists(QStringLiteral("Brief.txt"))) << eventsOf(*each);
        expectAllOn(*each);
    }
}

// A save stopped with the index moved aside half a day ago, and no run since: the run that takes the index
// back from its upload takes that upload and its pointer over (under digits of its own) and keeps them, stale as
// they are, until its own save is in place, so a run stopped before that save leaves the index to be taken back
// again.
TEST_P(CrashedSaves, TheUploadAnIndexIsTakenBackFromStaysThroughTheRunThatTookItBack)
{
    write(*a, QStringLiteral("zuletzt.txt"));
    ASSERT_EQ(runAlone(kIndexMovedAside), -1) << "the save was not reached:\n" << output.toStdString();
    const QStringList left = indexUploads();
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    ageSideFiles();

    RunComputer c(computers, QStringLiteral("c"), server.location());
    c.run(kDeleteBothWays);
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << eventsOf(c);
    EXPECT_EQ(c.recorder.warnings.filter(QStringLiteral(" zurückgeholt")).size(), 1) << eventsOf(c);
    expectOneUploadAndItsPointer();
    expectAllOn(c);
}

INSTANTIATE_TEST_SUITE_P(Run, CrashedSaves, everyDavServer(), kindName);
