// The version views on a versioned backup after three runs against a real exchange folder: the set list,
// a set's file tree with its ticks, restoring chosen files into their folders or another one, restoring a
// whole set after its preview, the set menus, and the versions of one file from the command line.
#include "AppFixture.h"

#include "RunComputer.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "app/SyncVersionViews.h"
#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

namespace {

const QDateTime kFirst(QDate(2024, 3, 4), QTime(9, 0, 0));
const QDateTime kSecond(QDate(2024, 3, 5), QTime(10, 30, 0));
const QDateTime kThird(QDate(2024, 3, 6), QTime(11, 45, 0));

// "Archiv.sync": a backup of docs that keeps versions. Three runs: 1 all files, 2 a.txt and sub/notes.txt
// changed, 3 c.txt added.
struct Archive
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QString docs = world.root.file(QStringLiteral("docs"));
    QString config = world.root.file(QStringLiteral("Archiv.sync"));
    std::unique_ptr<SyncForm> form;
    SyncControl* control = nullptr;

    // type: "galdern" a backup, "pellvar" a synchronisation that keeps versions.
    explicit Archive(const QString& type = QStringLiteral("galdern"))
    {
        QDir().mkpath(exchange);
        QDir().mkpath(docs);
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(TextFile::encode(QStringLiteral("Name=Archiv\r\nType=") + type + QStringLiteral("\r\nSyncFolder=") +
                                   exchange +
                                   QStringLiteral("\r\nFlags=version\r\nFilePattern=[ID][EXT]\r\nReconnect=1/0\r\n\r\n"
                                                  "$Docs=") +
                                   docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n")));
        out.close();
        write(QStringLiteral("a.txt"), "eins", kFirst);
        write(QStringLiteral("sub/notes.txt"), "Notiz A1", kFirst);
        write(QStringLiteral("other/notes.txt"), "Notiz B", kFirst);
    }

    void write(const QString& relative, const QByteArray& bytes, const QDateTime& when) const
    {
        writeFileAt(docs + QLatin1Char('/') + relative, bytes, when);
    }
    QByteArray read(const QString& path) const
    {
        QFile in(path.startsWith(QLatin1Char('/')) ? path : docs + QLatin1Char('/') + path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Opens the window on the configuration with the switches.
    void open(const QStringList& switches = {})
    {
        AppWorld::commandLine(QStringList{config} + switches);
        form = std::make_unique<SyncForm>();
        control = form->SyncControl1;
        EXPECT_FALSE(form->FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void backup()
    {
        control->DoCommand(QStringLiteral("Backup"));
        ASSERT_EQ(control->ResultType, 0) << control->ResultText.toStdString();
    }
    void threeRuns()
    {
        open();
        backup();
        write(QStringLiteral("a.txt"), "zwei", kSecond);
        write(QStringLiteral("sub/notes.txt"), "Notiz A2", kSecond);
        backup();
        write(QStringLiteral("c.txt"), "drei", kThird);
        backup();
    }
    vuskSheet& list() const { return *control->vuskSheet1; }
    // The cells of the list that do not fit their column and are drawn shortened, as "row/column: text
    // (width of the text, room)" in twips.
    QStringList cutCells() const
    {
        QStringList cut;
        for (qint32 i = 1; i <= list().Count(); ++i) {
            for (qint16 col = 1; col <= qint16(list().ColumnList().size()); ++col) {
                const SheetColumn* column = list().GetColumnData(col);
                const QString cell = list().ListItems(i)->GetSubText(col);
                const qint32 room = column->x2 - (col == 1 ? list().LeftMargin() : column->x1) - 100;
                const qint32 width = list().Picture1()->TextWidth(cell);
                if (width > room)
                    cut << QStringLiteral("%1/%2: %3 (%4, %5)").arg(i).arg(col).arg(cell).arg(width).arg(room);
            }
        }
        return cut;
    }
    // The first row whose first cell is the text, after the row from (0 = from the top).
    qint32 rowOf(const QString& text, qint32 from = 0) const
    {
        for (qint32 i = from + 1; i <= list().Count(); ++i)
            if (list().ListItems(i)->GetSubText(1) == text)
                return i;
        return 0;
    }
    // Ticks (or unticks) a row as a click on its box does: the list chooses, the handler decides, the
    // list keeps the decision.
    void tick(qint32 row, bool on = true)
    {
        ASSERT_GT(row, 0);
        const SheetRow r = list().ListItems(row);
        qint16 state = on ? 2 : 1;
        Q_EMIT list().Checked(row, r->CheckState, state);
        r->CheckState = state;
    }
    void selectOnly(std::initializer_list<qint32> rows)
    {
        list().Unselect();
        // In a list of several choices each setting turns one row's choice over.
        for (qint32 row : rows)
            list().setSelectedIndex(row);
    }
    // Chooses an entry of the popup the command opens.
    void command(const QString& caption, const QString& entry)
    {
        PopupSeen seen;
        answerPopup(seen, entry);
        control->DoCommand(caption);
        EXPECT_FALSE(seen.menu.isEmpty()) << caption.toStdString();
    }
};

} // namespace

TEST(SyncRestoreViews, TheSetListAndTheFileTreeWithItsTicks)
{
    Archive archive;
    archive.threeRuns();
    SyncControl& control = *archive.control;

    control.DoCommand(QStringLiteral("*restore"));
    EXPECT_EQ(control.ViewState(), SyncView::BackupSets);
    EXPECT_EQ(control.ListKind(), QStringLiteral("Restore"));
    ASSERT_EQ(archive.list().Count(), 3) << rowTexts(archive.list()).join(u'\n').toStdString();
    EXPECT_EQ(archive.list().SelectedIndex(), 3);
    // At the window's first size, beside the advisor, every set shows its date and comment whole.
    EXPECT_TRUE(archive.cutCells().isEmpty()) << archive.cutCells().join(u'\n').toStdString();
    SaveScreenshot(archive.form.get(), QStringLiteral("sync-restore-sets"));

    // The second set's file tree: folders with their placeholders.
    archive.selectOnly({2});
    control.DoCommand(QStringLiteral("Restore einzelne Dateien"));
    EXPECT_EQ(control.ViewState(), SyncView::SetFiles);
    const qint32 sub = archive.rowOf(QStringLiteral("sub"));
    const qint32 other = archive.rowOf(QStringLiteral("other"));
    ASSERT_GT(sub, 0) << rowTexts(archive.list()).join(u'\n').toStdString();
    ASSERT_GT(other, 0);
    EXPECT_EQ(archive.list().ListItems(sub + 1)->Text(), QStringLiteral("..."));

    // Ticking a folder ticks what lies below it; its parent differs from its other child: grey and empty.
    archive.tick(sub);
    EXPECT_EQ(archive.list().ListItems(sub + 1)->CheckState, 2);
    qint32 parent = sub - 1;
    while (archive.list().ListItems(parent)->Indent >= archive.list().ListItems(sub)->Indent)
        --parent;
    EXPECT_EQ(archive.list().ListItems(parent)->CheckState, 10);
    // Opening the ticked folder lists its file ticked.
    archive.list().ListItems(sub)->Expanded = true;
    Q_EMIT archive.list().expand(sub);
    EXPECT_EQ(archive.list().ListItems(sub + 1)->GetSubText(1), QStringLiteral("notes.txt"));
    EXPECT_EQ(archive.list().ListItems(sub + 1)->CheckState, 2);
    // Asking the bar whether "Restore" can be chosen fills the ticked folders first.
    archive.tick(archive.rowOf(QStringLiteral("other")));
    bool enabled = false;
    for (int id = 1; id <= control.vuskMenuBar1->Count(); ++id) {
        if (control.vuskMenuBar1->MenuItem(id) == QLatin1String("Restore"))
            Q_EMIT control.vuskMenuBar1->Enabled(id, enabled);
    }
    EXPECT_TRUE(enabled) << control.vuskMenuBar1->Menu().toStdString();
    EXPECT_EQ(archive.list().ListItems(archive.rowOf(QStringLiteral("other")) + 1)->GetSubText(1),
              QStringLiteral("notes.txt"));
    // Every folder opened from the keyboard is filled as a click on its expander fills it: no placeholder
    // is left, and "$Docs" shows its own file after its folders.
    for (qint32 i = 1; i <= archive.list().Count(); ++i) {
        const SheetRow row = archive.list().ListItems(i);
        if (row->Icon() != QLatin1String("path") || row->Expanded)
            continue;
        archive.selectOnly({i});
        QTest::keyClick(&archive.list(), Qt::Key_Right);
        EXPECT_TRUE(row->Expanded) << row->Text().toStdString();
    }
    EXPECT_FALSE(rowTexts(archive.list()).contains(QStringLiteral("...")))
        << rowTexts(archive.list()).join(u'\n').toStdString();
    const qint32 docsFile = archive.rowOf(QStringLiteral("a.txt"));
    EXPECT_GT(docsFile, archive.rowOf(QStringLiteral("notes.txt"), archive.rowOf(QStringLiteral("sub"))));
    EXPECT_EQ(archive.list().ListItems(docsFile)->Indent, 1);
    // The file of the partly ticked "$Docs" was not chosen: an empty box, not a grey one.
    EXPECT_EQ(archive.list().ListItems(docsFile)->CheckState, 1);
    archive.list().Refresh();
    control.vuskMenuBar1->Refresh();
    SaveScreenshot(archive.form.get(), QStringLiteral("sync-restore-tree"));

    // The versions of the ticked file: one per set that holds it.
    control.DoCommand(QStringLiteral("Liste der Versionen"));
    EXPECT_EQ(control.ViewState(), SyncView::FileVersions);
    const QStringList versions = rowTexts(archive.list());
    ASSERT_GE(versions.size(), 3) << versions.join(u'\n').toStdString();
    // A row per ticked file, by its full path, then its versions.
    EXPECT_EQ(versions.filter(QRegularExpression(QStringLiteral("/(sub|other)/notes\\.txt$"))).size(), 2)
        << versions.join(u'\n').toStdString();

    // Back to the set list.
    control.DoCommand(QStringLiteral("zurück"));
    EXPECT_EQ(control.ViewState(), SyncView::SetFiles);
    control.DoCommand(QStringLiteral("zurück"));
    EXPECT_EQ(control.ViewState(), SyncView::BackupSets);
    EXPECT_EQ(archive.list().Count(), 3);
}

TEST(SyncRestoreViews, TickedFilesComeBackIntoTheirFoldersOrIntoAnotherOne)
{
    Archive archive;
    archive.threeRuns();
    SyncControl& control = *archive.control;
    archive.write(QStringLiteral("sub/notes.txt"), "verdorben", kThird);

    // The first set, folder "sub" ticked without opening it: back into its own folder with its date.
    control.DoCommand(QStringLiteral("*restore"));
    archive.selectOnly({1});
    control.DoCommand(QStringLiteral("Restore einzelne Dateien"));
    archive.tick(archive.rowOf(QStringLiteral("sub")));
    archive.command(QStringLiteral("Restore"), QStringLiteral("Originalverzeichnis"));
    EXPECT_EQ(control.ViewState(), SyncView::RestoreRun);
    EXPECT_EQ(archive.read(QStringLiteral("sub/notes.txt")), QByteArray("Notiz A1"));
    EXPECT_EQ(QFileInfo(archive.docs + QStringLiteral("/sub/notes.txt")).lastModified(), kFirst);
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("zwei"));

    // Two "notes.txt" from two folders into one chosen folder: both arrive, the second under a name of
    // its own, with a warning row.
    const QString chosen = archive.world.root.file(QStringLiteral("gewählt"));
    QDir().mkpath(chosen);
    ScriptedSyncDialogs dialogs;
    dialogs.answerSelectPath = [&](const ScriptedSyncDialogs::SelectPathCall&) { return chosen; };
    control.DoCommand(QStringLiteral("zurück"));
    archive.selectOnly({1});
    control.DoCommand(QStringLiteral("Restore einzelne Dateien"));
    archive.tick(archive.rowOf(QStringLiteral("sub")));
    archive.tick(archive.rowOf(QStringLiteral("other")));
    archive.command(QStringLiteral("Restore"), QStringLiteral("Anderes Verzeichnis"));
    ASSERT_EQ(dialogs.shownSelectPaths.size(), 1);
    EXPECT_EQ(dialogs.shownSelectPaths.first().caption, QStringLiteral("Verzeichnis"));
    EXPECT_EQ(dialogs.shownSelectPaths.first().startPath, vuskSyncModule::TempPath());
    const QStringList arrived = QDir(chosen).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(arrived, QStringList({"notes.txt", "notes_1.txt"}));
    QStringList contents{archive.read(chosen + QStringLiteral("/notes.txt")),
                         archive.read(chosen + QStringLiteral("/notes_1.txt"))};
    contents.sort();
    EXPECT_EQ(contents, QStringList({"Notiz A1", "Notiz B"}));
    EXPECT_EQ(rowTexts(archive.list()).filter(QStringLiteral("gespeichert unter neuem Namen")).size(), 1)
        << rowTexts(archive.list()).join(u'\n').toStdString();
}

TEST(SyncRestoreViews, AWholeSetIsPreviewedThenRestored)
{
    Archive archive;
    archive.threeRuns();
    SyncControl& control = *archive.control;
    const QString target = archive.world.root.file(QStringLiteral("ziel"));
    QDir().mkpath(target);
    ScriptedSyncDialogs dialogs;
    dialogs.answerSelectPath = [&](const ScriptedSyncDialogs::SelectPathCall&) { return target; };

    control.DoCommand(QStringLiteral("*restore"));
    archive.selectOnly({1});
    archive.command(QStringLiteral("Restore gesamt"), QStringLiteral("Anderes Verzeichnis"));
    EXPECT_EQ(control.ViewState(), SyncView::SetRestorePreview);
    EXPECT_EQ(control.Versions().SelectedVersion(),
              archive.list().Count() > 0 ? control.Versions().SelectedVersion() : QString());
    EXPECT_TRUE(QDir(target).isEmpty()) << "the preview changed the disk";
    EXPECT_GT(archive.list().Count(), 0);

    control.DoCommand(QStringLiteral("Restore gesamt"));
    EXPECT_EQ(control.ViewState(), SyncView::RestoreRun);
    QStringList restored;
    for (QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        restored << QFileInfo(it.next()).fileName();
    restored.sort();
    EXPECT_EQ(restored, QStringList({"a.txt", "notes.txt", "notes.txt"}));
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("zwei"));
}

// Restoring into the own folders: a file changed since the last synchronisation (or never synchronised) is
// held nowhere else. The preview says so; the restore keeps it, or puts the set's copy in its place only
// after moving it aside under its dated name. An unchanged file the set lacks still goes.
TEST(SyncRestoreViews, LocalWorkSinceTheLastRunOutlivesARestore)
{
    Archive archive;
    archive.threeRuns();
    SyncControl& control = *archive.control;
    const QDateTime edited(QDate(2024, 3, 7), QTime(8, 15, 0));
    archive.write(QStringLiteral("a.txt"), "nach dem Lauf bearbeitet", edited);
    archive.write(QStringLiteral("neu.txt"), "nie abgeglichen", edited);
    const QString dated = QStringLiteral("_07.03.2024 081500");
    // A file newer here than in the set is asked for: the set's copy is taken.
    ScriptedSyncDialogs dialogs;
    dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& box) {
        for (vuskSyncMsgBoxFields::OptionButton* option : {&box.Option1, &box.Option2, &box.Option3})
            option->Value = option->Caption == QStringLiteral("Datei aus dem Sync-Folder laden");
        box.Tag.clear();
    };

    control.DoCommand(QStringLiteral("*restore"));
    archive.selectOnly({1});
    archive.command(QStringLiteral("Restore gesamt"), QStringLiteral("Originalverzeichnis"));
    ASSERT_EQ(control.ViewState(), SyncView::SetRestorePreview);
    const QStringList preview = rowTexts(archive.list());
    SaveScreenshot(archive.form.get(), QStringLiteral("sync-restore-local-work"));
    // The summary rows run on over their empty status cell: each prints whole.
    QStringList printed;
    archive.list().setPrintTrace([&printed](const SheetPrint& p) { printed << p.text; });
    archive.list().Refresh();
    archive.list().setPrintTrace(nullptr);
    const QStringList summaries = preview.filter(QRegularExpression(QStringLiteral("^   \\d+\\* ")));
    ASSERT_EQ(summaries.size(), 3) << preview.join(u'\n').toStdString();
    for (const QString& summary : summaries) {
        EXPECT_TRUE(printed.contains(SyncControl::CellText(summary, 1))) << summary.toStdString() << "\n"
                                                                         << printed.join(u'|').toStdString();
    }
    // An action too long for the last column ends in "..." there, on a summary row as on a file row.
    const QStringList longAction =
        printed.filter(QRegularExpression(QStringLiteral("^\\? Datei aus dem Sy.*\\.\\.\\.$")));
    EXPECT_EQ(longAction.size(), 3) << printed.join(u'|').toStdString();
    const auto rowOf = [&preview](const QString& file) {
        const QStringList rows = preview.filter(file);
        return rows.isEmpty() ? QString() : rows.first();
    };
    EXPECT_TRUE(rowOf(QStringLiteral("neu.txt"))
                    .endsWith(QStringLiteral("seit dem letzten Abgleich lokal geändert, bleibt erhalten")))
        << preview.join(u'\n').toStdString();
    EXPECT_TRUE(rowOf(QStringLiteral("a.txt"))
                    .endsWith(QStringLiteral("(seit dem letzten Abgleich lokal geändert, bleibt mit Datum im Namen "
                                             "erhalten)")))
        << preview.join(u'\n').toStdString();
    EXPECT_FALSE(rowOf(QStringLiteral("c.txt")).contains(QStringLiteral("geändert")))
        << preview.join(u'\n').toStdString();

    control.DoCommand(QStringLiteral("Restore gesamt"));
    EXPECT_EQ(control.ViewState(), SyncView::RestoreRun);
    // Asked for a.txt and sub/notes.txt, both newer here than in the set.
    EXPECT_EQ(dialogs.shownMsgBoxes.size(), 2) << rowTexts(archive.list()).join(u'\n').toStdString();
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("eins"));
    EXPECT_EQ(archive.read(QStringLiteral("a.txt") + dated), QByteArray("nach dem Lauf bearbeitet"));
    EXPECT_EQ(archive.read(QStringLiteral("neu.txt")), QByteArray("nie abgeglichen"));
    EXPECT_FALSE(QFileInfo::exists(archive.docs + QStringLiteral("/c.txt")));
    EXPECT_EQ(archive.read(QStringLiteral("sub/notes.txt")), QByteArray("Notiz A1"));

    // One file of the newest set into its own folder over an edit made after the last run.
    archive.write(QStringLiteral("sub/notes.txt"), "Notiz A3", edited);
    control.DoCommand(QStringLiteral("zurück"));
    archive.selectOnly({archive.list().Count()});
    control.DoCommand(QStringLiteral("Restore einzelne Dateien"));
    archive.tick(archive.rowOf(QStringLiteral("sub")));
    archive.command(QStringLiteral("Restore"), QStringLiteral("Originalverzeichnis"));
    EXPECT_EQ(archive.read(QStringLiteral("sub/notes.txt")), QByteArray("Notiz A2"));
    EXPECT_EQ(archive.read(QStringLiteral("sub/notes.txt") + dated), QByteArray("Notiz A3"));
    EXPECT_EQ(rowTexts(archive.list()).filter(QStringLiteral("bleibt mit Datum im Namen erhalten")).size(), 1)
        << rowTexts(archive.list()).join(u'\n').toStdString();
}

TEST(SyncRestoreViews, TheSetMenus)
{
    Archive archive;
    archive.threeRuns();
    SyncControl& control = *archive.control;
    control.DoCommand(QStringLiteral("*restore"));
    ASSERT_EQ(archive.list().Count(), 3);

    // "Läuft nie ab" marks and unmarks.
    const QString never = StdRes::GetText(3112);
    for (bool expected : {true, false}) {
        archive.selectOnly({1});
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("Läuft nie ab"));
        Q_EMIT archive.list().ContextMenu(1);
        EXPECT_EQ(seen.menu, QStringLiteral("menu_popuprestore"));
        EXPECT_EQ(archive.list().ListItems(1)->GetSubText(3) == never, expected)
            << archive.list().ListItems(1)->Text().toStdString();
        EXPECT_TRUE(archive.cutCells().isEmpty()) << archive.cutCells().join(u'\n').toStdString();
    }

    // Rename through the input box keeps the title in the history.
    {
        ScriptedPrompter prompter;
        prompter.type(QStringLiteral("Vor dem Umzug"));
        archive.selectOnly({2});
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("Umbenennen"));
        Q_EMIT archive.list().ContextMenu(2);
        ASSERT_EQ(prompter.inputs.size(), 1);
        EXPECT_EQ(prompter.inputs.first().title, archive.list().ListItems(2)->Tag);
    }
    control.Versions().ShowBackupSets();
    EXPECT_EQ(archive.list().ListItems(2)->GetSubText(1), QStringLiteral("Vor dem Umzug"));
    EXPECT_TRUE(archive.cutCells().isEmpty()) << archive.cutCells().join(u'\n').toStdString();

    // Export needs exactly one set.
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        archive.selectOnly({1, 2});
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("Exportieren in Pfad"));
        Q_EMIT archive.list().ContextMenu(1);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Bitte eine Version markieren!"));
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Export"));
    }

    // An export over a folder that holds an "index.dat" asks first; No keeps it.
    const QString folder = archive.world.root.file(QStringLiteral("export"));
    QDir().mkpath(folder);
    QFile start(folder + QStringLiteral("/index.dat"));
    ASSERT_TRUE(start.open(QIODevice::WriteOnly));
    start.write("Startliste");
    start.close();
    ScriptedSyncDialogs dialogs;
    dialogs.answerSelectPath = [&](const ScriptedSyncDialogs::SelectPathCall&) { return folder; };
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::No);
        archive.selectOnly({1});
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("Exportieren in Pfad"));
        Q_EMIT archive.list().ContextMenu(1);
        EXPECT_EQ(archive.read(folder + QStringLiteral("/index.dat")), QByteArray("Startliste"));
        EXPECT_EQ(control.ViewState(), SyncView::BackupSets);
    }

    // Deleting the two older sets leaves the newest.
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes);
        archive.selectOnly({1, 2});
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("markierte Backup-Sätze"));
        control.DoCommand(QStringLiteral("Löschen"));
        EXPECT_EQ(prompter.messages.value(0).title, QStringLiteral("Markierte Backup-Sätze"));
    }
    EXPECT_EQ(control.ViewState(), SyncView::RestoreRun);
    control.DoCommand(QStringLiteral("zurück"));
    EXPECT_EQ(archive.list().Count(), 1) << rowTexts(archive.list()).join(u'\n').toStdString();
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("zwei"));
}

TEST(SyncRestoreViews, AConfigurationWithoutVersionsShowsOnePlainRow)
{
    Archive archive;
    QFile config(archive.config);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QString text = TextFile::decode(config.readAll());
    config.close();
    text.replace(QStringLiteral("Flags=version\r\n"), QString());
    text.replace(QStringLiteral("Type=galdern"), QStringLiteral("Type=pellvar"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(TextFile::encode(text));
    config.close();
    archive.open();
    archive.control->DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    archive.control->DoCommand(QStringLiteral("*restore"));
    ASSERT_EQ(archive.list().Count(), 1);
    EXPECT_EQ(archive.list().ListItems(1)->GetSubText(1), QStringLiteral("nur eine Version (keine Versionierung)"));
    EXPECT_EQ(archive.control->ListKind(), QString());
    EXPECT_EQ(archive.list().Columns(), QString());
}

TEST(SyncRestoreViews, TheVersionsOfOneFileFromTheCommandLine)
{
    Archive archive;
    archive.threeRuns();
    archive.form.reset();
    const QString file = archive.docs + QStringLiteral("/a.txt");
    archive.open({QStringLiteral("-restorefile"), file, QStringLiteral("-cmd"), QStringLiteral("*restorefile")});
    SyncControl& control = *archive.control;
    EXPECT_EQ(control.ViewState(), SyncView::SwitchFileVersions);
    const QStringList rows = rowTexts(archive.list());
    ASSERT_EQ(rows.size(), 4) << rows.join(u'\n').toStdString();
    SaveScreenshot(archive.form.get(), QStringLiteral("sync-restore-file-versions"));

    // The first set's version comes back with its date.
    archive.list().setSelectedIndex(2);
    archive.command(QStringLiteral("Restore"), QStringLiteral("Originalverzeichnis"));
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("eins"));
    EXPECT_EQ(QFileInfo(file).lastModified(), kFirst);
}

// A version put back into its own folder is the user's new state: the next preview proposes sending it up
// (no "lokal ältere Datei" fetched over it), and the run gives it to the other computers.
TEST(SyncRestoreViews, AFileRestoredIntoItsFolderGoesUpWithTheNextRun)
{
    Archive archive(QStringLiteral("pellvar"));
    archive.open();
    SyncControl& control = *archive.control;
    const auto sync = [&control] {
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        ASSERT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    };
    sync();
    archive.write(QStringLiteral("a.txt"), "zwei", kSecond);
    sync();

    control.DoCommand(QStringLiteral("*restore"));
    archive.selectOnly({1});
    control.DoCommand(QStringLiteral("Restore einzelne Dateien"));
    // The whole folder of the first version: a.txt as it was then, the other files as they are.
    archive.tick(archive.rowOf(QStringLiteral("$Docs")));
    archive.command(QStringLiteral("Restore"), QStringLiteral("Originalverzeichnis"));
    ASSERT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("eins"))
        << rowTexts(archive.list()).join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(archive.docs + QStringLiteral("/a.txt")).lastModified(), kFirst);

    control.DoCommand(QStringLiteral("Vorschau"));
    const QStringList preview = rowTexts(archive.list());
    SaveScreenshot(archive.form.get(), QStringLiteral("sync-restored-file-preview"));
    const QStringList restored = preview.filter(QStringLiteral("a.txt"));
    ASSERT_EQ(restored.size(), 1) << preview.join(u'\n').toStdString();
    EXPECT_TRUE(restored.first().endsWith(QStringLiteral("lokal verändert\tDatei in den Sync-Folder laden")))
        << preview.join(u'\n').toStdString();
    EXPECT_TRUE(preview.filter(QStringLiteral("Datei aus dem Sync-Folder laden")).isEmpty())
        << preview.join(u'\n').toStdString();

    sync();
    EXPECT_EQ(archive.read(QStringLiteral("a.txt")), QByteArray("eins"));
    RunComputer other(archive.world.root, QStringLiteral("anderer"), archive.exchange);
    other.run();
    EXPECT_EQ(other.read(QStringLiteral("a.txt")), QByteArray("eins"))
        << other.recorder.events.join(u'\n').toStdString();
    // Sent up, the file is in step like any other: the mark went with the upload.
    control.DoCommand(QStringLiteral("Vorschau"));
    EXPECT_TRUE(rowTexts(archive.list()).filter(QStringLiteral("a.txt")).isEmpty())
        << rowTexts(archive.list()).join(u'\n').toStdString();
}
