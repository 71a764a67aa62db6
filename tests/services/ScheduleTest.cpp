/*
 * Tests Schedule from the texts a user gives up to the program started with the right arguments.
 * AddTask turns a name, a program, arguments, days and a time into a task file and a timer,
 * Refresh reads the list anew from the task folder, and Delete removes file and timer. The fixture
 * supplies an empty folder and in-memory timers; the last two tests take those timers away and let
 * VUSK_TASK_BACKEND choose between the systemd and cron backends, whose tools are faked. That
 * variable belongs to the whole process, so those tests unset it when they are done.
 */
#include "SchedulerFixture.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "core/SyncDocument.h"
#include "platform/SystemdTimerBackend.h"
#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using ScheduleTest = SchedulerFixture;

namespace {

// The task's name as the time control takes it: the task file's name without ".job".
QString nameFromFile(const SchedulerTask& task)
{
    // The file name is used because Name() stays empty on a task made by CreateTask until a
    // Refresh reads it back; cutting four characters removes ".job".
    QString file = StdModul::FileName(task.filename());
    StdModul::CutRight(file, 4);
    return file;
}

} // namespace

TEST_F(ScheduleTest, AddTaskFindsAFreeName)
{
    Schedule schedule;
    // The capitals matter: this task blocks "Daten" in the first row, so names are compared
    // without regard to case.
    ASSERT_TRUE(schedule.CreateTask(QStringLiteral("DATEN")));
    struct Case
    {
        const char* name;
        const char* taken;
    };
    // The rows build on each other and must keep their order. DATEN blocks Daten, which becomes
    // "Daten 0001"; daten then finds both taken and becomes "daten 0002". "Daten 0001" is taken
    // itself, and the number is appended to the whole name instead of being counted up. Slash and
    // backslash become underscores, and blanks around a name are dropped.
    const Case cases[] = {
        {"Daten", "Daten 0001"},
        {"daten", "daten 0002"},
        {"Daten 0001", "Daten 0001 0001"},
        {"Büro/Projekt", "Büro_Projekt"},
        {".versteckt", ".versteckt"},
        {" a\\b ", "a_b"},
    };
    for (const Case& c : cases) {
        const auto task = schedule.AddTask(QString::fromUtf8(c.name),
                                           QStringLiteral("/bin/true"),
                                           QString(),
                                           QStringLiteral("*"),
                                           QStringLiteral("18:30"));
        ASSERT_TRUE(task) << c.name << ": " << schedule.LastError.toStdString();
        EXPECT_EQ(nameFromFile(*task), QString::fromUtf8(c.taken));
        EXPECT_EQ(task->Name(), QString()) << "CreateTask leaves Name empty";
        EXPECT_TRUE(timers->has(QString::fromUtf8(c.taken)));
    }
    schedule.Refresh();
    // One task from CreateTask and six from the table.
    EXPECT_EQ(schedule.Count(), 7);
    // Positions count from 1, and the dot sorts before the letters.
    EXPECT_EQ(schedule.Job(1)->Name(), QStringLiteral(".versteckt"));
    // The lookup ignores case, but the name comes back as it was stored.
    EXPECT_EQ(schedule.Job(QStringLiteral("daten 0001"))->Name(), QStringLiteral("Daten 0001"));

    EXPECT_FALSE(schedule.AddTask(QString(), QStringLiteral("/bin/true"), QString(), QString(), QString()));
}

// A task that cannot be made or set up completely is not left behind.
TEST_F(ScheduleTest, AddTaskLeavesNoHalfMadeTask)
{
    Schedule schedule;
    struct Case
    {
        const char* what;
        QString name;
        QString parameters;
        QString time;
        const char* reason;
    };
    // A bad name fails when the task is to be made. A bad time or a line break in the arguments is
    // a fault in setting it up, when a file may already exist and has to be taken away again.
    const Case cases[] = {
        {"time", QStringLiteral("A"), QString(), QStringLiteral("-5"), "Keine Uhrzeit: -5"},
        {"line break in the name",
         QStringLiteral("A\nB"),
         QString(),
         QStringLiteral("7"),
         "Kein gültiger Aufgabenname"},
        {"line break in the arguments",
         QStringLiteral("A"),
         QStringLiteral("\"x\ny\""),
         QStringLiteral("7"),
         "Ein Zeilenumbruch"},
        {"empty name", QStringLiteral(""), QString(), QStringLiteral("7"), "Kein gültiger Aufgabenname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(schedule.AddTask(c.name, QStringLiteral("/bin/true"), c.parameters, QStringLiteral("*"), c.time));
        EXPECT_TRUE(schedule.LastError.startsWith(QString::fromUtf8(c.reason))) << schedule.LastError.toStdString();
        // Without QDir::Hidden a leftover whose name starts with a dot would go unnoticed.
        EXPECT_TRUE(QDir(TaskScheduler::folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(timers->names().isEmpty());
        EXPECT_EQ(schedule.Count(), 0);
    }

    // Timers that cannot even be asked to drop the name: the new, empty task file stays (it starts
    // nothing), so no timer can be left without its file, and it can be deleted once they answer.
    timers->setFailure(QStringLiteral("manager gone"));
    EXPECT_FALSE(schedule.AddTask(
        QStringLiteral("A"), QStringLiteral("/bin/true"), QString(), QStringLiteral("*"), QStringLiteral("7")));
    EXPECT_TRUE(schedule.LastError.startsWith(QStringLiteral("manager gone"))) << schedule.LastError.toStdString();
    timers->setFailure(QString());
    schedule.Refresh();
    ASSERT_EQ(schedule.Count(), 1);
    // A save writes the file even when the timers fail, so the empty program shows that /bin/true
    // did not stay behind in the task.
    EXPECT_EQ(schedule.Job(1)->ApplicationName(), QString());
    EXPECT_TRUE(schedule.Delete(1));
    EXPECT_TRUE(QDir(TaskScheduler::folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ScheduleTest, RefreshListsReadableTasksAndDeleteRemovesThem)
{
    Schedule schedule;
    for (const char* name : {"b", "a", "c"})
        ASSERT_TRUE(schedule.AddTask(QString::fromLatin1(name),
                                     QStringLiteral("/bin/true"),
                                     QString(),
                                     QStringLiteral("Mo"),
                                     QStringLiteral("6")));
    TempDir dir;
    const QString log = dir.file(QStringLiteral("sync.log"));
    // Refresh reports the entries it cannot read in the log and not to its caller, so the log goes
    // to a file this test can search.
    StdLog::OpenLog(log, 0);
    // Written past the scheduler: a file with the right ending and the wrong content, and below it
    // a folder named like a task file. Neither may keep the readable tasks off the list.
    QFile damaged(TaskScheduler::folder() + QStringLiteral("/kaputt.job"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x7f"
                  "ELF garbage");
    damaged.close();
    QDir().mkpath(TaskScheduler::folder() + QStringLiteral("/ordner.job"));

    schedule.Refresh();
    StdLog::OpenLog(QString(), 0);
    QStringList names;
    for (const auto& task : schedule)
        names.append(task->Name());
    // Added as b, a, c and listed by name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const QByteArray logged = dir.read(QStringLiteral("sync.log"));
    EXPECT_TRUE(logged.contains("kaputt.job")) << logged.constData();
    EXPECT_TRUE(logged.contains("ordner.job"));

    // The capital B finds the task b, and its timer and file go with it.
    EXPECT_TRUE(schedule.Delete(QStringLiteral("B")));
    EXPECT_FALSE(timers->has(QStringLiteral("b")));
    EXPECT_FALSE(QFile::exists(TaskScheduler::folder() + QStringLiteral("/b.job")));
    EXPECT_EQ(schedule.Count(), 2);
    // A position past the end is no error: Delete returns true and the list stays as it is.
    EXPECT_TRUE(schedule.Delete(99));
    EXPECT_EQ(schedule.Count(), 2);

    // A task made by CreateTask (Name empty) is really deleted, not only taken off the list.
    const auto made = schedule.CreateTask(QStringLiteral("neu"));
    ASSERT_TRUE(made);
    // CreateTask has put the new task at the end of the list without a Refresh, so it is number 3
    // after a and c.
    EXPECT_TRUE(schedule.Delete(3));
    EXPECT_FALSE(QFile::exists(made->filename()));
    EXPECT_EQ(schedule.Count(), 2);

    EXPECT_TRUE(schedule.setTargetComputer(QString()));
    // The literal stands for two backslashes and a name, the Windows form for another computer,
    // which is refused.
    EXPECT_FALSE(schedule.setTargetComputer(QStringLiteral("\\\\anderer-rechner-xyz")));
    EXPECT_EQ(schedule.LastErrorNumber, TaskError::AccessDenied);
}

TEST_F(ScheduleTest, RunStartsTheJobNow)
{
    TempDir dir;
    const QString program = dir.file(QStringLiteral("Pro gramme/sync"));
    ASSERT_TRUE(TimerFiles::writeArgvPrinter(program));
    const QString argv = dir.file(QStringLiteral("argv"));
    // Tells the printer where to write its arguments. It has to be set before the start, as a
    // child process gets its environment then.
    qputenv("ARGV_OUT", argv.toLocal8Bit());
    Schedule schedule;
    const auto task = schedule.AddTask(QStringLiteral("Lauf"),
                                       program,
                                       QStringLiteral("\"/home/u/a b.sync\" -sync"),
                                       QStringLiteral("*"),
                                       QStringLiteral("3:00"));
    ASSERT_TRUE(task);
    // Run returns without waiting for the program, so the result is awaited for up to ten seconds.
    // Going by the file's existence is enough because it appears only when complete.
    ASSERT_TRUE(task->Run()) << task->LastError.toStdString();
    // The printer renames its whole file into place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argv); }, 10000));
    // The quotes only group the words: they keep "a b.sync" together and do not reach the program.
    EXPECT_EQ(TimerFiles::readArgv(argv), (QStringList{QStringLiteral("/home/u/a b.sync"), QStringLiteral("-sync")}));

    // Otherwise the result of the first start would also satisfy the check on the one by the
    // timer.
    QFile::remove(argv);
    // Fires the task as its timer would and gives the exit code, so the arguments can be read at
    // once.
    EXPECT_EQ(timers->fire(QStringLiteral("Lauf")), 0);
    EXPECT_EQ(TimerFiles::readArgv(argv), (QStringList{QStringLiteral("/home/u/a b.sync"), QStringLiteral("-sync")}));
    qunsetenv("ARGV_OUT");
    // Both starts have ended, so there is nothing left to stop.
    EXPECT_FALSE(task->Terminate());
    EXPECT_EQ(task->LastErrorNumber, TaskError::NotRunning);
}

// Hostile configuration paths and task names reach the program as exactly these arguments, through the
// files each real timer service reads.
TEST_F(ScheduleTest, HostileNamesReachTheProgramUnchanged)
{
    // Takes the fixture's in-memory timers away; as long as they are installed, the variable set
    // below has no say.
    TaskScheduler::installBackend(nullptr);
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    const QString program = dir.file(QStringLiteral("Pro gramme 'ä' 100% $HOME \\ \"x\"/sync"));
    ASSERT_TRUE(TimerFiles::writeArgvPrinter(program));
    const QString argv = dir.file(QStringLiteral("argv"));
    // Each path holds characters that mean something to a reader on the way: blanks and quotes
    // split or join words, the dollar sign and backticks are expanded by a shell, and the percent
    // sign starts a specifier in systemd and a line break in a crontab. Backslashes before such
    // characters show whether the escape character is itself escaped.
    const QStringList configurations = {
        QStringLiteral("/tmp/Büro Daten/Plan.sync"),
        QStringLiteral("/tmp/\"zitiert\" \\\"/a.sync"),
        QStringLiteral("/tmp/it's/b.sync"),
        QStringLiteral("/tmp/100% $HOME ${PATH} `id`/c.sync"),
        QStringLiteral("/tmp/back\\slash\\/d.sync"),
        QStringLiteral("/tmp/50\\%\\\\%%/e.sync"),
    };
    // Paired with the paths above by position, so both lists need the same length. These names end
    // up in unit file names and in the marker lines of the crontab.
    const QStringList names = {QStringLiteral("Büro/Projekt"),
                               QStringLiteral(".versteckt"),
                               QStringLiteral("a'b"),
                               QStringLiteral("100% $x"),
                               QStringLiteral("back\\slash "),
                               QStringLiteral("50\\%")};

    for (const char* backend : {"systemd", "cron"}) {
        SCOPED_TRACE(backend);
        qputenv("VUSK_TASK_BACKEND", backend);
        QString lastService;
        for (int i = 0; i < configurations.size(); ++i) {
            SCOPED_TRACE(configurations.at(i).toStdString());
            SyncDocument doc;
            doc.typ = QStringLiteral("pellvar");
            doc.setFilename(configurations.at(i));
            // A new list for each pair, so the task added next is number 1 for the Delete at the
            // end of the round.
            Schedule schedule;
            // The argument text comes from the document, which has to quote its own file name; the
            // test adds no quoting of its own.
            const auto task = schedule.AddTask(
                names.at(i), program, doc.GetScheduleParameter(), QStringLiteral("MoFr"), QStringLiteral("18:30"));
            ASSERT_TRUE(task) << schedule.LastError.toStdString();
            // Units and marker are named after the name the task was given, which differs from the
            // one asked for: "Büro/Projekt" became "Büro_Projekt".
            const QString taskName = nameFromFile(*task);
            const QStringList expected = {
                configurations.at(i), QStringLiteral("-sync"), QStringLiteral("-exit"), QStringLiteral("-minimized")};
            if (QLatin1String(backend) == QLatin1String("systemd")) {
                SystemdTimerBackend units;
                lastService = units.unitFolder() + QLatin1Char('/') + SystemdTimerBackend::unitBaseName(taskName);
                QFile service(lastService + QStringLiteral(".service"));
                ASSERT_TRUE(service.open(QIODevice::ReadOnly));
                QString error;
                const QStringList words = TimerFiles::execStartArguments(service.readAll(), &error);
                // A program path systemd refuses (quote, backslash, dollar) is started through env.
                ASSERT_EQ(words.value(0) == QLatin1String("/usr/bin/env") ? words.value(1) : words.value(0), program)
                    << error.toStdString();
                // The words are started directly, as systemd does without a shell; a shell here
                // would expand what must stay text.
                ASSERT_TRUE(TimerFiles::runDirect(words, argv));
            } else {
                // The job is the one line after its marker comment. The line break at the end of
                // the marker belongs to the search, so that a longer name starting the same way is
                // not found.
                const QByteArray table = tools.crontabTable().toUtf8();
                const QByteArray marker = "# vusk-task " + taskName.toUtf8() + '\n';
                const qsizetype at = table.indexOf(marker);
                ASSERT_GE(at, 0) << table.constData();
                const qsizetype start = at + marker.size();
                const QByteArray line = table.mid(start, table.indexOf('\n', start) - start);
                // MoFr means the two days Monday and Friday, 1 and 5, and not the range between
                // them; minute and hour come first, so 18:30 is "30 18".
                ASSERT_TRUE(line.startsWith("30 18 * * 1,5 ")) << line.constData();
                // Cron hands the command to a shell, so this path goes through one too, after
                // cronCommand has taken it out of the line.
                ASSERT_TRUE(TimerFiles::runShell(TimerFiles::cronCommand(line), argv));
            }
            EXPECT_EQ(TimerFiles::readArgv(argv), expected);
            ASSERT_TRUE(schedule.Delete(1)) << schedule.LastError.toStdString();
            // What Delete leaves behind is looked at once for each backend, after the last pair.
            if (i + 1 < configurations.size())
                continue;
            // systemd and cron read the last pair of units and the table as we wrote them.
            if (QLatin1String(backend) == QLatin1String("cron")) {
                EXPECT_EQ(tools.crontabTable(), QString()) << "Delete removes every line of ours";
            } else {
                EXPECT_FALSE(QFile::exists(lastService + QStringLiteral(".service")));
                EXPECT_FALSE(QFile::exists(lastService + QStringLiteral(".timer")));
            }
        }
    }
    qunsetenv("VUSK_TASK_BACKEND");
}

// Both services accept what we write for a configuration's task, and a task whose trigger never fires
// keeps its file but gets no timer.
TEST_F(ScheduleTest, WrittenTimersPassTheServicesOwnChecks)
{
    TaskScheduler::installBackend(nullptr);
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    const QString program = dir.file(QStringLiteral("Pro gramme/sync"));
    ASSERT_TRUE(TimerFiles::writeArgvPrinter(program));
    SyncDocument doc;
    doc.typ = QStringLiteral("galdern");
    doc.setFilename(QStringLiteral("/tmp/100% $HOME \"x\"/Büro.sync"));

    // Set before the Schedule is made, so that its backend is chosen with this value.
    qputenv("VUSK_TASK_BACKEND", "systemd");
    Schedule schedule;
    ASSERT_TRUE(schedule.AddTask(
        QStringLiteral("Büro"), program, doc.GetScheduleParameter(), QStringLiteral("*"), QStringLiteral("18:30")));
    SystemdTimerBackend units;
    const QString base =
        units.unitFolder() + QLatin1Char('/') + SystemdTimerBackend::unitBaseName(QStringLiteral("Büro"));
    QProcess verify;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A check in user mode needs a runtime directory, which is missing without a login session;
    // the temporary folder serves as one.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    verify.setProcessEnvironment(environment);
    // Joins the error output to the normal one, so that readAll below shows the complaints if the
    // check fails.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(QStringLiteral("systemd-analyze"),
                 {QStringLiteral("--user"),
                  QStringLiteral("verify"),
                  base + QStringLiteral(".service"),
                  base + QStringLiteral(".timer")});
    ASSERT_TRUE(verify.waitForFinished(30000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().constData();

    // "mo" names no weekday: the task stays, without a timer.
    ASSERT_TRUE(schedule.AddTask(QStringLiteral("Nie"), program, QString(), QStringLiteral("mo"), QStringLiteral("7")));
    // The day text still makes the trigger weekly, but with no day in its mask, so it has no time
    // to fire. Task file and service unit are written all the same; only the timer unit is left
    // out, and nothing may try to enable it.
    EXPECT_TRUE(QFile::exists(TaskScheduler::folder() + QStringLiteral("/Nie.job")));
    EXPECT_TRUE(QFile::exists(units.unitFolder() + QStringLiteral("/vusk-task-Nie.service")));
    EXPECT_FALSE(QFile::exists(units.unitFolder() + QStringLiteral("/vusk-task-Nie.timer")));
    EXPECT_FALSE(tools.systemctlLog().contains(QStringLiteral("enable --now vusk-task-Nie.timer")));

    qputenv("VUSK_TASK_BACKEND", "cron");
    Schedule cron;
    // The task files of the systemd half are still in the folder, so both names are taken and
    // these two tasks get a number after them.
    ASSERT_TRUE(cron.AddTask(
        QStringLiteral("Büro"), program, doc.GetScheduleParameter(), QStringLiteral("MoFr"), QStringLiteral("18:30")));
    ASSERT_TRUE(cron.AddTask(QStringLiteral("Nie"), program, QString(), QStringLiteral("mo"), QStringLiteral("7")));
    // Searched without the end of the line, so a marker for "Nie 0001" would be found as well.
    EXPECT_FALSE(tools.crontabTable().contains(QStringLiteral("# vusk-task Nie")));
    QProcess check;
    // The table kept by the faked tool is passed as a file for its syntax to be checked; an exit
    // code of 0 means it was accepted.
    check.start(QStringLiteral("crontab"), {QStringLiteral("-n"), dir.file(QStringLiteral("tools/crontab.table"))});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().constData();
    qunsetenv("VUSK_TASK_BACKEND");
}
