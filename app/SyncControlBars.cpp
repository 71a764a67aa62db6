// The command bar and the navigation bar: what they show in every situation, the window title and the
// state that marks a run in progress.
#include "app/SyncControl.h"

#include "app/SyncAdvisorPanel.h"
#include "base/StdModulText.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"

#include <QPlainTextEdit>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// One bar item: icon word, "#" and caption.
QString item(const char* icon, qint16 number)
{
    return QString::fromLatin1(icon) + QLatin1Char('#') + T(number);
}

} // namespace

void SyncControl::SetCommandBar(qint16 mode)
{
    m_cancelState = 0;
    const SyncDocument& doc = Sync->Settings;
    QStringList left;
    bool right = true;
    if (mode == 0) {
        if (!doc.Name.isEmpty()) {
            if (doc.IsSync())
                left << item("preview", 3200) << item("exclamation", 3100);
            else if (doc.IsBackup())
                left << item("preview", 3200) << item("upload", 3041);
            else if (doc.IsUpdate())
                left << item("file", 3114) << item("preview", 3200) << item("exclamation", 3099);
            else if (doc.IsFolder())
                left << item("preview", 3198) << item("upload", 3183) << item("download", 3074) << item("delete", 2017)
                     << item("control", 3016) << item("edit", 3043);
            else
                left << item("preview", 3200) << item("exclamation", 3170);
        } else {
            left << item("newfile", 3013) << item("open", 3016);
            if (!DefaultMenuBarCaption.isEmpty())
                left << DefaultMenuBarCaption;
        }
        if (doc.SyncFolder.startsWith(QLatin1Char('%')) && SourceCount() > 0)
            left << item("v", 2023);
    } else if (mode == 1) {
        left << item("error", 2007);
        right = false;
    } else if (mode == -1) {
        switch (m_viewState) {
        case 1:
            left << item("left", 2030) << item("save", 3169);
            break;
        case 2:
            left << item("save", 2039) + QStringLiteral("...") << item("delete", 2017) << item("table", 3246);
            break;
        case 10:
            if (!doc.readonly)
                left << item("properties", 2013) << item("file", 3316) << item("schedule", 2003);
            left << T(3342);
            break;
        case 11:
        case 12:
            left << item("left", 2030) << item("openpath", 3239) << item("newfile", 2032) << item("delete", 2017)
                 << item("file", 3030);
            break;
        case 31: {
            left << item("preview", 3160) << item("preview", 3161);
            const SheetRow first = vuskSheet1->ListItems(1);
            if (first && first->GetSubText(1) != T(3147))
                left << item("delete", 2017);
            break;
        }
        case 32:
            left << item("left", 2030) << item("exclamation", 2024);
            if (doc.flags.contains(QStringLiteral("version")))
                left << item("file", 3115);
            break;
        case 33:
            left << item("left", 2030) << item("exclamation", 3161);
            break;
        case 34:
            left << item("left", 2030) << item("preview", 3040);
            break;
        case 35:
            left << item("left", 2030);
            break;
        case 36:
            left << item("exclamation", 2024);
            break;
        default:
            break;
        }
    } else {
        right = false;
    }
    if (mode == 1)
        m_cancelState = 1;

    QString text = left.join(QLatin1Char(','));
    if (right && (mode == 0 || mode == -1)) {
        text += QStringLiteral(",>,") + item("question", 2038);
        if (!IniFilePath.isEmpty())
            text += QLatin1Char(',') + item("properties", 3076);
    }
    if (text.startsWith(QLatin1Char(',')))
        text.remove(0, 1);
    vuskMenuBar1->setMenu(text);
    vuskMenuBar1->Refresh();
    vuskMenuBar2->Refresh();
}

void SyncControl::RefreshMenuBar()
{
    SetCommandBar(0);
}

QString SyncControl::TypeTitle(const QString& typ)
{
    if (typ == QLatin1String("pellvar"))
        return QStringLiteral("Tandrel - Pellvar");
    if (typ == QLatin1String("galdern"))
        return QStringLiteral("Tandrel - Galdern");
    if (typ == QLatin1String("brannock"))
        return QStringLiteral("Tandrel - Brannock");
    if (typ == QLatin1String("update"))
        return QStringLiteral("Tandrel - Plauvin");
    if (typ == QLatin1String("directsync"))
        return QStringLiteral("Tandrel - Pellvar direct");
    return typ;
}

void SyncControl::RefreshTitle()
{
    const SyncDocument& doc = Sync->Settings;
    QString title =
        doc.Name.isEmpty() ? QStringLiteral("Tandrel") : TypeTitle(doc.typ) + QStringLiteral(": ") + doc.Name;
    Q_EMIT SetTitle(title);
}

void SyncControl::RefreshSyncControl()
{
    if (StatusView == 1)
        SetView(QString(), 0, 100);
    vuskSheet1->ClearMenu();
    const SyncDocument& doc = Sync->Settings;
    RefreshTitle();
    RefreshMenuBar();
    SetNavigationBar(-1, false, 0);
    if (doc.IsFolder())
        vuskSheet1->AddMenu(T(3167), QStringLiteral("Keywd"));
    update();
    Text1->hide();
    vuskSheet1->show();
    vuskSheet1->resize(std::max(0, width() - 2 * vuskSheet1->x()), vuskSheet1->height());
}

void SyncControl::SetNavigationBar(qint16 mode, bool noSelection, qint16 itemNumber)
{
    if (mode >= 0)
        StatusView = mode;
    const SyncDocument& doc = Sync->Settings;
    QStringList items{item("home", 9050)};
    qint16 defaultItem = 1;
    if (StatusView > 0) {
        defaultItem = 2;
        if (!doc.flags.contains(QStringLiteral("noadmin")) || StdParameter::HasParameter(QStringLiteral("admin"))) {
            items << item("properties", 3109);
            defaultItem = 3;
        }
        const QString& typ = doc.typ;
        if (typ == QLatin1String("pellvar") || typ == QLatin1String("directsync")) {
            items << item("sync", 3254);
            if (typ == QLatin1String("pellvar"))
                items << item("undo", 3314);
            if (defaultItem == 3 && doc.isEmpty())
                defaultItem = 2;
        } else if (typ == QLatin1String("galdern")) {
            items << item("upload", 3041) << item("download", 2024);
            if (defaultItem == 3 && doc.isEmpty())
                defaultItem = 2;
        } else if (typ == QLatin1String("brannock")) {
            items << item("ok", 3082);
        } else if (typ == QLatin1String("plauvin") || typ == QLatin1String("update")) {
            items << item("ok", 3182);
            if (!doc.BackupPath.isEmpty())
                items << item("undo", 3180);
        }
        items << item("file", 3255);
    }
    vuskMenuBar2->setMenu(items.join(QLatin1Char(',')));
    vuskMenuBar2->setSelected(itemNumber > 0 ? itemNumber : noSelection ? 0 : defaultItem);
    vuskMenuBar2->Refresh();
}

void SyncControl::OnCommandBarEnabled(int id, bool& enabled)
{
    const QString caption = vuskMenuBar1->MenuItem(id);
    const qint32 selectedCount = vuskSheet1->SelectedCount();
    const auto tickedFile = [this] {
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow row = vuskSheet1->ListItems(i);
            if (row->Icon() == QLatin1String("file") && row->CheckState == 2)
                return true;
        }
        return false;
    };
    const auto choosable = [this] {
        const SheetRow row = vuskSheet1->Selected();
        return vuskSheet1->SelectedIndex() > 0 && row && row->Icon().isEmpty();
    };
    if (caption == T(3074))
        enabled = selectedCount > 0;
    else if (caption == T(3016))
        enabled = selectedCount == 1 || Sync->Settings.Name.isEmpty();
    else if (caption == T(3043) || caption == T(3160))
        enabled = selectedCount == 1;
    else if (caption == T(3161))
        enabled = selectedCount == 1 || m_viewState == 33;
    // While a run is on, "Abbrechen" acts once: until it is clicked, and never once the engine saves.
    else if (caption == T(2007))
        enabled = m_cancelState == 1 && !Sync->Cancel();
    else if (caption == T(3040))
        enabled = choosable();
    else if (caption == T(2024) || caption == T(3115)) {
        // A ticked folder counts with the files it holds, so it is filled first.
        if (m_viewState == 32)
            ExpandTickedFolders();
        enabled = m_viewState == 36 ? choosable() : tickedFile();
    }
}

void SyncControl::OnCommandBarClick(int id, int shift, int x, int y)
{
    HideAdvisor();
    const QString entry = vuskMenuBar1->GetItem(id);
    QString icon;
    QString caption = entry;
    if (entry.contains(QLatin1Char('#'))) {
        icon = entry.section(QLatin1Char('#'), 0, 0);
        caption = entry.section(QLatin1Char('#'), 1);
    }
    if (Sync->Settings.Name.isEmpty() && icon == QLatin1String("right")) {
        // A start-page button: its configuration file by its place after "Neu" and "Öffnen".
        OpenFolder(DefaultMenuBarCommand.section(QLatin1Char('|'), id - 3, id - 3), false);
        return;
    }
    if (caption != QLatin1String(">"))
        DoCommand(caption, shift, x, y);
}

void SyncControl::DoMenuClick(int n, int shift)
{
    // A key is a click: an item the bar shows disabled does nothing.
    if (n < 1 || n > vuskMenuBar1->Count())
        return;
    bool enabled = true;
    OnCommandBarEnabled(n, enabled);
    if (enabled)
        OnCommandBarClick(n, shift, 0, 0);
}

void SyncControl::OnNavigationBarClick(int id)
{
    m_viewState = 0;
    HideAdvisor();
    const QString icon = vuskMenuBar2->GetItem(id).section(QLatin1Char('#'), 0, 0);
    if (icon == QLatin1String("home"))
        ShowStart();
    else if (icon == QLatin1String("properties"))
        DoCommand(QStringLiteral("*properties"));
    else if (icon == QLatin1String("sync") || icon == QLatin1String("ok") || icon == QLatin1String("upload"))
        DoCommand(QStringLiteral("*sync"));
    else if (icon == QLatin1String("undo") || icon == QLatin1String("download"))
        DoCommand(QStringLiteral("*restore"));
    else if (icon == QLatin1String("file"))
        ShowLogs();
}

void SyncControl::SelectNavigationItem(const QString& words)
{
    const QString list = QLatin1Char(',') + words + QLatin1Char(',');
    for (int n = 1; n <= vuskMenuBar2->Count(); ++n) {
        const QString word = vuskMenuBar2->GetItem(n).section(QLatin1Char('#'), 0, 0);
        if (list.contains(QLatin1Char(',') + word + QLatin1Char(','))) {
            vuskMenuBar2->setSelected(n);
            return;
        }
    }
}

void SyncControl::HideAdvisor()
{
    PicRatgeber->hide();
    Layout();
}

void SyncControl::OnNavigationBarEnabled(int /*id*/, bool& enabled)
{
    enabled = m_cancelState == 0;
}
