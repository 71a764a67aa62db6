// A run whose fresh lock is overtaken on FTP: another run had moved the holder's lock aside to judge it and puts
// it back by a look and a rename (FTP has no rename that refuses a taken name), over the lock this run took in
// between. Four computers: A made the folder, D holds the lock and saves a new file, C takes the lock while D's
// is aside and then has it put over, B receives.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

class OvertakenLock : public ::testing::Test
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::Ftp};
    QProcess overtaken;
    QString pause = root.file(QStringLiteral("pause"));

    void SetUp() override
    {
        startOrSkip(server, root);
        QDir().mkpath(pause);
    }
    void TearDown() override
    {
        QFile(pause + QStringLiteral("/go")).open(QIODevice::WriteOnly);
        if (overtaken.state() != QProcess::NotRunning && !overtaken.waitForFinished(60000)) {
            overtaken.kill();
            overtaken.waitForFinished(-1);
        }
    }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    QString onServer(const QString& name) const { return server.disk() + name; }
};

struct Overtaking
{
    const char* name;
    // C's files that it uploads before its same.txt, while its lock is still its own.
    QStringList before;
    // What C's run says.
    const char* said;
};

void PrintTo(const Overtaking& overtaking, std::ostream* os)
{
    *os << overtaking.name;
}

class OvertakenLockRun : public OvertakenLock, public ::testing::WithParamInterface<Overtaking>
{
};

} // namespace

// C's run stands still at its upload of same.txt while its lock is replaced by D's put back; D then saves its
// same.txt and unlocks. C reads its lock before its first write and finds it gone: it writes nothing, says so
// and ends with status 1. Where C wrote before the lock was put over (its lock was read then), its same.txt
// goes beside D's data file, which stays whole when C's save is refused for D's index. B receives D's text under D's
// record; C keeps its own text, which its next run names ("lokal ältere Datei - keine Aktion") instead of taking
// it for in step.
TEST_P(OvertakenLockRun, TheOvertakenRunNeverWritesOverTheDataFileOfTheSavedIndex)
{
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    RunComputer c(computers, QStringLiteral("c"), server.location());
    RunComputer d(computers, QStringLiteral("d"), server.location());
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    for (RunComputer* each : {&a, &b, &c, &d}) {
        each->run(kDeleteBothWays);
        ASSERT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
    }
    ASSERT_TRUE(c.settings().Save()) << c.settings().LastError.toStdString();
    c.write(QStringLiteral("same.txt"), "Text von C", kMonday.addSecs(60));
    for (const QString& name : GetParam().before)
        c.write(name, "vorher von C", kMonday.addSecs(60));
    QFile on(pause + QStringLiteral("/on"));
    ASSERT_TRUE(on.open(QIODevice::WriteOnly));
    on.write("same.txt");
    on.close();
    d.write(QStringLiteral("same.txt"), "Text von D", kMonday.addSecs(120));

    const QString lock = onServer(QStringLiteral("index.dat.lock"));
    const QString judged = lock + QStringLiteral(".~b0b0b0");
    d.recorder.triggerAt = 1;
    d.recorder.trigger = [&] {
        // Another run moves D's lock aside to judge it...
        ASSERT_TRUE(QFile::rename(lock, judged));
        // ...C takes the free name and works up to its first write...
        overtaken.setProcessChannelMode(QProcess::MergedChannels);
        overtaken.start(QStringLiteral(SYNC_COMPUTER),
                        {c.settings().filename(), kDeleteBothWays, QStringLiteral("--pause"), pause});
        while (!QFileInfo::exists(pause + QStringLiteral("/paused"))) {
            ASSERT_NE(overtaken.state(), QProcess::NotRunning) << overtaken.readAll().toStdString();
            QThread::msleep(20);
        }
        ASSERT_TRUE(QFileInfo::exists(lock));
        // ...and the judging run puts D's lock back where it found the name free, over C's.
        ASSERT_TRUE(QFile::remove(lock));
        ASSERT_TRUE(QFile::rename(judged, lock));
    };
    d.run(kDeleteBothWays);
    EXPECT_TRUE(d.recorder.errors.isEmpty()) << eventsOf(d);
    QFile(pause + QStringLiteral("/go")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(overtaken.waitForFinished(-1));
    const std::string output = overtaken.readAll().toStdString();
    EXPECT_EQ(overtaken.exitCode(), 1) << output;
    EXPECT_NE(output.find(GetParam().said), std::string::npos) << output;

    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("same.txt")), QByteArray("Text von D")) << eventsOf(b);
    QFile dataFile(onServer(QStringLiteral("same.txt")));
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(dataFile.readAll(), QByteArray("Text von D"));

    c.settings().Load(c.settings().filename());
    c.run(kDeleteBothWays);
    EXPECT_EQ(c.read(QStringLiteral("same.txt")), QByteArray("Text von C")) << eventsOf(c);
    EXPECT_EQ(c.recorder.warnings.filter(QStringLiteral("same.txt: lokal ältere Datei - keine Aktion")).size(), 1)
        << eventsOf(c);
    EXPECT_FALSE(c.recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
        << eventsOf(c);
}

INSTANTIATE_TEST_SUITE_P(Ftp,
                         OvertakenLockRun,
                         ::testing::Values(Overtaking{"BeforeTheFirstWrite",
                                                      {},
                                                      "Nichts wird ins Sync-Verzeichnis geschrieben: die Sperre des "
                                                      "Sync-Verzeichnisses gehört nicht mehr diesem Lauf"},
                                           Overtaking{"AfterAWrite",
                                                      {QStringLiteral("Anlage.txt")},
                                                      "index.dat nicht gespeichert: ein anderer Lauf hat ihn seit dem "
                                                      "Laden gespeichert"}),
                         [](const auto& info) { return std::string(info.param.name); });
