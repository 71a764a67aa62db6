// Two computers on a local exchange folder; the second one's settings are made through the wizard's
// properties and its special options, saved, and then decide what its runs do.
#include "DialogTestSupport.h"
#include "RunComputer.h"
#include "SheetClicks.h"
#include "core/SyncDialogs.h"
#include "dialogs/PromptPage.h"
#include "dialogs/SyncWizard.h"
#include "dialogs/SyncWizardEx.h"
#include "dialogs/vuskUmfang.h"
#include "dialogs/vuskUmfangForm.h"
#include "support/ModalScript.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2026, 3, 2), QTime(9, 0));

// A click on the round or square button of an option or a box (its text may be shorter than the widget).
void pick(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Opens the configuration file in the wizard's properties, lets the special options act and leaves them
// with "Ok" (or "Abbrechen"), checks the wizard, confirms it with its "OK" and saves as its caller does.
void editInProperties(const QString& file,
                      const std::function<void(SyncWizardEx&)>& action,
                      bool ok = true,
                      const std::function<void(SyncWizard&)>& afterwards = nullptr)
{
    SyncDocument open;
    open.Load(file);
    SyncWizard wizard;
    wizard.syncdoc.Copy(open);
    wizard.SetProperties();
    wizard.show();
    click(wizard.vuskButton1[5]);
    ModalScript script;
    script.then<SyncWizardEx>([&](SyncWizardEx* dialog) {
        if (action)
            action(*dialog);
        click(ok ? dialog->vuskButton1 : dialog->vuskButton2);
    });
    click(wizard.vuskButton_Spez);
    ASSERT_EQ(script.answered(), 1);
    if (afterwards)
        afterwards(wizard);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.Tag, QStringLiteral("*"));
    open.Copy(wizard.syncdoc);
    ASSERT_TRUE(open.Save());
}

// The per-file question answered "keine Aktion", with the files it was asked for.
class ScriptedQuestions : public SyncDialogsUnattended
{
public:
    ScriptedQuestions() { SyncDialogs::Install(this); }
    ~ScriptedQuestions() override { SyncDialogs::Install(nullptr); }
    void ShowMsgBox(vuskSyncMsgBoxFields& fields) override
    {
        asked << QFileInfo(fields.filename).fileName();
        fields.Option1.Value = false;
        fields.Option2.Value = false;
        fields.Option3.Value = true;
        fields.Tag.clear();
    }
    QStringList asked;
};

} // namespace

TEST(SpecialOptionsRun, SettingsMadeInTheDialogDecideTheRuns)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);
    // a removes from the exchange folder what it deleted, without asking.
    a.settings().flags = QStringLiteral("?=AbaaaABABbC");
    // b deletes without asking and takes both-sides changes automatically, until the dialog says otherwise.
    b.settings().flags = QStringLiteral("?=ABAAAAaABbB");
    const QString file = b.settings().filename();
    ASSERT_TRUE(b.settings().Save());

    const QString script =
        root.write(QStringLiteral("meine Skripte/vor.sh"),
                   QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(root.file(QStringLiteral("vor-lief"))).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString bin = root.file(QStringLiteral("Papierkorb b")) + QLatin1Char('/');
    QDir().mkpath(bin);

    // The properties of b's configuration, its special options, Ok, the wizard's OK, and the caller saves.
    {
        ScriptedPrompter prompter;
        prompter.choose(script);
        ModalScript editor;
        editor.then<vuskUmfangForm>([](vuskUmfangForm* form) {
            clearAndType(form->T_File, QStringLiteral("*.tmp"));
            click(form->vuskButton_Ok);
        });
        editInProperties(file, [&](SyncWizardEx& dialog) {
            dialog.showPage(1);
            SheetClicks::clickBox(dialog.Prompts->vuskSheetNachfrage, 3);
            dialog.showPage(3);
            pick(dialog.OptionDelete[2]);
            clearAndType(dialog.T_Delete, bin);
            dialog.showPage(5);
            click(dialog.vuskUmfang1->vuskButton_Add[1]);
            // Back from the rule editor the prompt list is built anew, the edit kept.
            EXPECT_EQ(dialog.Prompts->vuskSheetNachfrage->SelectedIndex(), 1);
            EXPECT_EQ(dialog.Prompts->vuskSheetNachfrage->ListItems(3)->CheckState, 2);
            dialog.showPage(9);
            click(dialog.vuskButton4);
        });
        EXPECT_EQ(editor.answered(), 1);
    }
    const QString saved = fileText(file);
    EXPECT_TRUE(saved.contains(QStringLiteral("?=ABaAAAaABbB"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("deletetofolder"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("DeleteFolder=") + bin)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Exclude=doc *.tmp"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("ScriptPre=\"") + script + u'"')) << saved.toStdString();
    b.settings().Load(file);

    // First runs: the script runs before b's run, and the excluded file stays at home.
    a.write(QStringLiteral("plan.txt"), "first", kMonday);
    a.write(QStringLiteral("alt.txt"), "old", kMonday);
    a.run();
    b.write(QStringLiteral("x.tmp"), "scratch", kMonday);
    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.errors.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("vor-lief"))));
    EXPECT_EQ(b.read(QStringLiteral("alt.txt")), QByteArray("old"));
    for (const QString& name : filesBelow(exchange))
        EXPECT_FALSE(name.endsWith(QStringLiteral("x.tmp"))) << name.toStdString();

    // a deletes one file and changes the other, b changes it too: b's deleted file goes into its folder,
    // and the file changed on both sides is asked about.
    QFile::remove(a.path(QStringLiteral("alt.txt")));
    a.write(QStringLiteral("plan.txt"), "from a", kMonday.addDays(1));
    a.run();
    b.write(QStringLiteral("plan.txt"), "from b", kMonday.addDays(2));
    ScriptedQuestions questions;
    b.run();
    EXPECT_FALSE(b.exists(QStringLiteral("alt.txt")));
    EXPECT_TRUE(filesBelow(bin).join(u' ').contains(QStringLiteral("alt.txt")))
        << filesBelow(bin).join(u' ').toStdString();
    EXPECT_EQ(questions.asked, QStringList({QStringLiteral("plan.txt")}));
    EXPECT_EQ(b.read(QStringLiteral("plan.txt")), QByteArray("from b"));
}

namespace {

// The value of a header line of a saved configuration; "-" when the line is missing.
QString headerValue(const QString& saved, const QString& key)
{
    for (const QString& line : saved.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("-");
}

} // namespace

// The wizard's side of the special options: a configuration file opened in the properties, the dialog
// driven, "Ok" or "Abbrechen", the wizard's "OK", and the saved text.
TEST(SpecialOptionsRun, ThePropertiesCarryTheDialogsValuesIntoTheFile)
{
    struct Row
    {
        const char* name;
        const char* flags;                         // the configuration's flags text
        std::function<void(SyncDocument&)> before; // further fields of the configuration
        std::function<void(SyncWizardEx&)> action; // in the dialog, before "Ok" or "Abbrechen"
        bool ok;
        std::function<void(SyncWizard&)> wizard;   // the wizard afterwards
        std::function<void(const QString&)> saved; // the saved text
    };
    const Row rows[] = {
        {"encryption extension emptied",
         "zip encrypt",
         nullptr,
         [](SyncWizardEx& d) {
             d.showPage(2);
             clearAndType(d.T_Encrypt, QString());
         },
         true,
         [](SyncWizard& w) {
             EXPECT_FALSE(w.Check2->isEnabled());
             EXPECT_FALSE(w.Check2->isChecked());
         },
         [](const QString& saved) {
             EXPECT_EQ(headerValue(saved, QStringLiteral("Flags")), QStringLiteral("zip"));
             EXPECT_EQ(headerValue(saved, QStringLiteral("EncryptExtension")), QString());
         }},
        {"cancel keeps everything but a stored standard code",
         "zip ?=AbaaaAaABbC",
         [](SyncDocument& doc) { doc.Reconnect = QStringLiteral("2/500"); },
         [](SyncWizardEx& d) {
             d.showPage(4);
             pick(d.Check_Reconnect);
         },
         false,
         nullptr,
         [](const QString& saved) {
             EXPECT_EQ(headerValue(saved, QStringLiteral("Flags")), QStringLiteral("zip"));
             EXPECT_EQ(headerValue(saved, QStringLiteral("Reconnect")), QStringLiteral("2/500"));
         }},
        {"reconnect without wait, dial-up hang-up alone",
         "zip",
         [](SyncDocument& doc) {
             doc.Reconnect = QStringLiteral("5");
             doc.PPPConnect = QStringLiteral("|disconnect");
         },
         nullptr,
         true,
         nullptr,
         [](const QString& saved) {
             EXPECT_EQ(headerValue(saved, QStringLiteral("Reconnect")), QStringLiteral("5/"));
             EXPECT_EQ(headerValue(saved, QStringLiteral("PPPConnect")), QStringLiteral("|disconnect"));
         }},
        {"moving deleted files given up, change test emptied",
         "zip deletetofolder",
         [](SyncDocument& doc) { doc.DeleteFolder = QStringLiteral("/home/anna/Papierkorb/"); },
         [](SyncWizardEx& d) {
             d.showPage(3);
             pick(d.OptionDelete[0]);
             pick(d.Check_Date);
             pick(d.Check_Len);
         },
         true,
         nullptr,
         [](const QString& saved) {
             const QString flags = headerValue(saved, QStringLiteral("Flags"));
             EXPECT_FALSE(flags.contains(QStringLiteral("deletetofolder"))) << flags.toStdString();
             EXPECT_TRUE(flags.contains(QStringLiteral("nodate"))) << flags.toStdString();
             EXPECT_TRUE(flags.contains(QStringLiteral("nolen"))) << flags.toStdString();
             EXPECT_EQ(headerValue(saved, QStringLiteral("DeleteFolder")), QStringLiteral("-"));
         }},
        {"versioning keeps DeltaSync and its retention",
         "zip version deltasync",
         [](SyncDocument& doc) { doc.BackupCycles = 4; },
         [](SyncWizardEx& d) {
             EXPECT_FALSE(d.Check_MemStick->isEnabled());
             EXPECT_EQ(d.T_Sonstiges[2]->text(), QStringLiteral("4"));
             d.showPage(8);
             clearAndType(d.T_Sonstiges[1], QStringLiteral("3 Monate"));
         },
         true,
         nullptr,
         [](const QString& saved) {
             EXPECT_TRUE(headerValue(saved, QStringLiteral("Flags")).contains(QStringLiteral("deltasync")));
             EXPECT_EQ(headerValue(saved, QStringLiteral("BackupRetention")), QStringLiteral("3 Monate"));
             EXPECT_EQ(headerValue(saved, QStringLiteral("BackupCycles")), QStringLiteral("4"));
         }},
    };
    TempDir root;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = root.file(QString::fromUtf8(row.name) + QStringLiteral(".sync"));
        {
            SyncDocument original;
            original.Clear();
            original.Name = QStringLiteral("Büro");
            original.typ = QStringLiteral("pellvar");
            original.SyncFolder = root.file(QStringLiteral("austausch/"));
            original.flags = QString::fromUtf8(row.flags);
            if (row.before)
                row.before(original);
            original.setFilename(file);
            ASSERT_TRUE(original.Save());
        }
        editInProperties(file, row.action, row.ok, row.wizard);
        row.saved(fileText(file));
    }
}
