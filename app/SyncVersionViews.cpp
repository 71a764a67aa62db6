// The version views: the backup sets of a configuration, the file tree of one set with its ticks, the
// restore of a whole set or of chosen files, and deleting, expiring, renaming and exporting sets.
#include "app/SyncVersionViews.h"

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

// Text of the row that stands below a folder whose files are not loaded yet. ExpandBackupFolder
// and ExpandTickedFolders recognise an unfilled folder by comparing the next row with it.
const QString Placeholder = QStringLiteral("...");

} // namespace

// ---- The set list.

void SyncVersionViews::ShowBackupSets()
{
    m_control.SetView(QStringLiteral("Restore"), 2, 100);
    m_control.LogRunHeader(T(3164));
    m_control.vuskSheet1->setRedraw(false);
    m_control.Sync->ListVersions();
    if (m_control.vuskSheet1->Count() == 1) {
        const SheetRow row = m_control.vuskSheet1->ListItems(1);
        // A single row that is not a set is a message: it reads across a plain list.
        bool message = false;
        if (row->Icon() == QLatin1String("error")) {
            m_control.vuskSheet1->setFlags(QString());
            message = true;
        } else if (m_control.CellText(row->Text(), 2).isEmpty()) {
            m_control.vuskSheet1->setFlags(QStringLiteral("singleselect scrollforward alwaysselect"));
            message = true;
        }
        if (message) {
            m_control.m_listKind.clear();
            m_control.vuskSheet1->setColumns(QStringLiteral(":*"));
        }
    }
    // Rows count from 1, so Count() is the index of the last row; an empty list gets no selection.
    if (m_control.vuskSheet1->Count() > 0)
        m_control.vuskSheet1->setSelectedIndex(m_control.vuskSheet1->Count());
    m_control.vuskSheet1->setRedraw(true);
}

// ---- The file tree of a set.

QString SyncVersionViews::BackupRowPath(qint32 row) const
{
    // Walks upwards from the row and takes a row only if it is indented less than the last one
    // taken, which skips siblings and their contents. With "C:" at indent 0, "Docs" at 1, "a.txt"
    // and "b.txt" at 2, starting at "b.txt" takes "b.txt", passes over "a.txt", then takes "Docs"
    // and "C:", giving "C:\Docs\b.txt". Indent 0 ends the walk, and a row below 1 gives an empty
    // path.
    QStringList parts;
    qint16 indent = std::numeric_limits<qint16>::max();
    for (qint32 i = row; i >= 1 && indent > 0; --i) {
        const SheetRow r = m_control.vuskSheet1->ListItems(i);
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
        // The root's own "/" is dropped before joining, or the path would start with two: "/",
        // "home", "a" becomes "/home/a".
        parts.removeFirst();
        return QLatin1Char('/') + parts.join(QLatin1Char('/'));
    }
    const bool windows = parts.first().endsWith(QLatin1Char(':')) || parts.first().isEmpty();
    return parts.join(windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

void SyncVersionViews::ExpandBackupFolder(qint32 row)
{
    // The last row is refused as well, because the code below looks at row + 1.
    if (row <= 0 || row >= m_control.vuskSheet1->Count())
        return;
    m_control.vuskSheet1->setRedraw(false);
    if (m_control.vuskSheet1->ListItems(row + 1)->Text() == Placeholder) {
        StdModul::SetReadyCursor(false);
        const QString path = BackupRowPath(row);
        const SheetRow folder = m_control.vuskSheet1->ListItems(row);
        m_control.vuskSheet1->RemoveItem(row + 1);
        qint32 position = row + 1;
        // Subfolders may already follow the folder, so the new rows go behind everything indented
        // deeper than it. For a folder in row 3 at indent 1, with rows 4 and 5 at indent 2 and row
        // 6 back at indent 1, the position is 6.
        while (position <= m_control.vuskSheet1->Count() &&
               m_control.vuskSheet1->ListItems(position)->Indent > folder->Indent)
            ++position;
        m_control.m_insertPosition = position;
        // A ticked folder's files come ticked, an empty one's empty; a grey folder is only partly ticked
        // by the rows the user chose, so its newly shown files are not.
        m_control.m_insertCheckState = folder->CheckState == 2 ? qint16(2) : qint16(1);
        // BrowseFiles is given just the path and the indent; the place and the tick for the new
        // rows are left in the control's members, so both must be set before this call. The
        // position goes back to -1 right after, so that it does not outlast this folder.
        m_control.Sync->BrowseFiles(path, qint16(folder->Indent + 1));
        m_control.m_insertPosition = -1;
        StdModul::SetReadyCursor(true);
    }
    m_control.vuskSheet1->setRedraw(true);
}

// Files in a folder that was not opened have no rows, so code that collects ticked files must call
// this first. New rows are inserted below the folder at i, so the same forward pass still reaches
// them. Folders that are grey or not ticked keep their placeholder and contribute no unseen files.
void SyncVersionViews::ExpandTickedFolders()
{
    // The count grows while folders are filled.
    for (qint32 i = 1; i < m_control.vuskSheet1->Count(); ++i) {
        if (m_control.vuskSheet1->ListItems(i + 1)->Text() == Placeholder &&
            m_control.vuskSheet1->ListItems(i)->CheckState == 2)
            ExpandBackupFolder(i);
    }
}

// ---- Restoring.

void SyncVersionViews::PreviewSetRestore(const QString& target)
{
    m_restoreTarget = target;
    // The set is read from the selection before SetView leaves the list of sets. It is kept
    // together with the target because RestoreWholeSet later runs the real restore with exactly
    // these two values.
    const SheetRow selected = m_control.vuskSheet1->Selected();
    m_selectedVersion = selected ? selected->Tag : QString();
    m_control.SetView(QStringLiteral("Sync"), 0, 100);
    m_control.LogRunHeader(T(3162));
    m_control.Sync->ScanNewLocalFiles(m_control.Sync->Settings);
    m_control.Sync->Restore(m_selectedVersion, QStringLiteral("preview scanadd readonly"), m_restoreTarget);
    m_control.m_viewState = SyncView::SetRestorePreview;
    m_control.SetCommandBar(-1);
}

void SyncVersionViews::RunFileRestore(const QString& list)
{
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3160));
    m_control.Sync->RestoreFiles(list);
    m_control.Sync_StatusText(QString());
    m_control.m_viewState = SyncView::RestoreRun;
    m_control.SetCommandBar(-1);
}

// Serves both entries of the restore menu. The view and m_restoreMenuTag decide what is restored:
// the one file from the command line, a whole set by way of its preview, or the ticked files of
// the tree. An empty folder stands for the original places. Cancelling the folder choice returns
// before the busy cursor is set, so the cursor needs no reset there.
void SyncVersionViews::RestoreFromMenu(bool otherFolder)
{
    QString folder;
    if (otherFolder) {
        folder = vuskSyncModule::SelectPath(&m_control, T(2037), vuskSyncModule::TempPath());
        if (folder.isEmpty())
            return;
    }
    StdModul::SetReadyCursor(false);
    // Into another folder every file goes directly below it; a second file of the same name gets a name
    // of its own there instead of replacing the first.
    QSet<QString> taken;
    QStringList renamed;
    // Gives a file its path in the chosen folder and records it in taken, so the result depends on
    // the order of the calls. Renamed files are noted for the warnings at the end.
    const auto targetIn = [&](const QString& file) {
        const QString wanted = StdModul::AddSeparator(folder) + StdModul::FileName(file);
        QString target = wanted;
        // With "a\report.txt" and "b\report.txt", the first keeps "report.txt". The second finds
        // that name taken and tries "report_1.txt"; if that is taken or already on disk,
        // "report_2.txt" follows. The check on disk applies to the numbered names only: a file
        // already there under the wanted name does not lead to a new one.
        for (int n = 1; taken.contains(target) || (n > 1 && StdModul::FileExists(target)); ++n) {
            const QString name = StdModul::FileName(file);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar_1.gz".
            // A name without a dot, or with its only dot in front, counts as all stem: ".profile"
            // becomes ".profile_1".
            const qsizetype stem = dot > 0 ? dot : name.size();
            target = StdModul::AddSeparator(folder) + name.left(stem) + QLatin1Char('_') + QString::number(n) +
                     name.mid(stem);
        }
        taken.insert(target);
        if (target != wanted)
            renamed << file + QStringLiteral(" -> ") + target;
        return target;
    };

    SyncDocument& doc = m_control.Sync->Settings;
    if (m_control.m_viewState == SyncView::SwitchFileVersions) {
        const SheetRow row = m_control.vuskSheet1->Selected();
        if (row) {
            m_selectedVersion = row->Tag;
            const QString date = row->GetSubText(3);
            const QString file = StdParameter::GetParameter(QStringLiteral("restorefile"));
            // Find runs after Disconnect and so works on the records this call has loaded. If
            // loading fails, no restore starts and the view stays as it is.
            if (m_control.Sync->ConnectAndLoad(QString(), m_selectedVersion, false)) {
                m_control.Sync->Disconnect();
                const QString record = m_control.Sync->Find(QStringLiteral("Text"), doc.CompactFile(file));
                const QString dataFile = StdModul::GetPropertyValue(record, QStringLiteral("DataFile"));
                const QString target = otherFolder ? targetIn(file) : file;
                RunFileRestore(dataFile + QLatin1Char('|') + target + QLatin1Char('|') + date + QLatin1Char('\n'));
            }
        }
    } else if (m_restoreMenuTag != QLatin1String("1")) {
        // Nothing is written yet: this shows the preview, and RestoreWholeSet starts the restore
        // from there. The names made by targetIn play no part on this path.
        PreviewSetRestore(folder);
    } else {
        // Must come before the loop, since ticked folders that were not opened have no file rows
        // to collect.
        ExpandTickedFolders();
        QString lines;
        for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
            const SheetRow row = m_control.vuskSheet1->ListItems(i);
            if (row->Icon() != QLatin1String("file") || row->CheckState != 2)
                continue;
            const QString path = BackupRowPath(i);
            const QString target = otherFolder ? targetIn(path) : doc.ExtendFile(path, true);
            // In the file tree a row's Tag goes in as the data file, whereas in the list of sets
            // the Tag names the set.
            lines += row->Tag + QLatin1Char('|') + target + QLatin1Char('|') + row->GetSubText(3) + QLatin1Char('\n');
        }
        RunFileRestore(lines);
    }
    // The warnings wait until RunFileRestore has switched the view and done the restore, so they
    // follow its output.
    for (const QString& line : std::as_const(renamed))
        m_control.Sync_ListWarning(QStringLiteral("Name schon vergeben, gespeichert unter neuem Namen: ") + line);
    StdModul::SetReadyCursor(true);
}

// ---- The set menus.

void SyncVersionViews::DeleteSelectedSets()
{
    if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3122), 2) !=
        Prompter::Answer::Yes)
        return;
    // Each set goes with the one after it in the list, which takes over what only the deleted set held.
    QString pairs;
    // The pairs are collected while the list of sets is still on display. With s1, s2 and s3
    // listed and the first two marked, the result is "s1,s2" and "s2,s3", one pair to a line: the
    // neighbour is named even if it is marked itself. The last set has none after it and gives
    // "s3,".
    m_control.ForEachMarkedRow(SyncControl::MarkedScope::Rows, [&](qint32 i, const SheetRow& row) {
        const QString next =
            i < m_control.vuskSheet1->Count() ? m_control.vuskSheet1->ListItems(i + 1)->Tag : QString();
        pairs += row->Tag + QLatin1Char(',') + next + QLatin1Char('\n');
    });
    m_control.SetCommandBar(2);
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3166));
    m_control.Sync->DeleteVersions(pairs);
    m_control.m_viewState = SyncView::RestoreRun;
    m_control.SetCommandBar(-1);
}

void SyncVersionViews::DeleteExpiredSets()
{
    // The question is asked here because RemoveExpiredBackups deletes without asking.
    if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3027), 2) ==
        Prompter::Answer::Yes)
        RemoveExpiredBackups();
}

void SyncVersionViews::ToggleNeverExpires()
{
    QAction* entry = m_control.m_menus.menu_restoreexpiresnever;
    // The entry's tick was set when the menu opened; a click turns it over (Qt has turned it already).
    const bool never = entry->isChecked();
    QString tags;
    m_control.ForEachMarkedRow(SyncControl::MarkedScope::Rows,
                               [&tags](qint32, const SheetRow& row) { tags += row->Tag + QLatin1Char(','); });
    if (!m_control.Sync->VersionSetExpiration(tags, never) && !m_control.Sync->LastError.isEmpty())
        m_control.NoteCommandFailure(m_control.Sync->LastError);
    // The list is built again whether or not the change succeeded, so it shows what the engine now
    // reports.
    ShowBackupSets();
}

void SyncVersionViews::ExportSet()
{
    if (m_control.vuskSheet1->SelectedCount() != 1 || !m_control.vuskSheet1->Selected()) {
        Prompter::MsgBox(T(3378), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3379));
        return;
    }
    const QString folder = vuskSyncModule::SelectPath(&m_control, T(2037), vuskSyncModule::TempPath());
    if (folder.isEmpty())
        return;
    // The set's index arrives as "index.dat", the name of a configuration folder's start list, too.
    const QString index = StdModul::AddSeparator(folder) + QStringLiteral("index.dat");
    if (StdModul::FileExists(index) &&
        Prompter::MsgBox(index + QStringLiteral("\n\nDie Datei gibt es schon. Ersetzen?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         T(3379),
                         2) != Prompter::Answer::Yes)
        return;
    // The set's Tag is fetched before SetView leaves the list in which it is selected.
    const QString set = m_control.vuskSheet1->Selected()->Tag;
    m_control.SetCommandBar(2);
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3380));
    m_control.Sync->Export(set, folder);
    m_control.m_viewState = SyncView::RestoreRun;
    m_control.SetCommandBar(-1);
}

void SyncVersionViews::RenameSet()
{
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    // An empty answer ends the command, so a title cannot be cleared this way.
    const QString title = Prompter::InputBox(T(3044), row->Tag, row->GetSubText(1));
    if (title.isEmpty())
        return;
    // The title is changed in the existing row, which spares rebuilding the list and keeps the
    // selection.
    row->SetSubText(1, title);
    m_control.vuskSheet1->Refresh();
    if (!m_control.Sync->VersionSetTitle(row->Tag, title) && !m_control.Sync->LastError.isEmpty())
        m_control.NoteCommandFailure(m_control.Sync->LastError);
}

// Ties the menu entries to this object's commands. The menus belong to the control and must exist
// before this runs; the handlers capture this, so no entry may fire once the object is gone.
SyncVersionViews::SyncVersionViews(SyncControl& control)
    : SyncViews(control)
{
    SyncMenus& menus = m_control.m_menus;
    const auto on = [&menus](QAction* entry, auto handler) { menus.setHandler(entry, handler); };
    on(menus.menu_restore_orig, [this] { RestoreFromMenu(false); });
    on(menus.menu_restore_relocate, [this] { RestoreFromMenu(true); });
    on(menus.menu_restoredelselected, [this] { DeleteSelectedSets(); });
    on(menus.menu_restoredelexpired, [this] { DeleteExpiredSets(); });
    on(menus.menu_restoreexpiresnever, [this] { ToggleNeverExpires(); });
    on(menus.menu_restoreexport, [this] { ExportSet(); });
    on(menus.menu_restorerename, [this] { RenameSet(); });
}

// ---- The commands of the versions' views.

void SyncVersionViews::Show()
{
    SyncDocument& doc = m_control.Sync->Settings;
    m_control.SelectNavigationItem(SyncControl::NavigationItem::Versions);
    m_control.SetView(QString(), 0, 0);
    m_control.SetCommandBar(2);
    // This looks at the view being left, so it must stand before m_viewState is overwritten. The
    // index is removed only when coming from one of the configuration's views.
    if (GroupOf(m_control.m_viewState) == SyncViewGroup::Configuration)
        m_control.Sync->RemoveIndex(doc);
    m_control.m_viewState = SyncView::BackupSets;
    StdModul::SetReadyCursor(false);
    m_control.SetCommandBar(-1);
    ShowBackupSets();
    m_control.SetCommandBar(-1);
    StdModul::SetReadyCursor(true);
    if (doc.IsSync() || doc.IsBackup())
        m_control.Ratgeber(T(3265), T(3266), 5, &m_control);
}

// From the file versions it returns to the tree of the set in m_selectedVersion, which
// ShowTickedFileVersions left unchanged; the tree is loaded anew. From the other views it goes to
// the list of sets.
void SyncVersionViews::Back()
{
    if (m_control.m_viewState == SyncView::FileVersions) {
        m_control.m_viewState = SyncView::SetFiles;
        BrowseSet(2024, true);
        return;
    }
    StdModul::SetReadyCursor(false);
    m_control.SetView(QStringLiteral("Restore"), 2, 100);
    m_control.m_viewState = SyncView::BackupSets;
    m_control.SetCommandBar(-1);
    ShowBackupSets();
    m_control.SetCommandBar(-1);
    StdModul::SetReadyCursor(true);
}

void SyncVersionViews::BrowseSelectedSet()
{
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    m_control.m_viewState = SyncView::SetFiles;
    m_control.SetCommandBar(-1);
    m_selectedVersion = row->Tag;
    // The command bar has been set above, before the list is filled, so BrowseSet is told to leave
    // it alone. The other callers pass true and have it set after the filling.
    BrowseSet(3165, false);
}

void SyncVersionViews::ChooseFileRestore(int x, int y)
{
    // The same menu serves ticked files and whole sets. RestoreFromMenu reads this tag when an
    // entry is clicked, so it must be set before the menu opens.
    m_restoreMenuTag = QStringLiteral("1");
    m_control.ShowPopup(m_control.m_menus.menu_restore, x, y);
    m_control.vuskMenuBar1->Refresh();
}

void SyncVersionViews::ShowTickedFileVersions()
{
    StdModul::SetReadyCursor(false);
    // The tree is expanded and the ticked paths are gathered before SetView changes to the
    // versions, since BackupRowPath needs the tree's rows.
    ExpandTickedFolders();
    QString files;
    for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow row = m_control.vuskSheet1->ListItems(i);
        if (row->Icon() == QLatin1String("file") && row->CheckState == 2)
            files += BackupRowPath(i) + QLatin1Char('\n');
    }
    m_control.m_viewState = SyncView::FileVersions;
    m_control.SetView(QStringLiteral("Folder"), 1, 260);
    m_control.LogRunHeader(T(3164));
    m_control.Sync->BrowseFileVersions(files);
    m_control.SetCommandBar(-1);
    StdModul::SetReadyCursor(true);
}

void SyncVersionViews::BrowseSelectedVersion()
{
    const SheetRow row = m_control.vuskSheet1->Selected();
    if (!row)
        return;
    m_control.m_viewState = SyncView::SetFiles;
    // The chosen version becomes the selected set, which may differ from the one the files were
    // ticked in. As the view is now SetFiles, Back leads from here to the list of sets.
    m_selectedVersion = row->Tag;
    BrowseSet(3163, true);
}

// Works in two steps. In the list of sets it opens the restore menu, whose entries lead to the
// preview; in the preview it runs the restore with the stored set and target, this time without
// "preview". In other views it does nothing.
void SyncVersionViews::RestoreWholeSet(int x, int y)
{
    if (m_control.m_viewState == SyncView::BackupSets) {
        m_restoreMenuTag = QStringLiteral("2");
        m_control.ShowPopup(m_control.m_menus.menu_restore, x, y);
    } else if (m_control.m_viewState == SyncView::SetRestorePreview) {
        m_control.SetView(QStringLiteral("Action"), 0, 100);
        m_control.LogRunHeader(T(3161));
        m_control.Sync->Restore(m_selectedVersion, QStringLiteral("readonly"), m_restoreTarget);
        m_control.m_viewState = SyncView::RestoreRun;
        m_control.SetCommandBar(-1);
    }
}

void SyncVersionViews::ChooseSetDeletion(int x, int y)
{
    const SheetRow selected = m_control.vuskSheet1->Selected();
    m_control.m_menus.menu_restoredelselected->setEnabled(m_control.vuskSheet1->SelectedCount() > 0 &&
                                                          !(selected && selected->Text() == T(3147)));
    bool expired = false;
    // An expired set is recognised by the text shown in its third column, so the list must be
    // filled with the same text entry. The search stops at the first hit, as one is enough to
    // enable the command.
    for (qint32 i = 1; i <= m_control.vuskSheet1->Count() && !expired; ++i)
        expired = m_control.vuskSheet1->ListItems(i)->GetSubText(3) == T(3026);
    m_control.m_menus.menu_restoredelexpired->setEnabled(expired);
    m_control.ShowPopup(m_control.m_menus.menu_restoredel, x, y);
}

// Loads the set named by m_selectedVersion, so callers must have that member and m_viewState in
// place first.
void SyncVersionViews::BrowseSet(qint16 textNumber, bool withBar)
{
    m_control.SetView(QStringLiteral("Folder"), 2, 260);
    m_control.LogRunHeader(T(textNumber));
    m_control.vuskSheet1->setRedraw(false);
    m_control.Sync->BrowseVersion(m_selectedVersion);
    m_control.vuskSheet1->setRedraw(true);
    if (withBar)
        m_control.SetCommandBar(-1);
}

void SyncVersionViews::ShowFileVersionsOfSwitch()
{
    m_control.SelectNavigationItem(SyncControl::NavigationItem::Versions);
    m_control.SetView(QString(), 0, 0);
    m_control.SetCommandBar(2);
    StdModul::SetReadyCursor(false);
    m_control.m_viewState = SyncView::SwitchFileVersions;
    m_control.SetView(QStringLiteral("Folder"), 1, 260);
    m_control.LogRunHeader(T(3164));
    // The file comes from the "restorefile" parameter and is looked up in its compact form.
    // RestoreFromMenu reads the same parameter again when a version is restored, so the two must
    // agree.
    m_control.Sync->BrowseFileVersions(
        m_control.Sync->Settings.CompactFile(StdParameter::GetParameter(QStringLiteral("restorefile"))));
    m_control.SetCommandBar(-1);
    StdModul::SetReadyCursor(true);
}

void SyncVersionViews::RemoveExpiredBackups()
{
    m_control.SetCommandBar(2);
    m_control.SetView(QStringLiteral("Action"), 0, 100);
    m_control.LogRunHeader(T(3159));
    // Cleared first so that an error left by an earlier run is not reported as a failure of this
    // one.
    m_control.m_runLastError.clear();
    // The "*" takes the place of the list of set pairs that DeleteSelectedSets passes.
    m_control.Sync->DeleteVersions(QStringLiteral("*"));
    // A folder it could not lock or a set it could not remove is no success of the command.
    if (!m_control.m_runLastError.isEmpty())
        m_control.NoteCommandFailure(m_control.m_runLastError);
    m_control.m_viewState = SyncView::RestoreRun;
    m_control.SetCommandBar(-1);
}

void SyncVersionViews::ContextMenu()
{
    const SheetRow current = m_control.vuskSheet1->Selected();
    if (!current)
        return;
    const QList<SheetRow>& selected = m_control.vuskSheet1->SelectedItems();
    m_control.m_menus.menu_restorerename->setEnabled(selected.size() == 1 &&
                                                     m_control.CellText(current->Text(), 1) != T(3147));
    // The entry is ticked only if every marked set shows the text for no expiry; starting from a
    // non-empty selection keeps it unticked when nothing is marked. If one of two marked sets has
    // the text and the other does not, the entry opens unticked, and a click then makes
    // ToggleNeverExpires apply "never" to both.
    bool never = !selected.isEmpty();
    for (const SheetRow& row : selected)
        never = never && m_control.CellText(row->Text(), 3) == T(3112);
    m_control.m_menus.menu_restoreexpiresnever->setChecked(never);
    m_control.ShowPopupAtCursor(m_control.m_menus.menu_popuprestore);
}
