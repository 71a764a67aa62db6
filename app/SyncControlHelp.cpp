// The help and options menus: the help file, the problem report, the project's web pages, the about box,
// the global options and the online program update.
#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncHelp.h"
#include "services/StdBugreport.h"
#include "services/SyncUpdate.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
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
    // HTML, so that any browser of the desktop shows it. Without one the user learns where it lies.
    const QString file = HelpFile();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return;
    const QString reason = QFileInfo::exists(file)
                               ? QStringLiteral("Es ist kein Programm eingerichtet, das sie öffnet (Browser).")
                               : QStringLiteral("Die Datei fehlt.");
    Prompter::MsgBox(QStringLiteral("Die Hilfe konnte nicht geöffnet werden. ") + reason +
                         QStringLiteral("\n\nDie Hilfe liegt hier:\n") + file,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Information,
                     StdRes::GetText(2038));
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
    m_menus.setHandler(m_menus.menu_help, [] { OpenHelpFile(); });
    m_menus.setHandler(m_menus.menu_bugreport, [this] { StdBugreport::ShowReport(this, Sync->Settings); });
    const std::pair<QAction*, const char*> pages[]{
        {m_menus.menu_link1, "/"}, {m_menus.menu_link2, "/userguide/"}, {m_menus.menu_link3, "/faq/"}};
    for (const auto& [entry, page] : pages) {
        m_menus.setHandler(entry, [page] { QDesktopServices::openUrl(QUrl(ProjectSite() + QLatin1String(page))); });
    }
    m_menus.setHandler(m_menus.menu_about, [this] {
        SyncHelp::MakerAddress = MakerAddress();
        SyncHelp about(this);
        about.exec();
    });
    m_menus.setHandler(m_menus.menu_configoptions, [this] { Q_EMIT ShowOptions(); });
    m_menus.setHandler(m_menus.menu_update, [this] { ShowProgramUpdate(); });
}
