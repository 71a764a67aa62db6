/*
 * Drives a folder browser against a directory tree on disk and checks its rows, its events and its
 * path walking. Browser puts the control in a window, turns its signals into text lines and plays
 * the host that answers Extension. The tests act through the list with keys, selection or emitted
 * double clicks, or through SelectPath, and compare flattened rows and logged events with
 * literals. The drive paths come from the tree, so the literals carry %c and %e, which are filled
 * in before comparing. Row numbers count from 1, while the string lists made from the rows count
 * from 0.
 */
#include "controls/vuskFileSelect.h"
#include "BrowserTree.h"
#include "support/Screenshot.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A browser in a window with every event it raises logged as "Event:argument".
struct Browser
{
    // Declared before the window, so it is destroyed after it and outlasts the control that shows
    // its folders.
    BrowserTree tree;
    QWidget window;
    // Owned by window as its child, so nothing here deletes it.
    vuskFileSelect* select = nullptr;
    QStringList events;
    QStringList asked; // Extension calls: "pfd files" or "pfd nofiles"

    Browser()
    {
        window.resize(400, 500);
        select = new vuskFileSelect(&window);
        select->setGeometry(0, 0, 400, 500);
        QObject::connect(select, &vuskFileSelect::Click, [this](const QString& p) { events << "Click:" + p; });
        QObject::connect(select, &vuskFileSelect::ClickPath, [this](const QString& p) { events << "ClickPath:" + p; });
        QObject::connect(select, &vuskFileSelect::DblClick, [this](const QString& p) { events << "DblClick:" + p; });
        QObject::connect(
            select, &vuskFileSelect::Extension, [this](const QString& pfd, QStringList* files, QStringList& paths) {
                asked << pfd + (files ? " files" : " nofiles");
                if (pfd == QLatin1String("outlook://")) {
                    paths << QStringLiteral("A");
                    // files is null when the browser shows folders only, so it is tested before
                    // writing; paths is a reference and needs no test.
                    if (files)
                        *files << QStringLiteral("m.msg");
                } else if (pfd == QLatin1String("outlook://A")) {
                    paths << QStringLiteral("B");
                }
            });
        window.show();
    }
    vuskSheet& sheet() const { return *select->vuskSheet1(); }
    // from lets a search start further down, past an earlier row with the same text.
    qint32 find(const QString& text, qint32 from = 1) const { return BrowserTree::find(sheet(), text, from); }
    QStringList rows() const { return BrowserTree::rows(sheet()); }
    // Opens a row from the keyboard, as a user does: select it, then Right.
    void open(qint32 pos)
    {
        // The key acts on the selected row, so the selection has to come first. Selecting raises
        // events of its own, which land in the log too.
        sheet().setSelectedIndex(pos);
        QTest::keyClick(&sheet(), Qt::Key_Right);
    }
    void collapse(qint32 pos)
    {
        sheet().setSelectedIndex(pos);
        QTest::keyClick(&sheet(), Qt::Key_Left);
    }
};

// A row reads depth, text, icon. The "1 ..." below a root is the placeholder for content that has
// not been read yet; it has no icon.
const QStringList Drives = {"0 %c drive", "1 ...", "0 %e drive", "1 ..."};
const QStringList Specials = {"0 {Quesmar} path",
                              "1 ...",
                              "0 {Eigene Dateien} path",
                              "1 ...",
                              "0 {Eigene Musik} path",
                              "1 ...",
                              "0 {Eigene Bilder} path",
                              "1 ...",
                              "0 {Eigene Videos} path",
                              "1 ...",
                              "0 {Desktop} path",
                              "1 ...",
                              "0 {Favoriten} path",
                              "1 ..."};

// rows is taken by value, so the shared constants keep their %c and %e for the next case.
QStringList expand(const Browser& b, QStringList rows)
{
    for (QString& r : rows)
        r.replace(QLatin1String("%c"), b.tree.c).replace(QLatin1String("%e"), b.tree.e);
    return rows;
}

} // namespace

TEST(vuskFileSelect, RootsAreTheDrivesThenSpecialFoldersThenRegisteredRoots)
{
    struct Case
    {
        QString flags;
        bool registered;
        // What flags() gives back: the recognised words in a fixed order. "shellfolders onlypath"
        // reads back as "onlypath shellfolders", and "xonlypathx" as "onlypath", since a word is
        // also found inside other text.
        QString flagsRead;
        QStringList rows;
    };
    const QList<Case> cases = {
        {"", false, "", Drives},
        {"shellfolders", false, "shellfolders", Drives + Specials},
        {"shellfolders onlypath",
         true,
         "onlypath shellfolders",
         Drives + Specials + QStringList{"0 Outlook outlook", "1 ..."}},
        {"xonlypathx", true, "onlypath", Drives + QStringList{"0 Outlook outlook", "1 ..."}},
    };
    for (const Case& c : cases) {
        Browser b;
        if (c.registered)
            b.select->Register("outlook", "Outlook", "outlook://");
        // Here the root is registered before the flags are set, while the Outlook test does it the
        // other way round. The registered root comes last in both.
        b.select->setFlags(c.flags);
        EXPECT_EQ(b.select->flags(), c.flagsRead) << c.flags.toStdString();
        EXPECT_EQ(b.rows(), expand(b, c.rows)) << c.flags.toStdString();
    }
    // A new Pattern rebuilds the roots (dropping what was read) but lists nothing differently.
    Browser b;
    // The first drive is read so that the final check can tell its rows were dropped: without the
    // rebuild, A and cases would still be listed below it.
    b.open(1);
    b.select->setPattern("*.txt");
    EXPECT_EQ(b.select->Pattern(), "*.txt");
    EXPECT_EQ(b.rows(), expand(b, Drives));
}

TEST(vuskFileSelect, OpeningReadsFoldersWithPlaceholdersThenFilesOnce)
{
    Browser b;
    b.open(1);
    // Folders come before files, and the files are sorted without regard to case: a.txt stands
    // before Z.txt, which plain character order would reverse. Both subfolders bring a placeholder
    // one level deeper.
    const QStringList opened = {"0 %c drive",
                                "1 A path",
                                "2 ...",
                                "1 cases path",
                                "2 ...",
                                "1 a.txt file",
                                "1 Z.txt file",
                                "0 %e drive",
                                "1 ..."};
    EXPECT_EQ(b.rows(), expand(b, opened));
    EXPECT_TRUE(b.sheet().ListItems(1)->Expanded);

    // Collapsed and opened again: the folder is not read a second time.
    b.collapse(1);
    // The new folder appears on disk between closing and reopening. If the drive were read again,
    // a row for it would show up.
    QDir().mkpath(b.tree.c + "/later");
    b.open(1);
    EXPECT_EQ(b.rows(), expand(b, opened));

    // An empty folder loses its placeholder and shows nothing.
    b.open(b.find("A"));
    b.open(b.find("empty"));
    const qint32 empty = b.find("empty");
    // The placeholder used to be the row after empty. Now the sibling F.txt stands there.
    EXPECT_EQ(b.sheet().ListItems(empty + 1)->Text(), "F.txt");
    // mid(1, 6) skips the drive row and takes A with its subtree plus the next folder, so a row
    // left over under empty would shift the rest.
    EXPECT_EQ(b.rows().mid(1, 6),
              QStringList({"1 A path", "2 B path", "3 ...", "2 empty path", "2 F.txt file", "1 cases path"}));

    // Folders only: no file rows at all.
    Browser folders;
    folders.select->setFlags("onlypath");
    folders.open(1);
    EXPECT_EQ(folders.rows(),
              expand(folders, {"0 %c drive", "1 A path", "2 ...", "1 cases path", "2 ...", "0 %e drive", "1 ..."}));
}

TEST(vuskFileSelect, SelectionReportsTheShownPath)
{
    struct Case
    {
        QString flags;
        QString path; // walked to with SelectPath, which selects row by row
        QString event;
    };
    // Files raise Click and folders ClickPath, except under onlypath, where no files are listed
    // and folders raise Click. The path uses the shown name of a special folder, here {Eigene
    // Dateien}.
    const QList<Case> cases = {
        {"", "%c", "ClickPath:%c"},
        {"", "%c/A", "ClickPath:%c/A"},
        {"", "%c/a.txt", "Click:%c/a.txt"},
        {"onlypath", "%c/A", "Click:%c/A"},
        {"shellfolders", "{Eigene Dateien}", "ClickPath:{Eigene Dateien}"},
        {"shellfolders", "{Eigene Dateien}/A/F", "Click:{Eigene Dateien}/A/F"},
        {"onlypath shellfolders", "{Eigene Dateien}", "Click:{Eigene Dateien}"},
    };
    for (const Case& c : cases) {
        Browser b;
        b.select->setFlags(c.flags);
        // Drops whatever the setup logged, so the assertion below proves that the walk itself
        // raised an event.
        b.events.clear();
        b.select->SelectPath(QString(c.path).replace("%c", b.tree.c));
        ASSERT_FALSE(b.events.isEmpty()) << c.path.toStdString();
        // The walk can log an event for each row on its way; for %c/A the drive comes before A.
        // The last one belongs to the target.
        EXPECT_EQ(b.events.last(), QString(c.event).replace("%c", b.tree.c)) << c.path.toStdString();
    }
}

TEST(vuskFileSelect, DoubleClickReportsFilesAndOpensFolders)
{
    Browser b;
    b.select->setFlags("shellfolders");
    b.select->SelectPath("{Eigene Dateien}/A/F");
    // Emitting the list's signal skips its mouse handling, so the row is passed by hand: the one
    // SelectPath has just selected.
    Q_EMIT b.sheet().DblClick(b.sheet().SelectedIndex(), 1);
    b.select->SelectPath(b.tree.c + "/A/F.txt");
    Q_EMIT b.sheet().DblClick(b.sheet().SelectedIndex(), 1);
    // A double click names the special folder {Personal}, where Click reports the shown {Eigene
    // Dateien}. Code that handles both events must not expect equal paths.
    EXPECT_EQ(b.events.filter("DblClick:"),
              QStringList({"DblClick:{Personal}/A/F", "DblClick:" + b.tree.c + "/A/F.txt"}));

    // A folder is opened instead.
    b.sheet().setSelectedIndex(b.find(b.tree.e));
    Q_EMIT b.sheet().DblClick(b.sheet().SelectedIndex(), 1);
    EXPECT_EQ(b.events.filter("DblClick:").size(), 2);
    EXPECT_NE(b.sheet().ListItems(b.find(b.tree.e) + 1)->Text(), "...");
}

TEST(vuskFileSelect, RootsOutsideTheFileSystemAreListedByTheHost)
{
    Browser b;
    b.select->setFlags("shellfolders");
    b.select->Register("outlook", "Outlook", "outlook://");
    b.open(b.find("Outlook"));
    b.open(b.find("A", b.find("Outlook")));
    const qint32 outlook = b.find("Outlook");
    // The registered root is the last one, so everything from its row on is its subtree. The minus
    // one turns the row number into a list index.
    EXPECT_EQ(b.rows().mid(outlook - 1),
              QStringList({"0 Outlook outlook", "1 A path", "2 B path", "3 ...", "1 m.msg file"}));
    b.sheet().setSelectedIndex(b.find("B", outlook));
    EXPECT_EQ(b.events.last(), "ClickPath:outlook://A/B");
    // A special folder without a folder of its own is the host's too (nothing names "Favorites" here).
    b.open(b.find("{Favoriten}"));
    EXPECT_EQ(b.asked, QStringList({"outlook:// files", "outlook://A files", " files"}));

    Browser folders;
    folders.select->setFlags("onlypath");
    folders.select->Register("outlook", "Outlook", "outlook://");
    folders.open(folders.find("Outlook"));
    // Under onlypath the host gets a null file list, so m.msg is not added and A is the root's
    // sole child.
    EXPECT_EQ(folders.asked, QStringList({"outlook:// nofiles"}));
    EXPECT_EQ(folders.rows().mid(folders.find("Outlook") - 1), QStringList({"0 Outlook outlook", "1 A path", "2 ..."}));
}

TEST(vuskFileSelect, SelectPathWalksAsFarAsTheFoldersExist)
{
    struct Case
    {
        QString before; // selected first ("" none)
        QString path;
        QString result;
        // False makes no claim about scrolling; the check is then skipped.
        bool atTop; // the selected row is scrolled to the top
    };
    const QList<Case> cases = {
        {"", "%c/A/B", "%c/A/B", true},
        {"", "%c\\A\\B\\", "%c/A/B", true},
        {"", "%c/A/missing", "%c/A", true},
        {"", "%c/A/B/deep.txt", "%c/A/B/deep.txt", false},
        // The exact case wins; another case is taken when there is no exact one.
        {"", "%c/cases/doc", "%c/cases/doc", true},
        {"", "%c/cases/Doc", "%c/cases/Doc", true},
        {"", "%c/CASES/DOC/", "%c/cases/", false},
        {"", "{eigene dateien}/a", "{Eigene Dateien}/A", true},
        {"", "/nowhere/A", "", false},
        {"%c/A", "/nowhere/A", "%c/A", true},
        {"%c/A", "outlook://A", "%c/A", true},
    };
    for (const Case& c : cases) {
        Browser b;
        // Short, so the tree has to scroll to put a row at the top.
        b.select->resize(400, 60);
        b.select->setFlags("shellfolders");
        b.select->Register("outlook", "Outlook", "outlook://");
        if (!c.before.isEmpty())
            b.select->SelectPath(QString(c.before).replace("%c", b.tree.c));
        const QString result = b.select->SelectPath(QString(c.path).replace("%c", b.tree.c));
        // The unexpanded path identifies the case in a failure message.
        const QString name = c.path;
        const QString expected = QString(c.result).replace("%c", b.tree.c);
        // The trailing slash is a marker for the undecided case; no other expected result ends in
        // one.
        if (expected.endsWith('/')) {
            // Doc and doc differ only in case: either may be taken, but one of them is.
            EXPECT_TRUE(result == expected + "Doc" || result == expected + "doc") << result.toStdString();
            continue;
        }
        EXPECT_EQ(result, expected) << name.toStdString();
        const qint32 selected = b.sheet().SelectedIndex();
        if (c.atTop) {
            EXPECT_EQ(b.sheet().TopIndex(), selected) << name.toStdString();
        }
        if (expected.isEmpty()) {
            // Rows count from 1, so 0 means that nothing is selected.
            EXPECT_EQ(selected, 0);
        }
    }
}
