// Deleting what the user named, through the real window: the start page's "Löschen .sync-Datei" and the
// protocol's "alle löschen" delete exactly that file, also when its name holds "?" or "*" and also when the
// file is gone already; a right click on a row that was not selected acts on that row.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdModulFiles.h"
#include "base/ui/DialogPrompter.h"
#include "controls/vuskMenuBar.h"
#include "dialogs/SheetClicks.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

QString configText(const QString& name)
{
    return QStringLiteral("Name=") + name + QStringLiteral("\r\nType=pellvar\r\nSyncFolder=/nirgends/\r\n\r\n");
}

// The main window on the start page, with the real message boxes of the program.
struct DeleteWindow
{
    AppWorld world;
    QString folder;
    DialogPrompter dialogs;
    Prompter* before = nullptr;
    std::unique_ptr<SyncForm> form;

    // Configuration files of the folder (name -> present) and the start list in that order.
    explicit DeleteWindow(const QList<QPair<QString, bool>>& files)
    {
        {
            SyncForm first;
            EXPECT_FALSE(first.FormLoad().has_value());
        }
        folder = vuskSyncModule::DataFolderWithId();
        QDir().mkpath(folder);
        SyncStartList list;
        for (const auto& [name, present] : files) {
            if (present) {
                EXPECT_TRUE(TextFile::write(folder + name, configText(StdModul::BaseName(name))));
            }
            list.Add(vuskSyncModule::CompactConfigPath(folder + name), 0);
        }
        before = Prompter::install(&dialogs);
        form = std::make_unique<SyncForm>();
        AppWorld::commandLine({});
        EXPECT_FALSE(form->FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    ~DeleteWindow()
    {
        form.reset();
        Prompter::install(before);
    }
    vuskSheet& sheet() const { return *form->SyncControl1->vuskSheet1; }

    // A right click on the row, the entry chosen in its popup; every message box that opens gets the
    // answer's button. Gives the number of boxes that opened and what the popup offered.
    int rightClickAndAnswer(
        qint32 row, const QString& entry, QMessageBox::StandardButton answer, PopupSeen* seen, QStringList* texts)
    {
        answerPopup(*seen, entry);
        ModalScript script(30000);
        script.then<QMessageBox>([&](QMessageBox* box) {
            *texts << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                          box->button(answer)->text() +
                          (static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No)
                               ? QStringLiteral("|Nein vorgewählt")
                               : QString());
            box->button(answer)->click();
        });
        QTest::mouseClick(sheet().Picture1(), Qt::RightButton, {}, SheetClicks::textPoint(&sheet(), row));
        // The box comes from inside the popup's action; the script has answered it by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 30000));
        return script.opened();
    }
    bool exists(const QString& name) const { return QFileInfo::exists(folder + name); }
    static QStringList listed()
    {
        SyncStartList list;
        list.Load();
        QStringList names;
        for (qint32 i = 1; i <= list.Count(); ++i)
            names << list.Item(i, QStringLiteral("Text"));
        return names;
    }
};

} // namespace

TEST(SyncDeleteByName, TheStartPageDeletesOnlyTheNamedConfiguration)
{
    struct Case
    {
        const char* what;
        QList<QPair<QString, bool>> files;
        qint32 row; // the row deleted, not selected before the right click
        QStringList left;
    };
    const QList<Case> cases{
        {"a configuration already gone whose name holds ?",
         {{QStringLiteral("a?.sync"), false}, {QStringLiteral("ab.sync"), true}},
         1,
         {QStringLiteral("ab.sync")}},
        {"a present configuration whose name holds *",
         {{QStringLiteral("ax.sync"), true}, {QStringLiteral("a*.sync"), true}, {QStringLiteral("a1.sync"), true}},
         2,
         {QStringLiteral("ax.sync"), QStringLiteral("a1.sync")}},
        {"a configuration already gone whose name is *",
         {{QStringLiteral("*.sync"), false}, {QStringLiteral("b.sync"), true}},
         1,
         {QStringLiteral("b.sync")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteWindow w(c.files);
        ASSERT_EQ(w.sheet().Count(), c.files.size());
        // Another row is selected: the right click makes the clicked row the one the menu acts on.
        w.sheet().setSelectedIndex(c.row == 1 ? 2 : 1);
        PopupSeen seen;
        QStringList boxes;
        const int opened =
            w.rightClickAndAnswer(c.row, QStringLiteral("Löschen .sync-Datei"), QMessageBox::Yes, &seen, &boxes);
        EXPECT_EQ(opened, 1) << boxes.join(u'\n').toStdString();
        EXPECT_TRUE(seen.entries.contains(QStringLiteral("Löschen .sync-Datei")))
            << seen.entries.join(u',').toStdString();
        ASSERT_FALSE(boxes.isEmpty());
        // The question names the file it deletes, with its folder.
        EXPECT_TRUE(boxes.first().startsWith(QStringLiteral(".sync-Datei löschen|.sync-Datei wirklich löschen?\n\n") +
                                             w.folder + c.files.at(c.row - 1).first + u'|'))
            << boxes.first().toStdString();
        // Its "Ja" deletes: Enter pressed by habit answers "Nein".
        EXPECT_TRUE(boxes.first().endsWith(QStringLiteral("|Nein vorgewählt"))) << boxes.first().toStdString();

        EXPECT_FALSE(w.exists(c.files.at(c.row - 1).first));
        for (const QString& name : c.left)
            EXPECT_TRUE(w.exists(name)) << name.toStdString();
        EXPECT_EQ(DeleteWindow::listed(), c.left);
        EXPECT_EQ(w.sheet().Count(), c.left.size());
    }
}

TEST(SyncDeleteByName, TheProtocolDeletesOnlyItsOwnLog)
{
    // The log of "a?" vanishes while the question is open; the log of "ab" beside it stays.
    DeleteWindow w({{QStringLiteral("a?.sync"), true}, {QStringLiteral("ab.sync"), true}});
    const QString own = w.folder + QStringLiteral("a?.log");
    const QString other = w.folder + QStringLiteral("ab.log");
    const QString run = QStringLiteral("14.12.2026 04:05:06  Tandrel (pellvar): a? (Sync)\r\n14.12.2026 04:05:07  "
                                       "erfolgreich abgeschlossen   (0/0 Dateien, 0 Bytes, 0:00:01)\r\n");
    ASSERT_TRUE(TextFile::write(own, run));
    ASSERT_TRUE(TextFile::write(other, run));
    SyncControl& control = *w.form->SyncControl1;
    control.OpenFolder(w.folder + QStringLiteral("a?.sync"), false);
    ASSERT_TRUE(clickCaption(*control.vuskMenuBar2, QStringLiteral("Protokoll")));
    ASSERT_EQ(control.ViewState(), SyncView::Protocol);

    PopupSeen seen;
    answerPopup(seen, QStringLiteral("alle löschen"));
    ModalScript script(30000);
    QString asked;
    script.then<QMessageBox>([&](QMessageBox* box) {
        asked = box->windowTitle() + QLatin1Char('|') + box->text() +
                (static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No)
                     ? QStringLiteral("|Nein vorgewählt")
                     : QString());
        // Another program takes the log away while the question waits.
        EXPECT_TRUE(QFile::remove(own));
        box->button(QMessageBox::Yes)->click();
    });
    ASSERT_TRUE(clickCaption(*control.vuskMenuBar1, QStringLiteral("Löschen")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 30000));
    EXPECT_EQ(script.opened(), 1);
    EXPECT_EQ(asked, QStringLiteral("Protokoll löschen|Wirklich komplett löschen?|Nein vorgewählt"));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(w.folder + QStringLiteral("ab.sync")));
}
