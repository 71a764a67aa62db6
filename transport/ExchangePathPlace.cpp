// Putting a file under a name of an exchange folder on a path only while nobody else has taken that name.
#include "transport/ExchangePath.h"

#include "base/StdModulValues.h"
#include "base/TextFile.h"
#include "core/SyncDatabase.h"
#include "platform/FileSystem.h"
#include "transport/vuskConnection.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

// A NAME IS TAKEN ONLY WHILE IT IS FREE
//
// Three ways, each asked of the file system once per run and left for good when its errno says the file
// system does not offer it (FileSystem::notOffered):
//   1. renameat2 with RENAME_NOREPLACE (local file systems);
//   2. a hard link to the file, then its old name goes (file systems without the flags of renameat2);
//   3. the name created exclusively (O_CREAT|O_EXCL, which FAT through FUSE, rclone mounts and network shares
//      honour) as an empty file that holds it, then a rename over that empty file, once seen to be still the
//      one this run created (where a file's number follows its name, as on an rclone mount, that look sees
//      only that the name is taken). A save whose empty file another run moved away meanwhile (that run found
//      it neither what it looked at nor a document, and removed it) lands on the free name.
// A file system that offers none of the three is named once and refused: no save there could tell that it
// replaced nothing.
namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An exclusive create that failed because the file system has none. EPERM there is no such answer: a folder
// made immutable (chattr +i) or a file system that refuses every new file says so, and that is what the user
// must read, not that create-only is missing.
bool createNotOffered(int error)
{
    return error != EPERM && FileSystem::notOffered(error);
}

bool sameEntry(const struct stat& a, const QByteArray& path)
{
    struct stat b;
    return ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The empty file that holds a name is still there: the same entry, still empty (where a file's number follows
// its name, as on an rclone mount, a document another run put under the name is the same entry too).
bool stillHeld(const struct stat& held, const QByteArray& path)
{
    struct stat now;
    return ::lstat(path.constData(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino &&
           now.st_size == 0;
}

// The stamp of the document at path, read as the run read it; "" when it cannot be read.
QString stampAt(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    if (!bytes.isValidUtf8())
        bytes = TextFile::decode(bytes).toUtf8();
    return SyncDatabase::Stamp(bytes);
}

// The file at path is the one looked at: the same entry, or (where a file's number follows its name, as on an
// rclone mount, so that a rename gives it another) the same stamp, read back.
bool sameAsLooked(const struct stat& looked, const QString& stamp, const QByteArray& path)
{
    struct stat now;
    if (::lstat(path.constData(), &now) != 0 || !S_ISREG(now.st_mode))
        return false;
    if (now.st_dev == looked.st_dev && now.st_ino == looked.st_ino)
        return true;
    return stampAt(path) == stamp;
}

} // namespace

QString ExchangePath::refuseNoCreateOnly()
{
    m_refused.createOnly = true;
    c.LastError = localRoot() + QStringLiteral(": das Dateisystem des Sync-Verzeichnisses kann keine Datei "
                                               "anlegen, ohne eine vorhandene zu ersetzen (weder Hardlinks noch "
                                               "exklusives Anlegen): hier wird nichts gespeichert");
    return c.LastError;
}

int ExchangePath::createExclusive(const QByteArray& path, mode_t mode, int& fd)
{
    if (!m_refused.createOnly) {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return 0;
        if (!createNotOffered(errno))
            return errno;
    }
    refuseNoCreateOnly();
    return ENOTSUP;
}

int ExchangePath::placeOnFreeName(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!m_refused.noReplace) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (!FileSystem::notOffered(errno))
            return errno;
        m_refused.noReplace = true;
    }
    if (!m_refused.links) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return 0;
        }
        if (!FileSystem::linkNotOffered(errno))
            return errno;
        m_refused.links = true;
    }
    int fd = -1;
    if (const int error = createExclusive(target, 0600, fd))
        return error;
    struct stat held;
    const bool statted = ::fstat(fd, &held) == 0;
    ::close(fd);
    if (!statted) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    // Moved away meanwhile by a run that found it in its way: what stands there now is another's.
    if (!sameEntry(held, target))
        return ::access(target.constData(), F_OK) == 0 ? EEXIST : ENOENT;
    if (::rename(source.constData(), target.constData()) != 0) {
        const int error = errno;
        if (stillHeld(held, target))
            ::unlink(target.constData());
        return error;
    }
    return 0;
}

bool ExchangePath::putBack(const QString& from, const QString& to)
{
    if (refuseLink(from) || refuseLink(to) || rootGone())
        return false;
    const int result = placeOnFreeName(from, to);
    if (result != 0 && result != EEXIST && !m_refused.createOnly)
        c.LastError = systemText(result);
    return result == 0;
}

ExchangePath::Aside
ExchangePath::moveAsideChecked(const QString& name, const struct stat& looked, const QString& stamp, QString& aside)
{
    aside = name + QStringLiteral(".~") + StdModul::RandomHex(6);
    const QByteArray moved = QFile::encodeName(aside);
    const int result = placeOnFreeName(name, aside);
    if (result == ENOENT)
        return Aside::Missing;
    if (result != 0) {
        if (!m_refused.createOnly)
            c.LastError = systemText(result);
        return Aside::Failed;
    }
    if (sameAsLooked(looked, stamp, moved))
        return Aside::Done;
    // Another run's document came in between: it goes back unless yet another one took the name. An empty
    // file is no document but the hold of a save on the free name (above), which that save finds gone.
    struct stat st;
    if (::lstat(moved.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(moved.constData());
    else
        placeOnFreeName(aside, name);
    return Aside::Other;
}

int ExchangePath::createLock(const QString& name, const QByteArray& bytes)
{
    const QByteArray lock = QFile::encodeName(name);
    const auto written = [&bytes](int fd) {
        const bool all = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        const int error = all ? 0 : (errno != 0 ? errno : EIO);
        ::close(fd);
        return error;
    };
    // The text goes to a file of this process first, which is then linked under the lock's name: the lock
    // appears with its text in one step.
    if (!m_refused.links) {
        const QByteArray own =
            QFile::encodeName(name + QStringLiteral(".~") + QString::number(QCoreApplication::applicationPid()));
        ::unlink(own.constData());
        const int fd = ::open(own.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && !createNotOffered(errno))
            return errno;
        if (fd >= 0) {
            if (const int error = written(fd)) {
                ::unlink(own.constData());
                return error;
            }
            const int linked = ::link(own.constData(), lock.constData()) == 0 ? 0 : errno;
            ::unlink(own.constData());
            if (linked == 0 || linked == EEXIST || !FileSystem::linkNotOffered(linked))
                return linked;
        }
        m_refused.links = true;
    }
    // Without links the lock is created exclusively and written at once; a run that finds it still empty
    // waits a moment for its text.
    int fd = -1;
    if (const int error = createExclusive(lock, 0644, fd))
        return error;
    if (const int error = written(fd)) {
        ::unlink(lock.constData());
        return error;
    }
    return 0;
}
