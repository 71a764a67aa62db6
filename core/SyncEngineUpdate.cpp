// The program update: the installed files are saved as a new version of the backup folder before the
// update source's files replace them.
//
// WHAT AN UPDATE MAY WRITE
//
// An update source is a server like any other: its index may name any file and its data files may hold
// anything. So an update installs only what its publisher signed:
//   1. the location is https (a verified TLS server) or a local folder; every other kind is refused;
//   2. the update first reads "update.manifest" (bounded in size) and checks its Ed25519 signature with the
//      publisher's key the program was built with, before anything else of the source is read; without a
//      key, or without a valid signature, nothing more is read;
//   3. the manifest names its release: one older than the installed release is refused, the installed one
//      has nothing to bring; the release is noted beside the installation once an update brought it in
//      whole (for a new program: when the program takes its place at the next start);
//   4. a file is taken only when the manifest lists its name; its place is the folder of its variable
//      ("$App/..."), or below the program's folder for a name without one, never through ".."; an absolute
//      name or one of $WinDir and $WinSysDir only because the signed manifest names it so;
//   5. a file is fetched into a private temporary file and takes its "~" place beside its target (for the
//      running program: the waiting "sync~", with the manifest noted beside it) only once its size and
//      SHA-256 match the manifest; an update that did not end complete leaves no program waiting;
//   6. an update deletes no file.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/ScopedTempFile.h"
#include "core/UpdateRelease.h"
#include "core/vuskSyncModuleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The text of a local file: its bytes, or nothing with the reason in error.
QByteArray readLocal(const QString& file, QString& error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return {};
    }
    return in.readAll();
}

// Why a folder cannot be made, for the user.
QString folderProblem(const QString& folder)
{
    QString existing = folder;
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    const QFileInfo info(existing);
    if (!info.isDir())
        return existing + QStringLiteral(" ist eine Datei");
    if (!info.isWritable())
        return QStringLiteral("keine Schreibberechtigung in ") + existing;
    return QStringLiteral("kein Platz oder nicht beschreibbar: ") + existing;
}

} // namespace

QString SyncEngine::UpdateLocationProblem(const QString& location)
{
    const qsizetype scheme = location.indexOf(QStringLiteral("://"));
    if (scheme < 0 ? IsPathLocation(location) && !location.isEmpty()
                   : location.left(scheme).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("Aktualisierungen nur über https oder aus einem lokalen Ordner: ") +
           StdHttp::MaskCredentials(location);
}

void SyncEngine::Update(const QString& flgs)
{
    const auto cleared = qScopeGuard([this] {
        // The items the scans added are not kept in the configuration.
        Settings.ClearItems();
        m_update.reset();
    });
    if (const QString problem = UpdateLocationProblem(folder()); !problem.isEmpty()) {
        ListError(problem);
        return;
    }
    if (!UpdateManifest::HasPublisherKey()) {
        ListError(UpdateManifest::NoKeyText());
        return;
    }
    m_update = std::make_unique<UpdateCheck>();
    m_update->source = folder();
    // The release is noted beside the configuration (the update window's is the program's name with ".sync").
    if (!Settings.filename().isEmpty())
        m_update->releaseNote = UpdateRelease::NoteOf(Settings.filename());
    // The publisher's word comes first: nothing else of the source is read before the manifest is.
    if (!Connect(folder()) || !LoadUpdateManifest(folder())) {
        PrintError();
        return;
    }
    if (!UpdateIsNewer() || !DefineUpdateFolders())
        return;
    const bool preview = flgs.contains(QLatin1String("preview"));

    if (!preview && !Settings.BackupPath.isEmpty()) {
        ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::CreateBackupSet) + QStringLiteral(" ---"));
        SyncDocument backup;
        for (qint32 n = 1; n <= Settings.CountDir(); ++n) {
            const QString name = Settings.GetDirKey(n);
            backup.SetDir(name, Settings.GetDir(name));
        }

        // The installed files are replaced only once they are safe in the backup folder: a backup step
        // that reported an error or was cancelled ends the update before anything is fetched.
        const auto backupFailed = [this](qint32 errorsBefore) { return Cancel() || m_errorsRaised != errorsBefore; };
        qint32 errorsBefore = m_errorsRaised;
        // The preview turns every file of the update source into an item at its installed place.
        Sync(backup, folder(), QStringLiteral("preview scanall"), QString(), QString());
        bool failed = backupFailed(errorsBefore);
        if (!failed) {
            vuskSync_ItemPtr item = backup.RootItem;
            while (SyncDocument::GetNext(item)) {
                // Not yet synchronised with the backup folder.
                item->SetParameterID(QString());
                item->SetParameterVersion(QString());
                if (item->Key == QLatin1String("File"))
                    ListOk(QStringLiteral("-> ") + item->FullFilename());
            }
            ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::CreateBackup) + QStringLiteral(" ---"));
            errorsBefore = m_errorsRaised;
            Sync(backup, Settings.BackupPath, QStringLiteral("version writeonly"), QString(), QString());
            failed = backupFailed(errorsBefore);
        }
        if (failed) {
            ListError(StdRes::GetText(Text::CreateBackup) + QStringLiteral(": ") + StdRes::GetText(Text::NotPossible));
            return;
        }
        ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::DownloadNew) + QStringLiteral(" ---"));
    }
    const qint32 errorsBefore = m_errorsRaised;
    Sync(Settings, folder(), QStringLiteral("readonly scanall extendfile ") + flgs, QString(), QString());
    if (!preview)
        NoteUpdatedRelease(!Cancel() && m_errorsRaised == errorsBefore);
}

qint64 SyncEngine::InstalledRelease() const
{
    const QString program = vuskSyncModule::ProgramFile();
    qint64 release = std::max({UpdateManifest::ProgramRelease(),
                               UpdateRelease::Read(m_update->releaseNote),
                               UpdateRelease::Read(UpdateRelease::NoteOf(program))});
    // A program waiting to take this one's place belongs to the release that left it.
    const QString pending = program + QLatin1Char('~');
    QFile note(UpdateManifest::CompanionOf(pending));
    if (QFileInfo::exists(pending) && note.open(QIODevice::ReadOnly) &&
        note.size() <= 2 * UpdateManifest::MaxManifestSize) {
        UpdateManifest waiting;
        if (waiting.ReadCompanion(note.readAll()))
            release = std::max(release, waiting.Release);
    }
    return release;
}

bool SyncEngine::UpdateIsNewer()
{
    const qint64 release = m_update->manifest.Release;
    const qint64 installed = InstalledRelease();
    if (release > installed)
        return true;
    if (release == installed) {
        // Nothing to fetch: the same release is in place.
        FilesToSync = 0;
        ListOk(QStringLiteral("Die Ausgabe ") + QString::number(release) +
               QStringLiteral(" dieser Aktualisierung ist bereits installiert"));
        return false;
    }
    ListError(UpdateManifest::FileName + QStringLiteral(": Ausgabe ") + QString::number(release) +
              QStringLiteral(" ist älter als die installierte Ausgabe ") + QString::number(installed) +
              QStringLiteral(", eine ältere Ausgabe wird nicht installiert"));
    return false;
}

bool SyncEngine::DefineUpdateFolders()
{
    // A variable that the manifest's names need and nobody defined (no "-var", no ini file or settings
    // entry) is the program's own folder, as for a name without a variable.
    const QString own = StdModul::RemoveSeparator(vuskSyncModule::ProgramFolder());
    for (const QString& name : m_update->manifest.Names()) {
        if (!name.startsWith(QLatin1Char('$')))
            continue;
        qsizetype end = 1;
        while (end < name.size() && !isSeparator(name.at(end)))
            ++end;
        const QString variable = name.mid(1, end - 1);
        if (variable.isEmpty()) {
            ListError(UpdateManifest::FileName + QStringLiteral(": ") + name + QStringLiteral(": kein Variablenname"));
            return false;
        }
        if (Settings.IsDefinedVar(name.left(end)))
            continue;
        if (own.isEmpty()) {
            ListError(name + QStringLiteral(": die Variable $") + variable +
                      QStringLiteral(" ist nicht definiert und der Ordner des Programms ist unbekannt (-var ") +
                      variable + QStringLiteral("=ORDNER)"));
            return false;
        }
        Settings.SetDir(variable, own);
        StdLog::WriteLog(QStringLiteral("$") + variable + QStringLiteral(" = ") + own +
                             QStringLiteral(" (der Ordner des Programms)"),
                         1);
    }
    return true;
}

void SyncEngine::NoteUpdatedRelease(bool complete)
{
    const QString pending = vuskSyncModule::ProgramFile() + QLatin1Char('~');
    if (!complete) {
        // A program of an update that did not end complete must not take its place: its release would
        // count as installed and the files that failed would never be fetched again.
        if (m_update->programWaiting) {
            StdModul::DeleteFile(pending);
            QFile::remove(UpdateManifest::CompanionOf(pending));
            ListWarning(StdModul::FileName(pending) +
                        QStringLiteral(": die Aktualisierung ist nicht vollständig, das neue Programm wird nicht "
                                       "eingesetzt"));
        }
        return;
    }
    // A waiting program notes its release when it takes its place.
    if (m_update->programWaiting || m_update->releaseNote.isEmpty())
        return;
    if (const QString error = UpdateRelease::Write(m_update->releaseNote, m_update->manifest.Release); !error.isEmpty())
        ListError(error);
}

bool SyncEngine::LoadUpdateManifest(const QString& SyncFolder)
{
    if (!m_update || m_update->loaded || SyncFolder != m_update->source)
        return true;
    const QString folder = vuskSyncModule::IndexFolder(SyncFolder);
    SyncConnection& conn = connection();
    QByteArray parts[2];
    const QString names[2] = {UpdateManifest::FileName, UpdateManifest::SignatureName};
    const qint64 bounds[2] = {UpdateManifest::MaxManifestSize, UpdateManifest::SignatureSize};
    for (int i = 0; i < 2; ++i) {
        // Copied as they are: no unpacking, no key, the bytes the signature covers, and no more than a
        // manifest or a signature can have.
        const ScopedTempFile copy(vuskSyncModule::NewTempFile(QString(), QLatin1Char('.') + names[i]));
        qint64 unpacked = 0;
        qint64 moved = 0;
        conn.Missing = false;
        conn.MaxSize = bounds[i];
        QString error;
        if (conn.CopyDocument(
                folder + names[i], copy.path(), QString(), false, QString(), QString(), QString(), unpacked, moved))
            parts[i] = readLocal(copy.path(), error);
        else
            error = conn.Missing ? QStringLiteral("fehlt, die Aktualisierung ist nicht signiert") : conn.LastError;
        if (!error.isEmpty()) {
            LastError = names[i] + QStringLiteral(": ") + StdHttp::MaskCredentials(error);
            return false;
        }
    }
    if (!m_update->manifest.Read(parts[0], parts[1])) {
        LastError = m_update->manifest.LastError;
        return false;
    }
    m_update->loaded = true;
    return true;
}

QString SyncEngine::UpdateTarget(const QString& name, SyncDocument& doc, bool ask, QString& error)
{
    const UpdateManifest::Entry* entry = m_update->manifest.Find(name);
    if (!entry) {
        error = QStringLiteral("nicht in der signierten Liste der Aktualisierung");
        return {};
    }
    QString target;
    if (name.startsWith(QLatin1Char('$'))) {
        qsizetype end = 1;
        while (end < name.size() && !isSeparator(name.at(end)))
            ++end;
        // The variable's folder as the run knows it (asked for when undefined and somebody can answer).
        const QString folder = doc.ExtendFile(name.left(end), ask);
        if (folder.isEmpty()) {
            error = StdRes::GetText(Text::VariableUndefined) + QStringLiteral(": ") + name.left(end);
            return {};
        }
        target = StdModul::LocalPathBelow(folder, name.mid(end + 1));
    } else if (isSeparator(name.at(0))) {
        target = StdModul::LocalPath(name);
    } else {
        target = StdModul::LocalPathBelow(vuskSyncModule::ProgramFolder(), name);
    }
    // Never out of the folder through "..", never to a drive letter or a location of another kind.
    if (target.isEmpty() || !IsPathLocation(target) ||
        StdModul::LocalPath(target).split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        error = QStringLiteral("kein Ziel auf diesem Rechner (\"..\", ein Laufwerk oder eine Adresse)");
        return {};
    }
    m_update->targets.insert(target, *entry);
    return target;
}

QString SyncEngine::FetchUpdateFile(const QString& localfile,
                                    const QString& source,
                                    const QString& unzipfile,
                                    bool allowzip,
                                    qint64& bytesuncompr,
                                    qint64& bytescompr,
                                    std::optional<int> rights)
{
    const auto entry = m_update->targets.constFind(localfile);
    if (entry == m_update->targets.constEnd())
        return localfile + QStringLiteral(": nicht in der signierten Liste der Aktualisierung");
    SyncConnection& conn = connection();
    // The private copy keeps the target's name at its end, so that it is unpacked and decrypted as the
    // target would be.
    ScopedTempFile fetched(vuskSyncModule::NewTempFile(QString(), QLatin1Char('.') + StdModul::FileName(localfile)));
    if (!FetchDataFile(source, fetched.path(), unzipfile, allowzip, bytesuncompr, bytescompr, rights))
        return conn.LastError.isEmpty() ? localfile : conn.LastError;
    if (const QString mismatch = UpdateManifest::CheckFile(fetched.path(), *entry); !mismatch.isEmpty())
        return mismatch;

    const QString temporary = localfile + QLatin1Char('~');
    StdModul::DeleteFile(temporary);
    // A file of a folder that the installation does not have yet (a new folder of the release): the folder
    // lies below the target's variable, which UpdateTarget made sure of.
    const QString parent = PathNames::ParentPath(localfile);
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return parent + QStringLiteral(": Ordner kann nicht angelegt werden (") + folderProblem(parent) +
               QLatin1Char(')');
    QFile copy(fetched.path());
    if (!copy.rename(temporary))
        return temporary + QStringLiteral(": ") + copy.errorString();
    fetched.reset();
    if (localfile.compare(vuskSyncModule::ProgramFile(), Qt::CaseInsensitive) == 0) {
        // The waiting program carries the signed manifest that let it in: its next start checks it again.
        QSaveFile note(UpdateManifest::CompanionOf(temporary));
        if (!note.open(QIODevice::WriteOnly) || note.write(m_update->manifest.Companion()) < 0 || !note.commit()) {
            StdModul::DeleteFile(temporary);
            return note.fileName() + QStringLiteral(": ") + note.errorString();
        }
        m_update->programWaiting = true;
    }
    return {};
}
