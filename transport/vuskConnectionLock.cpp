// The folder lock that keeps two computers from working on one exchange folder at once, and the key that
// encrypted data files need.
#include "transport/vuskConnection.h"

#include "base/StdModul.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/SyncDialogs.h"
#include "core/SyncFolderLock.h"
#include "core/SyncModuleExeIndex.h"
#include "transport/SocketModule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <unistd.h>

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
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\s*([0-9./:-]+(?: [0-9./:-]+)*(?: \([^()\r\n]{1,80}, [0-9]{1,12}\))?))"));
    const QRegularExpressionMatch match = stamp.match(text);
    return match.hasMatch() && match.capturedLength(1) <= 120 ? match.captured(1) : QStringLiteral("?");
}

bool lockSwitched()
{
    return StdParameter::HasParameter(QStringLiteral("nolock"));
}

// A lock file appears with its text in one step: the text goes to a file of this process first, which is
// then linked under the lock's name (link, unlike open, never replaces an existing name). A file system
// without links (FAT) gets the lock created exclusively and written at once; a run that finds it still
// empty waits a moment for its text.
enum class LinkResult { Linked, Exists, Unsupported, Failed };

LinkResult linkLock(const QString& name, const QByteArray& bytes, QString& error)
{
    const QString own = name + QStringLiteral(".~") + QString::number(QCoreApplication::applicationPid());
    // Created anew: nothing lying there under that name is written through.
    QFile::remove(own);
    QFile file(own);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        QFile::remove(own);
        return LinkResult::Failed;
    }
    file.close();
    const int result = ::link(QFile::encodeName(own).constData(), QFile::encodeName(name).constData());
    const int reason = errno;
    QFile::remove(own);
    if (result == 0)
        return LinkResult::Linked;
    if (reason == EEXIST)
        return LinkResult::Exists;
    if (reason == EPERM || reason == ENOTSUP || reason == EOPNOTSUPP || reason == ENOSYS)
        return LinkResult::Unsupported;
    error = QString::fromLocal8Bit(std::strerror(reason));
    return LinkResult::Failed;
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
bool vuskConnection::FolderLock(const QString& folder)
{
    LastError.clear();
    LockText.clear();
    if (lockSwitched() || IsWebKind(Kind(folder)))
        return true;
    const QString name = SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock");
    const QString stamp = SyncFolderLock::OwnText();
    // The lock's few bytes show no progress.
    QuietProgress = true;
    const auto loud = qScopeGuard([this] { QuietProgress = false; });
    const LocationKind kind = Kind(name);
    // A lock this object took and could not remove (its run lost the connection) is still its own.
    const QString own = OwnLocks.value(name);
    const auto lockedBy = [this, &own](const QString& text) {
        if (!own.isEmpty() && text.startsWith(own))
            return true;
        LockText = text;
        LastError = StdRes::GetText(Text::FolderLockedSince) + QLatin1Char(' ') + lockStamp(text);
        return false;
    };
    if (kind == LocationKind::Path) {
        switch (pathLock(name, stamp)) {
        case PathLock::Taken:
            take(name, stamp);
            return true;
        case PathLock::Held:
            return lockedBy(LockText);
        case PathLock::Failed:
            return false;
        }
    }
    const QString text = GetDocument(name);
    if (!LastError.isEmpty())
        return false;
    if (!text.isEmpty() && text != QLatin1String("-"))
        return lockedBy(text);
    if (kind == LocationKind::Ftp) {
        if (!ftpAppendDocument(name, stamp))
            return false;
        const QString after = GetDocument(name);
        if (!LastError.isEmpty())
            return false;
        if (!after.startsWith(stamp)) {
            QString other = after;
            other.remove(stamp);
            return lockedBy(other.isEmpty() ? after : other);
        }
        take(name, stamp);
        return true;
    }
    SaveDocument(name, stamp, false);
    // A lock that was not written protects nothing: say so instead of working unlocked.
    if (!LastError.isEmpty())
        return false;
    take(name, stamp);
    return true;
}

// An empty lock file is one whose text is still being written (a file system without links) or one that a
// crash left behind, as older installations did: it is waited for a moment, then taken over. It is moved
// away under a name of this process before it goes, so a lock that another run wrote meanwhile is put back
// instead of removed.
vuskConnection::PathLock vuskConnection::pathLock(const QString& name, const QString& stamp)
{
    const QByteArray bytes = TextFile::encode(stamp);
    bool linksWork = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (linksWork) {
            switch (linkLock(name, bytes, LastError)) {
            case LinkResult::Linked:
                return PathLock::Taken;
            case LinkResult::Failed:
                return PathLock::Failed;
            case LinkResult::Unsupported:
                linksWork = false;
                continue;
            case LinkResult::Exists:
                break;
            }
        } else {
            QFile lock(name);
            if (lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                const bool written = lock.write(bytes) == bytes.size() && lock.flush();
                lock.close();
                if (written)
                    return PathLock::Taken;
                LastError = lock.errorString();
                QFile::remove(name);
                return PathLock::Failed;
            }
        }
        const QString text = GetDocument(name);
        if (Missing) // the holder has just removed it
            continue;
        if (!LastError.isEmpty())
            return PathLock::Failed;
        if (!text.isEmpty()) {
            LockText = text;
            return PathLock::Held;
        }
        const QDateTime written = QFileInfo(name).lastModified();
        // The attempts must outlast the two seconds, or a fresh empty lock is never taken over.
        if (written.isValid() && written.secsTo(QDateTime::currentDateTime()) < 2) {
            QThread::msleep(50);
            continue;
        }
        const QString aside = name + QStringLiteral(".~") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(aside);
        if (!QFile::rename(name, aside))
            continue;
        if (QFileInfo(aside).size() != 0) {
            // Another run's lock came between: it goes back unless yet another one took the name.
            ::link(QFile::encodeName(aside).constData(), QFile::encodeName(name).constData());
        }
        QFile::remove(aside);
    }
    LastError = StdRes::GetText(Text::FolderLockedSince);
    return PathLock::Failed;
}

void vuskConnection::take(const QString& name, const QString& stamp)
{
    SyncFolderLock::Unclaim(OwnLocks.value(name));
    OwnLocks.insert(name, stamp);
    SyncFolderLock::Claim(stamp);
}

void vuskConnection::ForgetLocks()
{
    for (const QString& stamp : std::as_const(OwnLocks))
        SyncFolderLock::Unclaim(stamp);
    OwnLocks.clear();
}

void vuskConnection::FolderUnlock(const QString& folder)
{
    if (lockSwitched() || IsWebKind(Kind(folder)))
        return;
    const QString name = SyncModuleExe::IndexUrl(folder) + QLatin1String(".lock");
    // Only the lock this object wrote goes; another computer's lock (the run went on after "ignore", or
    // the lock was replaced meanwhile) stays for its owner. A text appended behind ours by a run that lost
    // the race for the lock goes with ours.
    const auto own = OwnLocks.constFind(name);
    if (own == OwnLocks.constEnd())
        return;
    const QString stamp = own.value();
    OwnLocks.erase(own);
    SyncFolderLock::Unclaim(stamp);
    const QString text = GetDocument(name);
    if (!LastError.isEmpty() || (!text.isEmpty() && !text.startsWith(stamp)))
        return;
    DeleteDocument(name, QString());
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
