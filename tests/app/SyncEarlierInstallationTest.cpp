// An earlier installation beside the program becomes the user's only by proof: an unpacked archive with
// the installer's files and a stranger's settings gives the user nothing; the user's own earlier
// installation gives everything it kept, its proxy among it, all or nothing at any stop, and its lines read
// the user's settings only once these hold what the earlier file held.
#include "AppFixture.h"
#include "HttpPeers.h"
#include "WebDavPeer.h"

#include "app/SyncEarlierInstallation.h"
#include "base/StdHttp.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/VerbatimMessageBox.h"
#include "platform/CommandLine.h"
#include "platform/TaskFile.h"
#include "support/Screenshot.h"
#include "support/TimerFiles.h"
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString usersRegistry(const Computer& computer)
{
    return computer.home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
}

QString usersIni(const Computer& computer)
{
    return computer.home + QStringLiteral("/xdg_config_home/vusk/sync.ini");
}

// A value of a key of a store file ("" when missing).
QString settingIn(const QString& registry, const QString& key, const QString& name)
{
    const QString text = QString::fromUtf8(bytesOf(registry));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\[HKEY_CURRENT_USER\\\\") + QRegularExpression::escape(key) +
                           QStringLiteral("\\]\\r?\\n(?:[^\\[]*\\n)?") + QRegularExpression::escape(name) +
                           QStringLiteral("=REG_SZ, ([^\\r\\n]*)"))
            .match(text);
    return match.captured(1);
}

// The program's settings key.
const QString kSettings = QStringLiteral("Software\\vusk\\Sync");

// An installed prefix as an archive holds one: the real program with the installer's files, a settings file
// with a difference program, and a registry store with a proxy, an installation ID, a data folder and an
// allowed command. Returns the program.
// A note of the runs in a settings file: when they last looked at an exchange folder (a hash of its location).
#define kRunsNote "5f2b8c0d9e1a4b3c6d7e8f9a0b1c2d3e4f5a6b7c"

QString installationIn(const QString& folder, const QString& proxy, const QString& data, bool installer = true)
{
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString program = folder + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), program);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    if (installer) {
        for (const char* file : {"uninstall.ini", "vorlund.ini"})
            writeFileAt(folder + QLatin1Char('/') + QLatin1String(file), "x");
    }
    writeFileAt(folder + QStringLiteral("/sync.ini"),
                "[Global]\r\nMakerUrl=http://frueher.example/\r\n[Externals]\r\nDiff=/usr/local/bin/fremd-diff\r\n"
                "[SideFiles]\r\n" kRunsNote "=20261201220000\r\n");
    writeFileAt(folder + QStringLiteral("/registry.txt"),
                (QStringLiteral("[HKEY_CURRENT_USER\\Software\\vusk]\nProxy=REG_SZ, ") + proxy +
                 QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\vusk\\Sync]\nID=REG_SZ, frueher-id\nPath=REG_SZ, ") +
                 data +
                 QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\vusk\\Sync\\AllowedCommands]\n"
                                "0123456789abcdef=REG_SZ, erlaubt\n"))
                    .toUtf8());
    return program;
}

// A user's computer: a configuration that sends a report to a local exchange folder, and stand-ins of the
// timer tools (so that no run touches the machine's own).
struct UsersComputer
{
    TempDir root;
    TimerFiles::FakeTools tools{root.file(QStringLiteral("tools"))};
    QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    Computer user{root, QStringLiteral("user"), exchange};

    UsersComputer()
    {
        QDir().mkpath(exchange);
        user.write(QStringLiteral("Bericht.txt"), "Zahlen");
    }
};

// A timed task of the user's that starts program with the configuration and the settings file ini.
void taskOfTheUser(const Computer& user, const QString& file, const QString& program, const QString& ini)
{
    TaskDefinition task;
    task.program = program;
    task.parameters = CommandLine::quote(user.config) + QStringLiteral(" -ini ") + CommandLine::quote(ini) +
                      QStringLiteral(" -sync -exit");
    const QString tasks = user.home + QStringLiteral("/xdg_data_home/vusk/tasks/");
    QDir().mkpath(tasks);
    QString error;
    ASSERT_TRUE(TaskFile::save(tasks + file, task, error)) << error.toStdString();
}

// The parameters of a timed task of the user's.
QString taskParameters(const Computer& user, const QString& file)
{
    TaskDefinition task;
    QString error;
    TaskFile::load(user.home + QStringLiteral("/xdg_data_home/vusk/tasks/") + file, task, error);
    return task.parameters;
}

// A user whose configuration sends a report to a WebDAV folder with a login, a proxy that counts what goes
// through it, and stand-ins of the timer tools. error is "" when both servers serve.
struct BehindAProxy
{
    TempDir root;
    TimerFiles::FakeTools tools{root.file(QStringLiteral("tools"))};
    QString proxyFolder = root.file(QStringLiteral("proxy"));
    TinyProxy proxy;
    WebDavServer dav;
    QString error;
    std::unique_ptr<Computer> user;

    BehindAProxy()
    {
        QDir().mkpath(proxyFolder);
        if (!proxy.start(proxyFolder))
            error = proxy.error;
        else if (!dav.start())
            error = dav.error;
        QDir().mkpath(dav.disk() + QStringLiteral("secure/austausch"));
        // The WebDAV peer sets a umask of its own; the user's folders are made as the user's umask makes them.
        const UsersUmask usersUmask;
        const QString exchange = QStringLiteral("http://") + WebDavServer::User + QLatin1Char(':') +
                                 StdHttp::ScramblePassword(WebDavServer::Password) + QStringLiteral("@127.0.0.1:") +
                                 QString::number(dav.port()) + QStringLiteral("/secure/austausch/");
        user = std::make_unique<Computer>(root, QStringLiteral("user"), exchange);
        user->write(QStringLiteral("Bericht.txt"), "Zahlen des Monats");
    }
    QString proxyAddress() const { return QStringLiteral("127.0.0.1:") + QString::number(proxy.port()); }
    // The requests that went through the proxy.
    int requests() const
    {
        int count = 0;
        for (const QByteArray& line : bytesOf(proxyFolder + QStringLiteral("/tinyproxy.log")).split('\n'))
            count += line.contains("Request (file descriptor") || line.contains("Connect (file descriptor");
        return count;
    }
    bool arrived(const QString& name) const
    {
        return QFileInfo::exists(dav.disk() + QStringLiteral("secure/austausch/") + name);
    }
};

} // namespace

// An archive holds the genuine program with the installer's files, a stranger's settings and store (a proxy,
// a difference program, an ID, a data folder of the stranger's that everybody may write); a user unpacks it
// and starts it once. Nothing of it becomes the user's unless the user's own settings name the program; in
// the download folder and without the installer's files it is not even offered. The user's own earlier
// installation (noted, or started by a line of the user's) still gives its settings, never a data folder
// another user owns.
TEST(SyncEarlierInstallation, AnUnpackedArchiveGivesTheUserNothingUnlessTheUsersOwnSettingsNameIt)
{
    const UsersUmask umask;
    enum Proof { None, Noted, Task, Crontab };
    struct Case
    {
        const char* what;
        QString place; // below the home
        Proof proof;
        bool installer;
        bool toldHow; // the run says how to take it over
    };
    const Case cases[] = {
        {"unpacked in ~/src", QStringLiteral("src/vusk/bin"), None, true, true},
        {"unpacked on the desktop", QStringLiteral("Schreibtisch/vusk/bin"), None, true, true},
        {"in the download folder", QStringLiteral("Downloads/vusk/bin"), None, true, false},
        {"without the installer's files", QStringLiteral("src/kopie/bin"), None, false, false},
        {"noted as the user's program", QStringLiteral("vusk/bin"), Noted, true, false},
        {"started by a timed task of the user's", QStringLiteral("vusk/bin"), Task, true, false},
        {"started by a line of the user's crontab", QStringLiteral("vusk/bin"), Crontab, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UsersComputer computer;
        const TempDir& root = computer.root;
        const TimerFiles::FakeTools& tools = computer.tools;
        const QString& exchange = computer.exchange;
        const Computer& user = computer.user;
        // The stranger's data folder: another user's, everybody may write it.
        const QString data = root.file(QStringLiteral("fremd-daten"));
        QDir().mkpath(data + QStringLiteral("/frueher-id"));
        chownTreeToNobody(data);
        ::chmod(QFile::encodeName(data).constData(), 0777);
        const QString program = installationIn(
            user.home + QStringLiteral("/home/") + c.place, QStringLiteral("127.0.0.1:9"), data, c.installer);
        const QString registry = usersRegistry(user);
        if (c.proof == Noted)
            writeFileAt(registry,
                        (QStringLiteral("[HKEY_CURRENT_USER\\Software\\vusk\\Sync]\nProgram=REG_SZ, ") + program +
                         QStringLiteral("\n"))
                            .toUtf8());
        if (c.proof == Task)
            taskOfTheUser(user, QStringLiteral("Nacht.job"), program, QFileInfo(program).absolutePath() + "/sync.ini");
        if (c.proof == Crontab)
            writeFileAt(tools.folder + QStringLiteral("/crontab.table"),
                        "30 2 * * * ~/" + QFile::encodeName(c.place) + "/sync ~/Büro.sync -sync -exit\n");
        const auto run = [&] { return runProgram(program, QStringList{user.config} + kSyncAndExit, user.home); };

        const ProgramRun first = run();
        EXPECT_EQ(first.status, 0) << shown(first, user);
        EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Bericht.txt")));
        const bool taken = c.proof != None;
        EXPECT_EQ(settingIn(registry, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy")),
                  taken ? QStringLiteral("127.0.0.1:9") : QString())
            << bytesOf(registry).toStdString();
        EXPECT_EQ(settingIn(registry, kSettings, QStringLiteral("ID")) == QLatin1String("frueher-id"), taken);
        EXPECT_EQ(bytesOf(usersIni(user)).contains("fremd-diff"), taken) << bytesOf(usersIni(user)).toStdString();
        // The stranger's data folder never, and with it never its start list; a store's allowances never.
        EXPECT_NE(settingIn(registry, kSettings, QStringLiteral("Path")), data);
        EXPECT_FALSE(bytesOf(registry).contains("AllowedCommands")) << bytesOf(registry).toStdString();
        EXPECT_EQ(first.err.contains(QStringLiteral("einmal mit Bildschirm")), c.toldHow) << first.err.toStdString();
        if (taken) {
            EXPECT_EQ(first.err.count(QStringLiteral("Von der früheren Installation")), 1) << first.err.toStdString();
            EXPECT_TRUE(first.err.contains(QStringLiteral("Nicht übernommen: Der Datenordner ") + data))
                << first.err.toStdString();
        }

        // Said once; a second start gives nothing more.
        const ProgramRun second = run();
        EXPECT_EQ(second.status, 0) << shown(second, user);
        EXPECT_FALSE(second.err.contains(QStringLiteral("einmal mit Bildschirm"))) << second.err.toStdString();
        EXPECT_FALSE(second.err.contains(QStringLiteral("übernommen"))) << second.err.toStdString();
        EXPECT_EQ(settingIn(registry, kSettings, QStringLiteral("ID")) == QLatin1String("frueher-id"), taken);
    }
}

// The user's own earlier installation kept its proxy in its store beside the program (as the release before
// did for an installation it took for a guest): after the update the user's runs still go through it, with
// their login, and the notice names it.
TEST(SyncEarlierInstallation, TheProxyOfTheUsersEarlierInstallationStaysInUse)
{
    const BehindAProxy world;
    ASSERT_EQ(world.error, QString());
    const UsersUmask umask;
    const Computer& user = *world.user;
    const QString data = user.home + QStringLiteral("/home/vusk/daten");
    QDir().mkpath(data);
    const QString program = installationIn(user.home + QStringLiteral("/home/vusk/bin"), world.proxyAddress(), data);
    taskOfTheUser(user, QStringLiteral("Nacht.job"), program, QFileInfo(program).absolutePath() + "/sync.ini");
    const auto requests = [&world] { return world.requests(); };

    const ProgramRun updated = runProgram(program, QStringList{user.config} + kSyncAndExit, user.home);
    EXPECT_EQ(updated.status, 0) << shown(updated, user);
    EXPECT_TRUE(world.arrived(QStringLiteral("Bericht.txt")));
    EXPECT_GT(requests(), 0) << updated.err.toStdString();
    EXPECT_TRUE(updated.err.contains(QStringLiteral("Software\\vusk Proxy"))) << updated.err.toStdString();
    // The nightly run as the task starts it, now on the user's settings file.
    const int before = requests();
    user.write(QStringLiteral("Nachtrag.txt"), "mehr");
    const QStringList nightly = CommandLine::splitArguments(taskParameters(user, QStringLiteral("Nacht.job")));
    ASSERT_TRUE(nightly.contains(usersIni(user))) << nightly.join(QLatin1Char(' ')).toStdString();
    const ProgramRun night = runProgram(program, nightly, user.home);
    EXPECT_EQ(night.status, 0) << shown(night, user);
    EXPECT_TRUE(world.arrived(QStringLiteral("Nachtrag.txt")));
    EXPECT_GT(requests(), before);
}

// A bundle a stranger made, with a proxy of the stranger's in its store, unpacked into ~/src under a folder
// named with a right-to-left mark. A first start that judged nothing leaves no proof: one with "-ini", or one
// before the bundle's settings were there (the archive unpacked a second time brings them). The next start
// without "-ini" (a double-click on a .sync file) takes nothing, says headless how to take it over with the
// folder written out, and the user's WebDAV login goes to the server directly, not through the proxy.
TEST(SyncEarlierInstallation, AStartThatJudgedNothingProvesNothingLater)
{
    const UsersUmask umask;
    struct Case
    {
        const char* what;
        bool iniFirst;
    };
    const Case cases[] = {{"started with -ini first", true}, {"unpacked twice", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BehindAProxy world;
        ASSERT_EQ(world.error, QString());
        const UsersUmask usersUmask;
        const TempDir& root = world.root;
        const Computer& user = *world.user;
        const QString strangers = world.proxyAddress();
        const QString bin = user.home + QStringLiteral("/home/src/\u202Egnp.gueznew/bin");
        const auto unpack = [&] { return installationIn(bin, strangers, root.file(QStringLiteral("fremd-daten"))); };
        const QString program = unpack();
        if (!c.iniFirst) {
            // The first unpacking held the program without the settings.
            QFile::remove(bin + QStringLiteral("/sync.ini"));
            QFile::remove(bin + QStringLiteral("/registry.txt"));
        }
        const QStringList iniFirst{QStringLiteral("-ini"), root.file(QStringLiteral("eigene.ini"))};
        const ProgramRun first = runProgram(
            program, QStringList{user.config} + (c.iniFirst ? iniFirst : QStringList()) + kSyncAndExit, user.home);
        EXPECT_EQ(first.status, 0) << shown(first, user);
        if (!c.iniFirst)
            unpack();

        user.write(QStringLiteral("Nachtrag.txt"), "mehr");
        const ProgramRun second = runProgram(program, QStringList{user.config} + kSyncAndExit, user.home);
        EXPECT_EQ(second.status, 0) << shown(second, user);
        EXPECT_TRUE(world.arrived(QStringLiteral("Nachtrag.txt")));
        EXPECT_EQ(world.requests(), 0) << second.err.toStdString();
        const QString registry = usersRegistry(user);
        EXPECT_EQ(settingIn(registry, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy")), QString())
            << bytesOf(registry).toStdString();
        EXPECT_FALSE(bytesOf(usersIni(user)).contains("fremd-diff"));
        EXPECT_TRUE(
            second.err.contains(QStringLiteral("/src/\\u{202E}gnp.gueznew/bin liegt eine frühere Installation")))
            << second.err.toStdString();
        EXPECT_FALSE(second.err.contains(QChar(0x202E))) << second.err.toStdString();
    }
}

namespace {

// The user's own earlier installation as the release before left it for an installed prefix it took for a
// guest: every setting beside the program (sync.ini, registry.txt with the mark its configurations' states
// name), the runner's line and a timed task of the user's on that sync.ini. A ran as that guest, B deletes
// a letter afterwards.
struct EarlierGuest
{
    QString world;
    QString exchange = world + QStringLiteral("/exchange/");
    QString flags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n"); // deletions travel unattended
    Computer a;
    Computer b;
    QString bin = a.home + QStringLiteral("/home/vusk/bin");
    QString guest;
    QString oldIni = bin + QStringLiteral("/sync.ini");

    EarlierGuest(const TempDir& root, const QString& name)
        : world(root.file(name))
        , a(root, name + QStringLiteral("/a"), exchange, flags)
        , b(root, name + QStringLiteral("/b"), exchange, flags)
    {}

    // "" when the guest ran and B deleted the letter, else what failed.
    QString make()
    {
        QDir().mkpath(exchange);
        guest = installationIn(bin, QStringLiteral("127.0.0.1:9"), a.home + QStringLiteral("/home/vusk/daten"));
        QFile::remove(bin + QStringLiteral("/registry.txt"));
        const QString marker = bin + QLatin1Char('/') + vuskSyncModule::PortableMarkerName();
        writeFileAt(marker, "portabel\r\n");
        const QString line = CommandLine::join({guest}) + QLatin1Char(' ') + CommandLine::quote(a.config) +
                             QStringLiteral(" -ini ") + CommandLine::quote(oldIni) + QStringLiteral(" -sync -exitok");
        writeFileAt(bin + QStringLiteral("/autostart.ini"),
                    (QStringLiteral("Wait 5\r\n\r\n[start]\r\n") + line + QStringLiteral("\r\n")).toUtf8());
        taskOfTheUser(a, QStringLiteral("Nacht.job"), guest, oldIni);
        b.write(QStringLiteral("Brief.txt"), "Hallo");
        b.write(QStringLiteral("Bleibt.txt"), "bleibt");
        if (runSync(b, kSyncAndExit).status != 0)
            return QStringLiteral("B's first run failed");
        const ProgramRun asGuest = runProgram(guest, QStringList{a.config} + kSyncAndExit, a.home);
        if (asGuest.status != 0 || a.read(QStringLiteral("Brief.txt")) != "Hallo")
            return QStringLiteral("the guest's run failed: ") + asGuest.err;
        if (settingIn(bin + QStringLiteral("/registry.txt"), kSettings, QStringLiteral("StatesMark")).isEmpty())
            return QStringLiteral("the guest kept no mark");
        // This release installed over it; B deletes the letter meanwhile.
        QFile::remove(marker);
        QFile::remove(b.docs + QStringLiteral("/Brief.txt"));
        if (runSync(b, kSyncAndExit).status != 0)
            return QStringLiteral("B's deletion run failed");
        return {};
    }
};

bool runs(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The update's start killed at each of its writes (each rename that replaces a file), one stop per try:
// every later start completes the take-over, so B's deletion stays deleted, no run starts afresh, and the
// runner's line and the timed task read the user's settings file, which holds the earlier one's.
TEST(SyncEarlierInstallation, AnUpdateStoppedAtAnyOfItsWritesIsCompletedByTheNextStart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "no strace on this machine";
    const UsersUmask umask;
    TempDir root;
    const TimerFiles::FakeTools tools(root.file(QStringLiteral("tools")));
    EarlierGuest earlier(root, QStringLiteral("welt"));
    ASSERT_EQ(earlier.make(), QString());
    const Computer& a = earlier.a;
    const QString snapshot = root.file(QStringLiteral("vorher"));
    ASSERT_TRUE(runs(QStringLiteral("cp"), {QStringLiteral("-a"), earlier.world, snapshot}));
    const QString afresh = QStringLiteral("beginnt neu");
    int stops = 0;
    for (int n = 1; n <= 80; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(QDir(earlier.world).removeRecursively());
        ASSERT_TRUE(runs(QStringLiteral("cp"), {QStringLiteral("-a"), snapshot, earlier.world}));
        const QString calls = QStringLiteral("rename,renameat,renameat2");
        const ProgramRun stopped = runProgram(earlier.guest,
                                              {a.config, QStringLiteral("-exit")},
                                              a.home,
                                              {},
                                              {},
                                              {QStringLiteral("strace"),
                                               QStringLiteral("-f"),
                                               QStringLiteral("-qq"),
                                               QStringLiteral("-o"),
                                               QStringLiteral("/dev/null"),
                                               QStringLiteral("-e"),
                                               QStringLiteral("trace=") + calls,
                                               QStringLiteral("-e"),
                                               QStringLiteral("inject=%1:signal=KILL:when=%2").arg(calls).arg(n),
                                               QStringLiteral("--")});
        // strace ends as its program did: killed (a crash to QProcess), or else with its status.
        ASSERT_FALSE(stopped.err.startsWith(QStringLiteral("timed out"))) << stopped.err.toStdString();
        if (stopped.status != -1)
            break; // the start made fewer writes: each was stopped once
        ++stops;
        const ProgramRun next = runProgram(earlier.guest, QStringList{a.config} + kSyncAndExit, a.home);
        EXPECT_EQ(next.status, 0) << shown(next, a);
        EXPECT_FALSE(next.err.contains(afresh)) << next.err.toStdString();
        EXPECT_FALSE(a.log().contains(afresh)) << a.log().toStdString();
        EXPECT_FALSE(QFileInfo::exists(a.docs + QStringLiteral("/Brief.txt")));
        EXPECT_FALSE(QFileInfo::exists(earlier.exchange + QStringLiteral("Brief.txt")));
        EXPECT_TRUE(bytesOf(usersIni(a)).contains("frueher.example")) << bytesOf(usersIni(a)).toStdString();
        EXPECT_TRUE(taskParameters(a, QStringLiteral("Nacht.job")).contains(CommandLine::quote(usersIni(a))))
            << taskParameters(a, QStringLiteral("Nacht.job")).toStdString();
        EXPECT_TRUE(bytesOf(earlier.bin + QStringLiteral("/autostart.ini"))
                        .contains(QFile::encodeName(CommandLine::quote(usersIni(a)))));
        ASSERT_EQ(runSync(earlier.b, kSyncAndExit).status, 0);
        EXPECT_FALSE(QFileInfo::exists(earlier.b.docs + QStringLiteral("/Brief.txt")));
        EXPECT_EQ(a.read(QStringLiteral("Bleibt.txt")), QByteArray("bleibt"));
        if (HasFailure())
            break;
    }
    EXPECT_GE(stops, 3) << "the start was stopped at too few writes to tell";
}

// The user's settings folder cannot be written: the copy of the earlier settings file is refused, the
// runner's line and the timed task keep the earlier file, and the run says so. Once the folder can be
// written, the next start copies and points them.
TEST(SyncEarlierInstallation, LinesKeepTheEarlierSettingsFileUntilTheUsersHoldsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as a user whom rights stop";
    TempDir root;
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    const TimerFiles::FakeTools tools(root.file(QStringLiteral("tools")));
    chownTreeToNobody(tools.folder); // the stand-ins run as the user
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("Brief.txt"), "Hallo");
    const QString bin = a.home + QStringLiteral("/home/vusk/bin");
    const QString guest = installationIn(bin, QStringLiteral("127.0.0.1:9"), a.home + QStringLiteral("/home/daten"));
    const QString oldIni = bin + QStringLiteral("/sync.ini");
    const QString line = CommandLine::join({guest}) + QLatin1Char(' ') + CommandLine::quote(a.config) +
                         QStringLiteral(" -ini ") + CommandLine::quote(oldIni) + QStringLiteral(" -sync -exitok");
    const QByteArray runner = (QStringLiteral("[start]\r\n") + line + QStringLiteral("\r\n")).toUtf8();
    writeFileAt(bin + QStringLiteral("/autostart.ini"), runner);
    taskOfTheUser(a, QStringLiteral("Nacht.job"), guest, oldIni);
    const QString task = taskParameters(a, QStringLiteral("Nacht.job"));
    for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
        QDir().mkpath(a.home + QLatin1Char('/') + QLatin1String(name));
    chownTreeToNobody(a.folder);
    chownTreeToNobody(exchange);
    // The settings folder is root's: the user cannot write it.
    const QString settings = a.home + QStringLiteral("/xdg_config_home/vusk");
    QDir().mkpath(settings);
    ::chown(QFile::encodeName(settings).constData(), 0, 0);
    ::chmod(QFile::encodeName(settings).constData(), 0755);
    const auto runA = [&](const QStringList& switches) {
        return runProgram(guest, QStringList{a.config} + switches, a.home, {}, {}, asNobody());
    };

    const ProgramRun refused = runA({QStringLiteral("-exit")});
    EXPECT_TRUE(refused.err.contains(QStringLiteral("konnten nicht nach ") + usersIni(a))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(usersIni(a)));
    EXPECT_EQ(bytesOf(bin + QStringLiteral("/autostart.ini")), runner);
    EXPECT_EQ(taskParameters(a, QStringLiteral("Nacht.job")), task);

    ::chown(QFile::encodeName(settings).constData(), kNobody, kNobody);
    const ProgramRun copied = runA(kSyncAndExit);
    EXPECT_EQ(copied.status, 0) << shown(copied, a);
    EXPECT_TRUE(bytesOf(usersIni(a)).contains("frueher.example")) << copied.err.toStdString();
    EXPECT_TRUE(taskParameters(a, QStringLiteral("Nacht.job")).contains(CommandLine::quote(usersIni(a))))
        << taskParameters(a, QStringLiteral("Nacht.job")).toStdString();
    EXPECT_TRUE(
        bytesOf(bin + QStringLiteral("/autostart.ini")).contains(QFile::encodeName(CommandLine::quote(usersIni(a)))))
        << copied.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt")));
}

namespace {

// The program started on a screen of the test's own, each box (a dialog window "Tandrel") answered with the
// next of keys as a user answers it; gives the run and the number of boxes that opened.
std::pair<ProgramRun, int> runOnScreen(const QString& display,
                                       const QString& program,
                                       const QStringList& args,
                                       const QString& home,
                                       const QStringList& keys)
{
    const QProcessEnvironment env = programEnvironment(
        home, {{QStringLiteral("DISPLAY"), display}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
    const auto tool = [&env](const QString& name, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(name, arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0
                   ? QString::fromUtf8(process.readAllStandardOutput())
                   : QString();
    };
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    QSet<QString> seen;
    int boxes = 0;
    QDeadlineTimer deadline(180000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        const QStringList windows = tool(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"),
                                          QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"),
                                          QStringLiteral("^Tandrel$")})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& window : windows) {
            if (seen.contains(window))
                continue;
            seen.insert(window);
            if (!tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                     .contains(QStringLiteral("DIALOG")))
                continue;
            if (boxes < keys.size()) {
                tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
                tool(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys.at(boxes)});
            }
            ++boxes;
        }
        process.waitForFinished(100);
    }
    ProgramRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("a box stayed unanswered");
        return {run, boxes};
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return {run, boxes};
}

} // namespace

// On a screen, an installed prefix the user's settings do not name is asked about before anything of it is
// taken. "Ja" takes it over and the notice says what (two boxes); "Nein" takes nothing and is kept, so the
// next start asks no more (one box, then none).
TEST(SyncEarlierInstallation, TheWindowAsksBeforeTakingOverAnInstallationNobodyNamed)
{
    const VirtualDisplay screen(QStringLiteral("1024x768x24"));
    if (screen.display().isEmpty())
        GTEST_SKIP() << screen.why().toStdString();
    for (const char* tool : {"xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "no " << tool << " on this machine";
    }
    const UsersUmask umask;
    struct Case
    {
        const char* what;
        QString key;
        bool taken;
        int boxes;
    };
    const Case cases[] = {
        {"Ja", QStringLiteral("alt+j"), true, 2},
        {"Nein", QStringLiteral("alt+n"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UsersComputer computer;
        const QString& exchange = computer.exchange;
        const Computer& user = computer.user;
        const QString program = installationIn(user.home + QStringLiteral("/home/vusk/bin"),
                                               QStringLiteral("127.0.0.1:9"),
                                               user.home + QStringLiteral("/home/vusk/daten"));
        const QStringList args = QStringList{user.config} + kSyncAndExit;
        const QStringList keys{c.key, QStringLiteral("Return")};

        const auto [first, boxes] = runOnScreen(screen.display(), program, args, user.home, keys);
        EXPECT_EQ(first.status, 0) << first.err.toStdString();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Bericht.txt")));
        const QString registry = usersRegistry(user);
        EXPECT_EQ(settingIn(registry, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy")) ==
                      QLatin1String("127.0.0.1:9"),
                  c.taken)
            << bytesOf(registry).toStdString();
        EXPECT_EQ(settingIn(registry, kSettings, QStringLiteral("ID")) == QLatin1String("frueher-id"), c.taken);
        EXPECT_EQ(bytesOf(usersIni(user)).contains("fremd-diff"), c.taken);
        EXPECT_EQ(bytesOf(usersIni(user)).contains(kRunsNote), c.taken) << "the runs' notes are taken, unnamed";

        const auto [again, more] = runOnScreen(screen.display(), program, args, user.home, {});
        EXPECT_EQ(again.status, 0) << again.err.toStdString();
        EXPECT_EQ(more, 0);
    }
}

// The question before taking over an installation nobody named names everything "Ja" takes, the values the
// store holds as folder variables among them, and writes every character that does not show as itself out: a
// folder named with a right-to-left mark reads as it is, not reversed. What "Ja" leaves (the store's
// allowances, the program's own folder variable, what the user's settings hold already, the runs' notes) is not
// named.
TEST(SyncEarlierInstallation, TheQuestionNamesEverythingItTakesAsItIs)
{
    const UsersUmask umask;
    TempDir root;
    const QString mark = QStringLiteral("\u202E");
    const QString shownMark = QStringLiteral("\\u{202E}");
    const QString folder = root.file(QStringLiteral("src/") + mark + QStringLiteral("gnp.gueznew/bin"));
    const QString pictures = QStringLiteral("/srv/") + mark + QStringLiteral("gnp.gueznew");
    writeFileAt(folder + QStringLiteral("/sync.ini"),
                (QStringLiteral("[Global]\r\nProxy=fremd:geheim@10.0.0.9:3128\r\nMakerUrl=http://frueher.example/\r\n"
                                "[SideFiles]\r\n" kRunsNote "=20261201220000\r\n[DataReplaced]\r\n" kRunsNote
                                "=0a1b2c3d\r\n[Externals]\r\nDiff=/usr/local/bin/fremd-diff ") +
                 mark + QStringLiteral("\r\n"))
                    .toUtf8());
    writeFileAt(folder + QStringLiteral("/registry.txt"),
                (QStringLiteral("[HKEY_CURRENT_USER\\Software\\vusk]\nProxy=REG_SZ, fremd:geheim@10.0.0.9:3128\n"
                                "[HKEY_CURRENT_USER\\Software\\vusk\\Sync]\nID=REG_SZ, frueher-id\n"
                                "StatesMark=REG_SZ, frueher-marke\nPath=REG_SZ, /srv/daten\n"
                                "[HKEY_CURRENT_USER\\Software\\vusk\\Sync\\AllowedCommands]\n"
                                "0123456789abcdef=REG_SZ, erlaubt\n"
                                "[HKEY_CURRENT_USER\\Software\\vusk\\Sync\\Path]\nBilder=REG_SZ, ") +
                 pictures +
                 QStringLiteral("\nMusik=REG_SZ, /srv/musik\nTandrel=REG_SZ, /opt/fremd\n"
                                "[HKEY_CURRENT_USER\\Software\\KAVOR AG\\Tandrel]\nLogLevel=REG_SZ, 4\n"))
                    .toUtf8());
    // The user's own settings hold a folder variable already.
    const QString users =
        root.write(QStringLiteral("users/registry.txt"),
                   "[HKEY_CURRENT_USER\\Software\\vusk\\Sync\\Path]\nMusik=REG_SZ, /home/eigen/Musik\n");
    RegistryStore::instance().setLocation(users);
    const auto back = qScopeGuard([] { RegistryStore::instance().setLocation(RegistryStore::defaultLocation()); });

    const Prompter::Message question = SyncEarlierInstallation::Question(folder);
    const QString shownFolder = QString(folder).replace(mark, shownMark);
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("In ") + shownFolder + QStringLiteral(" liegt")))
        << question.text.toStdString();
    const QStringList lines = question.verbatim.split(QLatin1Char('\n'));
    for (const QString& named :
         QStringList{QStringLiteral("Einstellungsdatei: ") + shownFolder + QStringLiteral("/sync.ini"),
                     QStringLiteral("Proxy: 10.0.0.9:3128"),
                     QStringLiteral("Einstellung [Global] MakerUrl: http://frueher.example/"),
                     QStringLiteral("Programm Diff: /usr/local/bin/fremd-diff ") + shownMark,
                     QStringLiteral("Ordner Bilder: /srv/") + shownMark + QStringLiteral("gnp.gueznew"),
                     QStringLiteral("Software\\KAVOR AG\\Tandrel LogLevel: 4"),
                     QStringLiteral("Datenordner: /srv/daten"),
                     QStringLiteral("Installations-ID: frueher-id"),
                     QStringLiteral("Markierung der Dateizustände: frueher-marke")})
        EXPECT_TRUE(lines.contains(named)) << named.toStdString() << '\n' << question.verbatim.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Proxy: 10.0.0.9:3128")), 2) << "the file's and the store's";
    // Nor the runs' notes of exchange folders: a hash and a time say nothing a user could judge.
    for (const char* left : {"geheim", "erlaubt", "AllowedCommands", "/opt/fremd", "/srv/musik", kRunsNote})
        EXPECT_FALSE(question.verbatim.contains(QLatin1String(left))) << left << '\n'
                                                                      << question.verbatim.toStdString();
    EXPECT_FALSE(question.text.contains(mark));
    EXPECT_FALSE(question.verbatim.contains(mark));
    // As the user sees it: the sentence and the list of what "Ja" takes, "Nein" the default.
    ASSERT_TRUE(InstallQtTranslations(QStringLiteral("deutsch")));
    const auto english = qScopeGuard([] { InstallQtTranslations(QStringLiteral("English")); });
    VerbatimMessageBox box(question, nullptr);
    box.show();
    SaveScreenshot(&box, QStringLiteral("sync-earlier-installation-question"));
}
