#include "base/StdRegistry.h"
#include "base/StdTask.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "platform/WindowTitles.h"
#include "programs/autostart/AutoStartForm.h"
#include "programs/autostart/AutoStartModule.h"
#include "programs/autostart/AutoStartSheet.h"
#include "programs/autostart/FocusMarker.h"
#include "support/DesktopFileCheck.h"
#include "support/ReadOnlyFolder.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const QString SyncKey = "Software\\vusk\\Sync";

// The settings page of a runner whose program folder has a blank in its name.
class AutoStartSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.file("Mein Programm");
        QDir().mkpath(folder);
        AutoStartModule::SetAppFolder(folder);
        AutoStartModule::EndingSession = false;
        StdTask::CancelFlag = false;
        StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, RunKey, "SyncAutoStart");
        StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, SyncKey, "Shutdown");
    }
    void TearDown() override { AutoStartModule::SetAppFolder(QString()); }

    void writeIni(const QStringList& lines)
    {
        dir.write("Mein Programm/autostart.ini", lines.join("\r\n").toUtf8() + "\r\n");
    }
    QString runValue() const { return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, RunKey, "SyncAutoStart"); }
    QString entryFile() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/SyncAutoStart.desktop"; }

    // The rows of a list as "text|check state".
    static QStringList rows(const vuskSheet* sheet)
    {
        QStringList result;
        for (int i = 1; i <= sheet->Count(); ++i)
            result << sheet->ListItems(i)->Text() + "|" + QString::number(sheet->ListItems(i)->CheckState);
        return result;
    }

    TempDir dir;
    QString folder;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(AutoStartSettingsTest, OpeningKeepsAResidentRunnerUntilStoredAndShowsTheSettings)
{
    // A resident runner of another folder, a real process.
    const QString other = dir.file("anderer/autostart");
    QDir().mkpath(dir.file("anderer"));
    ASSERT_TRUE(QFile::copy(AUTOSTART_PROGRAM, other));
    dir.write("anderer/autostart.ini", "[shutdown]\r\n/bin/true\r\n");
    QProcess resident;
    resident.start(other, {"-load"});
    ASSERT_TRUE(resident.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }, 30000));

    // This process's own application window is left out of the search and registered again.
    WindowTitleServer appWindow;
    appWindow.registerTitle("Tandrel Scheduler");
    AutoStartModule::AppWindow = &appWindow;
    writeIni({"'Kommentar vorweg",
              "Wait 3",
              "Wait 7",
              "",
              "[start]",
              "'Kommentar",
              "prog1 \"a.sync\"",
              "wait 2",
              "[Start]",
              "anders",
              "[shutdown]",
              "prog2",
              "[andere]",
              "wait 9",
              "prog3"});
    AutoStartForm form;
    form.Load();
    form.OpenSettings();

    // The resident runner still holds the session's end while the page is open.
    EXPECT_FALSE(resident.waitForFinished(500));
    EXPECT_TRUE(form.Check2->isChecked());
    EXPECT_TRUE(appWindow.isRegistered());
    EXPECT_EQ(form.vuskButton1->caption(), "Schließen");
    EXPECT_TRUE(form.vuskButton1->Default());
    EXPECT_TRUE(form.Picture1->isVisible());
    EXPECT_TRUE(form.vuskMenuBar1->isVisible());
    EXPECT_FALSE(form.vuskSheet1->isVisible());
    EXPECT_FALSE(form.vuskButton2->isVisible());
    EXPECT_EQ(form.Text_Wait->text(), "7");
    EXPECT_EQ(rows(form.vuskSheet2(1)), QStringList({"'Kommentar|2", "prog1 \"a.sync\"|2", "wait 2|2", "neu...|0"}));
    EXPECT_EQ(rows(form.vuskSheet2(2)), QStringList({"prog2|2", "neu...|0"}));
    SaveScreenshot(&form, "autostart-settings");

    // The page bar shows one page at a time; it is worked by the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.vuskMenuBar1->setFocus();
    for (int item = 2; item <= 3; ++item) {
        QTest::keyClick(form.vuskMenuBar1, Qt::Key_Right);
        EXPECT_EQ(form.vuskMenuBar1->Selected(), item);
        EXPECT_FALSE(form.Picture1->isVisible());
        EXPECT_EQ(form.vuskSheet2(1)->isVisible(), item == 2);
        EXPECT_EQ(form.vuskSheet2(2)->isVisible(), item == 3);
    }
    SaveScreenshot(&form, "autostart-settings-shutdown");

    // Storing ends the resident runner; this one stays in its place.
    EXPECT_TRUE(form.StoreSettings());
    EXPECT_TRUE(resident.waitForFinished(60000));
    EXPECT_FALSE(form.Unloaded());

    // No other runner resident: Check2 stays clear.
    AutoStartForm again;
    again.Load();
    again.OpenSettings();
    EXPECT_FALSE(again.Check2->isChecked());
    AutoStartModule::AppWindow = nullptr;
}

TEST_F(AutoStartSettingsTest, TheGeneralPageShowsTheRegistration)
{
    struct Case
    {
        QString run;
        const char* shutdown;
        Qt::CheckState check1;
        int combo;
    };
    const QString own = folder + "/autostart";
    const QList<Case> cases = {
        {"\"" + own + "\" -run", "logoff", Qt::Checked, 1},
        {own + " -run", "shutdown", Qt::Checked, 2},
        {"/opt/anderes/autostart -run", "reboot", Qt::PartiallyChecked, 3},
        {"\"" + own + "\" -RUN", "Reboot", Qt::PartiallyChecked, 0},
        {"", "", Qt::Unchecked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.toStdString());
        if (c.run.isEmpty())
            StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, RunKey, "SyncAutoStart");
        else
            StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "SyncAutoStart", c.run);
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SyncKey, "Shutdown", c.shutdown);
        AutoStartForm form;
        form.Load();
        form.OpenSettings();
        EXPECT_EQ(form.Check1->checkState(), c.check1);
        EXPECT_EQ(form.Combo1->currentIndex(), c.combo);
        EXPECT_EQ(form.Combo1->count(), 4);
        // No file: both lists hold only "neu...".
        EXPECT_EQ(rows(form.vuskSheet2(1)), QStringList({"neu...|0"}));
        EXPECT_EQ(form.Text_Wait->text(), "");
    }
}

TEST_F(AutoStartSettingsTest, DoubleClicksEditTheLists)
{
    writeIni({"[start]", "prog1", "prog2"});
    AutoStartForm form;
    form.Load();
    form.OpenSettings();
    vuskSheet* start = form.vuskSheet2(1);
    prompter.type("prog3").type("prog2 -neu").type("").cancelInput().cancelInput();

    Q_EMIT start->DblClick(3, 1); // "neu...": a new row before it
    Q_EMIT start->DblClick(2, 1); // edit
    Q_EMIT start->DblClick(1, 1); // an empty answer keeps the row
    Q_EMIT start->DblClick(4, 1); // cancelled: nothing new
    Q_EMIT form.vuskSheet2(2)->DblClick(1, 1);
    Q_EMIT start->DblClick(0, 0); // no row: nothing asked

    EXPECT_EQ(rows(start), QStringList({"prog1|2", "prog2 -neu|2", "prog3|2", "neu...|0"}));
    EXPECT_EQ(rows(form.vuskSheet2(2)), QStringList({"neu...|0"}));
    ASSERT_EQ(prompter.inputs.size(), 5);
    const QStringList titles = {"Neuer Eintrag", "Bearbeiten", "Bearbeiten", "Neuer Eintrag", "Neuer Eintrag"};
    const QStringList proposals = {"", "prog2", "prog1", "", ""};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(prompter.inputs[i].prompt, "Befehlszeile");
        EXPECT_EQ(prompter.inputs[i].title, titles[i]);
        EXPECT_EQ(prompter.inputs[i].proposal, proposals[i]);
    }
}

TEST_F(AutoStartSettingsTest, SchliessenStoresEverything)
{
    struct Case
    {
        const char* name;
        QString wait;
        Qt::CheckState check1;
        bool check2;
        int combo;
        QByteArray head;  // what the file holds before "[start]"
        QString run;      // the Run value afterwards
        QString shutdown; // the "Shutdown" value afterwards
    };
    const QString own = "\"" + folder + "/autostart\" -run";
    const QList<Case> cases = {
        // the lines before the first header stay, the wait line in its place
        {"wait between blanks, registered, resident",
         " 7 ",
         Qt::Checked,
         true,
         2,
         "'vorweg\r\nWait 7\r\n\r\n",
         own,
         "shutdown"},
        {"wait 0, not registered, ended", "0", Qt::Unchecked, false, 0, "'vorweg\r\n\r\n", "", ""},
        {"no wait, another runner's value kept",
         "",
         Qt::PartiallyChecked,
         false,
         3,
         "'vorweg\r\n\r\n",
         "/opt/x/autostart -run",
         "reboot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "SyncAutoStart", "/opt/x/autostart -run");
        writeIni({"'vorweg",
                  "Wait 5",
                  "",
                  "[start]",
                  "prog1",
                  "'Kommentar",
                  "prog2",
                  "[Start]",
                  "weg",
                  "[shutdown]",
                  "wait 3",
                  "prog3",
                  "[andere]",
                  "weg"});
        AutoStartForm form;
        form.Load();
        QSignalSpy ended(&form, &AutoStartForm::ended);
        form.OpenSettings();
        form.Text_Wait->setText(c.wait);
        form.Check1->setCheckState(c.check1);
        form.Check2->setChecked(c.check2);
        form.Combo1->setCurrentIndex(c.combo);
        form.vuskSheet2(1)->ListItems(3)->CheckState = 1; // "prog2" unticked: removed
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_Return); // "Schließen" is the default button

        // Sections the page does not show stay as they were.
        EXPECT_EQ(dir.read("Mein Programm/autostart.ini"),
                  c.head + "[start]\r\nprog1\r\n'Kommentar\r\n[Start]\r\nweg\r\n[shutdown]\r\nwait 3\r\nprog3\r\n"
                           "[andere]\r\nweg\r\n");
        EXPECT_EQ(runValue(), c.run);
        EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SyncKey, "Shutdown"), c.shutdown);
        EXPECT_EQ(QFile::exists(entryFile()), !c.run.isEmpty());
        if (!c.run.isEmpty()) {
            EXPECT_EQ(desktopFileProblems(entryFile()), "");
        }
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(form.Unloaded(), !c.check2);
        EXPECT_EQ(ended.count(), c.check2 ? 0 : 1);
    }
}

// Stored unchanged, the file keeps every line in its place, also those the page does not show: a preamble's
// command before its wait line, a wait line without a count, comments, other sections. Comments are shown
// as comments, in grey.
TEST_F(AutoStartSettingsTest, StoringAnUnchangedPageKeepsEveryLineInItsPlace)
{
    const QByteArray file = "/usr/bin/notify-send Anmeldung\r\n"
                            "wait\r\n"
                            "Wait 5\r\n"
                            "; vor allem\r\n"
                            "\r\n"
                            "[start]\r\n"
                            "; Kommentar\r\n"
                            "'alter Kommentar\r\n"
                            "prog1\r\n"
                            "wait\r\n"
                            "\r\n"
                            "[eigenes]\r\n"
                            "x=1\r\n"
                            "\r\n"
                            "[shutdown]\r\n"
                            "prog2\r\n";
    dir.write("Mein Programm/autostart.ini", file);
    AutoStartForm form;
    form.Load();
    form.OpenSettings();
    EXPECT_EQ(form.Text_Wait->text(), "5");
    EXPECT_EQ(rows(form.vuskSheet2(1)),
              QStringList({"; Kommentar|2", "'alter Kommentar|2", "prog1|2", "wait|2", "neu...|0"}));
    const auto colour = [&](int row) { return form.vuskSheet2(1)->ListItems(row)->ForeColor; };
    EXPECT_EQ(colour(1), OleColors::Rgb(128, 128, 128));
    EXPECT_EQ(colour(2), OleColors::Rgb(128, 128, 128));
    EXPECT_EQ(colour(3), OleColors::WindowText);
    EXPECT_EQ(form.Label_Preamble->text().section('\n', 1), "/usr/bin/notify-send Anmeldung\nwait");
    form.vuskMenuBar1->setSelected(2);
    form.vuskMenuBar1_Click(2);
    SaveScreenshot(&form, "autostart-settings-comments");

    ASSERT_TRUE(form.StoreSettings());
    EXPECT_EQ(dir.read("Mein Programm/autostart.ini"), file);

    // A changed wait keeps its place.
    form.OpenSettings();
    form.Text_Wait->setText("9");
    ASSERT_TRUE(form.StoreSettings());
    QByteArray changed = file;
    changed.replace("Wait 5", "Wait 9");
    EXPECT_EQ(dir.read("Mein Programm/autostart.ini"), changed);
}

TEST_F(AutoStartSettingsTest, KeysReorderTickAndEditAndLeavingAsksBeforeEditsAreLost)
{
    const QByteArray file = "Wait 3 Sekunden\r\nvorab /bin/true\r\n'Notiz\r\n\r\n[start]\r\nprog1\r\nprog2\r\n\r\n"
                            "[shutdown]\r\nprog3\r\n";
    dir.write("Mein Programm/autostart.ini", file);

    // Left unchanged: no question, the program ends.
    {
        AutoStartForm form;
        form.Load();
        form.OpenSettings();
        EXPECT_TRUE(form.Label_Preamble->isVisible());
        EXPECT_TRUE(form.Label_Preamble->text().endsWith("\nvorab /bin/true"));
        EXPECT_EQ(form.Text_Wait->text(), "3 Sekunden");
        SaveScreenshot(&form, "autostart-settings-preamble");
        form.close();
        EXPECT_TRUE(form.Unloaded());
        EXPECT_TRUE(prompter.messages.isEmpty());
    }

    // The answers "Nein", "Abbrechen" and "Ja" to the question when the edited page is left.
    struct Case
    {
        Prompter::Answer answer;
        bool unloaded;
        bool stored;
    };
    const Case cases[] = {
        {Prompter::Answer::No, true, false},
        {Prompter::Answer::Cancel, false, false},
        {Prompter::Answer::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        prompter.messages.clear();
        AutoStartForm form;
        form.Load();
        form.OpenSettings();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

        // The page bar by keys, then the list: Space clears a tick, Ctrl+Down moves, Enter edits.
        form.vuskMenuBar1->setFocus();
        EXPECT_EQ(form.findChild<FocusMarker*>()->target(), form.vuskMenuBar1);
        QTest::keyClick(form.vuskMenuBar1, Qt::Key_Right);
        EXPECT_TRUE(form.vuskSheet2(1)->isVisible());
        EXPECT_TRUE(form.Command_Up->isVisible());
        vuskSheet* start = form.vuskSheet2(1);
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Down);
        EXPECT_EQ(start->SelectedIndex(), 1);
        QTest::keyClick(start, Qt::Key_Space);
        QTest::keyClick(start, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(start->SelectedIndex(), 2);
        prompter.type("prog2 \"Grüße.sync\"");
        QTest::keyClick(start, Qt::Key_Up);
        QTest::keyClick(start, Qt::Key_Return); // edits the row, does not store the page
        EXPECT_TRUE(form.isVisible());
        QTest::keyClick(start, Qt::Key_Down);
        QTest::keyClick(start, Qt::Key_Down, Qt::ControlModifier); // "neu..." stays last
        EXPECT_EQ(rows(start), QStringList({"prog2 \"Grüße.sync\"|2", "prog1|1", "neu...|0"}));
        // "Nach oben" and "Nach unten" by their buttons, with the keyboard and the mouse.
        form.Command_Up->setFocus();
        EXPECT_EQ(form.findChild<FocusMarker*>()->target(), form.Command_Up);
        QTest::keyClick(form.Command_Up, Qt::Key_Space);
        EXPECT_EQ(rows(start), QStringList({"prog1|1", "prog2 \"Grüße.sync\"|2", "neu...|0"}));
        QTest::mouseClick(form.Command_Down, Qt::LeftButton);
        EXPECT_EQ(rows(start), QStringList({"prog2 \"Grüße.sync\"|2", "prog1|1", "neu...|0"}));
        SaveScreenshot(&form, "autostart-settings-keys");

        prompter.answer(c.answer);
        form.close();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::YesNoCancel);
        EXPECT_EQ(prompter.messages[0].text, "Die Einstellungen wurden geändert. Sollen sie gespeichert werden?");
        EXPECT_EQ(form.Unloaded(), c.unloaded);
        // Stored as UTF-8, the commands before the first header kept.
        EXPECT_EQ(dir.read("Mein Programm/autostart.ini"),
                  c.stored ? QByteArray("Wait 3 Sekunden\r\nvorab /bin/true\r\n'Notiz\r\n\r\n[start]\r\n"
                                        "prog2 \"Grüße.sync\"\r\n\r\n[shutdown]\r\nprog3\r\n")
                           : file);
        if (!c.unloaded) {
            prompter.answer(Prompter::Answer::No);
            QTest::keyClick(&form, Qt::Key_Escape);
            EXPECT_TRUE(form.Unloaded());
        }
    }
}

TEST_F(AutoStartSettingsTest, AFileThatCannotBeWrittenStaysAsItWas)
{
    const QByteArray before = "[start]\r\nalt\r\n";
    ReadOnlyFolder readOnly(folder, {{"autostart.ini", before}});
    ASSERT_TRUE(readOnly.ok());
    AutoStartForm form;
    form.Load();
    form.OpenSettings();
    prompter.answer(Prompter::Answer::Ok);

    EXPECT_FALSE(form.StoreSettings());
    EXPECT_EQ(dir.read("Mein Programm/autostart.ini"), before);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.contains("autostart.ini"));
    EXPECT_FALSE(form.Unloaded());
    EXPECT_TRUE(form.isVisible());
}

TEST(AutoStartRowColor, OwnColourElseByIndent)
{
    struct Case
    {
        qint32 own;
        qint16 indent;
        qint32 expected;
    };
    const QList<Case> cases = {
        {-1, 0, OleColors::WindowBack},
        {-1, 1, OleColors::Rgb(240, 240, 240)},
        {-1, -1, OleColors::Rgb(240, 240, 240)},
        {-1, -2, OleColors::WindowBack},
        {-1, 3, OleColors::Rgb(240, 240, 240)},
        {OleColors::Rgb(1, 2, 3), 1, OleColors::Rgb(1, 2, 3)},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SheetData row;
        row.BackColor = c.own;
        row.Indent = c.indent;
        EXPECT_EQ(AutoStartSheet::GetBackColor(row), c.expected) << c.own << " " << c.indent;
    }
}
