// The delete menu's questions and "Cross-Check" on an exchange configuration after a run against a real
// exchange folder.
#include "ConfigViews.h"

#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "core/SyncDocument.h"
#include "support/PrivateMounts.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QTest>

namespace {

// A fixture that has one completed sync behind it: the constructor writes two files, runs the real
// form once and leaves eins.txt and zwei.txt in both the local and the exchange folder. The tests
// then trigger menu entries through control and look at the result on disk, in the configuration
// file and in the scripted prompter. Members are initialised in the order they stand, and later
// ones depend on earlier ones.
struct Office
{
    AppWorld world;
    // Reads world.root, so world has to stay declared above it. The trailing slash matters: put()
    // and the tests append bare file names to this string.
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    // Bound to the control inside form before the constructor body runs, so form has to be
    // declared first. The reference is valid just as long as the fixture lives.
    SyncControl& control = *form.SyncControl1;

    // The order counts: folder, configuration and files exist first, then the configuration goes
    // onto the command line, and only then is the form loaded and the sync started. The checks are
    // EXPECT because a fatal gtest assertion returns from its function, which a constructor cannot
    // do; after a failed setup the test body therefore still runs.
    Office()
    {
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
        a->write(QStringLiteral("eins.txt"), "1");
        a->write(QStringLiteral("zwei.txt"), "2");
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    }
    // Creates or overwrites a file in the exchange folder behind the program's back. The method
    // returns void because ASSERT_TRUE needs that, and a failure leaves only this method, not the
    // calling test. The QFile closes on return, so the bytes are on disk for the next step.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile out(exchange + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Sorted by name, so two listings of an unchanged folder compare equal. It holds names only,
    // no contents, and leaves out subfolders.
    QStringList exchangeFiles() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }
    // The raw bytes, so a changed line ending or reordered line also counts as a change. A file
    // that cannot be opened reads as empty.
    QByteArray configText() const
    {
        QFile in(a->config);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

} // namespace

// Triggers each delete entry with "No" as the answer and expects exactly one question with the
// right text and title, and no change to the exchange folder's names, the configuration's bytes or
// the local eins.txt. At the end one entry is answered "Yes" to show the contrast.
TEST(SyncFileCommands, EveryDeleteAsksAndNoChangesNothing)
{
    Office office;
    struct Row
    {
        // A pointer to member: it names which action is meant without needing a menu object, and
        // is applied to the control's menus inside the loop.
        QAction* SyncMenus::*entry;
        const char* question;
    };
    const Row rows[] = {
        {&SyncMenus::menu_del_sync, "Datei(en) jetzt im Pellvar-Verzeichnis löschen?"},
        {&SyncMenus::menu_del_local, "Datei(en) jetzt lokal löschen?"},
        {&SyncMenus::menu_del_all, "Alle Dateien in der Sync-Liste jetzt löschen?"},
        {&SyncMenus::menu_del_syncall, "Alle Dateien im Pellvar-Verzeichnis jetzt löschen?"},
        {&SyncMenus::menu_del_allall,
         "Alle Dateien im Sync-Verzeichnis jetzt löschen und aus der Sync-Liste entfernen?"},
    };
    // Taken once before the loop, so every row is held against the state after the first sync. A
    // change made by one entry would also show up in the rows after it.
    const QStringList exchangeBefore = office.exchangeFiles();
    const QByteArray configBefore = office.configText();
    for (const Row& row : rows) {
        QAction* entry = office.control.Menus().*row.entry;
        SCOPED_TRACE(entry->objectName().toStdString());
        // A new prompter for each entry, so its message list starts empty and the count of one
        // below belongs to this entry alone.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::No);
        entry->trigger();
        // Fatal on purpose: first() on an empty list is not allowed, so the test must stop here if
        // no question came.
        ASSERT_EQ(prompter.messages.size(), 1);
        // The table holds UTF-8 bytes with umlauts, hence fromUtf8 before comparing.
        EXPECT_EQ(prompter.messages.first().text, QString::fromUtf8(row.question));
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Löschen"));
        EXPECT_EQ(office.exchangeFiles(), exchangeBefore);
        EXPECT_EQ(office.configText(), configBefore);
        EXPECT_EQ(office.a->read(QStringLiteral("eins.txt")), QByteArray("1"));
    }

    // "alle Dateien aus Sync-Liste entfernen": the configuration loses its items, no file goes.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    office.control.Menus().menu_del_all->trigger();
    EXPECT_FALSE(office.configText().contains("Path="));
    EXPECT_EQ(office.exchangeFiles(), exchangeBefore);
    EXPECT_EQ(office.a->read(QStringLiteral("eins.txt")), QByteArray("1"));
}

TEST(SyncFileCommands, CrossCheckDeletesOnlyWhatNoRecordNamesExactly)
{
    Office office;
    // The precondition for the rest: the run stores a data file under its plain name. Without it,
    // finding eins.txt again after the cross-check would prove nothing.
    ASSERT_TRUE(office.exchangeFiles().contains(QStringLiteral("eins.txt")));
    // A stray file, and a file whose name differs from an indexed one only in case.
    office.put(QStringLiteral("waise.txt"), "weg");
    // Needs a file system that tells case apart; otherwise this would open eins.txt itself and
    // replace its "1" by "anders".
    office.put(QStringLiteral("Eins.txt"), "anders");

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    office.control.Menus().menu_crosscheck->trigger();
    // One question covers both strays; it is not asked per file.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Nicht indizierte Dateien löschen?"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("CrossCheck"));

    const QStringList left = office.exchangeFiles();
    EXPECT_TRUE(left.contains(QStringLiteral("eins.txt"))) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("zwei.txt")));
    EXPECT_FALSE(left.contains(QStringLiteral("Eins.txt")));
    EXPECT_FALSE(left.contains(QStringLiteral("waise.txt")));
    // Matches ".lock" anywhere in a name, so it does not depend on what the lock file is called in
    // full.
    EXPECT_FALSE(left.filter(QStringLiteral(".lock")).size() > 0) << "the lock stayed";
    // The name alone is not enough: the content must still be "1", which shows that the indexed
    // file was kept and not the "anders" of its namesake.
    QFile data(office.exchange + QStringLiteral("eins.txt"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), QByteArray("1"));

    // A folder without strays lists its findings and asks nothing.
    ScriptedPrompter quiet;
    // Both strays went in the first pass, so this pass has nothing to delete. The prompter gets no
    // answer because no question is expected.
    office.control.Menus().menu_crosscheck->trigger();
    EXPECT_TRUE(quiet.messages.isEmpty());
    EXPECT_GT(office.control.vuskSheet1->Count(), 0);
}

// Each row gets its own window, syncs a.txt and b.txt, marks a.txt, picks one entry from the real
// popup and answers "Yes". Then disk, configuration and list are compared with the table. As
// nothing is carried over, the rows can be reordered or extended freely.
TEST(SyncFileCommands, TheYesOfEveryDeleteEntry)
{
    // a.txt's row is marked; what is gone afterwards, what the configuration holds, and what a.txt's row
    // says (Status / Aktion; the two entries that take every file rebuild the list).
    struct Row
    {
        const char* entry;
        // There is no such column for b.txt, because no entry may remove the local b.txt; the loop
        // checks that for every row.
        bool localGone;
        bool exchangeGone; // a.txt's data file
        bool bGone;        // b.txt's data file
        // The configured items joined by single spaces; empty means that no item is left.
        const char* configured;
        const char* cells;
    };
    // a.txt moves from File to FileExclude while the folder item stays. Expected when a marked
    // file leaves the list but a copy survives on at least one side, as in the first three rows.
    const char* excluded = "Path=$Docs, scan FileExclude=$Docs/a.txt File=$Docs/b.txt";
    // The list is unchanged: expected from the entries that delete files without removing anything
    // from the list.
    const char* both = "Path=$Docs, scan File=$Docs/a.txt File=$Docs/b.txt";
    // Gone here and in the exchange folder, a.txt is no exclusion: a new a.txt later is a new file.
    const char* forgotten = "Path=$Docs, scan File=$Docs/b.txt";
    const char* notSynced = "wird nicht synchonisiert / keine Aktion";
    // Compare the two entries that delete only in the exchange folder. Both keep the same
    // configuration, but for the marked file the next action is an upload, while after clearing
    // the whole folder it is a local delete with a question mark.
    const Row rows[] = {
        {"markierte Datei(en) aus Sync-Liste entfernen", false, false, false, excluded, notSynced},
        {"markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen",
         false,
         true,
         false,
         excluded,
         notSynced},
        {"markierte Datei(en) aus Sync-Liste entfernen + lokal löschen", true, false, false, excluded, notSynced},
        {"markierte Datei(en) aus Sync-Liste entfernen + lokal löschen + im SyncFolder löschen",
         true,
         true,
         false,
         forgotten,
         notSynced},
        // The file stays here and no longer counts as synchronised: the next run uploads it, never deletes it.
        {"markierte Datei(en) nur im Sync-Verzeichnis löschen",
         false,
         true,
         false,
         both,
         "nicht im Sync-Folder / Datei in den Sync-Folder laden"},
        {"markierte Datei(en) nur lokal löschen",
         true,
         false,
         false,
         both,
         "nicht mehr lokal vorhanden / ? Datei im Sync-Folder löschen"},
        {"alle Dateien aus Sync-Liste entfernen", false, false, false, "", "nur im Sync-Folder / keine Aktion"},
        {"alle Dateien im Sync-Verzeichnis löschen",
         false,
         true,
         true,
         both,
         "nicht mehr im Sync-Folder / ? Datei lokal löschen"},
        // Nothing is left in the list or the exchange folder: no row at all.
        {"alle Dateien im Sync-Verzeichnis löschen und aus Sync-Liste entfernen", false, true, true, "", ""},
    };
    for (const Row& row : rows) {
        const QString entry = QString::fromUtf8(row.entry);
        SCOPED_TRACE(row.entry);
        ConfigWindow w;
        writeFileAt(w.docs + QStringLiteral("/a.txt"), "a\n");
        writeFileAt(w.docs + QStringLiteral("/b.txt"), "b\n");
        // Only the folder is written here. The File= items in the expected values do not come from
        // the test, so they also show that the run recorded both files.
        w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
        w.control.OpenFolder(w.config, false);
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        ASSERT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("a.txt")));

        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
        w.clickButton(QStringLiteral("EDITSYNC"));
        w.open(QStringLiteral("$Docs"));
        // Reads the sheet anew on each call, so it also works after the list was rebuilt. It
        // returns "status / action" of the a.txt row, or an empty string if there is none, which
        // is what the last table row expects.
        const auto cells = [&]() -> QString {
            // Rows are counted from 1, so the loop includes Count(); an empty sheet skips it.
            for (qint32 i = 1; i <= w.sheet.Count(); ++i) {
                const SheetRow line = w.sheet.ListItems(i);
                if (SyncControl::CellText(line->Text(), 1) == QLatin1String("a.txt"))
                    return line->GetSubText(3) + QStringLiteral(" / ") + line->GetSubText(4);
            }
            return QString();
        };
        // Fixes the starting point, so that the cells checked after the delete are known to come
        // from the entry and not from the run.
        ASSERT_EQ(cells(), QStringLiteral("sync / keine Aktion"));
        w.select(QStringLiteral("a.txt"));

        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes);
        PopupSeen seen;
        // Prompter and popup answer must be in place before the click: when the click returns, the
        // entry has been chosen and its question answered.
        answerPopup(seen, entry);
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Löschen"));

        // Comparing with the flag tests both directions: a file that should be gone must be
        // missing, and one that should stay must be there.
        EXPECT_EQ(!QFileInfo::exists(w.docs + QStringLiteral("/a.txt")), row.localGone);
        EXPECT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/b.txt")));
        EXPECT_EQ(!QFileInfo::exists(w.exchange + QStringLiteral("a.txt")), row.exchangeGone);
        EXPECT_EQ(!QFileInfo::exists(w.exchange + QStringLiteral("b.txt")), row.bGone);
        EXPECT_EQ(configured(w.config).join(u' ').toStdString(), std::string(row.configured));
        // The entries starting with "alle" rebuild the list, so $Docs has to be opened again
        // before a.txt's row can be found. The entry that clears list and folder leaves zero rows;
        // there is nothing to open then and cells() yields "".
        if (entry.startsWith(QLatin1String("alle")) && w.sheet.Count() > 0)
            w.open(QStringLiteral("$Docs"));
        EXPECT_EQ(cells().toStdString(), std::string(row.cells));
        if (entry == QStringLiteral("markierte Datei(en) nur im Sync-Verzeichnis löschen"))
            SaveScreenshot(&w.form, QStringLiteral("sync-deleted-only-in-exchange-goes-up-again"));
    }
}

namespace {

// A first run of the window's configuration, then its list of $Docs in the configuration view.
void RunAndOpenTheList(ConfigWindow& w)
{
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    // A failed ASSERT ends only this helper; the calling test carries on.
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    w.clickButton(QStringLiteral("EDITSYNC"));
    w.open(QStringLiteral("$Docs"));
}

// The entry of the delete menu answered "Ja", then "OK" to what follows; the boxes that opened.
QList<Prompter::Message> DeleteAnsweredYes(ConfigWindow& w, const char* entry)
{
    // Answers are queued in order: "Yes" for the question, "Ok" for a box that may follow. Callers
    // tell from the number of returned messages whether the second box came.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
    PopupSeen seen;
    answerPopup(seen, QString::fromUtf8(entry));
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    return prompter.messages;
}

} // namespace

// Two marked rows go from the exchange folder in one step: both files stay here and go up again at the next
// run, the unmarked file's data file is untouched, and nothing is deleted anywhere.
TEST(SyncFileCommands, TwoMarkedFilesDeletedOnlyInTheExchangeFolderGoUpAgain)
{
    ConfigWindow w;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFileAt(w.docs + u'/' + QLatin1String(name), QByteArray(name) + '\n');
    RunAndOpenTheList(w);
    w.select(QStringLiteral("a.txt"));
    // With Ctrl the row is added to the selection; the count below makes sure that a.txt is still
    // marked as well.
    w.select(QStringLiteral("c.txt"), Qt::ControlModifier);
    ASSERT_EQ(w.sheet.SelectedCount(), 2);

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("markierte Datei(en) nur im Sync-Verzeichnis löschen"));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    ASSERT_EQ(prompter.messages.size(), 1);

    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(QFileInfo::exists(w.docs + u'/' + QLatin1String(name))) << name;
    EXPECT_FALSE(QFileInfo::exists(w.exchange + QStringLiteral("a.txt")));
    EXPECT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("b.txt")));
    EXPECT_FALSE(QFileInfo::exists(w.exchange + QStringLiteral("c.txt")));

    // RunAndOpenTheList left the window in the configuration view, so the test switches back
    // before it starts the second run.
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_TRUE(QFileInfo::exists(w.docs + u'/' + QLatin1String(name))) << name;
        EXPECT_TRUE(QFileInfo::exists(w.exchange + QLatin1String(name))) << name;
    }
}

TEST(SyncFileCommands, DeletingLocallyAFileThatIsGoneDeletesNoOtherByItsName)
{
    // "a?.txt" is only in the exchange folder now; its name read as a pattern would match "ab.txt".
    ConfigWindow w;
    // The question mark is a literal part of the name, which Unix file systems allow. As a pattern
    // it stands for one character, so "a?.txt" would fit "ab.txt".
    writeFileAt(w.docs + QStringLiteral("/a?.txt"), "a\n");
    writeFileAt(w.docs + QStringLiteral("/ab.txt"), "b\n");
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    // Removed directly on disk between the run and the opening of the list, so the program still
    // has a row for a file that is gone. RunAndOpenTheList does both steps in one go and leaves no
    // room for this, hence the steps written out here.
    ASSERT_TRUE(QFile::remove(w.docs + QStringLiteral("/a?.txt")));

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    w.clickButton(QStringLiteral("EDITSYNC"));
    w.open(QStringLiteral("$Docs"));
    w.select(QStringLiteral("a?.txt"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("markierte Datei(en) nur lokal löschen"));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    ASSERT_EQ(prompter.messages.size(), 1);

    EXPECT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/ab.txt")));
}

TEST(SyncFileCommands, ALocalFileThatCannotBeDeletedIsNamed)
{
    // A file with another file mounted over it cannot be removed, not even by root.
    for (const char* entry :
         {"markierte Datei(en) nur lokal löschen", "markierte Datei(en) aus Sync-Liste entfernen + lokal löschen"}) {
        SCOPED_TRACE(entry);
        ConfigWindow w;
        writeFileAt(w.docs + QStringLiteral("/fest.txt"), "a\n");
        writeFileAt(w.docs + QStringLiteral("/frei.txt"), "b\n");
        // Lies beside the synced folder, not in it, so it never becomes a row of the list.
        writeFileAt(w.docs + QStringLiteral("/../darunter.txt"), "c\n");
        PrivateMounts mounts;
        // Mounted before the run, so the run already sees fest.txt with the mounted content. Where
        // mounting is not possible the whole test is skipped, not just this entry.
        if (!mounts.bind(w.docs + QStringLiteral("/../darunter.txt"), w.docs + QStringLiteral("/fest.txt")))
            GTEST_SKIP() << mounts.reason().toStdString();
        RunAndOpenTheList(w);
        w.select(QStringLiteral("fest.txt"));
        w.select(QStringLiteral("frei.txt"), Qt::ControlModifier);
        const QList<Prompter::Message> messages = DeleteAnsweredYes(w, entry);

        // The question, then the file that stayed; the other went, the file beneath the mount is untouched.
        ASSERT_EQ(messages.size(), 2);
        // The second message; the size check above makes at(1) valid.
        const QString named = messages.at(1).text;
        EXPECT_TRUE(named.startsWith(QStringLiteral("Datei konnte nicht gelöscht werden"))) << named.toStdString();
        EXPECT_TRUE(named.contains(QStringLiteral("fest.txt")));
        EXPECT_FALSE(named.contains(QStringLiteral("frei.txt")));
        EXPECT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/fest.txt")));
        EXPECT_FALSE(QFileInfo::exists(w.docs + QStringLiteral("/frei.txt")));
        // Writing to or emptying fest.txt would reach this file through the mount, so its content
        // shows that the failed delete did not alter it either.
        QFile beneath(w.docs + QStringLiteral("/../darunter.txt"));
        ASSERT_TRUE(beneath.open(QIODevice::ReadOnly));
        EXPECT_EQ(beneath.readAll(), QByteArray("c\n"));
    }
}

// "Ja" to clearing the exchange folder when one data file has a file mounted onto it: the others go, the
// file beneath the mount and the files beside stay, and a second box names what stayed instead of the
// window passing the delete for done.
TEST(SyncFileCommands, ClearingTheExchangeFolderNamesTheDataFileThatStayed)
{
    for (const char* entry : {"alle Dateien im Sync-Verzeichnis löschen",
                              "alle Dateien im Sync-Verzeichnis löschen und aus Sync-Liste entfernen"}) {
        SCOPED_TRACE(entry);
        ConfigWindow w;
        writeFileAt(w.docs + QStringLiteral("/fest.txt"), "a\n");
        writeFileAt(w.docs + QStringLiteral("/frei.txt"), "b\n");
        RunAndOpenTheList(w);
        // Put there after the run, so no record names it. Clearing the exchange folder must take
        // the program's own data files and leave this one.
        writeFileAt(w.exchange + QStringLiteral("beside.txt"), "beside\n");
        writeFileAt(w.exchange + QStringLiteral("../darunter.txt"), "c\n");
        PrivateMounts mounts;
        // Mounted only after the run, unlike in the local test, because the run first has to
        // create fest.txt in the exchange folder.
        if (!mounts.bind(w.exchange + QStringLiteral("../darunter.txt"), w.exchange + QStringLiteral("fest.txt")))
            GTEST_SKIP() << mounts.reason().toStdString();
        // Only frei.txt is marked, yet the entry concerns every file: that fest.txt is named below
        // shows that the selection does not limit it.
        w.select(QStringLiteral("frei.txt"));
        const QList<Prompter::Message> messages = DeleteAnsweredYes(w, entry);

        ASSERT_EQ(messages.size(), 2);
        const QString named = messages.at(1).text;
        EXPECT_TRUE(named.startsWith(QStringLiteral("Nicht alles im Sync-Verzeichnis wurde gelöscht")))
            << named.toStdString();
        EXPECT_TRUE(named.contains(QStringLiteral("fest.txt")));
        EXPECT_FALSE(named.contains(QStringLiteral("frei.txt")));
        EXPECT_FALSE(QFileInfo::exists(w.exchange + QStringLiteral("frei.txt")));
        EXPECT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("beside.txt")));
        // Both entries act on the exchange folder alone, so the local copies stay, including the
        // one whose data file was deleted.
        EXPECT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/fest.txt")));
        EXPECT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/frei.txt")));
        QFile beneath(w.exchange + QStringLiteral("../darunter.txt"));
        ASSERT_TRUE(beneath.open(QIODevice::ReadOnly));
        EXPECT_EQ(beneath.readAll(), QByteArray("c\n"));
    }
}
