/*
 * Gives the core one place to ask its questions and answers them itself while no dialogs are
 * installed. Current picks between the process-wide installed pointer and a single fallback
 * object; the fallback's methods leave the fields as a closed dialog would and log the answer.
 * Callers read those fields exactly as after a real show.
 */
#include "core/SyncDialogs.h"

#include "base/StdLog.h"
#include "base/StdRes.h"
#include "base/Text.h"

namespace {

SyncDialogs* installed = nullptr;

// Said in the words of the other answers given without a person (base/UnattendedPrompter).
void logUnattended(const QString& what)
{
    StdLog::WriteLog(QStringLiteral("Ohne Rückfrage beantwortet: ") + what, 0, StdLog::LogKind::Warning);
}

} // namespace

SyncDialogs& SyncDialogs::Current()
{
    static SyncDialogsUnattended unattended;
    return installed ? *installed : unattended;
}

void SyncDialogs::Install(SyncDialogs* dialogs)
{
    installed = dialogs;
}

bool SyncDialogs::Unattended()
{
    return installed == nullptr;
}

void SyncDialogsUnattended::ShowMsgBox(vuskSyncMsgBoxFields& fields)
{
    // An option that is not enabled is not taken: with UnattendedOption 1 and Option1 disabled,
    // both values stay false and Option3 is selected.
    fields.Option1.Value = fields.UnattendedOption == 1 && fields.Option1.Enabled;
    fields.Option2.Value = fields.UnattendedOption == 2 && fields.Option2.Enabled;
    fields.Option3.Value = !fields.Option1.Value && !fields.Option2.Value;
    fields.Check1 = false;
    fields.Check2 = false;
    // An empty Tag means Ok here, so the selected option counts; in ShowEditItem and ShowKey the
    // same empty Tag means cancel.
    fields.Tag.clear();
    const QString chosen = fields.Option1.Value   ? fields.Option1.Caption
                           : fields.Option2.Value ? fields.Option2.Caption
                                                  : StdRes::GetText(Text::NoAction);
    logUnattended(fields.Caption + QStringLiteral(" (") + fields.Frame1Caption + QStringLiteral(") -> ") + chosen);
}

void SyncDialogsUnattended::ShowEditItem(SyncEditItemFields& fields)
{
    fields.Tag.clear();
    logUnattended(QStringLiteral("Ordner für ") + fields.LabelFile + QStringLiteral(" -> Abbrechen"));
}

void SyncDialogsUnattended::ShowKey(SyncKeyFields& fields)
{
    fields.T_Key.clear();
    fields.Tag.clear();
    logUnattended(QStringLiteral("Schlüssel -> Abbrechen"));
}

void SyncDialogsUnattended::ShowAuth(SyncAuthFields&)
{
    logUnattended(QStringLiteral("Anmeldung -> mit dem angegebenen Benutzer und Kennwort"));
}

QString SyncDialogsUnattended::SelectPath(QObject*, const QString& caption, const QString&, const QString&)
{
    logUnattended(QStringLiteral("Ordnerauswahl „") + caption + QStringLiteral("“ -> Abbrechen"));
    return {};
}
