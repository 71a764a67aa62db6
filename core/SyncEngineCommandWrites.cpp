// THE COMMANDS THAT WRITE WITHOUT A RUN
//
// Delete all, the expiry of versions, a version's title or expiry, the document folder: each writes to the
// exchange folder outside a run, and each only as a run does (SyncEngineWrites.cpp):
//   - only while it holds the folder's lock: a command whose lock question was answered "Ignorieren" and that
//     then found the lock taken again by another run writes nothing, and says so;
//   - only while the lock is still its own (the fence): read afresh right before the first write and before
//     each save, and whenever the lease may have ended since (SyncConnection::LockLost), as a command that
//     deletes many files may have stood still in between (a laptop closed).
// A command that may not write ends with the reason in LastError and in the list; what it wrote before it
// stays as it was, and nothing more is written.
#include "core/SyncEngine.h"

#include "base/StdModul.h"

namespace {

const QString kNothingWritten = QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben: ");

} // namespace

bool SyncEngine::CommandLocked(const QString& folder)
{
    if (m_connection->HoldsFolderLock(folder))
        return true;
    LastError = kNothingWritten + QStringLiteral("die Sperre des Sync-Verzeichnisses hält ein anderer Lauf");
    ListError(LastError);
    Disconnect();
    StdModul::SetReadyCursor(true);
    return false;
}

bool SyncEngine::CommandMayWrite(const QString& folder, bool afresh)
{
    SyncConnection& conn = *m_connection;
    const QString error = conn.LastError;
    QString reason;
    if (!conn.HoldsFolderLock(folder))
        reason = QStringLiteral("die Sperre des Sync-Verzeichnisses hält ein anderer Lauf");
    else
        reason = conn.LockLost(afresh);
    conn.LastError = error;
    if (reason.isEmpty())
        return true;
    LastError = kNothingWritten + reason;
    ListError(LastError);
    return false;
}
