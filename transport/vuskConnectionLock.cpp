// The folder lock that keeps two computers from working on one exchange folder at once, and the key that
// encrypted data files need.
#include "transport/vuskConnection.h"

#include "base/DeferredSync.h"
#include "base/StdModul.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SyncDialogs.h"
#include "core/SyncFolderLock.h"
#include "core/SyncModuleExeIndex.h"
#include "transport/ExchangeKind.h"
#include "transport/SocketModule.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <utility>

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
    if (!lockSwitched())
        return TakeFolderLock(folder);
    LastError.clear();
    LockText.clear();
    return true;
}

bool vuskConnection::TakeFolderLock(const QString& folder)
{
    LastError.clear();
    LockText.clear();
    if (!exchange(folder).locksFolder())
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
    bool unknown = false;
    const ExchangeKind::Lock outcome = exchange(name).takeLockLooking(name, stamp, held, unknown);
    // A lock that may stand with this run's text stays noted: the next run here knows it for its own.
    if (outcome != ExchangeKind::Lock::Taken && noted && !unknown)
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
    case ExchangeKind::Lock::Failed: {
        // Unless another run kept the way to the lock taken all along (its text then says "gesperrt") or the user
        // cancelled the wait, no other computer's lock stands in the way: the step failed by itself, and says so,
        // once (a path's create names it already). A server nobody answers, or one that refused the login, is
        // said in the user's words alone: the lock's name would only stand in front of them.
        const QString step = StdModul::FileName(name) + QStringLiteral(" nicht angelegt: ");
        if (!LastError.startsWith(StdRes::GetText(Text::FolderLockedSince)) && !Cancel() &&
            !LastError.startsWith(step) && !Unreached && !LoginRefused)
            LastError = step + (LastError.isEmpty() ? QStringLiteral("fehlgeschlagen") : LastError);
        break;
    }
    }
    return false;
}

void vuskConnection::take(const QString& name, const QString& stamp)
{
    SyncFolderLock::Unclaim(m_ownLocks.value(name));
    m_ownLocks.insert(name, stamp);
    SyncFolderLock::Claim(stamp);
    m_leaseAge.start();
    m_lockLost.clear();
    lockSeenOwn();
    // A lock just taken may be overtaken: a run that moved another's lock aside to judge it puts it back where
    // the name looked free, and where the kind has no rename that refuses a taken name (FTP) that goes over a
    // lock taken in between. So it is read once more right before the run's first write, also where a clean-up
    // read it just after the take.
    m_takenUnread = true;
}

bool vuskConnection::HoldsFolderLock(const QString& folder)
{
    return !exchange(folder).locksFolder() ||
           m_ownLocks.contains(SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock"));
}

namespace {

// How long the computer has slept since it started: CLOCK_BOOTTIME goes on while it sleeps, CLOCK_MONOTONIC
// (and so every QElapsedTimer) does not.
qint64 sleptMs()
{
    timespec boot{};
    timespec monotonic{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return (boot.tv_sec - monotonic.tv_sec) * 1000 + (boot.tv_nsec - monotonic.tv_nsec) / 1000000;
}

// Not yet the whole text a lock is written with: the start of the run's own, or zeros.
bool unsettled(const QString& text, const QString& stamp)
{
    if (stamp.startsWith(text) && text.size() < stamp.size())
        return true;
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isNull(); });
}

} // namespace

QString vuskConnection::readOwnLock(const QString& name, const QString& stamp)
{
    QString text = GetDocument(name);
    for (int again = 0; again < 20 && LastError.isEmpty() && !Missing && unsettled(text, stamp); ++again) {
        QThread::msleep(50);
        text = GetDocument(name);
    }
    return text;
}

void vuskConnection::lockSeenOwn()
{
    m_fenceAge.start();
    m_fenceSleptMs = sleptMs();
    m_fenceLogins = ftp.Logins();
    m_fenceDue = false;
}

bool vuskConnection::fenceDue() const
{
    return m_fenceDue || m_takenUnread || !m_fenceAge.isValid() || m_fenceAge.elapsed() > LeaseRenewMs ||
           sleptMs() - m_fenceSleptMs > 1000 || ftp.Logins() != m_fenceLogins;
}

// LOCKS MOVED ASIDE
//
// A take-over moves the lock it judged aside under a side name (the lock's name, ".~" and six digits) and
// looks at what it moved; another run's lock goes back under the lock's name. That put-back must reach only a
// run that still runs: a lock put back after its run ended locks every computer out until it is stale. So the
// run whose lock stands aside settles it itself, each step onto or from a name only while it is what was read:
//   - while it works, its fence finding the name empty puts its lock back from the side name onto the free name
//     and writes nothing until the lock there is its own again (a put-back by the take-over does the same);
//   - when it ends, its unlock deletes its lock from the side name: the take-over's put-back, a move of that
//     side name, then finds nothing to move. What the take-over put back before is read under the name after
//     the delete and removed as the run's own.
// A lock stands under one name at a time, so a run that reads the name, lists the side names and reads the name
// again does not miss it.
QStringList vuskConnection::ownLocksAside(const QString& name, const QString& stamp)
{
    const QString folder = PathNames::ParentPath(name);
    const QString lock = StdModul::FileName(name);
    const QStringList names = ListNames(folder, lock + QStringLiteral(".~"));
    if (!LastError.isEmpty())
        return {};
    static const QRegularExpression form(QStringLiteral(R"(^(?:\.~[0-9a-f]{6})+$)"));
    QStringList own;
    for (const QString& side : names) {
        if (!form.match(QStringView(side).sliced(lock.size())).hasMatch())
            continue;
        Missing = false;
        const QString text = GetDocument(folder + side);
        const bool read = LastError.isEmpty() && !Missing;
        LastError.clear();
        Missing = false;
        if (read && text.startsWith(stamp))
            own << folder + side;
    }
    return own;
}

QString vuskConnection::lockGoneText(const QString& text)
{
    return QStringLiteral("die Sperre des Sync-Verzeichnisses gehört nicht mehr diesem Lauf (") +
           (text.isEmpty() ? QStringLiteral("entfernt") : QStringLiteral("jetzt: ") + lockStamp(text)) +
           QLatin1Char(')');
}

// THE FENCE
//
// A run that stood still longer than its lease (a laptop closed, a process stopped) may find its lock taken
// over by another run that judged it stale. Whatever it then wrote would go over the other's work. So before
// it writes once more, whenever the lease may have ended meanwhile, and in any case right before its index
// takes its place and before its lock goes, it reads its lock again: only while it is still its own text
// does the run write on. A lock found lost is forgotten (never removed) and nothing more is written.
QString vuskConnection::LockLost(bool now)
{
    if (!m_lockLost.isEmpty() || m_ownLocks.isEmpty() || (!now && !fenceDue()))
        return m_lockLost;
    const QString error = LastError;
    const bool missing = Missing;
    const bool quiet = std::exchange(m_quietProgress, true);
    QString unread;
    for (auto it = m_ownLocks.begin(); it != m_ownLocks.end();) {
        QString text = readOwnLock(it.key(), it.value());
        // Moved aside by a take-over while this run works: back onto the free name (LOCKS MOVED ASIDE).
        if (LastError.isEmpty() && Missing) {
            const QStringList aside = ownLocksAside(it.key(), it.value());
            const QString listed = LastError;
            for (const QString& side : aside)
                PutBackDocument(side, it.key());
            LastError.clear();
            Missing = false;
            text = readOwnLock(it.key(), it.value());
            if (!listed.isEmpty() && LastError.isEmpty() && Missing)
                LastError = listed;
        }
        if (!LastError.isEmpty()) {
            unread = QStringLiteral("die Sperre des Sync-Verzeichnisses ließ sich nicht lesen (") + LastError +
                     QLatin1Char(')');
            ++it;
            continue;
        }
        if (text.startsWith(it.value())) {
            ++it;
            continue;
        }
        m_lockLost = lockGoneText(text);
        SyncFolderLock::Unclaim(it.value());
        // A lock that is not there may come back with its disk (unmounted mid-run): the note stays, so that
        // the next run knows it for this installation's and takes it over. Another's text is another's.
        if (!text.isEmpty())
            SyncFolderLock::Release(it.value());
        it = m_ownLocks.erase(it);
    }
    m_quietProgress = quiet;
    LastError = error;
    Missing = missing;
    if (!m_lockLost.isEmpty())
        return m_lockLost;
    // Not read: not known to be lost, but no write may rest on it; it is read again before the next one.
    if (!unread.isEmpty()) {
        m_fenceDue = true;
        return unread;
    }
    lockSeenOwn();
    if (!now)
        m_takenUnread = false;
    return QString();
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
    bool renewed = true;
    for (auto it = m_ownLocks.cbegin(); it != m_ownLocks.cend(); ++it) {
        ExchangeKind& kind = exchange(it.key());
        if (transferring && kind.remote()) {
            all = false;
            continue;
        }
        // A renewal looks at the lock first: one it could not renew may be another's now.
        renewed = kind.renewLock(it.key(), it.value()) && renewed;
    }
    m_quietProgress = false;
    LastError = error;
    Missing = missing;
    if (all)
        m_leaseAge.start();
    // A renewal found each lock its own before it renewed it.
    if (!renewed)
        m_fenceDue = true;
    else if (all)
        lockSeenOwn();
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
    m_lockLost.clear();
}

// AN UNLOCK TOUCHES ONLY ITS OWN LOCK
//
// Only the lock this object wrote goes; another computer's lock (the run went on after "ignore", or the lock
// was taken over meanwhile) stays for its owner. A look at the lock followed by its removal would remove the
// lock another run took over while this one stood still between the two: the lock is moved aside under a
// name of this run's own first, and what was moved is judged. A text appended behind ours by a run that lost
// the race for the lock goes with ours.
// One refused or unanswered request would leave the lock standing until it is stale and lock every other
// computer out meanwhile: the removal is tried again, on FTP after a new login, before the run says it failed.
// Every try first looks at the side names earlier tries moved to (this run's text there goes, another's is
// put back or left, never deleted), then reads the lock, and moves it only while it holds this run's text:
// after a step whose answer did not come, another run's lock there means this run's is gone, and it stays.
void vuskConnection::FolderUnlock(const QString& folder)
{
    LastError.clear();
    if (!exchange(folder).locksFolder())
        return;
    const QString name = SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock");
    const auto own = m_ownLocks.constFind(name);
    if (own == m_ownLocks.constEnd())
        return;
    const QString stamp = own.value();
    m_ownLocks.erase(own);
    SyncFolderLock::Unclaim(stamp);
    m_quietProgress = true;
    const auto loud = qScopeGuard([this] { m_quietProgress = false; });
    // A lock a power cut brings back grows stale like one of a crashed run (its writing was not synced either);
    // waiting for the whole file system to reach the disk for its move would cost a run that saved nothing more
    // than its work.
    const DeferredSync::Unnoted lockOnly;
    constexpr int tries = 3;
    UnlockTries state;
    for (int attempt = 1;; ++attempt) {
        if (unlockOnce(name, stamp, state) || attempt == tries)
            return;
        const QString failed = LastError;
        if (!exchange(folder).reconnect()) {
            LastError = failed;
            return;
        }
        LastError.clear();
    }
}

namespace {

QString notRemoved(const QString& name, const QString& why)
{
    return StdModul::FileName(name) + QStringLiteral(" nicht entfernt (") + why + QLatin1Char(')');
}

} // namespace

// One try of FolderUnlock: false only when this run's text may still stand under the lock's name or a side
// name of an earlier try (LastError says why).
bool vuskConnection::unlockOnce(const QString& name, const QString& stamp, UnlockTries& state)
{
    // What earlier tries moved aside, their answers lost or the removal refused.
    bool ownAside = false;
    for (auto side = state.sides.begin(); side != state.sides.end();) {
        LastError.clear();
        Missing = false;
        const QString text = GetDocument(*side);
        if (Missing && LastError.isEmpty()) {
            side = state.sides.erase(side);
            continue;
        }
        if (!LastError.isEmpty()) {
            LastError = notRemoved(name, LastError);
            return false;
        }
        if (text.startsWith(stamp)) {
            if (!DeleteDocument(*side, QString())) {
                state.unsure = true;
                LastError = notRemoved(*side, LastError.isEmpty() ? QStringLiteral("fehlgeschlagen") : LastError);
                return false;
            }
            ownAside = true;
        } else {
            // Another run's lock, moved between the look and the move: back under its name while that is free.
            PutBackDocument(*side, name);
        }
        side = state.sides.erase(side);
    }
    LastError.clear();
    Missing = false;
    QString text = readOwnLock(name, stamp);
    if (!LastError.isEmpty()) {
        LastError = notRemoved(name, LastError);
        return false;
    }
    // A take-over may have moved the lock aside to judge it: it goes there, so that it is never put back after
    // this run (LOCKS MOVED ASIDE); then the name is read again.
    if (Missing && !ownAside) {
        for (const QString& side : ownLocksAside(name, stamp)) {
            if (DeleteDocument(side, QString())) {
                ownAside = true;
                continue;
            }
            // Gone meanwhile: put back, it is read under the name below.
            const QString refused = LastError.isEmpty() ? QStringLiteral("fehlgeschlagen") : LastError;
            LastError.clear();
            Missing = false;
            GetDocument(side);
            if (!LastError.isEmpty() || !Missing) {
                LastError = notRemoved(side, refused);
                return false;
            }
        }
        if (!LastError.isEmpty()) {
            LastError = notRemoved(name, LastError);
            return false;
        }
        Missing = false;
        text = readOwnLock(name, stamp);
        if (!LastError.isEmpty()) {
            LastError = notRemoved(name, LastError);
            return false;
        }
        if (!Missing && text.startsWith(stamp))
            ownAside = false;
    }
    if (ownAside || (!Missing && !text.startsWith(stamp) && state.unsure)) {
        // Gone by an earlier try; what stands there now is another run's.
        SyncFolderLock::Release(stamp);
        return true;
    }
    // Not there: gone, or the whole exchange folder with its disk, which may come back with the lock on it;
    // the note stays so that the next run here can judge that lock by its process.
    if (Missing)
        return true;
    if (!text.startsWith(stamp)) {
        SyncFolderLock::Release(stamp);
        LastError = StdModul::FileName(name) + QStringLiteral(" nicht entfernt: ") + lockGoneText(text);
        return true;
    }
    // A side file's name: one left by a run that stopped here goes with the other side files.
    const QString side = name + QStringLiteral(".~") + StdModul::RandomHex(6);
    state.sides << side;
    const bool renamed = RenameDocument(name, side, false);
    const QString refused = LastError.isEmpty() ? StdRes::GetText(Text::MoveFailed) : LastError;
    // A move that failed may have happened all the same (its answer lost): what stands under the side name
    // tells.
    if (!renamed)
        state.unsure = true;
    LastError.clear();
    Missing = false;
    const QString moved = GetDocument(side);
    if (!LastError.isEmpty()) {
        LastError = notRemoved(name, renamed ? LastError : refused);
        return false;
    }
    if (Missing) {
        if (!renamed) {
            LastError = notRemoved(name, refused);
            return false;
        }
        // Moved on by a run that judged it meanwhile.
        state.sides.removeOne(side);
        return true;
    }
    if (moved.startsWith(stamp)) {
        if (!DeleteDocument(side, QString())) {
            state.unsure = true;
            LastError = notRemoved(side, LastError.isEmpty() ? QStringLiteral("fehlgeschlagen") : LastError);
            return false;
        }
        state.sides.removeOne(side);
        SyncFolderLock::Release(stamp);
        LastError.clear();
        return true;
    }
    // Another run's lock came in between the look and the move: back under its name while that is free, else
    // left where it is.
    state.sides.removeOne(side);
    PutBackDocument(side, name);
    SyncFolderLock::Release(stamp);
    LastError = StdModul::FileName(name) + QStringLiteral(" nicht entfernt: ") + lockGoneText(moved);
    return true;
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
