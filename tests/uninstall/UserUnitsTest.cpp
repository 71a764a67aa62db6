// As root the uninstaller finds the runner's unit of the installation it removes in the unit folder of each
// user who ran the runner, and stops and removes it there, through that user's own manager.
#include "ServiceFixture.h"
#include "platform/EventLog.h"
#include "platform/RegistryStore.h"
#include "platform/RunnerUnit.h"
#include "programs/uninstall/UninstallModule.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class UserUnitsTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root reaches other users' units";
        ServiceFixture::SetUp();
        // Root's own manager: the system one, which knows no unit of that name.
        qputenv("VUSK_SERVICE_SCOPE", "system");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("VUSK_SYSTEM_UNIT_FOLDER", unitFolder.toUtf8());
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        EventLog::setSink([this](const QString&, EventLog::Kind kind, const QString& text) {
            (kind == EventLog::Kind::Warning ? log : notes) << text;
        });
        // The users reach their stand-in manager: a folder each of them may enter.
        QFile::setPermissions(dir.path(),
                              QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        const QString systemctl = dir.write("bin/systemctl",
                                            "#!/bin/sh\necho \"$(id -u) $XDG_RUNTIME_DIR $*\" >> \"$(dirname "
                                            "\"$0\")/calls/log\"\n");
        QDir().mkpath(dir.file("bin/calls"));
        QFile::setPermissions(dir.file("bin/calls"), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(dir.file("bin"), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(systemctl, QFileDevice::Permissions(0x7755));
        qputenv("VUSK_SYSTEMCTL", systemctl.toUtf8());
        qputenv("VUSK_PASSWD", dir.file("passwd").toUtf8());
    }
    void TearDown() override
    {
        EventLog::setSink({});
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
        ServiceFixture::TearDown();
    }

    // A user's unit folder with a unit of that text, enabled as `systemctl --user enable` enables it.
    QString userUnit(const QString& user, const QByteArray& text)
    {
        const QString file = dir.write("home/" + user + "/.config/systemd/user/vusk-autostart.service", text);
        const QString wants = dir.file("home/" + user + "/.config/systemd/user/default.target.wants");
        QDir().mkpath(wants);
        QFile::link("../vusk-autostart.service", wants + "/vusk-autostart.service");
        return file;
    }

    TempDir dir;
    QStringList log;
    QStringList notes;
};

} // namespace

TEST_F(UserUnitsTest, RootStopsAndRemovesTheRunnerUnitOfThisInstallationForItsUser)
{
    const QString app = dir.file("opt/vusk Sync/bin");
    dir.write("opt/vusk Sync/bin/uninstall.ini",
              "name=vusk Sync\r\n[actions]\r\nuninstallservice vusk-autostart.service\r\n");
    dir.write("passwd",
              ("anna:x:4242:4242::" + dir.file("home/anna") + ":/bin/sh\n" +   //
               "bert:x:4243:4243::" + dir.file("home/bert") + ":/bin/sh\n" +   //
               "carla:x:4244:4244::" + dir.file("home/carla") + ":/bin/sh\n" + //
               "dora:x:4245:4245::" + dir.file("home/dora") + ":/bin/sh\n" +   //
               "emil:x:4246:4246::" + dir.file("home/emil") + ":/bin/sh\n" +   //
               "frida:x:4247:4247::" + dir.file("home/frida") + ":/bin/sh\n")
                  .toUtf8());
    const QString anna = userUnit("anna", RunnerUnit::text(app + "/autostart"));
    // Another installation's runner, a unit the user wrote by hand, and a user without one.
    const QString bert = userUnit("bert", RunnerUnit::text("/opt/andere/autostart"));
    const QString carla = userUnit("carla", "[Service]\nExecStop=\"" + app.toUtf8() + "/autostart\" -shutdown\n");
    // Units of this installation reached only through a link out of the user's folder: the unit file
    // itself a link, and the whole settings folder a link. Neither they nor what they point to go.
    const QString elsewhere = dir.write("elsewhere/vusk-autostart.service", RunnerUnit::text(app + "/autostart"));
    QDir().mkpath(dir.file("home/emil/.config/systemd/user"));
    QFile::link(elsewhere, dir.file("home/emil/.config/systemd/user/vusk-autostart.service"));
    dir.write("elsewhere/config/systemd/user/vusk-autostart.service", RunnerUnit::text(app + "/autostart"));
    QDir().mkpath(dir.file("home/frida"));
    QFile::link(dir.file("elsewhere/config"), dir.file("home/frida/.config"));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    EXPECT_EQ(UninstallModule::Main({app + "/uninstall.ini"}), 0);

    EXPECT_FALSE(QFileInfo::exists(anna));
    EXPECT_FALSE(
        QFileInfo(dir.file("home/anna/.config/systemd/user/default.target.wants/vusk-autostart.service")).isSymLink());
    for (const QString& kept : {bert, carla}) {
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
        EXPECT_TRUE(QFileInfo(QFileInfo(kept).path() + "/default.target.wants/vusk-autostart.service").isSymLink());
    }
    EXPECT_TRUE(QFileInfo(dir.file("home/emil/.config/systemd/user/vusk-autostart.service")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file("home/frida/.config")).isSymLink());
    EXPECT_EQ(dir.read("elsewhere/vusk-autostart.service"), RunnerUnit::text(app + "/autostart"));
    EXPECT_EQ(dir.read("elsewhere/config/systemd/user/vusk-autostart.service"), RunnerUnit::text(app + "/autostart"));
    // Stopped by anna's own manager, as anna.
    EXPECT_EQ(dir.read("bin/calls/log"),
              "4242 /run/user/4242 --user stop vusk-autostart.service\n"
              "4242 /run/user/4242 --user daemon-reload\n");
    EXPECT_EQ(notes.filter("vusk-autostart"),
              QStringList({"Dienst vusk-autostart.service des Benutzers anna angehalten und entfernt"}));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

// The user's own stop of the unit swaps a folder of its unit folder for a link to a folder outside the
// home holding files of the same names: root deletes nothing there, and the run says what it left.
TEST_F(UserUnitsTest, AFolderOfTheUserSwappedForALinkLeadsNowhere)
{
    const char* swaps[] = {".config/systemd/user", ".config", ".config/systemd/user/default.target.wants"};
    for (int i = 0; i < 3; ++i) {
        const QString swapped(swaps[i]);
        SCOPED_TRACE(swapped.toStdString());
        const QString c = QString("c%1/").arg(i);
        const QString user = QString("anna%1").arg(i);
        const QString app = dir.file(c + "opt/vusk Sync/bin");
        dir.write(c + "opt/vusk Sync/bin/uninstall.ini",
                  "name=vusk Sync\r\n[actions]\r\nuninstallservice vusk-autostart.service\r\n");
        const QString home = dir.file("home/" + user);
        dir.write("passwd", ("anna:x:4242:4242::" + home + ":/bin/sh\n").toUtf8());
        userUnit(user, RunnerUnit::text(app + "/autostart"));
        // Outside: the system's own files and links where each swapped folder leads.
        const QString outside = dir.file(c + "outside");
        const QString file = dir.write(c + "outside/systemd/user/vusk-autostart.service", "system");
        QDir().mkpath(outside + "/systemd/user/default.target.wants");
        QDir().mkpath(outside + "/wants");
        const QStringList links = {outside + "/systemd/user/default.target.wants/vusk-autostart.service",
                                   outside + "/wants/vusk-autostart.service"};
        for (const QString& link : links)
            ASSERT_TRUE(QFile::link(file, link));
        const QString target = outside + (swapped == ".config"       ? ""
                                          : swapped.endsWith("user") ? "/systemd/user"
                                                                     : "/wants");
        QProcess::execute("chown", {"-R", "4242:4242", home});
        const QString systemctl =
            dir.write("bin/systemctl",
                      ("#!/bin/sh\ncase \"$*\" in *stop*) mv '" + home + "/" + swapped + "' '" + home + "/" + swapped +
                       ".away' && ln -s '" + target + "' '" + home + "/" + swapped + "';; esac\n")
                          .toUtf8());
        QFile::setPermissions(systemctl, QFileDevice::Permissions(0x7755));
        log.clear();

        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
        EXPECT_EQ(UninstallModule::Main({app + "/uninstall.ini"}), 1);
        ASSERT_TRUE(QFileInfo(home + "/" + swapped).isSymLink()) << "the user's stop did not swap";
        EXPECT_EQ(dir.read(c + "outside/systemd/user/vusk-autostart.service"), "system");
        for (const QString& link : links)
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log.first().startsWith("Dienst vusk-autostart.service des Benutzers anna: nicht gelöscht: " +
                                           QFileInfo(home).canonicalFilePath()))
            << log.first().toStdString();
        EXPECT_TRUE(log.first().contains("Verweis")) << log.first().toStdString();
        EXPECT_TRUE(prompter.messages.value(1).text.contains("Dienst vusk-autostart.service"));
    }
}

// The user's stop may take minutes in the user's hands: a unit file the user replaced or rewrote meanwhile is
// the user's own now and stays, named; the rest of the removal goes on.
TEST_F(UserUnitsTest, AUnitTheUserChangedDuringTheStopStays)
{
    const char* changes[] = {"printf 'own' > \"$f.new\" && mv \"$f.new\" \"$f\"", "printf '# own' >> \"$f\""};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(changes[i]);
        const QString c = QString("u%1/").arg(i);
        const QString user = QString("berta%1").arg(i);
        const QString app = dir.file(c + "opt/vusk Sync/bin");
        dir.write(c + "opt/vusk Sync/bin/uninstall.ini",
                  "name=vusk Sync\r\n[actions]\r\nuninstallservice vusk-autostart.service\r\n");
        const QString home = dir.file("home/" + user);
        dir.write("passwd", ("berta:x:4243:4243::" + home + ":/bin/sh\n").toUtf8());
        const QString unit = userUnit(user, RunnerUnit::text(app + "/autostart"));
        QProcess::execute("chown", {"-R", "4243:4243", home});
        const QString systemctl =
            dir.write("bin/systemctl",
                      ("#!/bin/sh\nf='" + unit + "'\ncase \"$*\" in *stop*) " + changes[i] + ";; esac\n").toUtf8());
        QFile::setPermissions(systemctl, QFileDevice::Permissions(0x7755));
        log.clear();
        const QByteArray before = dir.read("home/" + user + "/.config/systemd/user/vusk-autostart.service");

        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
        EXPECT_EQ(UninstallModule::Main({app + "/uninstall.ini"}), 1);
        QFile changed(unit);
        const QByteArray after = changed.open(QIODevice::ReadOnly) ? changed.readAll() : QByteArray();
        EXPECT_TRUE(QFileInfo::exists(unit));
        EXPECT_NE(after, before) << "the user's stop did not change the unit";
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log.first().contains("seit der Prüfung geändert oder ersetzt, bleibt"))
            << log.first().toStdString();
        EXPECT_FALSE(QFileInfo(home + "/.config/systemd/user/default.target.wants/vusk-autostart.service").isSymLink());
    }
}

// The runner's unit names the runner by its real path, while the installation may be reached through a
// link; and users sharing one home share its one unit, which goes once.
TEST_F(UserUnitsTest, FindsTheUnitThroughALinkedInstallationAndRemovesASharedOneOnce)
{
    const QString real = dir.file("opt/vusk Sync/bin");
    dir.write("opt/vusk Sync/bin/uninstall.ini",
              "name=vusk Sync\r\n[actions]\r\nuninstallservice vusk-autostart.service\r\n");
    QFile::link(dir.file("opt"), dir.file("programme"));
    const QString app = dir.file("programme/vusk Sync/bin");
    dir.write("passwd",
              ("anna:x:4242:4242::" + dir.file("home/anna") + ":/bin/sh\n" + //
               "anna2:x:4243:4242::" + dir.file("home/anna") + "/:/bin/sh\n")
                  .toUtf8());
    const QString unit = userUnit("anna", RunnerUnit::text(real + "/autostart"));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    EXPECT_EQ(UninstallModule::Main({app + "/uninstall.ini"}), 0);
    EXPECT_FALSE(QFileInfo::exists(unit));
    EXPECT_EQ(dir.read("bin/calls/log"),
              "4242 /run/user/4242 --user stop vusk-autostart.service\n"
              "4242 /run/user/4242 --user daemon-reload\n");
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}
