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
#include "support/ModalDriver.h"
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
        SyncDocument open;
        open.Load(file);
        SyncWizard wizard;
        wizard.syncdoc.Copy(open);
        wizard.SetProperties();
        wizard.show();
        click(wizard.vuskButton1[5]);

        bool ruleEdited = false;
        ModalDriver editor([&](QWidget* modal) {
            auto* form = qobject_cast<vuskUmfangForm*>(modal);
            if (!form || ruleEdited)
                return;
            ruleEdited = true;
            clearAndType(form->T_File, QStringLiteral("*.tmp"));
            click(form->vuskButton_Ok);
        });
        bool optionsMade = false;
        ModalDriver options([&](QWidget* modal) {
            auto* dialog = qobject_cast<SyncWizardEx*>(modal);
            if (!dialog || optionsMade)
                return;
            optionsMade = true;
            dialog->showPage(1);
            SheetClicks::clickBox(dialog->Prompts->vuskSheetNachfrage, 3);
            dialog->showPage(3);
            click(dialog->OptionDelete[2]);
            clearAndType(dialog->T_Delete, bin);
            dialog->showPage(5);
            click(dialog->vuskUmfang1->vuskButton_Add[1]);
            dialog->showPage(9);
            click(dialog->vuskButton4);
            click(dialog->vuskButton1);
        });
        click(wizard.vuskButton_Spez);
        ASSERT_TRUE(optionsMade);
        EXPECT_TRUE(ruleEdited);
        click(wizard.vuskButton_Next);
        ASSERT_EQ(wizard.Tag, QStringLiteral("*"));
        open.Copy(wizard.syncdoc);
        ASSERT_TRUE(open.Save());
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
