#include "platform/SystemdTimerBackend.h"

#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QByteArray runTool(const QStringList& args, int* exitCode, const QStringList& environment = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : environment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.start(args.first(), args.mid(1));
    p.waitForFinished(30000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

TaskDefinition dailyTask(const QString& program)
{
    TaskDefinition task;
    task.program = program;
    task.parameters = QStringLiteral("\"/home/u/a.sync\" -sync");
    TaskTrigger t;
    t.beginYear = 2026;
    t.beginMonth = 1;
    t.beginDay = 1;
    t.startHour = 18;
    t.startMinute = 30;
    task.triggers = {t};
    return task;
}

} // namespace

TEST(SystemdTimerBackend, EscapesNamesAsSystemdEscapeDoes)
{
    const QStringList names = {
        QStringLiteral("Daten 0001"),
        QStringLiteral("Büro/Projekt A"),
        QStringLiteral(".versteckt"),
        QStringLiteral("a.b-c_d:e"),
        QStringLiteral("100% $HOME 'x' \"y\" \\z"),
    };
    for (const QString& name : names) {
        int rc = 0;
        const QByteArray real = runTool({QStringLiteral("systemd-escape"), QStringLiteral("--"), name}, &rc).trimmed();
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(SystemdTimerBackend::escapeName(name), QString::fromUtf8(real)) << name.toStdString();
    }
}

// The manager is a stand-in here (no user systemd runs on this machine); the units are checked by
// systemd-analyze, and the calls are those a real manager needs.
TEST(SystemdTimerBackend, WritesUnitsTheManagerAcceptsAndDrivesIt)
{
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    const QString units = dir.file(QStringLiteral("config/systemd/user"));
    const QString program = dir.file(QStringLiteral("bin/sync"));
    ASSERT_TRUE(TimerFiles::writeArgvPrinter(program));
    SystemdTimerBackend backend(dir.file(QStringLiteral("tools/systemctl")), units);
    const QString service = units + QStringLiteral("/vusk-task-Daten\\x200001.service");
    const QString timer = units + QStringLiteral("/vusk-task-Daten\\x200001.timer");
    const QString name = QStringLiteral("Daten 0001");

    TaskDefinition task = dailyTask(program);
    task.triggers.append(task.triggers.first());
    task.triggers[1].triggerType = TaskTrigger::Weekly;
    task.triggers[1].typeWords[1] = 34;
    task.triggers[1].randomMinutesInterval = 10;
    task.environment = {QStringLiteral("XDG_DATA_HOME=/tmp/d 100%")};
    QStringList notes;
    QString error;
    ASSERT_TRUE(backend.install(name, task, notes, error)) << error.toStdString();
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(tools.systemctlLog(),
              QStringLiteral("--user daemon-reload\n--user enable --now vusk-task-Daten\\x200001.timer\n"));
    QFile timerFile(timer);
    ASSERT_TRUE(timerFile.open(QIODevice::ReadOnly));
    const QByteArray timerText = timerFile.readAll();
    EXPECT_TRUE(timerText.contains("OnCalendar=*-*-* 18:30:00\nOnCalendar=Mon,Fri *-*-* 18:30:00\n"))
        << timerText.constData();
    EXPECT_TRUE(timerText.contains("RandomizedDelaySec=10min\n"));
    EXPECT_TRUE(timerText.contains("WantedBy=timers.target\n"));
    // A time missed while the computer was off is caught up; the job runs without a display.
    EXPECT_TRUE(timerText.contains("\nPersistent=true\n"));
    EXPECT_TRUE(SystemdTimerBackend::serviceUnit(name, task).contains("\nEnvironment=\"QT_QPA_PLATFORM=offscreen\"\n"));

    int rc = 0;
    const QByteArray verify =
        runTool({QStringLiteral("systemd-analyze"), QStringLiteral("--user"), QStringLiteral("verify"), service, timer},
                &rc,
                {QStringLiteral("XDG_RUNTIME_DIR=") + dir.path(),
                 QStringLiteral("XDG_CONFIG_HOME=") + dir.file(QStringLiteral("config"))});
    EXPECT_EQ(rc, 0) << verify.constData();

    // No weekday left: the timer goes (stopped before its file), the service stays for Run.
    task.triggers = {task.triggers.at(1)};
    task.triggers[0].typeWords[1] = 0;
    QFile::remove(dir.file(QStringLiteral("tools/systemctl.log")));
    ASSERT_TRUE(backend.install(name, task, notes, error)) << error.toStdString();
    EXPECT_EQ(tools.systemctlLog(),
              QStringLiteral("--user disable --now vusk-task-Daten\\x200001.timer\n--user daemon-reload\n"));
    EXPECT_FALSE(QFileInfo::exists(timer));
    EXPECT_TRUE(QFileInfo::exists(service));

    ASSERT_TRUE(backend.install(name, dailyTask(program), notes, error));
    QFile::remove(dir.file(QStringLiteral("tools/systemctl.log")));
    ASSERT_TRUE(backend.uninstall(name, error)) << error.toStdString();
    // The manager forgets the last run's status, which a new task of the name would show as its own.
    EXPECT_EQ(tools.systemctlLog(),
              QStringLiteral("--user disable --now vusk-task-Daten\\x200001.timer\n--user daemon-reload\n"
                             "--user reset-failed vusk-task-Daten\\x200001.service\n"));
    EXPECT_FALSE(QFileInfo::exists(timer));
    EXPECT_FALSE(QFileInfo::exists(service));

    // A line break would end ExecStart= early: refused before anything is written.
    task = dailyTask(program);
    task.parameters = QStringLiteral("\"a\nExecStartPost=/bin/rm -rf ~\"");
    QFile::remove(dir.file(QStringLiteral("tools/systemctl.log")));
    EXPECT_FALSE(backend.install(name, task, notes, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Zeilenumbruch"))) << error.toStdString();
    // A working folder ending in "\\" would swallow the next line of the unit: refused, nothing written.
    task = dailyTask(program);
    task.workingDirectory = dir.file(QStringLiteral("Ordner\\"));
    EXPECT_FALSE(backend.install(name, task, notes, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Arbeitsordner"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(service));
    EXPECT_EQ(tools.systemctlLog(), QString());
}

// What a service unit of the user's starts, as systemd reads it: lines that go on after a backslash, quotes
// and escapes, "%h", "%%" and "$$", the prefixes of ExecStart=, an empty ExecStart= clearing the lines
// before it, and the folder of WorkingDirectory=; only in [Service], another section's lines start nothing.
TEST(SystemdTimerBackend, ReadsWhatAServiceUnitStarts)
{
    const QByteArray unit =
        "[Unit]\nDescription=x\n# ExecStart=/nie\n[Service]\nExecStart=/alt\nExecStart=\n"
        "WorkingDirectory=-~/Dokumente\n"
        "ExecStart=-/usr/bin/env LANG=C %h/bin/sync \\\n  \"Mein Büro.sync\" 'a b' x\\sy 100%% $$5\n"
        "ExecStart=@/opt/sync sync-name c.sync\n"
        "[X-Notes]\nExecStart=/opt/notiz n.sync\nWorkingDirectory=/falsch\nExecStart=\n";
    const QList<SystemdTimerBackend::Start> starts =
        SystemdTimerBackend::serviceStarts(unit, QStringLiteral("/home/i"));
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0].words,
              (QStringList{QStringLiteral("/usr/bin/env"),
                           QStringLiteral("LANG=C"),
                           QStringLiteral("/home/i/bin/sync"),
                           QStringLiteral("Mein Büro.sync"),
                           QStringLiteral("a b"),
                           QStringLiteral("x y"),
                           QStringLiteral("100%"),
                           QStringLiteral("$5")}));
    EXPECT_EQ(starts[1].words, (QStringList{QStringLiteral("/opt/sync"), QStringLiteral("c.sync")}));
    EXPECT_EQ(starts[0].workingDirectory, QStringLiteral("/home/i/Dokumente"));
}
