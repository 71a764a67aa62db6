/*
 * Exercises SyncEditItem in its two roles: as the question a run puts when a path variable has no
 * folder, and as the window showing an item's properties. For the first, RunComputer carries out a
 * whole run with the real dialogs installed, ModalScript acts on each dialog that opens, and
 * ScriptedPrompter answers the message boxes. Dialogs, script and answers must be in place before
 * run() is called, because the prompts are handled inside that call. The chosen folder ends up in
 * the setting "Path"/"Daten", which the tests of the fixture share.
 */
#include "DialogTestSupport.h"
#include "RunComputer.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskFileSelect.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncEditItem.h"
#include "support/ActiveWindow.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class PathVariable : public ::testing::Test
{
protected:
    // The setting outlives a test. Left filled, it would define $Daten for the next one, whose run
    // would then have no reason to ask. TearDown also runs after a failed ASSERT.
    void TearDown() override
    {
        vuskSyncModule::SaveSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QString());
    }

    // Must stand before exchange: members are initialised in the order of their declaration, and
    // exchange is built from root.
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
};

} // namespace

TEST_F(PathVariable, TheRunAsksForTheFolderRefusesAnEmptyOneAndKeepsTheAnswer)
{
    QDir().mkpath(exchange);
    // Differs from the folder the dialog proposes, so finding it in the setting later proves that
    // the typed answer was kept.
    const QString daten = root.file(QStringLiteral("meine Daten"));
    QDir().mkpath(daten);
    QFile file(daten + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("in Daten");
    // Closing writes out the buffered text before the run reads the file.
    file.close();
    RunComputer a(root, QStringLiteral("a"), exchange);
    // The item consists of the variable alone, and no setting defines it, so the run cannot go on
    // without asking.
    a.settings().AddFilePath(QStringLiteral("Path"), QStringLiteral("$Daten"));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    InstalledDialogs dialogs;
    ModalScript script;
    // The first step ends with the dialog refused and still open; the second gives a folder that
    // exists.
    script
        .then<SyncEditItem>([&](SyncEditItem* form) {
            ASSERT_TRUE(waitForActiveWindow(form));
            EXPECT_EQ(form->LabelFile->text(), QStringLiteral("<Daten>"));
            EXPECT_EQ(form->Label1->text(), QStringLiteral("Pfad:"));
            EXPECT_EQ(form->LabelVar->text(), QStringLiteral("Bitte geben Sie das Zielverzeichnis für <Daten> an:"));
            // The proposal is a folder of the variable's name, without its "$", below the home
            // folder.
            EXPECT_EQ(form->TextVar->text(), QDir::homePath() + QStringLiteral("/Daten"));
            // A variable has no versions to show, so the parts meant for an item's properties are
            // hidden.
            EXPECT_FALSE(form->vuskButton1->isVisible());
            EXPECT_FALSE(form->Label2->isVisible());
            EXPECT_FALSE(form->LabelVersion[0]->isVisible());
            SaveScreenshot(form, QStringLiteral("dialogs/path-variable"));
            clearAndType(form->TextVar, QString());
            QTest::keyClick(form->TextVar, Qt::Key_Return);
            // An ASSERT, because first() below needs a message in the list.
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Variable nicht definiert!"));
            EXPECT_EQ(prompter.messages.first().icon, Prompter::Icon::Critical);
            EXPECT_TRUE(form->isVisible());
        })
        .then<SyncEditItem>([&](SyncEditItem* form) {
            clearAndType(form->TextVar, daten);
            QTest::keyClick(form->TextVar, Qt::Key_Return);
        });
    // Returns after both steps have been played; the checks on settings and files are valid from
    // here on.
    a.run();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    // The key is the variable's name without "$", the same one TearDown empties.
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QString()), daten);
    QFile index(exchange + QStringLiteral("/index.dat"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The index names a.txt, so the run really read the folder given in the dialog and did not
    // merely store it.
    EXPECT_TRUE(index.readAll().contains("a.txt")) << filesBelow(exchange).join(u' ').toStdString();
}

// A typed folder that is not there is said at once: "Nein" keeps the dialog for another folder, "Ja" makes it.
TEST_F(PathVariable, AFolderThatIsNotThereIsSaidAtOnceAndMadeOnYes)
{
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    a.settings().AddFilePath(QStringLiteral("Path"), QStringLiteral("$Daten"));
    // Neither neu nor Daten exists, so "Ja" has to make both levels.
    const QString missing = root.file(QStringLiteral("neu/Daten"));
    ScriptedPrompter prompter;
    // The answers are used in this order, one for each Return below.
    prompter.answer(Prompter::Answer::No).answer(Prompter::Answer::Yes);
    InstalledDialogs dialogs;
    ModalScript script;
    script.then<SyncEditItem>([&](SyncEditItem* form) {
        clearAndType(form->TextVar, missing);
        QTest::keyClick(form->TextVar, Qt::Key_Return);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages.first().text,
                  QStringLiteral("Das Verzeichnis „") + missing + QStringLiteral("“ gibt es nicht.\n\nAnlegen?"));
        EXPECT_EQ(prompter.messages.first().buttons, Prompter::Buttons::YesNo);
        EXPECT_TRUE(form->isVisible());
        // Checked while the dialog is still open: after "Nein" nothing may have been created.
        EXPECT_FALSE(QFileInfo::exists(missing));
        // The box still holds the same folder, so Return puts the same question again and this
        // time gets "Ja".
        QTest::keyClick(form->TextVar, Qt::Key_Return);
        EXPECT_EQ(prompter.messages.size(), 2);
    });
    a.run();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QString()), missing);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
}

// Two items need the same variable but the script has a single step, so a second question would
// find nobody to answer it. Esc has to count for both items.
TEST_F(PathVariable, EscPassesTheItemsOfTheVariableOverAskingOnce)
{
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    a.settings().AddFilePath(QStringLiteral("Path"), QStringLiteral("$Daten\\eins"));
    a.settings().AddFilePath(QStringLiteral("Path"), QStringLiteral("$Daten\\zwei"));
    InstalledDialogs dialogs;
    ModalScript script;
    script.then<SyncEditItem>([](SyncEditItem* form) { QTest::keyClick(form->TextVar, Qt::Key_Escape); });
    a.run();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QString()), QString());
    // The proposed folder must not be made just because it stood in the box.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/Daten")));
}

// Sets the dialog up as a mere display: the labels are filled from outside, the input is hidden,
// and the remaining button answers Esc as well as Ok.
TEST(ItemProperties, APlainFileShowsItsVersionsAndEscIsOk)
{
    const struct
    {
        QString date;
        qint64 size;
        // When empty, the whole ", CRC=" part is left out: size 0 gives "0 Bytes", two blanks and
        // then the state.
        QString crc;
        QString state;
        QString line;
    } lines[] = {
        {"02.03.2026 09:00:00",
         1234,
         "1A2B3C4D",
         "lokale Datei",
         "02.03.2026 09:00:00, 1234 Bytes, CRC=1A2B3C4D  lokale Datei"},
        {"01.03.2026 18:30:00", 0, "", "letzte Aktualisierung", "01.03.2026 18:30:00, 0 Bytes  letzte Aktualisierung"},
    };
    SyncEditItem form;
    form.LabelFile->setText(QStringLiteral("/home/anna/Plan.doc"));
    form.LabelID->setText(QStringLiteral("plan00017"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SyncEditItem::VersionLine(lines[i].date, lines[i].size, lines[i].crc, lines[i].state), lines[i].line);
        // The two lines go into labels 1 and 2. Label 3 gets no text and must therefore stay out
        // of sight below.
        form.LabelVersion[i + 1]->setText(lines[i].line);
    }
    form.Init(QString());
    form.LabelVar->hide();
    form.TextVar->hide();
    form.vuskButton1->hide();
    // Makes Esc press this button, which is why Tag is "*" after Esc and not empty.
    form.vuskButton2->setCancel(true);
    // Stands in the hidden box on purpose: after closing it must be gone, so that nobody takes it
    // for an answer.
    form.TextVar->setText(QStringLiteral("left over"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_FALSE(form.LabelVersion[3]->isVisible());
    SaveScreenshot(&form, QStringLiteral("dialogs/item-properties"));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Tag, QStringLiteral("*"));
    EXPECT_EQ(form.TextVar->text(), QString());
}

TEST(ItemProperties, TypingMovesTheBrowserAndChoosingAFolderReplacesTheText)
{
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("eins/zwei")));
    QDir().mkpath(dir.file(QStringLiteral("eins/drei")));
    SyncEditItem form;
    form.Init(dir.file(QStringLiteral("eins")));
    form.show();
    EXPECT_EQ(form.TextVar->text(), dir.file(QStringLiteral("eins")));
    vuskSheet* browser = form.vuskFileSelect1->vuskSheet1();
    // Asks for the selection anew on each call, so it can be used again after every step of
    // typing.
    const auto browserPath = [&] { return form.vuskFileSelect1->ShownPath(browser->SelectedIndex()); };
    EXPECT_EQ(browserPath(), dir.file(QStringLiteral("eins")));

    // A half-typed name leaves the browser on the deepest folder it reaches and the text as typed.
    clearAndType(form.TextVar, dir.file(QStringLiteral("eins/zw")));
    // No folder is called "zw", so the browser stops at eins, and its selection must not write
    // back into the box.
    EXPECT_EQ(form.TextVar->text(), dir.file(QStringLiteral("eins/zw")));
    EXPECT_EQ(browserPath(), dir.file(QStringLiteral("eins")));
    // Added at the cursor, these letters complete "zw" to zwei, which exists.
    QTest::keyClicks(form.TextVar, QStringLiteral("ei"));
    EXPECT_EQ(browserPath(), dir.file(QStringLiteral("eins/zwei")));

    // Clicking a folder replaces the text; the browser lists no files.
    qint32 drei = 0;
    // Rows count from 1, so drei still being 0 afterwards means the folder is not listed; the
    // ASSERT then stops before a click on a row that is not there.
    for (qint32 pos = 1; pos <= browser->Count(); ++pos) {
        if (form.vuskFileSelect1->ShownPath(pos) == dir.file(QStringLiteral("eins/drei")))
            drei = pos;
    }
    ASSERT_GT(drei, 0);
    QTest::mouseClick(browser->Picture1(), Qt::LeftButton, {}, rowPoint(*browser, drei));
    EXPECT_EQ(form.TextVar->text(), dir.file(QStringLiteral("eins/drei")));
    EXPECT_EQ(form.vuskFileSelect1->flags(), QStringLiteral("onlypath"));
}
