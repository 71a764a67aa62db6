// What the update takes over: the first start of this version in a program that may register allows the
// commands of the configurations the user's own runs name (the program's timed tasks, the user's crontab and
// systemd units, the runner of the user's login entry), once, and says so once. A list beside a copy, a
// stranger's copy and a stick bring no allowance.
#include "Accounts.h"
#include "AppFixture.h"
#include "CommandFixture.h"
#include "UsersCrontab.h"

#include "app/SyncAllowanceMigration.h"
#include "base/StdRegistry.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/VerbatimMessageBox.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/RunnerEntry.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"
#include "support/Acl.h"
#include "support/CronNamespace.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/TimerFiles.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QString kTakenOver = QStringLiteral("Erlaubt sind jetzt die Befehle");

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The runner's list in folder, its start list starting the program with the configuration.
void runnerList(const QString& folder, const QString& program, const QString& configuration)
{
    writeFileAt(folder + QStringLiteral("/autostart.ini"),
                TextFile::encode(QStringLiteral("Wait 5\r\n\r\n[start]\r\n\"") + program + QStringLiteral("\" \"") +
                                 configuration + QStringLiteral("\" -sync -exitok\r\n")));
}

// The login entry, in the autostart folder of the program started with home, that starts the runner of folder.
void loginEntry(const QString& autostartFolder, const QString& runnerFolder)
{
    AutostartEntries::setFolder(autostartFolder);
    EXPECT_TRUE(RunnerEntry::write(runnerFolder));
    AutostartEntries::setFolder(QString());
}

// A crontab that runs the user's program, started with home, as cron runs it: the user's folders set as the
// program's tests have them, then the lines, each appending the run's status to status.
QByteArray usersCrontab(const Computer& user, const QString& home, const QByteArray& lines, const QString& status)
{
    QByteArray table = "SHELL=/bin/sh\nHOME=" + QFile::encodeName(home) + '\n';
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        table += QByteArray(name) + '=' + QFile::encodeName(user.home) + '/' + QByteArray(name).toLower() + '\n';
    return table + lines + " 2>/dev/null; echo $? >>" + QFile::encodeName(status) + '\n';
}

// Cron starts every minute: the first status it wrote, once there (an empty one where cron never ran).
QByteArray firstCronStatus(const QString& status)
{
    const QDeadlineTimer deadline(180000);
    while (bytesOf(status).isEmpty() && !deadline.hasExpired())
        QTest::qWait(500);
    return bytesOf(status).split('\n').value(0);
}

} // namespace

// The user's own program takes over what the user declared: a timed task of the program, the start list of
// the runner the user's login entry names and a systemd unit of the user's that starts it (a configuration
// named relative to the unit's folder). A copy that may not register starts first and takes over nothing;
// the user's program then does, once, and says so once. A unit that starts another program, and a task made
// after the update, allow nothing.
TEST(SyncAllowanceMigration, TheUsersProgramTakesOverTheRunsTheUserDeclaredOnce)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    const QString program = usersProgram(user.home);
    const QString home = user.home + QStringLiteral("/home");
    const QString documents = home + QStringLiteral("/Dokumente");
    const QString marker = root.file(QStringLiteral("lief"));
    const auto configuration = [&](const QString& name) { return marked(root, documents, name, marker); };
    const QString timed = configuration(QStringLiteral("Zeitplan"));
    const QString started = configuration(QStringLiteral("Anmeldung"));
    const QString unit = configuration(QStringLiteral("Dienst"));
    const QString other = configuration(QStringLiteral("Andere"));
    const QString later = configuration(QStringLiteral("Spaeter"));

    const auto task = [&](const QString& name, const QString& file) {
        TaskDefinition definition;
        definition.program = program;
        definition.parameters = QLatin1Char('"') + file + QStringLiteral("\" -sync -exit");
        QString error;
        ASSERT_TRUE(
            TaskFile::save(user.home + QStringLiteral("/xdg_data_home/vusk/tasks/") + name + QStringLiteral(".job"),
                           definition,
                           error))
            << error.toStdString();
    };
    task(QStringLiteral("Zeitplan"), timed);
    const QString runner = home + QStringLiteral("/vusk");
    runnerList(runner, program, started);
    loginEntry(user.home + QStringLiteral("/xdg_config_home/autostart"), runner);
    const QString units = user.home + QStringLiteral("/xdg_config_home/systemd/user/");
    writeFileAt(units + QStringLiteral("abgleich.service"),
                "[Unit]\nDescription=Abgleich\n\n[Service]\nType=oneshot\nWorkingDirectory=%h/Dokumente\n"
                "ExecStart=/usr/bin/env LANG=de_DE.UTF-8 %h/bin/sync \\\n    Dienst.sync -sync -exit\n");
    writeFileAt(units + QStringLiteral("andere.service"),
                "[Service]\nExecStart=/bin/echo " + QFile::encodeName(program) + ' ' + QFile::encodeName(other) + '\n');

    // A copy in a folder everybody may write cannot register: it takes over nothing and notes nothing.
    const QString open = root.file(QStringLiteral("var-tmp"));
    QDir().mkpath(open);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    const QString copy = open + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), copy);
    const auto run = [&](const QString& with, const QString& file) {
        return runProgram(with, QStringList{file} + kSyncAndExit, user.home);
    };
    const ProgramRun early = run(copy, timed);
    EXPECT_EQ(early.status, 1) << early.err.toStdString();
    EXPECT_FALSE(early.err.contains(kTakenOver)) << early.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));

    const ProgramRun first = run(program, timed);
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.err.count(kTakenOver), 1) << first.err.toStdString();
    // Each configuration with its command below it.
    for (const QString& file : {timed, started, unit})
        EXPECT_TRUE(first.err.contains(file + QStringLiteral("\n    Befehl: ") +
                                       marking(QFileInfo(file).completeBaseName(), marker) + QLatin1Char('\n')))
            << file.toStdString() << '\n'
            << first.err.toStdString();
    for (const QString& file : {started, unit}) {
        const ProgramRun next = run(program, file);
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        EXPECT_FALSE(next.err.contains(kTakenOver)) << "said once";
    }
    EXPECT_EQ(bytesOf(marker), QByteArray("Zeitplan\nAnmeldung\nDienst\n"));

    task(QStringLiteral("Spaeter"), later);
    for (const QString& file : {other, later}) {
        const ProgramRun asked = run(program, file);
        EXPECT_EQ(asked.status, 1) << asked.err.toStdString();
        EXPECT_EQ(asked.err.count(UserPlaces::CommandNotRun(marking(QFileInfo(file).completeBaseName(), marker))), 1)
            << asked.err.toStdString();
    }
    EXPECT_EQ(bytesOf(marker), QByteArray("Zeitplan\nAnmeldung\nDienst\n"));
}

// Only a line the user wrote declares a run: an ExecStart= of a unit's [Service] section, in a file nobody
// else may change. A unit that is a link to another user's file everybody may write, a unit others may write
// and a line in a note section allow nothing; the user's own unit still allows.
TEST(SyncAllowanceMigration, OnlyTheServiceLinesOfTheUsersOwnUnitsAllow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes another user's file";
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    const QString program = usersProgram(user.home);
    const QString documents = user.home + QStringLiteral("/home/Dokumente");
    const QString marker = root.file(QStringLiteral("lief"));
    const QString units = user.home + QStringLiteral("/xdg_config_home/systemd/user/");
    const auto starting = [&](const QString& file) -> QByteArray {
        return "ExecStart=" + QFile::encodeName(program) + " '" + QFile::encodeName(file) + "' -sync -exit\n";
    };
    struct Case
    {
        const char* name;
        bool allows;
    };
    const Case cases[] = {{"Eigen", true}, {"Verlinkt", false}, {"Offen", false}, {"Notiz", false}};
    QStringList files;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString file = marked(root, documents, name, marker);
        files << file;
        const QString unit = units + name.toLower() + QStringLiteral(".service");
        if (name == QLatin1String("Verlinkt")) {
            const QString strangers = root.file(QStringLiteral("fremd/abgleich.service"));
            writeFileAt(strangers, "[Service]\nType=oneshot\n" + starting(file));
            ASSERT_EQ(::chown(QFile::encodeName(strangers).constData(), kNobody, kNobody), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(strangers).constData(), 0666), 0);
            QDir().mkpath(units);
            ASSERT_TRUE(QFile::link(strangers, unit));
        } else if (name == QLatin1String("Notiz")) {
            writeFileAt(unit, "[Service]\nType=oneshot\nExecStart=/bin/true\n\n[X-Notes]\n" + starting(file));
        } else {
            writeFileAt(unit, "[Service]\nType=oneshot\n" + starting(file));
        }
        if (name == QLatin1String("Offen")) {
            ASSERT_EQ(::chmod(QFile::encodeName(unit).constData(), 0666), 0);
        }
    }

    const ProgramRun first = runProgram(program, QStringList{files.first()} + kSyncAndExit, user.home);
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.err.count(kTakenOver), 1) << first.err.toStdString();
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(first.err.contains(files.at(i)), cases[i].allows) << first.err.toStdString();
        if (cases[i].allows)
            continue;
        const ProgramRun asked = runProgram(program, QStringList{files.at(i)} + kSyncAndExit, user.home);
        EXPECT_EQ(asked.status, 1) << asked.err.toStdString();
        EXPECT_EQ(asked.err.count(UserPlaces::CommandNotRun(marking(QString::fromLatin1(cases[i].name), marker))), 1)
            << asked.err.toStdString();
    }
    EXPECT_EQ(bytesOf(marker), QByteArray("Eigen\n"));
}

// A runner list that lies beside a copy is no list of the user's: a bundle unpacked into the downloads, a
// stranger's copy in a folder everybody may write and another user's list beside the user's own copy there
// allow nothing, neither for that copy nor for the user's own program afterwards.
TEST(SyncAllowanceMigration, AListBesideACopyAllowsNothing)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const QString marker = root.file(QStringLiteral("lief"));
    struct Case
    {
        const char* what;
        bool strangers;     // the copy and its folder belong to another user
        bool strangersList; // only the list belongs to another user
    };
    const Case cases[] = {
        {"a bundle in the downloads", false, false},
        {"a stranger's copy in /var/tmp", true, true},
        {"another user's list beside the user's copy in /var/tmp", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strangersList && ::geteuid() != 0) {
            std::cout << "skipped (only root makes another user's files): " << c.what << '\n';
            continue;
        }
        const Computer user(root, QStringLiteral("user%1").arg(++n), exchange);
        const QString home = user.home + QStringLiteral("/home");
        QString folder;
        if (c.strangersList) {
            const QString open = root.file(QStringLiteral("var-tmp%1").arg(n));
            QDir().mkpath(open);
            ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
            folder = c.strangers ? open + QStringLiteral("/fremd") : open;
        } else {
            folder = home + QStringLiteral("/Downloads/Projekt");
        }
        QDir().mkpath(folder);
        const QString copy = folder + QStringLiteral("/sync");
        copyStripped(QStringLiteral(SYNC_PROGRAM), copy);
        const QString listed = marked(root, folder, QStringLiteral("Projekt"), marker);
        runnerList(folder, copy, listed);
        const QByteArray list = QFile::encodeName(folder + QStringLiteral("/autostart.ini"));
        if (c.strangers) {
            chownTreeToNobody(folder);
        } else if (c.strangersList) {
            ASSERT_EQ(::chown(list.constData(), kNobody, kNobody), 0);
        }

        // The copy's first start: a stranger's copy with the user's own configuration, else with the listed one.
        const QString first = c.strangers ? user.config : listed;
        const ProgramRun copied = runProgram(copy, QStringList{first} + kSyncAndExit, user.home);
        EXPECT_EQ(copied.status, c.strangers ? 0 : 1) << copied.err.toStdString();
        // The user's own program after it.
        const QString notRun = UserPlaces::CommandNotRun(listed, marking(QStringLiteral("Projekt"), marker));
        const ProgramRun own = runProgram(usersProgram(user.home), QStringList{listed} + kSyncAndExit, user.home);
        EXPECT_EQ(own.status, 1) << own.err.toStdString();
        EXPECT_EQ(own.err.count(notRun), 1) << own.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_FALSE(bytesOf(usersStore(user.home)).contains("AllowedCommands"));
    }
}

// A stick that says it is portable brings its own settings, and on FAT every file on it shows as the user's:
// a store with an allowance, or a login entry and a runner list of its own, allow nothing. The user allows
// the command once on this computer (in the user's own store), and from then on the stick's program runs it.
TEST(SyncAllowanceMigration, AStickBringsNoAllowance)
{
    TempDir root;
    const QString marker = root.file(QStringLiteral("lief"));
    const char* kinds[] = {"a store with an allowance", "a login entry and a runner list"};
    int n = 0;
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const QString stick = root.file(QStringLiteral("stick%1").arg(++n));
        const QString folder = stick + QStringLiteral("/sync");
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/sync");
        copyStripped(QStringLiteral(SYNC_PROGRAM), program);
        QFile(folder + QLatin1Char('/') + vuskSyncModule::PortableMarkerName()).open(QIODevice::WriteOnly);
        const QString configuration = marked(root, stick, QStringLiteral("Projekt"), marker);
        const QString command = marking(QStringLiteral("Projekt"), marker);
        const QString sticksStore = folder + QStringLiteral("/registry.txt");
        if (n == 1) {
            allowInStore(sticksStore, configuration, command);
        } else {
            runnerList(folder, program, configuration);
            loginEntry(folder + QStringLiteral("/autostart"), folder);
        }
        const Computer user(root, QStringLiteral("user%1").arg(n), root.file(QStringLiteral("exchange")));
        const QMap<QString, QString> onStick{
            {QStringLiteral("VUSK_DRIVE_TABLE"),
             root.write(QStringLiteral("stick%1.drives").arg(n),
                        QStringLiteral("C\t3\t/\r\nE\t2\t%1\tSTICK\tvfat\r\n").arg(stick).toUtf8())}};
        const QStringList line = QStringList{configuration} + kSyncAndExit;

        const ProgramRun refused = runProgram(program, line, user.home, onStick);
        EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
        EXPECT_EQ(refused.err.count(UserPlaces::CommandNotRun(command)), 1) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));

        allowIn(user.home, configuration, command);
        const ProgramRun allowed = runProgram(program, line, user.home, onStick);
        EXPECT_EQ(allowed.status, 0) << allowed.err.toStdString();
        EXPECT_EQ(bytesOf(marker), QByteArray("Projekt\n"));
        QFile::remove(marker);
    }
}

// A line the user wrote into their own crontab, started by a real cron: the first start of this version is
// cron's, and the command of the configuration it names keeps running, status 0.
TEST(SyncAllowanceMigrationCron, ALineOfTheUsersCrontabKeepsItsCommand)
{
    const QString why = CronNamespace::whyNot();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const UsersUmask umask;
    TempDir root;
    const Computer user(root, QStringLiteral("user"), root.file(QStringLiteral("exchange")));
    usersProgram(user.home);
    const QString home = user.home + QStringLiteral("/home");
    const QString marker = root.file(QStringLiteral("lief"));
    marked(root, home + QStringLiteral("/Dokumente"), QStringLiteral("Nacht Abgleich"), marker);
    const QString status = root.file(QStringLiteral("status"));

    const CronNamespace cron(root);
    ASSERT_TRUE(cron.running()) << cron.error().toStdString();
    ASSERT_TRUE(cron.install(
        "# mein Abgleich\n" +
        usersCrontab(user, home, "* * * * * ~/bin/sync 'Dokumente/Nacht Abgleich.sync' -sync -exit", status)));

    EXPECT_EQ(firstCronStatus(status), QByteArray("0")) << "cron's first run ended so";
    EXPECT_EQ(bytesOf(marker).split('\n').value(0), QByteArray("Nacht Abgleich"));
}

// A user who started the previous release has its note of its one-time allowance, which never read the
// crontab: the update still allows, once, the command of a line the user wrote into their crontab, and the
// first run cron starts ends 0. A later start allows nothing new: a changed command is not run.
TEST(SyncAllowanceMigrationCron, TheUsersCrontabLineKeepsItsCommandAfterThePreviousRelease)
{
    const QString why = CronNamespace::whyNot();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const UsersUmask umask;
    TempDir root;
    const Computer user(root, QStringLiteral("user"), root.file(QStringLiteral("exchange")));
    const QString program = usersProgram(user.home);
    const QString home = user.home + QStringLiteral("/home");
    const QString marker = root.file(QStringLiteral("lief"));
    const QString configuration = marked(root, home + QStringLiteral("/Dokumente"), QStringLiteral("Nacht"), marker);
    const QString status = root.file(QStringLiteral("status"));
    // The note as the previous release writes it at its first start, in the user's store.
    RegistryStore::instance().setLocation(usersStore(user.home));
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\vusk\\Sync"),
                           QStringLiteral("CommandsAllowedOnUpdate"),
                           QStringLiteral("2026-12-01T22:00:00Z"));
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());

    const CronNamespace cron(root);
    ASSERT_TRUE(cron.running()) << cron.error().toStdString();
    QByteArray table = usersCrontab(user, home, "* * * * * ~/bin/sync Dokumente/Nacht.sync -sync -exit", status);
    ASSERT_TRUE(cron.install(table));
    EXPECT_EQ(firstCronStatus(status), QByteArray("0")) << "cron's first run ended so";
    EXPECT_EQ(bytesOf(marker).split('\n').value(0), QByteArray("Nacht"));

    // A second start, the line still in the table (for New Year's night): the command changed since is not
    // allowed.
    ASSERT_TRUE(cron.install(table.replace("* * * * *", "0 0 1 1 *")));
    const QString changed = marking(QStringLiteral("Anders"), marker);
    emptyConfiguration(home + QStringLiteral("/Dokumente"),
                       QStringLiteral("Nacht"),
                       root.file(QStringLiteral("Nacht-austausch")) + QLatin1Char('/'),
                       QStringLiteral("ScriptPre=") + changed + QStringLiteral("\r\n"));
    const ProgramRun second = runProgram(program,
                                         QStringList{configuration} + kSyncAndExit,
                                         user.home,
                                         {{QStringLiteral("VUSK_CRONTAB"), cron.crontab()}});
    EXPECT_EQ(second.status, 1) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains(kTakenOver)) << second.err.toStdString();
    EXPECT_EQ(second.err.count(UserPlaces::CommandNotRun(changed)), 1) << second.err.toStdString();
    EXPECT_FALSE(bytesOf(marker).contains("Anders"));
}

// On a display the update says in a window, once, whose commands it allowed: each configuration, and below it
// its command with every character that does not show as itself written out; one "OK".
TEST(SyncAllowanceMigration, TheWindowSaysOnceWhatTheUpdateAllowed)
{
    const AppWorld world;
    ASSERT_TRUE(InstallQtTranslations());
    DialogPrompter dialogs;
    Prompter* before = Prompter::install(&dialogs);
    const QString marker = world.root.file(QStringLiteral("lief"));
    // A command with a no-break space and a right-to-left mark behind its end, which the box writes out.
    const QString command = marking(QStringLiteral("Zeitplan"), marker) + QStringLiteral(" #\u00A0\u202E");
    const QString configuration = emptyConfiguration(world.root.file(QStringLiteral("Dokumente")),
                                                     QStringLiteral("Zeitplan"),
                                                     world.root.file(QStringLiteral("austausch")) + QLatin1Char('/'),
                                                     QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));
    TaskDefinition task;
    task.program = QStringLiteral("/opt/vusk/bin/sync");
    task.parameters = QLatin1Char('"') + configuration + QStringLiteral("\" -sync -exit");
    const QString taskFile = QDir(TaskScheduler::folder()).filePath(QStringLiteral("Zeitplan-Fenster.job"));
    QString error;
    ASSERT_TRUE(TaskFile::save(taskFile, task, error)) << error.toStdString();
    const auto restore = qScopeGuard([before, taskFile] {
        QFile::remove(taskFile);
        Prompter::install(before);
        InstallQtTranslations(QStringLiteral("English"));
    });

    QString text;
    QString field;
    ModalScript script;
    script.then<VerbatimMessageBox>([&](VerbatimMessageBox* box) {
        text = box->Label1->text();
        field = box->Text1->toPlainText();
        ASSERT_TRUE(box->button(Prompter::Answer::Ok));
        EXPECT_EQ(box->button(Prompter::Answer::Ok)->text(), QStringLiteral("OK"));
        EXPECT_FALSE(box->button(Prompter::Answer::Cancel));
        SaveScreenshot(box, QStringLiteral("sync-commands-taken-over"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    SyncAllowanceMigration::Run(true);
    SyncAllowanceMigration::Run(true);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.opened(), 1);
    EXPECT_TRUE(text.contains(kTakenOver)) << text.toStdString();
    EXPECT_TRUE(field.contains(configuration + QStringLiteral("\n    Befehl: ") +
                               marking(QStringLiteral("Zeitplan"), marker) + QStringLiteral(" #\\u{00A0}\\u{202E}")))
        << field.toStdString();
    EXPECT_TRUE(CommandAllowances::IsAllowed(configuration, command));
}

// Only a configuration nobody else can change declares the user's commands: the user's crontab names six, and
// the update allows the commands of those whose file and folders only the user or root may write. A team
// folder (root:team 2775, the file made under umask 002), a file a stranger owns, and an ACL entry that lets
// the stranger or the team write the file or a folder above it allow nothing; an entry the mask keeps to
// reading does not count.
TEST(SyncAllowanceMigration, OnlyConfigurationsNobodyElseCanChangeAllow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    Accounts accounts;
    if (!accounts.addStrangersTeam())
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint stranger = Accounts::idOf(QStringLiteral("vuskfremd"), false);
    const uint team = Accounts::gidOfGroup(QStringLiteral("vusktrteam"));
    const UsersCrontab world;
    const TempDir& root = world.root;
    const QString& program = world.program;
    const QString& documents = world.documents;
    const QString& marker = world.marker;
    const QString strangerName = QStringLiteral("u:vuskfremd:rw");
    struct Case
    {
        const char* name;
        bool allows;
    };
    const Case cases[] = {
        {"Eigen", true},      // the user's own, in the user's folder
        {"Team", false},      // in a team folder root:team 2775, made under umask 002
        {"Fremd", false},     // a file the stranger owns, in the user's folder
        {"AclDatei", false},  // an ACL entry lets the stranger write the file
        {"AclOrdner", false}, // an ACL entry lets the team write the folder it lies in
        {"AclGelesen", true}, // the stranger's entry, kept to reading by the mask
    };
    QByteArray table;
    QStringList files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        QString file;
        if (name == QLatin1String("Team")) {
            const QString folder = root.file(QStringLiteral("team"));
            QDir().mkpath(folder);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, team), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
            const mode_t before = ::umask(002);
            file = marked(root, folder, name, marker);
            ::umask(before);
        } else if (name == QLatin1String("AclOrdner")) {
            const QString folder = documents + QStringLiteral("/geteilt");
            file = marked(root, folder, name, marker);
            ASSERT_EQ(setfacl({QStringLiteral("-m"), QStringLiteral("g:vusktrteam:rwx"), folder}), QString());
        } else {
            file = marked(root, documents, name, marker);
        }
        if (name == QLatin1String("Fremd")) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), stranger, stranger), 0);
        }
        if (name == QLatin1String("AclDatei")) {
            ASSERT_EQ(setfacl({QStringLiteral("-m"), strangerName, file}), QString());
        }
        if (name == QLatin1String("AclGelesen")) {
            ASSERT_EQ(setfacl({QStringLiteral("-m"), strangerName + QStringLiteral(",m::r"), file}), QString());
        }
        files << file;
        table += nightly(program, file);
    }
    world.write(table);

    const ProgramRun first = runProgram(program, QStringList{files.first()} + kSyncAndExit, world.user.home);
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.err.count(kTakenOver), 1) << first.err.toStdString();
    QByteArray ran = "Eigen\n";
    for (qsizetype i = 1; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(first.err.contains(files.at(i)), cases[i].allows) << first.err.toStdString();
        const QString command = marking(QString::fromLatin1(cases[i].name), marker);
        // Named with why, as the file stands before the run's save.
        const QString notRun = UserPlaces::CommandNotRun(files.at(i), command);
        const ProgramRun next = runProgram(program, QStringList{files.at(i)} + kSyncAndExit, world.user.home);
        EXPECT_EQ(next.status, cases[i].allows ? 0 : 1) << next.err.toStdString();
        EXPECT_EQ(next.err.count(notRun), cases[i].allows ? 0 : 1) << next.err.toStdString();
        if (cases[i].allows)
            ran += QByteArray(cases[i].name) + '\n';
    }
    EXPECT_EQ(bytesOf(marker), ran);
}

// After an earlier release's note: the first releases with it read no crontab, so the update still
// allows the commands of the user's crontab lines once, but only of configurations no release with allowances
// ever ran: one that ran had its command judged, and what was refused stays refused, whether the index it saw
// had a token ("IndexSeen=line saves token") or none ("IndexSeen=line saves": an index without its trail, as a
// stranger who may write the exchange makes it by deleting the field).
TEST(SyncAllowanceMigration, ACommandThePreviousReleaseRefusedStaysRefused)
{
    const UsersCrontab world;
    const TempDir& root = world.root;
    const QString& program = world.program;
    const QString& documents = world.documents;
    const QString& marker = world.marker;
    const QString line = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964BB}");
    struct Case
    {
        const char* name;
        QString seen; // the configuration's "IndexSeen=" line
        bool allows;
    };
    const Case cases[] = {
        {"NieGelaufen", QString(), true},
        {"OhneToken", QStringLiteral("IndexSeen=") + line + QStringLiteral(" 3\r\n"), false},
        {"MitToken", QStringLiteral("IndexSeen=") + line + QStringLiteral(" 3 0123abcd\r\n"), false},
    };
    QByteArray table;
    QStringList files;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // A configuration that ran has its exchange folder.
        const QString exchange = root.file(name + QStringLiteral("-austausch")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        files << emptyConfiguration(documents,
                                    name,
                                    exchange,
                                    QStringLiteral("ScriptPre=") + marking(name, marker) + QStringLiteral("\r\n") +
                                        c.seen);
        table += nightly(program, files.last());
    }
    world.write(table);
    // The note as either release wrote it at its first start, in the user's store.
    RegistryStore::instance().setLocation(usersStore(world.user.home));
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\vusk\\Sync"),
                           QStringLiteral("CommandsAllowedOnUpdate"),
                           QStringLiteral("2026-12-01T22:00:00Z"));
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());

    QByteArray ran;
    for (int start = 1; start <= 2; ++start) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            SCOPED_TRACE(start);
            const ProgramRun run = runProgram(program, QStringList{files.at(i)} + kSyncAndExit, world.user.home);
            const QString command = marking(QString::fromLatin1(cases[i].name), marker);
            EXPECT_EQ(run.err.count(UserPlaces::CommandNotRun(command)), cases[i].allows ? 0 : 1)
                << run.err.toStdString();
            if (cases[i].allows)
                ran += QByteArray(cases[i].name) + '\n';
            else
                EXPECT_EQ(run.status, 1) << run.err.toStdString();
        }
    }
    EXPECT_EQ(bytesOf(marker), ran);
}

// The timed task names a configuration in a team folder, a link a stranger of the team flips between the
// user's own configuration and the stranger's, in a loop, while the update runs again and again: what the
// update judges is what it reads, so the stranger's command is never allowed, under no path.
TEST(SyncAllowanceMigration, ALinkFlippedDuringTheUpdateAllowsNothingOfTheStrangers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    Accounts accounts;
    if (!accounts.addStrangersTeam())
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint stranger = Accounts::idOf(QStringLiteral("vuskfremd"), false);
    const uint team = Accounts::gidOfGroup(QStringLiteral("vusktrteam"));
    const UsersUmask umask;
    const AppWorld world;
    const TempDir& root = world.root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const TimerFiles::FakeTools tools(root.file(QStringLiteral("tools")));
    const QString marker = root.file(QStringLiteral("lief"));
    const QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
    const QString own = marking(QStringLiteral("Eigen"), marker);
    const QString strangers = marking(QStringLiteral("Fremd"), marker);
    const QString usersFile = emptyConfiguration(root.file(QStringLiteral("Dokumente")),
                                                 QStringLiteral("Team"),
                                                 exchange,
                                                 QStringLiteral("ScriptPre=") + own + QStringLiteral("\r\n"));
    const QString strangersFolder = root.file(QStringLiteral("fremd"));
    const QString strangersFile = emptyConfiguration(strangersFolder,
                                                     QStringLiteral("Team"),
                                                     exchange,
                                                     QStringLiteral("ScriptPre=") + strangers + QStringLiteral("\r\n"));
    chownTree(strangersFolder, stranger, stranger);
    const QString teamFolder = root.file(QStringLiteral("srv/team"));
    QDir().mkpath(teamFolder);
    ASSERT_EQ(::chown(QFile::encodeName(teamFolder).constData(), 0, team), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(teamFolder).constData(), 02775), 0);
    const QString named = teamFolder + QStringLiteral("/Team.sync");
    ASSERT_TRUE(QFile::link(usersFile, named));
    ASSERT_EQ(::lchown(QFile::encodeName(named).constData(), stranger, team), 0);

    TaskDefinition task;
    task.program = QStringLiteral("/opt/vusk/bin/sync");
    task.parameters = QLatin1Char('"') + named + QStringLiteral("\" -sync -exit");
    const QString taskFile = QDir(TaskScheduler::folder()).filePath(QStringLiteral("Team-Wechsel.job"));
    QString error;
    ASSERT_TRUE(TaskFile::save(taskFile, task, error)) << error.toStdString();
    const auto removeTask = qScopeGuard([taskFile] { QFile::remove(taskFile); });

    // The stranger's process: flips the link by a rename, as fast as it can, until told to stop (or for a
    // bounded number of rounds); says once it has begun.
    const QString started = strangersFolder + QStringLiteral("/begonnen");
    const QString stop = root.file(QStringLiteral("halt"));
    const QString script = QStringLiteral("import os, sys\n"
                                          "link, mine, theirs, started, stop = sys.argv[1:6]\n"
                                          "aside = link + '.neu'\n"
                                          "for n in range(5000000):\n"
                                          "    for target in (theirs, mine):\n"
                                          "        if os.path.lexists(aside): os.unlink(aside)\n"
                                          "        os.symlink(target, aside)\n"
                                          "        os.rename(aside, link)\n"
                                          "    if n == 0: open(started, 'w').close()\n"
                                          "    if n % 64 == 0 and os.path.exists(stop): break\n");
    QProcess flipper;
    flipper.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(stranger),
                   QStringLiteral("--regid=%1").arg(team),
                   QStringLiteral("--clear-groups"),
                   QStringLiteral("--"),
                   QStringLiteral("/usr/bin/python3"),
                   QStringLiteral("-c"),
                   script,
                   named,
                   usersFile,
                   strangersFile,
                   started,
                   stop});
    const auto stopFlipper = qScopeGuard([&] {
        QFile(stop).open(QIODevice::WriteOnly);
        flipper.waitForFinished(60000);
    });
    ASSERT_TRUE(flipper.waitForStarted()) << flipper.errorString().toStdString();
    while (!QFileInfo::exists(started) && flipper.state() == QProcess::Running)
        QTest::qWait(10);
    ASSERT_TRUE(QFileInfo::exists(started)) << flipper.readAllStandardError().toStdString();

    const QString settings = QStringLiteral("Software\\vusk\\Sync");
    int ownAllowed = 0;
    int strangersAllowed = 0;
    constexpr int Updates = 150;
    for (int update = 0; update < Updates; ++update) {
        for (const char* note : {"UsersRunsAllowedOnUpdate", "CommandsAllowedOnUpdate"})
            StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, settings, QLatin1String(note));
        StdRegistry::DeleteKey(StdRegistry::HKEY_CURRENT_USER, settings + QStringLiteral("\\AllowedCommands"));
        SyncAllowanceMigration::Run(false);
        ownAllowed += CommandAllowances::IsGiven(usersFile, own) ? 1 : 0;
        for (const QString& file : {usersFile, strangersFile})
            strangersAllowed += CommandAllowances::IsGiven(file, strangers) ? 1 : 0;
    }
    ASSERT_EQ(flipper.state(), QProcess::Running) << "the link flipped all along";
    std::cout << "the user's command allowed by " << ownAllowed << " of " << Updates << " updates\n";
    EXPECT_EQ(strangersAllowed, 0) << "of " << Updates << " updates";
}
