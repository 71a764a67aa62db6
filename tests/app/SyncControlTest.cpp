// The working surface on its own: list kinds and their columns, list lines, the rows of the engine's
// events, both bars, the window title, the progress area and the layout.
#include "AppFixture.h"

#include "app/SyncControl.h"
#include "base/StdLog.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// The control in a shown window of its own.
struct ControlWindow
{
    // Members are built from top to bottom and destroyed in reverse, so the world exists before
    // the window and the control and outlives both. Moving it below them would take that away.
    AppWorld world;
    QWidget window;
    // The window is the parent and deletes the control, so the struct needs no destructor. The
    // sheet reference below is bound through this pointer, so it has to stay declared after it.
    SyncControl* control = new SyncControl(&window);
    vuskSheet& sheet = *control->vuskSheet1;

    // The check after showing is an EXPECT because ASSERT macros return from the function, which a
    // constructor does not allow. A window that is never exposed therefore fails the test but does
    // not stop it.
    explicit ControlWindow(QSize size = QSize(836, 547))
    {
        window.resize(size);
        control->setGeometry(0, 0, size.width(), size.height());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Gives each row as "icon|text" with the columns still separated by tabs, so a whole list can
    // be compared in one expectation. Rows count from 1 up to and including Count(); a row without
    // an icon starts with "|".
    QStringList rows() const
    {
        QStringList texts;
        for (qint32 i = 1; i <= sheet.Count(); ++i)
            texts << sheet.ListItems(i)->Icon() + QLatin1Char('|') + sheet.ListItems(i)->Text();
        return texts;
    }
    // Fills the control's own settings in memory, without reading a file. The bar tests call this
    // once per case on the same control, so Clear() comes first: a path added for one case must
    // not decide the next one's selected entry.
    void open(const QString& typ, const QString& extraHeader = {})
    {
        SyncDocument& doc = control->Sync->Settings;
        doc.Clear();
        doc.Name = QStringLiteral("Büro");
        doc.typ = typ;
        doc.setFilename(world.root.file(QStringLiteral("Büro.sync")));
        Q_UNUSED(extraHeader);
    }
};

} // namespace

// Captions and widths are paired by position, and the number of widths decides how many columns
// come out. A leading "!" of the width moves in front of the caption: "Uploads" with "!600R" gives
// "!Uploads:600R". Removing the text takes out what stands between "!" and ":" and so returns
// "!600R".
TEST(SyncControlLayouts, ColumnSpecsAndLayoutsAreEachOthersReverse)
{
    struct Case
    {
        const char* captions;
        const char* layout;
        const char* spec;
    };
    const Case cases[] = {
        {"Datei,Uploads,Status,Aktion", "5200,!600R,2500,*", "Datei:5200,!Uploads:600R,Status:2500,Aktion:*"},
        {"Datei,Uploads,Status,Aktion", "5200,!600R", "Datei:5200,!Uploads:600R"}, // fewer widths: fewer columns
        {"Aktion", "*,100", "Aktion:*,:100"},                                      // more widths: empty captions
        {"", "*", ":*"},                                                           // the plain list
        {"", "", ""},                                                              // no kind: no columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString spec = SyncControl::ColumnSpec(QString::fromUtf8(c.captions), QString::fromUtf8(c.layout));
        EXPECT_EQ(spec, QString::fromUtf8(c.spec));
        EXPECT_EQ(SyncControl::RemoveTextFromColumn(spec), QString::fromUtf8(c.layout));
    }
    // A column without ":" ends the layout: the search for ":" takes the rest.
    EXPECT_EQ(SyncControl::RemoveTextFromColumn(QStringLiteral("Datei:5200,Status,Aktion")), QStringLiteral("5200,"));
}

TEST(SyncControlLayouts, ListKindsChooseColumnsFlagsAndMargin)
{
    ControlWindow w;
    struct Case
    {
        const char* kind;
        qint16 selection;
        const char* columns;
        const char* flags;
    };
    // Selection 1 gives "singleselect", 2 and 7 give "multiselect", and 0 gives no word at all,
    // which leaves the leading space in the expected flags. "speed" belongs to the kind Action,
    // not to selection 0: the last case has selection 0 too and does not get it.
    const Case cases[] = {
        {"Sync", 1, "Datei:5200,!Uploads:600R,Status:2500,Aktion:*", "singleselect scrollforward"},
        {"Action", 0, "Aktion:*", " scrollforward speed"},
        {"Restore", 2, "Text:1500,Datum:2100,Status:1100,Kommentar:*", "multiselect scrollforward"},
        {"Folder",
         7,
         "Datei:5200,Size:1300R,Datum:2100,!Views:600R,!Eval:800e,!Keywords:*",
         "multiselect scrollforward"},
        {"Start", 1, "Konfiguration:2500,Typ:1200,Schedule:2500,Datei:*", "singleselect scrollforward"},
        {"", 0, "", " scrollforward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Puts a row into the list first, so that a count of 0 after SetView shows that changing
        // the kind empties the list.
        w.sheet.AddItem(QStringLiteral("old row"));
        w.control->SetView(QString::fromLatin1(c.kind), c.selection, 260);
        EXPECT_EQ(w.control->ListKind(), QString::fromLatin1(c.kind));
        EXPECT_EQ(w.sheet.Count(), 0);
        EXPECT_EQ(SyncControl::RemoveTextFromColumn(SyncControl::ColumnSpec(QString(), QString())), QString());
        EXPECT_EQ(SyncControl::ListFlagWords(QString::fromLatin1(c.kind), c.selection), QString::fromLatin1(c.flags));
        // The sheet reports its flags without the leading space that ListFlagWords leaves for
        // selection 0, hence the trimmed comparison.
        EXPECT_EQ(w.sheet.flags(), QString::fromLatin1(c.flags).trimmed());
        EXPECT_EQ(w.sheet.LeftMargin(), 260);
        // The empty kind is checked for its flags, its margin and the emptied list, but not for
        // its columns.
        if (*c.kind) {
            EXPECT_EQ(w.sheet.Columns(), QString::fromUtf8(c.columns));
        }
    }
    // A text that names no kind gives an empty column spec.
    w.control->SetView(QStringLiteral("Unbekannt"), 0, 100);
    EXPECT_EQ(w.sheet.Columns(), QString());
}

// Each case adds one line to a list of 40 rows and checks where it lands, its box, the next insert
// position and whether the list scrolled. An appended line becomes row 41; with insert position 5
// it becomes row 5 and pushes the old one down.
TEST(SyncControlLines, RowsAreInsertedCheckedAndScrolledAsTheViewSays)
{
    struct Case
    {
        const char* what;
        SyncView viewState;
        qint32 insertAt; // -1 append
        qint16 insertCheck;
        bool redraw;
        const char* ico;
        qint16 indent;
        qint32 position;   // where the row lands
        qint16 checkState; // its box
        qint32 nextInsert; // InsertPosition afterwards
        bool scrolled;     // TopIndex moved to the end
    };
    // After an ordinary line at 5 the insert position moves to 6, so the next line follows it.
    // After a warning it stays at 5, so the next line lands above the warning and the warning
    // moves down.
    const Case cases[] = {
        {"appended action row scrolls", SyncView::Overview, -1, 0, true, "ok", 0, 41, 0, -1, true},
        {"preview row at -1 does not scroll", SyncView::Overview, -1, 0, true, "file", -1, 41, 0, -1, false},
        {"row while painting is off does not scroll", SyncView::Overview, -1, 0, false, "ok", 0, 41, 0, -1, false},
        // The list itself keeps its place while its painting is held, even for an error.
        {"error while painting is off", SyncView::Overview, -1, 0, false, "error", 0, 41, 0, -1, false},
        {"error scrolls", SyncView::Overview, -1, 0, true, "error", 0, 41, 0, -1, true},
        {"inserted row moves the insert position", SyncView::Overview, 5, 0, true, "ok", 1, 5, 0, 6, false},
        {"inserted error keeps the insert position", SyncView::Overview, 5, 0, true, "warning", 1, 5, 0, 5, false},
        {"file in a set's tree appended gets a box", SyncView::SetFiles, -1, 0, true, "file", 1, 41, 1, -1, false},
        {"file in a set's tree inserted takes the folder's box",
         SyncView::SetFiles,
         5,
         2,
         true,
         "file",
         2,
         5,
         2,
         6,
         false},
        {"file in another view has no box", SyncView::BackupSets, -1, 0, true, "file", 1, 41, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case keeps insert position, boxes and scroll state from leaking
        // into the next one. It is kept low so that the 40 rows do not fit; otherwise the
        // scrolling cases would have nothing to scroll.
        ControlWindow w(QSize(500, 300));
        w.control->SetView(QStringLiteral("Action"), 0, 100);
        for (int i = 1; i <= 40; ++i)
            w.sheet.AddItem(QStringLiteral("Zeile %1").arg(i));
        // Back to the top before the line under test, so that a TopIndex above 1 afterwards can
        // only come from adding that line.
        w.sheet.setTopIndex(1);
        w.control->setViewState(c.viewState);
        w.control->setInsertPosition(c.insertAt);
        w.control->setInsertCheckState(c.insertCheck);
        // Painting is held just while the line is added and is switched on again before the
        // checks. The cases with redraw false thus show that the list does not catch up on the
        // scrolling afterwards.
        w.sheet.setRedraw(c.redraw);
        w.control->AddListLine(QString::fromLatin1(c.ico), QStringLiteral("neu"), QStringLiteral("tag"), c.indent);
        w.sheet.setRedraw(true);
        const SheetRow row = w.sheet.ListItems(c.position);
        // An ASSERT, because the following lines dereference the row; if the line landed elsewhere
        // or was not added, the test stops here.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Text(), QStringLiteral("neu"));
        EXPECT_EQ(row->Tag, QStringLiteral("tag"));
        // A preview row comes in with indent -1. That value keeps the list from scrolling but is
        // not stored: the row itself has indent 0.
        EXPECT_EQ(row->Indent, std::max<qint16>(c.indent, 0));
        EXPECT_EQ(row->CheckState, c.checkState);
        EXPECT_EQ(w.control->InsertPosition(), c.nextInsert);
        EXPECT_EQ(w.sheet.TopIndex() > 1, c.scrolled) << w.sheet.TopIndex();
    }
}

TEST(SyncControlEvents, EngineEventsBecomeRowsLogLinesAndResults)
{
    ControlWindow w;
    w.open(QStringLiteral("pellvar"));
    QStringList messages;
    // Connected without a receiver object, the lambda runs directly inside the emitting call, so
    // the messages are complete when the checks read them, without an event loop. The signal hands
    // its text over as a non-const reference, which the lambda has to accept.
    QObject::connect(w.control, &SyncControl::ShowMessage, [&](QString& msg) { messages << msg; });
    w.control->SetView(QStringLiteral("Sync"), 1, 100);
    // The count 0 becomes an empty column, while the 3 of the next row is printed. The status text
    // brings its own tab, so "neu\tUpload" fills both the Status and the Aktion column.
    w.control->Sync_ListSyncStatus(
        QStringLiteral("file"), QStringLiteral("a.txt"), 0, QStringLiteral("neu\tUpload"), QStringLiteral("t1"), -1);
    w.control->Sync_ListSyncStatus(
        QStringLiteral("file"), QStringLiteral("b.txt"), 3, QStringLiteral("gleich"), QString(), -1);
    // With the other four texts empty the row gets the "info" icon and keeps its empty columns.
    // The full version row below has no icon; its fourth text is the last column and the fifth
    // goes into the row's Tag instead of the text.
    w.control->Sync_ListVersion(
        QStringLiteral("nur eine Version (keine Versionierung)"), QString(), QString(), QString(), QString());
    w.control->Sync_ListVersion(QStringLiteral("Satz"),
                                QStringLiteral("01.02.2023"),
                                QStringLiteral("abgelaufen"),
                                QStringLiteral("k"),
                                QStringLiteral("index.dat.00001"));
    w.control->Sync_ListStartAction(QStringLiteral("Kopiere a.txt"));
    // A warning listed while the copy runs keeps its own mark; the copy's row gets the end.
    w.control->Sync_ListWarning(QStringLiteral("langsam"));
    // The end has to find the row of its start, which is no longer the last one. A text marks that
    // row as an error and is appended as " (Fehler: ...)"; an empty text, as for b.txt, turns the
    // row into "ok" and leaves its wording alone.
    w.control->Sync_ListEndAction(QStringLiteral("Zugriff verweigert"));
    w.control->Sync_ListStartAction(QStringLiteral("Kopiere b.txt"));
    w.control->Sync_ListEndAction(QString());
    w.control->Sync_ListOk(QStringLiteral("fertig"));
    // A result without text still adds a row, with neither icon nor text, and its type is kept.
    // The second result replaces type 2 by 0 and adds an "ok" row.
    w.control->Sync_LogResult(QString(), 2);
    EXPECT_EQ(w.control->ResultText, QString());
    EXPECT_EQ(w.control->ResultType, 2);
    w.control->Sync_LogResult(QStringLiteral("erfolgreich abgeschlossen"), 0);
    EXPECT_EQ(w.control->ResultType, 0);

    EXPECT_EQ(w.rows(),
              (QStringList{QStringLiteral("file|a.txt\t\tneu\tUpload"),
                           QStringLiteral("file|b.txt\t3\tgleich"),
                           QStringLiteral("info|nur eine Version (keine Versionierung)\t\t\t"),
                           QStringLiteral("|Satz\t01.02.2023\tabgelaufen\tk"),
                           QStringLiteral("error|Kopiere a.txt (Fehler: Zugriff verweigert)"),
                           QStringLiteral("warning|langsam"),
                           QStringLiteral("ok|Kopiere b.txt"),
                           QStringLiteral("ok|fertig"),
                           QStringLiteral("|"),
                           QStringLiteral("ok|erfolgreich abgeschlossen")}));
    EXPECT_EQ(w.sheet.ListItems(1)->Indent, 0);
    EXPECT_EQ(w.sheet.ListItems(1)->Tag, QStringLiteral("t1"));
    EXPECT_EQ(w.sheet.ListItems(4)->Tag, QStringLiteral("index.dat.00001"));
    // The failed copy is an error line too: the host hears of it (without a display: stderr).
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("langsam"), QStringLiteral("Kopiere a.txt (Fehler: Zugriff verweigert)")}));
    // The Sync list keeps its selection although it now contains a failed copy; the Folder list
    // below loses its flags on an error.
    EXPECT_EQ(w.sheet.flags(), QStringLiteral("singleselect scrollforward"));

    // An error in a folder list takes the list's selection away.
    w.control->SetView(QStringLiteral("Folder"), 2, 100);
    // The columns are read from the record by name, and the row shows the full path from Text, not
    // the short name passed after it. Fields the record lacks are filled in: Eval becomes 0 and
    // Keywords stays empty, hence the "\t0\t" at the end of the expected row.
    w.control->Sync_ListFolder(
        QStringLiteral("file"),
        QStringLiteral("ID={1}|Text=/home/u/Brief.txt|DataSize=12|DataDate=06.03.2023 10:15:30|Views=2"),
        QStringLiteral("Brief.txt"),
        1);
    w.control->Sync_ListError(QStringLiteral("Zugriff verweigert"));
    EXPECT_EQ(w.sheet.flags(), QString());
    EXPECT_EQ(messages.last(), QStringLiteral("Zugriff verweigert"));
    EXPECT_EQ(w.sheet.ListItems(1)->Text(), QStringLiteral("/home/u/Brief.txt\t12\t06.03.2023 10:15:30\t2\t0\t"));
    EXPECT_EQ(w.sheet.ListItems(1)->Indent, 1);
}

TEST(SyncControlEvents, FolderPathsOfASetBuildOneTreeWithPlaceholders)
{
    ControlWindow w;
    w.control->SetView(QStringLiteral("Folder"), 2, 260);
    // The second "/a/b" must add nothing. The paths name five folders, "/", a, b, c and d, and
    // each brings a "..." row one level deeper, which makes ten rows. "/d" comes after the whole
    // subtree of a, not inside it.
    for (const char* path : {"/a/b", "/a/c", "/a/b", "/d"})
        w.control->Sync_ListRestore(QString::fromLatin1(path));
    QStringList tree;
    for (qint32 i = 1; i <= w.sheet.Count(); ++i) {
        const SheetRow row = w.sheet.ListItems(i);
        // Writes the indent as that many leading spaces and the box state after "|", so the
        // expected list reads like the tree itself.
        tree << QString(row->Indent, QLatin1Char(' ')) + row->Text() + QLatin1Char('|') +
                    QString::number(row->CheckState);
    }
    EXPECT_EQ(tree,
              (QStringList{QStringLiteral("/|1"),
                           QStringLiteral(" ...|1"),
                           QStringLiteral(" a|1"),
                           QStringLiteral("  ...|1"),
                           QStringLiteral("  b|1"),
                           QStringLiteral("   ...|1"),
                           QStringLiteral("  c|1"),
                           QStringLiteral("   ...|1"),
                           QStringLiteral(" d|1"),
                           QStringLiteral("  ...|1")}))
        << tree.join(u'\n').toStdString();
}

TEST(SyncControlBars, CommandBarFollowsTheConfigurationTheViewAndTheRun)
{
    struct Case
    {
        const char* typ; // "" = no configuration
        // Mode 0 shows the commands of the configuration's typ, 1 just the cancel entry, 2 an
        // empty bar and -1 the commands of the view. A typ without commands of its own, such as
        // "anders", gets the general "Start".
        qint16 mode;
        SyncView view;
        bool readonly;
        const char* menu;
    };
    // Entries are "icon#caption", separated by commas, with a lone ">" before the help and
    // settings entries. On the configuration page, readonly takes away properties, file list and
    // schedule but leaves "Extras".
    const Case cases[] = {
        {"pellvar",
         0,
         SyncView::Overview,
         false,
         "preview#Vorschau,exclamation#Jetzt Synchronisieren,>,question#Hilfe,properties#Einstellungen"},
        {"galdern",
         0,
         SyncView::Overview,
         false,
         "preview#Vorschau,upload#Backup,>,question#Hilfe,properties#Einstellungen"},
        {"update",
         0,
         SyncView::Overview,
         false,
         "file#Liste,preview#Vorschau,exclamation#Jetzt Aktualisieren,>,question#Hilfe,properties#Einstellungen"},
        {"brannock",
         0,
         SyncView::Overview,
         false,
         "preview#Verzeichnisinhalt,upload#Upload,download#Download,delete#Löschen,control#Öffnen,edit#Bearbeiten,>,"
         "question#Hilfe,properties#Einstellungen"},
        {"anders",
         0,
         SyncView::Overview,
         false,
         "preview#Vorschau,exclamation#Start,>,question#Hilfe,properties#Einstellungen"},
        {"", 0, SyncView::Overview, false, "newfile#Neu,open#Öffnen,>,question#Hilfe,properties#Einstellungen"},
        {"pellvar", 1, SyncView::Overview, false, "error#Abbrechen"},
        {"pellvar", 2, SyncView::Overview, false, ""},
        {"pellvar", -1, SyncView::ConfigPage, true, "Extras,>,question#Hilfe,properties#Einstellungen"},
        {"pellvar",
         -1,
         SyncView::ConfigPage,
         false,
         "properties#Eigenschaften,file#Datei-Liste,schedule#Zeitsteuerung,Extras,>,question#Hilfe,properties#"
         "Einstellungen"},
        {"pellvar", -1, SyncView::RestoreRun, false, "left#zurück,>,question#Hilfe,properties#Einstellungen"},
        {"pellvar", -1, SyncView::Overview, false, ">,question#Hilfe,properties#Einstellungen"},
    };
    ControlWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + std::to_string(c.mode) + " " + std::to_string(int(c.view)));
        w.open(QString::fromLatin1(c.typ));
        // open() sets a name even for an empty typ, so the case without a configuration has to
        // clear it again.
        if (!*c.typ)
            w.control->Sync->Settings.Name.clear();
        w.control->Sync->Settings.readonly = c.readonly;
        w.control->setViewState(c.view);
        w.control->SetCommandBar(c.mode);
        EXPECT_EQ(w.control->vuskMenuBar1->Menu(), QString::fromUtf8(c.menu));
        // The cancel state is set together with the cancel entry and falls back to 0 with the next
        // mode: the case with mode 2 runs right after the one with mode 1 on the same control.
        EXPECT_EQ(w.control->CancelState(), c.mode == 1 ? 1 : 0);
    }
    // The menu text of the start-page buttons and "Quelle" for a configuration with sources.
    w.open(QStringLiteral("pellvar"));
    w.control->Sync->Settings.SyncFolder = QStringLiteral("%/sync/");
    // Sources are "name=path" pairs separated by "|". Reset() reads them, so it has to come after
    // the assignment: two pairs give a count of 2, and the first path, "/data", is selected.
    w.control->Sync->Settings.Source = QStringLiteral("Büro=/data|Stick=/media/stick");
    w.control->Reset();
    EXPECT_EQ(SyncControl::SourceCount(), 2);
    EXPECT_EQ(w.control->Sync->SourceSelected, QStringLiteral("/data"));
    w.control->SetCommandBar(0);
    EXPECT_EQ(
        w.control->vuskMenuBar1->Menu(),
        QStringLiteral(
            "preview#Vorschau,exclamation#Jetzt Synchronisieren,v#Quelle,>,question#Hilfe,properties#Einstellungen"));
    // SourceCount() is static, so the count does not belong to this one control. Clearing the
    // sources and calling Reset() again keeps the two of them from reaching tests that run later
    // in the same process.
    w.control->Sync->Settings.Source.clear();
    w.control->Reset();
}

TEST(SyncControlBars, EveryCommandIsReadBackFromItsTextAndEveryMenuEntryRunsSomething)
{
    ControlWindow w;
    // Covers the commands from None up to, but not including, StartButton. A new command placed
    // before StartButton is checked without a change here, provided the enum's values stay
    // consecutive.
    for (int n = int(SyncCommand::None); n < int(SyncCommand::StartButton); ++n) {
        const auto command = SyncCommand(n);
        const QString text = SyncCommands::Text(command);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(SyncCommands::Read(text), command);
    }
    // The dots that a menu puts after a caption are ignored when reading. Text that is no command
    // gives nullopt, which is not the same as None: None has a text of its own and is read back by
    // the loop above.
    EXPECT_EQ(SyncCommands::Read(QStringLiteral("Neu...")), SyncCommand::New);
    EXPECT_EQ(SyncCommands::Read(QStringLiteral(">")), std::nullopt);
    EXPECT_EQ(SyncCommands::Read(QStringLiteral("#Protokoll")), std::nullopt);

    // Collecting the names instead of counting makes a failure say which menu entries have nothing
    // to run.
    QStringList unhandled;
    for (const QAction* entry : w.control->Menus().Unhandled())
        unhandled << entry->objectName();
    EXPECT_EQ(unhandled, QStringList());
}

TEST(SyncControlBars, NavigationBarAndTitleFollowTheConfiguration)
{
    struct Case
    {
        const char* typ;
        const char* flags;
        bool withItems;
        const char* backupPath;
        const char* menu;
        int selected;
        const char* title;
    };
    // The selected entry counts from 1. A pellvar configuration with items opens on
    // Synchronisation, entry 3, and one without on Konfiguration, entry 2. "noadmin" drops
    // Konfiguration, so Synchronisation moves to 2. "Undo" appears for an update with a backup
    // path, and an unknown typ stands in the title without the program's name.
    const Case cases[] = {
        {"pellvar",
         "",
         true,
         "",
         "home#Startseite,properties#Konfiguration,sync#Synchronisation,undo#Wiederherstellen,file#Protokoll",
         3,
         "Tandrel - Pellvar: Büro"},
        {"pellvar",
         "",
         false,
         "",
         "home#Startseite,properties#Konfiguration,sync#Synchronisation,undo#Wiederherstellen,file#Protokoll",
         2,
         "Tandrel - Pellvar: Büro"},
        {"directsync",
         "noadmin",
         true,
         "",
         "home#Startseite,sync#Synchronisation,file#Protokoll",
         2,
         "Tandrel - Pellvar direct: Büro"},
        {"galdern",
         "",
         true,
         "",
         "home#Startseite,properties#Konfiguration,upload#Backup,download#Restore,file#Protokoll",
         3,
         "Tandrel - Galdern: Büro"},
        {"brannock",
         "",
         false,
         "",
         "home#Startseite,properties#Konfiguration,ok#Folder,file#Protokoll",
         3,
         "Tandrel - Brannock: Büro"},
        {"update",
         "",
         false,
         "/backup",
         "home#Startseite,properties#Konfiguration,ok#Update,undo#Undo,file#Protokoll",
         3,
         "Tandrel - Plauvin: Büro"},
        {"update",
         "",
         false,
         "",
         "home#Startseite,properties#Konfiguration,ok#Update,file#Protokoll",
         3,
         "Tandrel - Plauvin: Büro"},
        {"seltsam", "", false, "", "home#Startseite,properties#Konfiguration,file#Protokoll", 3, "seltsam: Büro"},
    };
    ControlWindow w;
    QString title;
    QObject::connect(w.control, &SyncControl::SetTitle, [&](QString& txt) { title = txt; });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + c.flags);
        w.open(QString::fromLatin1(c.typ));
        SyncDocument& doc = w.control->Sync->Settings;
        doc.flags = QString::fromLatin1(c.flags);
        doc.BackupPath = QString::fromLatin1(c.backupPath);
        if (c.withItems)
            doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("/home/u"));
        w.control->SetNavigationBar(1, false, 0);
        EXPECT_EQ(w.control->vuskMenuBar2->Menu(), QString::fromUtf8(c.menu));
        EXPECT_EQ(w.control->vuskMenuBar2->Selected(), c.selected);
        w.control->RefreshSyncControl();
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        // With -1 no entry stays selected. Since this ends each case, the next one has to set its
        // selection anew.
        w.control->SetNavigationBar(-1, true, 0);
        EXPECT_EQ(w.control->vuskMenuBar2->Selected(), 0);
    }
    // Without a name there is no configuration: just the start page remains in the bar, and the
    // title is the bare program name.
    w.control->Sync->Settings.Name.clear();
    w.control->SetNavigationBar(0, false, 0);
    w.control->RefreshSyncControl();
    EXPECT_EQ(w.control->vuskMenuBar2->Menu(), QStringLiteral("home#Startseite"));
    EXPECT_EQ(w.control->vuskMenuBar2->Selected(), 1);
    EXPECT_EQ(title, QStringLiteral("Tandrel"));
}

TEST(SyncControlProgress, BarsShowBytesAndFilesAndTheStatusLine)
{
    ControlWindow w;
    const SheetSurface& area = *w.control->ProgressBar;
    // The reference is taken once and read after each drawing, so image() has to return the area's
    // own picture, redrawn in place. A copy would go on showing the first state. The middle below
    // is computed once as well, so the area must keep its width during this test.
    const QImage& picture = const_cast<SheetSurface&>(area).image();
    const int middle = picture.width() / 2;
    const QColor highlight = w.control->palette().color(QPalette::Highlight);
    // Text in the dark colour somewhere between the two x positions: readable on the empty part.
    const auto darkTextBetween = [&](int from, int to) {
        // Two pixel rows at the top and bottom are left out so that the edge does not count as
        // text. Lightness runs from 0 to 255, so below 80 means clearly dark.
        for (int x = from; x < to; ++x) {
            for (int y = 2; y < picture.height() - 2; ++y) {
                if (picture.pixelColor(x, y).lightness() < 80)
                    return true;
            }
        }
        return false;
    };

    w.control->Sync_ProgressBytes(512, 1024);
    w.control->Sync_ProgressFiles(3, 10);
    SaveScreenshot(const_cast<SheetSurface*>(&area), QStringLiteral("progress-bytes-and-files"));
    // Byte bar: half of the left half filled; file bar: 3/10 of the right half; a black divider.
    EXPECT_EQ(picture.pixelColor(middle / 4, 8), highlight);
    EXPECT_NE(picture.pixelColor(middle * 3 / 4, 8), highlight);
    EXPECT_EQ(picture.pixelColor(middle, 8), QColor(Qt::black));
    // 3 of 10 files fill the right half up to middle + 0.3 * middle. The samples at one fifth and
    // at one half of that half lie on either side of this end, as those at 1/4 and 3/4 do for the
    // byte bar, which ends at 1/2.
    EXPECT_EQ(picture.pixelColor(middle + middle / 5, 8), highlight);
    EXPECT_NE(picture.pixelColor(middle + middle / 2, 8), highlight);

    // At 0 % the texts stand dark on the empty bars.
    w.control->Sync_ProgressBytes(0, 150000000);
    w.control->Sync_ProgressFiles(0, 12);
    SaveScreenshot(const_cast<SheetSurface*>(&area), QStringLiteral("progress-at-zero"));
    EXPECT_TRUE(darkTextBetween(2, middle / 2));
    EXPECT_TRUE(darkTextBetween(middle + 2, middle + middle / 2));

    // 3 of 0 files: only the byte bar, over the whole width.
    w.control->Sync_ProgressBytes(512, 1024);
    // The 12 files of the step before are still set when the bytes change, so it is this call that
    // removes the file bar. Half of 1024 bytes then reaches to the middle of the whole area, which
    // is why the samples lie 10 pixels to its left and right.
    w.control->Sync_ProgressFiles(3, 0);
    SaveScreenshot(const_cast<SheetSurface*>(&area), QStringLiteral("progress-bytes-only"));
    EXPECT_EQ(picture.pixelColor(middle - 10, 8), highlight);
    EXPECT_NE(picture.pixelColor(middle + 10, 8), highlight);
    EXPECT_NE(picture.pixelColor(middle, 3), QColor(Qt::black));

    // A status line outside a run clears the counts and is printed dark.
    w.control->Sync_StatusText(QStringLiteral("Verbinde..."));
    EXPECT_EQ(w.control->ProgressBytesDone(), 0);
    EXPECT_EQ(w.control->ProgressFilesTotal(), 0);
    EXPECT_NE(picture.pixelColor(middle / 4, 8), highlight);
    EXPECT_TRUE(darkTextBetween(2, middle / 4));
    SaveScreenshot(const_cast<SheetSurface*>(&area), QStringLiteral("progress-status"));
}

TEST(SyncControlProgress, PathsOfFoldersOpenedInTurnWaitButTheLastTextIsShown)
{
    ControlWindow w;
    SheetSurface& area = *w.control->ProgressBar;
    const auto shownFor = [&](const QString& text) {
        w.control->Sync_StatusText(text);
        // A deep copy, because the next text is drawn into the same picture. Throttling is still
        // off here, so each text is on the area when Sync_StatusText returns.
        return area.image().copy();
    };
    const QImage first = shownFor(QStringLiteral("/home/u/Briefe/"));
    const QImage second = shownFor(QStringLiteral("/home/u/Briefe/Alt/"));
    const QImage third = shownFor(QStringLiteral("/home/u/Texte/"));
    const QImage cleared = shownFor(QString());
    // If two different paths gave the same picture, the comparisons below would hold without
    // proving anything, so the test stops here.
    ASSERT_FALSE(first == second);

    // Paths in quick succession: the texts are known at once, the area follows within 40 ms.
    w.control->ThrottleStatus(true);
    w.control->Sync_StatusText(QStringLiteral("/home/u/Briefe/"));
    w.control->Sync_StatusText(QStringLiteral("/home/u/Briefe/Alt/"));
    EXPECT_EQ(w.control->ProgressTexts(), QStringList{QStringLiteral("/home/u/Briefe/Alt/")});
    // The wait runs the event loop, without which the throttle's timer could not fire. The 10
    // seconds are just an upper limit for slow machines; the wait ends as soon as the picture
    // matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.image() == second; }, 10000));
    // The end of the folders draws a path still waiting; clearing the area never waits.
    w.control->Sync_StatusText(QStringLiteral("/home/u/Briefe/"));
    w.control->Sync_StatusText(QStringLiteral("/home/u/Texte/"));
    // No events are processed between the two paths and the comparison, so the third picture must
    // come from this call itself and not from the timer.
    w.control->ThrottleStatus(false);
    EXPECT_TRUE(area.image() == third);
    w.control->ThrottleStatus(true);
    w.control->Sync_StatusText(QStringLiteral("/home/u/Briefe/"));
    // The empty text has to be drawn at once and also discard the path still waiting; otherwise
    // that path would appear on the cleared area when the timer runs out.
    w.control->Sync_StatusText(QString());
    EXPECT_TRUE(area.image() == cleared);
    EXPECT_EQ(w.control->ProgressTexts(), QStringList{QString()});
    // A path still waiting would be drawn when the throttle's timer runs out; none is left to draw.
    const QTimer* throttle = w.control->findChild<QTimer*>(QStringLiteral("statusThrottle"));
    ASSERT_TRUE(throttle);
    // Once the timer has stopped, no late drawing can follow, so the comparison after it is final.
    // Comparing without this wait would miss a path that is drawn late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !throttle->isActive(); }, 10000));
    EXPECT_TRUE(area.image() == cleared);
    w.control->ThrottleStatus(false);
}

TEST(SyncControlLayout, ChildrenFollowTheSizeAndTooSmallStepsAreLeftOut)
{
    ControlWindow w(QSize(600, 400));
    const SyncControl& c = *w.control;
    // 600 x 400 pixels are 9000 x 6000 twips.
    EXPECT_EQ(c.vuskMenuBar2->geometry(), QRect(6, 6, 588, 21));
    EXPECT_EQ(c.vuskMenuBar1->geometry(), QRect(6, 27, 588, 24));
    EXPECT_EQ(c.vuskSheet1->geometry(), QRect(6, 51, 588, 324));
    EXPECT_EQ(c.Text1->geometry(), QRect(6, 51, 588, 324));
    EXPECT_EQ(c.ProgressBar->geometry(), QRect(0, 383, 600, 17));

    // 10 x 60 pixels: every width but the progress area's is negative, the list's height too.
    w.control->resize(10, 60);
    EXPECT_EQ(c.vuskMenuBar2->geometry(), QRect(6, 6, 588, 21));
    EXPECT_EQ(c.vuskSheet1->geometry(), QRect(6, 51, 588, 324));
    EXPECT_EQ(c.ProgressBar->geometry(), QRect(0, 43, 10, 17));
}
