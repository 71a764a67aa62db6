#include "TestEngine.h"
#include "WebDavPeer.h"
#include "base/Prompter.h"
#include "base/TextFile.h"
#include "support/RecordingOwner.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Two engines, each in its own process, on one exchange folder: the story of two computers.
class EngineLockTwoProcesses : public ::testing::Test
{
protected:
    TempDir dir;
    QString exchange = dir.path() + QStringLiteral("/exchange/");
    QString signalFolder = dir.path() + QStringLiteral("/signals");

    void SetUp() override
    {
        QDir().mkpath(exchange);
        QDir().mkpath(signalFolder);
    }
    void TearDown() override
    {
        // Never leave a peer behind, whatever failed.
        QFile(signalFolder + QStringLiteral("/release")).open(QIODevice::WriteOnly);
        for (QProcess* peer : {&first, &second}) {
            if (peer->state() != QProcess::NotRunning && !peer->waitForFinished(10000)) {
                peer->kill();
                peer->waitForFinished();
            }
        }
    }

    void start(QProcess& peer,
               const char* mode,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        peer.setProcessEnvironment(environment);
        peer.setProcessChannelMode(QProcess::SeparateChannels);
        peer.start(QStringLiteral(ENGINE_LOCK_PEER), {exchange, QString::fromLatin1(mode), signalFolder});
        ASSERT_TRUE(peer.waitForStarted(10000));
    }
    bool signalled(const QString& name) const { return QFile::exists(signalFolder + QLatin1Char('/') + name); }
    bool waitForSignal(const QString& name, int seconds = 30) const
    {
        const QDeadlineTimer deadline(seconds * 1000);
        while (!signalled(name)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    QString lockText() const
    {
        QString text;
        TextFile::read(exchange + QStringLiteral("index.dat.lock"), text);
        return text;
    }

    QProcess first;
    QProcess second;
};

TEST_F(EngineLockTwoProcesses, SecondEngineWaitsWithRetryAndTakesTheLockOnceFree)
{
    start(first, "hold");
    ASSERT_TRUE(waitForSignal(QStringLiteral("held"))) << first.readAllStandardError().toStdString();
    const QString firstLock = lockText();
    ASSERT_FALSE(firstLock.isEmpty());

    start(second, "retry");
    // While the first holds the lock, the second gets the locked answer, asks, and keeps off.
    ASSERT_TRUE(waitForSignal(QStringLiteral("asked")));
    ASSERT_TRUE(second.state() != QProcess::NotRunning || second.exitCode() == 0);
    EXPECT_FALSE(signalled(QStringLiteral("taken")));
    EXPECT_EQ(lockText(), firstLock);
    QString asked;
    TextFile::read(signalFolder + QStringLiteral("/asked"), asked);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Verzeichnis gesperrt seit ") + firstLock)) << asked.toStdString();

    // The first saves and unlocks; the second's next Retry takes the lock and reads what the first saved.
    QFile(signalFolder + QStringLiteral("/release")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("taken after-save"));

    // Each removed its own lock; none is left.
    EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
}

// Two installations on machines of one host name (a cloned virtual machine): a run of each is killed while
// it holds the lock, which names a process that no longer exists. Only the installation that wrote the lock
// takes it over as ended; the other one's unattended run leaves it alone and stops.
TEST_F(EngineLockTwoProcesses, OnlyTheInstallationThatWroteALockJudgesItsProcess)
{
    struct Case
    {
        const char* what;
        bool sameInstallation;
    };
    for (const Case& c : {Case{"this installation", true}, Case{"another installation, same host name", false}}) {
        SCOPED_TRACE(c.what);
        QDir(signalFolder).removeRecursively();
        QDir().mkpath(signalFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!c.sameInstallation) {
            const QString config = dir.path() + QStringLiteral("/other-installation/config");
            QDir().mkpath(config);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        }
        QProcess holder;
        start(holder, "hold", environment);
        ASSERT_TRUE(waitForSignal(QStringLiteral("held"))) << holder.readAllStandardError().toStdString();
        const QString lock = lockText();
        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(10000));

        TestEngine engine;
        RecordingOwner owner{{QStringLiteral("ListError"), QStringLiteral("ListWarning")}};
        engine.setOwner(&owner);
        engine.Settings.SyncFolder = exchange;
        Prompter* before = Prompter::install(nullptr);
        const bool taken = engine.ConnectAndLoad(QString(), QString(), true);
        Prompter::install(before);
        EXPECT_EQ(taken, c.sameInstallation) << owner.events.join(u'\n').toStdString();
        EXPECT_EQ(owner.events.filter(QStringLiteral("Sperre übernommen, ihr Lauf ist beendet")).size(),
                  c.sameInstallation ? 1 : 0)
            << owner.events.join(u'\n').toStdString();
        if (taken) {
            engine.SaveAndDisconnect(true);
            EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
        } else {
            EXPECT_EQ(lockText(), lock);
            QFile::remove(exchange + QStringLiteral("index.dat.lock"));
        }
    }
}

// Two runs start together on a WebDAV folder 200 ms away: both find the lock free, both write it. The
// server keeps only the first write, so one run holds the folder and the other waits (Retry) until the
// first has saved and unlocked.
TEST_F(EngineLockTwoProcesses, TwoRunsOnAFarWebDavFolderNeverHoldTheLockTogether)
{
    WebDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error.toStdString();
    QDir().mkpath(dav.disk() + QStringLiteral("austausch"));
    LyingWebDavFront front;
    ASSERT_TRUE(front.start(dav.port())) << front.error.toStdString();
    front.delay(200);
    const QString folder = front.url(QStringLiteral("/austausch/"));
    QProcess peers[2];
    QString signals[2];
    for (int k = 0; k < 2; ++k) {
        signals[k] = dir.path() + QStringLiteral("/signals%1").arg(k);
        QDir().mkpath(signals[k]);
    }
    // Whatever fails, no peer is left behind.
    const auto cleanUp = qScopeGuard([&] {
        for (int k = 0; k < 2; ++k) {
            QFile(signals[k] + QStringLiteral("/release")).open(QIODevice::WriteOnly);
            if (peers[k].state() != QProcess::NotRunning && !peers[k].waitForFinished(10000))
                peers[k].kill();
            peers[k].waitForFinished();
        }
    });
    for (int k = 0; k < 2; ++k) {
        peers[k].setProcessChannelMode(QProcess::SeparateChannels);
        peers[k].start(QStringLiteral(ENGINE_LOCK_PEER), {folder, QStringLiteral("hold"), signals[k]});
    }
    const auto held = [&](int k) { return QFile::exists(signals[k] + QStringLiteral("/held")); };
    const QDeadlineTimer deadline(30000);
    while (!held(0) && !held(1) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(held(0) || held(1));
    // Long enough for the other run to have written its lock too, had the server let it.
    QThread::msleep(2000);
    ASSERT_NE(held(0), held(1));
    const int first = held(0) ? 0 : 1;
    const int second = 1 - first;
    QFile(signals[first] + QStringLiteral("/release")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(peers[first].waitForFinished(30000));
    EXPECT_EQ(peers[first].exitCode(), 0) << peers[first].readAllStandardError().toStdString();
    const QDeadlineTimer later(30000);
    while (!held(second) && !later.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(held(second));
    QFile(signals[second] + QStringLiteral("/release")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(peers[second].waitForFinished(30000));
    // The second was asked about the lock and waited: its exit code says so.
    EXPECT_EQ(peers[second].exitCode(), 5) << peers[second].readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(dav.disk() + QStringLiteral("austausch/index.dat.lock")));
}

} // namespace
