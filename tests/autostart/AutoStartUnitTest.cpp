// The runner's systemd user unit and its stop command "-shutdown", run against real runner processes. No
// user systemd runs here: the unit is checked by systemd-analyze and its stop command is started as the
// manager would start it.
#include "autostart/Runner.h"
#include "platform/RunnerUnit.h"
#include "platform/WindowTitles.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The words of the unit's ExecStop= line as systemd hands them to the program.
QStringList execStop(const QByteArray& unit)
{
    const QRegularExpression line(QStringLiteral("^ExecStop=(.*)$"), QRegularExpression::MultilineOption);
    const QString value = line.match(QString::fromUtf8(unit)).captured(1);
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted && c == u'\\' && i + 1 < value.size()) {
            word += value.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    for (QString& w : words)
        w.replace(QStringLiteral("%%"), QStringLiteral("%")).replace(QStringLiteral("$$"), QStringLiteral("$"));
    return words;
}

class AutoStartUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.file(QStringLiteral("Mein Programm 100% $HOME \"ä\""));
        program = folder + QStringLiteral("/autostart");
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(QStringLiteral(AUTOSTART_PROGRAM), program));
        QDir().mkpath(dir.file("work"));
        writeStandIns(dir);
        // A stand-in for systemctl that notes its calls.
        systemctl = dir.write("bin/systemctl", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/systemctl.log\"\n");
        QFile::setPermissions(systemctl, QFile::permissions(systemctl) | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
        environment.insert("VUSK_SYSTEMCTL", systemctl);
    }
    void TearDown() override
    {
        for (QProcess* p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        QFile::remove(AutoStartModulePaths::note());
    }

    struct AutoStartModulePaths
    {
        static QString note() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vusk-autostart-shutdown.done"; }
    };

    void writeIni(const QStringList& lines)
    {
        QFile file(folder + QStringLiteral("/autostart.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join("\r\n").toUtf8() + "\r\n");
    }

    QProcess* start(const QStringList& arguments, const QString& runner = QString())
    {
        auto* p = new QProcess;
        processes << p;
        p->setProcessEnvironment(environment);
        p->setWorkingDirectory(dir.file("work"));
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(runner.isEmpty() ? program : runner, arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // The stop command of the unit as the manager starts it: the words of ExecStop=, no shell, and the
    // manager's environment (no display).
    QProcess* stop()
    {
        const QStringList words = execStop(RunnerUnit::text(program));
        // systemd starts no program whose path holds a quote or a dollar: env does.
        EXPECT_EQ(words, (QStringList{QStringLiteral("/usr/bin/env"), program, QStringLiteral("-shutdown")}));
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        QProcess* p = start(words.mid(1), words.value(0));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return p;
    }

    static int exitCode(QProcess* p)
    {
        if (!p->waitForFinished(20000) || p->exitStatus() != QProcess::NormalExit)
            return -1;
        return p->exitCode();
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired())
            QThread::msleep(20);
        return condition();
    }

    TempDir dir;
    QString folder;
    QString program;
    QString systemctl;
    QProcessEnvironment environment;
    QList<QProcess*> processes;
};

} // namespace

TEST_F(AutoStartUnitTest, TheUnitIsOneSystemdAcceptsAndStopsWithinItsLimit)
{
    const QByteArray unit = RunnerUnit::text(program);
    EXPECT_TRUE(unit.contains("\nType=oneshot\nRemainAfterExit=yes\n"));
    EXPECT_TRUE(unit.contains("\nTimeoutStopSec=300\n"));
    EXPECT_TRUE(unit.contains("\nWantedBy=default.target\n"));
    EXPECT_FALSE(unit.contains("ExecStart="));
    const QString path = dir.write("units/vusk-autostart.service", unit);
    QProcess verify;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.file("units-config"));
    verify.setProcessEnvironment(env);
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start("systemd-analyze", {"--user", "verify", path});
    ASSERT_TRUE(verify.waitForFinished(30000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().constData();
}

TEST_F(AutoStartUnitTest, TheStopRunsTheListOnceInsteadOfTheResidentRunner)
{
    writeIni({"[start]",
              "[shutdown]",
              "/bin/sh -c \"echo shutdown >> out.txt\"",
              "msgbox niemand antwortet",
              "/bin/sh -c \"echo zwei >> out.txt\""});
    // The resident runner sets up the unit with the user's manager.
    QProcess* resident = start({"-load"});
    ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));
    const QByteArray calls = "--user daemon-reload\n--user enable --now vusk-autostart.service\n";
    EXPECT_TRUE(waitFor([&] { return dir.read("bin/systemctl.log") == calls; }))
        << dir.read("bin/systemctl.log").constData();
    QFile installed(RunnerUnit::path());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), RunnerUnit::text(program));

    // The session ends without a question to the runner: the stop runs the list, without a window and
    // without waiting for an answer, and the resident runner ends without running it again.
    EXPECT_EQ(exitCode(stop()), 0);
    EXPECT_EQ(exitCode(resident), 0);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("shutdown\nzwei\n"));
    EXPECT_FALSE(WindowTitles::exists("Tandrel Scheduler"));

    // A second stop in the same session (the machine goes down after the log-off) runs nothing.
    EXPECT_EQ(exitCode(stop()), 0);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("shutdown\nzwei\n"));

    // A runner that becomes resident again waits for the next end, which runs the list again.
    resident = start({"-load"});
    ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));
    EXPECT_EQ(exitCode(stop()), 0);
    EXPECT_EQ(exitCode(resident), 0);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("shutdown\nzwei\nshutdown\nzwei\n"));
}

TEST_F(AutoStartUnitTest, TheStopSaysWhenAnEntryFailedAndRunsNothingWithoutAList)
{
    const struct
    {
        const char* label;
        QStringList ini;
        int code;
        QByteArray out;
    } cases[] = {
        {"no file", {}, 0, QByteArray()},
        {"only waits", {"[shutdown]", "wait 1"}, 0, QByteArray()},
        {"a failed entry", {"[shutdown]", "/nicht/da", "/bin/sh -c \"echo danach >> out.txt\""}, 1, "danach\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(folder + "/autostart.ini");
        QFile::remove(dir.file("work/out.txt"));
        QFile::remove(AutoStartModulePaths::note());
        if (!c.ini.isEmpty())
            writeIni(c.ini);
        QDeadlineTimer quick(15000);
        EXPECT_EQ(exitCode(stop()), c.code);
        EXPECT_FALSE(quick.hasExpired());
        EXPECT_EQ(dir.read("work/out.txt"), c.out);
    }
}
