// A second computer joins an exchange folder that another one filled: the user takes the files of the
// exchange folder into a new configuration through the window and runs it.
#include "ConfigViews.h"

#include "controls/vuskButton.h"
#include "dialogs/SyncRelativ.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The files below a folder as "relative name: content" lines, sorted.
QStringList contentsBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(folder).relativeFilePath(file) + QStringLiteral(": ") +
                     QString::fromUtf8(fileBytes(file)).trimmed();
    }
    files.sort();
    return files;
}

// B's files: a few in the top folder and more in nested folders, so that a run has folders nobody opened.
QStringList manyFiles()
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << QStringLiteral("oben%1.txt").arg(i);
    for (const char* folder : {"Briefe", "Briefe/2023", "Briefe/2023/Entwürfe", "Fotos", "Fotos/Urlaub"}) {
        for (int i = 0; i < 6; ++i)
            files << QString::fromUtf8(folder) + QStringLiteral("/datei%1.txt").arg(i);
    }
    return files;
}

} // namespace

TEST(SyncNewComputer, TickingTheTopFolderOfTheExchangeFolderFetchesEveryFile)
{
    ConfigWindow w;
    const QStringList files = manyFiles();
    w.runB(files);
    const QStringList expected = contentsBelow(w.world.root.file(QStringLiteral("b/docs")));
    ASSERT_EQ(expected.size(), files.size());

    w.writeConfig();
    w.control.OpenFolder(w.config, false);
    w.clickButton(QStringLiteral("EDITSYNC"));
    ASSERT_EQ(w.control.ViewState(), 12);
    w.clickBox(QStringLiteral("$Docs"));
    EXPECT_EQ(w.checkOf(QStringLiteral("$Docs")), 2);

    // Opened after the tick: every row says what the run will do with it.
    w.open(QStringLiteral("$Docs"));
    w.open(QStringLiteral("Briefe"));
    const SheetRow row = w.row(QStringLiteral("datei0.txt"));
    EXPECT_EQ(row->CheckState, 2);
    EXPECT_EQ(row->GetSubText(4).toStdString(), "Datei aus dem Sync-Folder laden");
    SaveScreenshot(&w.form, QStringLiteral("sync-new-computer-ticked"));

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Vorschau")));
    const QStringList preview =
        rowTexts(w.sheet).filter(QRegularExpression(QStringLiteral("^\\$Docs/.*\tDatei aus dem Sync-Folder laden$")));
    EXPECT_EQ(preview.size(), files.size()) << rowTexts(w.sheet).join(u'\n').toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    EXPECT_EQ(contentsBelow(w.docs).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST(SyncNewComputer, AFolderIsTakenOnceAndLeavesWithAllItsItems)
{
    ConfigWindow w;
    w.runB(manyFiles());
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    const QStringList fetched = contentsBelow(w.docs);
    ASSERT_EQ(fetched.size(), manyFiles().size());
    // The run's items stand in the file; a second "$Docs" would list every file twice.
    const QByteArray before = fileBytes(w.config);
    ASSERT_GT(configured(w.config).size(), fetched.size());

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    for (const QString& typed : QStringList{w.docs, w.docs + QLatin1Char(0x2f)}) {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        ModalScript script;
        script.then<SyncRelativ>([&](SyncRelativ* form) {
            form->T_Name->setFocus();
            form->T_Name->selectAll();
            QTest::keyClick(form->T_Name, Qt::Key_Backspace);
            QTest::keyClicks(form->T_Name, typed);
            QTest::mouseClick(form->vuskButton2, Qt::LeftButton, {}, form->vuskButton2->rect().center());
        });
        w.clickButton(QStringLiteral("ADDPATH"));
        EXPECT_TRUE(script.done());
        ASSERT_EQ(prompter.messages.size(), 1) << typed.toStdString();
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Hinzufügen"));
        EXPECT_TRUE(prompter.messages[0].text.endsWith(QStringLiteral(" existiert bereits!")))
            << prompter.messages[0].text.toStdString();
        EXPECT_EQ(fileBytes(w.config), before);
    }

    // "Liste bearbeiten", the folder marked, "Löschen", "aus Sync-Liste entfernen", "Ja": the folder and
    // every item below it leave the file, opened or not; no file is deleted.
    w.clickButton(QStringLiteral("EDIT"));
    ASSERT_EQ(w.control.ViewState(), 11);
    w.select(QStringLiteral("$Docs"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen"));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    EXPECT_EQ(seen.menu, QStringLiteral("menu_del"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(configured(w.config), QStringList());
    EXPECT_EQ(contentsBelow(w.docs), fetched);
}
