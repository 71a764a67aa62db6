// The engine's single-file operations: upload, download over a "~" file, registration of a fetched
// component, the two deletes that honour the run's delete mode, and adding a file a folder scan found.
#include "core/SyncEngine.h"

#include "base/DeferredSync.h"
#include "base/LocationKind.h"
#include "base/StdBrowse.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"
#include "platform/FileSystem.h"
#include "platform/SideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSavedMeanwhile =
    QStringLiteral("während des Herunterladens geändert - bleibt erhalten, die neue Fassung wurde nicht eingesetzt");
const QString kLinkWithoutFile = QStringLiteral("Verweis ohne Datei als Ziel - bleibt unverändert:");
const QString kChangedSinceLook =
    QStringLiteral("seit dem Durchsuchen des Ordners geändert oder ersetzt - nicht hochgeladen");
const QString kSideReplaced =
    QStringLiteral("von einem anderen Benutzer ersetzt oder entfernt - die neue Fassung wurde nicht eingesetzt");

bool isConnectorLocation(const QString& path)
{
    return !IsPathLocation(path);
}

// A complete copy fetched into a file of the engine's own goes to the disk before it takes a file's place: noted
// for the run's settle while a run defers its syncs, else synced now. "" or the system's text of the failure.
QString toDisk(int fd, const std::optional<FileSystem::Status>& seen)
{
    if (!DeferredSync::active())
        return ::fsync(fd) == 0 ? QString() : qt_error_string(errno);
    if (seen)
        DeferredSync::note(fd, seen->device);
    else
        DeferredSync::note(fd);
    return {};
}

// The file a download writes for localfile: itself, or for a symbolic link the file it leads to. "" with the
// reason when the link leads nowhere a file can be written.
QString linkedFile(const QString& localfile, QString& error)
{
    const QFileInfo link(localfile);
    if (!link.isSymLink())
        return localfile;
    const QString target = link.canonicalFilePath();
    if (!target.isEmpty() && QFileInfo(target).isFile())
        return target;
    error = localfile + QStringLiteral(": ") + kLinkWithoutFile + QLatin1Char(' ') + link.symLinkTarget();
    return {};
}

} // namespace

bool SyncEngine::UploadFile(const QString& source,
                            const QString& target,
                            bool allowzip,
                            const QString& ID,
                            const QString& text,
                            qint64& bytesuncompr,
                            qint64& bytescompr)
{
    FileTransfer transfer;
    return UploadFile(source, target, allowzip, ID, text, bytesuncompr, bytescompr, transfer);
}

bool SyncEngine::UploadFile(const QString& source,
                            const QString& target,
                            bool allowzip,
                            const QString& ID,
                            const QString& text,
                            qint64& bytesuncompr,
                            qint64& bytescompr,
                            FileTransfer& transfer)
{
    SyncConnection& conn = connection();
    transfer.startUpload();
    const FileSystem::Status* seen = transfer.seen ? &*transfer.seen : nullptr;
    // Below a configured folder the file is opened once through its folder held open, without following a link
    // another user could have placed, judged (a regular file, the one the run looked at) and read from there.
    const QString folder = PathNames::ParentPath(QDir::cleanPath(source));
    if (!isConnectorLocation(source) && (!m_uploadWay || !m_uploadWay->isOpen() || m_uploadWayFolder != folder)) {
        m_uploadWay = std::make_unique<LinkTrust::Way>();
        m_uploadWayFolder = folder;
        if (!OpenWayTo(*m_uploadWay, source, false)) {
            m_uploadWay.reset();
            conn.DestinationForm.clear();
            return false;
        }
    }
    const LinkTrust::Way* way = isConnectorLocation(source) ? nullptr : m_uploadWay.get();
    int opened = -1;
    const auto closeOpened = qScopeGuard([&opened] {
        if (opened >= 0)
            ::close(opened);
    });
    if (way && way->isOpen()) {
        const QString fileName = PathNames::FileName(QDir::cleanPath(source));
        const QByteArray name = QFile::encodeName(fileName);
        opened = ::openat(way->handle(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // The user's own link is followed where nobody else may replace it.
        if (opened < 0 && errno == ELOOP && way->steady && !way->refusesLink(fileName))
            opened = ::openat(way->handle(), name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int failed = errno;
        struct stat st;
        QString refusal;
        if (opened < 0 && failed == ELOOP)
            refusal = RefusedLinkLine(source);
        else if (opened < 0)
            refusal = source + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failed));
        else if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode))
            refusal = source + QStringLiteral(": keine gewöhnliche Datei");
        else if (seen && seen->exists && !FileSystem::sameState(*seen, FileSystem::statusOf(st))) {
            transfer.changedSinceLook = true;
            refusal = source + QStringLiteral(": ") + kChangedSinceLook;
        }
        if (!refusal.isEmpty()) {
            conn.DestinationForm.clear();
            conn.LastError = refusal;
            conn.Missing = opened < 0 && failed == ENOENT;
            return false;
        }
        conn.SourceHandle = opened;
        conn.SourceStat = st;
    }
    conn.setLocalConnectors(connectorLocal(), nullptr);
    // A side file sent for a data file has the data file's form, which the caller names.
    if (conn.DestinationForm.isEmpty())
        conn.DestinationForm = target;
    const bool ok = conn.CopyDocument(
        source, target, QString(), allowzip, ID, text, Settings.EncryptExtension, bytesuncompr, bytescompr);
    conn.SourceHandle = -1;
    conn.SourceStat.reset();
    struct stat after;
    if (opened >= 0 && conn.SourceReadAs)
        transfer.read = FileSystem::statusOf(*conn.SourceReadAs);
    else if (opened >= 0 && ::fstat(opened, &after) == 0)
        transfer.read = FileSystem::statusOf(after);
    if (ok && opened >= 0)
        transfer.keepOpened(std::exchange(opened, -1));
    // The user refused the key: nothing more can be encrypted in this run.
    if (conn.TmpKey == QLatin1String("-"))
        setCancel(true);
    return ok;
}

QString SyncEngine::HeldDownloadFolder() const
{
    return m_downloadWay && m_downloadWay->isOpen() ? m_downloadWayFolder : QString();
}

bool SyncEngine::SyncDownload(const QString& localfile,
                              const QString& source,
                              const QString& unzipfile,
                              QString& date,
                              bool allowzip,
                              qint64& bytesuncompr,
                              qint64& bytescompr,
                              qint32 deletemode,
                              const QString& deletefolder)
{
    FileTransfer transfer;
    return SyncDownload(
        localfile, source, unzipfile, date, allowzip, bytesuncompr, bytescompr, deletemode, deletefolder, transfer);
}

bool SyncEngine::SyncDownload(const QString& localfile,
                              const QString& source,
                              const QString& unzipfile,
                              QString& date,
                              bool allowzip,
                              qint64& bytesuncompr,
                              qint64& bytescompr,
                              qint32 deletemode,
                              const QString& deletefolder,
                              FileTransfer& transfer)
{
    SyncConnection& conn = connection();
    transfer.placed.reset();
    if (isConnectorLocation(localfile) && !m_update) {
        conn.setLocalConnectors(nullptr, connectorLocal());
        conn.DestinationForm = localfile;
        if (SyncLocalConnector* local = connectorLocal())
            local->DateOfNextItem(localfile, date);
        const bool ok = conn.CopyDocument(source,
                                          localfile,
                                          unzipfile,
                                          allowzip,
                                          QString(),
                                          QString(),
                                          Settings.EncryptExtension,
                                          bytesuncompr,
                                          bytescompr);
        if (SyncLocalConnector* local = connectorLocal())
            date = local->SetDateTime(localfile, date);
        return ok;
    }

    // The new content goes to a side file first and replaces the file only when it is complete. The side
    // file is named in the state note before it is made, under a name that did not exist: no user's file
    // is ever taken for one (core/SideFiles.h). The running program's own "~" is its pending update, which
    // stays. A program update's file reaches "~" only once the signed manifest vouches for it.
    const bool program = localfile.compare(vuskSyncModule::ProgramFile(), Qt::CaseInsensitive) == 0;
    if (program || m_update)
        return PlaceProgramCopy(localfile,
                                source,
                                unzipfile,
                                date,
                                allowzip,
                                bytesuncompr,
                                bytescompr,
                                deletemode,
                                deletefolder,
                                program,
                                transfer);

    // Below a configured folder the way to the file is walked from that folder, following only links the user
    // alone could have placed, and held open. The side file is made, written, dated and renamed through that
    // folder's descriptor and its own: a name another user swaps for a link meanwhile leads nowhere.
    // A run fetches a folder's files in a row: the way to their folder is walked once and held for them.
    const QString wayFolder = PathNames::ParentPath(QDir::cleanPath(localfile));
    const bool held = m_downloadWay && m_downloadWay->isOpen() && m_downloadWayFolder == wayFolder;
    if (!held) {
        m_downloadWay = std::make_unique<LinkTrust::Way>();
        m_downloadWayFolder = wayFolder;
        if (!OpenWayTo(*m_downloadWay, localfile, true, PathNames::LocalFolderOf(source))) {
            m_downloadWay.reset();
            return false;
        }
    }
    const LinkTrust::Way& way = *m_downloadWay;
    QString folderPath = PathNames::ParentPath(localfile);
    QString name = PathNames::FileName(localfile);
    struct stat entry;
    // A link stays a link: the new content replaces the file it leads to, in that file's folder (a link the
    // user placed: the way refused any other). Outside the configured folders the file's own folder is held.
    // Where the run's own look found nothing there, the rename below proves the name still free.
    const bool ownLink =
        way.isOpen() && !transfer.replacesNothing &&
        ::fstatat(way.handle(), QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode);
    // Opening the way judged the first file's link; each further one is judged here.
    if (held && ownLink && way.refusesLink(name)) {
        conn.LastError = RefusedLinkLine(QDir::cleanPath(localfile));
        return false;
    }
    int folder = way.handle();
    int ownFolder = -1;
    const auto closeOwn = qScopeGuard([&ownFolder] {
        if (ownFolder >= 0)
            ::close(ownFolder);
    });
    if (!way.isOpen() || ownLink) {
        const QString file = linkedFile(localfile, conn.LastError);
        if (file.isEmpty())
            return false;
        folderPath = PathNames::ParentPath(file);
        name = PathNames::FileName(file);
        // A folder made for the file is as private as the exchange folder's folder it comes from.
        StdModul::MakePathLike(folderPath, PathNames::LocalFolderOf(source));
        ownFolder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (ownFolder < 0) {
            conn.LastError = folderPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        folder = ownFolder;
    }
    const bool throughOpen = ownFolder < 0 && !way.steady;
    const QString written = throughOpen ? way.entry(name) : folderPath + name;

    SideFile side;
    QString temporary;
    for (int attempt = 0; !side.isOpen(); ++attempt) {
        temporary = SideFiles::NewLocalName(folderPath + name);
        Settings.NotePartial(temporary);
        // The folder's descriptor is held open until the side file is done with it.
        const int made = side.create(folder, PathNames::FileName(temporary), true);
        // The held folder was removed meanwhile: the way is walked again, making it anew.
        if (made == ENOENT && held && ownFolder < 0) {
            m_downloadWay.reset();
            return SyncDownload(localfile,
                                source,
                                unzipfile,
                                date,
                                allowzip,
                                bytesuncompr,
                                bytescompr,
                                deletemode,
                                deletefolder,
                                transfer);
        }
        if (made != 0 && (made != EEXIST || attempt == 3)) {
            conn.LastError = QString::fromLocal8Bit(std::strerror(made)) + QStringLiteral(": ") + temporary;
            return false;
        }
    }
    conn.DestinationForm = localfile;
    conn.DestinationHandle = side.handle();
    const bool fetched =
        FetchDataFile(source, temporary, unzipfile, allowzip, bytesuncompr, bytescompr, transfer.fetchRights);
    conn.DestinationHandle = -1;
    if (!fetched)
        return false;

    // The copy gets its attributes and date before it takes the file's place: the rename is the one step that
    // makes the download happen, so a run stopped at any moment leaves the old file or the new one with its own
    // date, never the new content under a date that looks like a local change; and nothing is set through the
    // name afterwards, which another user may have swapped for a link by then.
    if (transfer.placeAttributes)
        FileSystem::setAttributes(side.handle(), *transfer.placeAttributes);
    StdTime::SetFileTimeUtc(side.handle(), date);
    // The copy is complete: one look at its descriptor serves the state noted for it, before and after it
    // takes the file's place, the check that its name still holds it, and the disk it goes to before that.
    const std::optional<FileSystem::Status> copy = side.status();
    if (const QString failed = toDisk(side.handle(), copy); !failed.isEmpty()) {
        conn.LastError = QStringLiteral("Kopieren: ") + failed;
        return false;
    }
    if (transfer.beforeReplace)
        transfer.beforeReplace([&side] { return side.openPath(); }, copy ? &*copy : nullptr, side.handle());

    // Saved while the copy came: the save is the newest state, and the download gives way to it. Where the run
    // found nothing, the rename itself proves the name still free.
    const std::optional<FileSystem::Status>& replaces = transfer.replaces;
    const bool mustBeFree = replaces && !replaces->exists && !ownLink;
    if (replaces && !mustBeFree && !FileSystem::sameState(*replaces, FileSystem::status(localfile))) {
        conn.LastError = localfile + QStringLiteral(": ") + kSavedMeanwhile;
        return false;
    }

    // A plain delete is left to the rename below, which replaces the old file in one step: there is no
    // moment without either file, and its rights and attributes go with it. The recycle bin and the delete
    // folder take the old file away first. The recycle bin notes where the file was: its path, never the name
    // through the open folder. Where the run found no file there is none of its own to take away.
    if ((deletemode == 1 || deletemode == 2) && !mustBeFree)
        DeleteLocalFile(deletemode == 1 && throughOpen ? localfile : written,
                        static_cast<qint16>(deletemode),
                        deletefolder,
                        folder,
                        name);

    const int renamed = side.placeAs(name, mustBeFree);
    if (renamed == EEXIST && mustBeFree) {
        conn.LastError = localfile + QStringLiteral(": ") + kSavedMeanwhile;
        return false;
    }
    if (renamed == ESTALE) {
        conn.LastError =
            side.replacedByLink() ? RefusedLinkLine(temporary) : temporary + QStringLiteral(": ") + kSideReplaced;
        return false;
    }
    if (renamed != 0) {
        conn.LastError = StdRes::GetText(Text::MoveFailed) + QStringLiteral(": ") + localfile + QStringLiteral(" (") +
                         QString::fromLocal8Bit(std::strerror(renamed)) + QLatin1Char(')');
        return false;
    }
    transfer.placed = copy;
    return true;
}

// The program's own file and an update's: fetched to the file's name and "~", by path (no configured folder
// holds them).
bool SyncEngine::PlaceProgramCopy(const QString& localfile,
                                  const QString& source,
                                  const QString& unzipfile,
                                  QString& date,
                                  bool allowzip,
                                  qint64& bytesuncompr,
                                  qint64& bytescompr,
                                  qint32 deletemode,
                                  const QString& deletefolder,
                                  bool program,
                                  FileTransfer& transfer)
{
    SyncConnection& conn = connection();
    const QString temporary = localfile + QLatin1Char('~');
    if (m_update) {
        const QString refusal =
            FetchUpdateFile(localfile, source, unzipfile, allowzip, bytesuncompr, bytescompr, transfer.fetchRights);
        if (!refusal.isEmpty()) {
            conn.LastError = refusal;
            return false;
        }
    } else {
        StdModul::DeleteFile(temporary);
        if (!FetchDataFile(source, temporary, unzipfile, allowzip, bytesuncompr, bytescompr, transfer.fetchRights)) {
            StdModul::DeleteFile(temporary);
            return false;
        }
    }
    if (transfer.placeAttributes)
        FileSystem::setAttributes(temporary, *transfer.placeAttributes);
    StdTime::SetFileTimeUtc(temporary, date);
    // The running program cannot be replaced while it runs: its "~" file is the pending update that the
    // next start completes.
    if (program)
        return true;
    if (transfer.beforeReplace)
        transfer.beforeReplace([&temporary] { return temporary; }, nullptr, -1);
    if (transfer.replaces && !FileSystem::sameState(*transfer.replaces, FileSystem::status(localfile))) {
        conn.LastError = localfile + QStringLiteral(": ") + kSavedMeanwhile;
        return false;
    }
    // The rename replaces a read-only file as any other.
    if (deletemode == 1 || deletemode == 2)
        DeleteLocalFile(localfile, static_cast<qint16>(deletemode), deletefolder);
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(localfile);
    if (std::rename(from.constData(), to.constData()) != 0) {
        conn.LastError = StdRes::GetText(Text::MoveFailed) + QStringLiteral(": ") + localfile + QStringLiteral(" (") +
                         QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
        // An update's copy is no side file a later run takes back: it would stay beside its target.
        StdModul::DeleteFile(temporary);
        return false;
    }
    return true;
}

bool SyncEngine::OpenWayTo(LinkTrust::Way& way, const QString& file, bool make, const QString& model)
{
    SyncConnection& conn = connection();
    if (!file.startsWith(QLatin1Char('/')))
        return true;
    const QString cleaned = QDir::cleanPath(file);
    const QString top = ConfiguredFolderOf(Settings, cleaned);
    if (top.isEmpty() || top == cleaned)
        return true;
    const int newFolders = make ? int(0777 & ~StdModul::RightsLackedBy(model)) : -1;
    // Through the folder the run holds, where it holds it: a folder swapped meanwhile is not the one written.
    const LinkTrust::Held* held = m_links.held(top);
    if (held && !held->refused.isEmpty()) {
        conn.LastError = RefusedLinkLine(held->refused);
        return false;
    }
    LinkTrust::open(way, top, PathNames::ParentPath(cleaned), newFolders, held ? held->handle : -1);
    QString refused = way.refused;
    // A link in place of the file itself is followed only where nobody but the user could have placed it.
    if (refused.isEmpty() && way.isOpen() && way.refusesLink(PathNames::FileName(cleaned)))
        refused = cleaned;
    if (!refused.isEmpty()) {
        conn.LastError = RefusedLinkLine(refused);
        return false;
    }
    if (!way.isOpen()) {
        conn.LastError = way.error;
        return false;
    }
    return true;
}

bool SyncEngine::FetchDataFile(const QString& source,
                               const QString& target,
                               const QString& unzipfile,
                               bool allowzip,
                               qint64& bytesuncompr,
                               qint64& bytescompr,
                               std::optional<int> rights)
{
    SyncConnection& conn = connection();
    conn.FetchedRights = rights;
    const bool ok = conn.CopyDocument(
        source, target, unzipfile, allowzip, QString(), QString(), Settings.EncryptExtension, bytesuncompr, bytescompr);
    // The user refused the key: nothing more can be decrypted in this run.
    if (conn.TmpKey == QLatin1String("-"))
        setCancel(true);
    return ok;
}

bool SyncEngine::RegisterComponent(const QString& file)
{
    const QString ending = file.right(4).toLower();
    if (ending != QLatin1String(".ocx") && ending != QLatin1String(".dll"))
        return false;
    return connection().RegSvr(file);
}

bool SyncEngine::DeleteInSyncFolder(const QString& file, qint16 deletemode, const QString& deletefolder, QString& word)
{
    SyncConnection& conn = connection();
    if (m_update) {
        conn.LastError = file + QStringLiteral(": eine Aktualisierung löscht keine Dateien");
        return false;
    }
    // Nothing is deleted behind a link another user could have placed; a plain delete goes through the
    // folder held open.
    LinkTrust::Way way;
    if (!OpenWayTo(way, file, false))
        return false;
    // The file's own attributes, never those of a link's target: a link goes as it is.
    if (!isConnectorLocation(file)) {
        const QString name = PathNames::FileName(QDir::cleanPath(file));
        FileSystem::setAttributesAt(way.isOpen() ? way.handle() : AT_FDCWD, way.isOpen() ? name : file, 0);
    }
    // A connector's item goes through the run's own connector, which knows its store already.
    if (isConnectorLocation(file))
        conn.setLocalConnectors(nullptr, connectorLocal());
    if (deletemode == 1) {
        word = StdRes::GetText(Text::Recycle);
        return conn.DeleteToRecycleBin(vuskSyncModule::RenameWithDate(file));
    }
    if (deletemode == 2) {
        word = StdRes::GetText(Text::Moved);
        return conn.DeleteToFolder(vuskSyncModule::RenameWithDate(file), deletefolder);
    }
    word.clear();
    return conn.DeleteDocument(way.isOpen() && !way.steady ? way.entry(PathNames::FileName(file)) : file, QString());
}

void SyncEngine::DeleteLocalFile(
    const QString& file, qint16 deletemode, const QString& deletefolder, int folder, const QString& name)
{
    FileSystem::setAttributesAt(folder >= 0 ? folder : AT_FDCWD, folder >= 0 ? name : file, 0);
    if (deletemode == 1) {
        StdBrowse::RecycleFile(vuskSyncModule::RenameWithDate(file));
        return;
    }
    if (deletemode == 2) {
        // As every delete into the folder: a dated copy already there is never overwritten, and the old state
        // stays beside the file (under its dated name) when it could not be moved.
        connection().DeleteToFolder(vuskSyncModule::RenameWithDate(file), deletefolder);
        return;
    }
    StdModul::DeleteFile(file);
}

void SyncEngine::AddScannedFile(
    vuskSync_Item& item, const QString& name, const QString& text, QSet<QString>& seen, bool exclude)
{
    const QString key = StdModul::LowerCase(name);
    if (seen.contains(key))
        return;
    seen.insert(key);
    item.NewItem(exclude ? QStringLiteral("FileExclude") : QStringLiteral("File"), name, text, QStringLiteral("?"));
}
