/*
 * Exercises the directory variables of SyncDocument: names such as $Daten that stand for a folder
 * in item paths. SetDir and SetDirs define them, ExtendFile replaces a leading variable by its
 * folder, and CompactFile does the reverse. A variable missing from the document is looked up in
 * the ini file and the settings, and if asking is allowed in a dialog, whose answer is kept. The
 * fixture gives each test a fresh document and ini path and clears the saved settings, which
 * outlive a document.
 */
#include "ScriptedSyncDialogs.h"
#include "base/StdModulFiles.h"
#include "base/TextFile.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Each test has an ini file of its own; variables saved to the settings are removed afterwards.
class DirectoryVariables : public ::testing::Test
{
protected:
    // IniFilePath is shared by the whole program, so TearDown has to empty it again.
    void SetUp() override { IniFilePath = dir.file(QStringLiteral("sync.ini")); }
    void TearDown() override
    {
        // Saving an empty value removes the entry. "Refused" is listed although its test expects
        // nothing to be stored, so a failing run leaves no trace for the next one.
        for (const char* name : {"RegVar", "Asked", "Refused"})
            vuskSyncModule::SaveSetting(QStringLiteral("Path"), QString::fromLatin1(name), QString());
        IniFilePath.clear();
    }
    QStringList names() const
    {
        QStringList result;
        // Positions count from 1 to CountDir() inclusive; 0 and anything past the end give an
        // empty name.
        for (qint32 i = 1; i <= doc.CountDir(); ++i)
            result << doc.GetDirKey(i);
        return result;
    }

    TempDir dir;
    SyncDocument doc;
};

TEST_F(DirectoryVariables, DefiningReplacingAndRemoving)
{
    // A trailing separator is taken off, so "/srv/daten/" reads back as "/srv/daten". A bare drive
    // is the exception and gains one: "E:" becomes "E:\". Names are found whatever their case.
    doc.SetDir(QStringLiteral("Daten"), QStringLiteral("/srv/daten/"));
    doc.SetDir(QStringLiteral("Stick"), QStringLiteral("E:"));
    doc.SetDir(QStringLiteral("Win"), QStringLiteral("D:\\Win\\"));
    EXPECT_EQ(names(), (QStringList{"Daten", "Stick", "Win"}));
    EXPECT_EQ(doc.GetDir(QStringLiteral("DATEN")), QStringLiteral("/srv/daten"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("stick")), QStringLiteral("E:\\"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Win")), QStringLiteral("D:\\Win"));

    // Defining a name again in another case replaces the old entry instead of adding a second one.
    // The entry moves to the end and takes the new spelling.
    doc.SetDir(QStringLiteral("DATEN"), QStringLiteral("/other"));
    EXPECT_EQ(names(), (QStringList{"Stick", "Win", "DATEN"}));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Daten")), QStringLiteral("/other"));

    // An empty folder removes the variable.
    doc.SetDir(QStringLiteral("stick"), QString());
    EXPECT_EQ(names(), (QStringList{"Win", "DATEN"}));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Stick")), QString());
    EXPECT_EQ(doc.GetDirKey(0), QString());
    // Two variables are left, so 3 is the first position past the end.
    EXPECT_EQ(doc.GetDirKey(3), QString());
    doc.ClearDir();
    EXPECT_EQ(doc.CountDir(), 0);
}

TEST_F(DirectoryVariables, BuiltInFoldersUnlessDefined)
{
    const QString windows = StdModul::RemoveSeparator(StdModul::WindowsFolder());
    EXPECT_EQ(doc.GetDir(QStringLiteral("WinDir")), windows);
    EXPECT_EQ(doc.GetDir(QStringLiteral("WinSysDir")), StdModul::RemoveSeparator(StdModul::SystemFolder()));
    EXPECT_EQ(doc.GetDir(QStringLiteral("windir")), QString()); // exact name only
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$WinDir\\x"), false),
              StdModul::AddSeparator(windows) + QStringLiteral("x"));
    // A definition in the document goes before the built-in folder; removing it below brings the
    // built-in one back.
    doc.SetDir(QStringLiteral("WinDir"), QStringLiteral("/mine"));
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$WinDir\\x"), false), QStringLiteral("/mine/x"));
    doc.SetDir(QStringLiteral("WinDir"), QString());
    EXPECT_EQ(doc.GetDir(QStringLiteral("WinDir")), windows);
}

TEST_F(DirectoryVariables, Expanding)
{
    doc.SetDir(QStringLiteral("Daten"), QStringLiteral("C:\\Eigene Dateien"));
    doc.SetDir(QStringLiteral("Home"), QStringLiteral("/home/u"));
    struct Case
    {
        const char* path;
        const char* expanded;
    };
    // The folder decides the separators of the result: "$home\docs\a.txt" gets slashes because
    // /home/u has them, while a folder on C: keeps backslashes. A variable standing alone gives
    // its folder with a separator at the end. The repeated rows switch between two variables, so a
    // folder remembered from the previous call would show.
    const Case cases[] = {
        {"/plain/path.txt", "/plain/path.txt"},
        {"$Daten\\x\\y.doc", "C:\\Eigene Dateien\\x\\y.doc"},
        {"$Daten", "C:\\Eigene Dateien\\"},
        {"$home\\docs\\a.txt", "/home/u/docs/a.txt"}, // stored form becomes the local form
        {"$Home/docs/a.txt", "/home/u/docs/a.txt"},
        {"$Home", "/home/u/"},
        {"$Home\\x\\y", "/home/u/x/y"}, // one variable after another, and again after another one
        {"$Daten\\z", "C:\\Eigene Dateien\\z"},
        {"$Daten\\z", "C:\\Eigene Dateien\\z"},
        {"$Home\\x\\y", "/home/u/x/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.ExtendFile(QString::fromUtf8(c.path), false), QString::fromUtf8(c.expanded)) << c.path;
    // A variable's new folder counts from the next file on.
    doc.SetDir(QStringLiteral("Home"), QStringLiteral("C:\\Home"));
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Home\\x\\y"), false), QStringLiteral("C:\\Home\\x\\y"));
    doc.ClearDir();
    // Neither the document nor anything remembered from the call before may still supply the
    // folder.
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Home\\x\\y"), false), QString());
}

TEST_F(DirectoryVariables, IniAndSettingsDefineVariablesForTheWholeInstallation)
{
    // RegVar goes into the settings and IniVar into the ini file, so both sources are covered
    // without the document defining either.
    ASSERT_TRUE(TextFile::write(IniFilePath, QStringLiteral("[Path]\r\nIniVar=/srv/ini\r\n")));
    vuskSyncModule::SaveSetting(QStringLiteral("Path"), QStringLiteral("RegVar"), QStringLiteral("/srv/reg"));
    EXPECT_TRUE(doc.IsDefinedVar(QStringLiteral("/no/variable")));
    EXPECT_TRUE(doc.IsDefinedVar(QStringLiteral("$IniVar\\a")));
    EXPECT_TRUE(doc.IsDefinedVar(QStringLiteral("$RegVar")));
    EXPECT_FALSE(doc.IsDefinedVar(QStringLiteral("$Nowhere\\a")));
    EXPECT_EQ(doc.CountDir(), 0); // a test stores nothing

    // Adding an item that names a variable does not define it; the ExtendFile calls below do.
    const auto top = doc.AddItem(QStringLiteral("File"), QStringLiteral("$IniVar\\a.txt"), QString(), QString());
    EXPECT_EQ(doc.CountDir(), 0);
    EXPECT_EQ(doc.ExtendFile(top->FullFilename(), false), QStringLiteral("/srv/ini/a.txt"));
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$RegVar\\b"), false), QStringLiteral("/srv/reg/b"));
    // Expanding took both into the configuration; the one a top-level item names is the one written.
    EXPECT_EQ(names(), (QStringList{"IniVar", "RegVar"}));
    // Usage is judged by the top-level items and ignores case. $RegVar was expanded but no item
    // names it, so it does not count as used.
    EXPECT_TRUE(doc.IsDirUsed(QStringLiteral("inivar")));
    EXPECT_FALSE(doc.IsDirUsed(QStringLiteral("RegVar")));
}

TEST_F(DirectoryVariables, ItemsTakenOverFromTheIndexDoNotUseAVariable)
{
    const auto top = doc.AddItem(QStringLiteral("File"), QStringLiteral("$Daten\\a.txt"), QString(), QString());
    // The flag is set on the parent of the item, and it decides: below a parent marked New the
    // item's variable is not counted. Daten is never defined here, which shows that IsDirUsed
    // looks at the items and not at the definitions.
    top->Parent()->flags = SyncItemFlag::New;
    EXPECT_FALSE(doc.IsDirUsed(QStringLiteral("Daten")));
    top->Parent()->flags = SyncItemFlag::AboveScan;
    EXPECT_TRUE(doc.IsDirUsed(QStringLiteral("Daten")));
}

TEST_F(DirectoryVariables, UndefinedWithoutAskingGivesNothingAndStoresNothing)
{
    // The false argument forbids the question, so an unknown variable yields an empty path and
    // leaves both the document and the settings as they were.
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Nowhere\\a.txt"), false), QString());
    EXPECT_EQ(doc.CountDir(), 0);
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Nowhere"), QString()), QString());
}

TEST_F(DirectoryVariables, AskingForAnUndefinedVariable)
{
    ScriptedSyncDialogs dialogs;
    dialogs.answerEditItem = [](SyncEditItemFields& f) {
        // The "*" tag stands for an accepted dialog; without it the path would be ignored.
        f.TextVar = QStringLiteral("/chosen/place");
        f.Tag = QStringLiteral("*");
    };
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Asked\\a.txt"), true), QStringLiteral("/chosen/place/a.txt"));
    ASSERT_EQ(dialogs.shownEditItems.size(), 1);
    const SyncEditItemFields& shown = dialogs.shownEditItems.first();
    EXPECT_EQ(shown.LabelFile, QStringLiteral("<Asked>"));
    EXPECT_EQ(shown.Label1, QStringLiteral("Pfad:"));
    EXPECT_EQ(shown.LabelVar, QStringLiteral("Bitte geben Sie das Zielverzeichnis für <Asked> an:"));
    // The suggestion is the home folder plus the variable's name.
    EXPECT_EQ(shown.TextVar, QDir::homePath() + QStringLiteral("/Asked"));
    EXPECT_TRUE(shown.TextVarEnabled);
    EXPECT_FALSE(shown.Label2Visible);
    EXPECT_FALSE(shown.LabelVersion0Visible);
    EXPECT_FALSE(shown.vuskButton1Visible);
    EXPECT_EQ(shown.vuskFileSelect1Height, 4600);
    EXPECT_EQ(doc.GetDir(QStringLiteral("Asked")), QStringLiteral("/chosen/place"));
    // The answer goes into the settings as well as the document, so other configurations find it.
    // TearDown therefore has to remove "Asked".
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Asked"), QString()),
              QStringLiteral("/chosen/place"));
    // Asked once: the answer holds from now on.
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Asked"), true), QStringLiteral("/chosen/place/"));
    EXPECT_EQ(dialogs.shownEditItems.size(), 1);
}

TEST_F(DirectoryVariables, ACancelledQuestionPassesTheItemOverAndDefinesNothing)
{
    ScriptedSyncDialogs dialogs;
    // An empty tag is a cancelled dialog.
    dialogs.answerEditItem = [](SyncEditItemFields& f) { f.Tag.clear(); };
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Refused\\x"), true), QString());
    // The refusal is remembered for the variable, not for the path: another file below $Refused is
    // passed over without a second question.
    EXPECT_EQ(doc.ExtendFile(QStringLiteral("$Refused\\y"), true), QString());
    EXPECT_EQ(dialogs.shownEditItems.size(), 1);
    EXPECT_EQ(doc.GetDir(QStringLiteral("Refused")), QString());
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Refused"), QString()), QString());
}

TEST_F(DirectoryVariables, CompactingTakesTheLongestFolder)
{
    doc.SetDir(QStringLiteral("Dat"), QStringLiteral("D:\\Dat"));
    doc.SetDir(QStringLiteral("Daten"), QStringLiteral("D:\\Daten"));
    doc.SetDir(QStringLiteral("Drive"), QStringLiteral("C:"));
    doc.SetDir(QStringLiteral("Root"), QStringLiteral("/"));
    doc.SetDir(QStringLiteral("Home"), QStringLiteral("/home/u"));
    struct Case
    {
        const char* path;
        const char* compact;
    };
    // A folder matches whole path parts only, whatever the case of a drive path. "D:\Datei.txt"
    // begins with the letters of D:\Dat but does not lie below it, so it stays.
    // "/home/user2/a.txt" is not below /home/u, which leaves $Root as the only match, while
    // "/home/u/docs/a.txt" takes $Home because that folder is longer than "/".
    const Case cases[] = {
        {"D:\\Daten\\a.txt", "$Daten\\a.txt"},
        {"d:\\daten", "$Daten"},
        {"D:\\Datei.txt", "D:\\Datei.txt"},
        {"D:\\Dat\\x", "$Dat\\x"},
        {"C:\\x.txt", "$Drive\\x.txt"},
        {"/home/u/docs/a.txt", "$Home/docs/a.txt"},
        {"/home/user2/a.txt", "$Root/home/user2/a.txt"},
        {"relative/a.txt", "relative/a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.CompactFile(QString::fromUtf8(c.path)), QString::fromUtf8(c.compact)) << c.path;
}

TEST_F(DirectoryVariables, FindExpandsEachItem)
{
    doc.SetDir(QStringLiteral("Daten"), QStringLiteral("/srv/d"));
    doc.AddItem(QStringLiteral("File"), QStringLiteral("$Daten\\x\\a.txt"), QString(), QString());
    // The argument is a full path while the item is stored with its variable, so a match needs the
    // item expanded first.
    EXPECT_TRUE(doc.Find(QStringLiteral("File"), QStringLiteral("/srv/d/x/a.txt")));
    EXPECT_FALSE(doc.Find(QStringLiteral("Path"), QStringLiteral("/srv/d/x/a.txt")));
    // A file item also answers for the folder it lies in, here /srv/d/x, but not as a "Path" for
    // its own name.
    EXPECT_TRUE(doc.Find(QStringLiteral("Path"), QStringLiteral("/srv/d/x")));
}

} // namespace

// The value of "-var" as the checker reads its names and as the run sets its folders: one reading. A value
// that does not begin with a pair sets nothing (it used to remove or invent a variable named like it).
TEST_F(DirectoryVariables, VarValueSetsItsPairsOrNothing)
{
    struct Case
    {
        const char* value;
        bool pairs;
        QStringList names; // after the value is set on a configuration with Docs=/srv/docs
        QStringList folders;
    };
    // A comma starts a new pair only if a name and "=" follow. In "Docs=/a,b,/c" no later part has
    // a "=", so all of it is one folder. In "A=/x,C:\w=1,/y=2" the parts do have one, but "C:\w"
    // and "/y" are no names, so they stay in the folder of A. "Docs=" is a valid pair with an
    // empty folder and removes Docs.
    const QList<Case> cases{
        {"Docs=/a", true, {"Docs"}, {"/a"}},
        {"Docs=/a,b,/c", true, {"Docs"}, {"/a,b,/c"}},
        {"A=/x,B=/y", true, {"Docs", "A", "B"}, {"/srv/docs", "/x", "/y"}},
        {"A=/x=y", true, {"Docs", "A"}, {"/srv/docs", "/x=y"}},
        {"A=/x,C:\\w=1,/y=2", true, {"Docs", "A"}, {"/srv/docs", "/x,C:\\w=1,/y=2"}},
        {"Docs=", true, {}, {}},
        {"Docs", false, {"Docs"}, {"/srv/docs"}},
        {"=x,A=/a", false, {"Docs"}, {"/srv/docs"}},
        {"/a,Docs=/b", false, {"Docs"}, {"/srv/docs"}},
        {"", false, {"Docs"}, {"/srv/docs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QList<std::pair<QString, QString>> pairs;
        // The result and the filled list have to agree: pairs are handed out exactly when the
        // value begins with one.
        EXPECT_EQ(SyncDocument::DirPairs(QString::fromUtf8(c.value), pairs), c.pairs);
        EXPECT_EQ(pairs.isEmpty(), !c.pairs);
        // Every row starts again from Docs alone, so the expected names do not depend on the rows
        // before.
        doc.ClearDir();
        doc.SetDir(QStringLiteral("Docs"), QStringLiteral("/srv/docs"));
        doc.SetDirs(QString::fromUtf8(c.value));
        EXPECT_EQ(names(), c.names);
        QStringList folders;
        for (const QString& name : names())
            folders << doc.GetDir(name);
        EXPECT_EQ(folders, c.folders);
    }
}
