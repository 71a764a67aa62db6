// The file lists of a configuration: its item tree with a check box per item, alone or with the exchange
// folder's index merged in; the flat list of every file; the status cells of one row; and opening a
// folder row, which reads that folder from disk the first time.
#include "app/SyncControl.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"

namespace {

// Builds sheet rows from the document's items and later finds the item again through the row's
// TagObject. Each item row is added with a "..." row one indent deeper. OnListExpand swaps that
// row for the folder's children when the row is first opened, then lets RefreshRowStatus fill the
// status cells. View state 12 stands for a merged index: ShowFileList loads it, and
// RefreshRowStatus then also fills the action cell. The parsed flags are shared by the rows
// through m_rowFlags until their text changes.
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
        sheet.AddItem(item->ParameterFilename, item->Icon(), indent, false, pos, QString(), item->CheckState());
    // RefreshRowStatus and OnListExpand get the item back from here. The placeholder row carries
    // none, which makes RefreshRowStatus skip it.
    row->TagObject = item;
    // With pos 5 the item takes row 5, the placeholder row 6, and 7 is returned for the next item.
    // With -1 both rows are appended and -1 comes back, so a caller can pass the result on
    // unchanged.
    sheet.AddItem(QStringLiteral("..."), QString(), qint16(indent + 1), false, pos > 0 ? pos + 1 : -1);
    return pos > 0 ? pos + 2 : -1;
}

} // namespace

bool SyncControl::ShowFileList()
{
    SyncDocument& doc = Sync->Settings;
    StdModul::SetReadyCursor(false);
    Sync->RemoveIndex(doc);
    vuskSyncModule::SetDirectSyncSwitch(doc.IsDirectSync());
    if (m_viewState == 12) {
        SetCommandBar(1);
        SetView(QStringLiteral("Action"), 0, 100);
        LogRunHeader(T(3110));
        if (!Sync->ConnectAndLoad(QString(), QString(), false)) {
            StdModul::SetReadyCursor(true);
            return false;
        }
        // The merge below works on what ConnectAndLoad has already loaded, so the connection can
        // close first.
        Sync->Disconnect();
        Sync->MergeIndex(doc, false);
    }
    if (!flags().contains(QStringLiteral("noscanconfig"))) {
        if (m_viewState == 11) {
            SetView(QStringLiteral("Action"), 0, 100);
            LogRunHeader(T(3109));
        }
        // Nothing is scanned here: a folder is read when its row is opened.
        StdLog::WriteLog(T(3234), 2, StdLog::LogKind::Plain);
        StdLog::WriteLog(T(3232), 2, StdLog::LogKind::Plain);
    }
    SetView(QStringLiteral("Sync"), 2, 260);
    vuskSheet1->setRedraw(false);
    SetCommandBar(-1);
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextTop(item);) {
        addItemRows(*vuskSheet1, item, -1);
        if (item->Key == QLatin1String("Path"))
            Sync->StatusText(item->FullFilename());
    }
    Sync->StatusText(QString());
    vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
    return true;
}

void SyncControl::ShowIndexList()
{
    SyncDocument& doc = Sync->Settings;
    StdModul::SetReadyCursor(false);
    Sync->RemoveIndex(doc);
    SetCommandBar(1);
    SetView(QStringLiteral("Action"), 0, 100);
    LogRunHeader(T(3114));
    if (!Sync->ConnectAndLoad(QString(), QString(), false)) {
        StdModul::SetReadyCursor(true);
        return;
    }
    Sync->Disconnect();
    Sync->MergeIndex(doc, false);
    SetView(QStringLiteral("Sync"), 2, 100);
    vuskSheet1->setRedraw(false);
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        if (item->Icon() != QLatin1String("path"))
            vuskSheet1->AddItem(item->FullFilename(), item->Icon());
    }
    vuskSheet1->setRedraw(true);
    // The index was merged only to be listed. ShowFileList, in contrast, leaves it merged, because
    // its rows are compared with it when they are opened.
    Sync->RemoveIndex(doc);
    StdModul::SetReadyCursor(true);
}

void SyncControl::RefreshRowStatus(qint32 row)
{
    const SheetRow line = vuskSheet1->ListItems(row);
    if (!line)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    if (!item || item->Key == QLatin1String("Path") || item->Key == QLatin1String("PathExclude"))
        return;
    SyncDocument& doc = Sync->Settings;
    const QString flagsText = doc.flags + QStringLiteral(" preview");
    // Opening a folder refreshes many rows in turn, so the flags are parsed again only when their
    // text differs from the cached one.
    if (!m_rowFlags || flagsText != m_rowFlagsText) {
        m_rowFlags = std::make_shared<vuskSync_Flags>();
        m_rowFlags->setFlags(flagsText);
        m_rowFlagsText = flagsText;
    }
    // A copy, so that indexloaded is set for this row's run and does not stay in the shared cache.
    vuskSync_Flags runFlags = *m_rowFlags;
    runFlags.indexloaded = m_viewState == 12;
    const QString record = item->SyncString();
    const QString dataFile =
        m_viewState == 12 ? StdModul::GetPropertyValue(record, QStringLiteral("DataFile")) : QString();
    const QString full = item->FullFilename();
    // Stays empty when the item's path uses a variable that is not defined here.
    const QString local = doc.IsDefinedVar(full) ? doc.ExtendFile(full, false) : QString();
    vuskSync_Action action;
    Sync->SetStatus(QString(), action, *item, dataFile, record, local, runFlags);
    item->status = action.status;
    line->SetSubText(3, action.StatusText());
    if (m_viewState == 12)
        line->SetSubText(4, action.ActionText);
    vuskSheet1->RefreshItem(row);
}

void SyncControl::OnListExpand(qint32 row)
{
    const SheetRow line = vuskSheet1->ListItems(row);
    // Closing a row ends here too, since Expanded is then false.
    if (row <= 0 || !line || !line->Expanded)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    const qint16 depth = qint16(line->Indent + 1);
    StdModul::SetReadyCursor(false);
    if (vuskSheet1->HasUninitializedChilds(row)) {
        vuskSheet1->setRedraw(false);
        // addItemRows put the placeholder directly below its item, so it is the row at row + 1.
        vuskSheet1->RemoveItem(row + 1);
        // A file has no folder to read; its placeholder only goes.
        if (item && item->Icon() != QLatin1String("file")) {
            SyncDocument& doc = Sync->Settings;
            const QString full = item->FullFilename();
            Sync->ScanNewLocalPath(*item,
                                   StdModul::AddSeparator(doc.ExtendFile(full, true)),
                                   full,
                                   doc,
                                   false,
                                   item->Key == QLatin1String("PathExclude"),
                                   false);
            qint32 pos = row + 1;
            // Opening row 3 of 10 puts the children at 4, 6 and 8, each followed by its
            // placeholder. If row 3 is the last one, 4 lies past the end, so the first child is
            // appended and -1 carries on for the rest.
            for (vuskSync_ItemPtr child = item->FirstChild(); child; child = child->NextSibling())
                pos = addItemRows(*vuskSheet1, child, pos <= vuskSheet1->Count() ? pos : -1);
            Sync->StatusText(QString());
        }
        vuskSheet1->setRedraw(true);
    }
    // Runs at every opening, not just the first. For a row at indent 1 it refreshes the rows at
    // indent 2 that are not folders, passes over deeper ones, and stops at the first row at indent
    // 1 or less.
    for (qint32 i = row + 1; i <= vuskSheet1->Count(); ++i) {
        const SheetRow below = vuskSheet1->ListItems(i);
        if (below->Indent < depth)
            break;
        if (below->Indent == depth && below->Icon() != QLatin1String("path"))
            RefreshRowStatus(i);
    }
    StdModul::SetReadyCursor(true);
}
