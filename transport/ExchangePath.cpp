#include "transport/ExchangePath.h"

#include "base/DeferredSync.h"
#include "base/StdModul.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncDatabase.h"
#include "platform/FileSystem.h"
#include "platform/OpenFileName.h"
#include "transport/DocumentRotation.h"
#include "transport/ExchangeLinks.h"
#include "transport/FileReplace.h"
#include "transport/OffThread.h"
#include "transport/SocketModule.h"
#include "transport/UnnamedFile.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Local writes go out in pieces of this many bytes, one progress report each.
constexpr int SavePiece = 5000;

bool isLockName(const QString& name)
{
    return name.endsWith(QLatin1String(".lock"), Qt::CaseSensitive);
}

// The backups shift by one: ".backup3" goes, ".backup2" and ".backup1" move up. Only backups move.
void shiftBackups(const QString& name)
{
    const QString backup1 = name + QLatin1String(".backup1");
    const QString backup2 = name + QLatin1String(".backup2");
    const QString backup3 = name + QLatin1String(".backup3");
    QFile::remove(backup3);
    if (QFileInfo::exists(backup2) || QFileInfo(backup2).isSymLink())
        FileReplace::renameOver(backup2, backup3);
    if (QFileInfo::exists(backup1) || QFileInfo(backup1).isSymLink())
        FileReplace::renameOver(backup1, backup2);
}

// The stamp of the document open at fd, read as getDocumentUtf8 reads it; null when it cannot be read.
std::optional<QString> stampOfOpen(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    // An index of this system names its stamp in its first line: the rest is not read.
    QByteArray bytes = file.readLine(4096);
    if (!(bytes.startsWith("ID=") && bytes.contains("|Type=indexbegin|") && bytes.endsWith('\n')))
        bytes += file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (!bytes.isValidUtf8())
        bytes = TextFile::decode(bytes).toUtf8();
    return SyncDatabase::Stamp(bytes);
}

// The new content of a data file, sent to a side file beside it where it waits until the index naming it is in
// place. It keeps the time it was written, not the date of the file it holds: a clean-up judges by that time
// whether it was left behind, and an edit of a file dated yesterday is no content left yesterday.
bool waitsBeside(const DataFileTransfer& copy)
{
    return copy.intoSide && copy.destination != copy.destinationForm &&
           SideFiles::LooksLikeSideName(PathNames::FileName(copy.destination));
}

int renameFlags(const QString& from, const QString& to, unsigned int flags)
{
    return ::renameat2(
        AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(), flags);
}

bool sameFile(const struct stat& a, const QString& path)
{
    struct stat b;
    return ::lstat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The document's three earlier contents stay as ".backup1" (newest) to ".backup3", as on the other kinds
// of exchange folder, so a damaged index can be taken back from them. The document itself stays in place
// until the new content replaces it: ".backup1" is a second link to it, a copy where the file system has
// no links. Failures only cost a backup.
void keepBackups(const QString& name, bool& linksRefused)
{
    shiftBackups(name);
    const QString backup1 = name + QLatin1String(".backup1");
    const QFileInfo document(name);
    if (!document.isFile() || document.isSymLink())
        return;
    if (!linksRefused && ::link(QFile::encodeName(name).constData(), QFile::encodeName(backup1).constData()) == 0)
        return;
    linksRefused = linksRefused || FileSystem::linkNotOffered(errno);
    FileReplace::copyReplacing(name, backup1);
}

// into: the copy of copy's content into the side file open as fd, with copy's date and rights.
void intoSide(DataFileTransfer& into, const DataFileTransfer& copy, int fd)
{
    into.destinationHandle = fd;
    into.content = copy.content;
    into.contentOpened = copy.contentOpened;
    into.contentStat = copy.contentStat;
    into.contentLooked = copy.contentLooked;
    into.sourceHandle = copy.sourceHandle;
    into.opened = copy.opened;
    into.fetchedRemotely = copy.fetchedRemotely;
    into.permissions = copy.permissions;
    into.date = copy.date;
}

} // namespace

ExchangePath::~ExchangePath()
{
    releaseHeld();
}

void ExchangePath::disconnect()
{
    releaseHeld();
}

void ExchangePath::releaseHeld()
{
    if (m_movedAway.isEmpty() && !heldStillInPlace())
        m_movedAway = m_held.folder;
    if (m_held.fd >= 0)
        ::close(m_held.fd);
    m_held = {};
}

// Asked once per folder written into, when the run lets it go or saves a document: not per file.
bool ExchangePath::heldStillInPlace() const
{
    if (m_held.fd < 0 || m_held.placed.isEmpty())
        return true;
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    };
    // A folder removed answers with no links, or on a FUSE mount with ENOENT (or ESTALE) for its descriptor.
    struct stat held;
    if (::fstat(m_held.fd, &held) != 0)
        return errno == ENOENT || errno == ESTALE;
    if (held.st_nlink == 0)
        return true;
    const QByteArray path = QFile::encodeName(StdModul::RemoveSeparator(m_held.folder));
    struct stat now;
    if (::lstat(path.constData(), &now) != 0 || !same(now, held))
        return false;
    struct stat placed;
    if (::fstatat(m_held.fd, m_held.placed.constData(), &placed, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return ::lstat(QByteArray(path + '/' + m_held.placed).constData(), &now) == 0 && same(now, placed) &&
           now.st_size == placed.st_size && now.st_mtim.tv_sec == placed.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == placed.st_mtim.tv_nsec;
}

bool ExchangePath::writtenFolderMoved()
{
    if (m_movedAway.isEmpty() && !heldStillInPlace())
        m_movedAway = m_held.folder;
    if (m_movedAway.isEmpty())
        return false;
    c.LastError = StdModul::RemoveSeparator(m_movedAway) +
                  QStringLiteral(": der Ordner wurde während des Abgleichs umbenannt oder verschoben, die "
                                 "hineingeschriebenen Dateien liegen nicht unter ihren Namen; der Index wird nicht "
                                 "gespeichert");
    return true;
}

bool ExchangePath::connect(const QString& url)
{
    releaseHeld();
    // The core passes the folder with its separator; a file name counts up to its folder.
    const QString folder = StdModul::ParentPath(url);
    if (c.MayCreateFolder)
        StdModul::MakePath(folder);
    c.Connected = StdModul::PathExists(folder);
    if (c.Connected)
        setLocalRoot(folder);
    // A folder that is not there (a stick not plugged in) is one nobody answers at.
    c.Unreached = !c.Connected;
    if (!c.Connected)
        c.LastError = StdRes::GetText(Text::PathNotReachable) + QLatin1Char(' ') + folder;
    struct stat st;
    m_root = {};
    m_movedAway.clear();
    // Each exchange folder's file system is asked anew what it offers.
    m_refused = {};
    if (c.Connected && ::stat(QFile::encodeName(folder).constData(), &st) == 0)
        m_root = {st.st_dev, st.st_ino, true};
    return c.Connected;
}

// The exchange folder is the one the connection found: a disk unmounted during a run leaves its mount point
// (another folder, or none), in which nothing is made or written.
bool ExchangePath::rootGone()
{
    if (!m_root.known || localRoot().isEmpty())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(localRoot()).constData(), &st) == 0 && st.st_dev == m_root.device &&
        st.st_ino == m_root.inode)
        return false;
    nameRootGone();
    return true;
}

void ExchangePath::nameRootGone()
{
    c.LastError = localRoot() + QStringLiteral(": das Sync-Verzeichnis ist während des Abgleichs verschwunden "
                                               "(Datenträger ausgehängt?), es wird nicht neu angelegt");
}

bool ExchangePath::belowRoot(const QString& path) const
{
    if (localRoot().isEmpty())
        return false;
    const QString top = StdModul::AddSeparator(localRoot());
    return path.size() > top.size() && path.startsWith(top);
}

int ExchangePath::heldFolderOf(const QString& file, bool make, const QString& model, int& failed)
{
    const QString folder = PathNames::ParentPath(file);
    if (m_held.fd >= 0 && m_held.folder == folder)
        return m_held.fd;
    releaseHeld();
    failed = 0;
    const QString top = StdModul::AddSeparator(localRoot());
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failed = errno;
        c.LastError = top + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failed));
        return -1;
    }
    const auto closeWalked = qScopeGuard([&fd] {
        if (fd >= 0)
            ::close(fd);
    });
    // The exchange folder Connect found: a disk unmounted during the run leaves its mount point, another
    // folder, in which nothing is made or read.
    struct stat st;
    if (m_root.known && (::fstat(fd, &st) != 0 || st.st_dev != m_root.device || st.st_ino != m_root.inode)) {
        failed = ESTALE;
        nameRootGone();
        return -1;
    }
    std::optional<mode_t> missing;
    QString at = StdModul::RemoveSeparator(top);
    for (const QString& part : folder.mid(top.size()).split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + part;
        const QByteArray name = QFile::encodeName(part);
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd, name.constData(), flags);
        if (next < 0 && errno == ENOENT && make) {
            // Folders made here lack the rights for group and others that the model folder lacks.
            if (!missing)
                missing = StdModul::RightsLackedBy(model);
            if (::mkdirat(fd, name.constData(), 0777 & ~*missing) != 0 && errno != EEXIST) {
                failed = errno;
                c.LastError = at + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failed));
                return -1;
            }
            next = ::openat(fd, name.constData(), flags);
        }
        if (next < 0) {
            failed = errno;
            // O_NOFOLLOW with O_DIRECTORY answers a link as it answers a file: the entry tells which.
            struct stat entry;
            if (failed == ELOOP ||
                (failed == ENOTDIR && ::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(entry.st_mode))) {
                failed = ELOOP;
                if (!refuseLink(at))
                    c.LastError = QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + at;
            } else {
                c.LastError = at + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failed));
            }
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    m_held = {folder, std::exchange(fd, -1), std::nullopt, std::nullopt, {}};
    return m_held.fd;
}

// Folders below the exchange folder, made one by one from it: never the exchange folder itself.
bool ExchangePath::makeBelowRoot(const QString& folder, const QString& model)
{
    if (rootGone())
        return false;
    const QString root = localRoot();
    if (root.isEmpty() || !folder.startsWith(root)) {
        StdModul::MakePathLike(folder, model);
        return true;
    }
    // Nearly always the folder is there already: one look, and nothing to make.
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // Folders made here lack the rights for group and others that the model folder lacks.
    const mode_t missing = StdModul::RightsLackedBy(model);
    QString path = StdModul::RemoveSeparator(root);
    for (const QString& part : folder.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0777 & ~missing) != 0 && errno != EEXIST) {
            c.LastError = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

QString ExchangePath::getDocument(const QString& name)
{
    const QByteArray bytes = documentBytes(name);
    if (bytes.isNull())
        return QString();
    const QString result = TextFile::decode(bytes);
    status(QString());
    return result;
}

QString ExchangePath::getPointer(const QString& name)
{
    const QByteArray bytes = documentBytes(name, SyncConnection::PointerBound);
    if (bytes.isNull())
        return QString();
    status(QString());
    return TextFile::decode(bytes);
}

QByteArray ExchangePath::getDocumentUtf8(const QString& name)
{
    QByteArray bytes = documentBytes(name);
    if (bytes.isNull())
        return QByteArray();
    // Valid UTF-8 (ASCII included) is what decode reads as UTF-8; anything else is Windows-1252.
    if (!bytes.isValidUtf8())
        bytes = TextFile::decode(bytes).toUtf8();
    status(QString());
    return bytes;
}

QByteArray ExchangePath::documentBytes(const QString& name, qint64 bound)
{
    if (refuseLink(name))
        return QByteArray();
    // An empty file under a document's name is, on a file system without create-only renames, the hold of a
    // save on the free name (ExchangePathPlace.cpp), which its document replaces at once: it is read again
    // for a moment. So is a read that gave fewer bytes than the file has now, or nothing but zeros: a FUSE
    // file system (fusefat) shows a file another run has just put in place so for up to a second, and the
    // index would be called damaged. (Only fewer: a file that tells no size is read whole at once.) A lock
    // has its own wait.
    QElapsedTimer unsettledFor;
    for (;;) {
        if (!StdModul::FileExists(name)) {
            c.Missing = true;
            return QByteArray();
        }
        QFile file;
        QString error;
        if (!ExchangeLinks::OpenForReading(file, name, error)) {
            // Reported, so that an unreadable index is never taken for an empty one.
            c.LastError = error;
            return QByteArray();
        }
        // Read at the size the file has: readAll's growing buffer may hold up to twice the index.
        // (resize would reserve room to grow as well.)
        QByteArray bytes;
        const qint64 size = file.size();
        if (size > bound) {
            c.LastError = name + QStringLiteral(": ") + tooLarge(size, bound);
            return QByteArray();
        }
        if (size > 0) {
            bytes = QByteArray(size, Qt::Uninitialized);
            const qint64 read = file.read(bytes.data(), size);
            bytes.truncate(std::max<qint64>(read, 0));
        }
        // A file that grew meanwhile, or one that tells no size: never more than the bound.
        if (file.error() == QFileDevice::NoError && !file.atEnd())
            bytes += file.read(bound + 1 - bytes.size());
        if (bytes.size() > bound) {
            c.LastError = name + QStringLiteral(": ") + tooLarge(bytes.size(), bound);
            return QByteArray();
        }
        if (file.error() != QFileDevice::NoError) {
            c.LastError = name + QStringLiteral(": ") + file.errorString();
            return QByteArray();
        }
        const bool unsettled = bytes.isEmpty() ||
                               std::all_of(bytes.cbegin(), bytes.cend(), [](char byte) { return byte == '\0'; }) ||
                               bytes.size() < QFileInfo(name).size();
        if (unsettled && !isLockName(name)) {
            if (!unsettledFor.isValid())
                unsettledFor.start();
            if (unsettledFor.elapsed() < 2000) {
                QThread::msleep(20);
                continue;
            }
        }
        // An empty file is a document too.
        if (bytes.isNull())
            bytes = QByteArray("");
        return bytes;
    }
}

// A document on a path is written whole to a new file beside it ("<name>.upload" and a random suffix,
// created exclusively, so nothing lying there under that name is written through), flushed to the disk,
// and only then renamed over the document in one step. A reader therefore finds either the old or the new
// document, never a partial or missing one; any failure before the rename leaves the old document byte for
// byte as it was. Paths keep no backups.
QString ExchangePath::saveDocument(const QString& name, const QString& text, bool nohttp)
{
    Q_UNUSED(nohttp);
    // One encoding for the whole document, chosen as the system's text files choose it, so that it reads
    // back as exactly this text.
    const QByteArray bytes = TextFile::encode(text);
    return saveBytes(name, bytes.size(), [&bytes](const auto& write) { return write(bytes); });
}

QString ExchangePath::saveDocumentUtf8(const QString& name, const QByteArray& data, bool nohttp)
{
    Q_UNUSED(nohttp);
    const QByteArray bytes = TextFile::encodeUtf8(data);
    return saveBytes(name, bytes.size(), [&bytes](const auto& write) { return write(bytes); });
}

QString
ExchangePath::saveDocumentPieces(const QString& name, qsizetype size, const TextFile::Pieces& pieces, bool nohttp)
{
    // ASCII is written as it stands; other text gets the encoding of the whole (as saveDocumentUtf8).
    if (!TextFile::piecesAscii(pieces))
        return saveDocumentUtf8(name, TextFile::joinPieces(size, pieces), nohttp);
    return saveBytes(name, size, pieces);
}

QString ExchangePath::saveBytes(const QString& name, qsizetype total, const TextFile::Pieces& pieces)
{
    if (refuseLink(name) || rootGone() || writtenFolderMoved())
        return c.LastError;
    QFile file;
    const QString opened = FileReplace::createSide(name + QLatin1String(".upload"), file);
    if (!opened.isEmpty())
        return opened;
    const QString upload = file.fileName();

    const bool reportProgress = !isLockName(name);
    QString error;
    // Written SavePiece bytes at a time, however the pieces come.
    QByteArray buffer;
    buffer.reserve(qMin<qsizetype>(SavePiece, total));
    qsizetype done = 0;
    const auto flush = [&]() {
        error = StdModul::WriteAll(file, buffer.constData(), buffer.size());
        done += buffer.size();
        buffer.resize(0);
        if (error.isEmpty() && reportProgress)
            progress(done, total);
        return error.isEmpty();
    };
    const bool written = pieces([&](QByteArrayView piece) {
        while (!piece.isEmpty()) {
            const qsizetype n = qMin<qsizetype>(SavePiece - buffer.size(), piece.size());
            buffer.append(piece.first(n));
            piece = piece.sliced(n);
            if (buffer.size() == SavePiece && !flush())
                return false;
        }
        return true;
    });
    if (written && !buffer.isEmpty())
        flush();
    if (error.isEmpty())
        error = FileReplace::flushToDisk(file);
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError)
        error = file.errorString();
    if (!error.isEmpty()) {
        QFile::remove(upload);
        return error;
    }
    // Every data file this document may name is on the disk before the document itself is replaced.
    if (reportProgress)
        error = DeferredSync::settle();
    m_keepUpload = false;
    // The fence once more right before the index takes its place: while the upload was written, a take-over may
    // have moved the lock aside, and the run saves only once it holds it again.
    if (error.isEmpty() && reportProgress && c.SaveOnlyOver) {
        if (const QString lost = c.LockLost(true); !lost.isEmpty()) {
            c.SaveLost = true;
            error = lost;
        }
    }
    if (error.isEmpty() && reportProgress && c.SaveOnlyOver)
        error = replaceIfStill(upload, name, *c.SaveOnlyOver);
    else if (error.isEmpty()) {
        if (reportProgress)
            keepBackups(name, m_refused.links);
        error = FileReplace::renameOver(upload, name);
    }
    if (!error.isEmpty() && !m_keepUpload)
        QFile::remove(upload);
    return error;
}

// THE NEW DOCUMENT GOES IN PLACE ONLY OVER THE ONE THE RUN LOADED
//
// A look at the document followed by a rename would replace whatever another run put there in between. So
// the document there is opened and its stamp read; then one step swaps the upload and the document
// (renameat2 RENAME_EXCHANGE), and the file that came out is checked to be the one that was read. When it
// is not, the swap is undone and the save lost: the other run's document is back under the name. The name
// never stands empty. A file system that cannot swap gets the looked-at document moved aside under a name of
// this save's own and checked there; the upload then goes in place only onto the free name (placeOnFreeName,
// which never replaces), and when it cannot, the looked-at document goes back while the name is still free.
// A document that was missing when the run loaded it is only ever created, never replaced.
QString ExchangePath::replaceIfStill(const QString& upload, const QString& name, const QString& stamp)
{
    const QByteArray to = QFile::encodeName(name);
    const auto lost = [this](const QString& reason) {
        c.SaveLost = true;
        return reason;
    };
    const QString saved = QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
    // The failure of a step: a file system with nothing create-only has been named in LastError.
    const auto failed = [this](int error) {
        return m_refused.createOnly ? c.LastError : QString::fromLocal8Bit(std::strerror(error));
    };
    // Where nothing renames create-only, the check of the empty file that holds the free name and the rename
    // over it are two steps: a run that stood still between them (a laptop closed) may have been overtaken by
    // a run that took its lock over, took the index back from this save's upload and went on from it. That
    // run takes the upload over first (SyncEngine::AdoptIndexUpload), so the rename then finds nothing to
    // move. Either way the lock is read once more after the rename: another's there, the save is lost and
    // nothing more is written; "" while the lock is still this run's.
    const auto overtaken = [this]() -> QString {
        if (!m_refused.noReplace || !m_refused.links)
            return QString();
        return c.LockLost(true);
    };
    // A name that stands free (the loaded index was removed: the steps below never leave it empty) takes the
    // new index only while it is free: a save of another run that comes to it later loses.
    const auto ontoFree = [&]() -> QString {
        const int result = placeOnFreeName(upload, name);
        if (const QString taken = overtaken(); !taken.isEmpty())
            return lost(taken);
        if (result == EEXIST)
            return lost(saved);
        return result == 0 ? QString() : failed(result);
    };
    if (stamp.isEmpty())
        return ontoFree();
    // Gone after the look: another save that cannot swap is between its steps (perhaps over a newer index than
    // this run loaded). What stood there last is unknown, so nothing goes in its place.
    const QString gone = QStringLiteral("ein anderer Lauf speichert ihn gerade, oder er wurde entfernt");

    const int fd = ::open(to.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ontoFree() : QString::fromLocal8Bit(std::strerror(errno));
    struct stat looked;
    const bool statted = ::fstat(fd, &looked) == 0;
    const std::optional<QString> now = stampOfOpen(fd);
    ::close(fd);
    if (!statted || !now)
        return name + QStringLiteral(": nicht lesbar");
    if (*now != stamp)
        return lost(saved);
    const QString backup1 = name + QLatin1String(".backup1");

    // An empty file is no index but the hold of a save that stopped (taken back from its upload): it is no
    // backup either.
    const bool hold = looked.st_size == 0;
    if (!m_refused.swap) {
        if (renameFlags(upload, name, RENAME_EXCHANGE) == 0) {
            if (sameFile(looked, upload)) {
                if (hold) {
                    QFile::remove(upload);
                    return QString();
                }
                shiftBackups(name);
                FileReplace::renameOver(upload, backup1);
                return QString();
            }
            // Another save came between the look and the swap: its document goes back under the name.
            renameFlags(upload, name, RENAME_EXCHANGE);
            return lost(saved);
        }
        if (!FileSystem::notOffered(errno))
            return QString::fromLocal8Bit(std::strerror(errno));
        m_refused.swap = true;
    }

    // While the name stands empty or held, a pointer names the upload, so that a run after a crash takes the
    // new index back rather than the older backup (as after a save over FTP or WebDAV).
    const QString pointer = UploadPointerName(upload);
    QFile pointerFile(pointer);
    const bool pointed = pointerFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         pointerFile.write(QFile::encodeName(QFileInfo(upload).fileName())) > 0 &&
                         FileReplace::flushToDisk(pointerFile).isEmpty();
    pointerFile.close();
    auto unpoint = qScopeGuard([&]() {
        if (pointed)
            QFile::remove(pointer);
    });
    QString aside;
    switch (moveAsideChecked(name, looked, stamp, aside)) {
    case Aside::Done:
        break;
    case Aside::Other:
        return lost(saved);
    case Aside::Missing:
        return lost(gone);
    case Aside::Failed:
        return c.LastError;
    case Aside::Unknown:
        // The name may stand empty with the loaded index aside: the upload and the pointer that names it stay,
        // so that the next run takes the new index back (not an older backup), as after a crash here.
        unpoint.dismiss();
        m_keepUpload = true;
        return c.LastError + QStringLiteral(" (ob ") + QFileInfo(name).fileName() +
               QStringLiteral(" verschoben wurde, ließ sich nicht feststellen)");
    }
    const int result = placeOnFreeName(upload, name);
    if (const QString taken = overtaken(); !taken.isEmpty()) {
        // Not in place: the pointer still names the upload for the run that took over.
        if (result != 0)
            unpoint.dismiss();
        return lost(taken);
    }
    if (result != 0 && !FileSystem::present(name)) {
        // Nothing took the name: what the run loaded goes back, so the name does not stand empty.
        if (placeOnFreeName(aside, name) == 0)
            return result == EEXIST ? lost(saved) : failed(result);
    }
    if (hold) {
        QFile::remove(aside);
    } else {
        shiftBackups(name);
        FileReplace::renameOver(aside, backup1);
    }
    if (result == EEXIST)
        return lost(saved);
    return result == 0 ? QString() : failed(result);
}

bool ExchangePath::renameDocument(const QString& from, const QString& to)
{
    if (refuseLink(from) || refuseLink(to) || rootGone())
        return false;
    if (from == to)
        return true;
    // A source that is not there moved nothing: Missing tells it from a refusal.
    if (!StdModul::FileExists(from)) {
        c.Missing = true;
        c.LastError = StdRes::GetText(Text::SourceFileMissing);
        return false;
    }
    if (!FileReplace::moveReplacing(from, to).isEmpty()) {
        c.LastError = StdRes::GetText(Text::MoveFailed);
        return false;
    }
    return true;
}

bool ExchangePath::deleteDocument(const QString& name, const QString& id)
{
    Q_UNUSED(id);
    if (refuseLink(name))
        return false;
    // What this run wrote into a folder renamed away went with it: a file under the name now is another's.
    if (!m_movedAway.isEmpty() && name.startsWith(m_movedAway)) {
        c.LastError = StdModul::RemoveSeparator(m_movedAway) +
                      QStringLiteral(": der Ordner wurde während des Abgleichs umbenannt oder verschoben, die Datei "
                                     "unter diesem Namen ist nicht die dieses Abgleichs und bleibt");
        return false;
    }
    if (!StdModul::FileExists(name)) {
        c.LastError = StdRes::GetText(Text::FileMissing);
        return false;
    }
    StdModul::DeleteFile(name);
    if (StdModul::FileExists(name)) {
        c.LastError = StdRes::GetText(Text::DeleteFailed);
        return false;
    }
    return true;
}

// A plain source is its own content: nothing is copied before the store. A local file the caller judged, and a
// data file of the exchange folder fetched into a side file the caller holds, are read through one descriptor: a
// name swapped for a link after the look leads nowhere. (A connector takes its content by name.)
bool ExchangePath::fetch(DataFileTransfer& copy)
{
    const QString& source = copy.source;
    if (copy.sourceHandle < 0 && copy.destinationHandle >= 0 && belowRoot(source))
        return fetchBelow(copy);
    if (copy.sourceHandle < 0 && refuseLink(source))
        return false;
    // One look at the source answers the questions below: the caller's of the descriptor it judged, else one.
    struct stat info;
    const bool there = copy.sourceHandle >= 0 ? copy.contentLooked || ::fstat(copy.sourceHandle, &copy.contentStat) == 0
                                              : ::stat(QFile::encodeName(source).constData(), &info) == 0;
    if (copy.sourceHandle >= 0) {
        info = copy.contentStat;
        copy.contentLooked = there;
    }
    if (!there || S_ISDIR(info.st_mode)) {
        c.Missing = true;
        c.LastError = copy.sourceEncrypted ? StdRes::GetText(Text::DecryptFailed) + QLatin1Char('.')
                                           : StdRes::GetText(Text::SourceFileMissing);
        return false;
    }
    // A named pipe would hold the copy in its first read for good.
    if (!S_ISREG(info.st_mode)) {
        c.LastError = ExchangeLinks::NotRegularFile(source);
        return false;
    }
    const qint64 size = info.st_size;
    if (copy.bound >= 0 && size > copy.bound) {
        c.LastError = copy.expected < 0 ? tooLarge(size, copy.bound) : sizeMismatch(size, copy.expected);
        return false;
    }
    if (copy.sourceHandle >= 0) {
        copy.content = OpenFileName::of(copy.sourceHandle, info);
        copy.contentOpened = true;
        if (copy.content.isEmpty()) {
            c.LastError = source + QStringLiteral(": ") + OpenFileName::problem(copy.sourceHandle, &info);
            return false;
        }
    } else {
        copy.content = source;
    }
    if (copy.sourceEncrypted)
        return decrypt(copy);
    return true;
}

// Opened once through its folder held open, without following a link and without waiting (a named pipe put
// there would hold the run, and its lock, in open() for good): what the descriptor shows answers what a look at
// the name would. Nothing is called missing before a way walked in this call says so: the folder held since an
// earlier file may have been removed or moved meanwhile.
bool ExchangePath::fetchBelow(DataFileTransfer& copy)
{
    const QString& source = copy.source;
    const auto missing = [&] {
        c.Missing = true;
        c.LastError = copy.sourceEncrypted ? StdRes::GetText(Text::DecryptFailed) + QLatin1Char('.')
                                           : StdRes::GetText(Text::SourceFileMissing);
        return false;
    };
    const QByteArray name = QFile::encodeName(PathNames::FileName(source));
    int fd = -1;
    for (bool walked = false; fd < 0;) {
        walked = walked || !(m_held.fd >= 0 && m_held.folder == PathNames::ParentPath(source));
        int failed = 0;
        const int folder = heldFolderOf(source, false, QString(), failed);
        if (folder < 0)
            return failed == ENOENT || failed == ENOTDIR ? missing() : false;
        fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0)
            break;
        const int error = errno;
        if (error == ENOENT && !walked) {
            releaseHeld();
            walked = true;
            continue;
        }
        if (error == ELOOP) {
            if (!refuseLink(source))
                c.LastError = QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + source;
            return false;
        }
        if (error == ENOENT || error == ENOTDIR)
            return missing();
        c.LastError = qt_error_string(error);
        return false;
    }
    struct stat info;
    const bool looked = ::fstat(fd, &info) == 0;
    const auto refuse = [&](const QString& why) {
        ::close(fd);
        c.LastError = why;
        return false;
    };
    if (!looked || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return missing();
    }
    if (!S_ISREG(info.st_mode))
        return refuse(ExchangeLinks::NotRegularFile(source));
    if (copy.bound >= 0 && info.st_size > copy.bound)
        return refuse(copy.expected < 0 ? tooLarge(info.st_size, copy.bound)
                                        : sizeMismatch(info.st_size, copy.expected));
    // Reads wait again. Of the flags F_SETFL sets, the open gave O_NONBLOCK alone: no need to read them.
    ::fcntl(fd, F_SETFL, 0);
    // Held as it is: a QFile around it would ask the system what the look above knows.
    copy.opened = DataFileTransfer::hold(fd);
    copy.contentStat = info;
    copy.contentLooked = true;
    copy.contentOpened = true;
    // Named only for a step that reads it by name (decrypted into a file of its own): the rest read the
    // descriptor (vuskConnection names it where a later step needs the name).
    if (copy.sourceEncrypted && !copy.unpacksIntoHeld() && !copy.nameContent(c.LastError))
        return false;
    if (copy.sourceEncrypted)
        return decrypt(copy);
    return true;
}

bool ExchangePath::decrypt(DataFileTransfer& copy)
{
    // Read where the fetch opened it. An archive that unpacks into the caller's side file is read through the
    // fetch's descriptor and decrypted into memory (an unnamed file when large): no decrypted copy with a name.
    const QString source = copy.content;
    const int opened = copy.contentHandle();
    copy.decryptedOnTheWay = copy.unpacksIntoHeld() && opened >= 0;
    copy.content = copy.decryptedOnTheWay
                       ? QString()
                       : fetchTarget(copy, vuskConnection::LocalDataName(copy.source, copy.encryptext));
    copy.contentOpened = false;
    // On a worker: a large file takes seconds, and the window answers and hears "Abbrechen" meanwhile.
    QString error;
    int rc = SocketModule::CipherFileError;
    const QString key = c.TmpKey;
    const QString target = copy.content;
    const QString folder = vuskSyncModule::TempPath();
    const QString failed = c.WorkAway(copy.decryptedOnTheWay && copy.bound >= 0 ? copy.bound
                                      : opened >= 0 && copy.contentLooked       ? qint64(copy.contentStat.st_size)
                                                                                : QFileInfo(source).size(),
                                      QStringLiteral("Entschlüsseln von ") + StdModul::FileName(copy.destinationForm),
                                      [&](WorkTicket& ticket) {
                                          rc = copy.decryptedOnTheWay
                                                   ? SocketModule::DecryptOpenAway(opened,
                                                                                   key,
                                                                                   ticket,
                                                                                   DataFileTransfer::DecryptInMemory,
                                                                                   folder,
                                                                                   copy.decrypted,
                                                                                   copy.decryptedFile,
                                                                                   &error)
                                                   : SocketModule::DecryptFileAway(source, target, key, ticket, &error);
                                      });
    if (!failed.isEmpty()) {
        c.LastError = failed;
        return false;
    }
    if (rc == SocketModule::CipherCancelled) {
        c.LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    if (rc == SocketModule::CipherFileError) {
        c.LastError = QLatin1String("decrypt: ") + error;
        return false;
    }
    if (rc == SocketModule::CipherBadData) {
        c.LastError = StdRes::GetText(Text::DecryptWrongKey);
        return false;
    }
    if (rc == SocketModule::CipherNoLibrary) {
        c.LastError = StdRes::GetText(Text::DecryptLibraryMissing);
        return false;
    }
    if (!copy.decryptedOnTheWay && !StdModul::FileExists(copy.content)) {
        c.LastError = StdRes::GetText(Text::DecryptFailed) + QLatin1Char('.');
        return false;
    }
    return true;
}

bool ExchangePath::store(DataFileTransfer& copy)
{
    const QString& target = copy.destination;
    if (copy.destinationHandle >= 0)
        return storeIntoOpen(copy);
    if (!copy.destinationEncrypted && target != copy.content && belowRoot(target) &&
        !(copy.intoSide && QFileInfo::exists(target)))
        return storeBelow(copy);
    if (copy.destinationEncrypted && copy.written && copy.onFreeName && !m_refused.links && belowRoot(target)) {
        if (const std::optional<bool> linked = linkOntoFreeName(copy))
            return *linked;
    }
    if (refuseLink(target))
        return false;
    if (copy.destinationEncrypted)
        return storeEncrypted(copy);
    if (target == copy.content)
        return true;
    if (!makeBelowRoot(PathNames::ParentPath(target), PathNames::LocalFolderOf(copy.source)))
        return false;
    // A side file made for this copy is written in place: it is no file of anybody's yet, and a link put in
    // its place is not followed. One not made yet (an upload's new content beside its data file) is written
    // as any file: complete under a side name of its own first, given its rights and date there.
    const bool madeForIt = copy.intoSide && QFileInfo::exists(target);
    QFile side;
    QString error;
    if (madeForIt) {
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        // Closed to others before the first byte arrives: a private file is never readable on its way. (A file
        // system that keeps no modes refuses: the copy goes all the same.)
        if (fd >= 0)
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        if (fd < 0 || !side.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
            error = errno == ELOOP
                        ? QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + target
                        : qt_error_string(errno);
    } else {
        error = FileReplace::createSide(target + QLatin1Char('.'), side);
    }
    if (error.isEmpty()) {
        DataFileTransfer into;
        intoSide(into, copy, side.handle());
        // A copy that waits beside its data file keeps its content's own time, as a copied file does.
        if (!madeForIt && waitsBeside(copy))
            into.date = StdTime::FileTimeUtc(copy.content);
        if (!storeIntoOpen(into)) {
            if (!madeForIt)
                QFile::remove(side.fileName());
            return false;
        }
    }
    side.close();
    if (error.isEmpty() && !madeForIt)
        error = placeData(copy, side.fileName(), target);
    if (!error.isEmpty()) {
        if (!madeForIt)
            QFile::remove(side.fileName());
        c.LastError = QStringLiteral("Kopieren: ") + error;
        return false;
    }
    return true;
}

int ExchangePath::placeOnFreeNameAt(int folder, const QByteArray& from, const QByteArray& to)
{
    if (!m_refused.noReplace) {
        if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        const int error = errno;
        if (error != EEXIST && !FileSystem::notOffered(error))
            return error;
        m_refused.noReplace = error != EEXIST;
    }
    // What stands under the name decides, as a look before the upload would have: another data file takes it;
    // a folder refuses the rename and a link is refused; anything else is replaced, as any upload replaces it.
    // (Without the flag, on FAT through FUSE and many shares, this look comes right before the rename.)
    struct stat entry;
    if (::fstatat(folder, to.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        // Gone again since the rename found it: still only onto a free name.
        if (!m_refused.noReplace)
            return ::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    } else if (S_ISREG(entry.st_mode)) {
        return EEXIST;
    } else if (S_ISDIR(entry.st_mode)) {
        return EISDIR;
    } else if (S_ISLNK(entry.st_mode)) {
        return ELOOP;
    }
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

QString ExchangePath::placeData(const DataFileTransfer& copy, const QString& side, const QString& target)
{
    if (!copy.onFreeName)
        return FileReplace::renameData(side, target);
    const int placed = placeOnFreeNameAt(AT_FDCWD, QFile::encodeName(side), QFile::encodeName(target));
    c.NameTaken = placed == EEXIST;
    if (placed == ELOOP)
        return QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + target;
    if (placed != 0)
        return qt_error_string(placed);
    // Outside a deferred-sync scope the rename is made durable at once, as FileReplace::renameData makes it.
    if (!DeferredSync::active()) {
        const int folder =
            ::open(QFile::encodeName(StdModul::ParentPath(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return QString();
}

// Complete under a side name of its own first, given its rights and date there, and renamed to its name in the
// folder held open: no name is reached along a path again, and the side name is created exclusively, so
// nothing lying there is written through.
bool ExchangePath::storeBelow(const DataFileTransfer& copy)
{
    const QString& target = copy.destination;
    const QByteArray name = QFile::encodeName(PathNames::FileName(target));
    const auto failedCopy = [this](int error) {
        c.LastError = QStringLiteral("Kopieren: ") + qt_error_string(error);
        return false;
    };
    int folder = -1;
    int fd = -1;
    QByteArray side;
    bool modeGiven = false;
    for (bool walked = false; fd < 0;) {
        walked = walked || !(m_held.fd >= 0 && m_held.folder == PathNames::ParentPath(target));
        int failed = 0;
        folder = heldFolderOf(target, true, PathNames::LocalFolderOf(copy.source), failed);
        if (folder < 0)
            return false;
        // A link under the name is refused, as anywhere below the exchange folder. (A name that must be free
        // needs no look: its place refuses any entry there.)
        struct stat entry;
        if (!copy.onFreeName && ::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode)) {
            if (!refuseLink(target))
                c.LastError = QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + target;
            return false;
        }
        // Made with the rights the copy gets where the folder adds none of its own (no default ACL): nothing
        // is set afterwards, and a private file is never open to others on its way.
        if (!m_held.plainModes) {
            const bool acl = ::fgetxattr(folder, "system.posix_acl_default", nullptr, 0) >= 0;
            const int answer = errno;
            m_held.plainModes = !acl && (answer == ENODATA || answer == ENOTSUP);
        }
        if (!m_held.device) {
            struct stat held;
            if (::fstat(folder, &held) == 0)
                m_held.device = quint64(held.st_dev);
        }
        const mode_t mode = FileReplace::modeOf(copy.permissions);
        modeGiven = *m_held.plainModes && (mode & FileSystem::creationMask()) == 0;
        int error = EEXIST;
        for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
            side = QFile::encodeName(PathNames::FileName(SideFiles::NewName(target, 6)));
            fd = ::openat(folder,
                          side.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          modeGiven ? mode : mode_t(0666));
            error = fd < 0 ? errno : 0;
        }
        if (fd >= 0)
            break;
        // The folder held since an earlier file was removed meanwhile: the way is walked again, making it anew.
        if (error == ENOENT && !walked) {
            releaseHeld();
            walked = true;
            continue;
        }
        return failedCopy(error);
    }
    DataFileTransfer into;
    intoSide(into, copy, fd);
    into.modeGiven = modeGiven;
    // A copy that waits beside its data file keeps its content's own time, as a copied file does.
    into.date = waitsBeside(copy) ? StdTime::FileTimeUtc(copy.content) : copy.date;
    // A file made in the held folder lies on the folder's disk.
    const bool written = storeIntoOpen(into, m_held.device);
    ::close(fd);
    if (!written) {
        ::unlinkat(folder, side.constData(), 0);
        return false;
    }
    const int placed = copy.onFreeName ? placeOnFreeNameAt(folder, side, name)
                       : ::renameat(folder, side.constData(), folder, name.constData()) == 0 ? 0
                                                                                             : errno;
    if (placed != 0) {
        ::unlinkat(folder, side.constData(), 0);
        c.NameTaken = copy.onFreeName && placed == EEXIST;
        if (placed == ELOOP && copy.onFreeName) {
            if (!refuseLink(target))
                c.LastError = QStringLiteral("Symbolische Verknüpfung im Austauschverzeichnis abgelehnt: ") + target;
            return false;
        }
        return failedCopy(placed);
    }
    m_held.placed = name;
    // Outside a deferred-sync scope the rename is made durable at once.
    if (!DeferredSync::active())
        ::fsync(folder);
    return true;
}

// Into the empty side file the caller made and holds open (for the user alone until now): written, given its
// rights and date through the descriptor. A file system that keeps no modes (a FAT stick) refuses the rights:
// the copy goes all the same. The caller's own file is dated and put on the disk by the caller, once.
bool ExchangePath::storeIntoOpen(const DataFileTransfer& copy, std::optional<quint64> device)
{
    const int side = copy.destinationHandle;
    // Noted here where the side file's disk is known: the note asks nothing of the file.
    const bool noteHere = !copy.heldByCaller && device && DeferredSync::active();
    const int content = !copy.contentOpened ? -1 : copy.sourceHandle >= 0 ? copy.sourceHandle : *copy.opened;
    const QString error = c.CopyIntoOpen(copy.content,
                                         side,
                                         !copy.fetchedRemotely,
                                         content,
                                         content >= 0 && copy.contentLooked ? &copy.contentStat : nullptr,
                                         !copy.heldByCaller && !noteHere);
    if (error.isEmpty() && noteHere)
        DeferredSync::note(side, *device);
    if (error.isEmpty() && !copy.modeGiven)
        ::fchmod(side, FileReplace::modeOf(copy.permissions));
    if (!error.isEmpty()) {
        c.LastError = QStringLiteral("Kopieren: ") + error;
        return false;
    }
    if (!copy.heldByCaller)
        StdTime::SetFileTimeUtc(side, copy.date);
    return true;
}

// Linked straight onto the free name through its folder held open, complete, on its way to the disk and given
// its rights and date first. A link never takes a name that is there (a file, a link or a folder answers
// EEXIST), so it needs no look before it; a link not made leaves the file to the side name, where what stands
// under the name is judged.
std::optional<bool> ExchangePath::linkOntoFreeName(const DataFileTransfer& copy)
{
    const QString& target = copy.destination;
    const int fd = copy.written->handle();
    ::fchmod(fd, FileReplace::modeOf(copy.permissions));
    if (!waitsBeside(copy))
        StdModul::SetFileDate(fd, copy.date);
    // A link cannot leave the file system the file was made on: that of the exchange folder.
    if (DeferredSync::active() && m_root.known) {
        DeferredSync::note(fd, m_root.device);
    } else if (const QString error = FileReplace::flushData(fd); !error.isEmpty()) {
        c.LastError = QLatin1String("encrypt: ") + error;
        return false;
    }
    const QByteArray name = QFile::encodeName(PathNames::FileName(target));
    for (bool walked = false;;) {
        walked = walked || !(m_held.fd >= 0 && m_held.folder == PathNames::ParentPath(target));
        int failed = 0;
        const int folder = heldFolderOf(target, true, PathNames::LocalFolderOf(copy.source), failed);
        if (folder < 0)
            return false;
        const int linked = copy.written->linkAt(folder, name);
        if (linked == 0) {
            if (!DeferredSync::active())
                ::fsync(folder);
            return true;
        }
        // The folder held since an earlier file was removed meanwhile: the way is walked again, making it anew.
        if (linked != ENOENT || walked)
            return std::nullopt;
        releaseHeld();
        walked = true;
    }
}

// Encrypted beside the destination, which it replaces only when complete and on the disk.
bool ExchangePath::storeEncrypted(const DataFileTransfer& copy)
{
    const QString& target = copy.destination;
    if (!makeBelowRoot(StdModul::ParentPath(target), PathNames::LocalFolderOf(copy.source)))
        return false;
    // The complete side file, flushed (error: why not), takes the destination's place. Its rights and date are
    // set through its descriptor while it is still open (given), else through its name afterwards.
    QString side;
    const auto settle = [&](int fd) {
        ::fchmod(fd, FileReplace::modeOf(copy.permissions));
        if (!waitsBeside(copy))
            StdModul::SetFileDate(fd, copy.date);
    };
    const auto place = [&](QString error, bool settled) {
        if (error.isEmpty())
            error = placeData(copy, side, target);
        if (!error.isEmpty()) {
            QFile::remove(side);
            c.LastError = QLatin1String("encrypt: ") + error;
            return false;
        }
        if (!settled) {
            QFile::setPermissions(target, copy.permissions);
            if (!waitsBeside(copy))
                StdModul::SetFileDate(target, copy.date);
        }
        return true;
    };
    // Written ahead without a name: given its rights and date, it gets the side file's name, complete, and then
    // the destination's.
    if (copy.written && !m_refused.links) {
        settle(copy.written->handle());
        const int linked = FileReplace::linkSide(target + QLatin1Char('.'), *copy.written, side);
        if (linked == 0)
            return place(FileReplace::flushData(copy.written->handle()), true);
        m_refused.links = FileSystem::linkNotOffered(linked);
    }
    QFile sideFile;
    const QString sideError = FileReplace::createSide(target + QLatin1Char('.'), sideFile);
    side = sideFile.fileName();
    // A content packed in memory is encrypted straight into the side file.
    const bool fromMemory = !copy.packed.isNull();
    if (!fromMemory)
        sideFile.close();
    if (!sideError.isEmpty()) {
        c.LastError = QLatin1String("encrypt: ") + sideError;
        return false;
    }
    QString error = fromMemory ? encryptPackedInto(copy, sideFile) : encryptInto(copy, side);
    if (!error.isEmpty()) {
        sideFile.close();
        QFile::remove(side);
        c.LastError = error;
        return false;
    }
    error = fromMemory ? FileReplace::flushData(sideFile) : FileReplace::syncData(side);
    if (error.isEmpty() && fromMemory)
        settle(sideFile.handle());
    sideFile.close();
    return place(error, fromMemory);
}

QList<SyncConnection::FolderFile> ExchangePath::listSideFiles(const QString& folder)
{
    QList<SyncConnection::FolderFile> files;
    if (refuseLink(folder))
        return files;
    // Names first (one walk of the directory, no stat per entry): only the few of a side file's form are
    // looked at further, in the order of their names.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QList<FileSystem::Entry> entries;
    FileSystem::listFolder(folder, entries);
    QStringList names;
    for (const FileSystem::Entry& entry : std::as_const(entries)) {
        if (!entry.folder && SideFiles::LooksLikeSideName(entry.name))
            names.append(entry.name);
    }
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const QFileInfo entry(base + name);
        if (entry.isFile() && !entry.isSymLink())
            files.append({name, entry.lastModified().toUTC()});
    }
    return files;
}

QStringList ExchangePath::listNames(const QString& folder, const QString& start)
{
    QStringList names;
    QList<FileSystem::Entry> entries;
    if (refuseLink(folder))
        return names;
    if (!FileSystem::listFolder(folder, entries)) {
        if (QFileInfo::exists(folder))
            c.LastError = QStringLiteral("Ordner nicht lesbar: ") + folder;
        return names;
    }
    for (const FileSystem::Entry& entry : std::as_const(entries)) {
        if (!entry.folder && entry.name.startsWith(start))
            names.append(entry.name);
    }
    names.sort();
    return names;
}

QDateTime ExchangePath::documentDate(const QString& name)
{
    const QFileInfo info(name);
    return info.isFile() && !info.isSymLink() ? info.lastModified().toUTC() : QDateTime();
}
