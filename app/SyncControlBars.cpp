// The command bar and the navigation bar: what they show in every situation, the window title and the
// state that marks a run in progress.
#include "app/SyncControl.h"

#include "app/SyncAdvisorPanel.h"
#include "app/SyncProtocolView.h"
#include "app/SyncVersionViews.h"
#include "base/StdModulText.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/MenuText.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"

#include <QPlainTextEdit>

namespace {

// Fills two menu bars and answers their clicks and enable queries. A bar knows its items only by
// 1-based position, so SetCommandBar and SetNavigationBar keep a list beside the bar text,
// m_barCommands and m_navigationItems, and the handlers look up id - 1 in it; text and list must
// change together. m_viewState picks the commands of a view, and NothingToActOn decides from view
// and selection whether a command has a target. m_cancelState ties the bars together: above 0 it
// marks a run, which locks navigation. A key press takes the same path as a click, after asking
// the enable handler first.
QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// One bar item: icon word, "#" and caption.
QString item(const char* icon, qint16 number)
{
    return QString::fromLatin1(icon) + QLatin1Char('#') + T(number);
}

// A command-bar item: its text and the command it carries.
struct BarItem
{
    QString text;
    SyncCommand command;
};

BarItem command(const char* icon, SyncCommand command)
{
    return {QString::fromLatin1(icon) + QLatin1Char('#') + SyncCommands::Text(command), command};
}

} // namespace

// Mode 0 builds the bar of the open configuration or the start page, 1 the bar of a run, -1 the
// bar of the view in m_viewState. Another value leaves the bar empty.
void SyncControl::SetCommandBar(qint16 mode)
{
    using C = SyncCommand;
    // A rebuild in another mode than 1 ends the run state. RunConfiguration brings back the
    // earlier bar only while this is still above 0, so a bar built during the run is not
    // overwritten at its end.
    m_cancelState = 0;
    const SyncDocument& doc = Sync->Settings;
    QList<BarItem> left;
    bool right = true;
    if (mode == 0) {
        if (!doc.Name.isEmpty()) {
            if (doc.IsSync())
                left << command("preview", C::Preview) << command("exclamation", C::Synchronize);
            else if (doc.IsBackup())
                left << command("preview", C::Preview) << command("upload", C::Backup);
            else if (doc.IsUpdate())
                left << command("file", C::IndexList) << command("preview", C::Preview)
                     << command("exclamation", C::Update);
            else if (doc.IsFolder())
                left << command("preview", C::ListFolder) << command("upload", C::Upload)
                     << command("download", C::Download) << command("delete", C::Delete) << command("control", C::Open)
                     << command("edit", C::Edit);
            else
                left << command("preview", C::Preview) << command("exclamation", C::Start);
        } else {
            // New and Open must stay the first two items: OnCommandBarClick takes a start button's
            // configuration file from its position, counting from id 3.
            left << command("newfile", C::New) << command("open", C::Open);
            if (!DefaultMenuBarCaption.isEmpty())
                left << BarItem{DefaultMenuBarCaption, C::StartButton};
        }
        // SourceCount() is filled by Reset() from the loaded configuration, so Reset() has to run
        // before this bar is built, as OpenFolder does.
        if (doc.SyncFolder.startsWith(QLatin1Char('%')) && SourceCount() > 0)
            left << command("v", C::Source);
    } else if (mode == 1) {
        left << command("error", C::Cancel);
        right = false;
    } else if (mode == -1) {
        switch (m_viewState) {
        case SyncView::Record:
            left << command("left", C::Back) << command("save", C::Save);
            break;
        case SyncView::Protocol:
            left << command("save", C::SaveLog) << command("delete", C::Delete) << command("table", C::Filter);
            break;
        case SyncView::ConfigPage:
            // A read-only configuration loses the three editing commands but keeps Extras.
            if (!doc.readonly)
                left << command("properties", C::Properties) << command("file", C::ConfigureFiles)
                     << command("schedule", C::Schedule);
            left << BarItem{SyncCommands::Text(C::Extras), C::Extras};
            break;
        case SyncView::FileList:
        case SyncView::IndexedFileList:
            left << command("left", C::Back) << command("openpath", C::AddFolder) << command("newfile", C::AddFile)
                 << command("delete", C::Delete) << command("file", C::Refresh);
            break;
        case SyncView::BackupSets: {
            left << command("preview", C::BrowseSet) << command("preview", C::RestoreSet);
            // The first row decides for the whole list: with no row at all, or with text 3147 in
            // its first subtext, Delete is not offered.
            const SheetRow first = vuskSheet1->ListItems(1);
            if (first && first->GetSubText(1) != T(3147))
                left << command("delete", C::Delete);
            break;
        }
        case SyncView::SetFiles:
            left << command("left", C::Back) << command("exclamation", C::RestoreFiles);
            if (doc.flags.contains(QStringLiteral("version")))
                left << command("file", C::ListVersions);
            break;
        case SyncView::SetRestorePreview:
            left << command("left", C::Back) << command("exclamation", C::RestoreSet);
            break;
        case SyncView::FileVersions:
            left << command("left", C::Back) << command("preview", C::BrowseVersion);
            break;
        case SyncView::RestoreRun:
            left << command("left", C::Back);
            break;
        case SyncView::SwitchFileVersions:
            left << command("exclamation", C::RestoreFiles);
            break;
        // A view without a case of its own, such as Overview, shows just the common items added
        // below.
        default:
            break;
        }
    } else {
        // An unknown mode gets neither view commands nor Help and Settings.
        right = false;
    }
    if (mode == 1)
        m_cancelState = 1;

    if (right && (mode == 0 || mode == -1)) {
        left << BarItem{SyncCommands::Text(C::Separator), C::Separator} << command("question", C::Help);
        if (!IniFilePath.isEmpty())
            left << command("properties", C::Settings);
    }
    // The bar splits its text at ","; each of its items carries the command of the text it came from.
    QStringList texts;
    m_barCommands.clear();
    for (const BarItem& barItem : std::as_const(left)) {
        texts << barItem.text;
        // One text can hold several entries, as DefaultMenuBarCaption may. With two start buttons,
        // StartButton is added twice and the bar ids 3 and 4 both find it; adding it once would
        // shift the command of each later item.
        for (qsizetype n = MenuText::Entries(barItem.text).size(); n > 0; --n)
            m_barCommands << barItem.command;
    }
    // The command list is complete before the bar gets its text, so an enable query during the
    // redraw meets the matching list.
    vuskMenuBar1->setMenu(texts.join(QLatin1Char(',')));
    vuskMenuBar1->Refresh();
    // The navigation bar is redrawn too, because its items are enabled by m_cancelState, which may
    // have changed here.
    vuskMenuBar2->Refresh();
}

// Text and commands are taken as a pair, since either alone would misplace the ids.
// RunConfiguration takes this copy before it switches to the bar of a run.
SyncControl::BarContent SyncControl::CurrentCommandBar() const
{
    return {vuskMenuBar1->Menu(), m_barCommands};
}

// Leaves m_cancelState and the navigation bar alone; the caller resets the state and refreshes
// vuskMenuBar2 afterwards, as RunConfiguration does.
void SyncControl::RestoreCommandBar(const BarContent& content)
{
    m_barCommands = content.commands;
    vuskMenuBar1->setMenu(content.menu);
    vuskMenuBar1->Refresh();
}

// Goes through SetCommandBar and so also clears m_cancelState: called during a run, it would
// remove Cancel and unlock navigation.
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
    // A type without a title of its own is shown by its raw name.
    return typ;
}

void SyncControl::RefreshTitle()
{
    const SyncDocument& doc = Sync->Settings;
    QString title =
        doc.Name.isEmpty() ? QStringLiteral("Tandrel") : TypeTitle(doc.typ) + QStringLiteral(": ") + doc.Name;
    // For type "galdern" and the name "docs" this sends "Tandrel - Galdern: docs"; with no
    // configuration open, just "Tandrel".
    Q_EMIT SetTitle(title);
}

void SyncControl::RefreshSyncControl()
{
    if (StatusView == 1)
        SetView(QString(), 0, 100);
    // Emptied first, because this method runs repeatedly and the keyword entry is added again
    // below for a folder.
    vuskSheet1->ClearMenu();
    const SyncDocument& doc = Sync->Settings;
    RefreshTitle();
    RefreshMenuBar();
    // The -1 keeps StatusView as it is and only rebuilds the items.
    SetNavigationBar(-1, false, 0);
    if (doc.IsFolder())
        vuskSheet1->AddMenu(T(3167), QStringLiteral("Keywd"));
    update();
    // Gives the area back to the sheet. NothingToActOn reads the hidden state of Text1 to tell
    // whether an entry is being edited.
    Text1->hide();
    vuskSheet1->show();
    // The left offset is kept free on the right as well: width 800 with x 10 gives 780. A window
    // narrower than both margins would give a negative width, hence the lower bound of 0.
    vuskSheet1->resize(std::max(0, width() - 2 * vuskSheet1->x()), vuskSheet1->height());
}

// A negative mode keeps StatusView. An itemNumber above 0 wins over noSelection, which in turn
// wins over the computed default.
void SyncControl::SetNavigationBar(qint16 mode, bool noSelection, qint16 itemNumber)
{
    using N = NavigationItem;
    if (mode >= 0)
        StatusView = mode;
    const SyncDocument& doc = Sync->Settings;
    QList<std::pair<QString, NavigationItem>> items{{item("home", 9050), N::Home}};
    qint16 defaultItem = 1;
    if (StatusView > 0) {
        // Position of the item selected by default, counted from 1. Without the Configuration item
        // the one after Home is at 2; with it, that one moves to 3.
        defaultItem = 2;
        if (!doc.flags.contains(QStringLiteral("noadmin")) || StdParameter::HasParameter(QStringLiteral("admin"))) {
            items.append({item("properties", 3109), N::Configuration});
            defaultItem = 3;
        }
        const QString& typ = doc.typ;
        if (typ == QLatin1String("pellvar") || typ == QLatin1String("directsync")) {
            items.append({item("sync", 3254), N::Overview});
            if (typ == QLatin1String("pellvar"))
                items.append({item("undo", 3314), N::Versions});
            // An empty configuration starts on its Configuration item at 2. The test for 3 makes
            // sure that this item exists; otherwise 2 is already the overview.
            if (defaultItem == 3 && doc.isEmpty())
                defaultItem = 2;
        } else if (typ == QLatin1String("galdern")) {
            items.append({item("upload", 3041), N::Overview});
            items.append({item("download", 2024), N::Versions});
            if (defaultItem == 3 && doc.isEmpty())
                defaultItem = 2;
        } else if (typ == QLatin1String("brannock")) {
            items.append({item("ok", 3082), N::Overview});
        } else if (typ == QLatin1String("plauvin") || typ == QLatin1String("update")) {
            items.append({item("ok", 3182), N::Overview});
            if (!doc.BackupPath.isEmpty())
                items.append({item("undo", 3180), N::Versions});
        }
        items.append({item("file", 3255), N::Protocol});
    }
    QStringList texts;
    // Each text counts as one entry here, unlike in the command bar, so a caption must not contain
    // a comma.
    m_navigationItems.clear();
    for (const auto& [text, navigationItem] : std::as_const(items)) {
        texts << text;
        m_navigationItems << navigationItem;
    }
    vuskMenuBar2->setMenu(texts.join(QLatin1Char(',')));
    vuskMenuBar2->setSelected(itemNumber > 0 ? itemNumber : noSelection ? 0 : defaultItem);
    vuskMenuBar2->Refresh();
}

// The caller's value stands for commands not listed here and for an id outside the list, which
// yields None.
void SyncControl::OnCommandBarEnabled(int id, bool& enabled)
{
    switch (const SyncCommand command = m_barCommands.value(id - 1, SyncCommand::None)) {
    case SyncCommand::Download:
    case SyncCommand::Open:
    case SyncCommand::Edit:
    case SyncCommand::BrowseSet:
    case SyncCommand::RestoreSet:
    case SyncCommand::BrowseVersion:
    case SyncCommand::RestoreFiles:
    case SyncCommand::ListVersions:
        // An empty reason means the command can act. For RestoreFiles and ListVersions the query
        // may expand ticked folders in the sheet, so it is not purely a read.
        enabled = NothingToActOn(command).isEmpty();
        break;
    // While a run is on, "Abbrechen" acts once: until it is clicked, and never once the engine saves.
    case SyncCommand::Cancel:
        enabled = m_cancelState == 1 && !Sync->Cancel();
        break;
    default:
        break;
    }
}

// Gives the reason why a command has no target, as text for the user, or an empty string when it
// can act or has no condition here.
QString SyncControl::NothingToActOn(SyncCommand command)
{
    const qint32 selectedCount = vuskSheet1->SelectedCount();
    const QString noRow = QStringLiteral("Keine Zeile ausgewählt");
    const QString noSet = QStringLiteral("Kein Backup-Satz ausgewählt");
    const QString noVersion = QStringLiteral("Keine Version ausgewählt");
    const QString noTick = QStringLiteral("Keine Datei eines Backup-Satzes angehakt");
    const auto oneRow = [&] {
        if (selectedCount == 1)
            return QString();
        return selectedCount == 0 ? noRow : QStringLiteral("Mehr als eine Zeile ausgewählt");
    };
    // A version row of the versions views: it has no icon.
    const auto versionChosen = [this] {
        const SheetRow row = vuskSheet1->Selected();
        return vuskSheet1->SelectedIndex() > 0 && row && row->Icon().isEmpty();
    };
    // Called last in its condition, so folders are expanded only in the SetFiles view. The search
    // ends at the first file row whose CheckState is 2.
    const auto tickedFile = [this] {
        // A ticked folder counts with the files it holds, so it is filled first.
        m_versions->ExpandTickedFolders();
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow row = vuskSheet1->ListItems(i);
            if (row->Icon() == QLatin1String("file") && row->CheckState == 2)
                return true;
        }
        return false;
    };
    switch (command) {
    case SyncCommand::Download:
        return selectedCount > 0 ? QString() : noRow;
    case SyncCommand::Open:
        // On the start page it opens the menu of configurations.
        return Sync->Settings.Name.isEmpty() ? QString() : oneRow();
    case SyncCommand::Edit:
        return oneRow();
    case SyncCommand::Keywords:
        // A current row is enough here, even when the selection count is 0.
        return selectedCount > 0 || vuskSheet1->Selected() ? QString() : noRow;
    case SyncCommand::Delete:
        // The delete of a document folder takes the selected records; the other views open a menu.
        if (m_viewState == SyncView::Protocol || GroupOf(m_viewState) == SyncViewGroup::Versions ||
            !Sync->Settings.IsFolder())
            return QString();
        return selectedCount > 0 ? QString() : noRow;
    case SyncCommand::Save:
        return m_viewState == SyncView::Record && !Text1->isHidden() ? QString()
                                                                     : QStringLiteral("Kein Eintrag in Bearbeitung");
    case SyncCommand::BrowseSet:
        return m_viewState == SyncView::BackupSets && selectedCount == 1 ? QString() : noSet;
    case SyncCommand::RestoreSet:
        // In the restore preview no row has to be selected.
        return (m_viewState == SyncView::BackupSets && selectedCount == 1) || m_viewState == SyncView::SetRestorePreview
                   ? QString()
                   : noSet;
    case SyncCommand::BrowseVersion:
        return m_viewState == SyncView::FileVersions && versionChosen() ? QString() : noVersion;
    case SyncCommand::RestoreFiles:
        // Here one version row is the target; in other views the command needs a ticked file and
        // shares the test of ListVersions.
        if (m_viewState == SyncView::SwitchFileVersions)
            return versionChosen() ? QString() : noVersion;
        [[fallthrough]];
    case SyncCommand::ListVersions:
        return m_viewState == SyncView::SetFiles && tickedFile() ? QString() : noTick;
    default:
        return QString();
    }
}

void SyncControl::OnCommandBarClick(int id, int shift, int x, int y)
{
    HideAdvisor();
    const SyncCommand command = m_barCommands.value(id - 1, SyncCommand::None);
    // Handled here and not in Execute, because the target depends on the position and not on the
    // command. Id 4 takes section 1, the second file of the "|" list; a missing section is empty,
    // and OpenFolder ignores an empty path.
    if (command == SyncCommand::StartButton) {
        // A start-page button: its configuration file by its place after "Neu" and "Öffnen".
        if (Sync->Settings.Name.isEmpty())
            OpenFolder(DefaultMenuBarCommand.section(QLatin1Char('|'), id - 3, id - 3), false);
        return;
    }
    if (command != SyncCommand::Separator)
        Execute(command, vuskMenuBar1->MenuItem(id), shift, x, y);
}

void SyncControl::DoMenuClick(int n, int shift)
{
    // A key is a click: an item the bar shows disabled does nothing.
    if (n < 1 || n > vuskMenuBar1->Count())
        return;
    // Starts as true because OnCommandBarEnabled leaves it untouched for commands without a
    // condition.
    bool enabled = true;
    OnCommandBarEnabled(n, enabled);
    if (enabled)
        OnCommandBarClick(n, shift, 0, 0);
}

void SyncControl::OnNavigationBarClick(int id)
{
    // Set before the dispatch, so a view left behind no longer steers the command bar and a called
    // method can still set its own view.
    m_viewState = SyncView::Overview;
    HideAdvisor();
    switch (m_navigationItems.value(id - 1, NavigationItem::None)) {
    case NavigationItem::Home:
        ShowStart();
        break;
    case NavigationItem::Configuration:
        DoCommand(SyncCommand::ShowConfiguration);
        break;
    case NavigationItem::Overview:
        DoCommand(SyncCommand::ShowOverview);
        break;
    case NavigationItem::Versions:
        DoCommand(SyncCommand::ShowVersions);
        break;
    case NavigationItem::Protocol:
        m_protocol->ShowLogs();
        break;
    case NavigationItem::None:
        break;
    }
}

// Moves the mark without triggering a click. With Home, Configuration, Overview and Versions in
// the bar, Versions is found at 3 and selected as 4; an item not in the bar leaves the selection
// as it was.
void SyncControl::SelectNavigationItem(NavigationItem wanted)
{
    const qsizetype at = m_navigationItems.indexOf(wanted);
    if (at >= 0)
        vuskMenuBar2->setSelected(int(at) + 1);
}

void SyncControl::HideAdvisor()
{
    // Hidden before Layout() runs, so the layout is computed with the panel already gone.
    PicRatgeber->hide();
    Layout();
}

void SyncControl::OnNavigationBarEnabled(int /*id*/, bool& enabled)
{
    // The whole bar is locked or free at once, so the id does not matter. Whoever changes
    // m_cancelState must refresh vuskMenuBar2 for it to show.
    enabled = m_cancelState == 0;
}
