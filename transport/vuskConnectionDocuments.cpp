// Whole documents of an exchange folder: reading them and replacing them without ever losing one.
#include "transport/vuskConnection.h"

#include "core/SyncDatabase.h"
#include "core/SyncFolderLock.h"
#include "transport/ExchangeKind.h"

#include <QScopeGuard>

namespace {

bool isLockName(const QString& name)
{
    return name.endsWith(QLatin1String(".lock"), Qt::CaseSensitive);
}

} // namespace

QString vuskConnection::GetDocument(const QString& name)
{
    LastError.clear();
    Missing = false;
    // Handler and connector locations are read as local or network files, as paths are.
    return exchange(name).getDocument(name);
}

QString vuskConnection::GetPointer(const QString& name)
{
    LastError.clear();
    Missing = false;
    return exchange(name).getPointer(name);
}

void vuskConnection::SaveDocument(const QString& urlstr, const QString& data, bool nohttp)
{
    LastError.clear();
    const QString text = data.isEmpty() ? QStringLiteral("-") : data;
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = saveWhole(urlstr, [&](ExchangeKind& kind) { return kind.saveDocument(urlstr, text, nohttp); });
}

QByteArray vuskConnection::GetDocumentUtf8(const QString& name)
{
    LastError.clear();
    Missing = false;
    return exchange(name).getDocumentUtf8(name);
}

void vuskConnection::SaveDocumentUtf8(const QString& urlstr, const QByteArray& data, bool nohttp)
{
    if (data.isEmpty()) {
        SaveDocument(urlstr, QString(), nohttp);
        return;
    }
    LastError.clear();
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = saveWhole(urlstr, [&](ExchangeKind& kind) { return kind.saveDocumentUtf8(urlstr, data, nohttp); });
}

void vuskConnection::SaveDocumentPieces(const QString& urlstr,
                                        qsizetype size,
                                        const TextFile::Pieces& pieces,
                                        bool nohttp)
{
    if (size == 0) {
        SaveDocument(urlstr, QString(), nohttp);
        return;
    }
    LastError.clear();
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError =
        saveWhole(urlstr, [&](ExchangeKind& kind) { return kind.saveDocumentPieces(urlstr, size, pieces, nohttp); });
}

// A conditional save (SaveOnlyOver) where the kind cannot make its last step conditional (FTP): the save takes
// the lock for its own few requests, also in a run without the lock, and under it the look at the document
// is a commit. A run that holds its lock still looks whether the lock is its own.
QString vuskConnection::saveWhole(const QString& name, const std::function<QString(ExchangeKind&)>& save)
{
    SaveLost = false;
    const auto done = qScopeGuard([this] { SaveOnlyOver.reset(); });
    ExchangeKind& kind = exchange(name);
    const QString lockName = name + QLatin1String(".lock");
    const bool ours = m_ownLocks.contains(lockName);
    // The fence right before the index takes its place; the kinds that save through the rotation of backups
    // look right before its first step that touches the index (DocumentStore::stillOwn).
    if (SaveOnlyOver && ours && !kind.remote()) {
        if (const QString lost = LockLost(true); !lost.isEmpty()) {
            SaveLost = true;
            return lost;
        }
    }
    if (!SaveOnlyOver || kind.replacesConditionally() || !kind.locksFolder())
        return save(kind);
    const QString only = *SaveOnlyOver;
    m_quietProgress = true;
    auto loud = qScopeGuard([this] { m_quietProgress = false; });
    QString stamp;
    if (!ours) {
        stamp = SyncFolderLock::OwnText();
        QString held;
        const bool noted = SyncFolderLock::Note(stamp);
        bool unknown = false;
        const ExchangeKind::Lock outcome = kind.takeLockLooking(lockName, stamp, held, unknown);
        if (outcome != ExchangeKind::Lock::Taken) {
            // A lock that may stand with this save's text stays noted: the next run here knows it for its own.
            if (noted && !unknown)
                SyncFolderLock::Release(stamp);
            if (outcome == ExchangeKind::Lock::Failed)
                return LastError.isEmpty() ? QStringLiteral("Sperre für das Speichern nicht erhalten") : LastError;
            LockText.clear();
            SaveLost = true;
            return QStringLiteral("ein anderer Lauf hält die Sperre (") + lockStampOf(held) + QLatin1Char(')');
        }
        SyncFolderLock::Claim(stamp);
    }
    const auto unlock = qScopeGuard([&] {
        if (stamp.isEmpty())
            return;
        SyncFolderLock::Unclaim(stamp);
        const QString error = LastError;
        const QString text = kind.getDocument(lockName);
        if (LastError.isEmpty() && text.startsWith(stamp) && kind.deleteDocument(lockName, QString()))
            SyncFolderLock::Release(stamp);
        LastError = error;
        Missing = false;
    });
    loud.dismiss();
    m_quietProgress = false;
    // Without the run's own lock another run may have saved since this one looked: now nobody can.
    if (!ours) {
        LastError.clear();
        Missing = false;
        m_quietProgress = true;
        const QByteArray now = kind.getDocumentUtf8(name);
        m_quietProgress = false;
        const bool missing = Missing && LastError.isEmpty();
        if (!LastError.isEmpty())
            return LastError;
        Missing = false;
        if ((missing ? QString() : SyncDatabase::Stamp(now)) != only) {
            SaveLost = true;
            return QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
        }
    }
    LastError.clear();
    return save(kind);
}
