// Timed runs set up in the time-control dialog and started by a real cron, in a mount namespace of its own
// (tests/peers/cron_namespace.sh), so the machine's tables are never touched.

#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "platform/TaskScheduler.h"
#include "services/SyncScheduler.h"
#include "support/CronNamespace.h"
#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

class SyncSchedulerCronTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = CronNamespace::whyNot();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QDir(TaskScheduler::folder()).removeRecursively();
        cron = std::make_unique<CronNamespace>(dir);
        ASSERT_TRUE(cron->running()) << cron->error().toStdString();
        TaskScheduler::installBackend(nullptr);
        qputenv("VUSK_TASK_BACKEND", "cron");
        qputenv("VUSK_CRONTAB", cron->crontab().toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("VUSK_TASK_BACKEND");
        qunsetenv("VUSK_CRONTAB");
        cron.reset();
    }

    // Sets the configuration to run at the next whole minute (one more when fewer than 20 s are left) on
    // that day's weekday only, through the dialog; gives that time.
    QDateTime scheduleSoon(SyncDocument& doc, const QString& program)
    {
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime at(now.date(), QTime(now.time().hour(), now.time().minute()));
        at = at.addSecs(60);
        if (now.secsTo(at) < 20)
            at = at.addSecs(60);
        SyncScheduler dialog;
        dialog.ProgramFile = program;
        dialog.Init(doc);
        dialog.show();
        QTest::mouseClick(dialog.Check1, Qt::LeftButton);
        for (int i = 0; i < 7; ++i) {
            if (dialog.Check_WoTag[i]->isChecked() != (i == at.date().dayOfWeek() - 1))
                QTest::mouseClick(dialog.Check_WoTag[i], Qt::LeftButton);
        }
        dialog.Text1->selectAll();
        QTest::keyClicks(dialog.Text1, at.toString(QStringLiteral("HH:mm")));
        QTest::mouseClick(dialog.vuskButton3, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_FALSE(dialog.isVisible()) << dialog.LastError.toStdString();
        return at;
    }

    // Waits until check holds or the time is over.
    static bool waitFor(const QDateTime& until, const std::function<bool()>& check)
    {
        while (!check()) {
            if (QDateTime::currentDateTime() > until)
                return false;
            QTest::qWait(500);
        }
        return true;
    }

    TempDir dir;
    std::unique_ptr<CronNamespace> cron;
};

TEST_F(SyncSchedulerCronTest, CronStartsTheJobAtTheSetTimeWithTheConfigurationsArguments)
{
    // A stand-in for the program that notes its arguments and the folders it was given.
    const QString ran = dir.file(QStringLiteral("ran"));
    const QString program = dir.file(QStringLiteral("bin/sync stand-in"));
    ASSERT_TRUE(TimerFiles::writeScript(program,
                                        "out='" + ran.toLocal8Bit() +
                                            "'\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                            "printf 'XDG_CONFIG_HOME=%s\\nQT_QPA_PLATFORM=%s\\n' "
                                            "\"$XDG_CONFIG_HOME\" \"$QT_QPA_PLATFORM\"; } >\"$out.part\"\n"
                                            "mv \"$out.part\" \"$out\"\n"));
    SyncDocument doc;
    doc.setFilename(dir.file(QStringLiteral("Büro 100%/Büro's Plan.sync")));
    doc.Name = QStringLiteral("Büro's Plan");
    doc.typ = QStringLiteral("pellvar");
    ASSERT_TRUE(doc.Save());

    const QDateTime at = scheduleSoon(doc, program);
    EXPECT_EQ(doc.Schedule, QStringLiteral("windows:Büro's Plan"));
    EXPECT_TRUE(cron->table().contains("# vusk-task Büro's Plan")) << cron->table().toStdString();

    ASSERT_TRUE(waitFor(at.addSecs(100), [&] { return QFileInfo::exists(ran); }))
        << "cron did not start the job by " << at.addSecs(100).toString().toStdString();
    EXPECT_GE(QFileInfo(ran).lastModified(), at.addSecs(-1));
    QFile file(ran);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = {doc.filename(),
                                  QStringLiteral("-sync"),
                                  QStringLiteral("-exit"),
                                  QStringLiteral("-minimized"),
                                  QStringLiteral("XDG_CONFIG_HOME=") + qEnvironmentVariable("XDG_CONFIG_HOME"),
                                  QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    EXPECT_EQ(lines, expected);
}

TEST_F(SyncSchedulerCronTest, TheNextStartOfCronCatchesUpARunMissedWhileTheComputerWasOff)
{
    const QString ran = dir.file(QStringLiteral("ran"));
    const QString program = dir.file(QStringLiteral("bin/sync"));
    ASSERT_TRUE(TimerFiles::writeScript(program,
                                        "printf '%s\\n' \"$@\" >'" + ran.toLocal8Bit() + ".part'\nmv '" +
                                            ran.toLocal8Bit() + ".part' '" + ran.toLocal8Bit() + "'\n"));
    SyncDocument doc;
    doc.setFilename(dir.file(QStringLiteral("Nacht.sync")));
    doc.Name = QStringLiteral("Nacht");
    doc.typ = QStringLiteral("pellvar");
    ASSERT_TRUE(doc.Save());
    {
        // Every day at midnight.
        SyncScheduler dialog;
        dialog.ProgramFile = program;
        dialog.Init(doc);
        dialog.show();
        QTest::mouseClick(dialog.Check1, Qt::LeftButton);
        dialog.Text1->selectAll();
        QTest::keyClicks(dialog.Text1, QStringLiteral("00:00"));
        QTest::mouseClick(dialog.vuskButton3, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        ASSERT_FALSE(dialog.isVisible()) << dialog.LastError.toStdString();
    }
    ASSERT_TRUE(cron->table().contains("\n@reboot ")) << cron->table().toStdString();

    // The job last started yesterday at midnight, and the computer was off at today's.
    const QString last = TaskScheduler::folder() + QStringLiteral("/Nacht.last");
    QFile stamp(last);
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stamp.write(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd0000\n")).toLatin1());
    stamp.close();

    // The computer starts again: a new cron, which has not yet run the start lines of this boot.
    cron.reset();
    QFile::remove(dir.file(QStringLiteral("cron/run/crond.reboot")));
    cron = std::make_unique<CronNamespace>(dir);
    ASSERT_TRUE(cron->running()) << cron->error().toStdString();
    ASSERT_TRUE(waitFor(QDateTime::currentDateTime().addSecs(30), [&] { return QFileInfo::exists(ran); }))
        << "cron did not catch up the missed run";
    QFile file(ran);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), doc.filename().toUtf8() + "\n-sync\n-exit\n-minimized\n");
    // The run counts as the last start now: the next start of cron catches up nothing more.
    QFile noted(last);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    const QDateTime started =
        QDateTime::fromString(QString::fromLatin1(noted.readAll().trimmed()), QStringLiteral("yyyyMMddHHmm"));
    EXPECT_LE(qAbs(started.secsTo(QDateTime::currentDateTime())), 120);
}

// cron starts jobs only at whole minutes, so a test waits up to a minute and more for its job; one after the
// other in a process, the second always waits nearly a whole minute (it starts just after the first one's
// minute). A suite of its own runs beside the first one, each with its own cron, home and folders.
class SyncSchedulerCronProgramTest : public SyncSchedulerCronTest
{
};

TEST_F(SyncSchedulerCronProgramTest, CronRunsTheSyncProgramAgainstALocalExchangeFolder)
{
    const QString program = QStringLiteral(VUSK_PROGRAM_DIR "/sync");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the sync program is not built yet (" << program.toStdString() << ")";

    const QString docs = dir.file(QStringLiteral("a/docs"));
    const QString exchange = dir.file(QStringLiteral("exchange/"));
    dir.write(QStringLiteral("a/docs/notiz.txt"), "Notiz\n");
    dir.write(QStringLiteral("a/docs/plan/woche.txt"), "Mo Di Mi\n");
    QDir().mkpath(exchange);
    SyncDocument doc;
    doc.setFilename(dir.file(QStringLiteral("a/Büro.sync")));
    doc.Name = QStringLiteral("Büro");
    doc.typ = QStringLiteral("pellvar");
    doc.SyncFolder = exchange;
    doc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    doc.Reconnect = QStringLiteral("1/0");
    doc.SetDir(QStringLiteral("Docs"), docs);
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Docs"));
    ASSERT_TRUE(doc.Save());

    const QDateTime at = scheduleSoon(doc, program);
    const auto logged = [&] {
        QFile log(doc.LogFile());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("erfolgreich abgeschlossen");
    };
    ASSERT_TRUE(waitFor(at.addSecs(180), logged)) << "no result line in " << doc.LogFile().toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("index.dat")));
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("notiz.txt")));
    EXPECT_TRUE(QDir(exchange).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden).isEmpty());
}
