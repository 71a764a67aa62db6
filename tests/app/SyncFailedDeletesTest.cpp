// Deletes in the exchange folder that fail, chosen in the real window and answered in the real boxes: the
// rows stay as they were, the user is told in German, and the exchange folder keeps its files.
#include "ConfigViews.h"

#include "base/ui/DialogPrompter.h"
#include "core/SyncFolderLock.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

// A's two files run into the exchange folder; the window shows the file list with the index, $Docs open
// and a.txt marked.
struct IndexedList : ConfigWindow
{
    DialogPrompter dialogs;
    Prompter* before = nullptr;

    IndexedList()
    {
        writeFileAt(docs + QStringLiteral("/a.txt"), "a\n");
        writeFileAt(docs + QStringLiteral("/b.txt"), "b\n");
        writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
        control.OpenFolder(config, false);
        EXPECT_TRUE(clickCaption(*control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
        EXPECT_TRUE(clickCaption(*control.vuskMenuBar2, QStringLiteral("Konfiguration")));
        clickButton(QStringLiteral("EDITSYNC"));
        open(QStringLiteral("$Docs"));
        select(QStringLiteral("a.txt"));
        before = Prompter::install(&dialogs);
    }
    ~IndexedList() { Prompter::install(before); }

    QStringList cells() const
    {
        QStringList all;
        for (qint32 i = 1; i <= sheet.Count(); ++i) {
            const SheetRow line = sheet.ListItems(i);
            all << SyncControl::CellText(line->Text(), 1) + QStringLiteral(": ") + line->GetSubText(3) +
                       QStringLiteral(" / ") + line->GetSubText(4);
        }
        return all;
    }
    QStringList exchangeFiles() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }

    // "Löschen", the entry, "Ja" to the question, "OK" to what follows; the texts of the boxes that came.
    QStringList deleteWith(const QString& entry)
    {
        QStringList boxes;
        PopupSeen seen;
        answerPopup(seen, entry);
        ModalScript script(30000);
        const auto answer = [&boxes](QMessageBox::StandardButton button) {
            return [&boxes, button](QMessageBox* box) {
                boxes << box->text();
                box->button(button)->click();
            };
        };
        script.then<QMessageBox>(answer(QMessageBox::Yes)).then<QMessageBox>([&](QMessageBox* box) {
            boxes << box->text();
            SaveScreenshot(box, QStringLiteral("sync-delete-failed-message"));
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_TRUE(clickCaption(*control.vuskMenuBar1, QStringLiteral("Löschen")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
        EXPECT_EQ(script.opened(), 2) << boxes.join(u'\n').toStdString();
        return boxes;
    }
};

} // namespace

TEST(SyncFailedDeletes, AnIndexThatCannotBeSavedLeavesTheRowsAndTheDataFiles)
{
    IndexedList w;
    const QStringList rowsBefore = w.cells();
    ASSERT_TRUE(rowsBefore.contains(QStringLiteral("a.txt: sync / keine Aktion")))
        << rowsBefore.join(u'\n').toStdString();
    Immutable index(w.exchange + QStringLiteral("index.dat"));
    if (!index.ok)
        GTEST_SKIP() << "chattr +i does not work on this file system";

    const QStringList boxes = w.deleteWith(QStringLiteral("markierte Datei(en) nur im Sync-Verzeichnis löschen"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Datei(en) jetzt im Pellvar-Verzeichnis löschen?"));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Der Index des Sync-Verzeichnisses konnte nicht gespeichert "
                                                   "werden, im Sync-Verzeichnis wurde nichts gelöscht:")))
        << boxes[1].toStdString();
    EXPECT_EQ(w.cells(), rowsBefore);
    for (const QString& file : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
        EXPECT_TRUE(QFileInfo::exists(w.exchange + file)) << file.toStdString();
}

TEST(SyncFailedDeletes, ClearingAnExchangeFolderThatIsLockedKeepsTheRecordLinks)
{
    IndexedList w;
    const QStringList rowsBefore = w.cells();
    // Another computer runs meanwhile; the user answers the lock question with "Abbrechen".
    ASSERT_TRUE(TextFile::write(w.exchange + QStringLiteral("index.dat.lock"),
                                SyncFolderLock::Text(QDateTime::currentDateTime(), QStringLiteral("anderer"), 4711)));
    const QStringList filesBefore = w.exchangeFiles();

    QStringList boxes;
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("alle Dateien im Sync-Verzeichnis löschen"));
    ModalScript script(30000);
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::Abort, QMessageBox::Ok}) {
        script.then<QMessageBox>([&boxes, button](QMessageBox* box) {
            boxes << box->text();
            box->button(button)->click();
        });
    }
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    EXPECT_EQ(script.opened(), 3) << boxes.join(u'\n').toStdString();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0], QStringLiteral("Alle Dateien im Pellvar-Verzeichnis jetzt löschen?"));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Verzeichnis gesperrt seit"))) << boxes[1].toStdString();
    EXPECT_EQ(boxes[2], QStringLiteral("Im Sync-Verzeichnis wurde nichts gelöscht:\n") + boxes[1]);
    // The rows of the files still name their records; the engine's error row stands below them.
    const QStringList rows = w.cells();
    for (const QString& row : rowsBefore)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << rows.join(u'\n').toStdString();
    EXPECT_EQ(w.exchangeFiles(), filesBefore);
}
