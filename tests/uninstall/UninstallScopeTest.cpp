#include "platform/DriveTable.h"
#include "platform/EventLog.h"
#include "platform/RegistryStore.h"
#include "programs/uninstall/UninstallModule.h"
#include "support/PrivateMounts.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// The "Ja" answer of every deleting action, on a scratch tree: what the action names goes, and nothing
// beside it, above it, behind a link or behind a mount.
namespace {

class UninstallScopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        EventLog::setSink([this](const QString&, EventLog::Kind kind, const QString& text) {
            if (kind != EventLog::Kind::Information)
                refused << text;
        });
        home = QDir::homePath();
        app = dir.file("Firma Programme");
        dir.write("Firma Programme/a.txt", "a");
        dir.write("Firma Programme/b.txt", "b");
        dir.write("Firma Programme/sub/c.txt", "c");
        dir.write("outside/keep.txt", "keep");
        QFile::link(dir.file("outside"), app + "/link");
        for (const QString& file : QStringList{home + "/.ssh/id_ed25519", home + "/Documents/brief.txt"}) {
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override
    {
        EventLog::setSink({});
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    }

    // Runs the action file with the actions and answers "Ja"; the boxes shown.
    int uninstall(const QString& actions)
    {
        dir.write("Firma Programme/uninstall.ini", ("name=Firma\r\n[actions]\r\n" + actions + "\r\n").toUtf8());
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
        UninstallModule::Main({app + "/uninstall.ini"});
        EXPECT_TRUE(prompter.allUsed());
        report = prompter.messages.value(1).text;
        return prompter.messages.size();
    }

    TempDir dir;
    QString home;
    QString app;
    QStringList refused;
    QString report; // the last box: what was removed and what stayed
};

bool present(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

TEST_F(UninstallScopeTest, EachActionDeletesWhatItNamesAndNothingElse)
{
    struct Case
    {
        QString action;
        QStringList gone;
        bool refused;
    };
    // Every path of the tree, and what must stay unless a case names it.
    const QStringList tree = {app + "/a.txt",
                              app + "/b.txt",
                              app + "/sub/c.txt",
                              app + "/link",
                              dir.file("outside/keep.txt"),
                              home + "/.ssh/id_ed25519",
                              home + "/Documents/brief.txt"};
    const QList<Case> cases = {
        // an absolute path is a path, not an option
        {"deletefile " + app + "/a.txt", {app + "/a.txt"}, false},
        {"deletepath " + app + "/sub", {app + "/sub/c.txt"}, false},
        {"DeletePath " + app + "/link", {app + "/link"}, false}, // the link, not what it points to
        {"deletefile " + app + "/link/keep.txt", {}, true},
        {"deletefile " + dir.file("outside/keep.txt"), {}, true},
        {"deletepath " + dir.file("outside"), {}, true},
        {"deletepath " + dir.path(), {}, true}, // above the installation
        {"deletepath /", {}, true},
        {"deletepath " + app + "/../outside", {}, true},
        {"deletefile %APPPATH%\\b.txt", {app + "/b.txt"}, false},
        {"deletepath %APPPATH%", {app + "/a.txt", app + "/b.txt", app + "/sub/c.txt", app + "/link"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        SetUp();
        refused.clear();
        EXPECT_EQ(uninstall(c.action), 2);
        for (const QString& path : tree)
            EXPECT_EQ(present(path), !c.gone.contains(path)) << path.toStdString();
        EXPECT_EQ(refused.size(), c.refused ? 1 : 0) << refused.join("\n").toStdString();
        if (c.refused && !refused.isEmpty()) {
            EXPECT_TRUE(refused.first().startsWith("Abgelehnt, außerhalb dessen, was gelöscht werden darf"))
                << refused.first().toStdString();
        }
        EXPECT_EQ(report.contains("Nicht entfernt wurde"), c.refused) << report.toStdString();
        // the installation folder goes only when the action names it
        EXPECT_EQ(QFileInfo::exists(app), c.action != "deletepath %APPPATH%");
    }
}

TEST_F(UninstallScopeTest, ADesktopThatIsTheHomeFolderGivesNoRoom)
{
    // What xdg-user-dirs writes for a removed desktop folder.
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/\"\n");
    dirs.close();
    EXPECT_EQ(uninstall("deletepath %DESKTOP%\\.ssh\r\n"
                        "deletepath %DESKTOP%\\Documents\r\n"
                        "deletefile %DESKTOP%\\Documents\\brief.txt\r\n"
                        "deletefile %DESKTOP%\\Firma.desktop"),
              2);
    EXPECT_TRUE(QFileInfo::exists(home + "/.ssh/id_ed25519"));
    EXPECT_TRUE(QFileInfo::exists(home + "/Documents/brief.txt"));
    // Firma.desktop was never there: nothing to refuse, nothing left.
    EXPECT_EQ(refused.size(), 3) << refused.join("\n").toStdString();
    EXPECT_EQ(refused.filter("Firma.desktop"), QStringList());
}

// A drive letter this computer has no place for: nothing is deleted, and the line is named as left.
TEST_F(UninstallScopeTest, APathOnADriveThatIsNotHereIsNamedAsLeft)
{
    if (!DriveTable::mountPoint(u'Z').isEmpty())
        GTEST_SKIP() << "this computer has a drive Z:";
    EXPECT_EQ(uninstall("deletefile Z:\\Firma\\a.txt\r\ndeletepath Z:\\Firma"), 2);
    EXPECT_EQ(refused,
              QStringList({"Übersprungen, das Laufwerk ist hier nicht zu finden: deletefile Z:\\Firma\\a.txt",
                           "Übersprungen, das Laufwerk ist hier nicht zu finden: deletepath Z:\\Firma"}));
    EXPECT_TRUE(report.contains("Nicht entfernt wurde")) << report.toStdString();
    EXPECT_TRUE(report.contains("Z:\\Firma\\a.txt")) << report.toStdString();
    EXPECT_TRUE(QFileInfo::exists(app + "/a.txt"));
}

TEST_F(UninstallScopeTest, NeverCrossesABindMountInsideTheInstallation)
{
    // Another folder of the same disk shown inside the installation: same device, another mount.
    PrivateMounts mounts;
    QDir().mkpath(app + "/daten/eingehängt");
    if (!mounts.bind(dir.file("outside"), app + "/daten/eingehängt"))
        GTEST_SKIP() << mounts.reason().toStdString();
    ASSERT_TRUE(QFileInfo::exists(app + "/daten/eingehängt/keep.txt"));

    EXPECT_EQ(uninstall("deletefile %APPPATH%\\daten\\eingehängt\\keep.txt\r\n"
                        "deletepath %APPPATH%\\daten\\eingehängt\r\n"
                        "deletepath %APPPATH%"),
              2);
    EXPECT_EQ(dir.read("outside/keep.txt"), QByteArray("keep"));
    // The rest of the installation went; the mount point and the folders above it stay, and the log
    // names what was left and why.
    EXPECT_FALSE(present(app + "/a.txt"));
    EXPECT_FALSE(present(app + "/sub"));
    EXPECT_TRUE(QFileInfo::exists(app + "/daten/eingehängt/keep.txt"));
    EXPECT_EQ(refused.size(), 3) << refused.join("\n").toStdString();
    EXPECT_TRUE(refused.join("\n").contains("Geblieben: " + app +
                                            "/daten/eingehängt: ein anderes eingehängtes Dateisystem, nicht betreten"))
        << refused.join("\n").toStdString();
    // The last box names each thing that stayed once, though two actions met the mount point.
    QStringList listed = report.section(QStringLiteral("(Gründe im Systemprotokoll):\n"), 1).split('\n');
    EXPECT_TRUE(listed.contains(app + "/daten/eingehängt")) << report.toStdString();
    EXPECT_EQ(listed.removeDuplicates(), 0) << report.toStdString();
}
