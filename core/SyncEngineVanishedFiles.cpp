// FILES THAT VANISH AT ONCE
//
// Most of a folder's files gone together were seldom deleted one by one: a stick formatted with the UUID of
// the user's (or a copy of it) mounted in its place, a folder restored from an older or empty copy, a tool
// that moved them away. Taken for deletions they would go on every computer. So a run that would delete in
// the exchange folder, unasked, more than half of the files a folder had in step, and more than a handful,
// deletes none of them: it leaves that folder alone, names how many are gone and how to delete them on
// purpose, and does not end as a success. The folder is the configured one, or the one below it with a disk
// of its own, whichever holds the file deepest. Counted only when a deletion comes up, once per folder.
#include "core/SyncEngine.h"

#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "platform/FileSystem.h"

#include <QDir>

namespace {

// Fewer gone files than this many are deletions whatever share of the folder they were.
constexpr qint32 kHandful = 3;

} // namespace

bool SyncEngine::DeletionWithinBound(SyncRunState& run, const SyncItemRun& it)
{
    if (it.action != FileSyncAction::DeleteExchange || it.decision.asked ||
        it.decision.status != FileSyncStatus::GoneLocally || !it.isFile || run.direct ||
        !it.localfile.startsWith(QLatin1Char('/')))
        return true;
    const SyncRunState::FolderDisk* disk = FolderDiskOf(run, it.localfile);
    const vuskSync_Item* top = ConfiguredTop(it.item);
    const QString folder = disk  ? disk->folder
                           : top ? QDir::cleanPath(run.doc->ExtendFile(top->FullFilename(), false)) + QLatin1Char('/')
                                 : QString();
    if (folder.size() < 2)
        return true;
    auto known = run.vanishedAtOnce.constFind(folder);
    if (known == run.vanishedAtOnce.constEnd()) {
        qint32 held = 0;
        qint32 gone = 0;
        for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
            if (item->Key != QLatin1String("File") || !item->HasParameterVersion())
                continue;
            const QString local = QDir::cleanPath(run.doc->ExtendFile(item->FullFilename(), false));
            // A file below a folder with a disk of its own belongs to that folder.
            const SyncRunState::FolderDisk* holder = FolderDiskOf(run, local);
            if (!local.startsWith(folder) || (holder && holder->folder.size() > folder.size()))
                continue;
            ++held;
            if (!FileSystem::status(local).exists)
                ++gone;
        }
        QString line;
        if (gone > kHandful && gone * 2 > held)
            line = StdModul::RemoveSeparator(folder) +
                   QStringLiteral(": %1 von %2 Dateien, die hier abgeglichen "
                                  "waren, fehlen auf einmal (ein anderer "
                                  "Datenträger an seiner Stelle?): im "
                                  "Sync-Folder wird keine gelöscht, nichts "
                                  "darin wird abgeglichen. ")
                       .arg(gone)
                       .arg(held) +
                   DeleteOnPurposeWords();
        known = run.vanishedAtOnce.insert(folder, line);
    }
    if (known->isEmpty())
        return true;
    NoteUnreachable(StdModul::RemoveSeparator(folder), *known);
    return false;
}
