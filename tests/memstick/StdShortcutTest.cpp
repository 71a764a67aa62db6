/*
 * Checks the launchers that CreateShortcut writes and the folder paths that GetSpecialFolder
 * returns. Launchers go into a temporary folder and are read back through DesktopEntry, so decoded
 * values are compared, not raw text. Refused calls must leave that folder empty.
 */
#include "programs/memstick/StdShortcut.h"
#include "platform/DesktopEntry.h"
#include "support/DesktopFileCheck.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(StdShortcut, WritesALauncherThatStartsTheTarget)
{
    TempDir dir;
    struct Case
    {
        QString target;
        QString folder;
        QString arguments;
        QString icon;
        QStringList started;
    };
    const Case cases[] = {
        {"/media/stick/sync/sync", "/media/stick/sync", "", "", {"/media/stick/sync/sync"}},
        {"/media/Mein Stick/sync/sync",
         "/media/Mein Stick/sync",
         "-systray \"/media/Mein Stick/a b.sync\" 100%",
         "/media/Mein Stick/sync/sync.png",
         {"/media/Mein Stick/sync/sync", "-systray", "/media/Mein Stick/a b.sync", "100%"}},
    };
    for (const Case& c : cases) {
        // Both cases use the same link, so the second call must replace the first launcher, whose
        // Exec differs.
        const QString link = dir.file("Tandrel MemoryStick.desktop");
        ASSERT_TRUE(StdShortcut::CreateShortcut(link, c.target, c.folder, c.arguments, c.icon, 0, 5));
        const auto keys = DesktopEntry::read(link);
        // Two layers are undone in order: string escapes first, then Exec quoting. In the second
        // case the quotes keep "a b.sync" in one argument, and 100% must come back with a single
        // percent sign, though Exec reserves that character for field codes.
        EXPECT_EQ(DesktopEntry::execArguments(DesktopEntry::unescape(keys.value("Exec"))), c.started);
        EXPECT_EQ(DesktopEntry::unescape(keys.value("Comment")), link);
        EXPECT_EQ(DesktopEntry::unescape(keys.value("Name")), QString("Tandrel MemoryStick"));
        EXPECT_EQ(keys.contains("Path"), !c.folder.isEmpty());
        EXPECT_EQ(DesktopEntry::unescape(keys.value("Path")), c.folder);
        // A missing key also reads as empty below, so only contains() shows that the first case
        // leaves Icon out.
        EXPECT_EQ(keys.contains("Icon"), !c.icon.isEmpty());
        EXPECT_EQ(DesktopEntry::unescape(keys.value("Icon")), c.icon);
        EXPECT_TRUE(QFileInfo(link).isExecutable());
        EXPECT_EQ(desktopFileProblems(link), QString());
    }
}

TEST(StdShortcut, EmptyLinkOrTargetWritesNothing)
{
    TempDir dir;
    EXPECT_FALSE(StdShortcut::CreateShortcut(dir.file("a.desktop"), "", "/x", "", "", 0, 1));
    EXPECT_FALSE(StdShortcut::CreateShortcut("", "/bin/true", "", "", "", 0, 1));
    // The parent folder does not exist and must not be created: the listing below would show it.
    EXPECT_FALSE(StdShortcut::CreateShortcut(dir.file("missing/b.desktop"), "/bin/true", "", "", "", 0, 1));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(StdShortcut, SpecialFoldersEndWithASeparator)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(StdShortcut::GetSpecialFolder(0, 0), desktop + "/");
    // With XDG_CONFIG_HOME unset the expected path would shrink to "/autostart/".
    EXPECT_EQ(StdShortcut::GetSpecialFolder(0, 0x07), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/");
    EXPECT_EQ(StdShortcut::GetSpecialFolder(0, 0x3f), QString());
    EXPECT_EQ(StdShortcut::GetSpecialFolder(0, -1), QString());
}
