// WHICH DISK
//
// A folder's states hold only on the file system they were made on. A disk that comes on a folder of
// documents shows other files than the folder beneath it that the last run brought in step, one that goes
// shows that folder again, one swapped for another shows the other's files: read against the states, each
// looks like edits and deletions of the user. So the configuration notes beside its states the file system
// each folder item lay on (FolderDisks: the configured folders and the folders below them with a disk of
// their own). Where it is another now, the states of that folder count as unknown (vuskSync_Flags::
// statesunknown): nothing is taken for deleted, what the folder lacks is fetched, and a file that differs
// from its record and from the exchange copy is kept on both sides and named. The note moves on with the run
// that judged the folder's files: a file left waiting keeps the doubt by itself (FileDoubts), so later edits
// and deletions of the others follow the ordinary rules.
#include "core/SyncEngine.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"
#include "platform/DriveTable.h"
#include "platform/MountRoot.h"

#include <QDir>
#include <QHash>

namespace {

// The noted file system of each folder item, by its written name.
QHash<QString, QString> notedDisks(const QStringList& names)
{
    QHash<QString, QString> noted;
    for (qsizetype i = 0; i + 1 < names.size(); i += 2)
        noted.insert(names.at(i), names.at(i + 1));
    return noted;
}

struct LocalFolderItem
{
    QString name; // as written, the key of the note
    QString folder;
    bool top;
};

// The folder items that name a local folder, configured or below.
QList<LocalFolderItem> localFolderItems(SyncDocument& doc)
{
    QList<LocalFolderItem> items;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        if (item->Key != QLatin1String("Path"))
            continue;
        const QString name = StdModul::RemoveSeparator(item->FullFilename());
        const QString folder = QDir::cleanPath(doc.ExtendFile(name, false));
        if (folder.startsWith(QLatin1Char('/')))
            items.append({name, folder, item->Parent() == doc.RootItem});
    }
    return items;
}

} // namespace

void SyncEngine::JudgeFolderDisks(SyncRunState& run, bool statesHere)
{
    run.folderDisks.clear();
    run.disksNotedElsewhere = !statesHere;
    const QHash<QString, QString> noted = notedDisks(SplitNames(run.doc->FolderDisks));
    const QList<DriveTable::Mount> table = DriveTable::mountTable();
    for (const auto& [name, folder, top] : localFolderItems(*run.doc)) {
        const auto was = noted.constFind(name);
        if (!top && was == noted.constEnd() && !MountRoot::isMountRoot(folder))
            continue;
        // A folder that is not there is named by the checks of its reach.
        const MountRoot::Disk disk = MountRoot::diskAt(folder, table);
        if (disk.text.isEmpty())
            continue;
        // States of another installation are forgotten already; a configuration that never noted its disks
        // (new, or saved by an older version) has nothing to compare. A folder below the configured one that
        // has a disk of its own now and had none at the last run shows the disk's files, not the folder's.
        // A note of the same disk under another of its names (made without /dev/disk/by-uuid) is that disk.
        bool changed = false;
        if (statesHere && !noted.isEmpty())
            changed = was != noted.constEnd() ? !disk.isNotedAs(*was) : !top;
        run.folderDisks.append({name, folder + QLatin1Char('/'), disk.text, changed});
        if (!changed)
            continue;
        const QString warning = folder + QStringLiteral(": ein anderer Datenträger als beim letzten Abgleich (neu, "
                                                        "getauscht oder kopiert): keine Datei wird dafür gelöscht, "
                                                        "was fehlt, wird geholt, und was sich nicht ordnen lässt, "
                                                        "bleibt auf beiden Seiten und wird genannt");
        // Said once, though the folders are judged again after the scan.
        if (m_runWarnings.contains(warning))
            continue;
        StdLog::WriteLog(warning, 1, StdLog::LogKind::Warning);
        ListWarning(warning);
        m_runWarnings << warning;
    }
}

const SyncRunState::FolderDisk* SyncEngine::FolderDiskOf(const SyncRunState& run, const QString& path)
{
    const SyncRunState::FolderDisk* deepest = nullptr;
    for (const SyncRunState::FolderDisk& disk : run.folderDisks) {
        if (path.startsWith(disk.folder) && (!deepest || disk.folder.size() > deepest->folder.size()))
            deepest = &disk;
    }
    return deepest;
}

bool SyncEngine::DiskChangedAt(const SyncRunState& run, const QString& folder)
{
    const QString path = QDir::cleanPath(folder) + QLatin1Char('/');
    const SyncRunState::FolderDisk* disk = FolderDiskOf(run, path);
    // Only a disk mounted now: one gone shows the folder beneath it, where an empty folder is a sign of it.
    return disk && disk->folder == path && disk->changed && MountRoot::isMountRoot(folder);
}

void SyncEngine::NoteFolderDisks(SyncRunState& run, bool everyFile)
{
    if (!run.executing || run.flags.readonly || !run.TargetDir.isEmpty() || m_update || run.direct)
        return;
    const QStringList before = SplitNames(run.doc->FolderDisks);
    const QHash<QString, QString> noted = notedDisks(run.disksNotedElsewhere ? QStringList() : before);
    QSet<QString> mounted;
    for (const QString& name : std::as_const(m_mountsSeen))
        mounted.insert(QDir::cleanPath(run.doc->ExtendFile(name, false)));
    const QList<DriveTable::Mount> table = DriveTable::mountTable();
    QStringList now;
    for (const auto& [name, folder, top] : localFolderItems(*run.doc)) {
        const bool own = top || mounted.contains(folder);
        const auto was = noted.constFind(name);
        if (!own && was == noted.constEnd())
            continue;
        // Not looked at: judged as before at the next run.
        if (!everyFile || m_unreachable.covers(folder)) {
            if (was != noted.constEnd())
                now << name << *was;
            continue;
        }
        // A disk gone from a folder below whose files were judged: the folder above it judges it from now on.
        if (!own)
            continue;
        const QString disk = MountRoot::diskOf(folder, table);
        if (!disk.isEmpty())
            now << name << disk;
    }
    if (now != before)
        run.doc->FolderDisks = JoinNames(now);
}
