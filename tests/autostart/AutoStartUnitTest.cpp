// The runner's systemd user unit and its stop command "-shutdown", run against real runner processes. No
// user systemd runs here: the unit is checked by systemd-analyze and its stop command is started as the
// manager would start it.
#include "autostart/Runner.h"
#include "base/StdTask.h"
#include "platform/Processes.h"
#include "platform/RunnerUnit.h"
#include "platform/WindowTitles.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

class AutoStartUnitTest : public RunnerProcessTest
{
protected:
    void SetUp() override
    {
        setUpRunner(QStringLiteral("Mein Programm 100% $HOME \"ä\""));
        // A stand-in for systemctl that notes its calls.
        systemctl = dir.write("bin/systemctl", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/systemctl.log\"\n");
        QFile::setPermissions(systemctl, QFile::permissions(systemctl) | QFileDevice::ExeOwner);
        environment.insert("VUSK_SYSTEMCTL", systemctl);
    }
    void TearDown() override
    {
        RunnerProcessTest::TearDown();
        QFile::remove(note());
    }

    // The note that the list ran for this end of the session.
    static QString note() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vusk-autostart-shutdown.done"; }

    // The stop command of the unit as the manager starts it: the words of ExecStop=, no shell, the
    // manager's environment (no display), and a process group of its own as in its unit.
    QProcess* stop()
    {
        const QStringList words = execStop(RunnerUnit::text(program));
        // systemd starts no program whose path holds a quote or a dollar: env does.
        EXPECT_EQ(words, (QStringList{QStringLiteral("/usr/bin/env"), program, QStringLiteral("-shutdown")}));
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        QProcess* p = start(words.mid(1), words.value(0), [] { ::setpgid(0, 0); });
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return p;
    }

    static int exitCode(QProcess* p)
    {
        if (!p->waitForFinished(20000) || p->exitStatus() != QProcess::NormalExit)
            return -1;
        return p->exitCode();
    }

    QString systemctl;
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

    // A runner that becomes resident again waits for the next end, which runs the list again. It shows its
    // title before it is resident: that it waits again shows in the note of the last end, which it clears.
    resident = start({"-load"});
    ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));
    ASSERT_TRUE(waitFor([] { return !QFile::exists(note()); }));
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
        {"an entry that ran and failed",
         {"[shutdown]", "/bin/sh -c \"exit 3\"", "/bin/sh -c \"echo danach >> out.txt\""},
         1,
         "danach\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(folder + "/autostart.ini");
        QFile::remove(dir.file("work/out.txt"));
        QFile::remove(note());
        if (!c.ini.isEmpty())
            writeIni(c.ini);
        QDeadlineTimer quick(15000);
        EXPECT_EQ(exitCode(stop()), c.code);
        EXPECT_FALSE(quick.hasExpired());
        EXPECT_EQ(dir.read("work/out.txt"), c.out);
    }
}

// The manager ends what is left of the unit with SIGTERM once the stop command has returned: what the
// list's "execute" lines started, their own children too, has run to its end before.
TEST_F(AutoStartUnitTest, TheStopReturnsOnlyWhenWhatTheListExecutedHasEnded)
{
    writeIni({"[start]",
              "[shutdown]",
              "execute /bin/sh -c \"sleep 1; echo spät >> out.txt\"",
              "execute /bin/sh -c \"(sleep 1; echo enkel >> out.txt) & echo kind >> out.txt\"",
              "/bin/sh -c \"echo zuletzt >> out.txt\""});
    QProcess* p = stop();
    const pid_t group = pid_t(p->processId());
    ASSERT_GT(group, 0);
    ASSERT_EQ(exitCode(p), 0);
    // As the manager: the unit's processes that are left get SIGTERM.
    ::kill(-group, SIGTERM);
    QStringList lines = QString::fromUtf8(dir.read("work/out.txt")).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, QStringList({"enkel", "kind", "spät", "zuletzt"}));
    EXPECT_EQ(dir.read("events.log"), QByteArray());
}

// The processes below this one, found through their parents.
QList<pid_t> descendants()
{
    QMultiHash<qint64, qint64> children;
    for (const Processes::State& state : Processes::states())
        children.insert(state.parent, state.pid);
    QList<pid_t> result;
    QList<qint64> open{::getpid()};
    while (!open.isEmpty()) {
        const QList<qint64> next = children.values(open.takeFirst());
        for (qint64 pid : next)
            result << pid_t(pid);
        open << next;
    }
    return result;
}

// The manager stops the unit: it runs ExecStop and, once that has returned, kills what is left in the
// unit's control group, whatever process group or session it is in. Here this test process stands in for
// the manager: as the subreaper of the stop it takes what the stop leaves behind, as the control group
// would hold it.
TEST_F(AutoStartUnitTest, TheStopReturnsOnlyWhenEverythingItsLinesStartedHasEnded)
{
    writeIni({"[shutdown]",
              // in the background, in its own process group
              "execute /bin/sh -c \"(sleep 2; echo hintergrund >> out.txt) &\"",
              // gone into a session of its own
              "execute /bin/sh -c \"setsid /bin/sh -c 'sleep 2; echo setsid >> out.txt' &\"",
              "execute /bin/sh -c \"nohup /bin/sh -c 'sleep 2; echo nohup >> out.txt' >/dev/null 2>&1 &\"",
              // a program line that returns at once and leaves its child running
              "/bin/sh -c \"(sleep 2; echo programm >> out.txt) &\""});
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    QProcess* p = stop();
    const int code = exitCode(p);
    // What is left of the unit is killed, and what we took over is reaped.
    const QList<pid_t> left = descendants();
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    for (pid_t pid : left)
        ::waitpid(pid, nullptr, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes left";
    QStringList lines = QString::fromUtf8(dir.read("work/out.txt")).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, QStringList({"hintergrund", "nohup", "programm", "setsid"}));
    EXPECT_EQ(dir.read("events.log"), QByteArray());
}

// The manager's SIGTERM when the stop's time is up: the runner names what it left, in the system log and
// its exit status.
TEST_F(AutoStartUnitTest, AStopEndedBeforeItsListSaysWhatDidNotRunToItsEnd)
{
    writeIni({"[shutdown]", "execute " + bin + "/sleeper", "/bin/sh -c \"echo danach >> out.txt\""});
    QProcess* p = stop();
    ASSERT_TRUE(waitFor([&] { return !dir.read("bin/pid.txt").isEmpty() && !dir.read("work/out.txt").isEmpty(); }));
    ASSERT_EQ(p->state(), QProcess::Running);
    ASSERT_GT(p->processId(), 0);
    ::kill(pid_t(p->processId()), SIGTERM);
    EXPECT_EQ(exitCode(p), 1);
    const qint64 sleeper = dir.read("bin/pid.txt").trimmed().toLongLong();
    EXPECT_EQ(dir.read("events.log"),
              "autostart|warning|Autostart: „execute " + bin.toUtf8() +
                  "/sleeper“ ist nicht zu Ende gelaufen: autostart wurde beendet (SIGTERM); noch laufend: sleep 60 "
                  "(Prozess " +
                  QByteArray::number(sleeper) + ")\n");
    if (sleeper > 0)
        ::kill(pid_t(sleeper), SIGKILL);
}

// Without a user manager the system log says so in German, and neither road prints Qt's English notices.
TEST_F(AutoStartUnitTest, WithoutAUserManagerTheLogSaysSoInGermanAndStderrStaysQuiet)
{
    dir.write("bin/systemctl", "#!/bin/sh\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
    writeIni({"[shutdown]", "/bin/sh -c \"echo ende >> out.txt\""});
    const auto run = [&](const QStringList& arguments, const std::function<void()>& meanwhile) {
        QProcess p;
        QProcessEnvironment env = environment;
        if (arguments == QStringList{"-shutdown"})
            env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.file("work"));
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForStarted(30000));
        meanwhile();
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardError() + p.readAllStandardOutput();
    };
    const QByteArray resident = run({"-load"}, [&] {
        EXPECT_TRUE(waitFor([&] { return dir.read("events.log").contains("systemd"); }));
        bool closed = false;
        EXPECT_TRUE(waitFor([&] { return closed = closed || StdTask::CloseWindowByTitle("Tandrel Scheduler"); }));
    });
    EXPECT_EQ(dir.read("events.log"),
              "autostart|warning|Autostart: keine systemd-Unit für die Shutdown-Liste: Der systemd des Benutzers ist "
              "nicht erreichbar.\n");
    EXPECT_EQ(resident, QByteArray());
    EXPECT_EQ(run({"-shutdown"}, [] {}), QByteArray());
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("ende\n"));
}
