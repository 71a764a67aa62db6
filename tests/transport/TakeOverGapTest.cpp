// A takes over a stale lock. Between A's look and A's move the stale lock goes (its run ended) and B takes the
// lock; A moves B's lock aside and finds another text than the one it judged; before A puts it back, C takes the
// free name. A's put-back is refused: B's lock stays where A moved it, never deleted, while B still works under
// it. B's fence then finds the lock C's and B writes nothing; C saves and unlocks; every later run goes on, and
// A's next run removes the locks left aside whose runs have ended.
#include "ExchangeKinds.h"
#include "LockMoveHooks.h"
#include "RunComputer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

// A run of another computer in a process of its own (engine_lock_peer), with its folder of signals.
struct OtherRun
{
    TempDir signals;
    QProcess process;

    void start(const QString& location, const char* mode)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ENGINE_LOCK_PEER), {location, QString::fromLatin1(mode), signals.path()});
    }
    void signal(const char* name) { QFile(signals.file(QString::fromLatin1(name))).open(QIODevice::WriteOnly); }
    bool signalled(const char* name) const { return QFileInfo::exists(signals.file(QString::fromLatin1(name))); }
    // Waits for one of the names, or the end of the process.
    void waitFor(std::initializer_list<const char*> names)
    {
        for (;;) {
            for (const char* name : names) {
                if (signalled(name))
                    return;
            }
            if (process.state() == QProcess::NotRunning || process.waitForFinished(20))
                return;
        }
    }
    int end()
    {
        signal("release");
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(-1);
        return process.exitCode();
    }
    // The part of a lock text that names this process.
    QString mark() const { return QStringLiteral(", %1)").arg(process.processId()); }
};

class TakeOverGap : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam()};

    void SetUp() override { startOrSkip(server, root); }

    // The texts under the lock's name and the names it was moved to.
    QMap<QString, QString> lockTexts() const
    {
        QMap<QString, QString> texts;
        const QDir disk(server.disk());
        for (const QString& name :
             disk.entryList({QStringLiteral("index.dat.lock*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile file(disk.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts.insert(name, QString::fromUtf8(file.readAll()));
        }
        return texts;
    }
};

} // namespace

TEST_P(TakeOverGap, AnotherRunsLockMovedInTheGapIsNeverDeleted)
{
    LockMoveHooks hooks;
    RunComputer a(computers, QStringLiteral("a"), server.location(), engineWithLockMoveHooks(hooks));
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_FALSE(reportedFailure(a)) << a.recorder.events.join(u'\n').toStdString();

    // A lock nobody renewed for thirteen hours.
    const QString lock = server.disk() + QStringLiteral("index.dat.lock");
    {
        QFile stale(lock);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("01.03.2023 08:00:00");
        stale.flush();
        ASSERT_TRUE(
            stale.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime));
    }
    OtherRun b;
    OtherRun c;
    bool cWaited = false;
    hooks.before = [&] {
        // The stale lock's run ends; B takes the lock and works.
        QFile::remove(lock);
        b.start(server.location(), "hold");
        b.waitFor({"held"});
    };
    hooks.after = [&] {
        // A moved B's lock aside: C finds the name free and takes it before A looks at what it moved.
        c.start(server.location(), "gap");
        c.signal("go");
        c.waitFor({"held", "refused"});
        cWaited = true;
    };
    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    a.run(kDeleteBothWays);
    ASSERT_TRUE(b.signalled("held")) << a.recorder.events.join(u'\n').toStdString();
    ASSERT_TRUE(cWaited);
    ASSERT_TRUE(c.signalled("held")) << c.process.readAll().toStdString();

    // B's lock is where A moved it, C's under the name.
    const QMap<QString, QString> texts = lockTexts();
    EXPECT_TRUE(texts.value(QStringLiteral("index.dat.lock")).contains(c.mark()))
        << texts.keys().join(u' ').toStdString();
    bool bKept = false;
    for (const QString& text : texts)
        bKept = bKept || text.contains(b.mark());
    EXPECT_TRUE(bKept) << "B's lock was deleted while B worked";

    // B's save finds the lock C's and writes nothing; C saves and unlocks.
    b.end();
    EXPECT_EQ(c.end(), 0) << c.process.readAll().toStdString();
    EXPECT_FALSE(texts.isEmpty());

    // Beside B's lock, two that another computer's take-overs left aside: ten minutes ago, and just now.
    const QDateTime now = QDateTime::currentDateTime();
    const auto leftAside = [this](const char* digits, const char* process, const QDateTime& when) {
        QFile file(server.disk() + QStringLiteral("index.dat.lock.~") + QString::fromLatin1(digits));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("06.03.2023 10:15:30 (anderer-rechner, " + QByteArray(process) + ") 2023-03-06T09:15:30Z");
        file.flush();
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    leftAside("0a1b2c", "4242", now.addSecs(-600));
    leftAside("0d0e0f", "4343", now);

    // A's next run holds the lock: B's run has ended and the older one stood longer than a lease, both go.
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(lockTexts().keys(), QStringList{QStringLiteral("index.dat.lock.~0d0e0f")});
    // Once the last one has stood as long, the run after removes it too.
    leftAside("0d0e0f", "4343", now.addSecs(-600));
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(lockTexts().isEmpty()) << lockTexts().keys().join(u' ').toStdString();
    RunComputer d(computers, QStringLiteral("d"), server.location());
    d.run(kDeleteBothWays);
    EXPECT_TRUE(d.recorder.errors.isEmpty()) << d.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(filesBelow(d.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}));
}

// A takes over a stale lock. Between A's look and A's move the stale lock goes and B takes the lock; A moves B's
// lock aside and, before A looks at what it moved, B's run ends (certainly: its process is waited for), once
// after a save and once without one. A's put-back then must not bring B's lock back: it would lock out every
// computer until it is stale. B, which saves only while it holds its lock, puts it back itself before it saves.
TEST_P(TakeOverGap, AMovedLockGoesBackOnlyWhileItsRunStillRuns)
{
    for (const char* mode : {"hold", "look"}) {
        SCOPED_TRACE(mode);
        TempDir place;
        const QString disk = server.disk() + QString::fromLatin1(mode) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(disk));
        const QString location = server.location() + QString::fromLatin1(mode) + QLatin1Char('/');
        LockMoveHooks hooks;
        RunComputer a(place, QStringLiteral("a"), location, engineWithLockMoveHooks(hooks));
        a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
        a.run(kDeleteBothWays);
        ASSERT_FALSE(reportedFailure(a)) << a.recorder.events.join(u'\n').toStdString();

        const QString lock = disk + QStringLiteral("index.dat.lock");
        {
            QFile stale(lock);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write("01.03.2023 08:00:00");
            stale.flush();
            ASSERT_TRUE(
                stale.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime));
        }
        OtherRun b;
        int bStatus = -1;
        hooks.before = [&] {
            QFile::remove(lock);
            b.start(location, mode);
            b.waitFor({"held"});
        };
        hooks.after = [&] { bStatus = b.end(); };
        a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
        a.run(kDeleteBothWays);
        ASSERT_TRUE(b.signalled("held")) << a.recorder.events.join(u'\n').toStdString();
        EXPECT_TRUE(b.signalled("released"));
        EXPECT_EQ(bStatus, 0) << b.process.readAll().toStdString();
        if (QByteArrayView(mode) == "hold") {
            QFile index(disk + QStringLiteral("index.dat"));
            ASSERT_TRUE(index.open(QIODevice::ReadOnly));
            EXPECT_TRUE(index.readAll().contains("ID={A}|")) << "B saved nothing once it held its lock again";
        }

        // A went on under its own lock; nothing of B's is left anywhere.
        EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
        QStringList left;
        for (const QString& name :
             QDir(disk).entryList({QStringLiteral("index.dat.lock*")}, QDir::Files | QDir::Hidden))
            left << name;
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        RunComputer c(place, QStringLiteral("c"), location);
        c.run(kDeleteBothWays);
        EXPECT_TRUE(c.recorder.errors.isEmpty()) << c.recorder.events.join(u'\n').toStdString();
        EXPECT_EQ(filesBelow(c.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         TakeOverGap,
                         ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::WebDav),
                         kindName);
