// A DELETION OUTLIVES A STEP BACK
//
// Where the exchange folder went back to before a deletion this computer made or took over (see
// SyncKeptDeletions), the index holds the record again, and this computer has neither a state nor a file of it.
// Fetched, the file would come back on every computer though a user deleted it. The run takes the record for
// the state the file had here instead: the file is gone here, and the run's rules decide as for any file
// deleted here since the last run (a run that deletes both ways deletes it in the exchange folder, as a
// deletion of its own saved with its index; one that never deletes there fetches it). Only the very record
// deleted counts: one another computer changed since has another version, and is fetched.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSync_FileInfo.h"
#include "core/vuskSync_Item.h"
#include "platform/FileSystem.h"

void SyncEngine::ReadKeptDeletions(SyncRunState& run)
{
    run.keptDeletions = SyncKeptDeletions();
    if (run.direct || !run.indexWentBack || run.indexForeign || StdHttp::IsHttpQueryUrl(run.indexUrl) ||
        !run.TargetDir.isEmpty() || m_update)
        return;
    run.keptDeletions = SyncKeptDeletions::Read(run.doc->IndexDeleted);
}

bool SyncEngine::DeletedHereSince(const SyncRunState& run, const SyncItemRun& it)
{
    if (run.keptDeletions.isEmpty() || !it.isFile || it.item.HasParameterVersion() || it.record.isEmpty())
        return false;
    const vuskSync_FileInfo record = vuskSyncModule::ExchangeInfo(QString(), it.dataFile, &it.record);
    if (!run.keptDeletions.DeletedSince(it.id, record.Datum, record.size, record.CRC, run.mark))
        return false;
    // A file here again (made anew, or put back by the user) is decided as it stands.
    return !it.localfile.startsWith(QLatin1Char('/')) || !FileSystem::status(it.localfile).exists;
}

void SyncEngine::NoteDeletedRecord(SyncRunState& run,
                                   const QString& id,
                                   const vuskSync_FileInfo& version,
                                   bool inExchange)
{
    if (run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl) || !run.TargetDir.isEmpty() || m_update)
        return;
    run.deletedRecords.append({id, version.Datum, version.size, version.CRC, inExchange});
}

// A deletion in the exchange folder counts once the index without the record is saved; a local file deleted
// because the record had left the index counts at once, from the index the run went on from.
void SyncEngine::RememberRunDeletions(SyncRunState& run)
{
    SyncDocument& doc = *run.doc;
    if (!run.executing || run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl) || !run.TargetDir.isEmpty() || m_update ||
        (run.deletedRecords.isEmpty() && doc.IndexDeleted.isEmpty()))
        return;
    const SyncIndexMark& now = run.markSaved ? run.savedMark : run.mark;
    SyncKeptDeletions kept = SyncKeptDeletions::Read(doc.IndexDeleted);
    for (const SyncRunState::DeletedRecord& record : std::as_const(run.deletedRecords)) {
        if (!record.inExchange || run.markSaved)
            kept.Add(record.id, record.date, record.size, record.crc, now);
    }
    kept.Forget(now, [this](const QString& id) { return m_index.SelectItemID(id) != nullptr; });
    doc.IndexDeleted = kept.Text();
}
