// What the list's mouse events do beyond the start page: the column layout, the right click's menus of
// the backup sets and of a file, and drag and drop out of a document folder and into the list.
#include "app/SyncConfigurationViews.h"
#include "app/SyncControl.h"
#include "app/SyncVersionViews.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSync_Item.h"
#include "dialogs/SyncKeywordDialog.h"
#include "dialogs/SyncRelativ.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

} // namespace

void SyncControl::OnListSetColumnWidth()
{
    // The one-column views ("") have no layout to keep.
    QString* stored = LayoutOf(m_listKind);
    if (!stored)
        return;
    // A column fitted to the window stays the one that grows, unless the user gave it a width.
    const qsizetype growing = stored->split(QLatin1Char(',')).indexOf(QStringLiteral("*"));
    QStringList widths = RemoveTextFromColumn(vuskSheet1->Columns()).split(QLatin1Char(','));
    if (growing >= 0 && growing < widths.size() && widths.at(growing) == QString::number(m_fittedWidth))
        widths[growing] = QStringLiteral("*");
    *stored = widths.join(QLatin1Char(','));
}

// ---- Dragging a record of a document folder out.

void SyncControl::OnListDragCheck(const SheetRow& row, qint16& dragtype)
{
    dragtype = Sync->Settings.IsFolder() && row && !row->Tag.isEmpty() ? 16 : 0;
    // A new drag: its record is fetched when a target first asks for the file.
    m_dragDownloaded = false;
    m_dragFile.clear();
}

void SyncControl::OnListDragRequest(QMimeData* mime, qint16 format)
{
    if (!Sync->Settings.IsFolder())
        return;
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    QString id = row->Tag;
    StdModul::GetToken(id, QStringLiteral(":"));
    const QString name = CellText(row->Text(), 1);
    if (format == 15) {
        // One download (and one view counted) per drag, however often the target asks.
        if (!m_dragDownloaded) {
            m_dragDownloaded = true;
            m_dragFile = vuskSyncModule::NewTempFile(name, QString());
            QString file = m_dragFile;
            Sync->Brannock(QStringLiteral("download"), file, id);
        }
        if (QFileInfo::exists(m_dragFile))
            mime->setUrls({QUrl::fromLocalFile(m_dragFile)});
    } else if (format == 1) {
        mime->setText(name);
    }
}

// ---- Dropping texts and files on the list.

void SyncControl::OnListDropEnabled(bool files, qint32& dropeffect) const
{
    const SyncDocument& doc = Sync->Settings;
    const bool takes = doc.IsFolder() || (files && (doc.IsSync() || doc.IsBackup()) &&
                                          GroupOf(m_viewState) == SyncViewGroup::Configuration);
    dropeffect = takes ? 1 : 0;
}

void SyncControl::OnListDropText(const QString& txt)
{
    if (!Sync->Settings.IsFolder()) {
        Prompter::MsgBox(txt, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(4014));
        return;
    }
    QString text = txt;
    QString id;
    Sync->Brannock(QStringLiteral("uploadtxt"), text, id);
    RunConfiguration(true, QString());
}

void SyncControl::OnListDropFile(const QString& files)
{
    QString rest = files;
    while (!rest.isEmpty()) {
        QString name = StdModul::GetLine(rest);
        if (name.isEmpty())
            continue;
        const SyncDocument& doc = Sync->Settings;
        if (doc.IsFolder()) {
            QString id;
            Sync->Brannock(QStringLiteral("upload"), name, id);
            RunConfiguration(true, QString());
        } else if ((doc.IsSync() || doc.IsBackup()) && GroupOf(m_viewState) == SyncViewGroup::Configuration) {
            // On the page the page itself shows the new item; in a file list its rows do.
            const bool page = m_viewState == SyncView::ConfigPage;
            m_configuration->AddConfigItem(
                StdModul::PathExists(name) ? QStringLiteral("Path") : QStringLiteral("File"), name, !page);
            if (page)
                m_configuration->ShowConfigurationPage();
        } else {
            Prompter::MsgBox(name, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(4014));
        }
    }
}

// ---- Keywords of records.

void SyncControl::EditKeywords()
{
    QStringList known;
    QStringList sets;
    QStringList ids;
    const SheetRow current = vuskSheet1->Selected();
    for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
        const SheetRow row = vuskSheet1->ListItems(i);
        QStringList keys = row->GetSubText(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& key : keys)
            key = key.trimmed();
        known << keys;
        if (row->Selected || (row == current && vuskSheet1->SelectedCount() == 0)) {
            QString id = row->Tag;
            StdModul::GetToken(id, QStringLiteral(":"));
            ids << id;
            sets << keys.join(QLatin1Char(','));
        }
    }
    if (ids.isEmpty())
        return;
    known.removeDuplicates();
    SyncKeywordDialog dialog(known, sets, this);
    dialog.exec();
    if (dialog.Tag != QLatin1String("*"))
        return;
    QString lines;
    for (qsizetype i = 0; i < ids.size(); ++i)
        lines += ids.at(i) + QLatin1Char('\t') + dialog.Sets.at(i) + QLatin1Char('\n');
    QString none;
    Sync->Brannock(QStringLiteral("keywords"), lines, none);
    RunConfiguration(true, QString());
}

bool SyncControl::ChooseItemToAdd(const QString& key, QString& name, QString& variable)
{
    SyncRelativ form(window());
    form.Sync = &Sync->Settings;
    form.Init(key, name);
    form.exec();
    if (form.Tag != QLatin1String("*"))
        return false;
    name = form.LabelResult->text();
    variable = form.LabelVarResult->text();
    return true;
}
