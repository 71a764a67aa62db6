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
//
// A configured folder in a place where others may rename or replace what is the user's (a team folder without
// the sticky bit) could be swapped for a folder of theirs between two runs. There the note holds the folder's
// own identity too, and a folder that is another now is not looked into without the user's word: its files
// would go to the exchange folder, and the exchange folder's files into it.
#include "core/SyncEngine.h"

#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"
#include "platform/DriveTable.h"
#include "platform/MountRoot.h"

#include <QDir>
#include <QHash>

namespace {

// The note of a configured folder's identity, a pair beside its disk's that names no folder item (earlier
// versions pass over it).
const QString kIdentity = QStringLiteral("inode:");

QString identityOf(const LinkTrust::Held& held)
{
    return QString::number(quint64(held.inode));
}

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
    const vuskSync_Item* item;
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
            items.append({name, folder, item->Parent() == doc.RootItem, item.get()});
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
    for (const auto& [name, folder, top, item] : localFolderItems(*run.doc)) {
        const auto was = noted.constFind(name);
        if (!top && was == noted.constEnd() && !MountRoot::isMountRoot(folder))
            continue;
        // Behind a link that is not followed the run looks at nothing.
        if (top && m_unreachable.covers(folder))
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
        const LinkTrust::Held* held = top ? m_links.held(folder) : nullptr;
        if (held && held->handle >= 0 && !held->othersMayChange.isEmpty() && statesHere) {
            const auto identity = noted.constFind(kIdentity + name);
            const bool another = changed || (identity != noted.constEnd() && *identity != identityOf(*held));
            if (another && !SwappedFolderTaken(folder, held->othersMayChange)) {
                NoteUnreachable(folder,
                                folder +
                                    QStringLiteral(": ein anderer Ordner als beim letzten Abgleich, an einer "
                                                   "Stelle, an der andere Benutzer Ordner austauschen dürfen (") +
                                    held->othersMayChange +
                                    QStringLiteral("): nichts darin wird abgeglichen. Ist es der richtige Ordner, "
                                                   "bestätigt ihn ein Lauf im Fenster mit „Ja“"));
                m_unreachable.setRoot(item, false);
                continue;
            }
            // Taken: its states were made on the folder before, as on another disk.
            changed = changed || another;
        }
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

bool SyncEngine::SwappedFolderTaken(const QString& folder, const QString& othersMayChange)
{
    if (!Prompter::current().asks())
        return false;
    Prompter::Message question;
    question.text = QStringLiteral("Der Ordner ") + folder +
                    QStringLiteral(" ist ein anderer als beim letzten Abgleich, und andere Benutzer dürfen Ordner an "
                                   "seiner Stelle austauschen (") +
                    othersMayChange +
                    QStringLiteral("). Ein anderer Benutzer kann einen Ordner von sich an seine Stelle gesetzt "
                                   "haben.\n\nMit „Ja“ wird dieser Ordner abgeglichen und von nun an als der "
                                   "richtige genommen.\n\nOrdner abgleichen?");
    question.buttons = Prompter::Buttons::YesNo;
    question.icon = Prompter::Icon::Exclamation;
    question.defaultButton = 2;
    return Prompter::current().message(question) == Prompter::Answer::Yes;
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
    for (const auto& [name, folder, top, item] : localFolderItems(*run.doc)) {
        const bool own = top || mounted.contains(folder);
        const auto was = noted.constFind(name);
        if (!own && was == noted.constEnd())
            continue;
        // Not looked at: judged as before at the next run.
        if (!everyFile || m_unreachable.covers(folder)) {
            if (was != noted.constEnd())
                now << name << *was;
            if (const auto identity = noted.constFind(kIdentity + name); top && identity != noted.constEnd())
                now << kIdentity + name << *identity;
            continue;
        }
        // A disk gone from a folder below whose files were judged: the folder above it judges it from now on.
        if (!own)
            continue;
        const QString disk = MountRoot::diskOf(folder, table);
        if (!disk.isEmpty())
            now << name << disk;
        // The folder the run held, never what its name shows now.
        const LinkTrust::Held* held = top ? m_links.held(folder) : nullptr;
        if (held && held->handle >= 0 && !held->othersMayChange.isEmpty())
            now << kIdentity + name << identityOf(*held);
    }
    if (now != before)
        run.doc->FolderDisks = JoinNames(now);
}
