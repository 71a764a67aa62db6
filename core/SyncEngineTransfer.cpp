// The engine's single-file operations: upload, download over a "~" file, registration of a fetched
// component, the two deletes that honour the run's delete mode, and adding a file a folder scan found.
#include "core/SyncEngine.h"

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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const QString kSavedMeanwhile =
    QStringLiteral("während des Herunterladens geändert - bleibt erhalten, die neue Fassung wurde nicht eingesetzt");
const QString kLinkWithoutFile = QStringLiteral("Verweis ohne Datei als Ziel - bleibt unverändert:");

bool isConnectorLocation(const QString& path)
{
    return !IsPathLocation(path);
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
    SyncConnection& conn = connection();
    conn.setLocalConnectors(connectorLocal(), nullptr);
    // A side file sent for a data file has the data file's form, which the caller names.
    if (conn.DestinationForm.isEmpty())
        conn.DestinationForm = target;
    const bool ok = conn.CopyDocument(
        source, target, QString(), allowzip, ID, text, Settings.EncryptExtension, bytesuncompr, bytescompr);
    // The user refused the key: nothing more can be encrypted in this run.
    if (conn.TmpKey == QLatin1String("-"))
        setCancel(true);
    return ok;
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
    SyncConnection& conn = connection();
    // The record's rights serve this download alone.
    const auto rightsUsed = qScopeGuard([this] { m_fetchRights.reset(); });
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
    // Below a configured folder the way to the file is walked from that folder, following only links the user
    // alone could have placed; where others may change a folder on it, the file is written through its folder
    // held open, so a link put in the way meanwhile leads nowhere.
    LinkTrust::Way way;
    if (!program && !m_update && !OpenWayTo(way, localfile, true, PathNames::LocalFolderOf(source)))
        return false;
    const bool throughOpen = way.isOpen() && !way.steady;
    const QString name = PathNames::FileName(localfile);
    // A link stays a link: the new content replaces the file it leads to, in that file's folder.
    const QString written = program || m_update ? localfile
                            : throughOpen       ? way.entry(name)
                                                : linkedFile(localfile, conn.LastError);
    if (written.isEmpty())
        return false;
    QString temporary = localfile + QLatin1Char('~');
    bool placed = false;
    // A side file of a fetch that did not take the file's place goes, whatever ended it.
    const auto leftOver = qScopeGuard([&] {
        if (!placed && !program && !m_update)
            StdModul::DeleteFile(temporary);
    });
    if (m_update) {
        const QString refusal = FetchUpdateFile(localfile, source, unzipfile, allowzip, bytesuncompr, bytescompr);
        if (!refusal.isEmpty()) {
            conn.LastError = refusal;
            return false;
        }
    } else {
        if (program) {
            StdModul::DeleteFile(temporary);
        } else {
            // A folder made for the file is as private as the exchange folder's folder it comes from.
            StdModul::MakePathLike(PathNames::ParentPath(written), PathNames::LocalFolderOf(source));
            temporary = SideFiles::NewLocalName(written);
            Settings.NotePartial(throughOpen ? PathNames::ParentPath(localfile) + PathNames::FileName(temporary)
                                             : temporary);
            QFile side(temporary);
            if (!side.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                conn.LastError = side.errorString() + QStringLiteral(": ") + temporary;
                return false;
            }
            conn.DestinationForm = localfile;
        }
        if (!FetchDataFile(source, temporary, unzipfile, allowzip, bytesuncompr, bytescompr)) {
            StdModul::DeleteFile(temporary);
            return false;
        }
    }

    // The running program cannot be replaced while it runs: its "~" file is the pending update that the
    // next start completes.
    if (program) {
        StdTime::SetFileTimeUtc(temporary, date);
        return true;
    }

    // The copy gets its date before it takes the file's place: the rename is the one step that makes the
    // download happen, so a run stopped at any moment leaves the old file or the new one with its own date,
    // never the new content under a date that looks like a local change.
    StdTime::SetFileTimeUtc(temporary, date);
    if (m_beforeReplace)
        m_beforeReplace(temporary);

    // Saved while the copy came: the save is the newest state, and the download gives way to it.
    if (m_replaces && !FileSystem::sameState(*m_replaces, FileSystem::status(localfile))) {
        conn.LastError = localfile + QStringLiteral(": ") + kSavedMeanwhile;
        return false;
    }

    // A plain delete is left to the rename below, which replaces the old file in one step: there is no
    // moment without either file. The recycle bin and the delete folder take the old file away first.
    // The recycle bin notes where the file was: its path, never the name through the open folder.
    if (deletemode == 1 || deletemode == 2)
        DeleteLocalFile(
            deletemode == 1 && throughOpen ? localfile : written, static_cast<qint16>(deletemode), deletefolder);
    else
        StdModul::SetAttributes(written, 0);

    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(written);
    if (std::rename(from.constData(), to.constData()) != 0) {
        conn.LastError = StdRes::GetText(Text::MoveFailed) + QStringLiteral(": ") + localfile + QStringLiteral(" (") +
                         QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
        // An update's copy is no side file a later run takes back: it would stay beside its target.
        if (m_update)
            StdModul::DeleteFile(temporary);
        return false;
    }
    placed = true;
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
    LinkTrust::open(way, top, PathNames::ParentPath(cleaned), newFolders);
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
                               qint64& bytescompr)
{
    SyncConnection& conn = connection();
    conn.FetchedRights = std::exchange(m_fetchRights, std::nullopt);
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
    StdModul::SetAttributes(file, 0);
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

void SyncEngine::DeleteLocalFile(const QString& file, qint16 deletemode, const QString& deletefolder)
{
    StdModul::SetAttributes(file, 0);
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
