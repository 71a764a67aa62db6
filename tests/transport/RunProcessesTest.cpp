// Computers whose runs are processes of their own, as the scheduler starts them: a run killed with SIGKILL
// at a random moment, two runs started at the same moment, three computers editing at random. Whatever
// happens, the other computers' next runs succeed, no file ever holds content nobody wrote, and in the end
// every computer holds every file as its owner last wrote it.
//
// VUSK_KILLS sets the number of killed runs per kind (bench/kill_runs runs many more).
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include <csignal>

#include <signal.h>

namespace {

// Deletions travel both ways without a question.
const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");

struct RunOutcome
{
    int exitCode = -1;
    bool killed = false;
    QString output;
};

bool isSideFile(const QString& name)
{
    return name.endsWith(QLatin1Char('~')) || name.contains(QStringLiteral(".~"));
}

// One computer of the story: its configuration on disk, run by the program in a process of its own, and the
// files it owns (named after it, written and deleted only by it).
struct Computer
{
    std::unique_ptr<RunComputer> local;
    QString config;
    QString owned;                  // prefix of the files it owns
    QMap<QString, QByteArray> mine; // what it last wrote of its own files
};

class SharedFolder : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};
    Computer a;
    Computer b;
    Computer third;
    QList<Computer*> computers{&a, &b};
    QSet<QByteArray> written;
    QString history;
    QRandomGenerator random{20240601};
    QDateTime clock{QDate(2024, 6, 1), QTime(8, 0, 0)};
    int serial = 0;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        setUpComputer(a, QStringLiteral("a"));
        setUpComputer(b, QStringLiteral("b"));
    }

    void setUpComputer(Computer& c, const QString& name)
    {
        c.local = std::make_unique<RunComputer>(root, name, server.location());
        c.config = c.local->settings().filename();
        c.owned = name + QStringLiteral("-");
        ASSERT_TRUE(c.local->settings().Save()) << c.local->settings().LastError.toStdString();
    }

    // Writes one of the computer's own files with content nobody wrote before; a few are large, so that a
    // kill often lands in the middle of a transfer.
    void writeOwn(Computer& c, const QString& name)
    {
        QByteArray content = c.owned.toUtf8() + name.toUtf8() + ' ' + QByteArray::number(++serial) + '\n';
        const int size = random.bounded(8) == 0 ? 200000 + random.bounded(100000) : random.bounded(3000);
        content += QByteArray(size, char('a' + serial % 26));
        written.insert(content);
        c.mine.insert(name, content);
        history += QStringLiteral("--- wrote ") + name + QLatin1Char('\n');
        clock = clock.addSecs(10);
        c.local->write(name, content, clock);
    }

    // Some changes of the computer's own files: a few changed, one new, sometimes one deleted.
    void edit(Computer& c)
    {
        const QStringList names = c.mine.keys();
        for (int i = 0; i < 3 && !names.isEmpty(); ++i)
            writeOwn(c, names.at(random.bounded(names.size())));
        writeOwn(c, c.owned + QStringLiteral("f") + QString::number(serial) + QStringLiteral(".txt"));
        if (names.size() > 4 && random.bounded(3) == 0) {
            const QString gone = names.at(random.bounded(names.size()));
            c.mine.remove(gone);
            QFile::remove(c.local->path(gone));
            history += QStringLiteral("--- deleted ") + gone + QLatin1Char('\n');
        }
    }

    // clock: a time offset for faketime ("+13h"), "" for this computer's clock.
    QProcess* start(const Computer& c, bool wait, const QStringList& more = {}, const QString& clock = {})
    {
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::MergedChannels);
        // A killed run leaves its private temporary folder behind: inside the test's folder it goes with it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(root.file(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
        process->setProcessEnvironment(environment);
        QStringList args{c.config, kFlags};
        if (wait)
            args << QStringLiteral("--wait");
        args << more;
        if (clock.isEmpty())
            process->start(QStringLiteral(SYNC_COMPUTER), args);
        else
            process->start(QStringLiteral("faketime"),
                           QStringList{QStringLiteral("-f"), clock, QStringLiteral(SYNC_COMPUTER)} + args);
        process->waitForStarted(10000);
        return process;
    }

    RunOutcome finish(QProcess* process, int killAfterMs = -1)
    {
        RunOutcome outcome;
        bool signalled = false;
        if (killAfterMs >= 0 && !process->waitForFinished(killAfterMs)) {
            process->kill();
            signalled = true;
        }
        process->waitForFinished(120000);
        // A kill is one that ended the run: on a busy machine the signal may come after the run ended by
        // itself, and such a run was not killed.
        outcome.killed = signalled && process->exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        outcome.output = QString::fromUtf8(process->readAll());
        delete process;
        // Every run's report in order, for the message of a failure.
        history += (outcome.killed ? QStringLiteral("--- killed run\n") : QStringLiteral("--- run\n")) + outcome.output;
        return outcome;
    }

    RunOutcome run(const Computer& c, int killAfterMs = -1) { return finish(start(c, false), killAfterMs); }

    // No file of either computer holds content that nobody wrote (the side files of a killed transfer aside).
    void expectOnlyWrittenContent(const Computer& c, bool sideFilesAllowed)
    {
        for (const QString& name : filesBelow(c.local->docs())) {
            if (isSideFile(name)) {
                EXPECT_TRUE(sideFilesAllowed) << name.toStdString() << " left on " << c.owned.toStdString();
                continue;
            }
            EXPECT_TRUE(written.contains(c.local->read(name)))
                << name.toStdString() << " on " << c.owned.toStdString() << " holds what nobody wrote";
        }
        // Its own files are its own: no run changed or removed one.
        for (auto it = c.mine.cbegin(); it != c.mine.cend(); ++it)
            EXPECT_EQ(c.local->read(it.key()), it.value()) << it.key().toStdString();
    }

    // A third computer joins with a file of its own.
    void thirdJoins()
    {
        setUpComputer(third, QStringLiteral("c"));
        computers.append(&third);
        writeOwn(third, QStringLiteral("c-f0.txt"));
    }

    // Each of these deletes one of its files; afterwards the deletions reach every computer.
    void deletionsTravel(const QList<Computer*>& deleting)
    {
        for (Computer* each : deleting) {
            const QString gone = each->mine.firstKey();
            each->mine.remove(gone);
            QFile::remove(each->local->path(gone));
        }
        expectConvergence();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Runs so far:\n" << history.toStdString() << std::endl;
    }

    // Runs every computer until none has anything left to do; then each holds every file as its owner last
    // wrote it, and nothing else.
    void expectConvergence()
    {
        for (int round = 0; round < 2; ++round) {
            for (const Computer* c : std::as_const(computers)) {
                const RunOutcome outcome = run(*c);
                EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
                // Nothing is left for somebody to decide.
                EXPECT_FALSE(outcome.output.contains(QStringLiteral("keine Aktion"))) << outcome.output.toStdString();
            }
        }
        QMap<QString, QByteArray> expected;
        for (const Computer* c : std::as_const(computers))
            expected.insert(c->mine);
        for (const Computer* c : std::as_const(computers)) {
            QMap<QString, QByteArray> held;
            for (const QString& name : filesBelow(c->local->docs()))
                held.insert(name, c->local->read(name));
            QStringList differences;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (!held.contains(it.key()))
                    differences << QStringLiteral("missing ") + it.key();
                else if (held.value(it.key()) != it.value())
                    differences << QStringLiteral("other content ") + it.key() + QLatin1Char(' ') +
                                       QString::fromUtf8(held.value(it.key()).left(40));
            }
            for (auto it = held.cbegin(); it != held.cend(); ++it) {
                if (!expected.contains(it.key()))
                    differences << QStringLiteral("extra ") + it.key();
            }
            EXPECT_TRUE(differences.isEmpty())
                << c->owned.toStdString() << ": " << differences.join(QStringLiteral("; ")).toStdString();
        }
    }
};

class KilledRuns : public SharedFolder
{
};

class RunsAtOnce : public SharedFolder
{
};

class ThreeComputers : public SharedFolder
{
};

// The computers reach a server far away through a front that delays every request while asked to.
class FarFolder : public SharedFolder
{
protected:
    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
        setUpComputer(a, QStringLiteral("a"));
        setUpComputer(b, QStringLiteral("b"));
    }
};

class SavesAtOnce : public FarFolder
{
protected:
    // Runs without the lock (timed tasks of older versions end with -nolock, or "Ignorieren" at the lock question)
    // each add files and save at the same moment, over a server far away, or on a path with large new files that
    // keep the two runs' saves close. A save that loses to the other's is left out and named; no computer's
    // next run deletes its own new file, and in the end three computers agree and deletions still travel.
    void savesOverlap()
    {
        const bool far = !isPathKind(GetParam());
        for (int i = 0; i < 3; ++i) {
            writeOwn(a, QStringLiteral("a-f%1.txt").arg(i));
            writeOwn(b, QStringLiteral("b-f%1.txt").arg(i));
        }
        ASSERT_EQ(run(a).exitCode, 0);
        ASSERT_EQ(run(b).exitCode, 0);
        ASSERT_TRUE(server.delay(far ? 200 : 0)) << server.error.toStdString();
        // How each of the two runs meets the lock, round by round.
        const QStringList modes[][2] = {
            {{QStringLiteral("--nolock")}, {QStringLiteral("--nolock")}},
            {{QStringLiteral("--nolock")}, {QStringLiteral("--wait")}},
            {{QStringLiteral("--ignore")}, {QStringLiteral("--nolock")}},
            {{QStringLiteral("--nolock")}, {QStringLiteral("--nolock")}},
        };
        int lost = 0;
        for (int round = 0; round < 4; ++round) {
            for (Computer* each : {&a, &b}) {
                const QString name = each->owned + QStringLiteral("new%1.bin").arg(round);
                if (far) {
                    writeOwn(*each, name);
                    continue;
                }
                QByteArray large = each->owned.toUtf8() + name.toUtf8() + ' ' + QByteArray::number(++serial) + '\n';
                large += QByteArray(24 << 20, char('a' + serial % 26));
                written.insert(large);
                each->mine.insert(name, large);
                clock = clock.addSecs(10);
                each->local->write(name, large, clock);
            }
            QProcess* first = start(a, false, modes[round][0]);
            QProcess* second = start(b, false, modes[round][1]);
            const RunOutcome outcomes[] = {finish(first), finish(second)};
            for (const RunOutcome& outcome : outcomes) {
                if (outcome.exitCode == 0)
                    continue;
                // Left out at the save, or earlier: a run that took the lock for its writes found another's index.
                const bool named =
                    outcome.output.contains(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")) ||
                    outcome.output.contains(QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben"));
                lost += named ? 1 : 0;
                // A server that fails a request of the overlapping save (apache answers some with 500) or closes a
                // connection while the other run looks at the folder (the FTP test server, now and then) makes a
                // run end with the failure named: what counts is that nothing is lost below. A run told to ignore
                // the lock takes over the other's write lock, which then finds its lock another's at its end.
                EXPECT_TRUE(named || outcome.output.contains(QStringLiteral("Verzeichnis gesperrt seit")) ||
                            outcome.output.contains(QStringLiteral("gehört nicht mehr diesem Lauf")) ||
                            outcome.output.contains(QStringLiteral("versuche Wiederaufbau")) ||
                            outcome.output.contains(QStringLiteral("ERROR saving index")) ||
                            outcome.output.contains(QStringLiteral("Der Server hat die Verbindung beendet")))
                    << outcome.output.toStdString() << "\nserver:\n"
                    << server.log().right(3000).toStdString();
            }
            // The next runs, one after the other, find every file of both in its place.
            for (const Computer* each : {&a, &b}) {
                const RunOutcome again = run(*each);
                EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
            }
            expectOnlyWrittenContent(a, false);
            expectOnlyWrittenContent(b, false);
            if (HasFailure())
                break;
        }
        std::cerr << "saves left out: " << lost << std::endl;
        ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
        // A third computer joins; then each deletes one of its files, and the deletions reach everyone.
        thirdJoins();
        expectConvergence();
        deletionsTravel({&a, &b});
    }
};

class SavesAtOnceIfMatchIgnored : public SavesAtOnce
{
};

class ClocksApart : public FarFolder
{
protected:
    void lockNeverTakenForStale();
};

class ClocksApartIfMatchIgnored : public ClocksApart
{
};

// Three computers whose runs all go without the lock at once, on a server that may ignore If-Match.
class WritersAtOnce : public FarFolder
{
protected:
    void SetUp() override
    {
        FarFolder::SetUp();
        ASSERT_TRUE(server.ignoreIfMatch()) << server.error.toStdString();
    }
};

// A run stopped (SIGSTOP) while it holds the lock, whose lease another computer then takes over.
class StoppedRuns : public WritersAtOnce
{
protected:
    // Waits until what is asked holds, or the process ended; false when it ended first.
    static bool waitUntil(QProcess* process, const std::function<bool()>& holds)
    {
        const QDeadlineTimer giveUp(120000);
        while (!holds()) {
            if (process->state() == QProcess::NotRunning || giveUp.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    bool pointerThere() const
    {
        return !QDir(server.disk()).entryList({QStringLiteral("index.dat.upload~~*")}, QDir::Files).isEmpty();
    }

    // The run's save has begun, and the run waits for the answer to its upload (as a laptop closed during the
    // index upload): on FTP its pointer appears while the transfer goes on, on WebDAV the front logs the upload
    // before it holds it back for its delay.
    bool indexUploadStarted(qsizetype requestsBefore) const
    {
        if (!isWebDav(GetParam()))
            return pointerThere();
        static const QRegularExpression upload(QStringLiteral(R"(^PUT \S*/index\.dat\.upload~[0-9a-f]{6} )"));
        const QStringList requests = server.requests().mid(requestsBefore);
        return std::any_of(
            requests.cbegin(), requests.cend(), [](const QString& line) { return upload.match(line).hasMatch(); });
    }

    QString lockText() const
    {
        QFile lock(server.disk() + QStringLiteral("index.dat.lock"));
        return lock.open(QIODevice::ReadOnly) ? QString::fromUtf8(lock.readAll()) : QString();
    }

    // By the exchange folder's own clock the lock stood unchanged longer than the lease.
    void ageLock() const
    {
        QFile lock(server.disk() + QStringLiteral("index.dat.lock"));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime));
    }

    static void signal(QProcess* process, int number) { ::kill(pid_t(process->processId()), number); }
};

// One request of a save fails at a time, as a real network fails it: its answer lost after the server acted,
// the server's own error instead, or the connection cut before it. The requests counted are those of the index
// (not of its lock): loading it, looking at it again, and every step of its save.
class FailedSaveRequests : public SharedFolder
{
protected:
    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The computers reach the server through the front from the start.
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::Cut, QStringLiteral("^never$")))
            << server.error.toStdString();
        server.failNone();
        setUpComputer(a, QStringLiteral("a"));
        setUpComputer(b, QStringLiteral("b"));
        thirdJoins();
    }

    // The file the computer deleted last, "" when none.
    QString deleteOwn(Computer& c)
    {
        const QStringList names = c.mine.keys();
        if (names.size() < 3)
            return QString();
        const QString gone = names.at(random.bounded(names.size()));
        c.mine.remove(gone);
        QFile::remove(c.local->path(gone));
        history += QStringLiteral("--- deleted ") + gone + QLatin1Char('\n');
        return gone;
    }

    // The index now on the exchange folder names the file.
    bool indexNames(const QString& name) const
    {
        QFile index(server.disk() + QStringLiteral("index.dat"));
        if (!index.open(QIODevice::ReadOnly))
            return false;
        const QByteArray records = index.readAll();
        return records.contains(('/' + name + '|').toUtf8()) || records.contains(("Text=" + name + '|').toUtf8());
    }

    // The computer holds none of the files their owners deleted and saw saved.
    void holdsNoneOf(const Computer& c, const QStringList& deleted, const char* when)
    {
        for (const QString& name : deleted) {
            EXPECT_TRUE(name.isEmpty() || !c.local->exists(name))
                << name.toStdString() << " came back on " << c.owned.toStdString() << " " << when;
        }
    }

    // The program's status for the run: 0 when its verdict (the last result line) is no failure and no warning.
    // (The peer's exit code counts every error line, also one the run recovered from.)
    static int programStatus(const RunOutcome& outcome)
    {
        const QStringList lines = outcome.output.split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->startsWith(QLatin1String("RESULT ")))
                return it->section(QLatin1Char(' '), 1, 1) == QLatin1String("0") ? 0 : 1;
        }
        return outcome.exitCode;
    }

    void failEveryRequestOnce();
};

class FailedSaveRequestsNginx : public FailedSaveRequests
{
};

class FailedSaveRequestsRclone : public FailedSaveRequests
{
};

class FailedSaveRequestsFtp : public FailedSaveRequests
{
};

int killsPerKind()
{
    const int asked = qEnvironmentVariableIntValue("VUSK_KILLS");
    return asked > 0 ? asked : 30;
}

} // namespace

TEST_P(KilledRuns, TheOtherComputerGoesOnAndBothConvergeWithoutLosingAFile)
{
    for (int i = 0; i < 10; ++i)
        writeOwn(a, QStringLiteral("a-f%1.txt").arg(i));
    for (int i = 0; i < 4; ++i)
        writeOwn(b, QStringLiteral("b-f%1.txt").arg(i));
    // A whole run, timed: the kills land anywhere within such a run.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(run(a).exitCode, 0);
    const int fullRunMs = std::max<int>(50, int(timer.elapsed()));
    ASSERT_EQ(run(b).exitCode, 0);

    // How long A's next run takes: a run that finished says it; after a kill the next run has more to do.
    // Runs go on until the wanted number was really killed; a kill that came too late is only a run.
    int runMs = fullRunMs;
    int killed = 0;
    int runs = 0;
    for (; killed < killsPerKind() && runs < 4 * killsPerKind(); ++runs) {
        edit(a);
        if (runs % 2 == 0)
            edit(b);
        timer.restart();
        const RunOutcome victim = run(a, random.bounded(runMs + 1));
        killed += victim.killed ? 1 : 0;
        runMs = victim.killed ? runMs * 3 / 2 : std::max<int>(30, int(timer.elapsed()));
        const RunOutcome other = run(b);
        EXPECT_EQ(other.exitCode, 0) << "after run " << runs << ":\n"
                                     << other.output.toStdString() << "\nserver:\n"
                                     << server.log().right(3000).toStdString();
        expectOnlyWrittenContent(a, true);
        expectOnlyWrittenContent(b, false);
        if (HasFailure())
            break;
    }
    EXPECT_EQ(killed, killsPerKind()) << "of " << runs << " runs";
    expectConvergence();
    expectOnlyWrittenContent(a, false);
    expectOnlyWrittenContent(b, false);
    // A third computer joins what the kills left; then deletions made on two of them reach all three.
    thirdJoins();
    expectConvergence();
    deletionsTravel({&a, &b});
}

TEST_P(RunsAtOnce, OneWaitsOrStopsWithTheLockMessageAndNothingIsLost)
{
    for (int i = 0; i < 6; ++i) {
        writeOwn(a, QStringLiteral("a-f%1.txt").arg(i));
        writeOwn(b, QStringLiteral("b-f%1.txt").arg(i));
    }
    for (int round = 0; round < 10; ++round) {
        edit(a);
        edit(b);
        // Half the rounds wait for the lock, the other half stop with the lock message and run again.
        const bool wait = round % 2 == 0;
        QProcess* first = start(a, wait);
        QProcess* second = start(b, wait);
        const RunOutcome outcomes[] = {finish(first), finish(second)};
        for (int k = 0; k < 2; ++k) {
            if (outcomes[k].exitCode == 0)
                continue;
            // A server that drops a connection under load makes a run report an error although it
            // reconnected; it is not the lock's doing, and the next run must still succeed.
            const bool dropped = outcomes[k].output.contains(QStringLiteral("versuche Wiederaufbau"));
            if (!dropped) {
                EXPECT_FALSE(wait) << outcomes[k].output.toStdString();
                EXPECT_TRUE(outcomes[k].output.contains(QStringLiteral("ERROR Verzeichnis gesperrt seit")))
                    << outcomes[k].output.toStdString();
            }
            const RunOutcome again = run(k == 0 ? a : b);
            EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
        }
        expectOnlyWrittenContent(a, false);
        expectOnlyWrittenContent(b, false);
        if (HasFailure())
            break;
    }
    expectConvergence();
}

TEST_P(SavesAtOnce, NoComputerLosesANewFileWithOrWithoutTheLock)
{
    savesOverlap();
}

// The same on the servers that ignore If-Match: only the lock keeps the saves apart (an entry of its own, for
// the time the far server's rounds take).
TEST_P(SavesAtOnceIfMatchIgnored, NoComputerLosesANewFileWithOrWithoutTheLock)
{
    savesOverlap();
}

// Two computers whose clocks are 13 hours apart: the one ahead must not read a working run's lock as older
// than the stale time, nor the one behind have its lock taken for it. The working run has a long upload over a
// server far away; the other stops with the lock message and takes nothing over. Then a third computer joins
// and deletions travel among all three.
void ClocksApart::lockNeverTakenForStale()
{
    struct Story
    {
        const char* holderClock;
        const char* otherClock;
    };
    const Story stories[] = {{"", "+13h"}, {"-13h", ""}};
    ASSERT_TRUE(server.delay(150)) << server.error.toStdString();
    int round = 0;
    for (const Story& story : stories) {
        SCOPED_TRACE(std::string("holder ") + story.holderClock + ", other " + story.otherClock);
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("a-long%1-%2.bin").arg(round).arg(i);
            QByteArray content = name.toUtf8() + ' ' + QByteArray::number(++serial) + '\n';
            content += QByteArray(1 << 20, char('a' + serial % 26));
            written.insert(content);
            a.mine.insert(name, content);
            clock = clock.addSecs(10);
            a.local->write(name, content, clock);
        }
        writeOwn(b, QStringLiteral("b-f%1.txt").arg(round++));
        QProcess* holder = start(a, false, {}, QString::fromLatin1(story.holderClock));
        // The other run comes while the holder works with its lock.
        const QString lock = server.disk() + QStringLiteral("index.dat.lock");
        QDeadlineTimer seen(30000);
        while (!QFileInfo::exists(lock) && !seen.hasExpired() && holder->state() != QProcess::NotRunning)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(lock)) << "the holder took no lock";
        const RunOutcome other = finish(start(b, false, {}, QString::fromLatin1(story.otherClock)));
        const RunOutcome held = finish(holder);
        EXPECT_FALSE(other.output.contains(QStringLiteral("Sperre übernommen"))) << other.output.toStdString();
        EXPECT_NE(other.exitCode, 0) << other.output.toStdString();
        EXPECT_TRUE(other.output.contains(QStringLiteral("Verzeichnis gesperrt seit"))) << other.output.toStdString();
        // A server that drops a connection under load fails a run (or makes it report an error although it
        // reconnected); it is not the lock's doing, and the holder's next run must succeed.
        const bool dropped = held.output.contains(QStringLiteral("Der Server hat die Verbindung beendet"));
        EXPECT_TRUE(held.exitCode == 0 || dropped) << held.output.toStdString();
        if (held.exitCode != 0) {
            const RunOutcome holderAgain = run(a);
            EXPECT_EQ(holderAgain.exitCode, 0) << holderAgain.output.toStdString();
        }
        // Afterwards the other computer gets every file of the long upload.
        const RunOutcome again = run(b);
        EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
        expectOnlyWrittenContent(a, false);
        expectOnlyWrittenContent(b, false);
        for (auto it = a.mine.cbegin(); it != a.mine.cend(); ++it)
            EXPECT_EQ(b.local->read(it.key()), it.value()) << it.key().toStdString();
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
    thirdJoins();
    expectConvergence();
    deletionsTravel({&a, &b});
}

TEST_P(ClocksApart, AWorkingRunsLockIsNeverTakenForStale)
{
    lockNeverTakenForStale();
}

// The same on the servers that ignore If-Match (an entry of its own, for the time the far server's rounds take).
TEST_P(ClocksApartIfMatchIgnored, AWorkingRunsLockIsNeverTakenForStale)
{
    lockNeverTakenForStale();
}

// Three computers add, change and delete files and run at the same moment, every run without the lock (the
// switch -nolock of timed tasks of earlier versions), over a server far away that ignores If-Match on WebDAV.
// Only one of them writes at a time; the others write nothing, say so and do it again next time. No computer
// deletes its own new file, no deleted file comes back, and afterwards deletions travel among all three.
TEST_P(WritersAtOnce, ThreeComputersWithoutTheLockLoseNothing)
{
    setUpComputer(third, QStringLiteral("c"));
    computers.append(&third);
    for (Computer* each : std::as_const(computers)) {
        for (int i = 0; i < 3; ++i)
            writeOwn(*each, each->owned + QStringLiteral("f%1.txt").arg(i));
        ASSERT_EQ(run(*each).exitCode, 0);
    }
    ASSERT_TRUE(server.delay(GetParam() == ExchangeKind::Path ? 0 : 120)) << server.error.toStdString();
    int leftOut = 0;
    for (int round = 0; round < 6; ++round) {
        for (Computer* each : std::as_const(computers))
            edit(*each);
        QList<QProcess*> started;
        for (const Computer* each : std::as_const(computers))
            started << start(*each, false, {QStringLiteral("--nolock")});
        for (QProcess* process : std::as_const(started)) {
            const RunOutcome outcome = finish(process);
            if (outcome.exitCode == 0)
                continue;
            const bool named =
                outcome.output.contains(QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben")) ||
                outcome.output.contains(QStringLiteral("index.dat nicht gespeichert"));
            leftOut += named ? 1 : 0;
            EXPECT_TRUE(named || outcome.output.contains(QStringLiteral("versuche Wiederaufbau")) ||
                        outcome.output.contains(QStringLiteral("Der Server hat die Verbindung beendet")))
                << outcome.output.toStdString();
        }
        for (const Computer* each : std::as_const(computers))
            expectOnlyWrittenContent(*each, false);
        // Each run that took the lock for its writes gave it back: once all three ended, none stands.
        EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock"))) << "round " << round << "\n"
                                                                                          << history.toStdString();
        if (HasFailure())
            break;
    }
    std::cerr << "runs that wrote nothing: " << leftOut << std::endl;
    ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
    expectConvergence();
    deletionsTravel(computers);
}

// Two computers add files of the same names and run at once without the lock; the data files are named after
// the files ([SUBPATH][FILE][EXT]), so both would write the same data file under its final name. Afterwards a
// computer that joins gets each file as one of the two wrote it, with that one's date: never one computer's
// bytes under the other's record.
TEST_P(WritersAtOnce, TheSameNewNamesOnTwoComputersStayWhole)
{
    for (Computer* each : {&a, &b}) {
        each->local->settings().FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
        ASSERT_TRUE(each->local->settings().Save());
    }
    writeOwn(a, QStringLiteral("a-f0.txt"));
    ASSERT_EQ(run(a).exitCode, 0);
    ASSERT_EQ(run(b).exitCode, 0);
    ASSERT_TRUE(server.delay(GetParam() == ExchangeKind::Path ? 0 : 60)) << server.error.toStdString();
    struct Version
    {
        QByteArray bytes;
        QDateTime date;
    };
    QMap<QString, QList<Version>> versions;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("gleich/n%1.txt").arg(i);
        for (Computer* each : {&a, &b}) {
            ++serial;
            const QByteArray content = each->owned.toUtf8() + name.toUtf8() + ' ' + QByteArray::number(serial) + '\n' +
                                       QByteArray(100 + random.bounded(3000), char('a' + serial % 26));
            clock = clock.addSecs(10);
            each->local->write(name, content, clock);
            versions[name] << Version{content, clock};
        }
    }
    QProcess* first = start(a, false, {QStringLiteral("--nolock")});
    QProcess* second = start(b, false, {QStringLiteral("--nolock")});
    finish(first);
    finish(second);
    ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
    for (int round = 0; round < 2; ++round) {
        run(a);
        run(b);
    }
    setUpComputer(third, QStringLiteral("c"));
    third.local->settings().FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    ASSERT_TRUE(third.local->settings().Save());
    const RunOutcome joined = run(third);
    EXPECT_EQ(joined.exitCode, 0) << joined.output.toStdString();
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        const QByteArray got = third.local->read(it.key());
        const QDateTime date = third.local->modified(it.key());
        const bool whole = std::any_of(it.value().cbegin(), it.value().cend(), [&](const Version& version) {
            return version.bytes == got && version.date.toSecsSinceEpoch() == date.toSecsSinceEpoch();
        });
        EXPECT_TRUE(whole) << it.key().toStdString() << " holds " << got.left(30).toStdString() << " dated "
                           << date.toString(Qt::ISODate).toStdString();
        // The computer whose version the folder holds keeps it; the other has its own or that one.
        for (const Computer* each : {&a, &b}) {
            const QByteArray held = each->local->read(it.key());
            EXPECT_TRUE(held == got || held.startsWith(each->owned.toUtf8())) << it.key().toStdString();
        }
    }
}

// A run stopped right before it puts its index in place, or on its way to removing its lock, while its lock
// ages past the lease by the exchange folder's clock; another computer takes the lock over and saves. The
// stopped run, continued, writes nothing more and says so, and never removes the other's lock; with and
// without its FTP connection ended meanwhile. Nothing is lost, and deletions still travel.
TEST_P(StoppedRuns, ARunWhoseLeaseEndedWritesNothingMore)
{
    struct Story
    {
        bool atUnlock;
        bool sessionEnded;
    };
    QList<Story> stories{{false, false}, {true, false}};
    if (GetParam() == ExchangeKind::Ftp)
        stories << Story{false, true} << Story{true, true};
    for (Computer* each : {&a, &b}) {
        for (int i = 0; i < 3; ++i)
            writeOwn(*each, each->owned + QStringLiteral("f%1.txt").arg(i));
        ASSERT_EQ(run(*each).exitCode, 0);
    }
    ASSERT_EQ(run(a).exitCode, 0);
    for (const Story& story : std::as_const(stories)) {
        SCOPED_TRACE(std::string(story.atUnlock ? "at the unlock" : "at the save") +
                     (story.sessionEnded ? ", session ended" : ""));
        edit(a);
        edit(b);
        ASSERT_TRUE(server.delay(100)) << server.error.toStdString();
        QProcess* holder = start(a, false);
        const qsizetype seen = server.requests().size();
        ASSERT_TRUE(waitUntil(holder, [&] { return story.atUnlock ? pointerThere() : indexUploadStarted(seen); }))
            << finish(holder).output.toStdString();
        if (story.atUnlock) {
            ASSERT_TRUE(waitUntil(holder, [&] { return !pointerThere(); })) << finish(holder).output.toStdString();
        }
        signal(holder, SIGSTOP);
        if (QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock"))) {
            ASSERT_NO_FATAL_FAILURE(ageLock());
        }
        if (story.sessionEnded) {
            ASSERT_TRUE(server.endSessions());
        }
        ASSERT_TRUE(server.delay(20)) << server.error.toStdString();
        QProcess* taker = start(b, false);
        QString takerPid = QStringLiteral(", %1)").arg(taker->processId());
        // The test server ends sessions by the date of a file and now and then also ends the session of a run
        // started right after it: such a taker, named by the server's closing, is started once more.
        const auto endedByTheServer = [&](const RunOutcome& outcome) {
            return story.sessionEnded && outcome.exitCode != 0 &&
                   outcome.output.contains(QStringLiteral("Der Server hat die Verbindung beendet"));
        };
        if (story.atUnlock) {
            // The other holds the lock when the stopped run goes on.
            if (!waitUntil(taker, [&] { return lockText().contains(takerPid); })) {
                const RunOutcome ended = finish(taker);
                ASSERT_TRUE(endedByTheServer(ended)) << ended.output.toStdString();
                taker = start(b, false);
                takerPid = QStringLiteral(", %1)").arg(taker->processId());
                ASSERT_TRUE(waitUntil(taker, [&] { return lockText().contains(takerPid); }))
                    << finish(taker).output.toStdString();
            }
            signal(taker, SIGSTOP);
            signal(holder, SIGCONT);
            const RunOutcome held = finish(holder);
            EXPECT_TRUE(lockText().contains(takerPid)) << held.output.toStdString();
            signal(taker, SIGCONT);
            const RunOutcome took = finish(taker);
            EXPECT_EQ(took.exitCode, 0) << took.output.toStdString();
        } else {
            RunOutcome took = finish(taker);
            if (endedByTheServer(took))
                took = finish(start(b, false));
            EXPECT_EQ(took.exitCode, 0) << took.output.toStdString();
            EXPECT_TRUE(took.output.contains(QStringLiteral("Sperre übernommen"))) << took.output.toStdString();
            signal(holder, SIGCONT);
            const RunOutcome held = finish(holder);
            EXPECT_EQ(held.exitCode, 1) << held.output.toStdString();
            EXPECT_TRUE(held.output.contains(QStringLiteral("Sperre des Sync-Verzeichnisses")))
                << held.output.toStdString();
            EXPECT_FALSE(held.output.contains(QStringLiteral("erfolgreich abgeschlossen")) &&
                         !held.output.contains(QStringLiteral("nicht erfolgreich")))
                << held.output.toStdString();
        }
        ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
        expectOnlyWrittenContent(a, false);
        expectOnlyWrittenContent(b, false);
        if (HasFailure())
            break;
    }
    thirdJoins();
    expectConvergence();
    deletionsTravel({&a, &b});
}

TEST_P(ThreeComputers, RandomEditsOverManyRoundsLoseNothingAndConverge)
{
    setUpComputer(third, QStringLiteral("c"));
    computers.append(&third);
    for (Computer* each : std::as_const(computers)) {
        for (int i = 0; i < 3; ++i)
            writeOwn(*each, each->owned + QStringLiteral("f%1.txt").arg(i));
    }
    for (int round = 0; round < 12; ++round) {
        // Some computers change their files, then all run in a random order.
        for (Computer* each : std::as_const(computers)) {
            if (random.bounded(3) != 0)
                edit(*each);
        }
        QList<Computer*> order = computers;
        for (qsizetype i = order.size() - 1; i > 0; --i)
            order.swapItemsAt(i, random.bounded(i + 1));
        for (const Computer* each : std::as_const(order)) {
            const RunOutcome outcome = run(*each);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        }
        for (const Computer* each : std::as_const(computers))
            expectOnlyWrittenContent(*each, false);
        if (HasFailure())
            break;
    }
    expectConvergence();
}

INSTANTIATE_TEST_SUITE_P(
    Run,
    ThreeComputers,
    ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::LinklessFuse, ExchangeKind::RcloneMount),
    [](const ::testing::TestParamInfo<ExchangeKind>& info) {
        return exchangeName({info.param, false});
    });
INSTANTIATE_TEST_SUITE_P(
    Run,
    KilledRuns,
    ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::LinklessFuse, ExchangeKind::RcloneMount),
    [](const ::testing::TestParamInfo<ExchangeKind>& info) {
        return exchangeName({info.param, false});
    });
INSTANTIATE_TEST_SUITE_P(Run,
                         RunsAtOnce,
                         pathFtpEveryDavServerAndFuse(),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         SavesAtOnceIfMatchIgnored,
                         ::testing::Values(ExchangeKind::WebDavNginx, ExchangeKind::WebDavRclone),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         SavesAtOnce,
                         ::testing::Values(ExchangeKind::Path,
                                           ExchangeKind::Ftp,
                                           ExchangeKind::WebDav,
                                           ExchangeKind::LinklessFuse,
                                           ExchangeKind::RcloneMount),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         ClocksApart,
                         ::testing::Values(ExchangeKind::Ftp, ExchangeKind::WebDav),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         ClocksApartIfMatchIgnored,
                         ::testing::Values(ExchangeKind::WebDavNginx, ExchangeKind::WebDavRclone),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         WritersAtOnce,
                         pathFtpEveryDavServerAndFuse(),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(
    Run,
    StoppedRuns,
    ::testing::Values(ExchangeKind::Ftp, ExchangeKind::WebDav, ExchangeKind::WebDavNginx, ExchangeKind::WebDavRclone),
    [](const ::testing::TestParamInfo<ExchangeKind>& info) {
        return exchangeName({info.param, false});
    });

// For each request of a save, failed once in each way: a run whose index did not take its place ends with status 1,
// one whose index did ends 0, and the next runs end 0 (none finds the folder locked), lose nothing, and bring back
// no file deleted on a computer whose save was done. Each server has an entry of its own, for its time.
void FailedSaveRequests::failEveryRequestOnce()
{
    for (Computer* each : std::as_const(computers)) {
        for (int i = 0; i < 3; ++i)
            writeOwn(*each, each->owned + QStringLiteral("f%1.txt").arg(i));
    }
    for (const Computer* each : {&a, &b, &third, &a})
        ASSERT_EQ(run(*each).exitCode, 0);
    const QString saveRequests = QStringLiteral(R"(index\.dat(?!\.lock))");
    const struct
    {
        RequestFront::Failure how;
        const char* name;
    } failures[] = {{RequestFront::Failure::LoseAnswer, "answer lost"},
                    {RequestFront::Failure::ServerError, "server error"},
                    {RequestFront::Failure::Cut, "connection cut"}};
    int turn = 0;
    for (const auto& failure : failures) {
        int n = 1;
        for (;; ++n, ++turn) {
            SCOPED_TRACE(std::string(failure.name) + " at request " + std::to_string(n));
            Computer& x = *computers.at(turn % 3);
            Computer& y = *computers.at((turn + 1) % 3);
            Computer& z = *computers.at((turn + 2) % 3);
            // y deletes a file and saves that; z has not run since.
            const QString yGone = deleteOwn(y);
            writeOwn(y, y.owned + QStringLiteral("f%1.txt").arg(serial));
            const RunOutcome yRun = run(y);
            ASSERT_EQ(yRun.exitCode, 0) << yRun.output.toStdString();
            // x adds and deletes; one request of its run fails.
            const QString xGone = deleteOwn(x);
            const QString xNew = x.owned + QStringLiteral("f%1.txt").arg(serial);
            writeOwn(x, xNew);
            ASSERT_TRUE(server.failRequest(n, failure.how, saveRequests)) << server.error.toStdString();
            const RunOutcome xRun = run(x);
            const QString failed = server.failed();
            server.failNone();
            history += QStringLiteral("--- failed: ") + failed + QLatin1Char('\n');
            const bool saved = indexNames(xNew) && (xGone.isEmpty() || !indexNames(xGone));
            EXPECT_EQ(programStatus(xRun), saved ? 0 : 1) << failed.toStdString() << "\n" << xRun.output.toStdString();
            // The next runs: z, which still knows y's deleted file, then x.
            for (const Computer* next : {&z, &x}) {
                const RunOutcome outcome = run(*next);
                EXPECT_EQ(outcome.exitCode, 0) << failed.toStdString() << "\n" << outcome.output.toStdString();
            }
            holdsNoneOf(z, {yGone}, "(z)");
            holdsNoneOf(x, {yGone, xGone}, "(x)");
            EXPECT_TRUE(!saved || z.local->exists(xNew)) << xNew.toStdString();
            for (const Computer* each : std::as_const(computers))
                expectOnlyWrittenContent(*each, false);
            if (HasFailure() || failed.isEmpty())
                break;
            // A run's requests of its index are few; ever more of them are left-overs piling up.
            ASSERT_LT(n, 40) << "the runs' requests of the index grow from run to run";
        }
        std::cerr << failure.name << ": " << n - 1 << " requests" << std::endl;
        if (HasFailure())
            break;
    }
    expectConvergence();
}

TEST_P(FailedSaveRequests, EveryRequestFailedOnceLosesNothingAndTheStatusSaysWhetherTheSaveWasDone)
{
    failEveryRequestOnce();
}

TEST_P(FailedSaveRequestsNginx, EveryRequestFailedOnceLosesNothingAndTheStatusSaysWhetherTheSaveWasDone)
{
    failEveryRequestOnce();
}

TEST_P(FailedSaveRequestsRclone, EveryRequestFailedOnceLosesNothingAndTheStatusSaysWhetherTheSaveWasDone)
{
    failEveryRequestOnce();
}

TEST_P(FailedSaveRequestsFtp, EveryRequestFailedOnceLosesNothingAndTheStatusSaysWhetherTheSaveWasDone)
{
    failEveryRequestOnce();
}

INSTANTIATE_TEST_SUITE_P(Run,
                         FailedSaveRequests,
                         ::testing::Values(ExchangeKind::WebDav),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         FailedSaveRequestsNginx,
                         ::testing::Values(ExchangeKind::WebDavNginx),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         FailedSaveRequestsRclone,
                         ::testing::Values(ExchangeKind::WebDavRclone),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
INSTANTIATE_TEST_SUITE_P(Run,
                         FailedSaveRequestsFtp,
                         ::testing::Values(ExchangeKind::FtpProftpd),
                         [](const ::testing::TestParamInfo<ExchangeKind>& info) {
                             return exchangeName({info.param, false});
                         });
