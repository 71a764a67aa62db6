// The program stopped by SIGTERM (a shutdown, `systemctl stop`, `timeout`) at every step of a run that saves:
// on a path at each rename, link and removal it makes, on FTP and WebDAV while each of its requests that change
// the folder is on its way. The
// run ends at its next safe step: it leaves no lock that would shut the other computers out, it ends with a
// status that is not 0 and says on stderr that the signal stopped it, and no file is lost: the next run
// finishes the work and the other computer ends with every file as it stands here. A large transfer on a slow
// line is no safe step to wait for: the stop cuts it.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QString kStopped = QStringLiteral("Durch das Signal SIGTERM angehalten");

struct ProgramRun
{
    int status = -1;
    QString output;
    bool stopped() const { return output.contains(kStopped); }
};

// A run of the configuration by the program, as a timed task starts it, without a display; wrapper starts it in
// its place, and meanwhile is done while it runs.
ProgramRun runProgram(const TempDir& root,
                      const QString& configuration,
                      const QStringList& wrapper = {},
                      const std::function<void(QProcess&)>& meanwhile = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // The program reads no settings from a folder others may write to (a web server's test folder is open to
    // its user): the home and every folder in it are the test's own.
    const QString home = root.file(QStringLiteral("home"));
    QDir().mkpath(home);
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), dir);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args{configuration,
                           QStringLiteral("-ini"),
                           root.file(QStringLiteral("home/sync.ini")),
                           QStringLiteral("-sync"),
                           QStringLiteral("-exit")};
    if (wrapper.isEmpty())
        process.start(QStringLiteral(SYNC_PROGRAM), args);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(SYNC_PROGRAM)} + args);
    if (meanwhile)
        meanwhile(process);
    process.waitForFinished(-1);
    ProgramRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// The calls by which a run changes a folder: each is a step a stop can meet.
const char* const kSteps[] = {"rename,renameat,renameat2", "link,linkat", "unlink,unlinkat"};

class StoppedProgram : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam()};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    int serial = 0;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The front goes before the server from the start: the configurations name it.
        if (!isPathKind(GetParam())) {
            ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, QStringLiteral("keine Anfrage")))
                << server.error.toStdString();
            server.failNone();
        }
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(computers, QStringLiteral("b"), server.location());
        for (RunComputer* c : {a.get(), b.get()})
            c->settings().flags = kDeleteBothWays;
        ASSERT_TRUE(a->settings().Save()) << a->settings().LastError.toStdString();
        a->write(QStringLiteral("Brief.txt"), "Brief", kMonday);
        a->write(QStringLiteral("Mappe/Liste.txt"), "Liste", kMonday);
        a->write(QStringLiteral("Mappe/Alt.txt"), "alt", kMonday);
        const ProgramRun first = runA();
        ASSERT_EQ(first.status, 0) << first.output.toStdString();
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->recorder.errors.isEmpty()) << b->recorder.events.join(u'\n').toStdString();
    }

    // A's run by the program, as a timed task starts it, without a display; wrapper starts it in its place.
    ProgramRun runA(const QStringList& wrapper = {}, const std::function<void(QProcess&)>& meanwhile = {})
    {
        return runProgram(root, a->settings().filename(), wrapper, meanwhile);
    }

    // Changes on A for the run to save: a file edited, one new, one deleted.
    void editA()
    {
        ++serial;
        a->write(QStringLiteral("Brief.txt"), "Brief " + QByteArray::number(serial), kMonday.addSecs(60 * serial));
        a->write(QStringLiteral("Mappe/Neu %1.txt").arg(serial), "neu", kMonday.addSecs(60 * serial));
        const QStringList files = filesBelow(a->docs());
        for (const QString& file : files) {
            if (file.startsWith(QLatin1String("Mappe/Neu")) && file != QStringLiteral("Mappe/Neu %1.txt").arg(serial)) {
                QFile::remove(a->path(file));
                break;
            }
        }
    }

    // After a stop: no lock left; the next run of A finishes, and B ends with A's files.
    void nothingLost(const ProgramRun& stopped, const std::string& at)
    {
        EXPECT_NE(stopped.status, 0) << at << "\n" << stopped.output.toStdString();
        // Nobody pressed "Abbrechen": a stop is said as the signal.
        EXPECT_FALSE(stopped.output.contains(QStringLiteral("manuell abgebrochen"))) << at << "\n"
                                                                                     << stopped.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock")))
            << at << "\n"
            << stopped.output.toStdString();
        const QStringList here = filesBelow(a->docs());
        const ProgramRun next = runA();
        EXPECT_EQ(next.status, 0) << at << "\n" << next.output.toStdString();
        EXPECT_EQ(filesBelow(a->docs()), here) << at;
        b->run(kDeleteBothWays);
        EXPECT_TRUE(b->recorder.errors.isEmpty()) << at << "\n" << b->recorder.events.join(u'\n').toStdString();
        EXPECT_EQ(filesBelow(b->docs()), here) << at;
        for (const QString& file : here)
            EXPECT_EQ(b->read(file), a->read(file)) << at << ": " << file.toStdString();
    }
};

} // namespace

// On a path: the signal comes with the n-th call of each kind that changes a folder, until a run makes fewer.
TEST_P(StoppedProgram, AStopAtEveryStepLeavesNoLockAndLosesNoFile)
{
    if (!isPathKind(GetParam())) {
        // Over FTP and WebDAV: while each request of the run that changes the folder is on its way.
        int stops = 0;
        for (int n = 1;; ++n) {
            editA();
            ASSERT_TRUE(server.failRequest(n, RequestFront::Failure::Hold, kChangingRequest))
                << server.error.toStdString();
            bool held = false;
            const ProgramRun stopped = runA({}, [&](QProcess& process) {
                while (!server.held() && !process.waitForFinished(10)) {
                }
                held = server.held();
                if (!held)
                    return;
                ::kill(pid_t(process.processId()), SIGTERM);
                server.releaseHeld();
            });
            server.failNone();
            if (!held) {
                EXPECT_EQ(stopped.status, 0) << stopped.output.toStdString();
                break;
            }
            ++stops;
            const std::string at = "stopped at request " + std::to_string(n);
            EXPECT_TRUE(stopped.stopped()) << at << "\n" << stopped.output.toStdString();
            nothingLost(stopped, at);
            if (HasFailure())
                return;
        }
        EXPECT_GT(stops, 0);
        return;
    }
    for (const char* step : kSteps) {
        int stops = 0;
        for (int n = 1;; ++n) {
            editA();
            const QString inject = QStringLiteral("inject=%1:signal=SIGTERM:when=%2").arg(QLatin1String(step)).arg(n);
            const ProgramRun stopped = runA({QStringLiteral("strace"),
                                             QStringLiteral("-f"),
                                             QStringLiteral("-o"),
                                             QStringLiteral("/dev/null"),
                                             QStringLiteral("-e"),
                                             inject});
            if (!stopped.stopped()) {
                EXPECT_EQ(stopped.status, 0) << stopped.output.toStdString();
                break;
            }
            ++stops;
            const std::string at = std::string(step) + " " + std::to_string(n);
            nothingLost(stopped, at);
            if (HasFailure())
                return;
        }
        EXPECT_GT(stops, 0) << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         StoppedProgram,
                         ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::WebDav),
                         kindName);

namespace {

// A large transfer on a slow line, and the stop while it goes: up (A's new file) or down (B's new file to A). On a
// path the slow line is a share that reads slowly (the linkless FUSE): the download's copy into its side file.
struct SlowTransfer
{
    ExchangeKind kind;
    bool upload;
};

std::string slowTransferName(const ::testing::TestParamInfo<SlowTransfer>& info)
{
    return kindName({info.param.kind, info.index}) + (info.param.upload ? "Upload" : "Download");
}

// The files below the exchange folder on the server's disk, the index and its companions left out.
QStringList dataFilesOf(const QString& disk)
{
    QStringList files = filesBelow(disk);
    files.removeIf([](const QString& name) { return name.startsWith(QLatin1String("index.dat")); });
    return files;
}

class StoppedTransfer : public ::testing::TestWithParam<SlowTransfer>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam().kind};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    const QString big = QStringLiteral("Gross.bin");
    QByteArray bytes;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The front (WebDAV) goes before the server from the start: the configurations name it.
        ASSERT_TRUE(server.throttle(0)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(computers, QStringLiteral("b"), server.location());
        for (RunComputer* c : {a.get(), b.get()})
            c->settings().flags = kDeleteBothWays;
        ASSERT_TRUE(a->settings().Save()) << a->settings().LastError.toStdString();
        a->write(QStringLiteral("Brief.txt"), "Brief", kMonday);
        const ProgramRun first = runProgram(root, a->settings().filename());
        ASSERT_EQ(first.status, 0) << first.output.toStdString();
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->recorder.errors.isEmpty()) << b->recorder.events.join(u'\n').toStdString();
        // 32 MiB of varied bytes: at 128 KiB a second the transfer lasts minutes unless the stop cuts it.
        bytes.resize(32 << 20);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 8);
    }
};

} // namespace

// The signal comes while the large transfer crawls: the run cuts it, gives its lock back and ends with the stop
// named, long before a service manager's SIGKILL. Nothing of the cut transfer takes a place (no data file on the server
// the index would name, no file in A's folder), and the next run, on a fast line again, does the work.
TEST_P(StoppedTransfer, AStopCutsTheTransferUnderWay)
{
    const bool up = GetParam().upload;
    RunComputer& holder = up ? *a : *b;
    holder.write(big, bytes, kMonday.addSecs(60));
    if (!up) {
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->recorder.errors.isEmpty()) << b->recorder.events.join(u'\n').toStdString();
    }
    const QStringList onServer = dataFilesOf(server.disk());
    const QStringList atA = filesBelow(a->docs());

    ASSERT_TRUE(server.throttle(128 * 1024)) << server.error.toStdString();
    bool crawled = false;
    const ProgramRun stopped = runProgram(root, a->settings().filename(), {}, [&](QProcess& process) {
        while (!server.throttled() && !process.waitForFinished(20)) {
        }
        crawled = server.throttled();
        if (!crawled)
            return;
        // As a service manager stops it at a shutdown: SIGKILL once 90 s went by after SIGTERM. The whole
        // transfer would take minutes at this speed.
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(90 * 1000))
            ::kill(pid_t(process.processId()), SIGKILL);
    });
    ASSERT_TRUE(server.throttle(0)) << server.error.toStdString();
    ASSERT_TRUE(crawled) << stopped.output.toStdString();
    EXPECT_EQ(stopped.status, 1) << stopped.output.toStdString();
    EXPECT_TRUE(stopped.stopped()) << stopped.output.toStdString();
    // Said as what it was: the transfer stopped by the signal, not cancelled by hand or failed by a time-out.
    EXPECT_TRUE(stopped.output.contains(QStringLiteral("(durch das Signal SIGTERM angehalten)")))
        << stopped.output.toStdString();
    for (const char* word : {"manuell abgebrochen", "TimeOut", "cancelled", "Fehler: "})
        EXPECT_FALSE(stopped.output.contains(QLatin1String(word))) << word << "\n" << stopped.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock"))) << stopped.output.toStdString();
    // What the cut upload left has a side name for the next runs' clean-up, or nothing at all.
    QStringList left = dataFilesOf(server.disk());
    for (const QString& name : onServer)
        left.removeOne(name);
    left.removeIf([](const QString& name) { return name.contains(QLatin1String(".~")); });
    EXPECT_EQ(left, QStringList()) << stopped.output.toStdString();
    EXPECT_EQ(filesBelow(a->docs()), atA) << stopped.output.toStdString();
    // Another computer's next run finds nothing in its way.
    b->run(kDeleteBothWays);
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << b->recorder.events.join(u'\n').toStdString();

    const ProgramRun next = runProgram(root, a->settings().filename());
    EXPECT_EQ(next.status, 0) << next.output.toStdString();
    b->run(kDeleteBothWays);
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << b->recorder.events.join(u'\n').toStdString();
    for (RunComputer* each : {a.get(), b.get()})
        EXPECT_TRUE(each->read(big) == bytes) << each->docs().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         StoppedTransfer,
                         ::testing::Values(SlowTransfer{ExchangeKind::Ftp, true},
                                           SlowTransfer{ExchangeKind::Ftp, false},
                                           SlowTransfer{ExchangeKind::LinklessFuse, false},
                                           SlowTransfer{ExchangeKind::WebDav, true},
                                           SlowTransfer{ExchangeKind::WebDav, false}),
                         slowTransferName);
