// One run of a configuration: the preparation. The item loop is in SyncEngineRunItems.cpp, the completion
// in SyncEngineRunEnd.cpp.
#include "core/SyncEngine.h"

#include "base/DeferredSync.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "base/StdTask.h"
#include "base/StopSignals.h"
#include "base/Text.h"
#include "core/OldDateRecords.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncRunState.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>
#include <malloc.h>

namespace {

// The copy of the index as loaded ("1.dat") is the load's: it leaves a copy that holds the index alone and
// removes it when it reads nothing. A run that stops before it loads leaves no copy of an earlier run.
void dropLoadedCopy(const SyncDocument& syncdoc)
{
    if (!syncdoc.BackupDatFile1().isEmpty())
        StdModul::DeleteFile(syncdoc.BackupDatFile1());
}

} // namespace

void SyncEngine::Sync(SyncDocument& syncdoc,
                      const QString& SyncFolder,
                      const QString& flgs,
                      const QString& TargetDir,
                      const QString& SyncFiles)
{
    SyncRunState run;
    run.doc = &syncdoc;
    RemoveOldDateRecords(syncdoc);
    run.SyncFolder = SyncFolder;
    run.TargetDir = TargetDir;
    run.SyncFiles = SyncFiles;
    run.flagText = flgs;

    // Every file of a run allocates and frees the same large buffers (deflate state, blocks): kept in the
    // heap they are reused, where glibc would hand them back and zero fresh pages for the next file.
    static const bool heapKept = [] {
        return mallopt(M_MMAP_THRESHOLD, 8 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 32 << 20) == 1;
    }();
    Q_UNUSED(heapKept);
    // The run's data files reach the disk together, before the index or configuration that names them.
    const DeferredSync::Scope deferredSync;
    // The umask and what each file system keeps are read once for the run's files, not once per file.
    const FileSystem::RunFacts runFacts;
    // The states the run notes go to a note that stays open until the run ends.
    const SyncDocument::NoteHold heldNote;
    Reset();
    // However the run ends, it holds no lock afterwards: one it could not remove is left to be taken over.
    const auto over = qScopeGuard([this] {
        connection().ForgetLocks();
        connection().MayCreateFolder = true;
        m_runEnding = false;
    });
    // A cancel of an earlier run must not end this one (a direct synchronisation neither connects nor
    // loads, the two places that clear it otherwise).
    m_runEnding = false;
    setCancel(false);
    run.startClock();

    StartRun(run);
    // However the run ends, the folders it could not look into are named.
    const auto unreachableNamed = qScopeGuard([this] { TellUnreachableLeft(); });
    // A run started with -nolock (timed tasks of earlier versions) looks without the lock and takes it for
    // its writes, as a read-only run does (SyncEngineWrites.cpp).
    const bool locking = run.executing && !run.flags.readonly && !StdParameter::HasParameter(QStringLiteral("nolock"));
    if (!OpenRunIndex(run, locking))
        return;
    // A restore into the own folders learns from the live index what the last run left of each file.
    if (run.doc == m_restoreSettings.get() && run.TargetDir.isEmpty())
        NoteSynchronisedStates(SyncModuleExe::IndexUrl(historyLocation()));
    if (!LoadUpdateManifest(run.SyncFolder)) {
        PrintError();
        return;
    }
    // Before the scan, which gives items the IDs of records of their names.
    JudgeRunIndex(run);
    CheckConfiguredFolders(run);
    const bool scanning = flgs.contains(QLatin1String("scanadd")) || flgs.contains(QLatin1String("scanall"));
    if (scanning && !ScanForRun(run, locking, flgs.contains(QLatin1String("scanall"))))
        return;
    // Runs without a scan note the disks of their folder items too: a disk mounted since the last scan is
    // otherwise not known when it is gone again.
    if (!scanning)
        NoteItemMounts(run);
    RememberMounts(run);
    // States a run settled before it was stopped, also of items the scan has only now found again.
    syncdoc.ApplyNotedStates(run.direct ? nullptr : &m_index);
    if (!ForgetStatesMadeElsewhere(run)) {
        PrintError();
        return;
    }
    run.startedAfresh = !run.direct && StartAfreshAfterWipe(run);
    if (!PrepareRunIndex(run)) {
        if (locking)
            ReleaseFolder(run.SyncFolder);
        PrintError();
        return;
    }
    // Writes before the item loop only by a run that holds the lock already, and only while it is still its own
    // (CleanUpMayWrite reads it afresh); the others leave them to it.
    if (locking && connection().HoldsFolderLock(run.SyncFolder)) {
        CompleteDataReplacements(run);
        RemoveStaleSideFiles(run);
        RemoveLocksLeftAside(run);
    }

    if (run.executing && !syncdoc.ScriptPre.isEmpty()) {
        if (UserPlaces::MayRunCommand(syncdoc.filename(), syncdoc.Name, syncdoc.ScriptPre)) {
            ListOk(StdRes::GetText(Text::Starting) + QLatin1Char(' ') + syncdoc.ScriptPre);
            if (StdTask::RunAndWait(syncdoc.ScriptPre, true)) {
                ListOk(StdRes::GetText(Text::Finished) + QLatin1Char(' ') + syncdoc.ScriptPre);
            } else {
                ++run.errorCount;
                run.notCarried << UserPlaces::CommandNotStarted(syncdoc.ScriptPre);
            }
        } else {
            // A command not run fails the run, named once under its result.
            ++run.errorCount;
            run.notCarried << UserPlaces::CommandNotRun(syncdoc.filename(), syncdoc.ScriptPre);
        }
    }
    // Asked now rather than at the end, where the answer would keep the exchange folder locked.
    if (run.executing && !syncdoc.ScriptPost.isEmpty())
        run.postCommandAllowed = UserPlaces::MayRunCommand(syncdoc.filename(), syncdoc.Name, syncdoc.ScriptPost);

    run.loopStartMs = run.workedMs();
    RunItems(run);
    // The names the run gave out keep two files from one data file only while it uploads: they go before the save.
    run.dataFileOwners.clear();
    run.dataFileOwnersMade = false;
    if (run.abandoned) {
        // The exchange folder went away (a disk unmounted): the run did not do what it was asked.
        LogResult(StdHttp::MaskCredentials(LastError) + QStringLiteral(": ") + StdRes::GetText(Text::NotSucceeded), 2);
        return;
    }
    RunCompletion(run);
}

// The run's flags, the window's state and the places the run works on; the two local index copies of
// an earlier run go, so that no stale copy outlives a failed run.
void SyncEngine::StartRun(SyncRunState& run)
{
    SyncDocument& syncdoc = *run.doc;
    run.direct = syncdoc.IsDirectSync();
    // Folder 1 is a folder, also when an older configuration names it without its separator.
    if (run.direct)
        run.SyncFolder = StdModul::AddSeparator(run.SyncFolder);
    vuskSyncModule::SetDirectSyncSwitch(run.direct);
    run.flags.setFlags(run.flagText);
    run.executing = run.flags.execute;

    // The second folder mirrors the local tree under the same names.
    if (run.direct)
        syncdoc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");

    if (StdLog::LogLevel() >= 2)
        StdLog::WriteLog(StdRes::GetText(Text::SyncStarted), 1, StdLog::LogKind::Plain);

    ResetRunState();
    m_unreachableAtResult = run.executing;
    m_mailOn = !syncdoc.SendMail.isEmpty();

    StdModul::SetReadyCursor(false);
    StatusText(QString());
    if (!run.SyncFiles.isEmpty() || !run.executing)
        FilesToSync = 0;
    ProgressFiles(0, FilesToSync);

    run.dataFolder = vuskSyncModule::IndexFolder(run.SyncFolder);
    run.indexUrl = SyncModuleExe::IndexUrl(run.SyncFolder, run.executing);

    if (run.direct)
        dropLoadedCopy(syncdoc);
    // The copy of the last save is what this run's load most likely reads: it becomes the load's copy, which the
    // load compares and leaves alone unless the index changed since, instead of writing the same bytes again.
    const QString saved = syncdoc.BackupDatFile2();
    if (!saved.isEmpty() && (run.direct || ::rename(QFile::encodeName(saved).constData(),
                                                    QFile::encodeName(syncdoc.BackupDatFile1()).constData()) != 0))
        StdModul::DeleteFile(saved);
}

// Connection, lock and index; false (reported) when the run cannot go on.
bool SyncEngine::OpenRunIndex(SyncRunState& run, bool locking)
{
    // The lock comes before the index: the index a run works on and saves must be one that nobody else
    // changes meanwhile, or the later save would put back what the other computer's run replaced.
    if (run.direct && !DirectFoldersThere(run)) {
        dropLoadedCopy(*run.doc);
        PrintError();
        return false;
    }
    if (!run.direct && (!ExchangeFolderMayBeThere(run) || !Connect(run.SyncFolder))) {
        dropLoadedCopy(*run.doc);
        PrintError();
        return false;
    }
    if (locking && LockSyncFolder(run.SyncFolder)) {
        dropLoadedCopy(*run.doc);
        return false;
    }
    if (!run.direct && !LoadRunIndex(run)) {
        if (locking)
            ReleaseFolder(run.SyncFolder);
        PrintError();
        return false;
    }
    return true;
}

// The scan of the configured folders; false (reported, unlocked) when it was cancelled.
bool SyncEngine::ScanForRun(SyncRunState& run, bool locking, bool scanall)
{
    SyncDocument& syncdoc = *run.doc;
    StdLog::WriteLog(StdRes::GetText(Text::ScanStarting), 2, StdLog::LogKind::Plain);
    RemoveIndex(syncdoc);
    m_notCarried.clear();
    MergeIndex(syncdoc, scanall);
    ScanNewLocalFiles(syncdoc);
    // A file that cannot travel is named as an error: the run did not do all it was asked.
    for (const QString& line : std::as_const(m_notCarried)) {
        ListError(line);
        ++run.errorCount;
        run.notCarried << line;
    }
    if (Cancel()) {
        if (locking)
            ReleaseFolder(run.SyncFolder);
        LastError = StopSignals::CutText();
        PrintError();
        return false;
    }
    StdLog::WriteLog(StdRes::GetText(Text::ScanFinished), 2, StdLog::LogKind::Plain);
    return true;
}

// WHEN THE INDEX IS NOT THE ONE THIS COMPUTER LAST SAW
//
// A file whose state this computer recorded and that the index lacks was deleted on another computer, but
// only if the index is the one the state was recorded against, or one saved after it. Otherwise the file
// is brought back (uploaded as never uploaded), never deleted:
//   - its number of saves is below the one this computer saw (an older copy of the exchange folder, or a
//     backup taken back from a point this computer had passed);
//   - it is of another line (taken back from a backup by another computer) that does not name this
//     computer's line as gone on from at that number of saves or more;
//   - this run took it back from a companion, and its mark does not show it as the one seen or a later one;
//   - none of the configuration's states name a record of it: the configuration now points at another
//     exchange folder, which is new to it (no state counts there: upload, fetch, no deletes).
// A server script's index without its end line may lack records it only failed to list as well as records
// deleted elsewhere: a file in step here whose record it lacks is left as it is and named, neither deleted
// nor uploaded again (which would bring back a file deleted on purpose).
// An index or a configuration without a mark (older versions) is judged by the last rule alone. A damaged
// count of saves is named in the log: in the configuration it trusts no index, in the index it reads as 0.
void SyncEngine::JudgeRunIndex(SyncRunState& run)
{
    m_uploadAgain.clear();
    if (run.direct)
        return;
    run.doubts = FileDoubts::Read(run.doc->FilesInDoubt);
    run.seenAtStart = run.doc->IndexSeen;
    const bool script = StdHttp::IsHttpQueryUrl(run.indexUrl);
    run.mark = SyncIndexMark::Read(m_index);
    if (script)
        run.mark = SyncIndexMark();
    m_uploadAgain = run.mark.uploadAgain;

    bool anyState = false;
    bool anyShown = false;
    for (vuskSync_ItemPtr item = run.doc->RootItem; !anyShown && SyncDocument::GetNext(item);) {
        if ((item->Key != QLatin1String("File") && item->Key != QLatin1String("Project")) ||
            item->flags == SyncItemFlag::New || !item->HasParameterID() || !item->HasParameterVersion())
            continue;
        anyState = true;
        anyShown = m_index.SelectItemID(item->ParameterID()) != nullptr;
    }
    const SyncIndexMark seen = script ? SyncIndexMark() : SyncIndexMark::FromSeen(run.doc->IndexSeen);
    // An index taken back from a companion is judged by its mark like any other: the newest saved one (the
    // backup a save moved aside and never replaced) is no step back for a computer that saw no later one.
    const bool trusted = run.mark.Follows(seen);
    const QString name = StdModul::FileName(run.indexUrl);
    QStringList warnings;
    if (run.mark.countUnreadable)
        warnings << name + QStringLiteral(": die Zahl der Speicherungen ist unlesbar (IndexSeq=„") +
                        run.mark.countText +
                        QStringLiteral("“) und gilt als 0: wer einen späteren Stand gesehen hat, lädt wieder "
                                       "hoch, was darin fehlt, statt es zu löschen");
    if (seen.countUnreadable)
        warnings << name +
                        QStringLiteral(": der Stand, den diese Konfiguration zuletzt gesehen hat, ist unlesbar "
                                       "(IndexSeen=„") +
                        run.doc->IndexSeen +
                        QStringLiteral("“): der Index gilt als älter, was darin fehlt, wird wieder hochgeladen, "
                                       "nicht gelöscht");
    // A server script's index counts as whole only with its end line: one that broke off lacks records that
    // exist, and the files of those records must not be taken for deleted.
    const bool scriptCut = script && anyState && !m_index.LoadedComplete;
    if (!trusted && anyState && !anyShown) {
        run.indexForeign = true;
        warnings << name + QStringLiteral(" nennt keine Datei, die diese Konfiguration abgeglichen hat (ein anderes "
                                          "Sync-Verzeichnis?): es gilt als neu, keine Datei wird gelöscht");
    } else if (scriptCut) {
        run.indexWentBack = true;
        warnings << name + QStringLiteral(" des Server-Skripts ist nicht als vollständig bestätigt (ohne "
                                          "Schlusszeile): was darin fehlt, wird weder gelöscht noch wieder "
                                          "hochgeladen");
    } else if (!trusted && (run.indexRecovered || !seen.line.isEmpty())) {
        run.indexWentBack = true;
        // A damaged count is named above as the cause.
        run.indexUntold = run.mark.ReachesNotBackTo(seen);
        if (run.indexUntold)
            warnings << name + QStringLiteral(" ist seit dem Stand, den dieser Computer zuletzt gesehen hat, öfter "
                                              "gespeichert worden, als sein Verlauf zurückreicht: ob er darauf "
                                              "folgt, ist nicht zu erkennen, was darin fehlt, wird wieder "
                                              "hochgeladen, nicht gelöscht");
        else if (!run.indexRecovered && !seen.countUnreadable && !run.mark.countUnreadable)
            warnings << name + QStringLiteral(" ist nicht der Stand, den dieser Computer zuletzt gesehen hat (aus "
                                              "einer Sicherung zurückgeholt oder älter): was darin fehlt, wird "
                                              "wieder hochgeladen, nicht gelöscht");
    }
    run.flags.indexrecovered = run.indexWentBack || run.indexForeign;
    run.flags.indexforeign = run.indexForeign;
    run.flags.indexunconfirmed = scriptCut && !run.indexForeign;
    // A server script's index that broke off still holds every record as it stands: it went back nowhere.
    run.flags.orderunknown = run.indexWentBack && !scriptCut && !run.indexForeign;
    for (const QString& warning : std::as_const(warnings)) {
        StdLog::WriteLog(warning, 1, StdLog::LogKind::Warning);
        ListWarning(warning);
        m_runWarnings << warning;
    }
}

// A step back of the exchange folder is a union: what any computer holds stays and travels, what the index holds
// is fetched, and no computer deletes on its memory of earlier deletions. The files that come back so are named:
// those the run fetched from such an index without a state of them here (this configuration synchronised them
// before, if ever, and lost the state with a deletion made here or taken over).
void SyncEngine::NameDeletedFilesBack(const SyncRunState& run)
{
    // Where the run cannot tell whether the index went back, what it fetched may as well be new.
    if (run.deletedBack == 0 || run.indexUntold)
        return;
    const QString warning =
        (run.deletedBack == 1
             ? QStringLiteral("1 gelöschte Datei ist wieder da: ")
             : QString::number(run.deletedBack) + QStringLiteral(" gelöschte Dateien sind wieder da: ")) +
        StdModul::FileName(run.indexUrl) + QStringLiteral(" ist auf einen älteren Stand zurückgegangen");
    StdLog::WriteLog(warning, 1, StdLog::LogKind::Warning);
    ListWarning(warning);
    m_runWarnings << warning;
}

// The configuration remembers the index its states now belong to: the one the run saved, else the one it
// loaded. After an index it did not trust, only once every file that index lacks is back: what the run sent
// up for an index it could not save is taken back.
void SyncEngine::RememberRunIndex(SyncRunState& run, bool everyFile)
{
    if (!run.executing || run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl))
        return;
    if ((run.indexWentBack || run.indexForeign) && (!everyFile || run.keptLeft > 0 || run.saveLeftOut))
        return;
    run.doc->IndexSeen = (run.markSaved ? run.savedMark : run.mark).Seen();
}

// The version history, the key check and the parameter record the item loop works with. A history that
// cannot be read is not started afresh: a new list would be saved over it, and its sets' numbers given again.
bool SyncEngine::PrepareRunIndex(SyncRunState& run)
{
    if (run.executing && run.flags.versioning) {
        if (!Load(run.indexUrl, true, QString()))
            return false;
        if (m_versions.Count() == 0 && !StdHttp::IsHttpQueryUrl(run.indexUrl)) {
            const QStringList sets = OldSetsOnDisk(run.indexUrl);
            if (!sets.isEmpty()) {
                // A list that is there names no set: rebuilt over it, it would stand for a list the user made.
                const QString list = StdModul::FileName(SyncVersionHistory::VersionListUrl(run.indexUrl));
                LastError = list + QStringLiteral(" nennt keine Version, die Versionen ") +
                            sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" sind aber da: keine neue Version, bis die Versionsliste wieder da ist (") +
                            list + QStringLiteral(" aus einer Kopie zurücklegen, oder ") + list +
                            QStringLiteral(" entfernen: dann nimmt der nächste Lauf die Versionen aus ihren eigenen "
                                           "Indexen wieder auf)");
                return false;
            }
        }
        run.version = SyncVersionHistory::NewestNumber(m_versions);
        if (StdHttp::IsHttpQueryUrl(run.indexUrl)) {
            if (run.version.toInt() > 0)
                ListOk(StdRes::GetText(Text::CopyOldIndex) + run.version);
            connection().DublicateDocument(
                run.indexUrl, SyncVersionHistory::OldIndexUrl(run.indexUrl, run.version), true);
        }
    }

    // Every key entered during the run is tested against the folder's key-check value.
    m_index.FindItem(QStringLiteral("Type"), QStringLiteral("keytest"));
    connection().TmpKeyTest = m_index.GetItemValue(QStringLiteral("Text"));

    // The parameter record follows the run's main flags, but is written only when something else changes.
    m_index.FindItem(QStringLiteral("Type"), QStringLiteral("parameter"));
    if (m_index.GetItemValue(QStringLiteral("ID")).isEmpty())
        m_index.SetItemValue(QStringLiteral("ID"), StdModul::NewGuid());
    m_index.SetItemValue(QStringLiteral("Type"), QStringLiteral("parameter"));
    m_index.SetItemValue(QStringLiteral("Text"), run.flags.MainFlags());
    // An index taken back from a companion is written back by the run that holds the lock, so the next run
    // finds it in its place.
    m_index.IsDirty = run.indexRecovered && run.executing && !run.flags.readonly;
    NoteStartedAfresh(run);
    return true;
}

// WHEN THE INDEX IS MISSING
//
// A missing index reads as an empty exchange folder, and every file this computer synchronised before would
// then look deleted there. So a missing index is taken as "new folder" only when nothing shows that the
// folder was used:
//   1. a complete ".upload" (the newest index, when a save stopped between its two renames) or else the
//      newest of ".backup1" to ".backup3" that reads as an index is taken in its place, with a warning; the
//      run saves it back and decides no deletion of a local file from it (a file it lacks is brought back
//      instead);
//   2. otherwise, when a companion of the index (".upload", ".backup1" to ".backup3", ".versions") exists or
//      an item of this configuration carries the state of an earlier run, the run stops with an error;
//   3. otherwise the folder is new.
// An empty index is what a save on a file system without an atomic replace leaves when it stops while it holds
// the free name: the upload its pointer names is taken back, as for a missing one. Any other damaged index is
// refused: the user learns what brings the folder back without a loss.
void SyncEngine::PointToIndexBackup(const SyncRunState& run)
{
    const QString name = StdModul::FileName(run.indexUrl);
    if (StdHttp::IsHttpQueryUrl(run.indexUrl) || !LastError.startsWith(SyncDatabase::DamagedText(run.indexUrl)))
        return;
    // The advice names the companion the next run takes back, the one the missing index's steps choose.
    QString backup;
    for (const QString& suffix : IndexCompanions()) {
        SyncDatabase candidate;
        candidate.Load(connection(), run.indexUrl + suffix, QString());
        const bool whole = connection().LastError.isEmpty() && !candidate.LoadedMissing &&
                           (candidate.LoadedComplete || suffix != QLatin1String(".upload"));
        connection().LastError.clear();
        if (whole) {
            backup = name + suffix;
            break;
        }
    }
    if (backup.isEmpty()) {
        LastError += QStringLiteral(" - keine seiner Sicherungen (") + name + QStringLiteral(".backup1 bis ") + name +
                     QStringLiteral(".backup3) ist lesbar: nichts wird abgeglichen, bis ein lesbarer Index wieder da "
                                    "ist");
        return;
    }
    LastError += QStringLiteral(" - ") + name + QStringLiteral(" beiseitelegen (zum Beispiel in ") + name +
                 QStringLiteral(".damaged umbenennen): der nächste Lauf holt den Index aus ") + backup +
                 QStringLiteral(" zurück und löscht keine Datei; was darin fehlt, laden die Computer, die es "
                                "haben, wieder hoch");
}

// Where a missing index is taken back from, in this order: a save's complete upload, then the newest backup that
// reads whole.
QStringList SyncEngine::IndexCompanions()
{
    return {
        QStringLiteral(".upload"), QStringLiteral(".backup1"), QStringLiteral(".backup2"), QStringLiteral(".backup3")};
}

QStringList SyncEngine::PointedIndexUploads(const QString& indexUrl, QString* readError)
{
    SyncConnection& conn = connection();
    const QString name = StdModul::FileName(indexUrl);
    const QString folder = indexUrl.left(indexUrl.size() - name.size());
    const QString shared = name + QStringLiteral(".upload~");
    conn.LastError.clear();
    QStringList pointers = conn.ListNames(folder, shared + QLatin1Char('~'));
    if (readError && !conn.LastError.isEmpty())
        *readError = conn.LastError;
    pointers.prepend(shared);
    const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(name) +
                                  QStringLiteral(R"(\.upload~[0-9a-f]{6}$)"));
    QStringList suffixes;
    for (const QString& pointer : std::as_const(pointers)) {
        conn.LastError.clear();
        conn.Missing = false;
        const QString pointed = conn.GetPointer(folder + pointer).trimmed();
        const bool missing = conn.Missing && conn.LastError.isEmpty();
        const bool found = !missing && conn.LastError.isEmpty() && form.match(pointed).hasMatch();
        // A pointer that is there but names no upload of this index cannot say that no save is under way.
        if (readError && readError->isEmpty() && !found && !missing)
            *readError = pointer + QStringLiteral(": ") +
                         (conn.LastError.isEmpty() ? QStringLiteral("beschädigt") : conn.LastError);
        // A save's own pointer has the digits of its upload in its name too, and the name decides: a run that
        // took the upload over (AdoptIndexUpload) renamed both and left the text.
        const QString own = shared + pointer.mid(shared.size() + 1);
        const QString named = pointer.size() == shared.size() + 7 && form.match(own).hasMatch() ? own : pointed;
        if (found && !suffixes.contains(named.mid(name.size())))
            suffixes << named.mid(name.size());
    }
    conn.LastError.clear();
    conn.Missing = false;
    return suffixes;
}

// A save over FTP or WebDAV names its own upload in a pointer while it replaces the index: after a crash
// between its last two renames that upload is the newest index, and ".backup1" holds the one it replaced. A
// pointer that a save left before those steps names an upload built on an older index: an upload is taken
// only when it follows the index under ".backup1" in its line of saves; of several, the one furthest on.
bool SyncEngine::TakeBackPointedUpload(SyncRunState& run, QStringList& found, bool& placed)
{
    placed = false;
    const QStringList pointed = PointedIndexUploads(run.indexUrl);
    if (pointed.isEmpty())
        return false;
    SyncConnection& conn = connection();
    const QString name = StdModul::FileName(run.indexUrl);
    SyncDatabase backup;
    backup.Load(conn, run.indexUrl + QStringLiteral(".backup1"), QString());
    const SyncIndexMark before =
        conn.LastError.isEmpty() && !backup.LoadedMissing ? SyncIndexMark::Read(backup) : SyncIndexMark();
    SyncDatabase chosen;
    QString chosenSuffix;
    qint64 furthest = -1;
    for (const QString& suffix : pointed) {
        SyncDatabase candidate;
        candidate.Load(conn, run.indexUrl + suffix, QString());
        const bool complete = conn.LastError.isEmpty() && candidate.LoadedComplete;
        conn.LastError.clear();
        if (candidate.LoadedMissing)
            continue;
        found << name + suffix;
        if (!complete)
            continue;
        const SyncIndexMark mark = SyncIndexMark::Read(candidate);
        if ((!before.line.isEmpty() && (!mark.SameLine(before) || mark.saves <= before.saves)) ||
            mark.saves <= furthest)
            continue;
        furthest = mark.saves;
        chosen = std::move(candidate);
        chosenSuffix = suffix;
    }
    conn.LastError.clear();
    if (chosenSuffix.isEmpty())
        return false;
    QString adopted = chosenSuffix;
    AdoptIndexUpload(run, adopted, placed);
    if (placed)
        return false;
    TakeIndexBack(run, std::move(chosen), chosenSuffix);
    run.recoveredFrom = run.indexUrl + adopted;
    return true;
}

// A TAKEN-BACK UPLOAD IS TAKEN OVER
//
// The save whose upload is taken back may not have died: it may only stand still between the check of the
// name it holds and its last rename (a laptop closed), and that rename, done when it wakes, would put its
// upload over the index this run is going to save, which drops this run's work (a deletion comes back). A
// run that holds the lock (it took the lock over) therefore takes the upload over before it goes on from it:
// the upload's pointer, then the upload, are renamed to names of this run's own, each only onto a free
// name. That save's last rename then finds nothing to move and fails; the pointer's new name still names the
// upload for a run after a crash. When the upload is gone, its save has just put it in place, and the
// index is loaded again. A run without the lock (read-only, -nolock) takes nothing over: a save under the
// lock may be between its steps.
void SyncEngine::AdoptIndexUpload(SyncRunState& run, QString& suffix, bool& placed)
{
    placed = false;
    SyncConnection& conn = connection();
    if (!conn.HoldsFolderLock(run.SyncFolder) || !conn.LockLost(false).isEmpty())
        return;
    const QString upload = run.indexUrl + suffix;
    const QString digits = StdModul::RandomHex(6);
    const QString mine = run.indexUrl + suffix.chopped(6) + digits;
    const auto pointerOf = [](const QString& name) -> QString {
        return name.chopped(6) + QLatin1Char('~') + name.right(6);
    };
    const auto goneNow = [&conn](const QString& name) {
        conn.GetDocument(name);
        const bool gone = conn.Missing && conn.LastError.isEmpty();
        conn.LastError.clear();
        conn.Missing = false;
        return gone;
    };
    const auto notTaken = [&](const QString& what) {
        StdLog::WriteLog(StdModul::FileName(upload) + QStringLiteral(" not taken over (") + what +
                             QStringLiteral("): its save could still put it in place"),
                         2);
        conn.LastError.clear();
    };
    conn.LastError.clear();
    if (!conn.PutBackDocument(pointerOf(upload), pointerOf(mine))) {
        const QString error = conn.LastError;
        // Gone with its pointer, the upload was put in place (or dropped) by its save: what stands there now
        // counts. One that only the pointer of earlier versions names stays where it is.
        if (goneNow(upload))
            placed = true;
        else
            notTaken(error);
        return;
    }
    if (!conn.PutBackDocument(upload, mine)) {
        const QString error = conn.LastError;
        if (goneNow(upload)) {
            placed = true;
            conn.DeleteDocument(pointerOf(mine), QString());
        } else {
            conn.PutBackDocument(pointerOf(mine), pointerOf(upload));
            notTaken(error);
        }
        conn.LastError.clear();
        return;
    }
    StdLog::WriteLog(StdModul::FileName(upload) + QStringLiteral(" taken over as ") + StdModul::FileName(mine), 2);
    suffix = mine.mid(run.indexUrl.size());
}

void SyncEngine::TakeIndexBack(SyncRunState& run, SyncDatabase&& companion, const QString& suffix)
{
    const QString name = StdModul::FileName(run.indexUrl);
    const QString what = m_index.LoadedEmpty ? QStringLiteral(" ist leer") : QStringLiteral(" fehlt");
    m_index = std::move(companion);
    m_index.LoadedUrl = run.indexUrl;
    m_index.IsDirty = true;
    run.indexRecovered = true;
    run.indexTakenBack = suffix.startsWith(QLatin1String(".backup"));
    run.recoveredFrom = run.indexUrl + suffix;
    run.flags.indexrecovered = true;
    ListWarning(name + what + QStringLiteral(": aus ") + name + suffix + QStringLiteral(" zurückgeholt"));
}

bool SyncEngine::LoadRunIndex(SyncRunState& run)
{
    // A save that only stood still may put its upload in place while this run takes it over: then the index
    // is loaded again.
    bool placed = false;
    for (int tries = 0; tries < 3; ++tries) {
        const bool loaded = LoadRunIndexOnce(run, placed);
        if (!placed)
            return loaded;
    }
    LastError = StdModul::FileName(run.indexUrl) + QStringLiteral(": ein anderer Lauf speichert ihn gerade");
    return false;
}

bool SyncEngine::LoadRunIndexOnce(SyncRunState& run, bool& placed)
{
    placed = false;
    if (!Load(run.indexUrl, false, run.doc->BackupDatFile1())) {
        // An empty index is the hold of a save stopped on a file system without an atomic replace: its
        // pointer names the upload it was putting there. The run's save replaces only that empty file.
        QStringList found;
        if (m_index.LoadedEmpty && !StdHttp::IsHttpQueryUrl(run.indexUrl) &&
            TakeBackPointedUpload(run, found, placed)) {
            run.loadedStamp = SyncDatabase::Stamp(QByteArrayView());
            LastError.clear();
            return true;
        }
        if (placed)
            return false;
        PointToIndexBackup(run);
        return false;
    }
    run.loadedStamp = m_index.LoadedStamp;
    if (!m_index.LoadedMissing || StdHttp::IsHttpQueryUrl(run.indexUrl))
        return true;

    const QString name = StdModul::FileName(run.indexUrl);
    QStringList found;
    if (TakeBackPointedUpload(run, found, placed))
        return true;
    if (placed)
        return false;
    for (const QString& suffix : IndexCompanions()) {
        SyncDatabase candidate;
        candidate.Load(connection(), run.indexUrl + suffix, QString());
        if (candidate.LoadedMissing)
            continue;
        found << name + suffix;
        const bool usable =
            connection().LastError.isEmpty() && (candidate.LoadedComplete || suffix != QLatin1String(".upload"));
        if (!usable)
            continue;
        TakeIndexBack(run, std::move(candidate), suffix);
        return true;
    }
    connection().GetDocument(run.indexUrl + QStringLiteral(".versions"));
    if (!connection().Missing)
        found << name + QStringLiteral(".versions");
    for (vuskSync_ItemPtr item = run.doc->RootItem; found.isEmpty() && SyncDocument::GetNext(item);) {
        if ((item->Key == QLatin1String("File") || item->Key == QLatin1String("Project")) &&
            item->HasParameterVersion())
            found << QStringLiteral("der Stand früherer Läufe auf diesem Computer");
    }
    if (found.isEmpty())
        return true;
    LastError = name + QStringLiteral(" fehlt, obwohl das Sync-Verzeichnis schon benutzt wurde (") +
                found.join(QStringLiteral(", ")) +
                QStringLiteral("): nichts wird abgeglichen, bis der Index oder eine seiner Sicherungen wieder da ist");
    return false;
}
