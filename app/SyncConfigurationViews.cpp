// The file lists of a configuration: its item tree with a check box per item, alone or with the exchange
// folder's index merged in; the flat list of every file; the status cells of one row; and opening a
// folder row, which reads that folder from disk the first time.
#include "app/SyncConfigurationViews.h"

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

#include <QCoreApplication>

namespace {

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

} // namespace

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
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        const QString icon = item->Icon();
        if (icon == QLatin1String("path"))
            continue;
        m_control.vuskSheet1->AddItem(item->FullFilename(), icon);
        if (++added % 8192 == 0)
            QCoreApplication::processEvents();
    }
    m_control.vuskSheet1->setRedraw(true);
    m_control.Sync->RemoveIndex(doc);
    StdModul::SetReadyCursor(true);
}

void SyncConfigurationViews::RefreshRowStatus(qint32 row)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (!line)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    if (!item || item->Key == QLatin1String("Path") || item->Key == QLatin1String("PathExclude"))
        return;
    SyncDocument& doc = m_control.Sync->Settings;
    const QString flagsText = doc.flags + QStringLiteral(" preview");
    if (!m_rowFlags || flagsText != m_rowFlagsText) {
        m_rowFlags = std::make_shared<vuskSync_Flags>();
        m_rowFlags->setFlags(flagsText);
        m_rowFlagsText = flagsText;
    }
    vuskSync_Flags runFlags = *m_rowFlags;
    runFlags.indexloaded = m_control.m_viewState == SyncView::IndexedFileList;
    const QString dataFile = m_control.m_viewState == SyncView::IndexedFileList && item->SyncData
                                 ? item->SyncData->GetItemValue(QStringLiteral("DataFile"))
                                 : QString();
    const QString full = item->FullFilename();
    const QString local = doc.IsDefinedVar(full) ? doc.ExtendFile(full, false) : QString();
    vuskSync_Action action;
    m_control.Sync->ShowStatus(action, *item, dataFile, local, runFlags);
    item->status = action.status;
    line->SetSubText(3, action.StatusText());
    if (m_control.m_viewState == SyncView::IndexedFileList)
        line->SetSubText(4, action.ActionText);
    m_control.vuskSheet1->RefreshItem(row);
}

void SyncConfigurationViews::OnListExpand(qint32 row)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (row <= 0 || !line || !line->Expanded)
        return;
    const vuskSync_ItemPtr item = line->TagObjectAs<vuskSync_Item>();
    const qint16 depth = qint16(line->Indent + 1);
    StdModul::SetReadyCursor(false);
    if (m_control.vuskSheet1->HasUninitializedChilds(row)) {
        m_control.vuskSheet1->setRedraw(false);
        m_control.vuskSheet1->RemoveItem(row + 1);
        // A file has no folder to read; its placeholder only goes.
        if (item && item->Icon() != QLatin1String("file")) {
            SyncDocument& doc = m_control.Sync->Settings;
            const QString full = item->FullFilename();
            m_control.Sync->ScanNewLocalPath(*item,
                                             StdModul::AddSeparator(doc.ExtendFile(full, true)),
                                             full,
                                             doc,
                                             false,
                                             item->Key == QLatin1String("PathExclude"),
                                             false);
            qint32 pos = row + 1;
            for (vuskSync_ItemPtr child = item->FirstChild(); child; child = child->NextSibling())
                pos = addItemRows(*m_control.vuskSheet1, child, pos <= m_control.vuskSheet1->Count() ? pos : -1);
            m_control.Sync->StatusText(QString());
        }
        m_control.vuskSheet1->setRedraw(true);
    }
    for (qint32 i = row + 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow below = m_control.vuskSheet1->ListItems(i);
        if (below->Indent < depth)
            break;
        if (below->Indent == depth && below->Icon() != QLatin1String("path"))
            RefreshRowStatus(i);
    }
    StdModul::SetReadyCursor(true);
}
