// The commands on files of the open configuration from the file lists: the file menu (difference, this file
// alone, fetch a copy), the delete menu's entries that need no change of the item tree, and "Cross-Check".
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
    return Prompter::MsgBox(T(question), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(2017)) ==
           Prompter::Answer::Yes;
}

} // namespace

// ---- The file menu.

void SyncControl::ShowDifference()
{
    const qint32 current = vuskSheet1->SelectedIndex();
    if (current <= 0)
        return;
    if (!StdModul::FileExists(m_diffPgm)) {
        Prompter::MsgBox(
            T(4033) + QStringLiteral(":\n") + m_diffPgm, Prompter::Buttons::Ok, Prompter::Icon::Critical, T(2011));
        return;
    }
    StdModul::SetReadyCursor(false);
    const QString local = Sync->Settings.ExtendFile(vuskSheet1->GetFullText(current), true);
    // A copy of its own per look, so two files of one name never share it.
    QString copy = vuskSyncModule::DifferenceCopyName(local);
    QString id = PopupTag();
    Sync->Brannock(QStringLiteral("downloaddiff"), copy, id);
    StdModul::SetReadyCursor(true);
    // Only a copy that arrived is compared; the engine has told about a failed download.
    if (!QFile::exists(copy))
        return;
    QString error;
    if (!vuskSyncModule::StartDifferenceProgram(m_diffPgm, local, copy, &error))
        Prompter::MsgBox(error, Prompter::Buttons::Ok, Prompter::Icon::Critical, T(2011));
}

void SyncControl::SyncThisFileOnly()
{
    const qint32 current = vuskSheet1->SelectedIndex();
    if (current <= 0)
        return;
    // The run picks its items by the names the configuration gives them ("$Docs/a.txt").
    const QString file = RowPath(current);
    // The run frame of every run: "Abbrechen" alone on the bar, so no other command starts meanwhile.
    const QString barBefore = vuskMenuBar1->Menu();
    SetCommandBar(1);
    ResetRunProgress();
    m_runResultSeen = false;
    m_runLastError.clear();
    SetView(QStringLiteral("Action"), 0, 100);
    LogRunHeader(T(3173));
    Sync->Pellvar(QString(), file);
    finishRun();
    SaveAfterRun();
    if (m_cancelState > 0) {
        vuskMenuBar1->setMenu(barBefore);
        vuskMenuBar1->Refresh();
        m_cancelState = 0;
    }
    vuskMenuBar2->Refresh();
    SyncModuleExe::RestartForUpdate();
}

void SyncControl::DownloadThisFile()
{
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    QString folder = QDir::currentPath() + QLatin1Char('/');
    const QString chosen = StdDialoge::SaveFileDialog(window(),
                                                      T(2032),
                                                      folder,
                                                      StdModul::FileName(row->GetSubText(1)),
                                                      T(3238) + QStringLiteral("|*.*"),
                                                      QStringLiteral("txt"));
    if (chosen.isEmpty())
        return;
    QString file = StdModul::AddSeparator(folder) + chosen;
    QString id = PopupTag();
    Sync->Brannock(QStringLiteral("downloadunzip"), file, id);
}

// ---- The delete menu.

void SyncControl::DeleteMarkedInSyncFolder()
{
    if (!askDelete(3059))
        return;
    StdModul::SetReadyCursor(false);
    if (!Sync->ConnectAndLoad(QString(), QString(), true)) {
        StdModul::SetReadyCursor(true);
        Prompter::MsgBox(Sync->LastError, Prompter::Buttons::Ok, Prompter::Icon::Critical, T(2017));
        return;
    }
    // Rows go while the walk runs: the rows are taken by their items first.
    QList<SheetRow> rows;
    qint32 marked = 0;
    qint16 folderIndent = -1;
    ResetSelectedRows(marked, folderIndent);
    while (NextSelectedRow(marked, folderIndent))
        rows << vuskSheet1->ListItems(marked);
    for (const SheetRow& row : std::as_const(rows)) {
        const auto item = row->TagObjectAs<vuskSync_Item>();
        if (!item)
            continue;
        const bool onlyThere = item->status == 15;
        Sync->DeleteItemInSyncFolder(*item);
        const qint32 at = vuskSheet1->GetPosition(row.get());
        if (at <= 0)
            continue;
        if (onlyThere)
            vuskSheet1->RemoveItem(at);
        else
            RefreshRowStatus(at);
    }
    Sync->SaveAndDisconnect(true);
    vuskSheet1->Refresh();
    StdModul::SetReadyCursor(true);
}

void SyncControl::DeleteMarkedLocally()
{
    if (!askDelete(3060))
        return;
    StdModul::SetReadyCursor(false);
    qint32 i = 0;
    qint16 folderIndent = -1;
    ResetSelectedRows(i, folderIndent);
    while (NextSelectedRow(i, folderIndent)) {
        const SheetRow row = vuskSheet1->ListItems(i);
        if (row->Icon() == QLatin1String("path") || row->Text() == QLatin1String("...") ||
            !row->TagObjectAs<vuskSync_Item>())
            continue;
        QString file = Sync->Settings.ExtendFile(vuskSheet1->GetFullText(i), true);
        StdModul::DeleteFile(file);
        RefreshRowStatus(i);
    }
    vuskSheet1->Refresh();
    StdModul::SetReadyCursor(true);
}

void SyncControl::RemoveAllFromSyncList()
{
    if (!askDelete(3037))
        return;
    Sync->Settings.ClearItems();
    if (!SaveConfiguration())
        ReloadConfiguration();
    DoCommand(T(3030), 0, 0, 0);
}

void SyncControl::ClearRecordLinks()
{
    vuskSheet1->setRedraw(false);
    for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
        if (const auto item = vuskSheet1->ListItems(i)->TagObjectAs<vuskSync_Item>()) {
            item->SyncData.reset();
            RefreshRowStatus(i);
        }
    }
    vuskSheet1->setRedraw(true);
}

void SyncControl::DeleteAllInSyncFolder()
{
    if (!askDelete(3036))
        return;
    StdModul::SetReadyCursor(false);
    Sync->DeleteAllItemsInSyncFolder();
    ClearRecordLinks();
    QString empty;
    Q_EMIT ShowMessage(empty);
    StdModul::SetReadyCursor(true);
}

void SyncControl::DeleteAllInSyncFolderAndList()
{
    if (!askDelete(3247))
        return;
    StdModul::SetReadyCursor(false);
    LogRunHeader(MenuEntry(QStringLiteral("menu_del_allall"))->text());
    vuskSheet1->setRedraw(false);
    Sync->Settings.ClearItems();
    // Nothing is deleted for a list that still names the files.
    if (SaveConfiguration()) {
        Sync->DeleteAllItemsInSyncFolder();
        ClearRecordLinks();
    } else {
        ReloadConfiguration();
    }
    vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
    DoCommand(T(3030), 0, 0, 0);
}

// ---- Cross-Check.

// Invariant of the deletion: a file goes only while this computer holds the folder's lock, after every
// index document of the folder has been read again, and only when no record of any of them names it with
// exactly its name. A file another computer uploads meanwhile has its record by then (or waits for the
// lock); "Data.zip" beside an indexed "data.zip" is a file of its own.
void SyncControl::CrossCheck()
{
    StdModul::SetReadyCursor(false);
    SetView(QString(), 0, 100);
    const QStringList orphans = Sync->CrossCheck();
    StdModul::SetReadyCursor(true);
    if (orphans.isEmpty())
        return;
    if (Prompter::MsgBox(T(3343), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3344)) != Prompter::Answer::Yes)
        return;

    StdModul::SetReadyCursor(false);
    const QString folder = vuskSyncModule::IndexFolder(Sync->folder());
    if (!Sync->ConnectLoadVersions(QString(), true, false)) {
        StdModul::SetReadyCursor(true);
        return;
    }
    const QString indexName = StdModul::FileName(SyncModuleExe::IndexUrl(Sync->folder()));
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
        Sync_ListError(T(3344) + QStringLiteral(": ") + folder +
                       QStringLiteral(": Index nicht lesbar, nichts gelöscht"));
    for (const QString& name : std::as_const(candidates)) {
        if (!readable || named.contains(name))
            continue;
        QString path = dir.filePath(name);
        StdModul::DeleteFile(path);
        if (QFile::exists(path))
            Sync_ListError(path + QStringLiteral(": nicht gelöscht"));
        else
            Sync_ListAction(QStringLiteral("ok"), path + QStringLiteral(": gelöscht"));
    }
    Sync->SaveUnlockDisconnectVersions(QString());
    StdModul::SetReadyCursor(true);
}

void SyncControl::ConnectFileMenus()
{
    const auto on = [this](const char* name, auto handler) {
        connect(MenuEntry(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("menu_diff", [this] { ShowDifference(); });
    on("menu_sync_thisfileonly", [this] { SyncThisFileOnly(); });
    on("menu_download", [this] { DownloadThisFile(); });
    // The four entries that take the marked rows out of the list: question, then the removal.
    const auto removeMarked = [this](qint16 question, bool deleteLocal, bool deleteSync) {
        if (askDelete(question))
            RemoveSelectedItems(deleteLocal, deleteSync);
    };
    on("menu_del_nn", [removeMarked] { removeMarked(3126, false, false); });
    on("menu_del_nj", [removeMarked] { removeMarked(3123, false, true); });
    on("menu_del_jn", [removeMarked] { removeMarked(3124, true, false); });
    on("menu_del_jj", [removeMarked] { removeMarked(3125, true, true); });
    on("menu_infos", [this] {
        if (const qint32 row = vuskSheet1->SelectedIndex(); row > 0)
            ItemProperties(row, false);
    });
    on("menu_del_sync", [this] { DeleteMarkedInSyncFolder(); });
    on("menu_del_local", [this] { DeleteMarkedLocally(); });
    on("menu_del_all", [this] { RemoveAllFromSyncList(); });
    on("menu_del_syncall", [this] { DeleteAllInSyncFolder(); });
    on("menu_del_allall", [this] { DeleteAllInSyncFolderAndList(); });
    on("menu_crosscheck", [this] { CrossCheck(); });
}
