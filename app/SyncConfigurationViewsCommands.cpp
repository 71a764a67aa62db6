// The commands on files of the open configuration from the file lists: the file menu (difference, this file
// alone, fetch a copy), the delete menu's entries that need no change of the item tree, and "Cross-Check".
#include "app/SyncConfigurationViews.h"

#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSync_Item.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

bool askDelete(qint16 question)
{
    // A question whose "Ja" deletes has "Nein" as its default: an Enter by habit deletes nothing.
    return Prompter::MsgBox(T(question), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(2017), 2) ==
           Prompter::Answer::Yes;
}

} // namespace

// ---- The file menu.

void SyncConfigurationViews::ShowDifference()
{
    const qint32 current = m_control.vuskSheet1->SelectedIndex();
    if (current <= 0)
        return;
    if (!StdModul::FileExists(m_control.m_diffPgm)) {
        Prompter::MsgBox(T(4033) + QStringLiteral(":\n") + m_control.m_diffPgm,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         T(2011));
        return;
    }
    StdModul::SetReadyCursor(false);
    const QString local = m_control.Sync->Settings.ExtendFile(m_control.vuskSheet1->GetFullText(current), true);
    // A copy of its own per look, so two files of one name never share it.
    QString copy = vuskSyncModule::DifferenceCopyName(local);
    QString id = m_popupTag;
    m_control.Sync->Brannock(QStringLiteral("downloaddiff"), copy, id);
    StdModul::SetReadyCursor(true);
    // Only a copy that arrived is compared; the engine has told about a failed download.
    if (!QFile::exists(copy))
        return;
    QString error;
    if (!vuskSyncModule::StartDifferenceProgram(m_control.m_diffPgm, local, copy, &error))
        Prompter::MsgBox(error, Prompter::Buttons::Ok, Prompter::Icon::Critical, T(2011));
}

void SyncConfigurationViews::SyncThisFileOnly()
{
    const qint32 current = m_control.vuskSheet1->SelectedIndex();
    if (current <= 0)
        return;
    // The run picks its items by the names the configuration gives them ("$Docs/a.txt").
    const QString file = RowPath(current);
    // The run frame of every run: "Abbrechen" alone on the bar, so no other command starts meanwhile.
    const SyncControl::BarContent barBefore = m_control.CurrentCommandBar();
    m_control.Sync->setCancel(false);
    m_control.SetCommandBar(1);
    m_control.ResetRunProgress();
    m_control.m_runResultSeen = false;
    m_control.m_runLastError.clear();
    m_control.m_resultRow.reset();
    m_control.m_holdResult = true;
    m_control.m_heldResult.clear();
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3173));
    m_control.Sync->Pellvar(QString(), file);
    m_control.finishRun();
    m_control.SaveAfterRun();
    m_control.WriteHeldResult();
    if (m_control.m_cancelState > 0) {
        m_control.RestoreCommandBar(barBefore);
        m_control.m_cancelState = 0;
    }
    m_control.vuskMenuBar2->Refresh();
    SyncModuleExe::RestartForUpdate();
}

void SyncConfigurationViews::DownloadThisFile()
{
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    QString folder = QDir::currentPath() + QLatin1Char('/');
    const QString chosen = StdDialoge::SaveFileDialog(m_control.window(),
                                                      T(2032),
                                                      folder,
                                                      StdModul::FileName(row->GetSubText(1)),
                                                      T(3238) + QStringLiteral("|*.*"),
                                                      QStringLiteral("txt"));
    if (chosen.isEmpty())
        return;
    QString file = StdModul::AddSeparator(folder) + chosen;
    QString id = m_popupTag;
    m_control.Sync->Brannock(QStringLiteral("downloadunzip"), file, id);
}

// ---- The delete menu.

void SyncConfigurationViews::DeleteMarkedInSyncFolder()
{
    if (!askDelete(3059))
        return;
    StdModul::SetReadyCursor(false);
    if (!m_control.Sync->ConnectAndLoad(QString(), QString(), true)) {
        StdModul::SetReadyCursor(true);
        Prompter::MsgBox(m_control.Sync->LastError, Prompter::Buttons::Ok, Prompter::Icon::Critical, T(2017));
        return;
    }
    // The records go from the loaded index first; the rows show it only once the index without them is
    // saved. A failed save gives the items their record links back and leaves every row as it was.
    struct Dropped
    {
        SheetRow row;
        vuskSync_ItemPtr item;
        vuskSync_DataItemPtr record;
        bool onlyThere;
    };
    QList<Dropped> dropped;
    QList<vuskSync_Item*> items;
    for (const SheetRow& row : m_control.MarkedRows(SyncControl::MarkedScope::RowsAndSubtrees)) {
        const auto item = row->TagObjectAs<vuskSync_Item>();
        if (!item)
            continue;
        dropped.append({row, item, item->SyncData, item->status == 15});
        items.append(item.get());
    }
    m_control.Sync->DeleteItemInSyncFolder(items);
    if (!m_control.Sync->SaveAndDisconnect(true)) {
        for (const Dropped& d : std::as_const(dropped))
            d.item->SyncData = d.record;
        StdModul::SetReadyCursor(true);
        ReportIndexNotSaved();
        return;
    }
    for (const Dropped& d : std::as_const(dropped)) {
        const qint32 at = m_control.vuskSheet1->GetPosition(d.row.get());
        if (at <= 0)
            continue;
        if (d.onlyThere)
            m_control.vuskSheet1->RemoveItem(at);
        else
            RefreshRowStatus(at);
    }
    m_control.vuskSheet1->Refresh();
    StdModul::SetReadyCursor(true);
}

void SyncConfigurationViews::ReportIndexNotSaved()
{
    Prompter::MsgBox(QStringLiteral("Der Index des Sync-Verzeichnisses konnte nicht gespeichert werden, im "
                                    "Sync-Verzeichnis wurde nichts gelöscht:\n") +
                         m_control.Sync->LastError,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Critical,
                     T(2017));
}

void SyncConfigurationViews::DeleteMarkedLocally()
{
    if (!askDelete(3060))
        return;
    StdModul::SetReadyCursor(false);
    QStringList left;
    m_control.ForEachMarkedRow(SyncControl::MarkedScope::RowsAndSubtrees, [&](qint32 i, const SheetRow& row) {
        if (row->Icon() == QLatin1String("path") || row->Text() == QLatin1String("...") ||
            !row->TagObjectAs<vuskSync_Item>())
            return;
        QString file = m_control.Sync->Settings.ExtendFile(m_control.vuskSheet1->GetFullText(i), true);
        if (StdModul::FileExists(file) && !StdModul::DeleteFile(file))
            left << file;
        RefreshRowStatus(i);
    });
    m_control.vuskSheet1->Refresh();
    StdModul::SetReadyCursor(true);
    ReportNotDeleted(left);
}

void SyncConfigurationViews::ReportNotDeleted(const QStringList& files)
{
    if (!files.isEmpty())
        Prompter::MsgBox(T(4003) + QStringLiteral(":\n") + files.join(u'\n'),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         T(2017));
}

void SyncConfigurationViews::RemoveAllFromSyncList()
{
    if (!askDelete(3037))
        return;
    m_control.Sync->Settings.ClearItems();
    if (!m_control.SaveConfiguration())
        m_control.ReloadConfiguration();
    m_control.DoCommand(SyncCommand::Refresh);
}

void SyncConfigurationViews::ClearRecordLinks()
{
    m_control.vuskSheet1->setRedraw(false);
    for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
        if (const auto item = m_control.vuskSheet1->ListItems(i)->TagObjectAs<vuskSync_Item>()) {
            item->SyncData.reset();
            RefreshRowStatus(i);
        }
    }
    m_control.vuskSheet1->setRedraw(true);
}

void SyncConfigurationViews::DeleteAllInSyncFolder()
{
    if (!askDelete(3036))
        return;
    StdModul::SetReadyCursor(false);
    // The rows lose their records only when the records are gone.
    m_control.m_runLastError.clear();
    const bool deleted = m_control.Sync->DeleteAllItemsInSyncFolder();
    if (deleted)
        ClearRecordLinks();
    QString empty;
    Q_EMIT m_control.ShowMessage(empty);
    StdModul::SetReadyCursor(true);
    if (!deleted)
        ReportNothingDeleted();
    else
        ReportLeftBehind();
}

void SyncConfigurationViews::ReportLeftBehind()
{
    if (m_control.Sync->LastError.isEmpty())
        return;
    Prompter::MsgBox(QStringLiteral("Nicht alles im Sync-Verzeichnis wurde gelöscht:\n") + m_control.Sync->LastError,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Critical,
                     T(2017));
}

void SyncConfigurationViews::ReportNothingDeleted()
{
    // The engine's last error row says why; a lock refused leaves the engine's own text empty.
    const QString reason = m_control.m_runLastError.isEmpty() ? m_control.Sync->LastError : m_control.m_runLastError;
    Prompter::MsgBox(QStringLiteral("Im Sync-Verzeichnis wurde nichts gelöscht:\n") + reason,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Critical,
                     T(2017));
}

void SyncConfigurationViews::DeleteAllInSyncFolderAndList()
{
    if (!askDelete(3247))
        return;
    StdModul::SetReadyCursor(false);
    m_control.LogRunHeader(m_control.m_menus.menu_del_allall->text());
    m_control.vuskSheet1->setRedraw(false);
    m_control.Sync->Settings.ClearItems();
    // Nothing is deleted for a list that still names the files.
    bool deleted = true;
    const bool ran = m_control.SaveConfiguration();
    if (ran) {
        m_control.m_runLastError.clear();
        deleted = m_control.Sync->DeleteAllItemsInSyncFolder();
        if (deleted)
            ClearRecordLinks();
    } else {
        m_control.ReloadConfiguration();
    }
    m_control.vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
    if (!deleted)
        ReportNothingDeleted();
    else if (ran)
        ReportLeftBehind();
    m_control.DoCommand(SyncCommand::Refresh);
}

// ---- Cross-Check.

// Invariant of the deletion: a file goes only while this computer holds the folder's lock, after every
// index document of the folder has been read again, and only when no record of any of them names it with
// exactly its name. A file another computer uploads meanwhile has its record by then (or waits for the
// lock); "Data.zip" beside an indexed "data.zip" is a file of its own.
void SyncConfigurationViews::CrossCheck()
{
    StdModul::SetReadyCursor(false);
    m_control.SetView(QString(), 0, 100);
    const QStringList orphans = m_control.Sync->CrossCheck();
    StdModul::SetReadyCursor(true);
    if (orphans.isEmpty())
        return;
    if (Prompter::MsgBox(T(3343), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3344), 2) !=
        Prompter::Answer::Yes)
        return;

    StdModul::SetReadyCursor(false);
    const QString folder = vuskSyncModule::IndexFolder(m_control.Sync->folder());
    if (!m_control.Sync->ConnectLoadVersions(QString(), true, false)) {
        StdModul::SetReadyCursor(true);
        return;
    }
    const QString indexName = StdModul::FileName(SyncModuleExe::IndexUrl(m_control.Sync->folder()));
    const QSet<QString> lowerOrphans(orphans.cbegin(), orphans.cend());
    QSet<QString> named;
    bool readable = true;
    QStringList candidates;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(indexName, Qt::CaseInsensitive)) {
            QString text;
            if (!TextFile::read(dir.filePath(name), text)) {
                readable = false;
                continue;
            }
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
                const QString dataFile = StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
                if (!dataFile.isEmpty())
                    named.insert(dataFile);
            }
        } else if (lowerOrphans.contains(name.toLower())) {
            candidates << name;
        }
    }
    if (!readable)
        m_control.Sync_ListError(T(3344) + QStringLiteral(": ") + folder +
                                 QStringLiteral(": Index nicht lesbar, nichts gelöscht"));
    for (const QString& name : std::as_const(candidates)) {
        if (!readable || named.contains(name))
            continue;
        QString path = dir.filePath(name);
        StdModul::DeleteFile(path);
        if (QFile::exists(path))
            m_control.Sync_ListError(path + QStringLiteral(": nicht gelöscht"));
        else
            m_control.Sync_ListAction(QStringLiteral("ok"), path + QStringLiteral(": gelöscht"));
    }
    if (!m_control.Sync->SaveUnlockDisconnectVersions(QString()))
        m_control.NoteCommandFailure(m_control.Sync->LastError);
    StdModul::SetReadyCursor(true);
}

void SyncConfigurationViews::ConnectFileMenus()
{
    SyncMenus& menus = m_control.m_menus;
    const auto on = [&menus](QAction* entry, auto handler) { menus.setHandler(entry, handler); };
    on(menus.menu_diff, [this] { ShowDifference(); });
    on(menus.menu_sync_thisfileonly, [this] { SyncThisFileOnly(); });
    on(menus.menu_download, [this] { DownloadThisFile(); });
    // The four entries that take the marked rows out of the list: question, then the removal.
    const auto removeMarked = [this](qint16 question, bool deleteLocal, bool deleteSync) {
        if (askDelete(question))
            RemoveSelectedItems(deleteLocal, deleteSync);
    };
    on(menus.menu_del_nn, [removeMarked] { removeMarked(3126, false, false); });
    on(menus.menu_del_nj, [removeMarked] { removeMarked(3123, false, true); });
    on(menus.menu_del_jn, [removeMarked] { removeMarked(3124, true, false); });
    on(menus.menu_del_jj, [removeMarked] { removeMarked(3125, true, true); });
    on(menus.menu_infos, [this] {
        if (const qint32 row = m_control.vuskSheet1->SelectedIndex(); row > 0)
            ItemProperties(row, false);
    });
    on(menus.menu_del_sync, [this] { DeleteMarkedInSyncFolder(); });
    on(menus.menu_del_local, [this] { DeleteMarkedLocally(); });
    on(menus.menu_del_all, [this] { RemoveAllFromSyncList(); });
    on(menus.menu_del_syncall, [this] { DeleteAllInSyncFolder(); });
    on(menus.menu_del_allall, [this] { DeleteAllInSyncFolderAndList(); });
    on(menus.menu_crosscheck, [this] { CrossCheck(); });
}
