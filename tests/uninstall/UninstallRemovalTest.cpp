/*
 * Runs whole uninstalls against real files, running processes, a scratch registry and the systemd
 * object of ServiceFixture, and checks what is gone as well as what must stay. Each test prepares
 * its surroundings, scripts "Ja" and "OK", calls UninstallModule::Main and then looks at disk,
 * registry, processes, service calls and log. The fixture sorts the log into warnings and notes,
 * so an empty warning list means that no action was refused. One test takes its installation from
 * `cmake --install` instead of building it by hand.
 */
#include "ServiceFixture.h"
#include "base/StdRegistry.h"
#include "platform/EventLog.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"
#include "platform/RunnerUnit.h"
#include "platform/SpecialFolders.h"
#include "programs/uninstall/UninstallModule.h"
#include "support/ScriptedPrompter.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace StdRegistry;

// Holds the programs started at logon. The first test writes two values here and expects just the
// one named in the action file to go, with no autostart/FirmaSync.desktop left.
const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Gives a test a harmless process whose program path it can choose, which is what tells an
// installation's own process from another of the same name. The folder must exist already, because
// QFile::copy creates none. The process ends by itself after 60 seconds if nothing stops it
// earlier.
qint64 startCopyOfSleep(const QString& program)
{
    QFile::copy("/bin/sleep", program);
    return Processes::start({program, "60"});
}

// Adds a scratch registry, a sorted log and a list of started processes to the service setup. Base
// SetUp runs first and base TearDown last, so the service setup is there for as long as the
// additions are.
class UninstallRemovalTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        // Warnings go to log and every other kind to notes; the tests rely on this split when they
        // count refusals.
        EventLog::setSink([this](const QString&, EventLog::Kind kind, const QString& text) {
            (kind == EventLog::Kind::Warning ? log : notes) << text;
        });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must not outlive it.
        EventLog::setSink({});
        // TearDown also runs after a failed ASSERT, so the copies of sleep do not stay behind when
        // a test stops early.
        for (qint64 pid : started)
            Processes::terminate(pid, 1000);
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
        ServiceFixture::TearDown();
    }

    TempDir dir;
    QStringList log;   // warnings
    QStringList notes; // what was done
    // Process ids in the order of starting; the first test reads them by index.
    QList<qint64> started;
};

} // namespace

TEST_F(UninstallRemovalTest, RemovesARealInstallationAndNothingOutsideIt)
{
    // The installation: nested and hidden entries, a read-only file in a read-only folder, the program
    // and its action file, and a link to a folder outside that must survive.
    const QString app = dir.file("Firma Programme");
    dir.write("outside/keep.txt", "keep");
    dir.write("Firma Programme/uninstall", "program");
    dir.write("Firma Programme/daten/.versteckt", "x");
    dir.write("Firma Programme/daten/tief/tiefer/datei.txt", "x");
    dir.write("Firma Programme/nur lesen/datei.txt", "x");
    // An ordinary user cannot delete an entry from a folder without write permission, so removing
    // this one takes more than a plain unlink of each file.
    QFile::setPermissions(app + "/nur lesen/datei.txt", QFileDevice::ReadOwner);
    QFile::setPermissions(app + "/nur lesen", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::link(dir.file("outside"), app + "/daten/verweis");
    // Three lines reach too far and must be refused: the path that climbs out through "..",
    // %APPROOT% and %WINDOWS%. They stand before "deletepath %APPPATH%", which shows that a
    // refusal does not end the run. The line with "hkcu" in lower case must leave Software\Bleibt
    // standing without a warning; the line after it takes the value Wert from that key and also
    // tests the long root name and blanks around the comma.
    dir.write("Firma Programme/uninstall.ini",
              "name=Firma Sync\r\n"
              "[actions]\r\n"
              "terminate tamrix\r\n"
              "uninstallservice /iflastservice firma-agent\r\n"
              "deleteregistry HKCU\\Software\\Firma\r\n"
              "deleteregistry hkcu\\Software\\Bleibt\r\n"
              "deleteregistryvalue HKEY_CURRENT_USER\\Software\\Bleibt , Wert\r\n"
              "deleteregistryvalue HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run,FirmaSync\r\n"
              "deletefile %DESKTOP%\\Firma.desktop\r\n"
              "deletefile %PROGRAMS%\\Firma.desktop\r\n"
              "deletefile %APPPATH%\\..\\outside\\keep.txt\r\n"
              "deletepath %APPROOT%\r\n"
              "deletepath %WINDOWS%\r\n"
              "deletepath %APPPATH%\r\n");

    // Around it: shortcuts, registry, logon entries, a running program and a service.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString menu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // Andere.desktop is named by no action and has to survive beside the deleted Firma.desktop.
    for (const QString& file :
         QStringList{desktop + "/Firma.desktop", desktop + "/Andere.desktop", menu + "/Firma.desktop"}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The action names the parent key Software\Firma, so this value one level deeper checks that
    // the key goes with its subkeys.
    WriteText(HKEY_CURRENT_USER, "Software\\Firma\\Sync", "LogLevel", "2");
    WriteText(HKEY_CURRENT_USER, "Software\\Bleibt", "Wert", "weg");
    WriteText(HKEY_CURRENT_USER, "Software\\Bleibt", "Andere", "bleibt");
    WriteText(HKEY_CURRENT_USER, RunKey, "FirmaSync", "\"" + app + "/sync\" -systray");
    WriteText(HKEY_CURRENT_USER, RunKey, "Andere", "/usr/bin/true");
    // Index 0 runs from the installation and has to be ended by "terminate tamrix".
    started << startCopyOfSleep(app + "/tamrix");
    QDir().mkpath(dir.file("elsewhere"));
    started << startCopyOfSleep(dir.file("elsewhere/tamrix")); // not the installation's
    // The folder has to exist, or the later check that %WINDOWS% was left alone would prove
    // nothing.
    QDir().mkpath(SpecialFolders::windowsFolder());
    // This test registers no other service in the scratch registry, so /iflastservice lets the
    // action through; the next test shows the opposite.
    const QString unit = addUnit("firma-agent.service", "active");
    systemd->setStopReads("firma-agent.service", 2);

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    UninstallModule::Main({app + "/uninstall.ini"});
    // An ASSERT, because the lines below read both boxes by index.
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0].text, QString("Wollen Sie das Programm 'Firma Sync' wirklich entfernen?"));
    // The report names what stayed.
    EXPECT_TRUE(prompter.messages[1].text.startsWith(
        "Das Programm 'Firma Sync' wurde entfernt.\n\nNicht entfernt wurde (Gründe im Systemprotokoll):\n" +
        dir.file("outside/keep.txt")))
        << prompter.messages[1].text.toStdString();
    // Exclamation because something stayed; a report with nothing left over has the Information
    // icon.
    EXPECT_EQ(prompter.messages[1].icon, Prompter::Icon::Exclamation);

    EXPECT_FALSE(QFileInfo::exists(app));
    EXPECT_EQ(dir.read("outside/keep.txt"), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(desktop + "/Firma.desktop"));
    EXPECT_FALSE(QFileInfo::exists(menu + "/Firma.desktop"));
    EXPECT_TRUE(QFileInfo::exists(desktop + "/Andere.desktop"));
    EXPECT_TRUE(QFileInfo(SpecialFolders::windowsFolder()).isDir());

    EXPECT_TRUE(ListSubkeys(HKEY_CURRENT_USER, "Software\\Firma").isEmpty());
    EXPECT_FALSE(ListSubkeys(HKEY_CURRENT_USER, "Software").contains("Firma"));
    // Wert went and Andere stayed, so the key itself was not deleted.
    EXPECT_EQ(ListValues(HKEY_CURRENT_USER, "Software\\Bleibt"), QStringList({"Andere"}));
    EXPECT_EQ(ListValues(HKEY_CURRENT_USER, RunKey), QStringList({"Andere"}));
    EXPECT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/FirmaSync.desktop"));

    EXPECT_FALSE(Processes::isRunning(started[0]));
    EXPECT_TRUE(Processes::isRunning(started[1]));
    EXPECT_FALSE(QFileInfo::exists(unit));
    // The whole sequence is compared, so an extra, missing or reordered call fails: stopping comes
    // before disabling, and a reload ends it.
    EXPECT_EQ(systemd->calls(),
              QStringList({"Reload",
                           "StopUnit firma-agent.service replace",
                           "StopUnit firma-agent.service replace",
                           "DisableUnitFiles firma-agent.service",
                           "Reload"}));

    // Every process ended and every step on the service is in the system log.
    EXPECT_TRUE(notes.contains(QStringLiteral("Beendet: %1/tamrix (%2)").arg(app).arg(started[0])))
        << notes.join('\n').toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("Dienst firma-agent angehalten"))) << notes.join('\n').toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("Dienst firma-agent entfernt"))) << notes.join('\n').toStdString();

    // Exactly the three refusals, in the order of their lines in the action file; an unexpected
    // warning from any other action fails here.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(
        log[0].startsWith("Abgelehnt, außerhalb dessen, was gelöscht werden darf: " + dir.file("outside/keep.txt")));
    EXPECT_TRUE(log[1].endsWith("(deletepath %APPROOT%)"));
    EXPECT_EQ(log[2],
              "Abgelehnt, außerhalb dessen, was gelöscht werden darf: " + SpecialFolders::windowsFolder() +
                  " (deletepath %WINDOWS%)");
}

// One other entry under Software\vusk\Service is enough to hold back an action with
// /iflastservice: the unit file stays and systemd gets no call at all, not even a reload.
TEST_F(UninstallRemovalTest, ServiceActionsOnlyForTheLastInstallationWhenAsked)
{
    dir.write("app/uninstall.ini", "name=Firma\r\n[actions]\r\nuninstallservice /iflastservice firma-agent\r\n");
    const QString unit = addUnit("firma-agent.service", "inactive");
    WriteText(HKEY_LOCAL_MACHINE, "Software\\vusk\\Service\\Andere", "x", "y");
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    UninstallModule::Main({dir.file("app/uninstall.ini")});
    EXPECT_TRUE(QFileInfo::exists(unit));
    EXPECT_TRUE(systemd->calls().isEmpty());
    EXPECT_FALSE(UninstallModule::IsLastService());
}

// `cmake --install` puts the action file beside the programs; answered "Ja", it leaves the folder empty.
TEST_F(UninstallRemovalTest, TheInstalledActionFileRemovesWhatTheInstallPutThere)
{
    // Installs from the build folder into a scratch prefix, so the programs must have been built.
    // Output and errors are merged to make the message of a failed install complete.
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(CMAKE_PROGRAM, {"--install", BUILD_FOLDER, "--prefix", dir.file("prefix")});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
    const QString bin = dir.file("prefix/bin");
    QStringList installed = QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The exact content of the folder in name order; a program added to or dropped from the
    // install has to be changed here too.
    EXPECT_EQ(
        installed,
        QStringList({"autostart", "hilfe", "sync", "tamrix", "uninstall", "uninstall.ini", "vorlund", "vorlund.ini"}));
    QFile list(bin + "/vorlund.ini");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Each line of vorlund.ini that is not blank must name a file in the same folder; trimming
    // takes care of blanks and a CR at the line end.
    for (const QByteArray& name : list.readAll().split('\n')) {
        if (!name.trimmed().isEmpty()) {
            EXPECT_TRUE(QFileInfo(bin + '/' + QString::fromUtf8(name.trimmed())).isFile()) << name.constData();
        }
    }

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    EXPECT_EQ(UninstallModule::Main({bin + "/uninstall.ini"}), 0);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0].text, QString("Wollen Sie das Programm 'vusk Sync' wirklich entfernen?"));
    EXPECT_EQ(prompter.messages[1].text, QString("Das Programm 'vusk Sync' wurde entfernt."));
    // Hidden entries are listed too, so a forgotten dot file would show up.
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    // The system log says in German what there was nothing to do for.
    EXPECT_EQ(notes.filter("Nichts zu beenden"),
              QStringList({"Nichts zu beenden: sync läuft nicht",
                           "Nichts zu beenden: autostart läuft nicht",
                           "Nichts zu beenden: tamrix läuft nicht"}));
    EXPECT_TRUE(notes.contains("Dienst vusk-autostart.service: nicht eingerichtet")) << notes.join('\n').toStdString();
}

// The runner's unit stops by running the user's shutdown list: the uninstall stops it without that stop
// action, removes it, and leaves nothing of the override behind.
TEST_F(UninstallRemovalTest, TheRunnersUnitGoesWithoutRunningTheShutdownList)
{
    const QString app = dir.file("app");
    dir.write("app/uninstall.ini", "name=Firma\r\n[actions]\r\nuninstallservice vusk-autostart.service\r\n");
    const QString unit = unitFolder + "/vusk-autostart.service";
    QFile file(unit);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes the real unit text and not a made-up one, because the test depends on its ExecStop
    // line.
    file.write(RunnerUnit::text(app + "/autostart"));
    file.close();
    // The unit has to count as running, or there would be no stop that could set off the list.
    systemd->setActiveState("vusk-autostart.service", "active");
    // What a stop of the unit as it stands would run: the list.
    ASSERT_TRUE(RunnerUnit::text(app + "/autostart").contains("ExecStop="));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    EXPECT_EQ(UninstallModule::Main({app + "/uninstall.ini"}), 0);
    // No stop action ran although the unit went from active to inactive, which together show that
    // it was stopped with the list left out.
    EXPECT_EQ(systemd->stopActions(), QStringList());
    EXPECT_EQ(systemd->activeState("vusk-autostart.service"), "inactive");
    EXPECT_FALSE(QFileInfo::exists(unit));
    // The override's drop-in folder lies in the runtime folder, apart from the unit file, and so
    // needs a check of its own.
    EXPECT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/systemd/user/vusk-autostart.service.d"));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}
