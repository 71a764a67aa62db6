#include "autostart/Runner.h"
#include "base/StdTask.h"
#include "platform/WindowTitles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class AutoStartProcessTest : public RunnerProcessTest
{
protected:
    void SetUp() override { setUpRunner("Mein Programm"); }

    static bool endsWell(QProcess* p)
    {
        return (p->state() == QProcess::NotRunning || p->waitForFinished(60000)) &&
               p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }
};

} // namespace

TEST_F(AutoStartProcessTest, RunsTheStartListInOrderAndEnds)
{
    dir.write("work/junk.tmp", "junk");
    QDir().mkpath(dir.file("work/dest dir"));
    writeIni({"Wait 1",
              "",
              "[start]",
              "/bin/sh -c \"echo a >> out.txt\"",
              "copy \"" + dir.file("work/out.txt") + "\" dest dir/copy of out.txt",
              "delete junk.tmp",
              "execute /usr/bin/touch started",
              "[shutdown]"});

    QProcess* runner = start({"-run"});
    EXPECT_TRUE(endsWell(runner));
    // The copy was made after the first line had written its file.
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("a\n"));
    EXPECT_EQ(dir.read("work/dest dir/copy of out.txt"), QByteArray("a\n"));
    EXPECT_FALSE(QFile::exists(dir.file("work/junk.tmp")));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(dir.file("work/started")); }));
    EXPECT_FALSE(WindowTitles::exists("Tandrel Scheduler"));
}

// A start list whose program ran and failed: the rows say so, the "Ok" countdown ends the window, and the
// runner's status is not that of a list that went well.
TEST_F(AutoStartProcessTest, AStartListWithAFailedProgramEndsWithStatusOne)
{
    writeIni({"[start]", "/bin/sh -c \"exit 3\"", "/bin/sh -c \"echo danach >> out.txt\"", "[shutdown]"});
    QProcess* runner = start({"-run"});
    ASSERT_TRUE(runner->waitForFinished(90000));
    EXPECT_EQ(runner->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner->exitCode(), 1);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("danach\n"));
}

TEST_F(AutoStartProcessTest, StaysResidentWhileAShutdownListExistsUntilClosed)
{
    for (const QString mode : {"-run", "-load"}) {
        SCOPED_TRACE(mode.toStdString());
        QFile::remove(dir.file("work/out.txt"));
        writeIni({"[start]",
                  "/bin/sh -c \"echo start >> out.txt\"",
                  "[shutdown]",
                  "/bin/sh -c \"echo shutdown >> out.txt\""});

        QProcess* runner = start({mode});
        if (mode == "-run") {
            ASSERT_TRUE(waitFor([&] { return dir.read("work/out.txt") == "start\n"; }));
        }
        ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));
        EXPECT_FALSE(runner->waitForFinished(500));

        EXPECT_TRUE(StdTask::CloseWindowByTitle("Tandrel Scheduler"));
        EXPECT_TRUE(endsWell(runner));
        EXPECT_EQ(dir.read("work/out.txt"), mode == "-run" ? QByteArray("start\n") : QByteArray());
        EXPECT_FALSE(WindowTitles::exists("Tandrel Scheduler"));
    }
}

TEST_F(AutoStartProcessTest, AWrongWordRunsNothingAndTheSettingsPageOpensBesideAResidentRunner)
{
    writeIni({"[start]", "/bin/sh -c \"echo start >> out.txt\"", "[shutdown]", "/bin/true"});
    QProcess* resident = start({"-load"});
    ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));

    // A word that is no switch ("-RUN", a typing error) runs nothing and opens nothing (what stderr says is
    // checked beside the other programs'): the status is 2.
    for (const QStringList& words : {QStringList{"-RUN"}, QStringList{"-rnu"}, QStringList{"-run", "-load"}}) {
        QProcess* wrong = start(words);
        ASSERT_TRUE(wrong->waitForFinished(60000));
        EXPECT_EQ(wrong->exitCode(), 2) << words.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.file("work/out.txt")));

    // Without a switch the settings page opens; the resident runner keeps holding the session's end until
    // the page is stored.
    QProcess* settings = start({});
    EXPECT_FALSE(settings->waitForFinished(500));
    EXPECT_EQ(resident->state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(dir.file("work/out.txt")));
    // Closed from outside, each ends without a question, also while it is still starting.
    bool asked = false;
    waitFor([&] { return asked = asked || WindowTitles::closeWindowsOf(settings->processId(), 2000) > 0; }, 30000);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(endsWell(settings));
    EXPECT_EQ(resident->state(), QProcess::Running);
    EXPECT_GT(WindowTitles::closeWindowsOf(resident->processId()), 0);
    EXPECT_TRUE(endsWell(resident));
}

TEST_F(AutoStartProcessTest, EndsAtOnceWithoutAFile)
{
    EXPECT_TRUE(endsWell(start({"-run"})));
    EXPECT_FALSE(QFile::exists(dir.file("work/out.txt")));
    EXPECT_FALSE(WindowTitles::exists("Tandrel Scheduler"));
}
