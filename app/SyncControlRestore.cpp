// The version views: the backup sets of a configuration, the file tree of one set with its ticks, the
// restore of a whole set or of chosen files, and deleting, expiring, renaming and exporting sets.
#include "app/SyncControl.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModulePrompts.h"
#include "core/vuskSyncModuleSettings.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

const QString Placeholder = QStringLiteral("...");

} // namespace

// ---- The set list.

void SyncControl::ShowBackupSets()
{
    SetView(QStringLiteral("Restore"), 2, 100);
    LogRunHeader(T(3164));
    vuskSheet1->setRedraw(false);
    Sync->ListVersions();
    if (vuskSheet1->Count() == 1) {
        const SheetRow row = vuskSheet1->ListItems(1);
        // A single row that is not a set is a message: it reads across a plain list.
        bool message = false;
        if (row->Icon() == QLatin1String("error")) {
            vuskSheet1->setFlags(QString());
            message = true;
        } else if (CellText(row->Text(), 2).isEmpty()) {
            vuskSheet1->setFlags(QStringLiteral("singleselect scrollforward alwaysselect"));
            message = true;
        }
        if (message) {
            m_listKind.clear();
            vuskSheet1->setColumns(QStringLiteral(":*"));
        }
    }
    if (vuskSheet1->Count() > 0)
        vuskSheet1->setSelectedIndex(vuskSheet1->Count());
    vuskSheet1->setRedraw(true);
}

// ---- The file tree of a set.

QString SyncControl::BackupRowPath(qint32 row) const
{
    QStringList parts;
    qint16 indent = std::numeric_limits<qint16>::max();
    for (qint32 i = row; i >= 1 && indent > 0; --i) {
        const SheetRow r = vuskSheet1->ListItems(i);
        if (r->Indent < indent) {
            parts.prepend(r->GetSubText(1));
            indent = r->Indent;
        }
    }
    if (parts.isEmpty())
        return {};
    // The tree splits a folder at both separators; a drive ("C:") or a share joins its parts with "\", a
    // path of this system starts at "/" and joins with "/", as the set's records write them.
    if (parts.first() == QLatin1String("/")) {
        parts.removeFirst();
        return QLatin1Char('/') + parts.join(QLatin1Char('/'));
    }
    const bool windows = parts.first().endsWith(QLatin1Char(':')) || parts.first().isEmpty();
    return parts.join(windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

void SyncControl::ExpandBackupFolder(qint32 row)
{
    if (row <= 0 || row >= vuskSheet1->Count())
        return;
    vuskSheet1->setRedraw(false);
    if (vuskSheet1->ListItems(row + 1)->Text() == Placeholder) {
        StdModul::SetReadyCursor(false);
        const QString path = BackupRowPath(row);
        const SheetRow folder = vuskSheet1->ListItems(row);
        vuskSheet1->RemoveItem(row + 1);
        qint32 position = row + 1;
        while (position <= vuskSheet1->Count() && vuskSheet1->ListItems(position)->Indent > folder->Indent)
            ++position;
        m_insertPosition = position;
        // A ticked folder's files come ticked, an empty one's empty; a grey folder is only partly ticked
        // by the rows the user chose, so its newly shown files are not.
        m_insertCheckState = folder->CheckState == 2 ? qint16(2) : qint16(1);
        Sync->BrowseFiles(path, qint16(folder->Indent + 1));
        m_insertPosition = -1;
        StdModul::SetReadyCursor(true);
    }
    vuskSheet1->setRedraw(true);
}

void SyncControl::ExpandTickedFolders()
{
    // The count grows while folders are filled.
    for (qint32 i = 1; i < vuskSheet1->Count(); ++i) {
        if (vuskSheet1->ListItems(i + 1)->Text() == Placeholder && vuskSheet1->ListItems(i)->CheckState == 2)
            ExpandBackupFolder(i);
    }
}

// ---- Restoring.

void SyncControl::PreviewSetRestore(const QString& target)
{
    m_restoreTarget = target;
    const SheetRow selected = vuskSheet1->Selected();
    m_selectedVersion = selected ? selected->Tag : QString();
    SetView(QStringLiteral("Sync"), 0, 100);
    LogRunHeader(T(3162));
    Sync->ScanNewLocalFiles(Sync->Settings);
    Sync->Restore(m_selectedVersion, QStringLiteral("preview scanadd readonly"), m_restoreTarget);
    m_viewState = SyncView::SetRestorePreview;
    SetCommandBar(-1);
}

void SyncControl::RunFileRestore(const QString& list)
{
    SetView(QStringLiteral("Action"), 0, 100);
    LogRunHeader(T(3160));
    Sync->RestoreFiles(list);
    Sync_StatusText(QString());
    m_viewState = SyncView::RestoreRun;
    SetCommandBar(-1);
}

void SyncControl::RestoreFromMenu(bool otherFolder)
{
    QString folder;
    if (otherFolder) {
        folder = vuskSyncModule::SelectPath(this, T(2037), vuskSyncModule::TempPath());
        if (folder.isEmpty())
            return;
    }
    StdModul::SetReadyCursor(false);
    // Into another folder every file goes directly below it; a second file of the same name gets a name
    // of its own there instead of replacing the first.
    QSet<QString> taken;
    QStringList renamed;
    const auto targetIn = [&](const QString& file) {
        const QString wanted = StdModul::AddSeparator(folder) + StdModul::FileName(file);
        QString target = wanted;
        for (int n = 1; taken.contains(target) || (n > 1 && StdModul::FileExists(target)); ++n) {
            const QString name = StdModul::FileName(file);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const qsizetype stem = dot > 0 ? dot : name.size();
            target = StdModul::AddSeparator(folder) + name.left(stem) + QLatin1Char('_') + QString::number(n) +
                     name.mid(stem);
        }
        taken.insert(target);
        if (target != wanted)
            renamed << file + QStringLiteral(" -> ") + target;
        return target;
    };

    SyncDocument& doc = Sync->Settings;
    if (m_viewState == SyncView::SwitchFileVersions) {
        const SheetRow row = vuskSheet1->Selected();
        if (row) {
            m_selectedVersion = row->Tag;
            const QString date = row->GetSubText(3);
            const QString file = StdParameter::GetParameter(QStringLiteral("restorefile"));
            if (Sync->ConnectAndLoad(QString(), m_selectedVersion, false)) {
                Sync->Disconnect();
                const QString record = Sync->Find(QStringLiteral("Text"), doc.CompactFile(file));
                const QString dataFile = StdModul::GetPropertyValue(record, QStringLiteral("DataFile"));
                const QString target = otherFolder ? targetIn(file) : file;
                RunFileRestore(dataFile + QLatin1Char('|') + target + QLatin1Char('|') + date + QLatin1Char('\n'));
            }
        }
    } else if (m_restoreMenuTag != QLatin1String("1")) {
        PreviewSetRestore(folder);
    } else {
        ExpandTickedFolders();
        QString lines;
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow row = vuskSheet1->ListItems(i);
            if (row->Icon() != QLatin1String("file") || row->CheckState != 2)
                continue;
            const QString path = BackupRowPath(i);
            const QString target = otherFolder ? targetIn(path) : doc.ExtendFile(path, true);
            lines += row->Tag + QLatin1Char('|') + target + QLatin1Char('|') + row->GetSubText(3) + QLatin1Char('\n');
        }
        RunFileRestore(lines);
    }
    for (const QString& line : std::as_const(renamed))
        Sync_ListWarning(QStringLiteral("Name schon vergeben, gespeichert unter neuem Namen: ") + line);
    StdModul::SetReadyCursor(true);
}

// ---- The set menus.

void SyncControl::DeleteSelectedSets()
{
    if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3122)) != Prompter::Answer::Yes)
        return;
    // Each set goes with the one after it in the list, which takes over what only the deleted set held.
    QString pairs;
    ForEachMarkedRow(MarkedScope::Rows, [&](qint32 i, const SheetRow& row) {
        const QString next = i < vuskSheet1->Count() ? vuskSheet1->ListItems(i + 1)->Tag : QString();
        pairs += row->Tag + QLatin1Char(',') + next + QLatin1Char('\n');
    });
    SetCommandBar(2);
    SetView(QStringLiteral("Action"), 0, 100);
    LogRunHeader(T(3166));
    Sync->DeleteVersions(pairs);
    m_viewState = SyncView::RestoreRun;
    SetCommandBar(-1);
}

void SyncControl::DeleteExpiredSets()
{
    if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3027)) == Prompter::Answer::Yes)
        RemoveExpiredBackups();
}

void SyncControl::ToggleNeverExpires()
{
    QAction* entry = m_menus.menu_restoreexpiresnever;
    // The entry's tick was set when the menu opened; a click turns it over (Qt has turned it already).
    const bool never = entry->isChecked();
    QString tags;
    ForEachMarkedRow(MarkedScope::Rows, [&tags](qint32, const SheetRow& row) { tags += row->Tag + QLatin1Char(','); });
    Sync->VersionSetExpiration(tags, never);
    ShowBackupSets();
}

void SyncControl::ExportSet()
{
    if (vuskSheet1->SelectedCount() != 1 || !vuskSheet1->Selected()) {
        Prompter::MsgBox(T(3378), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3379));
        return;
    }
    const QString folder = vuskSyncModule::SelectPath(this, T(2037), vuskSyncModule::TempPath());
    if (folder.isEmpty())
        return;
    // The set's index arrives as "index.dat", the name of a configuration folder's start list, too.
    const QString index = StdModul::AddSeparator(folder) + QStringLiteral("index.dat");
    if (StdModul::FileExists(index) &&
        Prompter::MsgBox(index + QStringLiteral("\n\nDie Datei gibt es schon. Ersetzen?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         T(3379)) != Prompter::Answer::Yes)
        return;
    const QString set = vuskSheet1->Selected()->Tag;
    SetCommandBar(2);
    SetView(QStringLiteral("Action"), 0, 100);
    LogRunHeader(T(3380));
    Sync->Export(set, folder);
    m_viewState = SyncView::RestoreRun;
    SetCommandBar(-1);
}

void SyncControl::RenameSet()
{
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    const QString title = Prompter::InputBox(T(3044), row->Tag, row->GetSubText(1));
    if (title.isEmpty())
        return;
    row->SetSubText(1, title);
    vuskSheet1->Refresh();
    Sync->VersionSetTitle(row->Tag, title);
}

void SyncControl::ConnectRestoreMenus()
{
    const auto on = [this](QAction* entry, auto handler) { m_menus.setHandler(entry, handler); };
    on(m_menus.menu_restore_orig, [this] { RestoreFromMenu(false); });
    on(m_menus.menu_restore_relocate, [this] { RestoreFromMenu(true); });
    on(m_menus.menu_restoredelselected, [this] { DeleteSelectedSets(); });
    on(m_menus.menu_restoredelexpired, [this] { DeleteExpiredSets(); });
    on(m_menus.menu_restoreexpiresnever, [this] { ToggleNeverExpires(); });
    on(m_menus.menu_restoreexport, [this] { ExportSet(); });
    on(m_menus.menu_restorerename, [this] { RenameSet(); });
}
