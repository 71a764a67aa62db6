// The start page: one row per start-list entry, the command-bar buttons of the flagged entries, and the
// commands of its popup menu, which change the rows and the start list in step.
#include "app/SyncControl.h"

#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleHeader.h"
#include "core/vuskSyncModuleSettings.h"

#include <QAction>
#include <QFile>
#include <QMenu>

namespace {

// Fills the start page from StartList and keeps sheet rows, start list and command-bar buttons in
// step while the user edits them. ShowStart calls StartViewInit, then StartViewAdd per entry, then
// StartViewReady, which turns redrawing on again. Row n stands for entry n, so the commands use
// one index for both. A row's text holds name, type, schedule and full path separated by tabs, and
// its Tag holds the entry's flags. Commands that can affect a button end in CollectStartButtons,
// which rebuilds the button texts from the rows.
QString T(qint16 number)
{
    return StdRes::GetText(number);
}

QString withFlag(const QString& flags, const QString& flag)
{
    // Trimming drops the leading blank when there were no flags before: an empty text plus
    // "toolbar" gives just "toolbar".
    return QString(flags + QLatin1Char(' ') + flag).trimmed();
}

QString withoutFlag(QString flags, const QString& flag)
{
    // Matches the text anywhere in the flags and trims only the ends, so a flag taken from the
    // middle leaves two blanks between its neighbours.
    return flags.replace(flag, QString(), Qt::CaseSensitive).trimmed();
}

} // namespace

void SyncControl::StartViewInit()
{
    // An empty name marks the start page as showing: OnListDblClick then opens the row's
    // configuration instead of an item's properties.
    Sync->Settings.Name.clear();
    RefreshMenuBar();
    SetView(QStringLiteral("Start"), 1, 100);
    vuskSheet1->setRedraw(false);
}

void SyncControl::StartViewAdd(const QString& path, const QString& flags, qint32& pos)
{
    // An entry without a path becomes an empty row. It keeps its flags but gets no button here.
    if (path.isEmpty()) {
        vuskSheet1->AddItem(QString(), QString(), 0, false, pos, flags);
        return;
    }
    const QString full = StdModul::CombinePath(vuskSyncModule::DataFolder(), vuskSyncModule::ExtendConfigPath(path));
    QString name;
    QString flagsShown = flags;
    if (StdModul::FileExists(full)) {
        QString type;
        QString schedule;
        vuskSyncModule::ReadSyncHeader(full, name, type, schedule);
        // The order of the cells matters: other methods read the name from cell 1 and the full
        // path from cell 4.
        vuskSheet1->AddItem(name + QLatin1Char('\t') + type + QLatin1Char('\t') + schedule + QLatin1Char('\t') + full,
                            QStringLiteral("download"),
                            0,
                            false,
                            pos,
                            flags);
    } else {
        // The path stands in cell 1 for the user and in cell 4 for the commands, with type and
        // schedule left empty. No flags are passed on, so neither this method nor
        // CollectStartButtons makes a button for a file that is not there.
        vuskSheet1->AddItem(
            QStringLiteral("? ") + full + QStringLiteral("\t\t\t") + full, QStringLiteral("error"), 0, false, pos);
        flagsShown.clear();
    }
    // Captions are joined by commas and commands by "|", in the same order, so that the nth
    // caption belongs to the nth command. Two entries A and B give "right#A,right#B" and
    // "pathA|pathB".
    if (flagsShown.contains(QStringLiteral("toolbar"))) {
        if (!DefaultMenuBarCaption.isEmpty())
            DefaultMenuBarCaption += QLatin1Char(',');
        DefaultMenuBarCaption += QStringLiteral("right#") + name;
        if (!DefaultMenuBarCommand.isEmpty())
            DefaultMenuBarCommand += QLatin1Char('|');
        DefaultMenuBarCommand += full;
    }
}

void SyncControl::StartViewReady()
{
    vuskSheet1->setRedraw(true);
    RefreshMenuBar();
}

void SyncControl::ShowStart()
{
    StdModul::SetReadyCursor(false);
    StartViewInit();
    SetNavigationBar(0, false, 0);
    // StartViewAdd only appends to both texts, so without clearing them a second call would double
    // the buttons.
    DefaultMenuBarCaption.clear();
    DefaultMenuBarCommand.clear();
    for (qint32 i = 1; i <= StartList.Count(); ++i) {
        // StartViewAdd takes the position by reference, so each entry starts with a fresh -1.
        qint32 append = -1;
        StartViewAdd(
            StartList.Item(i, QStringLiteral("DataFile")), StartList.Item(i, QStringLiteral("DataFlag")), append);
    }
    StartViewReady();
    // The caption names no configuration once the page shows.
    QString title = QStringLiteral("Tandrel");
    Q_EMIT SetTitle(title);
    StdModul::SetReadyCursor(true);
}

// ---- The list's events.

void SyncControl::OnListDblClick(qint32 clicked)
{
    HideAdvisor();
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    // On the start page the selected row counts; in a configuration the clicked row is passed on.
    // Other views ignore the double click.
    if (Sync->Settings.Name.isEmpty())
        OpenFolder(CellText(row->Text(), 4), false);
    else if (GroupOf(m_viewState) == SyncViewGroup::Configuration)
        ItemProperties(clicked, false);
}

void SyncControl::OnListContextMenu()
{
    if (StatusView != 0) {
        OnConfigContextMenu();
        return;
    }
    const SheetRow row = vuskSheet1->Selected();
    const qint32 k = vuskSheet1->SelectedIndex();
    const bool one = vuskSheet1->SelectedCount() == 1 && row;
    // An empty row can be moved and removed, but it has no file to open, delete or flag.
    const bool named = one && !row->Text().isEmpty();
    // StartMove does not check its range, so the entries for up and down must stay disabled at the
    // ends of the list: row 1 cannot go up, the last row cannot go down.
    const auto set = [](QAction* entry, bool enabled) { entry->setEnabled(enabled); };
    set(m_menus.menu_start_open, named);
    set(m_menus.menu_start_remove, one);
    set(m_menus.menu_start_delete, named);
    set(m_menus.menu_start_up, one && k > 1);
    set(m_menus.menu_start_down, one && k < vuskSheet1->Count());
    set(m_menus.menu_start_btn, named);
    set(m_menus.menu_start_action, named);
    set(m_menus.menu_start_select, named);
    m_menus.menu_start_btn->setChecked(one && row->Tag.contains(QStringLiteral("toolbar"), Qt::CaseInsensitive));
    m_menus.menu_start_select->setChecked(one && row->Tag.contains(QStringLiteral("autostart"), Qt::CaseInsensitive));
    ShowPopupAtCursor(m_menus.menu_start);
}

// ---- The commands of the start page's popup menu.

void SyncControl::ConnectStartMenu()
{
    // The handlers look up the selection when they run, not when they are connected.
    const auto on = [this](QAction* entry, auto handler) { m_menus.setHandler(entry, handler); };
    on(m_menus.menu_start_open, [this] {
        if (const SheetRow row = vuskSheet1->Selected())
            OpenFolder(CellText(row->Text(), 4), false);
    });
    on(m_menus.menu_start_insertsync, [this] { StartInsert(true); });
    on(m_menus.menu_start_insertemtpy, [this] { StartInsert(false); });
    on(m_menus.menu_start_remove, [this] { StartRemove(false); });
    on(m_menus.menu_start_delete, [this] { StartRemove(true); });
    on(m_menus.menu_start_up, [this] { StartMove(-1); });
    on(m_menus.menu_start_down, [this] { StartMove(1); });
    on(m_menus.menu_start_btn, [this] { StartToggle(QStringLiteral("toolbar")); });
    on(m_menus.menu_start_select, [this] { StartToggle(QStringLiteral("autostart")); });
    on(m_menus.menu_start_action, [this] { StartSetAction(); });
    on(m_menus.menu_open_selected, [this] {
        if (const SheetRow row = vuskSheet1->Selected())
            OpenFolder(CellText(row->Text(), 4), false);
    });
    on(m_menus.menu_open_file, [this] { OpenConfigurationFile(); });
}

void SyncControl::ReportStartListSave(bool saved)
{
    // Reports only a failure. The sheet has usually been changed by then and keeps its new rows.
    if (!saved)
        Prompter::MsgBox(StdRes::TranslateLiteral(QStringLiteral("Die Startliste konnte nicht gespeichert werden")) +
                             QStringLiteral(":\n") + StartList.LastError(),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation);
}

void SyncControl::StartInsert(bool file)
{
    const qint32 k = vuskSheet1->SelectedIndex();
    QString path;
    if (file) {
        QString folder = StdModul::RemoveSeparator(vuskSyncModule::DataFolderWithId());
        const QString chosen =
            StdDialoge::OpenFileDialog(window(),
                                       T(3310),
                                       folder,
                                       QString(),
                                       T(3311) + QStringLiteral("|*.sync|") + T(3238) + QStringLiteral("|*.*"),
                                       QStringLiteral("sync"));
        if (chosen.isEmpty())
            return;
        // The list stores the compact form, which StartViewAdd extends again to find the file.
        path = vuskSyncModule::CompactConfigPath(StdModul::AddSeparator(folder) + chosen);
    }
    qint32 pos = k;
    StartViewAdd(path, QString(), pos);
    // Counts on the selection having moved down with its row. With row 3 selected, the new row
    // takes 3 and the old one 4, so stepping back selects the new row, and its index is the
    // position given to StartList.Add.
    if (vuskSheet1->SelectedIndex() >= 0)
        vuskSheet1->setSelectedIndex(vuskSheet1->SelectedIndex() - 1);
    ReportStartListSave(StartList.Add(path, vuskSheet1->SelectedIndex()));
    // The new entry has no flags, so the button texts stay as they are and need no collecting.
    RefreshMenuBar();
}

void SyncControl::StartRemove(bool deleteFile)
{
    const qint32 k = vuskSheet1->SelectedIndex();
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    if (Prompter::MsgBox(deleteFile ? T(3308) : T(3312),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         deleteFile ? T(3309) : T(3313)) != Prompter::Answer::Yes)
        return;
    if (deleteFile) {
        const QString file = CellText(row->Text(), 4);
        // Success is judged by whether the file still exists afterwards. An entry whose file was
        // already missing therefore passes the check and leaves the list.
        StdModul::DeleteFile(file);
        // An entry whose file is still there stays listed: removing it would hide a file the user wanted gone.
        if (StdModul::FileExists(file)) {
            Prompter::MsgBox(
                T(4003) + QStringLiteral(":\n") + file, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3309));
            return;
        }
    }
    // Row and entry are removed by the same index; taking out only one would make every later
    // command hit the wrong entry.
    vuskSheet1->RemoveItem(k);
    ReportStartListSave(StartList.Remove(k));
    CollectStartButtons();
}

void SyncControl::StartMove(qint16 offset)
{
    const qint32 k = vuskSheet1->SelectedIndex();
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    vuskSheet1->setRedraw(false);
    if (offset > 0) {
        // The copy goes in before the original is removed, which shifts the indexes. Moving row 2
        // down inserts at 4, and removing row 2 brings the copy to 3, which is k + 1.
        vuskSheet1->AddItem(row->Text(), row->Icon(), 0, false, k + 2, row->Tag);
        vuskSheet1->RemoveItem(k);
        vuskSheet1->setSelectedIndex(k + 1);
    } else {
        // Moving row 3 up inserts the copy at 2 and pushes the original to 4, hence the removal at
        // k + 1.
        vuskSheet1->AddItem(row->Text(), row->Icon(), 0, false, k - 1, row->Tag);
        vuskSheet1->RemoveItem(k + 1);
        vuskSheet1->setSelectedIndex(k - 1);
    }
    vuskSheet1->setRedraw(true);
    ReportStartListSave(StartList.Move(k, offset));
    CollectStartButtons();
}

void SyncControl::StartToggle(const QString& flag)
{
    const qint32 k = vuskSheet1->SelectedIndex();
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    row->Tag = row->Tag.contains(flag) ? withoutFlag(row->Tag, flag) : withFlag(row->Tag, flag);
    // The list flips the flag on its own instead of taking over the row's Tag, so both must agree
    // beforehand to agree afterwards.
    bool saved = StartList.ToogleFlag(k, flag);
    if (flag == QLatin1String("autostart")) {
        // One configuration at most is opened at start.
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow other = vuskSheet1->ListItems(i);
            // Rows without the flag must be skipped, since toggling would set it on them.
            if (i == k || !other->Tag.contains(flag))
                continue;
            other->Tag = withoutFlag(other->Tag, flag);
            // The call stands before saved, so an earlier failure cannot short-circuit it and
            // leave this entry's flag in the list.
            saved = StartList.ToogleFlag(i, flag) && saved;
        }
    }
    ReportStartListSave(saved);
    CollectStartButtons();
}

void SyncControl::CollectStartButtons()
{
    // Rebuilding from the rows, rather than patching the texts, also puts the buttons in the new
    // order after a move.
    DefaultMenuBarCaption.clear();
    DefaultMenuBarCommand.clear();
    for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
        const SheetRow row = vuskSheet1->ListItems(i);
        if (!row->Tag.contains(QStringLiteral("toolbar")))
            continue;
        if (!DefaultMenuBarCaption.isEmpty())
            DefaultMenuBarCaption += QLatin1Char(',');
        DefaultMenuBarCaption += QStringLiteral("right#") + CellText(row->Text(), 1);
        if (!DefaultMenuBarCommand.isEmpty())
            DefaultMenuBarCommand += QLatin1Char('|');
        DefaultMenuBarCommand += CellText(row->Text(), 4);
    }
    SetCommandBar(0);
}

void SyncControl::StartSetAction()
{
    const qint32 k = vuskSheet1->SelectedIndex();
    if (k < 1)
        return;
    const QString answer = Prompter::InputBox(T(3044) + QLatin1Char('\n') + T(3357), T(2040), StartList.GetAction(k));
    // A cancelled prompt and an emptied one look alike here, and both keep the present action. A
    // single "-" skips the name check below and is handed to SetAction as it is.
    if (answer.isEmpty())
        return;
    // The name goes into registry keys and command lines: one that could change them is refused.
    if (answer != QLatin1String("-") && !SyncStartList::ValidActionName(answer)) {
        Prompter::MsgBox(StdRes::TranslateLiteral(QStringLiteral("Ungültige Bezeichnung")) + QStringLiteral(": ") +
                             answer,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(2040));
        return;
    }
    ReportStartListSave(StartList.SetAction(k, answer));
}
