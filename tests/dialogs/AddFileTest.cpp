/*
 * Drives the SyncRelativ dialog through its own widgets and checks how it turns a file or folder
 * name into a variable reference plus that variable's definition. Init or typing in T_Name gives
 * the name, the sheet offers a variable for each ancestor folder, and LabelResult and
 * LabelVarResult show what the chosen row or the typed variable makes of it. Ok marks acceptance
 * with Tag "*" and moves the static SyncRelativ::LastAddFolder, from which a dialog opened without
 * a name starts. That static outlives a dialog, so the tests that compare it save it first and put
 * it back at the end.
 */
#include "DialogTestSupport.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskFileSelect.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncDocument.h"
#include "dialogs/SyncRelativ.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The candidate rows as "text ref".
QStringList candidates(const SyncRelativ& form)
{
    QStringList rows;
    // Sheet rows count from 1 and List1 from 0, so row 3 belongs to value(2). An empty sheet gives
    // an empty list, which the address root case relies on.
    for (qint32 pos = 1; pos <= form.vuskSheet1->Count(); ++pos)
        rows << form.vuskSheet1->ListItems(pos)->Text() + u' ' + form.List1.value(pos - 1);
    return rows;
}

// The click goes through clickItem, which looks for the id along the middle of the bar and records
// a failure if no item has it. Id 2 brings up the page with the variables.
void showTab(SyncRelativ& form, int id)
{
    clickItem(form.vuskMenuBar1, id);
}

// Keyboard focus needs an active window, so typing tests call this first. A failing ASSERT leaves
// just this helper: the failure is recorded and the calling test goes on.
void show(SyncRelativ& form)
{
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

} // namespace

// The table fixes how names are proposed: the last part of a folder gives the name, and a number
// is added while that name belongs to another folder. Names are compared without regard to case,
// folders with it, and a slash at the end of a folder makes no difference. The row chosen at first
// is the deepest one whose folder already has a variable, otherwise the last row.
TEST(AddFile, ProposesAVariableForEveryAncestorAndReusesOnlyExactFolders)
{
    struct Case
    {
        const char* what;
        // With "File" the last part of the path is the file's name and gives no row; with "Path"
        // the folder itself is the last candidate.
        const char* kind;
        const char* path;
        QList<std::pair<const char*, const char*>> variables; // empty: no configuration
        // Outermost folder first, in the form candidates() builds.
        QStringList rows;
        // Counted from 1 like the sheet's rows; 0 stands for no row at all.
        qint32 selected;
        // What lies below the chosen folder follows the reference, joined with "\" for file system
        // paths and with "/" for addresses.
        const char* result;
        // The folder stands here without its final slash, unlike in the rows. It is empty when no
        // variable is involved.
        const char* definition;
    };
    // The rows for /t/Daten/Projekt/plan.doc when no defined variable matches a folder or takes a
    // name.
    const QStringList plain = {"/t/ $t", "/t/Daten/ $Daten", "/t/Daten/Projekt/ $Projekt"};
    // In the third case Projekt and projekt1 are taken by /a and /b, so $Projekt1 is passed over
    // in spite of its capital and $Projekt2 is offered. Characters a key cannot hold are dropped:
    // "a=b c\d" becomes $abcd, while "Büro 2" keeps its umlaut and becomes $Büro2. Of "--" nothing
    // is left, so $Verzeichnis steps in.
    const Case cases[] = {
        {"no configuration",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {},
         plain,
         3,
         "$Projekt\\plan.doc",
         "$Projekt=/t/Daten/Projekt"},
        {"a variable of that name names another folder",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {{"Projekt", "/anderswo"}},
         {"/t/ $t", "/t/Daten/ $Daten", "/t/Daten/Projekt/ $Projekt1"},
         3,
         "$Projekt1\\plan.doc",
         "$Projekt1=/t/Daten/Projekt"},
        {"the name and the name with 1 are taken",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {{"Projekt", "/a"}, {"projekt1", "/b"}},
         {"/t/ $t", "/t/Daten/ $Daten", "/t/Daten/Projekt/ $Projekt2"},
         3,
         "$Projekt2\\plan.doc",
         "$Projekt2=/t/Daten/Projekt"},
        {"a variable of exactly that folder",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {{"Basis", "/t/Daten"}},
         {"/t/ $t", "/t/Daten/ $Basis", "/t/Daten/Projekt/ $Projekt"},
         2,
         "$Basis\\Projekt\\plan.doc",
         "$Basis=/t/Daten"},
        {"a folder differing in case is another folder",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {{"Basis", "/t/daten"}},
         plain,
         3,
         "$Projekt\\plan.doc",
         "$Projekt=/t/Daten/Projekt"},
        {"the deepest of several variables",
         "File",
         "/t/Daten/Projekt/plan.doc",
         {{"Tief", "/t/Daten/"}, {"Hoch", "/t"}},
         {"/t/ $Hoch", "/t/Daten/ $Tief", "/t/Daten/Projekt/ $Projekt"},
         2,
         "$Tief\\Projekt\\plan.doc",
         "$Tief=/t/Daten"},
        {"a folder is its own candidate",
         "Path",
         "/t/Daten",
         {},
         {"/t/ $t", "/t/Daten/ $Daten"},
         2,
         "$Daten",
         "$Daten=/t/Daten"},
        {"characters a key cannot hold",
         "File",
         "/x/a=b c\\d/Büro 2/f.txt",
         {},
         {"/x/ $x", "/x/a=b c\\d/ $abcd", "/x/a=b c\\d/Büro 2/ $Büro2"},
         3,
         "$Büro2\\f.txt",
         "$Büro2=/x/a=b c\\d/Büro 2"},
        {"a name of none of them",
         "Path",
         "/x/--",
         {},
         {"/x/ $x", "/x/--/ $Verzeichnis"},
         2,
         "$Verzeichnis",
         "$Verzeichnis=/x/--"},
        {"an address",
         "File",
         "ftp://host/dir/f.txt",
         {},
         {"ftp://host/ $host", "ftp://host/dir/ $dir"},
         2,
         "$dir/f.txt",
         "$dir=ftp://host/dir"},
        // An address's root is no folder below which a variable could stand: the name stays as typed.
        {"the root of an address", "Path", "outlook://", {}, {}, 0, "outlook://", ""},
        {"a recursive listing",
         "Path",
         "outlook://Posteingang/*",
         {},
         {"outlook://Posteingang/ $Posteingang"},
         1,
         "$Posteingang/*",
         "$Posteingang=outlook://Posteingang"},
        {"a drive path",
         "File",
         "C:\\Daten\\f.txt",
         {},
         {"C:\\ $C", "C:\\Daten\\ $Daten"},
         2,
         "$Daten\\f.txt",
         "$Daten=C:\\Daten"},
    };
    for (const Case& c : cases) {
        // Adds the case's description to each failure message of this round, as all cases share
        // the same checks.
        SCOPED_TRACE(c.what);
        // Declared before the form, so it is destroyed after it: the form holds a plain pointer to
        // it.
        SyncDocument doc;
        SyncRelativ form;
        // Without variables Sync is left unset, so these cases also prove that the dialog works
        // with no configuration behind it.
        if (!c.variables.isEmpty()) {
            for (const auto& [name, folder] : c.variables)
                doc.SetDir(QString::fromUtf8(name), QString::fromUtf8(folder));
            // Has to come before Init: the rows are checked right after Init, and taken names and
            // known folders must already have been considered.
            form.Sync = &doc;
        }
        form.Init(QString::fromLatin1(c.kind), QString::fromUtf8(c.path));
        EXPECT_EQ(candidates(form), c.rows);
        EXPECT_EQ(form.vuskSheet1->SelectedIndex(), c.selected);
        EXPECT_EQ(form.LabelResult->text(), QString::fromUtf8(c.result));
        EXPECT_EQ(form.LabelVarResult->text(), QString::fromUtf8(c.definition));
        EXPECT_TRUE(form.vuskButton2->Enabled());
        // A proposal such as $Projekt1 lives in the labels alone; adding it to the document is
        // left to whoever opened the dialog.
        EXPECT_EQ(doc.CountDir(), c.variables.size()) << "the dialog defines nothing itself";
    }
}

// Switching to the absolute name suspends the variable without forgetting it: the definition is
// emptied and the controls are disabled, yet row 2 and "$Eigen" are back as soon as the relative
// name is chosen again.
TEST(AddFile, AbsoluteAndBackKeepTheRowAndTheTypedVariable)
{
    TempDir root;
    SyncRelativ form;
    form.Init(QStringLiteral("File"), QStringLiteral("/t/Daten/Projekt/plan.doc"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Datei hinzufügen"));
    show(form);
    SaveScreenshot(&form, QStringLiteral("wizard/addfile-name"));
    showTab(form, 2);
    // An ASSERT, because the clicks and the typing below need this page on screen.
    ASSERT_TRUE(form.Picture2->isVisible());
    EXPECT_FALSE(form.Picture1->isVisible());

    // Init chose row 3, so clicking row 2 is a real change and must bring that row's own proposal
    // into the box.
    QTest::mouseClick(form.vuskSheet1->Picture1(), Qt::LeftButton, {}, rowPoint(*form.vuskSheet1, 2));
    EXPECT_EQ(form.TextVar->text(), QStringLiteral("$Daten"));
    clearAndType(form.TextVar, QStringLiteral("$Eigen"));
    // The typed name replaces the proposal, but the row still decides the folder: /t/Daten is cut
    // off and Projekt\plan.doc remains behind "$Eigen".
    EXPECT_EQ(form.LabelResult->text(), QStringLiteral("$Eigen\\Projekt\\plan.doc"));
    EXPECT_EQ(form.LabelVarResult->text(), QStringLiteral("$Eigen=/t/Daten"));
    SaveScreenshot(&form, QStringLiteral("wizard/addfile-variable"));

    form.Option1->setFocus();
    QTest::keyClick(form.Option1, Qt::Key_Space);
    ASSERT_TRUE(form.Option1->isChecked());
    // The absolute name keeps its slashes as given; backslashes come in with a variable reference.
    EXPECT_EQ(form.LabelResult->text(), QStringLiteral("/t/Daten/Projekt/plan.doc"));
    EXPECT_EQ(form.LabelVarResult->text(), QString());
    EXPECT_FALSE(form.LabelVarResult->isVisible());
    EXPECT_FALSE(form.TextVar->isEnabled());
    EXPECT_FALSE(form.vuskSheet1->Enabled());

    // In a group of radio buttons the Down key moves focus and check to the next one, so this is
    // the way back from the keyboard.
    QTest::keyClick(form.Option1, Qt::Key_Down);
    ASSERT_TRUE(form.Option2->isChecked());
    // Nothing was clicked or typed since the switch, so both values must have been kept by the
    // dialog itself.
    EXPECT_EQ(form.vuskSheet1->SelectedIndex(), 2);
    EXPECT_EQ(form.TextVar->text(), QStringLiteral("$Eigen"));
    EXPECT_EQ(form.LabelVarResult->text(), QStringLiteral("$Eigen=/t/Daten"));
    EXPECT_TRUE(form.TextVar->isEnabled());
}

// The static check is tried on its own first, then through Ok, which must refuse a bad reference
// without closing the dialog or touching LastAddFolder.
TEST(AddFile, OkRefusesAReferenceThatWouldNotReadBackAsItsVariable)
{
    struct Case
    {
        const char* reference;
        bool valid;
    };
    // A valid reference is one "$" and at least one character after it; letters with umlauts,
    // digits and "_" pass. A "=" would blur where the name ends in "$name=folder", and a "\" would
    // do so in "$name\rest".
    const Case cases[] = {{"$Projekt", true},
                          {"$Gut_1", true},
                          {"$Büro", true},
                          {"Projekt", false},
                          {"", false},
                          {"$", false},
                          {"$a=b", false},
                          {"$a b", false},
                          {"$a\\b", false},
                          {"$a|b", false},
                          {"$$a", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SyncRelativ::IsVariableReference(QString::fromUtf8(c.reference)), c.valid) << c.reference;

    const QString before = SyncRelativ::LastAddFolder;
    ScriptedPrompter prompter;
    SyncRelativ form;
    form.Init(QStringLiteral("File"), QStringLiteral("/t/Daten/Projekt/plan.doc"));
    show(form);
    showTab(form, 2);
    clearAndType(form.TextVar, QStringLiteral("Projekt"));
    // Queued before the click, since the message is put up and answered while the click is still
    // being handled.
    prompter.answer(Prompter::Answer::Ok);
    click(form.vuskButton2);
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Tag, QString());
    EXPECT_EQ(SyncRelativ::LastAddFolder, before);

    // An absolute name needs no variable.
    form.Option1->setChecked(true);
    // The box still holds the refused "Projekt"; with the absolute name chosen it is no longer
    // checked.
    click(form.vuskButton2);
    EXPECT_EQ(form.Tag, QStringLiteral("*"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.LabelResult->text(), QStringLiteral("/t/Daten/Projekt/plan.doc"));
    // The file name is cut off and the slash stays, so the next dialog starts in the folder of
    // this file.
    EXPECT_EQ(SyncRelativ::LastAddFolder, QStringLiteral("/t/Daten/Projekt/"));
    SyncRelativ::LastAddFolder = before;
}

// Typed letter by letter, "outlook://" passes through texts that look like folders ("outlook:"); what Ok
// stores is what was typed, without a variable for a folder that is none.
TEST(AddFile, AnAddressRootTypedIsStoredAsTyped)
{
    SyncDocument doc;
    SyncRelativ form;
    form.Sync = &doc;
    // An empty name makes the box start with a folder, which the typing below first has to remove.
    form.Init(QStringLiteral("Path"), QString());
    show(form);
    clearAndType(form.T_Name, QStringLiteral("outlook://"));
    // Rows that a shorter text brought up on the way must be gone again, along with their
    // definition.
    EXPECT_EQ(candidates(form), QStringList());
    EXPECT_EQ(form.LabelResult->text(), QStringLiteral("outlook://"));
    EXPECT_EQ(form.LabelVarResult->text(), QString());
    SaveScreenshot(&form, QStringLiteral("wizard/addfile-outlook"));
    click(form.vuskButton2);
    EXPECT_EQ(form.Tag, QStringLiteral("*"));
    EXPECT_EQ(form.LabelResult->text(), QStringLiteral("outlook://"));
    EXPECT_EQ(form.LabelVarResult->text(), QString());

    // Given, it is taken as it is (there is no variable to check); absolute, it keeps its two slashes.
    SyncRelativ given;
    given.Init(QStringLiteral("Path"), QStringLiteral("outlook://"));
    show(given);
    // No answer is queued, and the empty message list shows that Ok had nothing to ask.
    ScriptedPrompter prompter;
    click(given.vuskButton2);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(given.Tag, QStringLiteral("*"));
    EXPECT_EQ(given.LabelResult->text(), QStringLiteral("outlook://"));
    given.Option1->setChecked(true);
    EXPECT_EQ(given.LabelResult->text(), QStringLiteral("outlook://"));
}

// Init reads LastAddFolder, and of all the ways to change the name or close the dialog, Ok or a
// double click on a file is what writes it. The blocks build on each other through that static.
TEST(AddFile, TheBrowserFollowsTypingAndLastAddFolderFollowsOkOnly)
{
    TempDir root;
    const QString a = root.file(QStringLiteral("a"));
    const QString deep = root.file(QStringLiteral("b/c"));
    QDir().mkpath(a);
    QDir().mkpath(deep);
    root.write(QStringLiteral("b/c/bericht.txt"), "Bericht");
    const QString before = SyncRelativ::LastAddFolder;
    {
        // Before anything set it, the dialog starts at the current folder.
        SyncRelativ::LastAddFolder.clear();
        const QString current = QDir::currentPath();
        QDir::setCurrent(deep);
        SyncRelativ form;
        form.Init(QStringLiteral("Path"), QString());
        // The current folder belongs to the whole process. Init has read it by now, so it goes
        // back before the check.
        QDir::setCurrent(current);
        EXPECT_EQ(form.T_Name->text(), deep);
    }
    // Stored with a slash at the end; the box below shows the same folder without it.
    SyncRelativ::LastAddFolder = a + u'/';

    {
        // Folder mode opens at LastAddFolder; typing moves the browser and the text stays as typed.
        SyncRelativ form;
        form.Init(QStringLiteral("Path"), QString());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Pfad hinzufügen"));
        EXPECT_EQ(form.Option1->text(), QStringLiteral("absoluter Pfadname"));
        EXPECT_EQ(form.Option2->text(), QStringLiteral("relativer Pfadname"));
        EXPECT_EQ(form.LabelCaption->text(), QStringLiteral("Pfad:"));
        EXPECT_EQ(form.T_Name->text(), a);
        show(form);
        clearAndType(form.T_Name, root.file(QStringLiteral("b/c")));
        EXPECT_EQ(form.T_Name->text(), deep);
        vuskSheet* browser = form.vuskFileSelect1->vuskSheet1();
        // The browser's selection is asked for after the typing, so it has to have followed down
        // to b/c.
        EXPECT_EQ(form.vuskFileSelect1->ShownPath(browser->SelectedIndex()), deep);
        EXPECT_EQ(candidates(form).last(), deep + QStringLiteral("/ $c"));
        SaveScreenshot(&form, QStringLiteral("wizard/addfile-folder"));
        // In this dialog vuskButton1 cancels and vuskButton2 is Ok. Although another folder was
        // typed, LastAddFolder stays at a.
        click(form.vuskButton1);
        EXPECT_EQ(form.Tag, QString());
        EXPECT_EQ(SyncRelativ::LastAddFolder, a + u'/');

        // A click in the browser takes the folder; Ok remembers it.
        SyncRelativ again;
        again.Init(QStringLiteral("Path"), QString());
        show(again);
        vuskSheet* sheet = again.vuskFileSelect1->vuskSheet1();
        again.vuskFileSelect1->SelectPath(deep);
        const qint32 c = sheet->SelectedIndex();
        // The row above deep's is clicked, so the selection really changes. The test takes the
        // folder of that row from ShownPath and does not assume which one it is.
        QTest::mouseClick(sheet->Picture1(), Qt::LeftButton, {}, rowPoint(*sheet, c - 1));
        const QString clicked = again.vuskFileSelect1->ShownPath(c - 1);
        EXPECT_EQ(again.T_Name->text(), clicked);
        click(again.vuskButton2);
        EXPECT_EQ(again.Tag, QStringLiteral("*"));
        // The folder is kept just as the browser shows it; in file mode below it ends in a slash.
        EXPECT_EQ(SyncRelativ::LastAddFolder, clicked);
    }
    {
        // File mode: a click on a file takes it, a double click accepts it at once.
        SyncRelativ form;
        // The slash at the end means a folder with no file chosen yet, so the browser stands on
        // deep and its file is listed in the row after it.
        form.Init(QStringLiteral("File"), deep + u'/');
        show(form);
        vuskSheet* sheet = form.vuskFileSelect1->vuskSheet1();
        const qint32 file = sheet->SelectedIndex() + 1;
        ASSERT_EQ(sheet->ListItems(file)->Text(), QStringLiteral("bericht.txt"));
        QTest::mouseClick(sheet->Picture1(), Qt::LeftButton, {}, rowPoint(*sheet, file));
        EXPECT_EQ(form.T_Name->text(), deep + QStringLiteral("/bericht.txt"));
        EXPECT_TRUE(form.isVisible());
        // The single click before left the dialog open; the double click has to choose the file
        // and do the work of Ok in one go.
        QTest::mouseDClick(sheet->Picture1(), Qt::LeftButton, {}, rowPoint(*sheet, file));
        EXPECT_EQ(form.Tag, QStringLiteral("*"));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.LabelResult->text(), QStringLiteral("$c\\bericht.txt"));
        EXPECT_EQ(SyncRelativ::LastAddFolder, deep + u'/');
    }
    SyncRelativ::LastAddFolder = before;
}

TEST(AddFile, TypingGoesIntoThePathAtOnce)
{
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("Daten/Projekt")));
    SyncRelativ form;
    form.Init(QStringLiteral("Path"), dir.file(QStringLiteral("Daten")));
    show(form);
    // The box must own the focus without a click, right after the dialog opens.
    EXPECT_EQ(QApplication::focusWidget(), form.T_Name);
    // Keys go to whatever has the focus, as on a real screen.
    QTest::keyClicks(QApplication::focusWidget(), dir.file(QStringLiteral("Daten/Projekt")));
    // Init had put ".../Daten" into the box. Had that text not been selected as a whole, the typed
    // path would be joined to it and not replace it.
    EXPECT_EQ(form.T_Name->text(), dir.file(QStringLiteral("Daten/Projekt")));
    SaveScreenshot(&form, QStringLiteral("add-folder-path-has-focus"));
}
