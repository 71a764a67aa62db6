// ONE WRITER AT A TIME
//
// A condition that a server may ignore cannot keep two runs from writing over each other (nginx and rclone
// serve webdav move and replace a document whatever its If-Match says), and a data file of a new file is
// written under its final name with no condition at all. The folder lock can: it is taken by a step every
// server honours (a create that fails on a name that is there on a path, an append read back on FTP, the
// MKCOL gate on WebDAV). So a run writes to the exchange folder (data files, side files, the index and its
// companions, deletes, renames) only while it holds the lock:
//   - a run that took the lock before it loaded the index writes while the lock is still its own (the fence,
//     SyncConnection::LockLost: a run that stood still past its lease may have lost it);
//   - a run that looked without it (-nolock of the timed tasks of earlier versions, "Ignorieren" when another
//     run took the lock again, read-only) takes it at its first write and then finds the index still the one
//     it decided on; otherwise it gives the lock back at once;
//   - a run that cannot have it writes nothing, names it once, and ends with status 1; each write left out is
//     named where it would have happened, and its next run does the work.
// A server script keeps its index itself, record by record, and has no lock: its writes are its own
// requests, as before. A direct synchronisation writes a second folder that no other computer shares.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"

bool SyncEngine::MayWrite(SyncRunState& run)
{
    if (run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl))
        return true;
    if (!run.writesLeftOut.isEmpty())
        return false;
    SyncConnection& conn = connection();
    const QString error = conn.LastError;
    const auto keepError = [&conn, &error] { conn.LastError = error; };
    // A lock found lost stays lost for the run: it is never taken again behind the other's back.
    const QString lost = conn.LockLost(false);
    keepError();
    if (!lost.isEmpty())
        return LeaveWritesOut(run, lost);
    if (conn.HoldsFolderLock(run.SyncFolder))
        return true;
    if (LockSyncFolder(run.SyncFolder, true)) {
        const QString held = conn.LastError.isEmpty() ? QStringLiteral("Sperre nicht erhalten") : conn.LastError;
        keepError();
        return LeaveWritesOut(run, held);
    }
    // The run decided on the index it loaded: another run may have saved since, and this one's writes (a
    // new file's data file under its final name) would go over that run's.
    const QString changed = IndexChangedSinceLoad(run);
    if (changed.isEmpty()) {
        keepError();
        StdLog::WriteLog(QStringLiteral("(lock taken for the run's writes)"), 3);
        return true;
    }
    // The lock given back and not removed stays for the others to read: the run names it.
    const QString left = UnlockFolder(run.SyncFolder);
    keepError();
    if (!left.isEmpty()) {
        ListError(left);
        ++run.errorCount;
    }
    return LeaveWritesOut(run, StdModul::FileName(run.indexUrl) + QStringLiteral(": ") + changed);
}

bool SyncEngine::LeaveWritesOut(SyncRunState& run, const QString& reason)
{
    run.writesLeftOut = reason;
    const QString line = QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben: ") + reason +
                         QStringLiteral("; der nächste Lauf holt es nach");
    ListError(line);
    ++run.errorCount;
    return false;
}
