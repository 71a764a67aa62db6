// The file lists of a configuration: its item tree with a check box per item, alone or with the exchange
// folder's index merged in; the flat list of every file; the status cells of one row; and opening a
// folder row, which reads that folder from disk the first time.
#include "app/SyncConfigurationViews.h"

#include "app/FolderFileStates.h"
#include "app/SyncControl.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "controls/sheet/vuskSheet.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <optional>
#include <utility>
#include <vector>

namespace {

// As the preview says it of a held file.
const QString kHeld = QStringLiteral("zurückgehalten, bis Sie es bestätigen");

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// The row of an item at pos (outside the rows: appended), followed by its placeholder; returns the
// position after the two.
qint32 addItemRows(vuskSheet& sheet, const vuskSync_ItemPtr& item, qint32 pos)
{
    const qint16 indent = item->Indent();
    const SheetRow row =
        sheet.AddItem(item->ParameterFilename(), item->Icon(), indent, false, pos, QString(), item->CheckState());
    row->TagObject = item;
    sheet.AddItem(QStringLiteral("..."), QString(), qint16(indent + 1), false, pos > 0 ? pos + 1 : -1);
    return pos > 0 ? pos + 2 : -1;
}

// The rows addItemRows adds for an item, made for one insertion of a folder's rows.
void appendItemRows(std::vector<SheetRow>& rows, const vuskSync_ItemPtr& item)
{
    const qint16 indent = item->Indent();
    const SheetRow row =
        vuskSheet::NewRow(item->ParameterFilename(), item->Icon(), indent, false, QString(), item->CheckState());
    row->TagObject = item;
    rows.push_back(row);
    rows.push_back(vuskSheet::NewRow(QStringLiteral("..."), QString(), qint16(indent + 1)));
}

} // namespace

SyncConfigurationViews::FolderPaths SyncConfigurationViews::folderPaths(const vuskSync_Item& item, const QString& full)
{
    // A file below the folder is named full + separator + its name, which keeps the folder's variable: its local
    // path is the folder's local path followed by the rest of the name, in the local form when the variable's
    // folder takes it. A name without a variable is its own local path.
    SyncDocument& doc = m_control.Sync->Settings;
    FolderPaths paths;
    paths.item = &item;
    paths.full = full;
    if (!full.startsWith(QLatin1Char('$'))) {
        paths.local = full;
        paths.known = true;
        return paths;
    }
    qsizetype separator = -1;
    for (qsizetype i = 1; i < full.size() && separator < 0; ++i) {
        if (full.at(i) == QLatin1Char('/') || full.at(i) == QLatin1Char('\\'))
            separator = i;
    }
    if (separator < 0)
        return paths;
    if (!doc.IsDefinedVar(full)) {
        paths.known = true;
        return paths;
    }
    paths.local = doc.ExtendFile(full, false);
    const QString probe = doc.ExtendFile(full + QLatin1Char('\\'), false);
    if (probe == paths.local + QLatin1Char('/'))
        paths.localForm = true;
    else if (probe != paths.local + QLatin1Char('\\'))
        return paths;
    paths.defined = true;
    paths.known = true;
    return paths;
}

bool SyncConfigurationViews::ShowFileList()
{
    SyncDocument& doc = m_control.Sync->Settings;
    StdModul::SetReadyCursor(false);
    m_control.Sync->RemoveIndex(doc);
    vuskSyncModule::SetDirectSyncSwitch(doc.IsDirectSync());
    if (m_control.m_viewState == SyncView::IndexedFileList) {
        m_control.SetCommandBar(1);
        m_control.SetView(QStringLiteral("Action"), 0, 100);
        m_control.LogRunHeader(T(3110));
        if (!m_control.Sync->ConnectAndLoad(QString(), QString(), false)) {
            StdModul::SetReadyCursor(true);
            return false;
        }
        m_control.Sync->Disconnect();
        m_control.Sync->MergeIndex(doc, false);
    }
    if (!m_control.flags().contains(QStringLiteral("noscanconfig"))) {
        if (m_control.m_viewState == SyncView::FileList) {
            m_control.SetView(QStringLiteral("Action"), 0, 100);
            m_control.LogRunHeader(T(3109));
        }
        // Nothing is scanned here: a folder is read when its row is opened.
        StdLog::WriteLog(T(3234), 2, StdLog::LogKind::Plain);
        StdLog::WriteLog(T(3232), 2, StdLog::LogKind::Plain);
    }
    m_control.SetView(QStringLiteral("Sync"), 2, 260);
    m_control.vuskSheet1->setRedraw(false);
    m_control.SetCommandBar(-1);
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextTop(item);) {
        addItemRows(*m_control.vuskSheet1, item, -1);
        if (item->Key == QLatin1String("Path"))
            m_control.Sync->StatusText(item->FullFilename());
    }
    m_control.Sync->StatusText(QString());
    // A configured folder that holds held files says so before it is opened.
    if (!doc.FilesInDoubt.isEmpty()) {
        for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
            const SheetRow line = m_control.vuskSheet1->ListItems(i);
            const vuskSync_ItemPtr item = line ? line->TagObjectAs<vuskSync_Item>() : nullptr;
            if (item && item->Key == QLatin1String("Path"))
                RefreshRowStatus(i);
        }
    }
    m_control.vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
    return true;
}

void SyncConfigurationViews::ShowIndexList()
{
    SyncDocument& doc = m_control.Sync->Settings;
    StdModul::SetReadyCursor(false);
    m_control.Sync->RemoveIndex(doc);
    m_control.SetCommandBar(1);
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3114));
    if (!m_control.Sync->ConnectAndLoad(QString(), QString(), false)) {
        StdModul::SetReadyCursor(true);
        return;
    }
    m_control.Sync->Disconnect();
    m_control.Sync->MergeIndex(doc, false);
    m_control.SetView(QStringLiteral("Sync"), 2, 100);
    m_control.vuskSheet1->setRedraw(false);
    // The window answers between batches of rows; the half-built list is not painted meanwhile.
    qint32 added = 0;
    // The walk goes depth first: the folders above an item are on the stack with their names, so each name
    // is its folder's name and its own.
    std::vector<std::pair<const vuskSync_Item*, QString>> folders;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        const vuskSync_ItemPtr parent = item->Parent();
        while (!folders.empty() && folders.back().first != parent.get())
            folders.pop_back();
        const QString full = folders.empty() ? item->FullFilename() : item->FullFilenameBelow(folders.back().second);
        if (item->FirstChild())
            folders.emplace_back(item.get(), full);
        const QString icon = item->Icon();
        if (icon == QLatin1String("path"))
            continue;
        m_control.vuskSheet1->AddItem(full, icon);
        if (++added % 8192 == 0)
            QCoreApplication::processEvents();
    }
    m_control.vuskSheet1->setRedraw(true);
    m_control.Sync->RemoveIndex(doc);
    StdModul::SetReadyCursor(true);
}

void SyncConfigurationViews::RefreshRowStatus(qint32 row)
{
    RefreshRowStatus(row, nullptr);
}

void SyncConfigurationViews::RefreshRowStatus(qint32 row, const FolderPaths* folder)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (!line)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    if (!item || item->Key == QLatin1String("PathExclude"))
        return;
    // A folder tells how many of its files a run holds back, a file that it is held.
    const qint32 held = HeldBelow(*item);
    if (item->Key == QLatin1String("Path")) {
        if (held > 0) {
            line->SetSubText(3, QString::number(held) + QStringLiteral(" Dateien ") + kHeld);
            m_control.vuskSheet1->RefreshItem(row);
        }
        return;
    }
    SyncDocument& doc = m_control.Sync->Settings;
    if (!m_rowFlags || doc.flags != m_rowFlagsText) {
        m_rowFlags = std::make_shared<vuskSync_Flags>();
        m_rowFlags->setFlags(doc.flags + QStringLiteral(" preview"));
        m_rowFlagsText = doc.flags;
    }
    vuskSync_Flags runFlags = *m_rowFlags;
    runFlags.indexloaded = m_control.m_viewState == SyncView::IndexedFileList;
    const QString dataFile = m_control.m_viewState == SyncView::IndexedFileList && item->SyncData
                                 ? item->SyncData->GetItemValue(QStringLiteral("DataFile"))
                                 : QString();
    if (folder && item->Parent().get() != folder->item)
        folder = nullptr;
    QString local;
    const QString full = folder ? item->FullFilenameBelow(folder->full) : item->FullFilename();
    if (folder && folder->known && full.size() > folder->full.size() && full.startsWith(folder->full)) {
        if (folder->defined) {
            const QString rest = full.sliced(folder->full.size());
            local = folder->local + (folder->localForm ? StdModul::LocalPath(rest) : rest);
        }
    } else if (doc.IsDefinedVar(full)) {
        local = doc.ExtendFile(full, false);
    }
    vuskSync_Action action;
    m_control.Sync->ShowStatus(action, *item, dataFile, local, runFlags, folder ? folder->files : nullptr);
    item->status = action.status;
    line->SetSubText(3, held > 0 ? kHeld : action.StatusText());
    if (m_control.m_viewState == SyncView::IndexedFileList)
        line->SetSubText(4, held > 0 ? T(Text::NoAction) : action.ActionText);
    m_control.vuskSheet1->RefreshItem(row);
}

qint32 SyncConfigurationViews::HeldBelow(const vuskSync_Item& item)
{
    const QString& noted = m_control.Sync->Settings.FilesInDoubt;
    if (noted.isEmpty())
        return 0;
    if (noted != m_heldText) {
        m_heldText = noted;
        m_held = FileDoubts::Read(noted);
    }
    const auto isHeld = [this](const vuskSync_Item& file) {
        const FileDoubts::Doubt* doubt = file.HasParameterID() ? m_held.Of(file.ParameterID()) : nullptr;
        return doubt && (doubt->kinds & FileDoubts::Held);
    };
    if (!item.FirstChild())
        return isHeld(item) ? 1 : 0;
    qint32 count = 0;
    for (vuskSync_ItemPtr child = item.FirstChild(); child; child = child->NextSibling())
        count += HeldBelow(*child);
    return count;
}

void SyncConfigurationViews::OnListExpand(qint32 row)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (row <= 0 || !line || !line->Expanded)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    const qint16 depth = qint16(line->Indent + 1);
    StdModul::SetReadyCursor(false);
    QString full;
    if (m_control.vuskSheet1->HasUninitializedChilds(row)) {
        m_control.vuskSheet1->setRedraw(false);
        m_control.vuskSheet1->RemoveItem(row + 1);
        // A file has no folder to read; its placeholder only goes.
        if (item && item->Icon() != QLatin1String("file")) {
            SyncDocument& doc = m_control.Sync->Settings;
            full = item->FullFilename();
            // "Expand all" opens folder after folder: their paths are not printed one by one.
            m_control.ThrottleStatus(true);
            const auto unthrottle = qScopeGuard([this] { m_control.ThrottleStatus(false); });
            m_control.Sync->ScanNewLocalPath(*item,
                                             StdModul::AddSeparator(doc.ExtendFile(full, true)),
                                             full,
                                             doc,
                                             false,
                                             item->Key == QLatin1String("PathExclude"),
                                             false);
            std::vector<SheetRow> rows;
            for (vuskSync_ItemPtr child = item->FirstChild(); child; child = child->NextSibling())
                appendItemRows(rows, child);
            m_control.vuskSheet1->InsertRows(rows, row + 1);
            m_control.Sync->StatusText(QString());
        }
        m_control.vuskSheet1->setRedraw(true);
    }
    // The rows below a folder item share its local path; other rows (a file's) are placed one by one.
    std::optional<FolderPaths> folder;
    std::optional<FolderFileStates> files;
    if (item && item->Parent()) {
        folder = folderPaths(*item, full.isEmpty() ? item->FullFilename() : full);
        SyncLocalConnector* engineFiles = m_control.Sync->connectorLocal();
        if (folder->defined && folder->localForm && engineFiles) {
            files.emplace(folder->local, *engineFiles);
            folder->files = &*files;
        }
    }
    for (qint32 i = row + 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow below = m_control.vuskSheet1->ListItems(i);
        if (below->Indent < depth)
            break;
        if (below->Indent == depth)
            RefreshRowStatus(i, folder ? &*folder : nullptr);
    }
    StdModul::SetReadyCursor(true);
}
