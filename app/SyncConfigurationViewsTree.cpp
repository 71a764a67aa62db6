// Editing a configuration's item tree in the file lists: adding folders and files, ticking and unticking
// rows, taking marked rows out, the item dialog, and the rating of a document-folder record. Every change
// is written to the configuration file at once.
#include "app/SyncConfigurationViews.h"

#include "app/SyncControl.h"

#include "base/Prompter.h"
#include "base/StdFile.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "core/FileDoubts.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Item.h"
#include "dialogs/SyncEditItem.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// Both slash kinds end a part, so paths typed or stored either way split alike here and in
// variableOf.
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The names of a path as the item tree holds them: a leading "/" is the name of the top-level item.
QStringList pathParts(const QString& path)
{
    // Empty parts are dropped, so doubled or closing separators add no item: "/home//a.txt" gives
    // "/", "home", "a.txt", and "$Docs/sub/" gives "$Docs", "sub". Only a leading "/" is kept as a
    // part; a leading backslash is just a separator.
    QStringList parts;
    qsizetype start = 0;
    if (path.startsWith(QLatin1Char('/'))) {
        parts << QStringLiteral("/");
        start = 1;
    }
    QString part;
    for (qsizetype i = start; i < path.size(); ++i) {
        if (isSeparator(path.at(i))) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += path.at(i);
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

// The variable a path begins with ("$Docs/a" gives "Docs"); "" without one.
QString variableOf(const QString& path)
{
    if (!path.startsWith(QLatin1Char('$')))
        return QString();
    // The search starts behind the "$" and stops at the first separator or the end: for "$Docs/a"
    // end is 5, and mid(1, 4) is "Docs".
    qsizetype end = 1;
    while (end < path.size() && !isSeparator(path.at(end)))
        ++end;
    return path.mid(1, end - 1);
}

// Null for a missing row as well as for a row that carries no tree item, so callers need test only
// the result.
vuskSync_ItemPtr itemOf(const SheetRow& row)
{
    return row ? row->TagObjectAs<vuskSync_Item>() : nullptr;
}

// Every item below top, opened as a row or not: a ticked or unticked folder means all of it.
template <typename F>
void forEachBelow(const vuskSync_ItemPtr& top, F visit)
{
    // A stack instead of recursion, so deep trees cost no call depth. The sibling is pushed before
    // the child, which makes the order parent, children, next sibling: A with child A1, then B, is
    // visited as A, A1, B. The links of an item are read before visit runs on it. Top itself is
    // not visited.
    std::vector<vuskSync_ItemPtr> pending;
    if (top->FirstChild())
        pending.push_back(top->FirstChild());
    while (!pending.empty()) {
        const vuskSync_ItemPtr item = pending.back();
        pending.pop_back();
        if (item->NextSibling())
            pending.push_back(item->NextSibling());
        if (item->FirstChild())
            pending.push_back(item->FirstChild());
        visit(*item);
    }
}

// Whether the configuration already holds an item of this key at this place (its variable resolved, any
// letter case, a closing separator ignored); candidates only shown in a file list are no part of it.
bool holdsItem(SyncDocument& doc, const QString& key, const QString& place)
{
    // A place that resolves to nothing cannot be compared and counts as not held.
    const QString wanted = StdModul::RemoveSeparator(place);
    if (wanted.isEmpty())
        return false;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        // The key must match exactly, so an excluded item ("FileExclude") does not stop a "File"
        // from being added at the same place.
        if (item->Key != key || item->flags == SyncItemFlag::New)
            continue;
        const QString there = StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), false));
        if (there.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void reportDuplicate(const QString& key, const QString& name)
{
    Prompter::MsgBox(T(key == QLatin1String("File") ? 2010 : 3149) + QLatin1Char(' ') + name + QLatin1Char(' ') +
                         T(4018),
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Exclamation,
                     T(3005));
}

} // namespace

// ---- Adding folders and files.

void SyncConfigurationViews::AddConfigItem(const QString& key, QString& name, bool inList)
{
    SyncDocument& doc = m_control.Sync->Settings;
    // A name given by the caller is checked before the dialog opens; the dialog may still change
    // name, so the check by resolved place follows after it.
    if (!name.isEmpty() && doc.Find(key, name)) {
        reportDuplicate(key, name);
        return;
    }
    QString variable;
    if (!m_control.ChooseItemToAdd(key, name, variable))
        return;
    // The place chosen in the dialog, through the variable the dialog defines for it ("$Name=folder").
    const QString defined = variable.section(QLatin1Char('='), 0, 0);
    // The variable is not set in the document until the duplicate check has passed, so ExtendFile
    // cannot be relied on for it yet. With variable "$Docs=/data" and name "$Docs/a.txt", place
    // becomes "/data" plus "/a.txt". If nothing resolves, the check below falls back to the bare
    // name.
    QString place;
    if (!defined.isEmpty() && variableOf(name) == defined.mid(1))
        place = variable.section(QLatin1Char('='), 1) + name.mid(defined.size());
    else
        place = doc.ExtendFile(name, false);
    // Twice in the configuration, every file would be listed and run twice with contradicting states.
    if (holdsItem(doc, key, place.isEmpty() ? name : place)) {
        reportDuplicate(key, name);
        return;
    }
    StdModul::SetReadyCursor(false);
    if (!variable.isEmpty()) {
        // "$Name=folder"
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        // Set only now, so a cancelled dialog or a duplicate leaves the document's variables as
        // they were. "$Docs=/data" is stored as "Docs" with "/data"; only the first "=" divides,
        // so the folder may contain others.
        doc.SetDir(variable.left(equals).mid(1), variable.mid(equals + 1));
    }
    m_control.vuskSheet1->setRedraw(false);
    if (inList)
        AddItemRows(key, name);
    else
        doc.AddFilePath(key, name);
    m_control.vuskSheet1->setRedraw(true);
    m_control.SaveConfiguration();
    StdModul::SetReadyCursor(true);
}

void SyncConfigurationViews::AddItemRows(const QString& key, const QString& path)
{
    // Goes down the path one name at a time; row and item always stand for the parent of the next
    // name. Key "File" with "$Docs/sub/a.txt" gives a Path at depth 0, a Path at depth 1 and a
    // File at depth 2, each found or created below the one before.
    const QStringList parts = pathParts(path);
    qint32 row = 0;
    vuskSync_ItemPtr item = m_control.Sync->Settings.RootItem;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const QString partKey = key == QLatin1String("File") && last ? QStringLiteral("File") : QStringLiteral("Path");
        row = FindOrAddRow(parts.at(i), row, qint16(i), partKey, item);
        // A candidate row that was shown already becomes part of the configuration, and so do its folders:
        // a candidate is never written.
        if (item->flags == SyncItemFlag::New)
            item->flags = SyncItemFlag::Plain;
    }
    // Only the last folder of the path gets the flag, not those above it. FindOrAddRow ticked the
    // row before this call, so the tick is read from the item once more.
    if (key == QLatin1String("Path") && item) {
        item->SetInSubFlag(true);
        if (const SheetRow line = m_control.vuskSheet1->ListItems(row))
            line->CheckState = item->CheckState();
    }
}

// On entry item is the parent's tree item, on return the one belonging to name. The result is its
// row number, counted from 1; parentRow 0 with depth 0 searches the top level.
qint32 SyncConfigurationViews::FindOrAddRow(
    const QString& name, qint32 parentRow, qint16 depth, const QString& key, vuskSync_ItemPtr& item)
{
    // After the loop without a match, at is the first row behind the parent's subtree, or one past
    // the last row. A new row goes in there and so becomes the parent's last child.
    qint32 at = parentRow + 1;
    qint32 match = 0;
    for (; at <= m_control.vuskSheet1->Count(); ++at) {
        const SheetRow line = m_control.vuskSheet1->ListItems(at);
        // A smaller indent means the parent's subtree has ended; a row of the same name further
        // down belongs to another folder. Deeper rows are passed over.
        if (line->Indent < depth)
            break;
        if (line->Indent == depth && itemOf(line) &&
            SyncControl::CellText(line->Text(), 1).compare(name, Qt::CaseInsensitive) == 0) {
            match = at;
            break;
        }
    }
    SheetRow line;
    if (match == 0) {
        line = m_control.vuskSheet1->AddItem(
            name, key.toLower(), depth, true, at <= m_control.vuskSheet1->Count() ? at : -1, QString(), qint16(1));
        // Created through the parent's item, which item still is at this point, so the tree gets
        // the same nesting as the rows.
        item = item->SaveItem(key, name, QString(), QString());
        line->TagObject = item;
        match = m_control.vuskSheet1->GetPosition(line.get());
    } else {
        line = m_control.vuskSheet1->ListItems(match);
        item = itemOf(line);
    }
    // 12 is the tick of a folder that only leads to a scanned one further down; it must survive
    // when a path through that folder is added. Other rows get the plain tick 2.
    line->CheckState = item->flags == SyncItemFlag::AboveScan ? qint16(12) : qint16(2);
    RefreshRowStatus(match);
    return match;
}

// ---- Ticking and unticking.

qint16 SyncConfigurationViews::ChildCheckState(qint32 row) const
{
    const SheetRow top = m_control.vuskSheet1->ListItems(row);
    if (!top)
        return 0;
    // -1 stands for "no row below seen yet". Rows at every depth below count, not just direct
    // children: states 2, 2, 2 give 2, while 2, 2, 1 give the mixed state 10. A row with nothing
    // below keeps its own state.
    qint16 state = -1;
    for (qint32 i = row + 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow line = m_control.vuskSheet1->ListItems(i);
        if (line->Indent <= top->Indent)
            break;
        if (state < 0)
            state = line->CheckState;
        else if (line->CheckState != state)
            return 10;
    }
    return state < 0 ? top->CheckState : state;
}

// newState goes both ways: it brings the tick the user asked for and is set back to 1 when ticking
// is called off. Outside the backup sets the change goes into the item tree first, and the rows
// follow it.
void SyncConfigurationViews::OnListChecked(qint32 row, qint16 /*preState*/, qint16& newState)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (!line)
        return;
    if (GroupOf(m_control.m_viewState) == SyncViewGroup::Versions) {
        // A backup set's tree: the subtree follows, the ancestors show what lies below them.
        line->CheckState = newState;
        for (qint32 i = row + 1;
             i <= m_control.vuskSheet1->Count() && m_control.vuskSheet1->ListItems(i)->Indent > line->Indent;
             ++i)
            m_control.vuskSheet1->ListItems(i)->CheckState = newState;
        // The nearest row above with an indent one smaller is the parent, then its parent, up to
        // indent 0. The order must be from the bottom up: ChildCheckState of a higher folder also
        // reads the folders in between, which have to be up to date by then.
        qint16 expected = qint16(line->Indent - 1);
        for (qint32 i = row - 1; i >= 1 && expected >= 0; --i) {
            const SheetRow above = m_control.vuskSheet1->ListItems(i);
            if (above->Indent != expected)
                continue;
            above->CheckState = ChildCheckState(i);
            --expected;
        }
    } else {
        const vuskSync_ItemPtr item = itemOf(line);
        if (!item)
            return;
        if (newState == 2) {
            // A path whose variable has no folder on this computer cannot be ticked until the
            // dialog supplies one. Cancelling leaves before anything is changed or saved.
            if (!ItemProperties(row, true)) {
                newState = 1;
                return;
            }
            StdModul::SetReadyCursor(false);
            // Without a scanned folder above, the item becomes the start of a scan of its own;
            // everything below it is then marked as lying inside a scan.
            if (item->IsNoScanAbove())
                item->flags = SyncItemFlag::Scan;
            item->Key.remove(QStringLiteral("Exclude"));
            forEachBelow(item, [](vuskSync_Item& child) {
                child.Key.remove(QStringLiteral("Exclude"));
                child.flags = SyncItemFlag::InScan;
            });
            // The items are already changed, including those without a row; this only brings the
            // opened rows into line, the ticked row itself included.
            for (qint32 i = row; i <= m_control.vuskSheet1->Count(); ++i) {
                const SheetRow below = m_control.vuskSheet1->ListItems(i);
                if (i > row && below->Indent <= line->Indent)
                    break;
                below->CheckState = 2;
                RefreshRowStatus(i);
            }
            if (item->flags == SyncItemFlag::Scan) {
                const vuskSync_ItemPtr root = m_control.Sync->Settings.RootItem;
                // Item and row climb together. The folders above become mere ways to the scanned
                // item. A top-level row has the root as its parent item but no parent row, so the
                // climb ends there and the root keeps its flags.
                vuskSync_ItemPtr current = item;
                qint32 currentRow = row;
                while (current != root) {
                    const vuskSync_ItemPtr parent = current->Parent();
                    const qint32 parentRow = m_control.vuskSheet1->QueryFirst(0, currentRow);
                    if (!parent || parentRow == 0)
                        break;
                    parent->flags = SyncItemFlag::AboveScan;
                    m_control.vuskSheet1->ListItems(parentRow)->CheckState = 12;
                    RefreshRowStatus(parentRow);
                    current = parent;
                    currentRow = parentRow;
                }
            }
            StdModul::SetReadyCursor(true);
        } else {
            StdModul::SetReadyCursor(false);
            // Both delete switches are off: unticking changes the configuration only and leaves
            // the files alone here and in the sync folder.
            ExcludeRow(row, false, false);
            StdModul::SetReadyCursor(true);
        }
    }
    m_control.vuskMenuBar1->Refresh();
    m_control.vuskSheet1->Refresh();
    m_control.SaveConfiguration();
    m_control.vuskMenuBar1->Refresh();
}

// Unticks a row with everything below it, deletes on request, and then clears folders above that
// have become empty. With deleteSync the caller must have loaded the index before and must save it
// afterwards; m_deletedInSyncFolder and m_notDeleted gather the results over several calls.
qint32 SyncConfigurationViews::ExcludeRow(qint32 row, bool deleteLocal, bool deleteSync)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    const vuskSync_ItemPtr item = itemOf(line);
    if (!item)
        return 0;
    // Read before untick runs, because untick changes the flags; the whole subtree and the climb
    // at the end follow the state the top item had at first.
    const bool inScan = item->flags == SyncItemFlag::InScan;
    const auto untick = [inScan](vuskSync_Item& child) {
        // Removing the suffix first keeps it single when an item is unticked twice, as happens
        // when a folder and a file in it are both marked: "FileExclude" becomes "File", then
        // "FileExclude" again.
        child.Key.remove(QStringLiteral("Exclude"));
        if (inScan) {
            // Stays in the configuration as an exclusion of its scanned folder.
            child.Key += QStringLiteral("Exclude");
            child.flags = SyncItemFlag::InScan;
        } else {
            child.flags = SyncItemFlag::New;
        }
    };
    untick(*item);
    forEachBelow(item, untick);
    const auto remove = [&](vuskSync_Item& child) {
        m_control.Sync->DeleteItem(child, deleteLocal, deleteSync);
        // Four letters cover "Path" and "PathExclude". The two result lists below are for files
        // only.
        if (child.Key.left(4) == QLatin1String("Path"))
            return;
        // Holds a shared pointer, since ForgetDeletedEverywhere uses the item only after the index
        // has been saved.
        if (deleteSync)
            m_deletedInSyncFolder << child.shared_from_this();
        if (deleteLocal) {
            // A file that still exists after DeleteItem could not be deleted; it is noted here and
            // reported once at the end of the run.
            const QString file = m_control.Sync->Settings.ExtendFile(child.FullFilename(), true);
            if (!file.isEmpty() && StdModul::FileExists(file))
                m_notDeleted << file;
        }
    };
    // Items handled through their rows are remembered, so the walk over the whole tree below does
    // not delete them a second time.
    QSet<const vuskSync_Item*> removed;
    for (qint32 i = row; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow below = m_control.vuskSheet1->ListItems(i);
        if (i > row && below->Indent <= line->Indent)
            break;
        const vuskSync_ItemPtr child = itemOf(below);
        if (!child)
            continue;
        remove(*child);
        removed.insert(child.get());
        below->CheckState = 1;
        RefreshRowStatus(i);
    }
    // A marked folder means all of its files, also those of folders never opened: the question named them.
    if (deleteLocal || deleteSync)
        forEachBelow(item, [&](vuskSync_Item& child) {
            if (!removed.contains(&child) && child.Key.left(4) != QLatin1String("Path"))
                remove(child);
        });
    // An item inside a scan stays configured as an exclusion, so the folders above still hold
    // something and must not be cleared.
    if (inScan)
        return 0;

    // Folders above that hold nothing configured any more go too. A folder stays while any child is more
    // than a candidate: a child folder that still holds configured items needs its parent, or its items
    // would be read back under another path.
    vuskSync_ItemPtr current = item;
    // If "$Docs/sub/a.txt" was the only configured file, "sub" turns into a candidate and then
    // "$Docs"; if "sub" also holds a configured b.txt, the climb stops there at once.
    qint32 currentRow = row;
    for (;;) {
        const vuskSync_ItemPtr parent = current->Parent();
        if (!parent)
            return 0;
        for (vuskSync_ItemPtr child = parent->FirstChild(); child; child = child->NextSibling()) {
            if (child->flags != SyncItemFlag::New)
                return 0;
        }
        // 0 means that parent is the root, which has no row; it returns before the root's flags
        // are touched.
        const qint32 parentRow = m_control.vuskSheet1->QueryFirst(0, currentRow);
        const SheetRow parentLine = m_control.vuskSheet1->ListItems(parentRow);
        if (parentRow == 0 || !parentLine)
            return 0;
        parent->flags = SyncItemFlag::New;
        parentLine->CheckState = 1;
        RefreshRowStatus(parentRow);
        current = parent;
        currentRow = parentRow;
    }
}

// ---- The marked rows.

void SyncConfigurationViews::RemoveSelectedItems(bool deleteLocal, bool deleteSync)
{
    StdModul::SetReadyCursor(false);
    m_control.vuskSheet1->setRedraw(false);
    // Connecting comes before any item is changed, so a failure here has nothing to undo but the
    // redraw and the cursor.
    if (deleteSync && !m_control.Sync->ConnectAndLoad(QString(), QString(), true)) {
        m_control.vuskSheet1->setRedraw(true);
        StdModul::SetReadyCursor(true);
        return;
    }
    // ExcludeRow appends to both lists for each marked row, so leftovers of an earlier run would
    // be counted and reported again.
    m_notDeleted.clear();
    m_deletedInSyncFolder.clear();
    m_control.ForEachMarkedRow(SyncControl::MarkedScope::RowsAndSubtrees,
                               [&](qint32 row, const SheetRow&) { ExcludeRow(row, deleteLocal, deleteSync); });
    // Without deleteSync there is no index to save and the step counts as done. If saving fails,
    // the items stay excluded and are not forgotten, because their deletion did not reach the sync
    // folder.
    const bool indexSaved = !deleteSync || m_control.Sync->SaveAndDisconnect(true);
    if (indexSaved)
        ForgetDeletedEverywhere();
    m_deletedInSyncFolder.clear();
    // Comes after ForgetDeletedEverywhere, so exclusions and forgotten items reach the
    // configuration file in one write.
    m_control.SaveConfiguration();
    m_control.vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
    // The messages wait until redraw and cursor are back, since a message box holds up the rest of
    // the method.
    if (!indexSaved)
        ReportIndexNotSaved();
    ReportNotDeleted(std::exchange(m_notDeleted, {}));
}

// A file deleted in the exchange folder that is not here either is gone everywhere: it leaves the
// configuration instead of staying excluded, so a new file of that name later is a new file and travels. So
// does a folder of them that is gone or empty here. A file still here stays excluded: it would go up again.
void SyncConfigurationViews::ForgetDeletedEverywhere()
{
    SyncDocument& doc = m_control.Sync->Settings;
    // The doubts are parsed from the document's text, changed in memory and written back as text
    // further down; the caller then saves the configuration.
    FileDoubts doubts = FileDoubts::Read(doc.FilesInDoubt);
    QSet<const vuskSync_Item*> forgotten;
    const auto forget = [&forgotten](vuskSync_Item& item) {
        // ID and version go as well, so that nothing ties a later file of this name to the deleted
        // one. The set serves twice: to decide about folders and to find the rows to redraw.
        item.Key.remove(QStringLiteral("Exclude"));
        item.flags = SyncItemFlag::New;
        item.SetParameterID(QString());
        item.SetParameterVersion(QString());
        forgotten.insert(&item);
    };
    // This is the state ExcludeRow leaves on items inside a scan. Items outside one have already
    // become candidates there and need no forgetting.
    const auto excludedInScan = [](const vuskSync_Item& item) {
        return item.flags == SyncItemFlag::InScan && item.Key.endsWith(QLatin1String("Exclude"));
    };
    QList<vuskSync_ItemPtr> folders;
    for (const vuskSync_ItemPtr& item : std::as_const(m_deletedInSyncFolder)) {
        // The user's word ends every doubt and hold on the file.
        doubts.Drop(item->ParameterID());
        const QString file = doc.ExtendFile(item->FullFilename(), false);
        // An unresolved path says nothing about whether the file is here, so the item stays
        // excluded. The link is tested separately because exists() follows links and reports a
        // dangling one as missing.
        if (!excludedInScan(*item) || file.isEmpty() || QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            continue;
        forget(*item);
        // Folders are only gathered here, each once, and only as far up as they are excluded
        // themselves; whether one goes can be told only when all files are through.
        for (vuskSync_ItemPtr folder = item->Parent(); folder && excludedInScan(*folder); folder = folder->Parent()) {
            if (!folders.contains(folder))
                folders << folder;
        }
    }
    // The deepest folders first: a folder goes when everything in it went.
    std::sort(folders.begin(), folders.end(), [](const vuskSync_ItemPtr& a, const vuskSync_ItemPtr& b) {
        // A folder at indent 3 must be settled before its parent at indent 2, which looks for it
        // among the forgotten items.
        return a->Indent() > b->Indent();
    });
    for (const vuskSync_ItemPtr& folder : std::as_const(folders)) {
        bool allGone = true;
        // One child outside the set is enough to keep the folder, even a child that is only a
        // candidate.
        for (vuskSync_ItemPtr child = folder->FirstChild(); child && allGone; child = child->NextSibling())
            allGone = forgotten.contains(child.get());
        // QDir::isEmpty is also true for a folder that does not exist. Hidden and system entries
        // count as content, so a folder with just a hidden file stays excluded.
        const QString path = doc.ExtendFile(folder->FullFilename(), false);
        if (allGone && !path.isEmpty() &&
            QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            forget(*folder);
    }
    doc.FilesInDoubt = doubts.Written();
    // Forgotten items can lie anywhere in the list, hence the pass over all rows; items without a
    // row are picked up when their folder is opened.
    for (qint32 i = 1; i <= m_control.vuskSheet1->Count(); ++i) {
        const SheetRow line = m_control.vuskSheet1->ListItems(i);
        const vuskSync_ItemPtr item = itemOf(line);
        if (item && forgotten.contains(item.get())) {
            line->CheckState = item->CheckState();
            RefreshRowStatus(i);
        }
    }
}

// ---- The item dialog.

bool SyncConfigurationViews::ItemProperties(qint32 row, bool checkOnly)
{
    // Returns true when the dialog was confirmed, or, with checkOnly, when the path needs no
    // folder from the user. False tells OnListChecked to take the tick back.
    SyncDocument& doc = m_control.Sync->Settings;
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (!line)
        return false;
    const QString path = RowPath(row);
    // The row's own item comes first, then a configured file of the same path. With neither, the
    // row's Tag serves as the ID and the record is looked up by it.
    vuskSync_ItemPtr item = itemOf(line);
    if (!item)
        item = doc.GetItem(QStringLiteral("File"), path);
    QString record;
    QString id;
    QString version;
    QString file;
    if (item) {
        record = item->SyncString();
        id = item->ParameterID();
        version = item->ParameterVersion();
        file = item->FullFilename();
    } else {
        id = line->Tag;
        record = id.isEmpty() ? QString() : m_control.Sync->Find(QStringLiteral("ID"), id);
        file = path;
    }
    const QString dataDate = StdModul::GetPropertyValue(record, QStringLiteral("DataDate"));
    const QString dataSize = StdModul::GetPropertyValue(record, QStringLiteral("DataSize"));
    const QString dataCrc = StdModul::GetPropertyValue(record, QStringLiteral("DataCRC"));

    const QString variable = variableOf(path);
    // Ticking "/data/a.txt" or a path whose variable already has a folder passes without a dialog;
    // "$Docs/a.txt" with no folder for Docs goes on and asks.
    if (checkOnly && (variable.isEmpty() || !doc.GetDir(variable).isEmpty()))
        return true;

    SyncEditItem dialog(&m_control);
    if (variable.isEmpty()) {
        dialog.LabelFile->setText(path);
    } else {
        // The 2 skips the "$" and the separator behind the name: "$Docs/sub/a.txt" cut at 6 leaves
        // "sub/a.txt", shown as "<Docs>/sub/a.txt". A bare "$Docs" leaves nothing and is shown as
        // "<Docs>".
        const QString rest = path.mid(variable.size() + 2);
        dialog.LabelFile->setText(QLatin1Char('<') + variable + QLatin1Char('>') +
                                  (rest.isEmpty() ? QString() : QLatin1Char('/') + rest));
    }
    dialog.Label2->setVisible(!id.isEmpty());
    dialog.LabelID->setText(id);
    for (int i = 1; i <= 3; ++i)
        dialog.LabelVersion[i]->setText(QString());
    if (line->Icon() != QLatin1String("path")) {
        QStringList lines;
        // GetToken cuts the token off the string it is given, so this works on a copy: date and
        // size are taken in turn, and what remains is the CRC.
        QString versionRest = version;
        const QString lastDate = StdModul::GetToken(versionRest, QStringLiteral("|"));
        const QString lastSize = StdModul::GetToken(versionRest, QStringLiteral("|"));
        const QFileInfo local(doc.ExtendFile(file, false));
        if (local.isFile()) {
            // Up to three lines come together: the file here, the version noted in the item, and
            // the record's data. Those that are missing leave no gap.
            QString text = StdTime::UtcToLocalText(StdTime::FileTimeUtc(local.filePath())) + QStringLiteral(", ") +
                           QString::number(local.size()) + QStringLiteral(" Bytes");
            // Working out the CRC reads the whole file, so it is done only when one of the other
            // two versions has a CRC to compare with.
            if (!dataCrc.isEmpty() || !versionRest.isEmpty())
                text += vuskSyncModule::CrcSuffix(QString::number(StdFile::FileCrc32(local.filePath())));
            lines << text + QStringLiteral("  ") + T(3121);
        }
        if (!lastDate.isEmpty())
            lines << StdTime::UtcToLocalText(lastDate) + QStringLiteral(", ") + lastSize + QStringLiteral(" Bytes") +
                         vuskSyncModule::CrcSuffix(versionRest) + QStringLiteral("  ") + T(3113);
        if (!dataDate.isEmpty())
            lines << StdTime::UtcToLocalText(dataDate) + QStringLiteral(", ") + dataSize + QStringLiteral(" Bytes") +
                         vuskSyncModule::CrcSuffix(dataCrc) + QStringLiteral("  ") + T(3055);
        // The lines fill labels 1 to 3 from the top; label 0 is the heading and is hidden when
        // there are none.
        for (int i = 0; i < int(lines.size()); ++i)
            dialog.LabelVersion[std::size_t(i + 1)]->setText(lines.at(i));
        dialog.LabelVersion[0]->setVisible(!lines.isEmpty());
    } else {
        // Takes back the ID set above: for a folder the dialog shows neither an ID nor versions.
        dialog.LabelID->setText(QString());
        dialog.Label1->setText(T(3149) + QLatin1Char(':'));
        dialog.LabelVersion[0]->setVisible(false);
        dialog.SetBrowserHeight(4600);
    }
    if (variable.isEmpty()) {
        dialog.Init(QString());
        dialog.LabelVar->setVisible(false);
        dialog.TextVar->setVisible(false);
        dialog.vuskButton1->setVisible(false);
    } else {
        dialog.Init(doc.GetDir(variable));
        dialog.LabelVar->setText(T(3240) + QStringLiteral(" <") + variable + QStringLiteral("> ") + T(3241) +
                                 QLatin1Char(':'));
    }
    dialog.exec();
    // The dialog sets its Tag to "*" when it is confirmed; any other value counts as cancelled and
    // no folder is stored.
    if (dialog.Tag != QLatin1String("*"))
        return false;
    const QString folder = dialog.TextVar->text();
    // An emptied field leaves the variable's folder as it was. A new folder goes into the open
    // document and also into the program's settings under "Path".
    if (!folder.isEmpty() && !variable.isEmpty()) {
        doc.SetDir(variable, folder);
        vuskSyncModule::SaveSetting(QStringLiteral("Path"), variable, folder);
    }
    return true;
}

QString SyncConfigurationViews::RowPath(qint32 row) const
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (!line)
        return QString();
    QString path = SyncControl::CellText(line->Text(), 1);
    // Collects the nearest row above for each smaller indent, which relies on the rows standing in
    // tree order: "a.txt" at indent 2 grows to "sub/a.txt" and then "$Docs/sub/a.txt".
    qint16 expected = qint16(line->Indent - 1);
    for (qint32 i = row - 1; i >= 1 && expected >= 0; --i) {
        const SheetRow above = m_control.vuskSheet1->ListItems(i);
        if (above->Indent != expected)
            continue;
        path = StdModul::AddSeparator(SyncControl::CellText(above->Text(), 1)) + path;
        --expected;
    }
    return path;
}

// ---- Rating a record of a document folder.

void SyncConfigurationViews::OnListSetEval(qint32 row, qint16 value)
{
    const SheetRow line = m_control.vuskSheet1->ListItems(row);
    if (row <= 0 || !line)
        return;
    // Works on a copy, so the row keeps its full Tag; the part up to the first ":" is cut off and
    // the rest names the record.
    QString tag = line->Tag;
    StdModul::GetToken(tag, QStringLiteral(":"));
    line->SetSubText(5, QString::number(value));
    m_control.vuskSheet1->RefreshItem(row);
    // One line per rating, record and value parted by a tab: Tag "x:17" with value 3 is sent as
    // "17", tab, "3", newline.
    QString text = tag + QLatin1Char('\t') + QString::number(value) + QLatin1Char('\n');
    QString none;
    m_control.Sync->Brannock(QStringLiteral("eval"), text, none);
}
