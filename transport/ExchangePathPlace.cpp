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
//      it neither what it looked at nor a document, and removed it) lands on the free name. A create that
//      returned an error is looked up: the empty file it may have made is never left under the name.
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

// AN ERROR RETURNED IS NOT YET A "NOT DONE"
//
// A network share or a FUSE mount may do a rename and still return an error (EIO: its answer got lost on the
// way). Taken for "not done", a document moved aside would be left there with its name empty, and the next run
// would take an older backup back. So after a rename that returned an error other than the refusals that say
// nothing was done (the name taken, the source missing, the call not offered), both names are looked at:
// the source gone and the target holding what it held (the same entry, or where a file's number follows its
// name the same size and time) is done; the source still there and the target not holding it is not done;
// anything else is unknown (outcomeUnknown).
namespace {

bool refusalSaysNotDone(int error)
{
    return error == EEXIST || error == ENOENT || error == ENOTEMPTY || error == EXDEV || FileSystem::notOffered(error);
}

// What stands at path now is the file that was at the source before (its stat).
bool holdsMoved(const struct stat& before, const QByteArray& path)
{
    struct stat now;
    if (::lstat(path.constData(), &now) != 0 || !S_ISREG(now.st_mode))
        return false;
    if (now.st_dev == before.st_dev && now.st_ino == before.st_ino)
        return true;
    return now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// The source is still there, the same entry.
bool stillAt(const struct stat& before, const QByteArray& path)
{
    return sameEntry(before, path);
}

// The source is gone: nothing has its name (a look that failed otherwise tells nothing).
bool goneFrom(const QByteArray& path)
{
    struct stat now;
    return ::lstat(path.constData(), &now) != 0 && errno == ENOENT;
}

} // namespace

int ExchangePath::placeOnFreeName(const QString& from, const QString& to)
{
    m_outcomeUnknown = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat before;
    const bool known = ::lstat(source.constData(), &before) == 0;
    // After a rename (or link) that returned error: 0 when a look shows it done, else the error, with
    // m_outcomeUnknown set when the look could not tell.
    const auto looked = [&](int error, bool targetFree) {
        if (!known || refusalSaysNotDone(error))
            return error;
        if (goneFrom(source) && holdsMoved(before, target))
            return 0;
        if (stillAt(before, source) && (targetFree ? goneFrom(target) : !holdsMoved(before, target)))
            return error;
        m_outcomeUnknown = true;
        return error;
    };
    if (!m_refused.noReplace) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        const int error = errno;
        if (!FileSystem::notOffered(error))
            return looked(error, true);
        m_refused.noReplace = true;
    }
    if (!m_refused.links) {
        bool linked = ::link(source.constData(), target.constData()) == 0;
        const int error = linked ? 0 : errno;
        if (!linked && FileSystem::linkNotOffered(error)) {
            m_refused.links = true;
        } else {
            // A link whose call failed stands when the target is the source's entry.
            if (!linked && !refusalSaysNotDone(error) && known) {
                if (sameEntry(before, target))
                    linked = true;
                else if (!goneFrom(target))
                    m_outcomeUnknown = true;
            }
            if (!linked)
                return error;
            if (::unlink(source.constData()) == 0 || goneFrom(source))
                return 0;
            // Under both names: the new one goes again, so that nothing stands twice.
            const int unlinked = errno;
            if (::unlink(target.constData()) != 0 && !goneFrom(target))
                m_outcomeUnknown = true;
            return unlinked;
        }
    }
    int fd = -1;
    struct stat held;
    if (const int created = createExclusive(target, 0600, fd)) {
        if (m_refused.createOnly || refusalSaysNotDone(created))
            return created;
        // The create may have happened all the same (EIO: its answer lost on the way): what stands there now
        // decides. An empty file is the hold it made, as the lock keeps every other run from placing under this
        // name meanwhile; nothing there is nothing made; a document there is another's.
        if (::lstat(target.constData(), &held) != 0) {
            if (errno != ENOENT)
                m_outcomeUnknown = true;
            return created;
        }
        if (!S_ISREG(held.st_mode) || held.st_size != 0)
            return EEXIST;
    } else {
        const bool statted = ::fstat(fd, &held) == 0;
        ::close(fd);
        if (!statted) {
            const int error = errno;
            ::unlink(target.constData());
            return error;
        }
    }
    // Moved away meanwhile by a run that found it in its way: what stands there now is another's.
    if (!sameEntry(held, target))
        return ::access(target.constData(), F_OK) == 0 ? EEXIST : ENOENT;
    if (::rename(source.constData(), target.constData()) != 0) {
        const int error = errno;
        if (stillHeld(held, target) && (!known || stillAt(before, source))) {
            ::unlink(target.constData());
            return error;
        }
        return looked(error, false);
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
        return m_outcomeUnknown ? Aside::Unknown : Aside::Failed;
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
    if (const int error = createExclusive(lock, 0644, fd)) {
        if (m_refused.createOnly || refusalSaysNotDone(error))
            return error;
        // The create may have happened all the same (EIO: its answer lost on the way), as with the index's
        // place: a file there now is a lock to judge like any other (an empty one is taken over once it stayed
        // empty); nothing there is nothing made.
        struct stat st;
        if (::lstat(lock.constData(), &st) == 0)
            return EEXIST;
        return error;
    }
    if (const int error = written(fd)) {
        ::unlink(lock.constData());
        return error;
    }
    return 0;
}
