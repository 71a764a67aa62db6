// The lock file of an exchange folder on a path.
#include "transport/ExchangePath.h"

#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "transport/vuskConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// An empty lock file is one whose text is still being written (a file system without links) or one that a
// crash left behind, as older installations did: it is waited for a moment, then taken over. It is moved
// away under a name of this process before it goes, so a lock that another run wrote meanwhile is put back
// instead of removed.
ExchangeKind::Lock ExchangePath::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    const QByteArray bytes = TextFile::encode(stamp);
    bool linksWork = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (linksWork) {
            switch (linkLock(name, bytes, c.LastError)) {
            case LinkResult::Linked:
                return Lock::Taken;
            case LinkResult::Failed:
                return Lock::Failed;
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
                    return Lock::Taken;
                c.LastError = lock.errorString();
                QFile::remove(name);
                return Lock::Failed;
            }
        }
        const QString text = c.GetDocument(name);
        if (c.Missing) // the holder has just removed it
            continue;
        if (!c.LastError.isEmpty())
            return Lock::Failed;
        if (!text.isEmpty()) {
            c.LockText = text;
            heldText = text;
            return Lock::Held;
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
    c.LastError = StdRes::GetText(Text::FolderLockedSince);
    return Lock::Failed;
}

// The lock file looked at is the one renewed: a lock another run put under the name meanwhile is another file,
// which this never touches.
bool ExchangePath::renewLock(const QString& name, const QString& stamp)
{
    if (refuseLink(name))
        return false;
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QFile file;
    bool renewed = false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const QString text = TextFile::decode(file.read(64 * 1024));
        file.close();
        renewed = text.startsWith(stamp) && ::futimens(fd, nullptr) == 0;
    }
    ::close(fd);
    return renewed;
}

bool ExchangePath::writeProbe(const QString& name)
{
    if (refuseLink(name))
        return false;
    QFile probe(name);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = probe.write("-") == 1 && probe.flush();
    probe.close();
    return written;
}
