// The help and options menus: the help file, the problem report, the project's web pages, the about box,
// the global options and the online program update.
#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncHelp.h"
#include "services/StdBugreport.h"
#include "services/SyncUpdate.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace {

// The host of this project's web site and update server. The pages and the update folder lie below it.
const QString ProjectHost = QStringLiteral("tandrel.example.org");

} // namespace

QString SyncControl::ProjectSite()
{
    return QStringLiteral("https://") + ProjectHost;
}

QString SyncControl::UpdateLocation(const QString& proxy)
{
    // Program code comes from here and is run: only over a verified TLS connection.
    return QStringLiteral("https://") + proxy + (proxy.isEmpty() ? QString() : QStringLiteral("!")) + ProjectHost +
           QStringLiteral("/update/");
}

QString SyncControl::HelpFile()
{
    return vuskSyncModule::ProgramFolder() + QStringLiteral("hilfe/index.html");
}

void SyncControl::OpenHelpFile()
{
    // HTML, so that any browser of the desktop shows it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile()));
}

QString SyncControl::MakerAddress()
{
    // The site by default; an empty value in the ini file hides the link.
    const QString unset = QStringLiteral("\x01");
    const QString value =
        StdModul::ReadIniValue(IniFilePath, QStringLiteral("Global"), QStringLiteral("MakerUrl"), unset);
    return value == unset ? ProjectSite() + QLatin1Char('/') : StdModul::TrimBlanks(value);
}

void SyncControl::ShowProgramUpdate()
{
    SyncUpdate update(window());
    bool ende = false;
    update.Update(QStringLiteral("Tandrel"), UpdateLocation(Sync->Proxy()), ende);
    update.exec();
    SyncModuleExe::RestartForUpdate();
}

void SyncControl::ConnectProgramMenus()
{
    connect(MenuEntry(QStringLiteral("menu_help")), &QAction::triggered, this, [] { OpenHelpFile(); });
    connect(MenuEntry(QStringLiteral("menu_bugreport")), &QAction::triggered, this, [this] {
        StdBugreport::ShowReport(this, Sync->Settings);
    });
    const QStringList pages{QStringLiteral("/"), QStringLiteral("/userguide/"), QStringLiteral("/faq/")};
    for (int index = 1; index <= int(pages.size()); ++index) {
        connect(MenuEntry(QStringLiteral("menu_link") + QString::number(index)),
                &QAction::triggered,
                this,
                [page = pages.at(index - 1)] { QDesktopServices::openUrl(QUrl(ProjectSite() + page)); });
    }
    connect(MenuEntry(QStringLiteral("menu_about")), &QAction::triggered, this, [this] {
        SyncHelp::MakerAddress = MakerAddress();
        SyncHelp about(this);
        about.exec();
    });
    connect(
        MenuEntry(QStringLiteral("menu_configoptions")), &QAction::triggered, this, [this] { Q_EMIT ShowOptions(); });
    connect(MenuEntry(QStringLiteral("menu_update")), &QAction::triggered, this, [this] { ShowProgramUpdate(); });
}
