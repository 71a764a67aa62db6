// The folder lock that keeps two computers from working on one exchange folder at once, and the key that
// encrypted data files need.
#include "transport/vuskConnection.h"

#include "base/StdModul.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncDialogs.h"
#include "core/SyncFolderLock.h"
#include "core/SyncModuleExeIndex.h"
#include "transport/ExchangeKind.h"
#include "transport/SocketModule.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// The word whose encryption under a key proves the key right for a folder. Every installation and every
// place that computes a key-check value must use the same word.
const QString KeyTestWord = QStringLiteral("vuskwort");

// A key as the cipher takes it: exactly 16 characters, padded with blanks or cut.
QString sixteen(const QString& key)
{
    return key.leftJustified(16, QLatin1Char(' '), true);
}

// What a lock document may show of itself in a message: the time stamp it begins with and the computer and
// process that may follow. Anything else (another file's text put there, a losing run's text behind it) is
// not repeated.
QString lockStamp(const QString& text)
{
    static const QRegularExpression stamp(QStringLiteral(
        R"(^\s*([0-9./:-]+(?: [0-9./:-]+)*(?: \([^()\r\n]{1,80}, [0-9]{1,12}\)(?: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)?)?))"));
    const QRegularExpressionMatch match = stamp.match(text);
    return match.hasMatch() && match.capturedLength(1) <= 150 ? match.captured(1) : QStringLiteral("?");
}

bool lockSwitched()
{
    return StdParameter::HasParameter(QStringLiteral("nolock"));
}

} // namespace

QString vuskConnection::KeyCheckValue(const QString& key)
{
    return SocketModule::EncryptTextToHex(KeyTestWord, key);
}

// THE LOCK IS TAKEN ONCE
//
// Two computers that start at the same moment must not both find the folder free and both go on:
//   - on a file system the lock is created exclusively;
//   - on an FTP server our text is appended to the lock document (a missing one is created), and the lock
//     is ours only when the document, read back, begins with our text: two appends land one after the
//     other, and the first one wins. The other run reports the winner's lock and leaves its own text
//     behind the winner's, which the winner's unlock removes with the rest.
// A lock's text names its time, computer and process (SyncFolderLock), so every lock text is unique.
QString vuskConnection::lockStampOf(const QString& text)
{
    return lockStamp(text);
}

bool vuskConnection::FolderLock(const QString& folder)
{
    LastError.clear();
    LockText.clear();
    if (lockSwitched() || !exchange(folder).locksFolder())
        return true;
    const QString name = SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock");
    const QString stamp = SyncFolderLock::OwnText();
    // The lock's few bytes show no progress.
    m_quietProgress = true;
    const auto loud = qScopeGuard([this] { m_quietProgress = false; });
    // A lock this object took and could not remove (its run lost the connection) is still its own.
    const QString own = m_ownLocks.value(name);
    QString held;
    // Noted as this installation's before it exists: a run killed right after writing it leaves a lock that
    // the next run can judge by its process.
    const bool noted = SyncFolderLock::Note(stamp);
    const ExchangeKind::Lock outcome = exchange(name).takeLock(name, stamp, held);
    if (outcome != ExchangeKind::Lock::Taken && noted)
        SyncFolderLock::Release(stamp);
    switch (outcome) {
    case ExchangeKind::Lock::Taken:
        take(name, stamp);
        return true;
    case ExchangeKind::Lock::Held:
        if (!own.isEmpty() && held.startsWith(own))
            return true;
        LockText = held;
        LastError = StdRes::GetText(Text::FolderLockedSince) + QLatin1Char(' ') + lockStamp(held);
        return false;
    case ExchangeKind::Lock::Failed:
        break;
    }
    return false;
}

void vuskConnection::take(const QString& name, const QString& stamp)
{
    SyncFolderLock::Unclaim(m_ownLocks.value(name));
    m_ownLocks.insert(name, stamp);
    SyncFolderLock::Claim(stamp);
    m_leaseAge.start();
}

void vuskConnection::KeepLocks()
{
    keepLocks(false);
}

void vuskConnection::keepLocks(bool transferring)
{
    if (m_ownLocks.isEmpty() || m_quietProgress || !m_leaseAge.isValid() || m_leaseAge.elapsed() < LeaseRenewMs)
        return;
    const QString error = LastError;
    const bool missing = Missing;
    m_quietProgress = true;
    bool all = true;
    for (auto it = m_ownLocks.cbegin(); it != m_ownLocks.cend(); ++it) {
        ExchangeKind& kind = exchange(it.key());
        if (transferring && kind.remote()) {
            all = false;
            continue;
        }
        kind.renewLock(it.key(), it.value());
    }
    m_quietProgress = false;
    LastError = error;
    Missing = missing;
    if (all)
        m_leaseAge.start();
}

QDateTime vuskConnection::ExchangeNow(const QString& beside)
{
    const QString error = LastError;
    ExchangeKind& kind = exchange(beside);
    // A side file's name: one left by a run that stopped here goes with the other side files.
    const QString probe = beside + QStringLiteral(".~") + StdModul::RandomHex(6);
    m_quietProgress = true;
    QDateTime now;
    if (kind.writeProbe(probe)) {
        now = kind.documentDate(probe);
        kind.deleteDocument(probe, QString());
    }
    m_quietProgress = false;
    LastError = error;
    Missing = false;
    return now;
}

void vuskConnection::ForgetLocks()
{
    for (const QString& stamp : std::as_const(m_ownLocks))
        SyncFolderLock::Unclaim(stamp);
    m_ownLocks.clear();
}

void vuskConnection::FolderUnlock(const QString& folder)
{
    if (lockSwitched() || !exchange(folder).locksFolder())
        return;
    const QString name = SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock");
    // Only the lock this object wrote goes; another computer's lock (the run went on after "ignore", or
    // the lock was replaced meanwhile) stays for its owner. A text appended behind ours by a run that lost
    // the race for the lock goes with ours.
    const auto own = m_ownLocks.constFind(name);
    if (own == m_ownLocks.constEnd())
        return;
    const QString stamp = own.value();
    m_ownLocks.erase(own);
    SyncFolderLock::Unclaim(stamp);
    const QString text = GetDocument(name);
    if (!LastError.isEmpty())
        return;
    // Ours no more (taken over, or gone): nothing of it is this installation's any longer.
    if (!text.isEmpty() && !text.startsWith(stamp)) {
        SyncFolderLock::Release(stamp);
        return;
    }
    // Not there: gone, or the whole exchange folder with its disk, which may come back with the lock on it;
    // the note stays so that the next run here can judge that lock by its process.
    if (text.isEmpty())
        return;
    if (DeleteDocument(name, QString()))
        SyncFolderLock::Release(stamp);
}

bool vuskConnection::SetKey()
{
    const QString none = QStringLiteral("-");
    if (TmpKey == none)
        return false;
    if (!TmpKey.isEmpty())
        return true;

    if (ConnectKey.isEmpty()) {
        SyncKeyFields fields;
        fields.T_Key.clear();
        for (;;) {
            SyncDialogs::Current().ShowKey(fields);
            const QString typed = StdModul::TrimBlanks(fields.T_Key);
            // A cancelled dialog and a key of blanks alike leave no key: nothing is ever "encrypted" with
            // an empty key, which would store the data in the clear under an encrypted name.
            if (fields.Tag != QLatin1String("*") || typed.isEmpty()) {
                TmpKey = none;
                return false;
            }
            const QString key = sixteen(typed);
            if (TmpKeyTest.isEmpty() || KeyCheckValue(key) == TmpKeyTest) {
                TmpKey = key;
                return true;
            }
            fields.Label2Visible = true;
            fields.Tag.clear();
        }
    }

    TmpKey = sixteen(ConnectKey);
    if (!TmpKeyTest.isEmpty() && KeyCheckValue(TmpKey) != TmpKeyTest) {
        TmpKey = none;
        return false;
    }
    return true;
}
