// Building a configuration's file list by ticking rows against a real exchange folder, opening folder
// rows, taking rows out, the right click's menus, the rating and the column layouts, and drag and drop.
#include "ConfigViews.h"
#include "app/SyncConfigurationViews.h"

#include "base/StdModulText.h"
#include "controls/vuskButton.h"
#include "controls/vuskKeywords.h"
#include "dialogs/SyncEditItem.h"
#include "dialogs/SyncKeywordDialog.h"
#include "dialogs/SyncRelativ.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>
#include <QUrl>

namespace {

// A's view 12 over the three files B put into the exchange folder, every folder row opened.
struct TickWindow : ConfigWindow
{
    // B's run puts the three files into the exchange folder first, then A gets a configuration
    // without items, so each file starts as an unticked candidate. The constructor stops at the
    // closed list; a test that needs the inner rows calls openAll itself. With defineDocs false, A
    // has no local directory for $Docs.
    explicit TickWindow(bool defineDocs = true)
    {
        runB({QStringLiteral("Bericht.txt"),
              QStringLiteral("Briefe/Antwort.txt"),
              QStringLiteral("Briefe/Alt/Notiz.txt")});
        writeConfig({}, {}, defineDocs);
        control.OpenFolder(config, false);
        clickButton(QStringLiteral("EDITSYNC"));
        EXPECT_EQ(control.ViewState(), SyncView::IndexedFileList);
    }
    // Goes from the outside in, because the row of an inner folder exists only after its parent
    // has been opened and read.
    void openAll()
    {
        for (const char* folder : {"$Docs", "Briefe", "Alt"})
            open(QString::fromUtf8(folder));
    }
    // Gives the box states as one string in a fixed order: $Docs, Briefe, Alt, Notiz.txt,
    // Antwort.txt, Bericht.txt. 1 is an empty box, 2 a ticked one, 12 a grey one. The rows are
    // found by name, so openAll has to come before it.
    QString checks() const
    {
        QStringList states;
        for (const char* name : {"$Docs", "Briefe", "Alt", "Notiz.txt", "Antwort.txt", "Bericht.txt"})
            states << QString::number(checkOf(QString::fromUtf8(name)));
        return states.join(u' ');
    }
};

} // namespace

// One click per step, each on the state the previous step left, checked against both the written
// items and the boxes. The steps therefore can't be reordered or run singly: "Notiz.txt" adds its
// file in one step and empties the configuration in a later one, depending on what was ticked
// before.
TEST(SyncItemTree, TickingAndUntickingWritesTheConfiguration)
{
    TickWindow w;
    w.openAll();
    ASSERT_EQ(w.checks(), QStringLiteral("1 1 1 1 1 1"));
    SaveScreenshot(&w.form, QStringLiteral("sync-file-list-candidates"));

    // Items inside a scanned folder are written as the scan found them (flags 3, no ", scan").
    const QString all = QStringLiteral("Path=$Docs/Briefe/Alt | File=$Docs/Briefe/Alt/Notiz.txt | ");
    // A single file ticked deep down: its folders are written too, but without ", scan", so the
    // siblings Antwort.txt and Bericht.txt stay out of the configuration.
    const QString deep =
        QStringLiteral("Path=$Docs | Path=$Docs/Briefe | Path=$Docs/Briefe/Alt | File=$Docs/Briefe/Alt/Notiz.txt");
    const struct
    {
        const char* what;
        const char* row;
        QString configuration;
        // 12 marks a folder that is listed for the items below it without being scanned itself; it
        // doesn't mean that something below is unticked. After the second step everything below
        // $Docs is at 2, yet $Docs stays at 12 until the last step makes it "Path=$Docs, scan" and
        // the string becomes "2 2 2 2 2 2".
        const char* checks; // $Docs Briefe Alt Notiz Antwort Bericht
    } steps[] = {
        {"a candidate becomes a configured file",
         "Bericht.txt",
         QStringLiteral("Path=$Docs | File=$Docs/Bericht.txt"),
         "12 1 1 1 1 2"},
        {"a folder becomes a scanned one, ticked below",
         "Briefe",
         QStringLiteral("Path=$Docs | Path=$Docs/Briefe, scan | ") + all +
             QStringLiteral("File=$Docs/Briefe/Antwort.txt | File=$Docs/Bericht.txt"),
         "12 2 2 2 2 2"},
        {"inside a scanned folder a file becomes an exclusion",
         "Antwort.txt",
         QStringLiteral("Path=$Docs | Path=$Docs/Briefe, scan | ") + all +
             QStringLiteral("FileExclude=$Docs/Briefe/Antwort.txt | File=$Docs/Bericht.txt"),
         "12 2 2 2 1 2"},
        {"outside one a file leaves the configuration",
         "Bericht.txt",
         QStringLiteral("Path=$Docs | Path=$Docs/Briefe, scan | ") + all +
             QStringLiteral("FileExclude=$Docs/Briefe/Antwort.txt"),
         "12 2 2 2 1 1"},
        {"the last configured folder takes its folders along", "Briefe", QString(), "1 1 1 1 1 1"},
        {"a deep file greys its folders", "Notiz.txt", deep, "12 12 12 2 1 1"},
        {"a second file beside the folder",
         "Antwort.txt",
         deep + QStringLiteral(" | File=$Docs/Briefe/Antwort.txt"),
         "12 12 12 2 2 1"},
        {"a folder stays while a child folder holds a configured file", "Antwort.txt", deep, "12 12 12 2 1 1"},
        {"the only configured file unticks its folders upwards", "Notiz.txt", QString(), "1 1 1 1 1 1"},
        {"again a deep file", "Notiz.txt", deep, "12 12 12 2 1 1"},
        {"a grey box ticks",
         "$Docs",
         QStringLiteral("Path=$Docs, scan | Path=$Docs/Briefe | ") + all +
             QStringLiteral("File=$Docs/Briefe/Antwort.txt | File=$Docs/Bericht.txt"),
         "2 2 2 2 2 2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        w.clickBox(QString::fromUtf8(step.row));
        // The items are taken from the configuration again after each click, so a box that changes
        // on screen without its item being written fails here, and the reverse fails in the check
        // of the boxes.
        const QStringList written = configured(w.config);
        EXPECT_EQ(written.join(QStringLiteral(" | ")).toStdString(), step.configuration.toStdString());
        EXPECT_EQ(w.checks().toStdString(), std::string(step.checks));
    }
}

// Ticking a row below a variable without a directory has to ask for the directory first. Escape
// must undo the whole click: the box goes back to 1 and the configuration keeps its bytes.
TEST(SyncItemTree, AnUndefinedFolderIsAskedForAndCancelLeavesTheBoxEmpty)
{
    TickWindow w(false);
    // Taken before the click, so that a rewrite with the same items but other bytes would also be
    // noticed.
    const QByteArray before = fileBytes(w.config);
    ModalScript script;
    script.then<SyncEditItem>([](SyncEditItem* dialog) {
        EXPECT_EQ(dialog->LabelFile->text(), QStringLiteral("<Docs>"));
        EXPECT_EQ(dialog->LabelVar->text(), QStringLiteral("Bitte geben Sie das Zielverzeichnis für <Docs> an:"));
        QTest::keyClick(dialog->TextVar, Qt::Key_Escape);
    });
    // The answer is queued before this click because the dialog comes up during it; done()
    // afterwards proves that the dialog was really shown and not skipped.
    w.clickBox(QStringLiteral("$Docs"));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(w.checkOf(QStringLiteral("$Docs")), 1);
    EXPECT_EQ(fileBytes(w.config), before);
}

// Opening a folder the first time replaces its "..." row by what is on disk. Closing and opening
// it again keeps those rows and refreshes their status texts alone, so a new file stays unlisted
// and a deleted one keeps its row.
TEST(SyncItemTree, AFolderRowIsReadFromDiskOnce)
{
    ConfigWindow w;
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    for (const char* name : {"a.txt", "sub/b.txt"}) {
        const QString file = w.docs + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x\n");
    }
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    // An entry of tree() reads indent|box state|text. The "..." row at indent 1 stands for
    // contents of $Docs that have not been read yet.
    ASSERT_EQ(w.tree(), (QStringList{QStringLiteral("0|2|$Docs"), QStringLiteral("1|0|...")}));
    w.open(QStringLiteral("$Docs"));
    const QStringList opened{QStringLiteral("0|2|$Docs"),
                             QStringLiteral("1|2|sub"),
                             QStringLiteral("2|0|..."),
                             QStringLiteral("1|2|a.txt"),
                             QStringLiteral("2|0|...")};
    EXPECT_EQ(w.tree(), opened);
    // Column 3 is the status. It is kept here while a.txt exists, to be compared after the file
    // has been deleted.
    const QString status = w.row(QStringLiteral("a.txt"))->GetSubText(3);
    EXPECT_FALSE(status.isEmpty());

    // Closed and opened again: no second reading, but the statuses follow the disk.
    QFile::remove(w.docs + QStringLiteral("/a.txt"));
    // One file gone and one new: a second reading of the folder would drop a.txt and add c.txt, so
    // either change would show in the tree.
    QFile extra(w.docs + QStringLiteral("/c.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    w.layout();
    // The press lands 120 units left of the row's indent, on the spot that opens and closes a
    // folder, and not on its box or text.
    w.press(w.indentX(1) - 120, w.middleOf(1));
    EXPECT_FALSE(w.sheet.ListItems(1)->Expanded);
    w.open(QStringLiteral("$Docs"));
    // Same rows as before: a.txt is still listed although it is deleted, and c.txt is missing
    // although it exists.
    EXPECT_EQ(w.tree(), opened);
    EXPECT_NE(w.row(QStringLiteral("a.txt"))->GetSubText(3), status);
}

TEST(SyncItemTree, OpenedFolderRowsShowTheStatesEachRowGetsAlone)
{
    // The rows below an opened folder take their local paths from the folder's: each row's cells equal those it
    // gets when refreshed alone, for files here and there, in step or not, in nested folders below a variable.
    TickWindow w;
    // Antwort.txt also exists in the exchange folder but with other text, while Eigen.txt and
    // Neu.txt exist on A alone. With B's untouched Bericht.txt and Notiz.txt this gives files on
    // both sides, here only and there only.
    for (const char* name : {"Briefe/Antwort.txt", "Briefe/Alt/Eigen.txt", "Neu.txt"}) {
        const QString file = w.docs + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("anders\n");
    }
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    w.openAll();
    // Every row ticked, then the folders opened again: their rows are refreshed as a folder opens.
    w.clickBox(QStringLiteral("$Docs"));
    // From the inside out, since a row inside a closed folder can't be clicked any more. The
    // position is looked up again for each folder, as the rows in view change with each one that
    // closes.
    for (const char* folder : {"Alt", "Briefe", "$Docs"}) {
        w.layout();
        const qint32 pos = w.rowOf(QString::fromUtf8(folder));
        w.press(w.indentX(pos) - 120, w.middleOf(pos));
        ASSERT_FALSE(w.sheet.ListItems(pos)->Expanded) << folder;
    }
    w.openAll();
    QSet<QString> states;
    qint32 files = 0;
    // Rows count from 1. The text a row got when its folder opened is copied first, then the row
    // is refreshed alone and its whole text, not just the status, has to come out the same.
    for (qint32 pos = 1; pos <= w.sheet.Count(); ++pos) {
        const SheetRow line = w.sheet.ListItems(pos);
        if (line->Icon() != QLatin1String("file"))
            continue;
        ++files;
        const QString shown = line->Text();
        states.insert(line->GetSubText(3));
        w.control.Configuration().RefreshRowStatus(pos);
        EXPECT_EQ(line->Text(), shown) << pos;
    }
    // The five are Bericht.txt, Antwort.txt and Notiz.txt from B, plus Eigen.txt and Neu.txt from
    // A. Fewer would mean that a folder was not opened and the loop above compared too little.
    EXPECT_GE(files, 5);
    // Guards the comparison itself: if the rows all had the same status, equal texts would prove
    // nothing about how a row gets its local path.
    EXPECT_GE(states.size(), 3) << QStringList(states.values()).join(u'|').toStdString();
}

// Covers both ways a file can enter through the dialog: b.txt already has an unticked row that
// must be reused, and c.txt has none and must get a new one.
TEST(SyncItemTree, AddingAFileThroughTheAddDialogShowsItsRowTicked)
{
    ConfigWindow w;
    const auto make = [&](const char* name) {
        QFile out(w.docs + QLatin1Char('/') + QString::fromUtf8(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(name);
    };
    make("a.txt");
    make("b.txt");
    w.writeConfig({}, QStringLiteral("File=$Docs/a.txt\r\n"));
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    w.open(QStringLiteral("$Docs"));
    // With a.txt as the one configured file, $Docs is grey (12), a.txt ticked (2) and b.txt, found
    // on disk, a candidate (1).
    ASSERT_EQ(w.tree().join(u' ').toStdString(), "0|12|$Docs 1|2|a.txt 2|0|... 1|1|b.txt 2|0|...");
    // Created after the folder has been read, so the list has no row for it yet.
    make("c.txt");

    // A file found on disk before (a candidate row) and a new one: each row ticked, with its status, and
    // both written.
    for (const char* name : {"c.txt", "b.txt"}) {
        ModalScript script;
        script.then<SyncRelativ>([&](SyncRelativ* form) {
            // The name field may hold a preset text; it is selected and deleted before the full
            // path is typed, or the path would be added to it.
            form->T_Name->setFocus();
            form->T_Name->selectAll();
            QTest::keyClick(form->T_Name, Qt::Key_Backspace);
            QTest::keyClicks(form->T_Name, w.docs + QLatin1Char('/') + QString::fromUtf8(name));
            QTest::mouseClick(form->vuskButton2, Qt::LeftButton, {}, form->vuskButton2->rect().center());
        });
        w.control.DoCommand(QStringLiteral("Datei hinzufügen"));
        EXPECT_TRUE(script.done());
        EXPECT_FALSE(w.row(QString::fromUtf8(name))->GetSubText(3).isEmpty()) << name;
    }
    // b.txt keeps the "..." row it had as a candidate, so its old row was ticked and no second one
    // was added. The new c.txt row comes without such a row.
    EXPECT_EQ(w.tree().join(u' ').toStdString(), "0|12|$Docs 1|2|a.txt 2|0|... 1|2|b.txt 2|0|... 1|2|c.txt");
    // c.txt was added before b.txt, yet b.txt is written first: the items follow the order of the
    // rows and not the order in which they were added.
    EXPECT_EQ(configured(w.config).join(u' ').toStdString(),
              "Path=$Docs File=$Docs/a.txt File=$Docs/b.txt File=$Docs/c.txt");
}

// Removing a ticked row touches four places that must agree: the box, A's configuration, the
// record in the index and the data file in the exchange folder. The question asked first decides
// about them together.
TEST(SyncItemTree, RemovingMarkedRowsInTheExchangeFolder)
{
    TickWindow w;
    w.openAll();
    w.clickBox(QStringLiteral("Bericht.txt"));
    const QString status = w.row(QStringLiteral("Bericht.txt"))->GetSubText(3);
    // The ID has to be read while the row still has its record; after the removal it is needed to
    // show that the index no longer contains it.
    const QString id = w.row(QStringLiteral("Bericht.txt"))->TagObjectAs<vuskSync_Item>()->ParameterID();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("Bericht.txt")));
    w.select(QStringLiteral("Bericht.txt"));
    {
        // "No" to the question changes nothing; "Yes" takes the row out and deletes in the exchange folder.
        ScriptedPrompter prompter;
        // The answers are used up in order: No for the first trigger, Yes for the second.
        prompter.answer(Prompter::Answer::No).answer(Prompter::Answer::Yes);
        w.control.Menus().menu_del_nj->trigger();
        EXPECT_EQ(w.checkOf(QStringLiteral("Bericht.txt")), 2);
        EXPECT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("Bericht.txt")));
        // Runs on the same selection without marking the row again, so the refused question must
        // have left the selection alone too.
        w.control.Menus().menu_del_nj->trigger();
        ASSERT_EQ(prompter.messages.size(), 2);
        EXPECT_EQ(prompter.messages[1].text.toStdString(),
                  "markierte Datei(en) jetzt aus der Sync-Liste entfernen und im Pellvar-Verzeichnis löschen?");
    }
    // The row itself stays in the list as an unticked candidate, with a new status.
    EXPECT_EQ(w.checkOf(QStringLiteral("Bericht.txt")), 1);
    EXPECT_NE(w.row(QStringLiteral("Bericht.txt"))->GetSubText(3), status);
    EXPECT_FALSE(configured(w.config).join(u' ').contains(QStringLiteral("Bericht")));
    // The index lost the record, its data file went, and the lock was given back.
    const QString index = TextFile::decode(fileBytes(w.exchange + QStringLiteral("index.dat")));
    EXPECT_FALSE(index.contains(id)) << index.toStdString();
    EXPECT_FALSE(QFileInfo::exists(w.exchange + QStringLiteral("Bericht.txt")));
    // A lock left behind would block the other computers of the exchange folder, so no file with
    // "lock" in its name, in whatever case, may remain.
    QStringList left = QDir(w.exchange).entryList(QDir::Files);
    EXPECT_TRUE(left.filter(QStringLiteral("lock"), Qt::CaseInsensitive).isEmpty()) << left.join(u' ').toStdString();
    // A row that was not marked must outlive the removal.
    EXPECT_EQ(w.rowOf(QStringLiteral("Antwort.txt")) > 0, true);
}

// The key must trigger the same reading as a click. Starting from the closed list, one press has
// to bring the rows of $Docs with their statuses.
TEST(SyncItemTree, AFolderOpenedWithTheRightKeyIsReadLikeAClickedOne)
{
    TickWindow w;
    w.select(QStringLiteral("$Docs"));
    QTest::keyClick(&w.sheet, Qt::Key_Right);
    EXPECT_TRUE(w.row(QStringLiteral("$Docs"))->Expanded);
    // One level is read at a time: Briefe has a row, but its contents are still "...".
    EXPECT_EQ(w.tree().mid(0, 5).join(u' ').toStdString(), "0|1|$Docs 1|1|Briefe 2|0|... 1|1|Bericht.txt 2|0|...");
    EXPECT_FALSE(w.row(QStringLiteral("Bericht.txt"))->GetSubText(3).isEmpty());
    // Right on an open row, and Left, are the list's own: nothing is read again.
    QTest::keyClick(&w.sheet, Qt::Key_Right);
    QTest::keyClick(&w.sheet, Qt::Key_Left);
    EXPECT_FALSE(w.row(QStringLiteral("$Docs"))->Expanded);
    // tree() also lists the rows inside a closed folder, so the unchanged text shows that closing
    // dropped none of them and that no reading added any.
    EXPECT_EQ(w.tree().mid(0, 5).join(u' ').toStdString(), "0|1|$Docs 1|1|Briefe 2|0|... 1|1|Bericht.txt 2|0|...");
}

// A marked folder brings along the rows after it with a larger indent, up to the first row at its
// own indent or less. In the fourth case row 1 (indent 0) takes rows 2 to 6; row 7, again at
// indent 0, ends the subtree and is left out, and row 8 is walked for its own mark.
TEST(SyncItemTree, TheSelectionWalkTakesTheWholeSubtreeOfAMarkedFolder)
{
    AppWorld world;
    SyncControl control;
    vuskSheet& sheet = *control.vuskSheet1;
    // Each row: indent, "p" for a folder row, "*" when selected.
    const struct
    {
        const char* what;
        QStringList rows;
        // Row numbers counted from 1, in the order of the walk; a row is expected once, even where
        // it lies below a marked folder.
        QList<qint32> walked;
    } cases[] = {
        {"nothing marked", {QStringLiteral("0p"), QStringLiteral("1 ")}, {}},
        {"a marked file alone", {QStringLiteral("0p"), QStringLiteral("1 *"), QStringLiteral("1 ")}, {2}},
        {"a marked folder with its rows, not its sibling",
         {QStringLiteral("0p*"), QStringLiteral("1 "), QStringLiteral("1 "), QStringLiteral("0p")},
         {1, 2, 3}},
        {"rows after an inner folder still belong to the marked one",
         {QStringLiteral("0p*"),
          QStringLiteral("1p"),
          QStringLiteral("2 "),
          QStringLiteral("1 "),
          QStringLiteral("1p"),
          QStringLiteral("2 "),
          QStringLiteral("0 "),
          QStringLiteral("0 *")},
         {1, 2, 3, 4, 5, 6, 8}},
        {"a marked inner folder, then a marked row outside",
         {QStringLiteral("0p"),
          QStringLiteral("1p*"),
          QStringLiteral("2 "),
          QStringLiteral("1 "),
          QStringLiteral("1 *")},
         {2, 3, 5}},
    };
    for (const auto& c : cases) {
        // The cases share one sheet, so rows and marks of the previous case have to go first.
        sheet.Clear();
        for (const QString& row : c.rows) {
            const SheetRow added = sheet.AddItem(QStringLiteral("x"),
                                                 row.at(1) == u'p' ? QStringLiteral("path") : QStringLiteral("file"),
                                                 qint16(row.at(0).digitValue()));
            added->Selected = row.endsWith(u'*');
        }
        QList<qint32> walked;
        control.ForEachMarkedRow(SyncControl::MarkedScope::RowsAndSubtrees,
                                 [&walked](qint32 row, const SheetRow&) { walked << row; });
        EXPECT_EQ(walked, c.walked) << c.what;
    }
}

// The menu depends on the view and on the selection. One click handler serves both the file list
// and the backup sets, so the test switches the view halfway and checks which menu opens.
TEST(SyncItemTree, TheRightClickMenus)
{
    TickWindow w;
    w.openAll();
    // A folder row, or two rows, open no menu; a file row without record ID the file menu with its entries
    // for the record disabled; a row with one enables them.
    w.select(QStringLiteral("Briefe"));
    PopupSeen seen;
    // Set up before the first click. The folder row and the double selection open no menu, so this
    // same answer is still waiting when the single file row opens one.
    answerPopup(seen);
    Q_EMIT w.sheet.ContextMenu(0);
    EXPECT_TRUE(seen.menu.isEmpty());

    w.select(QStringLiteral("Bericht.txt"));
    w.select(QStringLiteral("Antwort.txt"), Qt::ControlModifier);
    ASSERT_EQ(w.sheet.SelectedCount(), 2);
    Q_EMIT w.sheet.ContextMenu(0);
    EXPECT_TRUE(seen.menu.isEmpty());

    w.select(QStringLiteral("Bericht.txt"));
    Q_EMIT w.sheet.ContextMenu(0);
    EXPECT_EQ(seen.menu, QStringLiteral("menu_popup"));
    // "(grau)" marks a disabled entry, and "(x)" further down a checked one.
    EXPECT_EQ(seen.entries,
              (QStringList{QStringLiteral("Differenz anzeigen (grau)"),
                           QStringLiteral("nur diese Datei synchronisieren"),
                           QStringLiteral("diese Datei aus dem Sync-Verzeichnis laden"),
                           QStringLiteral("Eigenschaften")}));
    EXPECT_FALSE(w.control.Configuration().PopupTag().isEmpty());

    // A file only A has: no record, so nothing to fetch or compare.
    QFile own(w.docs + QStringLiteral("/eigen.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    // Going back and opening the list again makes it take in the file that was just created on
    // disk.
    w.control.DoCommand(QStringLiteral("zurück"));
    w.clickButton(QStringLiteral("EDITSYNC"));
    EXPECT_EQ(w.control.ViewState(), SyncView::IndexedFileList);
    w.open(QStringLiteral("$Docs"));
    w.select(QStringLiteral("eigen.txt"));
    // A fresh record of the menu, as the first one already holds the entries seen for Bericht.txt.
    PopupSeen second;
    answerPopup(second);
    Q_EMIT w.sheet.ContextMenu(0);
    EXPECT_EQ(second.menu, QStringLiteral("menu_popup"));
    EXPECT_TRUE(second.entries.contains(QStringLiteral("diese Datei aus dem Sync-Verzeichnis laden (grau)")));
    EXPECT_EQ(w.control.Configuration().PopupTag(), QString());

    // The backup sets: "Umbenennen" only for one set, "Läuft nie ab" marked when every selected one is.
    w.control.setViewState(SyncView::BackupSets);
    w.control.SetView(QStringLiteral("Restore"), 2, 100);
    // The sets exist here merely as rows of text. The third cell tells a set that never expires
    // from one with an end date, which the checked state of "Läuft nie ab" depends on.
    w.sheet.AddItem(QStringLiteral("Satz 1\t01.01.2026\tläuft nie ab"));
    w.sheet.AddItem(QStringLiteral("Satz 2\t02.01.2026\tläuft nie ab"));
    w.sheet.AddItem(QStringLiteral("Satz 3\t03.01.2026\t30.01.2026"));
    const struct
    {
        QStringList rows;
        QStringList entries;
    } sets[] = {
        {{QStringLiteral("Satz 1")},
         {QStringLiteral("Umbenennen"), QStringLiteral("Läuft nie ab (x)"), QStringLiteral("Exportieren in Pfad")}},
        {{QStringLiteral("Satz 1"), QStringLiteral("Satz 2")},
         {QStringLiteral("Umbenennen (grau)"),
          QStringLiteral("Läuft nie ab (x)"),
          QStringLiteral("Exportieren in Pfad")}},
        {{QStringLiteral("Satz 2"), QStringLiteral("Satz 3")},
         {QStringLiteral("Umbenennen (grau)"), QStringLiteral("Läuft nie ab"), QStringLiteral("Exportieren in Pfad")}},
    };
    for (const auto& set : sets) {
        // The first click has no modifier and so drops the selection of the previous case; the
        // clicks after it add their rows with Ctrl.
        for (qsizetype i = 0; i < set.rows.size(); ++i)
            w.select(set.rows.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        PopupSeen menu;
        answerPopup(menu);
        Q_EMIT w.sheet.ContextMenu(0);
        EXPECT_EQ(menu.menu, QStringLiteral("menu_popuprestore"));
        EXPECT_EQ(menu.entries, set.entries) << set.rows.join(u',').toStdString();
    }
}

// A shell script stands in for the difference program and writes down what it is given, so the
// test can tell the local file from the fetched copy by path and by content.
TEST(SyncItemTree, TheFileMenuComparesTheLocalFileWithAFetchedCopy)
{
    TickWindow w;
    w.openAll();
    w.clickBox(QStringLiteral("Bericht.txt"));
    const QString local = w.docs + QStringLiteral("/Bericht.txt");
    // Different text from B's "Bericht.txt", so that passing the local file twice could not go
    // unnoticed.
    writeFileAt(local, "lokal\n");
    // The difference program notes its two arguments and the copy's text.
    const QString log = w.world.root.file(QStringLiteral("diff.log"));
    const QString script = w.world.root.file(QStringLiteral("diff.sh"));
    // The script writes to a ".part" file and renames it at the end, because the test waits for
    // the log to exist: without the rename it could read a half-written one. QString::arg fills
    // each %1 with the log's path and leaves the %s of printf alone.
    writeFileAt(script,
                QStringLiteral("#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$2\" > '%1.part'\ncat \"$2\" >> '%1.part'\n"
                               "mv '%1.part' '%1'\n")
                    .arg(log)
                    .toUtf8());
    // The script is started as a program of its own, which needs the execute permission.
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    w.control.setDiffPgm(script);

    w.select(QStringLiteral("Bericht.txt"));
    PopupSeen seen;
    answerPopup(seen);
    Q_EMIT w.sheet.ContextMenu(0);
    ASSERT_EQ(seen.menu, QStringLiteral("menu_popup"));
    w.control.Menus().menu_diff->trigger();
    // The program runs as a separate process, so its log may appear some time after the trigger
    // has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log); }, 30000));
    const QStringList lines = QString::fromUtf8(fileBytes(log)).split(u'\n');
    // The log holds the local path, the path of the copy and the copy's one line; fewer parts
    // would make the index accesses below run past the end.
    ASSERT_GE(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], local);
    EXPECT_NE(lines[1], local);
    EXPECT_EQ(lines[2], QStringLiteral("Bericht.txt"));
}

TEST(SyncItemTree, TheFileMenuFetchesACopyAndRunsOneFileAlone)
{
    TickWindow w;
    w.openAll();
    w.clickBox(QStringLiteral("Bericht.txt"));
    w.clickBox(QStringLiteral("Antwort.txt"));
    w.select(QStringLiteral("Bericht.txt"));
    PopupSeen seen;
    answerPopup(seen);
    Q_EMIT w.sheet.ContextMenu(0);
    ASSERT_EQ(seen.menu, QStringLiteral("menu_popup"));

    // "diese Datei ... laden" saves the exchange folder's copy under the chosen name.
    const QString target = w.world.root.file(QStringLiteral("kopie.txt"));
    {
        // The prompter answers the question for the target name, so no real file dialog opens.
        ScriptedPrompter prompter;
        prompter.choose(target);
        w.control.Menus().menu_download->trigger();
    }
    EXPECT_EQ(fileBytes(target), QByteArray("Bericht.txt\n"));

    // Only the chosen file comes down; the other ticked one waits for a whole run.
    w.control.Menus().menu_sync_thisfileonly->trigger();
    EXPECT_EQ(fileBytes(w.docs + QStringLiteral("/Bericht.txt")), QByteArray("Bericht.txt\n"));
    // Antwort.txt is ticked as well and would come down in a whole run; its absence shows that the
    // run was limited to the chosen file.
    EXPECT_FALSE(QFileInfo::exists(w.docs + QStringLiteral("/Briefe/Antwort.txt")));
}

// A change of column widths is stored under the kind of list on show: the file list writes
// LayoutSync, while LayoutFolder stays as it was.
TEST(SyncItemTree, ColumnWidthsStoreTheLayoutOfTheirListKind)
{
    ConfigWindow w;
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    const QString folder = w.control.LayoutFolder;
    w.sheet.setColumns(QStringLiteral("Datei:4000,!Uploads:600R,Status:2000,Aktion:*"));
    Q_EMIT w.sheet.SetColumnWidth();
    // The headings are dropped, while the "!" in front and the "R" behind a width are kept:
    // "!Uploads:600R" becomes "!600R".
    EXPECT_EQ(w.control.LayoutSync, QStringLiteral("4000,!600R,2000,*"));
    EXPECT_EQ(w.control.LayoutFolder, folder);
    // The page has no layout of its own.
    const QString sync = w.control.LayoutSync;
    w.control.DoCommand(QStringLiteral("zurück"));
    Q_EMIT w.sheet.SetColumnWidth();
    EXPECT_EQ(w.control.LayoutSync, sync);
}

namespace {

// A complete form opened on an exchange folder of documents, without the list of local files that
// the other tests use. The paths are built from world, so it has to stay the first member; it is
// also destroyed last, after the form that works in its directories.
struct FolderWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("ablage")) + QLatin1Char('/');
    QString home = world.root.file(QStringLiteral("home")) + QLatin1Char('/');
    QString config = world.root.file(QStringLiteral("Ablage.sync"));
    std::unique_ptr<SyncForm> form;
    // Points into form, which owns the control; valid as long as form is.
    SyncControl* control = nullptr;

    FolderWindow()
    {
        QDir().mkpath(exchange);
        QDir().mkpath(home);
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(TextFile::encode(QStringLiteral("Name=Ablage\r\nType=brannock\r\nSyncFolder=") + exchange +
                                   QStringLiteral("\r\n")));
        // Closed explicitly so that the bytes are on disk before the form reads the configuration.
        out.close();
        // Has to come before the form is loaded, since this is how the form learns which
        // configuration to open.
        AppWorld::commandLine({config});
        form = std::make_unique<SyncForm>();
        EXPECT_FALSE(form->FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        control = form->SyncControl1;
    }
    // Writes a file into home and returns its full path, ready for a list of dropped files. The
    // QFile closes itself on return, so the caller finds the bytes complete.
    QString local(const QString& name, const QByteArray& bytes) const
    {
        QFile out(home + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return home + name;
    }
};

} // namespace

TEST(SyncItemTree, DragDropAndRatingOnADocumentFolder)
{
    FolderWindow w;
    vuskSheet& sheet = *w.control->vuskSheet1;
    // Neither 0 nor 1, the two answers checked in these tests, so a handler that leaves it alone
    // can't pass by chance. It is set back before the next question for the same reason.
    qint32 effect = -1;

    // Three files dropped: three records.
    const QString files = w.local(QStringLiteral("eins.txt"), "1") + QStringLiteral("\r\n") +
                          w.local(QStringLiteral("zwei.txt"), "22") + QStringLiteral("\r\n") +
                          w.local(QStringLiteral("drei.txt"), "333") + QStringLiteral("\r\n");
    // Dropped files arrive as one string of paths, each ended by CR LF. Whether they are accepted
    // is asked first, then the drop itself is sent.
    Q_EMIT sheet.DropFileEnabled(files, effect, 0, 0, 0);
    EXPECT_EQ(effect, 1);
    Q_EMIT sheet.DropFile(files, effect, 0, 0, 0);
    ASSERT_EQ(sheet.Count(), 3) << rowTexts(sheet).join(u'\n').toStdString();
    effect = -1;
    Q_EMIT sheet.DropTextEnabled(QStringLiteral("Notiz"), effect, 0, 0, 0);
    EXPECT_EQ(effect, 1);

    // A record dragged out twice: a file of its own copy and its text, and one view per drag however
    // often the target asks.
    const qint32 pos = [&] {
        for (qint32 i = 1; i <= sheet.Count(); ++i)
            if (SyncControl::CellText(sheet.ListItems(i)->Text(), 1).endsWith(QLatin1String("/zwei.txt")))
                return i;
        // Rows count from 1, so 0 means that the record was not found.
        return 0;
    }();
    ASSERT_GT(pos, 0) << rowTexts(sheet).join(u'\n').toStdString();
    QString id = sheet.ListItems(pos)->Tag;
    // GetToken cuts the part before the colon off the tag; what remains in id is the record's ID,
    // used with Find below.
    StdModul::GetToken(id, QStringLiteral(":"));
    sheet.setSelectedIndex(pos);
    QStringList dragged;
    // Takes the place of the system's drag loop, which would wait for a real mouse. It plays the
    // target: it asks for the data three times and reports a copy. The lambda refers to w and
    // dragged, which both live to the end of the test.
    sheet.setDragStarter([&](QDrag& drag, Qt::DropActions) {
        const QMimeData* data = drag.mimeData();
        for (int ask = 0; ask < 3; ++ask) {
            const QList<QUrl> urls = data->urls();
            EXPECT_EQ(urls.size(), 1);
            if (!urls.isEmpty()) {
                QFile copy(urls.first().toLocalFile());
                EXPECT_TRUE(copy.open(QIODevice::ReadOnly));
                dragged << urls.first().fileName() + QLatin1Char('=') + QString::fromUtf8(copy.readAll());
            }
        }
        // The text is the path of the original file, while the URL leads to a copy.
        EXPECT_EQ(data->text(), w.home + QStringLiteral("zwei.txt"));
        return Qt::CopyAction;
    });
    for (int drag = 1; drag <= 2; ++drag) {
        // Painted anew before each drag, because the press is aimed with the row's y1 and y2 and
        // the previous drag may have changed the row.
        sheet.Refresh();
        QCoreApplication::processEvents();
        const SheetRow row = sheet.ListItems(pos);
        const double y = (row->y1() + row->y2()) / 2.0;
        // Sheet coordinates are not pixels; the mouse events need them converted.
        const auto at = [](double x, double yy) {
            return QPoint(SheetSurface::px(qint32(x)), SheetSurface::px(qint32(yy)));
        };
        QTest::mousePress(sheet.Picture1(), Qt::LeftButton, {}, at(1000, y));
        // Built by hand so that it carries the held left button; a move has no button of its own.
        // The way of 600 across and 200 down is long enough to turn the press into a drag.
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(at(1600, y + 200)),
                         sheet.Picture1()->mapToGlobal(QPointF(at(1600, y + 200))),
                         Qt::NoButton,
                         Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(sheet.Picture1(), &move);
        QTest::mouseRelease(sheet.Picture1(), Qt::LeftButton, {}, at(1600, y + 200));
        // Three requests per drag: 3 entries after the first and 6 after the second.
        EXPECT_EQ(dragged.size(), 3 * drag);
        // The views go up with the drags and not with the requests: 1 and then 2, not 3 and 6.
        EXPECT_EQ(StdModul::GetPropertyValue(w.control->Sync->Find(QStringLiteral("ID"), id), QStringLiteral("Views")),
                  QString::number(drag));
    }
    EXPECT_EQ(dragged.first(), QStringLiteral("zwei.txt=22"));

    // A rating arrives in the record.
    Q_EMIT sheet.SetEval(pos, 60);
    EXPECT_EQ(sheet.ListItems(pos)->GetSubText(5), QStringLiteral("60"));
    // The cell alone could be right while the record is not, so the stored value is checked too.
    EXPECT_EQ(StdModul::GetPropertyValue(w.control->Sync->Find(QStringLiteral("ID"), id), QStringLiteral("Eval")),
              QStringLiteral("60"));

    // The list's entry "Schlüsselwörter": the picker with the record's keywords, the choice stored.
    ModalScript script;
    script.then<SyncKeywordDialog>([](SyncKeywordDialog* dialog) {
        EXPECT_EQ(dialog->Sets, QStringList{QString()});
        // A dialog: a title and a close box, no minimise or maximise button.
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::CustomizeWindowHint));
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinMaxButtonsHint);
        Q_EMIT dialog->Keywords->SetKeyword(QStringLiteral("Rechnung"), true);
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton, {}, dialog->ButtonOk->rect().center());
    });
    // Opens the dialog and returns when the script has closed it; the script must therefore be
    // ready before.
    Q_EMIT sheet.Menu(QStringLiteral("Keywd"));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(StdModul::GetPropertyValue(w.control->Sync->Find(QStringLiteral("ID"), id), QStringLiteral("Keywords")),
              QStringLiteral("Rechnung"));
}

// Whether a file or a text may be dropped depends on the view: the start page and the protocol
// refuse files, and the configuration page takes files but no text.
TEST(SyncItemTree, FileDropsByViewAndADuplicateRefused)
{
    ConfigWindow w;
    qint32 effect = -1;
    const QString file = w.docs + QStringLiteral("/neu.txt");
    // The start page takes nothing.
    Q_EMIT w.sheet.DropFileEnabled(file, effect, 0, 0, 0);
    EXPECT_EQ(effect, 0);
    w.writeConfig();
    w.control.OpenFolder(w.config, false);
    ASSERT_EQ(w.control.ViewState(), SyncView::ConfigPage);
    effect = -1;
    Q_EMIT w.sheet.DropFileEnabled(file, effect, 0, 0, 0);
    EXPECT_EQ(effect, 1);
    effect = -1;
    Q_EMIT w.sheet.DropTextEnabled(QStringLiteral("Text"), effect, 0, 0, 0);
    EXPECT_EQ(effect, 0);
    w.control.DoCommand(QStringLiteral("#Protokoll"));
    EXPECT_EQ(w.control.ViewState(), SyncView::Protocol);
    effect = -1;
    Q_EMIT w.sheet.DropFileEnabled(file, effect, 0, 0, 0);
    EXPECT_EQ(effect, 0);

    // A file the configuration holds already is refused with a message, before any dialog.
    w.writeConfig({}, QStringLiteral("File=$Docs/neu.txt\r\n"));
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    // The configuration and the rows are both kept, because the refusal must leave either one
    // unchanged.
    const QByteArray before = fileBytes(w.config);
    const QStringList rows = rowTexts(w.sheet);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    Q_EMIT w.sheet.DropFile(file + QStringLiteral("\r\n"), effect, 0, 0, 0);
    // Exactly one message: the file is refused outright, with no further question after it.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Datei ") + file + QStringLiteral(" existiert bereits!"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Hinzufügen"));
    EXPECT_EQ(fileBytes(w.config), before);
    EXPECT_EQ(rowTexts(w.sheet), rows);
}
