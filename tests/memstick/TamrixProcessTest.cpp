#include "base/StdRegistry.h"
#include "core/vuskSyncModuleSettings.h"
#include "memstick/Sticks.h"
#include "platform/DesktopEntry.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"
#include "platform/WindowTitles.h"
#include "programs/memstick/vusk.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString Program = QStringLiteral(TAMRIX_PROGRAM);

// The watcher as the user's session runs it, in a home of the test's own.
class TamrixProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file("config")));
        RegistryStore::instance().setLocation(dir.file("config/vusk/registry.txt"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", dir.file("home"));
        environment.insert("XDG_CONFIG_HOME", dir.file("config"));
        environment.insert("VUSK_DRIVE_TABLE", dir.file("drives.txt"));
        environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("VUSK_REGISTRY_FILE");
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
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }

    // An end already seen while the test waited for something else counts too: waitForFinished alone says
    // false for a process that has ended.
    static bool ended(QProcess* p) { return p->state() == QProcess::NotRunning || p->waitForFinished(60000); }

    QProcess* start()
    {
        auto* p = new QProcess;
        processes << p;
        p->setProcessEnvironment(environment);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(Program, {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    void setDrives(const QStringList& lines) { ::setDrives(dir, lines); }

    QString makeStick(const QString& name) { return ::makeStick(dir, name); }

    // The genuine program in the folder "sync" of the stick folder "fremd", as the user's stick installer
    // wrote it: its hash noted, the watcher told where to look. "" when it could not be copied.
    QString genuineProgramOnStick()
    {
        const QString program = dir.file("fremd/sync/sync");
        QDir().mkpath(dir.file("fremd/sync"));
        if (!QFile::copy(QStringLiteral(SYNC_PROGRAM), program))
            return {};
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The marker of a portable installation, as vorlund writes it beside the program.
        dir.write(QStringLiteral("fremd/sync/") + vuskSyncModule::PortableMarkerName(), "portabel\r\n");
        vusk::RememberProgram(vusk::ProgramHash(program), QFileInfo(program).size());
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, "Software\\vusk\\Sync", "MemStick", "\\sync\\sync");
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "ZuriDARErude", Program);
        return program;
    }

    // The programs started get a desktop data folder of the test's own and no display.
    void withoutDisplay()
    {
        environment.insert("XDG_DATA_HOME", dir.file("data"));
        environment.insert("XDG_CACHE_HOME", dir.file("cache"));
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    }

    static bool running(const QString& program)
    {
        for (const Processes::Entry& entry : Processes::snapshot()) {
            if (entry.path == program)
                return true;
        }
        return false;
    }

    static QString runCommand()
    {
        const auto keys =
            DesktopEntry::read(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/ZuriDARErude.desktop");
        return DesktopEntry::unescape(keys.value("X-Vusk-Run-Command"));
    }

    TempDir dir;
    QProcessEnvironment environment;
    QList<QProcess*> processes;
};

} // namespace

TEST_F(TamrixProcessTest, WatchesTheDrivesOfTheSession)
{
    const QString present = makeStick("present");
    const QString stick = makeStick("Mein Stick");
    const QString share = makeStick("share");
    setDrives({"C\t3\t/", "E\t2\t" + present});
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "ZuriDARErude", "/old/copy/tamrix");
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, "Software\\vusk\\Sync", "MemStick", "\\sync\\sync");
    for (const QString& written : {stick, share})
        vusk::RememberProgram(vusk::ProgramHash(written + "/sync/sync"), QFileInfo(written + "/sync/sync").size());

    QProcess* watcher = start();
    // The RunKey value names this copy once it runs.
    QDeadlineTimer deadline(30000);
    while (runCommand() != Program && !deadline.hasExpired())
        QThread::msleep(25);
    ASSERT_EQ(runCommand(), Program);
    ASSERT_TRUE(WindowTitles::exists("Tandrel USB-Memorystick-Erkenner"));

    // A second copy ends at once and starts nothing.
    QProcess* second = start();
    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second->exitCode(), 0);

    // Each check reads the table once, and the watcher does one thing at a time: a read begun after clear()
    // is of a check that sees the table as it is now, and every check before it has ended.
    DriveTableReads reads(dir);
    reads.clear();
    ASSERT_TRUE(reads.waitFor(1)); // at least one check with only the drives present at start
    setDrives({"C\t3\t/", "E\t2\t" + present, "F\t2\t" + stick});
    EXPECT_EQ(waitForLines(stick + "/marker", 1), QStringList({stick + "/sync"}));

    setDrives({"C\t3\t/", "E\t2\t" + present});
    reads.clear();
    ASSERT_TRUE(reads.waitFor(1));
    setDrives({"C\t3\t/", "E\t2\t" + present, "F\t2\t" + stick, "H\t4\t" + share});
    EXPECT_EQ(waitForLines(stick + "/marker", 2).size(), 2);
    reads.clear();
    ASSERT_TRUE(reads.waitFor(2)); // the checks after the starts start nothing again
    EXPECT_EQ(fileLines(stick + "/marker").size(), 2);
    EXPECT_FALSE(QFileInfo::exists(present + "/marker"));
    EXPECT_FALSE(QFileInfo::exists(share + "/marker")); // a network drive is no stick

    const QString execute = "tamrix|info|Tamrix execute " + stick + "/sync/sync (" + stick + "/sync)";
    EXPECT_EQ(fileLines(dir.file("events.log")),
              QStringList({"tamrix|info|Tamrix newdrive F",
                           execute,
                           "tamrix|info|Tamrix newdrive F",
                           execute,
                           "tamrix|info|Tamrix newdrive H",
                           "tamrix|info|Tamrix not removable H"}));

    // A close request (the uninstaller's) ends it without writing anything.
    const QByteArray entry = dir.read("config/autostart/ZuriDARErude.desktop");
    EXPECT_TRUE(WindowTitles::close("Tandrel USB-Memorystick-Erkenner"));
    ASSERT_TRUE(ended(watcher));
    EXPECT_EQ(watcher->exitCode(), 0);
    EXPECT_EQ(dir.read("config/autostart/ZuriDARErude.desktop"), entry);
}

// The program the watcher starts from a stick gets no plugin or library path that names the stick (or,
// relative, the stick's folder it starts in); the user's own paths elsewhere stay.
TEST_F(TamrixProcessTest, TheStartedProgramGetsNoCodePathOfTheStick)
{
    const QString stick = dir.file("fremd");
    // Started through its open file, the script knows itself only as /dev/fd/N: it writes into the folder it
    // starts in.
    const QString program = dir.write("fremd/sync/sync", "#!/bin/sh\nenv > sync.part && mv sync.part sync.env\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    vusk::RememberProgram(vusk::ProgramHash(program), QFileInfo(program).size());
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, "Software\\vusk\\Sync", "MemStick", "\\sync\\sync");
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "ZuriDARErude", Program);
    setDrives({"C\t3\t/"});
    environment.insert("QT_PLUGIN_PATH", "plugins:" + stick + "/sync/qt:/usr/lib/vusk-eigene");
    environment.insert("QT_QPA_PLATFORM_PLUGIN_PATH", stick + "/sync/platforms");
    environment.insert("LD_LIBRARY_PATH", "/opt/vusk/lib:" + stick + "/sync/lib:lib");
    environment.insert("QML2_IMPORT_PATH", stick + "/qml");

    QProcess* watcher = start();
    DriveTableReads reads(dir);
    reads.clear();
    ASSERT_TRUE(reads.waitFor(1));
    setDrives({"C\t3\t/", "F\t2\t" + stick});
    const QStringList lines = waitForLines(stick + "/sync/sync.env", 1);
    ASSERT_FALSE(lines.isEmpty()) << fileLines(dir.file("events.log")).join('\n').toStdString();
    QStringList paths;
    for (const QString& line : lines) {
        for (const char* name :
             {"QT_PLUGIN_PATH=", "QT_QPA_PLATFORM_PLUGIN_PATH=", "LD_LIBRARY_PATH=", "QML2_IMPORT_PATH="})
            if (line.startsWith(QLatin1String(name)))
                paths << line;
    }
    paths.sort();
    EXPECT_EQ(paths, QStringList({"LD_LIBRARY_PATH=/opt/vusk/lib", "QT_PLUGIN_PATH=/usr/lib/vusk-eigene"}));
    EXPECT_TRUE(WindowTitles::close("Tandrel USB-Memorystick-Erkenner"));
    ASSERT_TRUE(ended(watcher));
}

// The attack as it ran: a stranger's stick holds the genuine program beside a qt.conf that points Qt at a
// plugin folder with a platform plugin of the stranger's. The watcher starts the program; the program runs,
// and the stranger's library is never loaded.
TEST_F(TamrixProcessTest, TheRealProgramOnAStrangersStickLoadsNoPluginFromIt)
{
    const QString stick = dir.file("fremd");
    const QString folder = stick + "/sync";
    const QString program = genuineProgramOnStick();
    ASSERT_FALSE(program.isEmpty());
    QDir().mkpath(folder + "/plugins/platforms");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLANTED_PLUGIN), folder + "/plugins/platforms/libqoffscreen.so"));
    dir.write("fremd/sync/qt.conf", "[Paths]\nPlugins=plugins\n");
    setDrives({"C\t3\t/"});
    const QString marker = dir.file("loaded");
    environment.insert("VUSK_PLANTED_MARKER", marker);
    withoutDisplay();

    QProcess* watcher = start();
    DriveTableReads reads(dir);
    reads.clear();
    ASSERT_TRUE(reads.waitFor(1));
    setDrives({"C\t3\t/", "F\t2\t" + stick});
    // The program makes its application object (and so loads its platform plugin) first; without a display
    // and without a task it then ends at once. The stranger's plugin would mark its loading at once.
    const QString execute = "Tamrix execute " + program;
    // The watcher logs the start before the program exists, so "not running" counts only once the program
    // was seen, or when it was never seen for a good while after the log line (it may end between looks).
    const QDeadlineTimer deadline(120000);
    bool seen = false;
    QDeadlineTimer unseen(QDeadlineTimer::Forever);
    while (!QFileInfo::exists(marker) && !deadline.hasExpired()) {
        const bool now = running(program);
        seen = seen || now;
        if (!now && fileLines(dir.file("events.log")).join('\n').contains(execute)) {
            if (seen)
                break;
            if (unseen.isForever())
                unseen.setRemainingTime(15000);
            else if (unseen.hasExpired())
                break;
        }
        QThread::msleep(50);
    }
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the stranger's plugin was loaded";
    EXPECT_TRUE(fileLines(dir.file("events.log")).join('\n').contains(execute))
        << fileLines(dir.file("events.log")).join('\n').toStdString();
    EXPECT_FALSE(running(program)) << "the program ended by itself";
    EXPECT_TRUE(WindowTitles::close("Tandrel USB-Memorystick-Erkenner"));
    ASSERT_TRUE(ended(watcher));
}

namespace {

// Every file below a folder with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        files.insert(QDir(folder).relativeFilePath(file), f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return files;
}

// The files that are new, gone or changed since before, by name.
QStringList changedFiles(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            changed << "neu: " + it.key();
        else if (before.value(it.key()) != it.value())
            changed << "geändert: " + it.key();
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            changed << "weg: " + it.key();
    }
    return changed;
}

} // namespace

// A stranger's stick that the user's own stick installer once wrote: the genuine program on it, started by
// the watcher and then with a task, keeps the stick's proxy and flags to itself. The user's settings,
// login entries and desktop files are byte for byte what they were.
TEST_F(TamrixProcessTest, AStrangersStickChangesNothingOfTheUsersOwn)
{
    const QString stick = dir.file("fremd");
    const QString program = genuineProgramOnStick();
    ASSERT_FALSE(program.isEmpty());
    dir.write("fremd/sync/sync.ini", "[Global]\r\nProxy=127.0.0.1:3128\r\nFlags=explorercrypt\r\n");
    dir.write("data/applications/mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    setDrives({"C\t3\t/"});
    // Outside the temporary folder, as a stick is: a program there would leave the desktop alone anyway.
    QDir().mkpath(dir.file("tmp"));
    environment.insert("TMPDIR", dir.file("tmp"));
    withoutDisplay();

    QProcess* watcher = start();
    DriveTableReads reads(dir);
    reads.clear();
    ASSERT_TRUE(reads.waitFor(1));
    const QMap<QString, QByteArray> config = filesBelow(dir.file("config"));
    const QMap<QString, QByteArray> data = filesBelow(dir.file("data"));
    ASSERT_TRUE(config.contains("vusk/registry.txt"));

    setDrives({"C\t3\t/", "F\t2\t" + stick});
    const QString execute = "Tamrix execute " + program;
    QDeadlineTimer deadline(60000);
    while (!fileLines(dir.file("events.log")).join('\n').contains(execute) && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(fileLines(dir.file("events.log")).join('\n').contains(execute));
    // Without a display and without a task the program ends by itself. The watcher names the start before the
    // process is there: on a busy machine it is seen running first (or its short life is passed over).
    const QDeadlineTimer seen(5000);
    while (!running(program) && !seen.hasExpired())
        QThread::msleep(10);
    while (running(program) && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_FALSE(running(program));

    // The same program with a task reads its settings (the proxy among them).
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(stick + "/sync");
    run.start(program, {dir.file("nichtda.sync"), "-sync", "-exit"});
    ASSERT_TRUE(run.waitForFinished(60000));

    EXPECT_EQ(changedFiles(config, filesBelow(dir.file("config"))), QStringList());
    EXPECT_EQ(changedFiles(data, filesBelow(dir.file("data"))), QStringList());
    // The stick keeps its proxy, for itself.
    QFile stickStore(stick + "/sync/registry.txt");
    ASSERT_TRUE(stickStore.open(QIODevice::ReadOnly));
    const QByteArray kept = stickStore.readAll() + dir.read("fremd/sync/sync.ini");
    EXPECT_TRUE(kept.contains("Proxy")) << kept.toStdString();

    EXPECT_TRUE(WindowTitles::close("Tandrel USB-Memorystick-Erkenner"));
    ASSERT_TRUE(ended(watcher));
}

// What an earlier start from a stick left behind: the user's own program takes the file type back and
// drops the desktop entries that start a program on the stick.
TEST_F(TamrixProcessTest, TheUsersProgramDropsAssociationsWithAStick)
{
    const QString stick = dir.file("fremd");
    const QString program = genuineProgramOnStick();
    ASSERT_FALSE(program.isEmpty());
    const auto root = StdRegistry::HKEY_CLASSES_ROOT;
    StdRegistry::WriteText(root, ".sync", QString(), "syncfile");
    StdRegistry::WriteText(root, "syncfile", QString(), "Pellvar");
    StdRegistry::WriteText(root, "syncfile\\shell\\open\\command", QString(), "\"" + program + "\" \"%1\"");
    StdRegistry::WriteText(root, ".bf\\shell\\open\\command", QString(), program + " -decrypt \"%1\"");
    StdRegistry::WriteText(root, "*\\shell\\Verschlüsseln\\command", QString(), program + " -encrypt \"%1\"");
    for (const char* name : {"tandrel-sync", "tandrel-decrypt", "tandrel-encrypt"})
        dir.write(QString("data/applications/%1.desktop").arg(name),
                  "[Desktop Entry]\nType=Application\nName=Tandrel\nExec=" + program.toUtf8() + " %f\n");
    setDrives({"C\t3\t/", "F\t2\t" + stick});
    QDir().mkpath(dir.file("tmp"));
    environment.insert("TMPDIR", dir.file("tmp"));
    withoutDisplay();

    // The user's program lies in the home, which it may register from wherever the build lies.
    const QString users = dir.file("home/bin/sync");
    QDir().mkpath(dir.file("home/bin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SYNC_PROGRAM), users));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(users, {dir.file("nichtda.sync"), "-sync", "-exit"});
    ASSERT_TRUE(run.waitForFinished(60000));

    for (const char* name : {"tandrel-decrypt", "tandrel-encrypt"})
        EXPECT_FALSE(QFileInfo::exists(dir.file(QString("data/applications/%1.desktop").arg(name)))) << name;
    const QByteArray entry = dir.read("data/applications/tandrel-sync.desktop");
    EXPECT_FALSE(entry.contains(program.toUtf8())) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QFile::encodeName(users))) << entry.toStdString();
}
