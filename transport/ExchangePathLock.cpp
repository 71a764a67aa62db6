// The lock file of an exchange folder on a path.
#include "transport/ExchangePath.h"

#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "transport/vuskConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A lock file appears with its text in one step where the file system has links (createLock); elsewhere it is
// created exclusively and written at once. An empty lock file is one whose text is still being written, or one
// that a crash left behind, as older installations did: once this run has watched it stay empty for two
// seconds it is taken over. It is moved away under a name of this run's own before it goes, so a lock that
// another run wrote meanwhile is put back instead of removed.
ExchangeKind::Lock ExchangePath::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    const QByteArray bytes = TextFile::encode(stamp);
    // The empty lock watched, by its entry, and since when.
    struct stat empty = {};
    QElapsedTimer emptyFor;
    int notFound = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int created = createLock(name, bytes);
        if (created == 0)
            return Lock::Taken;
        // A FUSE file system may answer an exclusive create that crossed another run's removal of the name with
        // ENOENT while the folder stands: that says nothing about the lock, so it is tried again a few times.
        if (created == ENOENT && ++notFound <= 5 && QFileInfo(QFileInfo(name).path()).isDir()) {
            QThread::msleep(50);
            continue;
        }
        if (created != EEXIST) {
            // The step and the system's word for what failed (EPERM: "Operation not permitted").
            if (!m_refused.createOnly)
                c.LastError = QFileInfo(name).fileName() + QStringLiteral(" nicht angelegt: ") +
                              QString::fromLocal8Bit(std::strerror(created));
            return Lock::Failed;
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
        struct stat st;
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            continue;
        if (!emptyFor.isValid() || st.st_dev != empty.st_dev || st.st_ino != empty.st_ino) {
            empty = st;
            emptyFor.start();
        }
        // The attempts must outlast the two seconds, or an empty lock is never taken over.
        if (emptyFor.elapsed() < 2000) {
            QThread::msleep(50);
            continue;
        }
        const QString aside = name + QStringLiteral(".~") + StdModul::RandomHex(6);
        emptyFor.invalidate();
        if (placeOnFreeName(name, aside) != 0)
            continue;
        // Still empty, it is the lock watched (on an rclone mount a file's number follows its name, so the
        // entry cannot tell); another run's lock that came between goes back unless yet another took the name.
        struct stat moved;
        if (::lstat(QFile::encodeName(aside).constData(), &moved) == 0 && S_ISREG(moved.st_mode) && moved.st_size == 0)
            QFile::remove(aside);
        else
            placeOnFreeName(aside, name);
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
