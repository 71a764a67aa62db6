// FILES THAT VANISH AT ONCE
//
// Most of a folder's files gone together were seldom deleted one by one: a stick formatted with the UUID of
// the user's (or a copy of it) mounted in its place, a folder restored from an older or empty copy, a
// subfolder renamed or removed by mistake. Taken for deletions they would go on every computer. So where a
// run would delete in the exchange folder, unasked, more than half of the files a folder had in step when the
// run began, and more than a handful, it deletes none of them. What must hold:
//   - The bound is judged on the files in step when the vanishing is first seen: files this run records, and
//     files an earlier run holds already, count neither way.
//   - Only those files are held, and they stay held: each is noted in the configuration (FileDoubts::Held),
//     and every later run holds it again, whatever else arrives, is fetched or uploaded meanwhile, until it is
//     back here, its record left the index, or the user confirmed (the window's file list, or -deletevanished
//     naming a folder that holds it). Everything else in the folder follows the ordinary rules in the same run.
//   - A run that holds a deletion names the folder and how many, and does not end as a success.
// The folder is the configured one, or the one below it with a disk of its own, whichever holds the file
// deepest. Judged when the first deletion of a file gone here comes up, once per folder and run.
#include "core/SyncEngine.h"

#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/VisibleText.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QMap>

namespace {

// Fewer gone files than this many are deletions whatever share of the folder they were.
constexpr qint32 kHandful = 3;

bool isHeld(const FileDoubts::Doubt* noted)
{
    return noted && (noted->kinds & FileDoubts::Held);
}

// The file's note without its hold; the other doubts it carries stay.
void letGo(FileDoubts& doubts, const QString& id)
{
    const FileDoubts::Doubt* noted = doubts.Of(id);
    if (!isHeld(noted))
        return;
    FileDoubts::Doubt rest = *noted;
    rest.kinds &= quint8(~FileDoubts::Held);
    if (rest.kinds == 0)
        doubts.Drop(id);
    else
        doubts.Set(id, rest);
}

bool within(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

bool SyncEngine::DeletionWithinBound(SyncRunState& run, const SyncItemRun& it)
{
    if (!it.isFile || run.direct)
        return true;
    // The note is by the ID the run found the item with.
    const QString& id = it.tagBefore;
    const bool held = isHeld(run.doubts.Of(id));
    // Back here, the file is in step or edited: the ordinary rules judge it.
    if (held && it.localKind != SyncItemRun::LocalKind::Unknown) {
        letGo(run.doubts, id);
        return true;
    }
    if (it.action != FileSyncAction::DeleteExchange || it.decision.asked ||
        it.decision.status != FileSyncStatus::GoneLocally || !it.localfile.startsWith(QLatin1Char('/')))
        return true;
    const SyncRunState::FolderDisk* disk = FolderDiskOf(run, it.localfile);
    const vuskSync_Item* top = ConfiguredTop(it.item);
    const QString folder = disk  ? disk->folder
                           : top ? QDir::cleanPath(run.doc->ExtendFile(top->FullFilename(), false)) + QLatin1Char('/')
                                 : QString();
    if (folder.size() < 2)
        return true;
    SyncRunState::Vanished& vanished = run.vanished[folder];
    if (!held && !vanished.judged) {
        vanished.judged = true;
        for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
            if (item->Key != QLatin1String("File") || !item->HasParameterVersion() || run.newInRun.contains(item.get()))
                continue;
            const QString local = QDir::cleanPath(run.doc->ExtendFile(item->FullFilename(), false));
            // A file below a folder with a disk of its own belongs to that folder.
            const SyncRunState::FolderDisk* holder = FolderDiskOf(run, local);
            if (!local.startsWith(folder) || (holder && holder->folder.size() > folder.size()))
                continue;
            // A file held already counts neither way while it is gone; back, it is in step.
            const bool gone = !FileSystem::status(local).exists;
            if (gone && isHeld(run.doubts.Of(item->ParameterID())))
                continue;
            ++vanished.inStep;
            vanished.gone += gone ? 1 : 0;
        }
        vanished.atOnce = vanished.gone > kHandful && vanished.gone * 2 > vanished.inStep;
    }
    if (!held && !vanished.atOnce)
        return true;
    for (const QString& confirmed : std::as_const(DeleteVanishedIn)) {
        if (within(it.localfile, confirmed)) {
            run.confirmedUsed.insert(confirmed);
            letGo(run.doubts, id);
            return true;
        }
    }
    vanished.heldFiles.append({QDir::cleanPath(it.localfile), !held});
    if (held) {
        ++vanished.heldAgain;
        return false;
    }
    ++vanished.heldNew;
    const FileDoubts::Doubt* noted = run.doubts.Of(id);
    FileDoubts::Doubt hold = noted ? *noted : FileDoubts::Doubt{};
    if (!noted) {
        hold.local = it.item.ParameterVersion();
        const QString date = it.record.GetItemValue(QStringLiteral("DataDate"));
        if (!date.isEmpty())
            hold.exchange = date + QLatin1Char('|') + it.record.GetItemValue(QStringLiteral("DataSize"));
    }
    hold.kinds |= FileDoubts::Held;
    run.doubts.Set(it.item.ParameterID(), hold);
    // Noted at once beside the states the run notes: a configuration that cannot be saved loses no hold.
    if (run.executing && !run.flags.readonly) {
        FileDoubts alone;
        alone.Set(it.item.ParameterID(), hold);
        run.doc->NoteHeld(it.item, alone.Written());
    }
    return false;
}

QList<SyncEngine::HeldFolder> SyncEngine::HeldFolders(const QString& top, const QList<std::pair<QString, bool>>& files)
{
    // By the first folder below top (top itself for its own files), then the deepest folder all of them share.
    QMap<QString, HeldFolder> folders;
    for (const auto& [file, isNew] : files) {
        const QString rest = file.mid(top.size() + 1);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? top : top + QLatin1Char('/') + rest.left(slash);
        const QString parent = file.left(file.lastIndexOf(QLatin1Char('/')));
        HeldFolder& folder = folders[group];
        if (folder.held == 0) {
            folder.path = parent;
        } else {
            while (folder.path.size() > group.size() && !within(parent, folder.path))
                folder.path = folder.path.left(folder.path.lastIndexOf(QLatin1Char('/')));
        }
        ++folder.held;
        folder.heldAgain += isNew ? 0 : 1;
    }
    return folders.values();
}

qint32 SyncEngine::InStepBelow(const SyncRunState& run, const QString& folder)
{
    qint32 count = 0;
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
        if (item->Key != QLatin1String("File") || !item->HasParameterVersion() || run.newInRun.contains(item.get()))
            continue;
        if (within(QDir::cleanPath(run.doc->ExtendFile(item->FullFilename(), false)), folder))
            ++count;
    }
    return count;
}

bool SyncEngine::HoldsHeldFile(const SyncRunState& run, const vuskSync_Item& folder)
{
    if (run.doubts.isEmpty())
        return false;
    for (vuskSync_ItemPtr child = folder.FirstChild(); child; child = child->NextSibling()) {
        if (child->HasParameterID() && isHeld(run.doubts.Of(child->ParameterID())))
            return true;
        if (child->FirstChild() && HoldsHeldFile(run, *child))
            return true;
    }
    return false;
}

QString SyncEngine::DeleteWords(const QString& configuration, const QString& folder)
{
    return QStringLiteral("ohne Fenster mit dem Schalter -deletevanished (sync ") + StdModul::ShellWord(configuration) +
           QStringLiteral(" -sync -deletevanished ") + StdModul::ShellWord(folder) +
           QStringLiteral(" -exit), im Fenster ") + WindowDeleteWords();
}

QString SyncEngine::DeleteHeldWords(const QString& configuration, const QString& folder)
{
    return QStringLiteral("Sollen sie überall gelöscht werden: ") + DeleteWords(configuration, folder);
}

bool SyncEngine::ConfirmsDeletionIn(SyncRunState& run, const QString& folder)
{
    if (!run.executing)
        return false;
    for (const QString& confirmed : std::as_const(DeleteVanishedIn)) {
        if (within(folder, confirmed)) {
            run.confirmedUsed.insert(confirmed);
            return true;
        }
    }
    return false;
}

void SyncEngine::NameHeldDeletions(SyncRunState& run)
{
    for (auto it = run.vanished.cbegin(); it != run.vanished.cend(); ++it) {
        if (it->heldFiles.isEmpty())
            continue;
        // Each file in the log; the message names the narrowest folders that hold them, so the word it prints
        // confirms these files and no others the user may have lost.
        for (const auto& [file, isNew] : it->heldFiles)
            ListWarning(file + QStringLiteral(": fehlt hier, ") + HeldWords());
        const QString top = StdModul::RemoveSeparator(it.key());
        for (const HeldFolder& folder : HeldFolders(top, it->heldFiles)) {
            // Judged in this run alone, the count says what it was judged against.
            const qint32 inStep = folder.path == top ? it->inStep : InStepBelow(run, folder.path);
            const QString count = folder.heldAgain == 0 ? QStringLiteral("%1 von %2").arg(folder.held).arg(inStep)
                                                        : QString::number(folder.held);
            const QString line = folder.path + QStringLiteral(": ") + count +
                                 QStringLiteral(" Dateien, die hier abgeglichen waren, fehlen auf einmal: im "
                                                "Sync-Folder wird keine gelöscht, bis Sie es bestätigen. ") +
                                 DeleteHeldWords(run.doc->filename(), folder.path);
            // Said once, under the result.
            run.notCarried << line;
            ++run.errorCount;
        }
    }
    for (const QString& confirmed : std::as_const(DeleteVanishedIn)) {
        if (run.confirmedUsed.contains(confirmed))
            continue;
        const QString line = QStringLiteral("-deletevanished ") + VisibleText::Shown(confirmed, 4096) +
                             QStringLiteral(": darin hält dieser Lauf keine Datei zurück, es war nichts zu löschen");
        ListWarning(line);
        m_runWarnings << line;
    }
}
