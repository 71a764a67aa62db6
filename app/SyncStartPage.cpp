// The start page: one row per start-list entry, the command-bar buttons of the flagged entries, and the
// commands of its popup menu, which change the rows and the start list in step.
#include "app/SyncStartPage.h"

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

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// The trim also covers the first flag: with empty flags the join gives " toolbar", which is stored
// as "toolbar".
QString withFlag(const QString& flags, const QString& flag)
{
    return QString(flags + QLatin1Char(' ') + flag).trimmed();
}

// Takes its own copy of flags, because replace() changes the string in place. Taking "toolbar" out
// of "toolbar autostart" leaves " autostart", and the trim removes the leading space. The match is
// a case-sensitive substring match, so no flag name may be contained in another.
QString withoutFlag(QString flags, const QString& flag)
{
    return flags.replace(flag, QString(), Qt::CaseSensitive).trimmed();
}

} // namespace

// First of three steps that Show runs in order: this one, StartViewAdd once per start-list entry,
// then StartViewReady. It turns the sheet's redraw off, and StartViewReady has to follow to turn
// it on again.
void SyncStartPage::StartViewInit()
{
    m_control.Sync->Settings.Name.clear();
    m_control.RefreshMenuBar();
    m_control.SetView(QStringLiteral("Start"), 1, 100);
    m_control.vuskSheet1->setRedraw(false);
}

// Adds one row whose text has four tab-separated cells: name, type, schedule and full path. Other
// methods read cell 1 as the button caption and cell 4 as the file, so this order must stay. An
// empty path gives a blank row and returns before the file and button handling.
void SyncStartPage::StartViewAdd(const QString& path, const QString& flags, qint32& pos)
{
    if (path.isEmpty()) {
        m_control.vuskSheet1->AddItem(QString(), QString(), 0, false, pos, flags);
        return;
    }
    // The start list may hold a shortened path (see StartInsert). From here on the expanded one is
    // used for the file check, the header, cell 4 and the button's command.
    const QString full = StdModul::CombinePath(vuskSyncModule::DataFolder(), vuskSyncModule::ExtendConfigPath(path));
    QString name;
    QString flagsShown = flags;
    if (StdModul::FileExists(full)) {
        QString type;
        QString schedule;
        vuskSyncModule::ReadSyncHeader(full, name, type, schedule);
        m_control.vuskSheet1->AddItem(name + QLatin1Char('\t') + type + QLatin1Char('\t') + schedule +
                                          QLatin1Char('\t') + full,
                                      QStringLiteral("download"),
                                      0,
                                      false,
                                      pos,
                                      flags);
    } else {
        // A missing file still gets a row, so that the user can see and remove the entry. Its text
        // is "? path", two empty cells and the path again, which keeps the path in cell 4.
        m_control.vuskSheet1->AddItem(
            QStringLiteral("? ") + full + QStringLiteral("\t\t\t") + full, QStringLiteral("error"), 0, false, pos);
        // Without a readable header there is no name for a caption, so clearing the flags keeps
        // this entry out of the command bar.
        flagsShown.clear();
    }
    // Caption and command are parallel lists, the first split by commas and the second by "|".
    // Entries A and B give "right#A,right#B" and "pathA|pathB", so both must grow together and in
    // the same order. CollectStartButtons builds the same format from the rows.
    if (flagsShown.contains(QStringLiteral("toolbar"))) {
        if (!m_control.DefaultMenuBarCaption.isEmpty())
            m_control.DefaultMenuBarCaption += QLatin1Char(',');
        m_control.DefaultMenuBarCaption += QStringLiteral("right#") + name;
        if (!m_control.DefaultMenuBarCommand.isEmpty())
            m_control.DefaultMenuBarCommand += QLatin1Char('|');
        m_control.DefaultMenuBarCommand += full;
    }
}

void SyncStartPage::StartViewReady()
{
    m_control.vuskSheet1->setRedraw(true);
    m_control.RefreshMenuBar();
}

void SyncStartPage::Show()
{
    StdModul::SetReadyCursor(false);
    StartViewInit();
    m_control.SetNavigationBar(0, false, 0);
    // StartViewAdd appends to these two strings, so they must be empty before the loop or the
    // buttons of an earlier call would appear again.
    m_control.DefaultMenuBarCaption.clear();
    m_control.DefaultMenuBarCommand.clear();
    // Start-list entries and sheet rows both count from 1 and are filled in the same order. The
    // commands rely on this when they use a row's index as the entry's index.
    for (qint32 i = 1; i <= m_control.StartList.Count(); ++i) {
        // StartViewAdd takes the position by reference, so it needs a variable. -1 lies outside
        // the rows and therefore appends.
        qint32 append = -1;
        StartViewAdd(m_control.StartList.Item(i, QStringLiteral("DataFile")),
                     m_control.StartList.Item(i, QStringLiteral("DataFlag")),
                     append);
    }
    StartViewReady();
    // The caption names no configuration once the page shows.
    QString title = QStringLiteral("Tandrel");
    Q_EMIT m_control.SetTitle(title);
    StdModul::SetReadyCursor(true);
}

// ---- The start page's popup menu and its commands.

void SyncStartPage::ContextMenu()
{
    SyncMenus& menus = m_control.m_menus;
    const SheetRow row = m_control.vuskSheet1->Selected();
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    // The row test is part of this condition, so the checks below can read row->Tag behind "one
    // &&" without touching a null row.
    const bool one = m_control.vuskSheet1->SelectedCount() == 1 && row;
    // A blank row has no file behind it. It can still be removed and moved, but opening, deleting,
    // flagging and setting an action need a row with text.
    const bool named = one && !row->Text().isEmpty();
    const auto set = [](QAction* entry, bool enabled) { entry->setEnabled(enabled); };
    set(menus.menu_start_open, named);
    set(menus.menu_start_remove, one);
    set(menus.menu_start_delete, named);
    set(menus.menu_start_up, one && k > 1);
    set(menus.menu_start_down, one && k < m_control.vuskSheet1->Count());
    set(menus.menu_start_btn, named);
    set(menus.menu_start_action, named);
    set(menus.menu_start_select, named);
    menus.menu_start_btn->setChecked(one && row->Tag.contains(QStringLiteral("toolbar"), Qt::CaseInsensitive));
    menus.menu_start_select->setChecked(one && row->Tag.contains(QStringLiteral("autostart"), Qt::CaseInsensitive));
    m_control.ShowPopupAtCursor(menus.menu_start);
}

SyncStartPage::SyncStartPage(SyncControl& control)
    : SyncViews(control)
{
    SyncMenus& menus = m_control.m_menus;
    // The handlers capture this and look up the selection when they run, so they act on the row
    // selected at that moment and not on one remembered from setup.
    const auto on = [&menus](QAction* entry, auto handler) { menus.setHandler(entry, handler); };
    on(menus.menu_start_open, [this] {
        if (const SheetRow row = m_control.vuskSheet1->Selected())
            m_control.OpenFolder(SyncControl::CellText(row->Text(), 4), false);
    });
    on(menus.menu_start_insertsync, [this] { StartInsert(true); });
    on(menus.menu_start_insertemtpy, [this] { StartInsert(false); });
    on(menus.menu_start_remove, [this] { StartRemove(false); });
    on(menus.menu_start_delete, [this] { StartRemove(true); });
    on(menus.menu_start_up, [this] { StartMove(-1); });
    on(menus.menu_start_down, [this] { StartMove(1); });
    on(menus.menu_start_btn, [this] { StartToggle(QStringLiteral("toolbar")); });
    on(menus.menu_start_select, [this] { StartToggle(QStringLiteral("autostart")); });
    on(menus.menu_start_action, [this] { StartSetAction(); });
    on(menus.menu_open_selected, [this] {
        if (const SheetRow row = m_control.vuskSheet1->Selected())
            m_control.OpenFolder(SyncControl::CellText(row->Text(), 4), false);
    });
    on(menus.menu_open_file, [this] { m_control.OpenConfigurationFile(); });
}

// Receives the result of a start-list change. The callers have changed the rows by then, and
// nothing here takes that back when saving failed.
void SyncStartPage::ReportStartListSave(bool saved)
{
    if (!saved)
        Prompter::MsgBox(StdRes::TranslateLiteral(QStringLiteral("Die Startliste konnte nicht gespeichert werden")) +
                             QStringLiteral(":\n") + m_control.StartList.LastError(),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation);
}

// With file true the user picks a configuration; with false the path stays empty, which
// StartViewAdd turns into a blank row. Cancelling the dialog leaves rows and list untouched.
void SyncStartPage::StartInsert(bool file)
{
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    QString path;
    if (file) {
        QString folder = StdModul::RemoveSeparator(vuskSyncModule::DataFolderWithId());
        const QString chosen =
            StdDialoge::OpenFileDialog(m_control.window(),
                                       T(3310),
                                       folder,
                                       QString(),
                                       T(3311) + QStringLiteral("|*.sync|") + T(3238) + QStringLiteral("|*.*"),
                                       QStringLiteral("sync"));
        if (chosen.isEmpty())
            return;
        // The list gets the compact form; StartViewAdd runs it through ExtendConfigPath before
        // using it.
        path = vuskSyncModule::CompactConfigPath(StdModul::AddSeparator(folder) + chosen);
    }
    qint32 pos = k;
    StartViewAdd(path, QString(), pos);
    if (m_control.vuskSheet1->SelectedIndex() >= 0)
        m_control.vuskSheet1->setSelectedIndex(m_control.vuskSheet1->SelectedIndex() - 1);
    // The list entry goes to the index that is selected now, so the selection has to be settled
    // before this call.
    ReportStartListSave(m_control.StartList.Add(path, m_control.vuskSheet1->SelectedIndex()));
    m_control.RefreshMenuBar();
}

void SyncStartPage::StartRemove(bool deleteFile)
{
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    // The question names the file it deletes: the row's name may be that of another file.
    const QString file = SyncControl::CellText(row->Text(), 4);
    if (Prompter::MsgBox(deleteFile ? T(3308) + QStringLiteral("\n\n") + file : T(3312),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         deleteFile ? T(3309) : T(3313),
                         2) != Prompter::Answer::Yes)
        return;
    if (deleteFile) {
        // An entry whose file is still there stays listed: removing it would hide a file the user wanted gone.
        if (!StdModul::DeleteFile(file)) {
            Prompter::MsgBox(
                T(4003) + QStringLiteral(":\n") + file, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3309));
            return;
        }
    }
    m_control.vuskSheet1->RemoveItem(k);
    ReportStartListSave(m_control.StartList.Remove(k));
    // The removed row may have had a button, so the bar is rebuilt after the row is gone.
    CollectStartButtons();
}

// Moves a row by inserting a copy and removing the original, then applies the same move to the
// start list. The bounds are not checked here: ContextMenu enables up for k > 1 and down for k
// below the row count.
void SyncStartPage::StartMove(qint16 offset)
{
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    m_control.vuskSheet1->setRedraw(false);
    if (offset > 0) {
        // The copy goes in before the original is removed, so the target is one further than it
        // seems. Moving row 2 down inserts at 4; removing row 2 then shifts the copy to 3, which
        // is k + 1.
        m_control.vuskSheet1->AddItem(row->Text(), row->Icon(), 0, false, k + 2, row->Tag);
        m_control.vuskSheet1->RemoveItem(k);
        m_control.vuskSheet1->setSelectedIndex(k + 1);
    } else {
        // Moving row 3 up inserts the copy at 2 and pushes the original to 4, hence the removal at
        // k + 1. The copy stays at k - 1.
        m_control.vuskSheet1->AddItem(row->Text(), row->Icon(), 0, false, k - 1, row->Tag);
        m_control.vuskSheet1->RemoveItem(k + 1);
        m_control.vuskSheet1->setSelectedIndex(k - 1);
    }
    m_control.vuskSheet1->setRedraw(true);
    ReportStartListSave(m_control.StartList.Move(k, offset));
    CollectStartButtons();
}

void SyncStartPage::StartToggle(const QString& flag)
{
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    // Adding "autostart" to "toolbar" gives "toolbar autostart", and a second call gives "toolbar"
    // again. The start list is toggled separately by the next call.
    row->Tag = row->Tag.contains(flag) ? withoutFlag(row->Tag, flag) : withFlag(row->Tag, flag);
    bool saved = m_control.StartList.ToogleFlag(k, flag);
    if (flag == QLatin1String("autostart")) {
        // One configuration at most is opened at start.
        for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
            const SheetRow other = m_control.vuskSheet1->ListItems(i);
            if (i == k || !other->Tag.contains(flag))
                continue;
            other->Tag = withoutFlag(other->Tag, flag);
            // The toggle stands left of && so that it runs even when an earlier save failed;
            // swapped, the remaining entries would keep their flag in the list. One failure is
            // enough to make saved false.
            saved = m_control.StartList.ToogleFlag(i, flag) && saved;
        }
    }
    ReportStartListSave(saved);
    CollectStartButtons();
}

// Rebuilds the button lists from the rows instead of patching them, so the buttons follow the row
// order after a move, removal or toggle. Call it after the rows have changed.
void SyncStartPage::CollectStartButtons()
{
    m_control.DefaultMenuBarCaption.clear();
    m_control.DefaultMenuBarCommand.clear();
    for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow row = m_control.vuskSheet1->ListItems(i);
        if (!row->Tag.contains(QStringLiteral("toolbar")))
            continue;
        if (!m_control.DefaultMenuBarCaption.isEmpty())
            m_control.DefaultMenuBarCaption += QLatin1Char(',');
        m_control.DefaultMenuBarCaption += QStringLiteral("right#") + SyncControl::CellText(row->Text(), 1);
        if (!m_control.DefaultMenuBarCommand.isEmpty())
            m_control.DefaultMenuBarCommand += QLatin1Char('|');
        m_control.DefaultMenuBarCommand += SyncControl::CellText(row->Text(), 4);
    }
    m_control.SetCommandBar(0);
}

void SyncStartPage::StartSetAction()
{
    const qint32 k = m_control.vuskSheet1->SelectedIndex();
    // Rows count from 1, so a smaller index means that none is selected.
    if (k < 1)
        return;
    const QString answer =
        Prompter::InputBox(T(3044) + QLatin1Char('\n') + T(3357), T(2040), m_control.StartList.GetAction(k));
    // An empty answer changes nothing and keeps the current action. The answer "-" skips the name
    // check below and is passed to SetAction as it is.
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
    ReportStartListSave(m_control.StartList.SetAction(k, answer));
}
