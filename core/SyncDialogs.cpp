#include "core/SyncDialogs.h"

#include "base/StdLog.h"

namespace {

SyncDialogs* installed = nullptr;

void logUnattended(const QString& what)
{
    StdLog::WriteLog(QStringLiteral("Unattended: ") + what, 0, StdLog::LogKind::Warning);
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

void SyncDialogsUnattended::ShowMsgBox(vuskSyncMsgBoxFields& fields)
{
    fields.Option1.Value = fields.UnattendedOption == 1 && fields.Option1.Enabled;
    fields.Option2.Value = fields.UnattendedOption == 2 && fields.Option2.Enabled;
    fields.Option3.Value = !fields.Option1.Value && !fields.Option2.Value;
    fields.Check1 = false;
    fields.Check2 = false;
    fields.Tag.clear();
    const QString chosen = fields.Option1.Value   ? fields.Option1.Caption
                           : fields.Option2.Value ? fields.Option2.Caption
                                                  : QStringLiteral("no action");
    logUnattended(chosen + QStringLiteral(" for ") + fields.Caption + QStringLiteral(" (") + fields.Frame1Caption +
                  QStringLiteral(")"));
}

void SyncDialogsUnattended::ShowEditItem(SyncEditItemFields& fields)
{
    fields.Tag.clear();
    logUnattended(QStringLiteral("folder prompt cancelled: ") + fields.LabelFile);
}

void SyncDialogsUnattended::ShowKey(SyncKeyFields& fields)
{
    fields.T_Key.clear();
    fields.Tag.clear();
    logUnattended(QStringLiteral("key prompt cancelled"));
}

void SyncDialogsUnattended::ShowAuth(SyncAuthFields&)
{
    logUnattended(QStringLiteral("login prompt answered with the given user and password"));
}

QString SyncDialogsUnattended::SelectPath(QObject*, const QString& caption, const QString&, const QString&)
{
    logUnattended(QStringLiteral("folder dialog cancelled: ") + caption);
    return {};
}
