// The special options of a configuration on the real dialog: the values in, the rules of the controls,
// and the values back after "Ok".
#include "RunComputer.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Flags.h"
#include "dialogs/SyncWizardEx.h"
#include "platform/NetworkManager.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the modal special-options dialog through SyncWizardEx::Edit and checks what its controls
// show and what ends up in the configuration. The context points at the fixture's document and
// flags, so a test fills them, passes its clicks to edit() and reads the same objects afterwards.
// The clicks have to be queued before the dialog opens, because Edit returns after the dialog has
// been answered. Tests that open several dialogs put the shared state back between them. The last
// test takes a script chosen in the dialog into a synchronisation run.
class SpecialOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.Clear();
        // The context holds addresses, not copies: what the dialog stores on "Ok" is visible in
        // doc and flags at once, and both must outlive each call of Edit.
        context.syncdoc = &doc;
        context.Flags = &flags;
        // Mode 1 is the base for all tests here; the retention row switches to mode 3, and its
        // loop sets 1 again for the next row.
        context.Mode = 1;
    }

    // Opens the dialog, lets the test act on it, leaves with "Ok" (or "Abbrechen"); returns Tag.
    QString edit(const std::function<void(SyncWizardEx&)>& action, bool ok = true)
    {
        // The script has to exist before Edit is called, since the modal dialog would otherwise
        // wait for an answer that nobody gives.
        ModalScript script;
        script.then<SyncWizardEx>([&](SyncWizardEx* dialog) {
            action(*dialog);
            // The button is pressed after the action, so the expectations inside the action still
            // see an open dialog. The Tag returned is "*" after "Ok" and empty after "Abbrechen".
            QTest::mouseClick(ok ? dialog->vuskButton1 : dialog->vuskButton2, Qt::LeftButton);
        });
        const QString tag = SyncWizardEx::Edit(nullptr, context);
        // Without this check a dialog that did not open would go unnoticed: the action would not
        // run, and neither would the expectations in it.
        EXPECT_EQ(script.answered(), 1);
        return tag;
    }

    // Members are destroyed in reverse order, so the context goes before the document and the
    // flags it points to.
    SyncDocument doc;
    vuskSync_Flags flags;
    SyncWizardExContext context;
    TempDir root;
};

TEST_F(SpecialOptions, PagesInTheirOrder)
{
    // Collected inside the dialog and compared after it has closed, because the dialog reference
    // is valid only during the action.
    QStringList rows;
    int firstPage = 0;
    edit([&](SyncWizardEx& d) {
        // The rows of the sheet count from 1, so the loop runs up to and including Count().
        for (qint32 i = 1; i <= d.vuskSheet1->Count(); ++i)
            rows << d.vuskSheet1->ListItems(i)->Text();
        // Read before the loop below turns the pages; afterwards it would no longer be the page
        // the dialog opened with.
        firstPage = d.currentPage();
        for (int page = 1; page <= 9; ++page) {
            d.showPage(page);
            SaveScreenshot(&d, QStringLiteral("special-options/page-%1").arg(page));
        }
        // The loop has left page 9 open. Home goes back to row 1 and three Downs lead over 2 and 3
        // to 4, so the header has to name the fourth row.
        d.vuskSheet1->setFocus();
        QTest::keyClick(d.vuskSheet1, Qt::Key_Home);
        QTest::keyClick(d.vuskSheet1, Qt::Key_Down);
        QTest::keyClick(d.vuskSheet1, Qt::Key_Down);
        QTest::keyClick(d.vuskSheet1, Qt::Key_Down);
        EXPECT_EQ(d.currentPage(), 4);
        EXPECT_EQ(d.LabelKopf->text(), QStringLiteral(" Verbindung"));
    });
    EXPECT_EQ(rows,
              QStringList({"Nachfrage",
                           "Umfang",
                           "Beim Abgleich",
                           "Verbindung",
                           "Filter",
                           "Dateinamen",
                           "Delta Sync",
                           "Versionierung",
                           "Skripte"}));
    EXPECT_EQ(firstPage, 1);
    // A second opening starts on page 1 again.
    edit([&](SyncWizardEx& d) { firstPage = d.currentPage(); });
    // The first dialog was left on page 4, so a 1 here shows that the page is not carried over to
    // the next dialog.
    EXPECT_EQ(firstPage, 1);
}

// Each row is a round trip: before() sets the stored values, the action checks and operates the
// controls, and after() checks what "Ok" wrote back.
TEST_F(SpecialOptions, ValuesInAndBack)
{
    struct Row
    {
        const char* name;
        std::function<void()> before;              // the configuration as the wizard has it
        std::function<void(SyncWizardEx&)> action; // what the user does (and what the dialog shows)
        std::function<void()> after;               // the values after "Ok"
    };
    // The lambdas capture the fixture by reference and run later, in the loop. A row therefore
    // starts from the cleared state there, plus what its own before() sets.
    const Row rows[] = {
        {"reconnect empty, ticked",
         [&] { doc.Reconnect.clear(); },
         [](SyncWizardEx& d) {
             // An empty text means no reconnecting. Ticking the box fills in 3 and 1000, and "Ok"
             // joins the two fields with a slash to "3/1000".
             EXPECT_FALSE(d.Check_Reconnect->isChecked());
             EXPECT_FALSE(d.T_ReconnectRetries->isEnabled());
             EXPECT_TRUE(d.T_ReconnectWait->text().isEmpty());
             d.Check_Reconnect->click();
             EXPECT_EQ(d.T_ReconnectRetries->text(), QStringLiteral("3"));
             EXPECT_EQ(d.T_ReconnectWait->text(), QStringLiteral("1000"));
         },
         [&] { EXPECT_EQ(doc.Reconnect, QStringLiteral("3/1000")); }},
        {"reconnect without wait",
         [&] { doc.Reconnect = QStringLiteral("5"); },
         [](SyncWizardEx& d) {
             // A text without a slash is read as the retries alone. The wait stays empty instead
             // of taking the default 1000, and the slash is added on the way back, so "5" becomes
             // "5/" although nothing was changed.
             EXPECT_TRUE(d.Check_Reconnect->isChecked());
             EXPECT_EQ(d.T_ReconnectRetries->text(), QStringLiteral("5"));
             EXPECT_TRUE(d.T_ReconnectWait->text().isEmpty());
         },
         [&] { EXPECT_EQ(doc.Reconnect, QStringLiteral("5/")); }},
        {"reconnect unticked",
         [&] { doc.Reconnect = QStringLiteral("3/1000"); },
         [](SyncWizardEx& d) { d.Check_Reconnect->click(); },
         [&] { EXPECT_EQ(doc.Reconnect, QString()); }},
        {"dial-up with hang-up",
         [&] { doc.PPPConnect = QStringLiteral("Büro|disconnect"); },
         [](SyncWizardEx& d) {
             // The text is split at the bar: the name in front goes into the list and ticks the
             // connect box, the word behind it ticks the hang-up box.
             EXPECT_EQ(d.ComboPPP->currentText(), QStringLiteral("Büro"));
             EXPECT_TRUE(d.Check_PPPConnect->isChecked());
             EXPECT_TRUE(d.Check_PPPDisconnect->isChecked());
         },
         [&] { EXPECT_EQ(doc.PPPConnect, QStringLiteral("Büro|disconnect")); }},
        {"hang-up alone",
         [&] { doc.PPPConnect = QStringLiteral("|disconnect"); },
         [](SyncWizardEx& d) {
             // With nothing in front of the bar there is no connection to choose, so the list is
             // locked. The hang-up box does not depend on it and keeps its tick, which is why the
             // bar survives in the stored text.
             EXPECT_TRUE(d.ComboPPP->currentText().isEmpty());
             EXPECT_FALSE(d.ComboPPP->isEnabled());
             EXPECT_FALSE(d.Check_PPPConnect->isChecked());
             EXPECT_TRUE(d.Check_PPPDisconnect->isChecked());
         },
         [&] { EXPECT_EQ(doc.PPPConnect, QStringLiteral("|disconnect")); }},
        {"hang-up word is case-sensitive",
         [&] { doc.PPPConnect = QStringLiteral("Büro|Disconnect"); },
         [](SyncWizardEx& d) { EXPECT_FALSE(d.Check_PPPDisconnect->isChecked()); },
         [&] { EXPECT_EQ(doc.PPPConnect, QStringLiteral("Büro")); }},
        {"delete into a folder, then for good",
         [&] {
             // The flag's value is also the index of the option button: 2 selects OptionDelete[2]
             // and unlocks the folder field, 0 selects OptionDelete[0] and locks it.
             flags.deleteflag = 2;
             doc.DeleteFolder = QStringLiteral("/home/anna/Papierkorb/");
         },
         [](SyncWizardEx& d) {
             EXPECT_TRUE(d.OptionDelete[2]->isChecked());
             EXPECT_TRUE(d.T_Delete->isEnabled());
             EXPECT_EQ(d.T_Delete->text(), QStringLiteral("/home/anna/Papierkorb/"));
             d.OptionDelete[0]->click();
             EXPECT_FALSE(d.T_Delete->isEnabled());
         },
         [&] {
             // The folder has to go together with the option. The test does not empty the field
             // itself, yet the stored folder must be empty and the flags text must not contain the
             // folder word any more.
             EXPECT_EQ(flags.deleteflag, 0);
             EXPECT_EQ(doc.DeleteFolder, QString());
             EXPECT_FALSE(flags.flags().contains(QStringLiteral("deletetofolder")));
         }},
        {"no deleting of empty folders",
         [&] { flags.setFlags(QStringLiteral("nodeletedirectory")); },
         [](SyncWizardEx& d) { EXPECT_FALSE(d.Check_DelVerz->isChecked()); },
         [&] { EXPECT_TRUE(flags.nodelverz); }},
        {"change test date and length, then nothing",
         [&] { flags.checkmethod = 3; },
         [](SyncWizardEx& d) {
             // The value 3 means date and length together, without CRC. Clearing both boxes gives
             // 0, and the flags text then says so with two words, "nodate" and "nolen".
             EXPECT_TRUE(d.Check_Date->isChecked());
             EXPECT_TRUE(d.Check_Len->isChecked());
             EXPECT_FALSE(d.Check_CRC->isChecked());
             d.Check_Date->click();
             d.Check_Len->click();
         },
         [&] {
             EXPECT_EQ(flags.checkmethod, 0);
             EXPECT_TRUE(flags.flags().contains(QStringLiteral("nodate")));
             EXPECT_TRUE(flags.flags().contains(QStringLiteral("nolen")));
         }},
        {"file name pattern selects its option",
         [&] { doc.FilePattern = QStringLiteral("[FILE][EXT]"); },
         [](SyncWizardEx& d) {
             d.showPage(6);
             // The stored pattern is compared with the patterns of the four options; this one
             // belongs to the second, and the help label changes with it.
             EXPECT_TRUE(d.Option2[2]->isChecked());
             EXPECT_EQ(d.LabelHelpCombo1->text(), StdRes::GetText(3196));
         },
         [&] { EXPECT_EQ(doc.FilePattern, QStringLiteral("[FILE][EXT]")); }},
        {"typed patterns select nothing",
         [&] { doc.FilePattern = QStringLiteral("[ID].[EXT]"); },
         [](SyncWizardEx& d) {
             // The dot between the two parts makes this differ from all four patterns, so no
             // option may claim it.
             for (int i = 1; i <= 4; ++i)
                 EXPECT_FALSE(d.Option2[i]->isChecked()) << i;
             d.T_FilePattern->clear();
             // Entered key by key as a user would do it. The lower-case words must come back as
             // typed, not in the spelling of the options.
             QTest::keyClicks(d.T_FilePattern, QStringLiteral("[version]/[id][ext]"));
             for (int i = 1; i <= 4; ++i)
                 EXPECT_FALSE(d.Option2[i]->isChecked()) << i;
         },
         [&] { EXPECT_EQ(doc.FilePattern, QStringLiteral("[version]/[id][ext]")); }},
        {"direct synchronisation",
         [&] {
             doc.typ = QStringLiteral("directsync");
             doc.FilePattern = QStringLiteral("[ID][EXT]");
         },
         [](SyncWizardEx& d) {
             EXPECT_FALSE(d.T_FilePattern->isEnabled());
             for (int i = 1; i <= 4; ++i)
                 EXPECT_FALSE(d.Option2[i]->isEnabled()) << i;
             // The switch belongs to the whole program, not to the dialog. It was set to false
             // before this row, is true while a "directsync" configuration is being edited, and
             // has to be false again after "Ok".
             EXPECT_TRUE(vuskSyncModule::DirectSyncSwitch());
         },
         [&] {
             EXPECT_EQ(doc.FilePattern, QStringLiteral("[ID][EXT]"));
             EXPECT_FALSE(vuskSyncModule::DirectSyncSwitch()) << "the main window's switch is back";
         }},
        {"versioning",
         [&] {
             context.versioning = true;
             flags.deltasync = true;
         },
         [](SyncWizardEx& d) {
             // Versioning locks patterns 2 and 3 and leaves 4 free. Check_MemStick is locked but
             // ticked, and the deltasync flag set beforehand has to survive although the user
             // cannot reach the box.
             EXPECT_FALSE(d.Option2[2]->isEnabled());
             EXPECT_FALSE(d.Option2[3]->isEnabled());
             EXPECT_TRUE(d.Option2[4]->isEnabled());
             EXPECT_FALSE(d.Check_MemStick->isEnabled());
             EXPECT_TRUE(d.Check_MemStick->isChecked());
         },
         [&] { EXPECT_TRUE(flags.deltasync); }},
        {"retention only with versioning in modes 1 and 2",
         [&] {
             context.Mode = 3;
             context.versioning = true;
             doc.BackupRetention = QStringLiteral("3 Monate");
             doc.BackupCycles = 5;
         },
         [](SyncWizardEx& d) {
             // Versioning is on, but mode 3 has no retention: the first field is locked and the
             // second is empty. "Ok" then drops the stored values, so "3 Monate" becomes empty and
             // 5 becomes 0.
             EXPECT_FALSE(d.T_Sonstiges[1]->isEnabled());
             EXPECT_TRUE(d.T_Sonstiges[2]->text().isEmpty());
         },
         [&] {
             EXPECT_EQ(doc.BackupRetention, QString());
             EXPECT_EQ(doc.BackupCycles, 0);
         }},
        {"encryption extension emptied",
         [&] { doc.EncryptExtension = QStringLiteral("$"); },
         [](SyncWizardEx& d) {
             EXPECT_EQ(d.T_Encrypt->text(), QStringLiteral("$"));
             d.T_Encrypt->clear();
         },
         [&] {
             // The dialog accepts an empty extension and stores it as such; it is
             // EncryptionAllowed that then answers no.
             EXPECT_EQ(doc.EncryptExtension, QString());
             EXPECT_FALSE(SyncWizardEx::EncryptionAllowed(doc));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so whatever an earlier row changed has to be undone here
        // before before() runs; afterwards it would wipe the row's own values.
        doc.Clear();
        flags.setFlags(QString());
        context.versioning = false;
        context.Mode = 1;
        // This switch lives outside the fixture, so clearing the document and the flags does not
        // reach it.
        vuskSyncModule::SetDirectSyncSwitch(false);
        row.before();
        EXPECT_EQ(edit(row.action), QStringLiteral("*"));
        row.after();
    }
}

TEST_F(SpecialOptions, CyclesAreTheLeadingNumber)
{
    // Together with mode 1 from SetUp this makes the cycles field usable; without versioning its
    // content would be dropped.
    context.versioning = true;
    struct Row
    {
        const char* typed;
        // The stored type ends at 32767, which is why 40000 in the last row cannot be taken over.
        qint16 stored;
        bool message;
    };
    // Text behind the number is ignored and text without a number gives 0. Halves go to the even
    // neighbour: 2.5 becomes 2, but 3.5 becomes 4. A value that does not fit brings a message and
    // leaves the old 9.
    const Row rows[] = {{"12 Zyklen", 12, false},
                        {"abc", 0, false},
                        {"2.5", 2, false},
                        {"3.5", 4, false},
                        {"-7", -7, false},
                        {"40000", 9, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // None of the accepted inputs gives 9, so a 9 afterwards can only be the old value.
        doc.BackupCycles = 9;
        ScriptedPrompter prompter;
        // An answer is queued just for the row that expects a message; the count after the dialog
        // also catches a message in the other rows.
        if (row.message)
            prompter.answer(Prompter::Answer::Ok);
        edit([&](SyncWizardEx& d) {
            EXPECT_EQ(d.T_Sonstiges[2]->text(), QStringLiteral("9"));
            d.T_Sonstiges[2]->setText(QString::fromUtf8(row.typed));
        });
        EXPECT_EQ(doc.BackupCycles, row.stored);
        EXPECT_EQ(prompter.messages.size(), row.message ? 1 : 0);
    }
    // Zero or less shows an empty box.
    doc.BackupCycles = 0;
    edit([](SyncWizardEx& d) { EXPECT_TRUE(d.T_Sonstiges[2]->text().isEmpty()); });
}

// One setting of each kind is changed, a composed text, a plain text and a flag, and none of them
// may reach the configuration after "Abbrechen".
TEST_F(SpecialOptions, CancelChangesNothing)
{
    doc.Reconnect = QStringLiteral("2/500");
    doc.ScriptPre = QStringLiteral("vor.sh");
    flags.setFlags(QStringLiteral("crc saveversinfo"));
    // Read back from the flags instead of using the literal above, so the comparison does not
    // depend on the order in which flags() lists its words.
    const QString before = flags.flags();
    EXPECT_EQ(edit(
                  [](SyncWizardEx& d) {
                      d.Check_Reconnect->click();
                      d.T_ScriptPre->setText(QStringLiteral("anders.sh"));
                      d.Check_Version->click();
                  },
                  false),
              QString());
    EXPECT_EQ(doc.Reconnect, QStringLiteral("2/500"));
    EXPECT_EQ(doc.ScriptPre, QStringLiteral("vor.sh"));
    EXPECT_EQ(flags.flags(), before);
}

TEST_F(SpecialOptions, VariablesScriptsAndDialUpList)
{
    // The dial-up names come from NetworkManager (a stand-in client on this machine).
    const QString client =
        root.write(QStringLiteral("nmcli"),
                   "#!/bin/sh\n"
                   "case \"$*\" in\n"
                   "'--terse --fields NAME,TYPE connection show') printf 'Büro:pppoe\\nMobil:gsm\\n';;\n"
                   "*) exit 4;;\n"
                   "esac\n");
    // The file is started as a program, which needs the execute permission; writing the text alone
    // does not set it.
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program path is static and would outlast this test, so the old one is kept to be put
    // back.
    const QString before = NetworkManager::program();
    NetworkManager::setProgram(client);

    const QString scripts = root.file(QStringLiteral("meine Skripte"));
    // Just the folder is created. Neither script exists, since this test looks at the texts the
    // dialog makes of the chosen paths.
    QDir().mkpath(scripts);
    ScriptedPrompter prompter;
    // The answers are used in the order of the clicks below: the message of the variables, then
    // the script before, then the script after.
    prompter.answer(Prompter::Answer::Ok);
    prompter.choose(scripts + QStringLiteral("/vor.sh"));
    prompter.choose(root.file(QStringLiteral("nach.sh")));
    QStringList entries;
    edit([&](SyncWizardEx& d) {
        for (int i = 0; i < d.ComboPPP->count(); ++i)
            entries << d.ComboPPP->itemText(i);
        d.showPage(6);
        QTest::mouseClick(d.vuskButton6, Qt::LeftButton);
        d.showPage(9);
        QTest::mouseClick(d.vuskButton4, Qt::LeftButton);
        QTest::mouseClick(d.vuskButton5, Qt::LeftButton);
    });
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // skip it.
    NetworkManager::setProgram(before);

    // The client printed lines of name and type, such as "Mobil:gsm"; the list shows the part
    // before the colon.
    EXPECT_EQ(entries, QStringList({QStringLiteral("Büro"), QStringLiteral("Mobil")}));
    // Stops the test here if the message did not come, since the next lines read element 0.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Variablen"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Information);
    QStringList variables;
    // Both ends are included, so the message consists of seven texts, 3386 to 3392, with one line
    // each.
    for (qint16 n = 3386; n <= 3392; ++n)
        variables << StdRes::GetText(n);
    EXPECT_EQ(prompter.messages[0].text, variables.join(u'\n'));
    ASSERT_EQ(prompter.fileChoices.size(), 2);
    EXPECT_EQ(prompter.fileChoices[0].title, QStringLiteral("Skript vor dem Abgleich"));
    EXPECT_EQ(prompter.fileChoices[0].defaultExtension, QStringLiteral("sh"));
    // A path with a blank is written in quotes, so the command line keeps it whole.
    EXPECT_EQ(doc.ScriptPre, QLatin1Char('"') + scripts + QStringLiteral("/vor.sh\""));
    // No blank in this path, as long as the temporary folder has none, so it is stored without
    // quotes.
    EXPECT_EQ(doc.ScriptPost, root.file(QStringLiteral("nach.sh")));
}

} // namespace

namespace {

// The script picked from a folder with a blank in its name runs before a real run.
TEST_F(SpecialOptions, PickedScriptRunsBeforeTheRun)
{
    const QString scripts = root.file(QStringLiteral("meine Skripte"));
    const QString marker = root.file(QStringLiteral("vor-lief"));
    // The script leaves a file behind as its trace. The marker path stands in single quotes, so
    // the shell takes it as one word.
    const QString script = root.write(QStringLiteral("meine Skripte/vor.sh"),
                                      QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScriptedPrompter prompter;
    prompter.choose(script);
    edit([](SyncWizardEx& d) {
        d.showPage(9);
        QTest::mouseClick(d.vuskButton4, Qt::LeftButton);
    });

    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    RunComputer computer(root, QStringLiteral("a"), exchange);
    // Saved as the caller saves the options: the chosen command is the user's own, allowed for the file.
    computer.settings().ScriptPre = doc.ScriptPre;
    // edit() has changed the fixture's document, not the settings of this computer, so the command
    // and its permission both have to be carried over.
    computer.settings().CommandsGiven = doc.CommandsGiven;
    // Saved before the run and checked with ASSERT, since a run without the saved command would
    // say nothing about the script.
    ASSERT_TRUE(computer.settings().Save());
    computer.write(QStringLiteral("brief.txt"), "Hallo");
    computer.run();
    EXPECT_TRUE(computer.recorder.errors.isEmpty()) << computer.recorder.errors.join(u'\n').toStdString();
    // The marker exists only if the quoted path with its blank was started as one command. On
    // failure the stored command is printed.
    EXPECT_TRUE(QFile::exists(marker)) << doc.ScriptPre.toStdString();
}

} // namespace
