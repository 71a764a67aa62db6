/*
 * Carries the data options of a synchronisation between the five check boxes and m_flags, and
 * opens the menu and dialogs for the key and the special options. ApplyFlags fills the boxes from
 * a flag text, CollectFlags turns them back into one, and EnableDataOptions decides which boxes
 * the location allows. Some handlers also write straight into syncdoc, so its file pattern, key
 * and type can change before CollectFlags runs.
 */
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

// The boxes are filled before EnableDataOptions runs, so that a direct location can clear the
// first three again.
void SyncWizard::ApplyFlags(const QString& flags)
{
    m_flags.setFlags(flags);
    Check1->setChecked(m_flags.zip);
    Check2->setChecked(m_flags.encrypt);
    Check3->setChecked(m_flags.versioning);
    Check4->setChecked(m_flags.readonly);
    Check5->setChecked(m_flags.writeonly);
    EnableDataOptions();
}

// In a mode other than 1, 2 or 5 the five flags stay false, whatever the boxes show.
QString SyncWizard::CollectFlags()
{
    m_flags.zip = false;
    m_flags.encrypt = false;
    m_flags.versioning = false;
    m_flags.readonly = false;
    m_flags.writeonly = false;
    // The document folder and the program update keep their data as it is.
    if (m_mode == 1 || m_mode == 2 || m_mode == 5) {
        m_flags.zip = Check1->isChecked();
        m_flags.encrypt = Check2->isChecked();
        m_flags.versioning = Check3->isChecked();
        m_flags.readonly = Check4->isChecked();
        m_flags.writeonly = Check5->isChecked();
    }
    return m_flags.flags();
}

void SyncWizard::EnableDataOptions()
{
    const bool direct = m_locationType == 10;
    const bool encryptable = !syncdoc.EncryptExtension.isEmpty();
    // Check1 is disabled for a direct location, so its state still tells here what the previous
    // call found.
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
    // A pattern "[EXT]" becomes "[ID][EXT]"; unticking the box does not bring the old pattern
    // back.
    if (Check3->isChecked() && !syncdoc.FilePattern.contains(QStringLiteral("[ID]")))
        syncdoc.FilePattern = QStringLiteral("[ID][EXT]");
}

void SyncWizard::readonlyClicked(QCheckBox* clicked, QCheckBox* other)
{
    if (!clicked->isEnabled())
        return;
    if (clicked->isChecked() && other->isChecked()) {
        // The other box is disabled while it loses its tick: should that change lead back into
        // this method, the check at the top ends it.
        other->setEnabled(false);
        other->setChecked(false);
        other->setEnabled(true);
    }
    if (m_flags.CheckValue.isEmpty())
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
    // Any answer but Yes keeps CheckValue; the new tick stays in both cases.
    if (Prompter::MsgBox(text, Prompter::Buttons::YesNo, Prompter::Icon::Question, StdRes::GetText(3132)) ==
        Prompter::Answer::Yes)
        m_flags.CheckValue.clear();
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
    // A key that trims to nothing leaves SavedKey empty, which showKeyMenu marks with the first
    // entry.
    if (key.Tag == QLatin1String("*"))
        syncdoc.SavedKey = StdModul::TrimBlanks(key.T_Key->text());
}

void SyncWizard::specialOptions()
{
    // The special options decide by the configuration's type; it is the mode's word already now.
    if (m_mode != 0)
        syncdoc.typ = TypeWord(m_mode);
    SyncWizardExContext context;
    // syncdoc and m_flags go in as pointers, so changes made through them land in the wizard's own
    // data.
    context.syncdoc = &syncdoc;
    context.Flags = &m_flags;
    context.readonly = Check4->isChecked();
    context.writeonly = Check5->isChecked();
    context.versioning = Check3->isChecked();
    context.Mode = static_cast<qint16>(m_mode);
    SyncWizardEx::Edit(this, context);
    EnableDataOptions();
    // Asked after Edit, which can change syncdoc; the answer replaces the state EnableDataOptions
    // has just given Check2.
    const bool encryption = SyncWizardEx::EncryptionAllowed(syncdoc);
    Check2->setEnabled(encryption);
    if (!encryption)
        Check2->setChecked(false);
}
