#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "dialogs/SyncKey.h"
#include "dialogs/SyncWizard.h"
#include "dialogs/SyncWizardEx.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

void SyncWizard::ApplyFlags(const QString& flags)
{
    flags_.setFlags(flags);
    Check1->setChecked(flags_.zip);
    Check2->setChecked(flags_.encrypt);
    Check3->setChecked(flags_.versioning);
    Check4->setChecked(flags_.readonly);
    Check5->setChecked(flags_.writeonly);
    EnableDataOptions();
}

QString SyncWizard::CollectFlags()
{
    flags_.zip = false;
    flags_.encrypt = false;
    flags_.versioning = false;
    flags_.readonly = false;
    flags_.writeonly = false;
    // The document folder and the program update keep their data as it is.
    if (mode_ == 1 || mode_ == 2 || mode_ == 5) {
        flags_.zip = Check1->isChecked();
        flags_.encrypt = Check2->isChecked();
        flags_.versioning = Check3->isChecked();
        flags_.readonly = Check4->isChecked();
        flags_.writeonly = Check5->isChecked();
    }
    return flags_.flags();
}

void SyncWizard::EnableDataOptions()
{
    const bool direct = locationType_ == 10;
    const bool encryptable = !syncdoc.EncryptExtension.isEmpty();
    if (!direct && !Check1->isEnabled()) {
        // Back from a direct synchronisation: the defaults of an exchange folder.
        Check1->setEnabled(true);
        Check3->setEnabled(true);
        Check2->setEnabled(encryptable);
        Check1->setChecked(true);
        Check2->setChecked(false);
        Check3->setChecked(false);
        return;
    }
    Check1->setEnabled(!direct);
    Check3->setEnabled(!direct);
    Check2->setEnabled(!direct && encryptable);
    if (direct) {
        Check1->setChecked(false);
        Check2->setChecked(false);
        Check3->setChecked(false);
    }
}

void SyncWizard::versioningClicked()
{
    if (Check3->isChecked() && !syncdoc.FilePattern.contains(QStringLiteral("[ID]")))
        syncdoc.FilePattern = QStringLiteral("[ID][EXT]");
}

void SyncWizard::readonlyClicked(QCheckBox* clicked, QCheckBox* other)
{
    if (!clicked->isEnabled())
        return;
    if (clicked->isChecked() && other->isChecked()) {
        other->setEnabled(false);
        other->setChecked(false);
        other->setEnabled(true);
    }
    if (flags_.CheckValue.isEmpty())
        return;
    const bool readonly = clicked == Check4;
    const QString LF = QStringLiteral("\n");
    QString text = StdRes::GetText(3136) + LF;
    if (!clicked->isChecked())
        text += LF + StdRes::GetText(3134);
    else if (readonly)
        text += StdRes::GetText(3071) + QStringLiteral("!") + LF + LF + StdRes::GetText(3133);
    else
        text += QStringLiteral("Der Standard für writeonly ist anders!") + LF + LF + StdRes::GetText(3135);
    if (Prompter::MsgBox(text, Prompter::Buttons::YesNo, Prompter::Icon::Question, StdRes::GetText(3132)) ==
        Prompter::Answer::Yes)
        flags_.CheckValue.clear();
}

void SyncWizard::showKeyMenu()
{
    menu_pwd1->setChecked(syncdoc.SavedKey.isEmpty());
    menu_pwd2->setChecked(!syncdoc.SavedKey.isEmpty());
    menu_pwdpopup->popup(C_PwdMenu->mapToGlobal(QPoint(0, C_PwdMenu->height())));
}

void SyncWizard::storeKey()
{
    SyncKey key(this);
    key.exec();
    if (key.Tag == QLatin1String("*"))
        syncdoc.SavedKey = StdModul::TrimBlanks(key.T_Key->text());
}

void SyncWizard::specialOptions()
{
    // The special options decide by the configuration's type; it is the mode's word already now.
    if (mode_ != 0)
        syncdoc.typ = TypeWord(mode_);
    SyncWizardExContext context;
    context.syncdoc = &syncdoc;
    context.Flags = &flags_;
    context.readonly = Check4->isChecked();
    context.writeonly = Check5->isChecked();
    context.versioning = Check3->isChecked();
    context.Mode = static_cast<qint16>(mode_);
    SyncWizardEx::Edit(this, context);
    EnableDataOptions();
    const bool encryption = SyncWizardEx::EncryptionAllowed(syncdoc);
    Check2->setEnabled(encryption);
    if (!encryption)
        Check2->setChecked(false);
}
