// The ways into a configuration besides opening it: a new one from the wizard, saving under another name,
// the header edited in the wizard, and the configuration page with its buttons.
#include "app/SyncControl.h"

#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "dialogs/SyncWizard.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

const QString SyncVariable = QStringLiteral("Sync");

} // namespace

QString SyncControl::Parameter() const
{
    return Sync->Settings.filename();
}

void SyncControl::setParameter(const QString& path)
{
    OpenFolder(path, false);
}

bool SyncControl::SaveConfiguration()
{
    SyncDocument& doc = Sync->Settings;
    if (doc.Save())
        return true;
    Prompter::MsgBox(T(9040) + QStringLiteral(": ") + doc.filename() + QStringLiteral("\n\n") + doc.LastError,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Exclamation,
                     doc.Name);
    return false;
}

void SyncControl::ReloadConfiguration()
{
    SyncDocument& doc = Sync->Settings;
    const QString file = doc.filename();
    doc.Load(file);
}

void SyncControl::SaveFolder(const QString& path)
{
    if (path.right(5).toLower() == QLatin1String(".sync")) {
        Sync->Settings.setFilename(path);
        SaveConfiguration();
        return;
    }
    Sync->SaveDatafile(path);
    Sync_StatusText(QString());
}

void SyncControl::SaveAsDialog()
{
    const QString chosen = StdDialoge::SaveFileDialog(window(),
                                                      QString(),
                                                      LastConfigFolder,
                                                      Sync->Settings.Name + QStringLiteral(".sync"),
                                                      T(3012) + QStringLiteral("|*.sync|Datenfile|*.dat|") + T(3238) +
                                                          QStringLiteral("|*.*"),
                                                      QStringLiteral("sync"));
    if (chosen.isEmpty())
        return;
    SaveFolder(LastConfigFolder + chosen);
}

void SyncControl::NewFolder()
{
    SyncWizard wizard(this);
    wizard.setWindowTitle(T(3140));
    wizard.syncdoc.SyncFolder = StdModul::AddSeparator(vuskSyncModule::DataFolderWithId()) + QStringLiteral("sync/");
    wizard.syncdoc.SetDir(SyncVariable, Sync->Settings.GetDir(SyncVariable));
    wizard.Proxy = Proxy();
    wizard.SetNew();
    wizard.exec();
    if (wizard.Tag.isEmpty())
        return;

    SyncDocument& doc = Sync->Settings;
    doc.Clear();
    if (wizard.Tag.startsWith(QLatin1Char('*'))) {
        // The wizard wrote the file itself, from a template.
        doc.setFilename(wizard.Tag.mid(1));
    } else {
        doc.Copy(wizard.syncdoc);
        doc.setFilename(wizard.Tag);
        if (!wizard.T_Verz2->text().isEmpty()) {
            doc.SetDir(SyncVariable, StdModul::RemoveSeparator(wizard.T_Verz2->text()));
            doc.AddItem(QStringLiteral("Path"), QStringLiteral("$Sync"), QStringLiteral("scan"), QString());
        }
        if (!SaveConfiguration())
            return;
    }
    Q_EMIT NewConfiguration();
    OpenFolder(doc.filename(), false);
}

void SyncControl::EditProperties()
{
    SyncDocument& doc = Sync->Settings;
    SyncWizard wizard(this);
    wizard.syncdoc.Copy(doc);
    wizard.syncdoc.SetDir(SyncVariable, doc.GetDir(SyncVariable));
    wizard.Proxy = Proxy();
    wizard.SetProperties();
    wizard.exec();
    if (wizard.Tag.isEmpty())
        return;
    doc.Copy(wizard.syncdoc);
    if (!wizard.T_Verz2->text().isEmpty()) {
        doc.ClearDir();
        doc.ClearItems();
        doc.SetDir(SyncVariable, StdModul::RemoveSeparator(wizard.T_Verz2->text()));
        doc.AddItem(QStringLiteral("Path"), QStringLiteral("$Sync"), QStringLiteral("scan"), QString());
    }
    SaveConfiguration();
    Reset();
}

void SyncControl::ConnectConfigurationViews()
{
    connect(vuskSheet1, &vuskSheet::SetColumnWidth, this, &SyncControl::OnListSetColumnWidth, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::DragCheck, this, &SyncControl::OnListDragCheck, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::DragRequest, this, &SyncControl::OnListDragRequest, Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropTextEnabled,
        this,
        [this](const QString&, qint32& effect, qint32, qint32, qint16) { OnListDropEnabled(false, effect); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropFileEnabled,
        this,
        [this](const QString&, qint32& effect, qint32, qint32, qint16) { OnListDropEnabled(true, effect); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropText,
        this,
        [this](const QString& txt, qint32&, qint32, qint32, qint16) { OnListDropText(txt); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropFile,
        this,
        [this](const QString& files, qint32&, qint32, qint32, qint16) { OnListDropFile(files); },
        Qt::DirectConnection);

    m_menus.setHandler(m_menus.menu_saveas, [this] { SaveAsDialog(); });
}
