// The main window worked as a person does: the bars by mouse and keys, the commands of the dispatcher,
// the popup menus and their captions, and a document folder on a real exchange folder.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdLog.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// The members are built in the order they stand here and destroyed in reverse. The exchange path
// needs the world's root, and the computer needs both; at the end the form goes first, while the
// folders it works on still exist. Moving a member changes that order.
struct Window
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    // Bound as soon as the form is built, before FormLoad runs, so SyncControl1 has to exist from
    // the form's constructor on.
    SyncControl& control = *form.SyncControl1;

    // Folder, configuration and the two files have to be there before FormLoad, which takes the
    // configuration from the command line set just before it. The checks are EXPECT because
    // gtest's ASSERT macros return from the function and cannot be used in a constructor; a failed
    // load is reported, and the test goes on.
    explicit Window(const QString& extraHeader = {})
    {
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange, extraHeader);
        a->write(QStringLiteral("Bericht.txt"), "Zahlen des Monats\n");
        a->write(QStringLiteral("Briefe/Antwort.txt"), "Sehr geehrte Damen und Herren\n");
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Clicks the middle of the item as itemPoint finds it, or reports a failure when the item has
    // no point on the bar. ASSERT leaves only this helper, so the calling test still runs its next
    // lines.
    void click(vuskMenuBar* bar, int id, Qt::KeyboardModifiers modifiers = {})
    {
        const QPoint at = itemPoint(*bar, id);
        ASSERT_GE(at.x(), 0) << "item " << id << " is not on the bar " << bar->Menu().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, modifiers, at);
    }
    // Asks for the state of each navigation item as the bar would, by raising its Enabled signal,
    // and adds " (grau)" to the captions of disabled ones. Ids start at 1.
    QStringList navigationStates()
    {
        QStringList states;
        for (int id = 1; id <= control.vuskMenuBar2->Count(); ++id) {
            // Starts as true for each item, so an item whose handler leaves the flag alone counts
            // as enabled.
            bool enabled = true;
            // The flag goes out by reference and is read on the next line, so the handler has to
            // run within the emit; a queued connection would answer too late.
            Q_EMIT control.vuskMenuBar2->Enabled(id, enabled);
            states << control.vuskMenuBar2->MenuItem(id) + (enabled ? QString() : QStringLiteral(" (grau)"));
        }
        return states;
    }
};

} // namespace

TEST(SyncWindow, TheBarsWorkByMouseAndFunctionKeys)
{
    Window window;
    SyncControl& control = window.control;
    ASSERT_EQ(window.form.size(), QSize(836, 547));
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Pellvar: Büro"));
    EXPECT_EQ(control.vuskMenuBar2->Menu(),
              QStringLiteral("home#Startseite,properties#Konfiguration,sync#Synchronisation,undo#Wiederherstellen,"
                             "file#Protokoll"));
    // Ids count from 1 along the menu text above: home is 1, properties 2, sync 3. The window
    // therefore opens on "Synchronisation".
    EXPECT_EQ(control.vuskMenuBar2->Selected(), 3);
    SaveScreenshot(&window.form, QStringLiteral("sync-window-open"));

    // A click on "Vorschau" previews the configuration and logs it as such.
    window.click(control.vuskMenuBar1, 1);
    EXPECT_EQ(control.LastCommand(), QStringLiteral("Vorschau"));
    EXPECT_EQ(control.ListKind(), QStringLiteral("Sync"));
    const QStringList preview = rowTexts(*control.vuskSheet1);
    // Exactly one row may name the file: a preview that misses it and one that lists it twice both
    // fail.
    EXPECT_TRUE(preview.filter(QStringLiteral("Bericht.txt")).size() == 1) << preview.join(u'\n').toStdString();
    EXPECT_TRUE(window.a->log().contains(QStringLiteral("Tandrel (pellvar): Büro (Sync Vorschau)")))
        << window.a->log().toStdString();
    SaveScreenshot(&window.form, QStringLiteral("sync-window-preview"));

    // F4 runs; meanwhile the command bar holds only "Abbrechen" and every navigation item is disabled.
    QStringList duringRun;
    QString barDuringRun;
    EventTap tap(*control.Sync);
    // Runs inside the engine's events, while F4 is still being handled, which is the only time the
    // bars can be seen in their running state. The lists are captured by reference and read after
    // the key click returns.
    tap.after = [&](const QString& event) {
        // Takes the picture at the first ProgressBytes event only; once duringRun is filled, later
        // ones are passed over. If no such event came, the list would stay empty and the
        // comparison below would fail.
        if (event != QLatin1String("ProgressBytes") || !duringRun.isEmpty())
            return;
        duringRun = window.navigationStates();
        barDuringRun = control.vuskMenuBar1->Menu();
        SaveScreenshot(&window.form, QStringLiteral("sync-window-run"));
    };
    // Nothing waits after this line: the checks below count on the run being over when the key
    // click returns.
    QTest::keyClick(&window.form, Qt::Key_F4);
    tap.after = nullptr;
    EXPECT_EQ(control.LastCommand(), QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(barDuringRun, QStringLiteral("error#Abbrechen"));
    EXPECT_EQ(duringRun,
              QStringList({QStringLiteral("Startseite (grau)"),
                           QStringLiteral("Konfiguration (grau)"),
                           QStringLiteral("Synchronisation (grau)"),
                           QStringLiteral("Wiederherstellen (grau)"),
                           QStringLiteral("Protokoll (grau)")}));
    EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(window.exchange + QStringLiteral("Bericht.txt")));
    // The same question as during the run, now with no item left grey: the end of the run has to
    // enable the navigation again.
    EXPECT_EQ(window.navigationStates().filter(QStringLiteral("grau")), QStringList());

    // Shift with a function key and keys beyond the bar's items do nothing; F3 is the first item.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F5, Qt::ShiftModifier}, {Qt::Key_F4, Qt::ControlModifier}, {Qt::Key_F10, Qt::NoModifier}}) {
        // Each round starts from a known command and view. Without this, a key that wrongly
        // repeated the last command could not be told from one that did nothing.
        control.DoCommand(QStringLiteral("#Protokoll"));
        QTest::keyClick(&window.form, key, modifiers);
        EXPECT_EQ(control.LastCommand(), QStringLiteral("#Protokoll")) << key;
        EXPECT_EQ(control.ViewState(), 2) << key;
    }
    ScriptedPrompter prompter;
    // An empty choice stands for a cancelled file dialog. It is queued before the key, because the
    // dialog is asked for while the key is handled.
    prompter.choose(QString());
    QTest::keyClick(&window.form, Qt::Key_F3);
    EXPECT_EQ(control.LastCommand(), QStringLiteral("Speichern unter..."));
    // Shows that the dialog really came up; the name of the last command alone would not prove it.
    EXPECT_TRUE(prompter.allUsed());
}

TEST(SyncWindow, CommandsThatOnlyTouchTheViewOrAsk)
{
    Window window;
    SyncControl& control = window.control;
    // Sources are written as name=path, parted by "|": here "Büro" with /data and "Stick" with
    // /media/stick. Reset has to follow the change so that the control takes up the new list.
    control.Sync->Settings.Source = QStringLiteral("Büro=/data|Stick=/media/stick");
    control.Reset();
    // One prompter serves the whole test and keeps its messages, so the unknown command is message
    // 0 and the missing source further down is message 1.
    ScriptedPrompter prompter;

    // "#" and a navigation caption acts like a click on that item.
    control.DoCommand(QStringLiteral("#Konfiguration"));
    EXPECT_EQ(control.vuskMenuBar2->Selected(), 2);
    EXPECT_EQ(control.ViewState(), 10);
    EXPECT_EQ(control.vuskMenuBar1->Menu(),
              QStringLiteral("properties#Eigenschaften,file#Datei-Liste,schedule#Zeitsteuerung,Extras,>,"
                             "question#Hilfe,properties#Einstellungen"));
    control.DoCommand(QStringLiteral("#Synchronisation"));
    EXPECT_EQ(control.ViewState(), 0);
    EXPECT_EQ(control.vuskMenuBar2->Selected(), 3);

    // Anything else is an unknown command, told in a plain box.
    prompter.answer(Prompter::Answer::Ok);
    control.DoCommand(QStringLiteral("#Foo"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Unbekannter Befehl:\n\n#Foo"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::None);
    EXPECT_EQ(prompter.messages[0].title, QString());

    // "" only ends the logging; "Abbrechen" without a run changes nothing, not even the log.
    control.LogRunHeader(QStringLiteral("Sync"));
    const QString log = StdLog::LogPath();
    ASSERT_FALSE(log.isEmpty());
    control.DoCommand(QStringLiteral("Abbrechen"));
    EXPECT_EQ(StdLog::LogPath(), log);
    // With no run to stop, Cancel returns false and leaves no request behind that could end the
    // next run at its start.
    EXPECT_FALSE(control.Sync->Cancel());
    EXPECT_EQ(control.CancelState(), 0);
    control.DoCommand(QString());
    EXPECT_EQ(StdLog::LogPath(), QString());
    EXPECT_EQ(control.ViewState(), 0);

    // "Quelle" offers the configuration's sources; choosing one makes it the engine's.
    PopupSeen sources;
    // Has to come before the command: the popup holds DoCommand until it closes, and the timer
    // started here picks the entry from within that wait. The result is filled by reference, so it
    // must outlive the popup.
    answerPopup(sources, QStringLiteral("Stick"));
    control.DoCommand(QStringLiteral("Quelle"));
    // The " (x)" marks the checked entry: before the choice it is the first source.
    EXPECT_EQ(sources.entries, QStringList({QStringLiteral("Büro (x)"), QStringLiteral("Stick")}));
    // The engine gets the path behind the "=", not the name the menu shows.
    EXPECT_EQ(control.Sync->SourceSelected, QStringLiteral("/media/stick"));
    // This list counts from 0, unlike the bars and the sheet: entry 1 is "Stick". The tick has to
    // move, not be added to the first one.
    EXPECT_TRUE(control.menu_source.at(1)->isChecked());
    EXPECT_FALSE(control.menu_source.at(0)->isChecked());

    // The popups of the bars' right end and of the views, with their entries as the view leaves them.
    struct Case
    {
        QString command;
        QString menu;
        QStringList entries;
    };
    // Set before the popups are opened, because the first case expects "Protokoll-Level erhöhen"
    // to be ticked.
    RegistryLogLevel = 3;
    const Case cases[] = {
        {QStringLiteral("Hilfe"),
         QStringLiteral("menu_helpmenu"),
         {QStringLiteral("Hilfe"),
          QStringLiteral("Protokoll-Level erhöhen (x)"),
          QStringLiteral("Problem-Bericht senden..."),
          QStringLiteral("Webseite: Homepage"),
          QStringLiteral("Webseite: Benutzer-Anleitung"),
          QStringLiteral("Webseite: FAQ"),
          QStringLiteral("über...")}},
        {QStringLiteral("Einstellungen"),
         QStringLiteral("menu_options"),
         {QStringLiteral("globale Optionen..."), QStringLiteral("Online-Aktualisierung Tandrel")}},
        {QStringLiteral("Datei-Liste"),
         QStringLiteral("menu_cfg"),
         {QStringLiteral("lokale Dateien/Pfade hinzufügen oder löschen"),
          QStringLiteral("auch Dateien, die bereits im Sync-Verzeichnis enthalten sind, hinzufügen oder löschen")}},
        {QStringLiteral("Extras"),
         QStringLiteral("menu_extras"),
         {QStringLiteral("Speichern unter..."), QStringLiteral("Cross-Check")}},
        {QStringLiteral("Filter"),
         QStringLiteral("menu_filter"),
         {QStringLiteral("nur echte Abgleich-Aktionen anzeigen (x)"), QStringLiteral("alle Aktionen anzeigen")}},
        {QStringLiteral("Löschen"),
         QStringLiteral("menu_del"),
         {QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen"),
          QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen + lokal löschen"),
          QStringLiteral("markierte Datei(en) nur lokal löschen"),
          QStringLiteral("alle Dateien aus Sync-Liste entfernen")}},
        {QStringLiteral("Restore"),
         QStringLiteral("menu_restore"),
         {QStringLiteral("Originalverzeichnis"), QStringLiteral("Anderes Verzeichnis")}},
    };
    for (const Case& c : cases) {
        // New in each round, because answerPopup appends to the entries and would otherwise add
        // one menu to the next.
        PopupSeen seen;
        // Without a caption the popup is only read and closed, so no command of these menus is
        // carried out.
        answerPopup(seen);
        control.DoCommand(c.command);
        EXPECT_EQ(seen.menu, c.menu) << c.command.toStdString();
        EXPECT_EQ(seen.entries, c.entries) << c.command.toStdString();
    }
    EXPECT_EQ(control.RestoreMenuTag(), QStringLiteral("1"));

    // Without sources "Quelle" says so.
    control.Sync->Settings.Source.clear();
    // Needed again after the list is emptied, so that the control drops the two sources from
    // above.
    control.Reset();
    prompter.answer(Prompter::Answer::Ok);
    control.DoCommand(QStringLiteral("Quelle"));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[1].text, QStringLiteral("keine Quelle definiert."));
    EXPECT_EQ(prompter.messages[1].title, QStringLiteral("Quelle"));
    EXPECT_EQ(prompter.messages[1].icon, Prompter::Icon::Exclamation);
    EXPECT_TRUE(prompter.allUsed());

    // A hidden window shows no popup: the command returns at once, and the log says why.
    window.form.hide();
    // No answerPopup is waiting here, so the command has to come back by itself.
    control.DoCommand(QStringLiteral("Restore"));
    EXPECT_TRUE(window.a->log().contains(QStringLiteral("Menü nicht angezeigt (Fenster verborgen): menu_restore")))
        << window.a->log().toStdString();
}

// Uses a bare SyncControl without a form: the captions are read from the actions, and no popup has
// to be opened.
TEST(SyncWindow, PopupCaptionsFollowTheLanguageBothWays)
{
    AppWorld world;
    const QString folder = world.root.file(QStringLiteral("lang"));
    QDir().mkpath(folder);
    QFile lng(folder + QStringLiteral("/sync.lng"));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    // Only the english section exists, and it has no line for the "about" entry, which lets the
    // test see what a missing text looks like.
    lng.write("[english]\r\n1160=Web site: home page\r\n2039=Save as\r\n1169=hide\r\n1170=hide all\r\n");
    lng.close();
    // The language folder is static and outlives this test, so the old one is kept and put back at
    // the end.
    const QString folderBefore = StdRes::LanguageFolder();
    StdRes::SetLanguageFolder(folder);

    SyncControl control;
    // The three actions are fetched once and read after both language changes, so ResInitialize
    // has to change the texts in place; building new menus would leave these pointers behind.
    QAction* link = control.MenuEntry(QStringLiteral("menu_link1"));
    QAction* saveAs = control.MenuEntry(QStringLiteral("menu_saveas"));
    QAction* about = control.MenuEntry(QStringLiteral("menu_about"));
    ASSERT_TRUE(link && saveAs && about);
    StdRes::LoadLanguage(QStringLiteral("english"));
    // Loading a language only changes the texts on offer; this call puts them on the actions and
    // buttons, and is needed after each load.
    control.ResInitialize();
    EXPECT_EQ(link->text(), QStringLiteral("Web site: home page"));
    // The file says "Save as" without dots; the control adds the "..." itself.
    EXPECT_EQ(saveAs->text(), QStringLiteral("Save as..."));
    EXPECT_EQ(about->text(), QStringLiteral("???"));
    EXPECT_EQ(control.vuskButtonRatgeberAll->caption(), QStringLiteral("hide all"));

    StdRes::LoadLanguage(QStringLiteral("deutsch"));
    control.ResInitialize();
    EXPECT_EQ(link->text(), QStringLiteral("Webseite: Homepage"));
    EXPECT_EQ(saveAs->text(), QStringLiteral("Speichern unter..."));
    EXPECT_EQ(about->text(), QStringLiteral("über..."));
    EXPECT_EQ(control.vuskButtonRatgeberAll->caption(), QStringLiteral("alle ausblenden"));
    StdRes::SetLanguageFolder(folderBefore);
}

// One story in which each step builds on the last: one record is uploaded, edited and kept, two
// more are added, one is downloaded, and all are deleted. A step that is moved or dropped changes
// the row and dialog counts after it.
TEST(SyncWindow, ADocumentFolderIsWorkedThroughItsCommandBar)
{
    AppWorld world;
    const QString exchange = world.root.file(QStringLiteral("ablage")) + QLatin1Char('/');
    const QString home = world.root.file(QStringLiteral("home")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    QDir().mkpath(home);
    const QString config = world.root.file(QStringLiteral("Ablage.sync"));
    {
        // The braces close the file, so its content is on disk before the form reads it.
        QFile out(config);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(TextFile::encode(QStringLiteral("Name=Ablage\r\nType=brannock\r\nSyncFolder=") + exchange +
                                   QStringLiteral("\r\n")));
    }
    // Writes a file into the home folder and returns its full path, ready to be queued as a
    // dialog's choice. The file is closed when the lambda returns, before anything uploads it.
    const auto local = [&](const QString& name, const QByteArray& bytes) {
        QFile out(home + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return home + name;
    };
    AppWorld::commandLine({config});
    SyncForm form;
    ASSERT_FALSE(form.FormLoad().has_value());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SyncControl& control = *form.SyncControl1;
    vuskSheet& sheet = *control.vuskSheet1;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tandrel - Brannock: Ablage"));
    ScriptedPrompter prompter;

    // Without a selected row the keys of the row commands do nothing (F8 is "Bearbeiten").
    QTest::keyClick(&form, Qt::Key_F8);
    EXPECT_EQ(control.ViewState(), 0);
    EXPECT_FALSE(control.Text1->isVisible());

    // "Upload" stores the chosen file as a record and lists the folder again.
    prompter.choose(local(QStringLiteral("notiz.txt"), "Einkauf: Milch"));
    control.DoCommand(QStringLiteral("Upload"));
    ASSERT_EQ(prompter.fileChoices.size(), 1);
    EXPECT_EQ(prompter.fileChoices[0].title, QStringLiteral("Upload"));
    ASSERT_EQ(sheet.Count(), 1) << rowTexts(sheet).join(u'\n').toStdString();
    const SheetRow row = sheet.ListItems(1);
    EXPECT_TRUE(row->Tag.startsWith(QStringLiteral("file:"))) << row->Tag.toStdString();
    // Cuts off the five characters of "file:"; what remains is the name of the record's file in
    // the exchange folder.
    const QString id = row->Tag.mid(5);
    // "Einkauf: Milch" has 14 characters of one byte each, so the record holds the bare text with
    // nothing added.
    EXPECT_EQ(QFile(exchange + id).size(), 14);

    // "Bearbeiten" shows the record's text; "Speichern" stores the edited text as it stands.
    sheet.setSelectedIndex(1);
    QTest::keyClick(&form, Qt::Key_F8);
    EXPECT_EQ(control.ViewState(), 1);
    ASSERT_TRUE(control.Text1->isVisible());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(control.Text1->toPlainText(), QStringLiteral("Einkauf: Milch"));
    EXPECT_EQ(control.vuskMenuBar1->Menu(),
              QStringLiteral("left#zurück,save#Speichern,>,question#Hilfe,properties#Einstellungen"));
    SaveScreenshot(&form, QStringLiteral("sync-window-record-editor"));
    control.Text1->setPlainText(QStringLiteral("Einkauf: Milch, Brot"));
    control.DoCommand(QStringLiteral("Speichern"));
    // Read under the id from before the edit: saving replaces the content of the same record and
    // does not make a new one.
    QFile stored(exchange + id);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("Einkauf: Milch, Brot"));
    EXPECT_FALSE(control.Text1->isVisible());
    EXPECT_TRUE(sheet.isVisible());

    // A copy that cannot be written is told, and the record keeps its text: nothing is uploaded.
    control.RefreshSyncControl();
    control.DoCommand(QStringLiteral("Verzeichnisinhalt"));
    sheet.setSelectedIndex(1);
    QTest::keyClick(&form, Qt::Key_F8);
    ASSERT_EQ(control.ViewState(), 1);
    // The editor's tag has fields parted by "|"; section counts from 0, so this is the second one,
    // the path of the local copy being edited.
    const QString copy = control.Text1Tag().section(QLatin1Char('|'), 1, 1);
    QFile::remove(copy);
    // A folder now stands where the copy was. Opening a folder for writing fails for every user,
    // root included, so the save cannot succeed whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(copy));
    control.Text1->setPlainText(QStringLiteral("verloren"));
    prompter.answer(Prompter::Answer::Ok);
    control.DoCommand(QStringLiteral("Speichern"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Fehler beim Speichern"));
    EXPECT_TRUE(prompter.messages[0].text.contains(copy)) << prompter.messages[0].text.toStdString();
    QFile kept(exchange + id);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("Einkauf: Milch, Brot"));
    // Clears the way for later copies, and emptying the messages lets the next step count from 1
    // again.
    QDir(copy).removeRecursively();
    prompter.messages.clear();

    // "Löschen" asks first; No changes nothing.
    control.RefreshSyncControl();
    control.DoCommand(QStringLiteral("Verzeichnisinhalt"));
    ASSERT_EQ(sheet.Count(), 1);
    sheet.SelectAll();
    // Queued before the command, as the question is asked inside it. The record must then be found
    // both in the list and on disk.
    prompter.answer(Prompter::Answer::No);
    control.DoCommand(QStringLiteral("Löschen"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Wirklich löschen?"));
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Brannock"));
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::YesNo);
    EXPECT_EQ(sheet.Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(exchange + id));

    // "Download" of three rows: the second dialog is cancelled, so the third is never asked for.
    prompter.choose(local(QStringLiteral("zwei.txt"), "zwei"));
    control.DoCommand(QStringLiteral("Upload"));
    prompter.choose(local(QStringLiteral("drei.txt"), "drei"));
    control.DoCommand(QStringLiteral("Upload"));
    ASSERT_EQ(sheet.Count(), 3);
    sheet.SelectAll();
    const QString target = world.root.file(QStringLiteral("geladen")) + QLatin1Char('/');
    QDir().mkpath(target);
    // The first dialog gets a path and the second an empty choice, which cancels it. Nothing is
    // queued for a third.
    prompter.choose(target + QStringLiteral("erste.txt")).choose(QString());
    control.DoCommand(QStringLiteral("Download"));
    // The prompter has kept all the dialogs: three uploads and two downloads make 5, so the
    // downloads are entries 3 and 4. A question for the third row would make it 6.
    ASSERT_EQ(prompter.fileChoices.size(), 5);
    EXPECT_EQ(prompter.fileChoices[3].title, QStringLiteral("Download"));
    // The dialog proposes the name from the row's own cell, so each row is asked for under its own
    // name.
    EXPECT_EQ(prompter.fileChoices[3].file, SyncControl::CellText(sheet.ListItems(1)->Text(), 1));
    EXPECT_EQ(prompter.fileChoices[4].file, SyncControl::CellText(sheet.ListItems(2)->Text(), 1));
    QFile fetched(target + QStringLiteral("erste.txt"));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray("Einkauf: Milch, Brot"));
    // The cancelled second download leaves no empty or partial file behind.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("erste.txt")});

    // Yes deletes the selected records.
    sheet.SelectAll();
    prompter.answer(Prompter::Answer::Yes);
    control.DoCommand(QStringLiteral("Löschen"));
    EXPECT_EQ(sheet.Count(), 0) << rowTexts(sheet).join(u'\n').toStdString();
    // The list alone could be empty while the files stay, so the record's file is looked for as
    // well.
    EXPECT_FALSE(QFileInfo::exists(exchange + id));
    EXPECT_TRUE(prompter.allUsed());
}
