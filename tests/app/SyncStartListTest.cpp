// The start list: its entries in memory and in index.dat, their order, flags and use record, the old list
// of the ini file, and the file-manager verbs of the actions in the registry and as desktop entries.
#include "AppFixture.h"

#include "app/SyncStartList.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/DesktopEntry.h"

#include <QRegularExpression>

namespace {

// A configuration folder of its own and a data home for the desktop entries.
struct ListWorld
{
    // Has to stay the first member: members are initialised in the order they are declared, and
    // data already asks world for its root folder.
    AppWorld world;
    QString data = world.root.file(QStringLiteral("data")) + QLatin1Char('/');
    // Read while the members are initialised, so before the constructor body puts its own value
    // into the variable.
    QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");

    // Create this before the first SyncStartList of a test, so that path, ID and data home are in
    // place when the list works with them.
    ListWorld()
    {
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), data);
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), QStringLiteral("{1D}"));
        qputenv("XDG_DATA_HOME", world.root.file(QStringLiteral("share")).toUtf8());
    }
    // A variable that was not set before comes back as an empty one, which the XDG rules treat the
    // same way.
    ~ListWorld() { qputenv("XDG_DATA_HOME", dataHomeBefore); }

    // Splitting a text that ends with CR LF leaves one empty part behind: "a\r\nb\r\n" gives "a",
    // "b" and "". That last part is checked and taken off, so the result has one element per
    // entry, and an empty text gives an empty list.
    static QStringList fileLines()
    {
        QString text;
        TextFile::read(SyncStartList::FilePath(), text);
        QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString()) << "every line ends with CR LF";
        return lines;
    }
    // Entries are numbered from 1. The names come back in list order, so one comparison checks
    // both content and order.
    static QStringList files(const SyncStartList& list)
    {
        QStringList names;
        for (qint32 i = 1; i <= list.Count(); ++i)
            names << list.Item(i, QStringLiteral("Text"));
        return names;
    }
    // The folder lies below the data home set in the constructor. If it does not exist the result
    // is an empty list, so "no entries" needs no separate check.
    QStringList desktopEntries() const
    {
        return QDir(world.root.file(QStringLiteral("share/applications"))).entryList(QDir::Files);
    }
};

// A negative number gives a stamp in the future. Year first and a fixed width of 14 digits make
// the text order the same as the time order, which the use test relies on when it compares stamps
// as strings.
QString stampAgo(int seconds)
{
    return QDateTime::currentDateTime().addSecs(-seconds).toString(QStringLiteral("yyyyMMddhhmmss"));
}

// Checks the braces and a length of 36, that is 32 hex digits plus 4 hyphens, but not where the
// hyphens stand.
const QString kGuid = QStringLiteral("\\{[0-9A-Fa-f-]{36}\\}");

} // namespace

TEST(SyncStartList, EntriesKeepTheirKeysAndOrderInMemoryAndFile)
{
    ListWorld w;
    SyncStartList list;
    list.Load();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetAutostart(), QString());
    ASSERT_TRUE(list.Add(QStringLiteral("/x/a.sync"), 0));
    ASSERT_TRUE(list.Add(QString(), 0));
    QStringList lines = ListWorld::fileLines();
    ASSERT_EQ(lines.size(), 2);
    // A new file entry has a bare creation stamp in Log; the part for uses is added by LogAdd
    // later.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ID=") + kGuid +
                                   QStringLiteral("\\|Type=file\\|Text=a\\.sync\\|DataFile=/x/a\\.sync\\|Log=\\d{14}$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // The empty path made a separator: type text, an empty Text, and neither DataFile nor Log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ID=") + kGuid + QStringLiteral("\\|Type=text\\|Text=$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();

    // Moves by the shortened list: down from the second-to-last place and the last stay last, up from the
    // first goes last.
    struct Move
    {
        qint32 pos;
        qint16 offset;
        QStringList order;
    };
    // Each row starts from a, b, c, d. Moving 3 by 1 takes c out, which leaves a, b, d, and puts
    // it behind d. Moving 4 by 1 changes nothing and still has to return true. Moving 2 by -1 puts
    // b before a.
    const Move moves[] = {
        {3, 1, {"a.sync", "b.sync", "d.sync", "c.sync"}},
        {4, 1, {"a.sync", "b.sync", "c.sync", "d.sync"}},
        {1, -1, {"b.sync", "c.sync", "d.sync", "a.sync"}},
        {2, -1, {"b.sync", "a.sync", "c.sync", "d.sync"}},
    };
    for (const Move& m : moves) {
        // Load is not called, so this list starts empty, and its save replaces what the pass
        // before left in the file. The outer list keeps its two entries in memory and writes them
        // back with its next change.
        SyncStartList four;
        for (const char* name : {"a", "b", "c", "d"})
            four.Add(QStringLiteral("/x/%1.sync").arg(QLatin1String(name)), 0);
        ASSERT_TRUE(four.Move(m.pos, m.offset));
        EXPECT_EQ(ListWorld::files(four), m.order) << m.pos << " by " << m.offset;
        // A fresh list read from the file shows that Move saved the new order and did not just
        // change it in memory.
        SyncStartList reread;
        reread.Load();
        EXPECT_EQ(ListWorld::files(reread), m.order) << m.pos << " by " << m.offset;
    }

    // Flags: a word is added at the end or every occurrence of it goes; an empty value removes the key.
    struct Toggle
    {
        QString before;
        QString flag;
        QString after;
    };
    const Toggle toggles[] = {
        {QStringLiteral("autostart toolbar"), QStringLiteral("autostart"), QStringLiteral("toolbar")},
        {QStringLiteral("toolbar"), QStringLiteral("autostart"), QStringLiteral("toolbar autostart")},
        {QString(), QStringLiteral("toolbar"), QStringLiteral("toolbar")},
        {QStringLiteral("toolbar"), QStringLiteral("toolbar"), QString()},
    };
    for (const Toggle& t : toggles) {
        // Sets the starting flags directly, so a row does not depend on the result of the row
        // before.
        list.SetValue(1, QStringLiteral("DataFlag"), t.before);
        ASSERT_TRUE(list.ToogleFlag(1, t.flag));
        EXPECT_EQ(list.Item(1, QStringLiteral("DataFlag")), t.after) << t.before.toStdString();
        // The key has to be in the file exactly when flags are left; the last row ends without
        // any, so its line must not contain "DataFlag=".
        EXPECT_EQ(ListWorld::fileLines()[0].contains(QStringLiteral("DataFlag=")), !t.after.isEmpty());
    }
    // The last row left entry 1 without flags, so this toggle adds the word, and GetAutostart has
    // to return the path of that entry.
    list.ToogleFlag(1, QStringLiteral("autostart"));
    EXPECT_EQ(list.GetAutostart(), QStringLiteral("/x/a.sync"));

    // A save that cannot be done is reported and leaves the file alone; the list in memory keeps the change.
    QFile::remove(SyncStartList::FilePath());
    // A folder in the place of the file makes the save fail whatever permissions the user running
    // the test has.
    QDir().mkpath(SyncStartList::FilePath());
    EXPECT_FALSE(list.Add(QStringLiteral("/x/e.sync"), 0));
    EXPECT_EQ(list.LastError(), SyncStartList::FilePath());
    // The two entries from the beginning plus the one that could not be saved.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(QFileInfo(SyncStartList::FilePath()).isDir());
}

TEST(SyncStartList, UsesAreCountedOnceInFiveMinutesAndOldListsAreAdded)
{
    ListWorld w;
    SyncStartList list;
    // The entry stores the compacted path while LogAdd below gets the full one, so the uses are
    // counted only if both forms are recognised as the same file.
    const QString config = vuskSyncModule::DataFolderWithId() + QStringLiteral("Büro.sync");
    list.Add(vuskSyncModule::CompactConfigPath(config), 0);
    const QString created = list.Item(1, QStringLiteral("Log"));

    // Last use, counted before, expected count after one more use.
    struct Use
    {
        QString lastUse;
        QString countBefore;
        QString countAfter;
    };
    // The limit is 300 seconds: 100 seconds ago leaves the count at 1, 400 seconds ago raises it
    // to 2. Both are at least 100 seconds away from the limit, so a slow run does not tip a row
    // over. The future stamp keeps its 4, and "7 uses" is read as 7 and becomes 8.
    const Use uses[] = {
        {QString(), QString(), QStringLiteral("1")},                    // the first use always counts
        {stampAgo(100), QStringLiteral("1"), QStringLiteral("1")},      // within five minutes
        {stampAgo(400), QStringLiteral("1"), QStringLiteral("2")},      // later
        {stampAgo(-600), QStringLiteral("4"), QStringLiteral("4")},     // a stamp in the future
        {stampAgo(400), QStringLiteral("7 uses"), QStringLiteral("8")}, // the leading number counts
    };
    for (const Use& u : uses) {
        // Log has three parts split by commas: the creation stamp, an empty part, and the last use
        // with its count as stamp*count. An entry that was never used has the first part alone.
        list.SetValue(1,
                      QStringLiteral("Log"),
                      u.lastUse.isEmpty()
                          ? created
                          : created + QStringLiteral(",,") + u.lastUse + QLatin1Char('*') + u.countBefore);
        // One second of slack, as the stamps carry whole seconds.
        const QString before = QDateTime::currentDateTime().addSecs(-1).toString(QStringLiteral("yyyyMMddhhmmss"));
        ASSERT_TRUE(list.LogAdd(config));
        const QStringList parts = list.Item(1, QStringLiteral("Log")).split(QLatin1Char(','));
        // Stops here if the parts are missing, since the lines below index into them.
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts[0], created);
        EXPECT_EQ(parts[1], QString());
        EXPECT_GE(parts[2].section(QLatin1Char('*'), 0, 0), before) << "the last use is stamped every time";
        EXPECT_EQ(parts[2].section(QLatin1Char('*'), 1), u.countAfter) << u.lastUse.toStdString();
    }
    const QString unchanged = ListWorld::fileLines().join(u'\n');
    // The same file name in another folder is not the same entry: nothing is counted and nothing
    // is added.
    list.LogAdd(QStringLiteral("/anderswo/Büro.sync"));
    EXPECT_EQ(ListWorld::fileLines().join(u'\n'), unchanged);

    // The old list of the ini file: its marks, separators, and entries not listed yet are added.
    ASSERT_TRUE(list.Import(QStringLiteral(">*/x/a.sync\r\n*>/x/b.sync\r\n\r\n") + config +
                            QStringLiteral("\r\n  /x/c.sync\r\n")));
    // One entry was there before; a.sync, b.sync, the separator from the empty line and c.sync
    // make five. The configuration already listed is not added twice, and the final line break
    // does not count as another separator.
    ASSERT_EQ(list.Count(), 5);
    struct Imported
    {
        QString type;
        QString text;
        QString file;
        QString flags;
    };
    const Imported imported[] = {
        {QStringLiteral("file"),
         QStringLiteral("a.sync"),
         QStringLiteral("/x/a.sync"),
         QStringLiteral("autostart toolbar")},
        {QStringLiteral("file"), QStringLiteral("b.sync"), QStringLiteral(">/x/b.sync"), QStringLiteral("toolbar")},
        {QStringLiteral("text"), QString(), QString(), QString()},
        {QStringLiteral("file"), QStringLiteral("c.sync"), QStringLiteral("  /x/c.sync"), QString()},
    };
    EXPECT_EQ(list.Item(1, QStringLiteral("DataFile")), vuskSyncModule::CompactConfigPath(config));
    // Row i belongs to entry i + 2: the list counts from 1, and entry 1 is the configuration that
    // was there before.
    for (qint32 i = 0; i < 4; ++i) {
        const Imported& e = imported[i];
        EXPECT_EQ(list.Item(i + 2, QStringLiteral("Type")), e.type) << i;
        EXPECT_EQ(list.Item(i + 2, QStringLiteral("Text")), e.text) << i;
        EXPECT_EQ(list.Item(i + 2, QStringLiteral("DataFile")), e.file) << i;
        EXPECT_EQ(list.Item(i + 2, QStringLiteral("DataFlag")), e.flags) << i;
    }
    SyncStartList reread;
    reread.Load();
    EXPECT_EQ(reread.Count(), 5);
}

TEST(SyncStartList, ActionsBecomeFileManagerVerbsOfEveryEntry)
{
    ListWorld w;
    SyncStartList list;
    list.Add(QStringLiteral("/x/a.sync"), 0);
    list.Add(QStringLiteral("/x/b.sync"), 0);
    list.Add(QStringLiteral("/x/c.sync"), 0);
    const QString program = vuskSyncModule::ProgramFile();
    // "@" names the default value of the key, where the shell looks for the command line. A verb
    // that does not exist reads as an empty string, which the checks for removed verbs below use.
    const auto command = [](const QString& key) {
        return StdRegistry::ReadValue(
            StdRegistry::HKEY_CLASSES_ROOT, key + QStringLiteral("\\command"), QStringLiteral("@"));
    };

    ASSERT_TRUE(list.SetAction(1, QStringLiteral("Archiv")));
    const QString quoted = QLatin1Char('"') + program + QLatin1Char('"');
    // One action makes five verbs: manage, restore and back up for files under "*", manage and
    // back up for folders under "Folder". For folders the backup verb is the bare action name. The
    // quotes around %1 keep a path with blanks together as one argument.
    EXPECT_EQ(command(QStringLiteral("*\\shell\\Archiv verwalten")),
              quoted + QStringLiteral(" -action \"Archiv\" \"%1\""));
    EXPECT_EQ(command(QStringLiteral("*\\shell\\Archiv wiederherstellen")),
              quoted + QStringLiteral(" -restorefile -action \"Archiv\" \"%1\""));
    EXPECT_EQ(command(QStringLiteral("*\\shell\\Archiv sichern")),
              quoted + QStringLiteral(" -backup -action \"Archiv\" \"%1\""));
    EXPECT_EQ(command(QStringLiteral("Folder\\shell\\Archiv verwalten")),
              quoted + QStringLiteral(" -action \"Archiv\" \"%1\""));
    EXPECT_EQ(command(QStringLiteral("Folder\\shell\\Archiv")),
              quoted + QStringLiteral(" -backup -action \"Archiv\" \"%1\""));

    // The desktop entries say the same to a file manager: name, program and arguments, file or folder.
    const QStringList entries = w.desktopEntries();
    ASSERT_EQ(entries.size(), 5);
    QStringList seen;
    for (const QString& name : entries) {
        const auto keys = DesktopEntry::read(w.world.root.file(QStringLiteral("share/applications/")) + name);
        // The escapes of the entry are undone first, then the command line is split into
        // arguments. mid(1) drops the program, which is checked on its own below.
        seen << DesktopEntry::unescape(keys.value(QStringLiteral("Name"))) + QLatin1Char('|') +
                    DesktopEntry::execArguments(DesktopEntry::unescape(keys.value(QStringLiteral("Exec"))))
                        .mid(1)
                        .join(u' ') +
                    QLatin1Char('|') + keys.value(QStringLiteral("MimeType"));
        EXPECT_EQ(DesktopEntry::execArguments(DesktopEntry::unescape(keys.value(QStringLiteral("Exec")))).value(0),
                  program);
        // Checked in the raw text, because the split arguments compared below no longer contain
        // the %f.
        EXPECT_TRUE(keys.value(QStringLiteral("Exec")).endsWith(QStringLiteral(" %f")));
    }
    // The order of the file names says nothing about their content, so the lines are sorted. A
    // blank sorts before "|", which puts the bare "Archiv" last.
    seen.sort();
    EXPECT_EQ(
        seen,
        QStringList({QStringLiteral("Archiv sichern|-backup -action Archiv|application/octet-stream;"),
                     QStringLiteral("Archiv verwalten|-action Archiv|application/octet-stream;"),
                     QStringLiteral("Archiv verwalten|-action Archiv|inode/directory;"),
                     QStringLiteral("Archiv wiederherstellen|-restorefile -action Archiv|application/octet-stream;"),
                     QStringLiteral("Archiv|-backup -action Archiv|inode/directory;")}));

    // Names that could change a key path or a command line are refused and change nothing.
    for (const QString& bad : {QStringLiteral("A\\B"),
                               QStringLiteral("A\" -x \""),
                               QStringLiteral("A\nB"),
                               QStringLiteral("A/B"),
                               QStringLiteral(" ")}) {
        // A backslash would open another registry key, and a quote would end the quoted argument
        // and let further switches follow. Entry 2 has no action yet, so it must still have none
        // after each refusal.
        EXPECT_FALSE(list.SetAction(2, bad)) << bad.toStdString();
        EXPECT_EQ(list.GetAction(2), QString());
    }

    // A second entry with the same action shares the verbs; renaming one keeps the other's.
    ASSERT_TRUE(list.SetAction(2, QStringLiteral("Archiv")));
    ASSERT_TRUE(list.SetAction(3, QStringLiteral("Fotos")));
    ASSERT_TRUE(list.SetAction(3, QStringLiteral("Bilder")));
    EXPECT_EQ(command(QStringLiteral("*\\shell\\Fotos sichern")), QString());
    EXPECT_FALSE(command(QStringLiteral("*\\shell\\Bilder sichern")).isEmpty());
    // Two different actions with five verbs each. Archiv is named by entries 1 and 2 but is
    // registered once, and nothing of Fotos is left.
    EXPECT_EQ(w.desktopEntries().size(), 10);

    // Removing an entry takes its verbs along unless another entry still names the action; "-" clears.
    ASSERT_TRUE(list.Remove(3));
    EXPECT_EQ(command(QStringLiteral("*\\shell\\Bilder sichern")), QString());
    // The entries move up: the former entry 2 is now entry 1 and still names Archiv, so its five
    // verbs stay.
    ASSERT_TRUE(list.Remove(1));
    EXPECT_FALSE(command(QStringLiteral("*\\shell\\Archiv sichern")).isEmpty());
    EXPECT_EQ(w.desktopEntries().size(), 5);
    // This was the last entry naming Archiv, so clearing it has to remove the registry keys and
    // the desktop entries as well as the key in the list file.
    ASSERT_TRUE(list.SetAction(1, QStringLiteral("-")));
    EXPECT_EQ(list.Item(1, QStringLiteral("DataAction")), QString());
    EXPECT_FALSE(ListWorld::fileLines()[0].contains(QStringLiteral("DataAction")));
    EXPECT_EQ(command(QStringLiteral("Folder\\shell\\Archiv")), QString());
    EXPECT_EQ(w.desktopEntries(), QStringList());
}
