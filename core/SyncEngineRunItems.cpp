// One run of a configuration: the item loop. For every file item: its record, its local file, the decision,
// and the action (or, in a preview, the report of it).
#include "core/SyncEngine.h"

#include "base/StdFile.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleNames.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

namespace {

const QString kId = QStringLiteral("ID");
const QString kType = QStringLiteral("Type");
const QString kText = QStringLiteral("Text");
const QString kDataFile = QStringLiteral("DataFile");
const QString kDataDate = QStringLiteral("DataDate");
const QString kDataSize = QStringLiteral("DataSize");
const QString kDataCRC = QStringLiteral("DataCRC");
const QString kDataVersion = QStringLiteral("DataVersion");
const QString kDataAttributes = QStringLiteral("DataAttributes");
const QString kDataSyncID = QStringLiteral("DataSyncID");
const QString kUploads = QStringLiteral("Uploads");

constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Archive = 32;

QString field(const QString& record, const QString& key)
{
    return StdModul::GetPropertyValue(record, key);
}

// A name from the index or the configuration that climbs out of its folder ("..") is never followed.
bool climbsOut(const QString& path)
{
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// "count/milliseconds" of the Reconnect setting: at least one try; the wait between them.
void retryPlan(const QString& reconnect, int& tries, int& waitMs)
{
    const qsizetype slash = reconnect.indexOf(QLatin1Char('/'));
    tries = std::max(1, reconnect.left(slash < 0 ? reconnect.size() : slash).trimmed().toInt());
    waitMs = slash < 0 ? 0 : std::max(0, reconnect.mid(slash + 1).trimmed().toInt());
}

// "A", "H", "R", "S" for the attributes set, in this order.
QString attributeLetters(int attributes)
{
    QString letters;
    if (attributes < 0)
        return letters;
    if (attributes & Archive)
        letters += QLatin1Char('A');
    if (attributes & Hidden)
        letters += QLatin1Char('H');
    if (attributes & ReadOnly)
        letters += QLatin1Char('R');
    if (attributes & System)
        letters += QLatin1Char('S');
    return letters;
}

int attributesOfLetters(const QString& letters)
{
    int attributes = 0;
    if (letters.contains(QLatin1Char('A')))
        attributes |= Archive;
    if (letters.contains(QLatin1Char('H')))
        attributes |= Hidden;
    if (letters.contains(QLatin1Char('R')))
        attributes |= ReadOnly;
    if (letters.contains(QLatin1Char('S')))
        attributes |= System;
    return attributes;
}

void clearArchive(const QString& file)
{
    const int attributes = StdModul::GetAttributes(file);
    if (attributes >= 0 && (attributes & Archive))
        StdModul::SetAttributes(file, attributes & ~Archive);
}

// The version text of the local side after a transfer: date, size and the CRC when there is one.
QString versionOfLocal(const vuskSync_FileInfo& local)
{
    QString version = local.Datum + QLatin1Char('|') + QString::number(local.size);
    if (local.CRC != 0)
        version += QLatin1Char('|') + QString::number(local.CRC);
    return version;
}

// A "Last-Modified" value (weekday, day, month name, year, time, zone) as a local DateText "dd.mm.yyyy
// hh:mm:ss", taken as it stands; "" when it has another form.
QString lastModifiedDate(const QString& header)
{
    static const QString months = QStringLiteral("JanFebMarAprMayJunJulAugSepOctNovDec");
    const qsizetype comma = header.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringList parts = header.mid(comma + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return {};
    const qsizetype month = months.indexOf(parts.at(1).left(3));
    if (month < 0 || month % 3 != 0 || parts.at(1).size() != 3)
        return {};
    const int day = parts.at(0).toInt();
    return QStringLiteral("%1.%2.%3 %4")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month / 3 + 1, 2, 10, QLatin1Char('0'))
        .arg(parts.at(2), parts.at(3));
}

// The extension of a web address's last path part before any "?"; "html" when it has none.
QString urlExtension(const QString& address)
{
    QString path = address;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || (scheme >= 0 && slash < scheme + 3))
        return QStringLiteral("html");
    const QString last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 >= last.size())
        return QStringLiteral("html");
    return last.mid(dot + 1);
}

// The folder the configuration scans that holds the item, as this computer has it; "" when the item
// lies in none. Folders emptied by a delete are removed up to it, never it or anything above it.
QString configuredFolder(SyncDocument& doc, const vuskSync_Item& item)
{
    for (vuskSync_ItemPtr parent = item.Parent(); parent; parent = parent->Parent()) {
        if (parent->Key == QLatin1String("Path") && parent->flags == SyncItemFlag::Scan)
            return doc.ExtendFile(parent->FullFilename(), false);
    }
    return QString();
}

} // namespace

bool SyncEngine::ExchangeVanished(SyncRunState& run)
{
    if (run.direct || run.dataFolder.contains(QLatin1String("://")) || StdModul::PathExists(run.dataFolder))
        return false;
    LastError = StdRes::GetText(9019) + run.dataFolder;
    ListError(StdRes::GetText(4050) + QStringLiteral("..."));
    ListError(LastError);
    run.abandoned = true;
    return true;
}

void SyncEngine::RunItems(SyncRunState& run)
{
    vuskSync_Action decision;
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
        // The walk goes on from the item even when the item left the tree.
        const vuskSync_ItemPtr current = item;
        RunItem(run, *current, decision);
        if (run.abandoned)
            return;
        yieldToWindow();
        if (Cancel()) {
            ListError(StdRes::GetText(4028));
            ++run.errorCount;
            return;
        }
    }
}

void SyncEngine::RunItem(SyncRunState& run, vuskSync_Item& item, vuskSync_Action& decision)
{
    const QString& key = item.Key;
    const bool isFile = key == QLatin1String("File") || key == QLatin1String("Project");
    const bool isUrl = key == QLatin1String("Url");
    const bool isDelete = key == QLatin1String("Delete");
    if (!isFile && !isUrl && !isDelete)
        return;
    const QString fullname = item.FullFilename();
    if (!run.SyncFiles.isEmpty() && !run.SyncFiles.contains(fullname, Qt::CaseInsensitive))
        return;
    if (!isUrl && climbsOut(fullname)) {
        ListError(fullname + QStringLiteral(": invalid file name"));
        ++run.errorCount;
        return;
    }
    SyncDocument& doc = *run.doc;
    const vuskSync_Flags& flags = run.flags;

    // 1. The record: by ID, else by name.
    const QString tagBefore = item.ParameterID;
    QString id = item.ParameterID;
    QString record;
    if (!id.isEmpty())
        record = m_index.FindItemID(id);
    if (record.isEmpty()) {
        record = m_index.FindItemText(fullname);
        const QString foundId = field(record, kId);
        // The name look-up also knows records dropped earlier in this run; only a listed one counts.
        if (!record.isEmpty() && !foundId.isEmpty() && !m_index.FindItemID(foundId).isEmpty()) {
            const bool hadId = !id.isEmpty();
            id = foundId;
            item.ParameterID = id;
            if (run.executing) {
                ++run.okCount;
                if (hadId)
                    ListOk(StdRes::GetText(3223) + QLatin1Char(' ') + fullname + QStringLiteral(": ") + id);
            }
        } else {
            record.clear();
            if (id.isEmpty())
                id = m_index.NewID();
            else
                m_index.FindItemID(QString()); // nothing selected: a field set below creates the record
        }
    }
    if (record.isEmpty())
        record = m_index.CreateFileItem(id, QString(), QString(), QString(), 0);
    const QString recordName = field(record, kText);
    const QString dataFile = field(record, kDataFile);
    const QString recordVersion = flags.saveversion ? field(record, kDataVersion) : QString();
    const QString recordDate = StdTime::LocalTextToUtc(field(record, kDataDate));

    // A data-file name from another computer must stay inside the exchange folder.
    QString dataPath;
    if (!dataFile.isEmpty() && dataFile != QLatin1String("-")) {
        const QString below = StdModul::LocalPathBelow(QString(), dataFile);
        if (below.isEmpty()) {
            ListError(fullname + QStringLiteral(": invalid data file name in index: ") + dataFile);
            ++run.errorCount;
            return;
        }
        dataPath = run.dataFolder + below;
    }

    // 2. The local file.
    QString localfile;
    QString shown;
    if (isFile) {
        if (!run.TargetDir.isEmpty()) {
            QString name = fullname;
            if (name.startsWith(QLatin1Char('$')))
                name.remove(0, 1);
            if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
                name = name.left(1) + name.mid(2);
            name = StdModul::LocalPath(name);
            while (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            // A name from the index must not lead out of the chosen folder.
            localfile = StdModul::LocalPathBelow(run.TargetDir, name);
            if (localfile.isEmpty()) {
                ListError(fullname + QStringLiteral(": invalid file name for ") + run.TargetDir);
                ++run.errorCount;
                return;
            }
        } else {
            localfile = doc.ExtendFile(fullname, run.flagText.contains(QLatin1String("extendfile")));
        }
        // An undefined directory variable names no place: the item is passed over.
        if (localfile.isEmpty())
            return;
        shown = localfile;
        if (!doc.IsIncludedSync(0, localfile) && StdModul::FileExists(localfile))
            return;
    } else if (isDelete) {
        shown = item.ParameterFilename;
    } else {
        shown = fullname;
        localfile = vuskSyncModule::NewTempFile(QString(), QLatin1Char('.') + urlExtension(fullname));
        if (m_makeWebClient) {
            const std::unique_ptr<SyncWebClient> client = m_makeWebClient();
            client->GetFile(fullname, localfile);
            const QString date = lastModifiedDate(client->HeaderField(QStringLiteral("Last-Modified")));
            if (!date.isEmpty() && StdModul::FileExists(localfile))
                StdModul::SetFileDate(localfile, date);
        }
    }

    // 4. The local file's version.
    QString localVersion;
    if (flags.saveversion && !localfile.isEmpty())
        localVersion = StdFile::FileVersion(localfile);

    // 5. A missing drive or share is reported once for a row of items.
    const QString root = StdModul::PathRoot(localfile);
    if (!root.isEmpty() && root != QLatin1String("/") && !StdModul::PathExists(root)) {
        if (root != run.lastMissingRoot) {
            const bool drive = localfile.size() >= 2 && localfile.at(1) == QLatin1Char(':');
            ListWarning(StdRes::GetText(drive ? 9017 : 9018) + QLatin1Char(' ') + StdRes::GetText(9019) + root);
            run.lastMissingRoot = root;
        }
        if (isUrl)
            vuskSyncModule::DeleteTempFiles(localfile);
        return;
    }

    // 6. The decision.
    SetStatus(fullname, decision, item, dataFile, record, localfile, run.flags);
    const qint16 action = decision.action;
    if (Cancel()) {
        if (isUrl)
            vuskSyncModule::DeleteTempFiles(localfile);
        return;
    }
    if (run.executing && decision.asked && action == FileSyncAction::Nothing &&
        decision.status != FileSyncStatus::InStep)
        ++run.undecided;

    if (!run.executing) {
        // 16. Preview: report, change nothing.
        const qint32 uploads = field(record, kUploads).toInt();
        QString statusLine = decision.StatusText();
        if (!decision.ActionText.isEmpty())
            statusLine += QLatin1Char('\t') + decision.ActionText;
        if (decision.IsVisiblePreview()) {
            ListSyncStatus(key.toLower(), fullname, uploads, statusLine, tagBefore, -1);
            ++run.okCount;
        }
        if (flags.saveversion) {
            QString ico;
            if (decision.ActionText.startsWith(QLatin1Char('?')))
                ico = QStringLiteral("question");
            if (decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::UpdateRecord) ||
                decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::Nothing))
                ico = QStringLiteral("ok");
            if (decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::Download))
                ico = QStringLiteral("download");
            QString txt = recordName + QLatin1Char('\t') + StdTime::UtcToLocalText(decision.itemlocal.Datum).left(10);
            if (!localVersion.isEmpty())
                txt += QStringLiteral("  [") + localVersion + QLatin1Char(']');
            txt += QLatin1Char('\t') + StdTime::UtcToLocalText(recordDate).left(10);
            if (!recordVersion.isEmpty())
                txt += QStringLiteral("  [") + recordVersion + QLatin1Char(']');
            ListInfo(ico, txt);
        }
        if (action >= FileSyncAction::Upload && action <= FileSyncAction::DeleteExchange)
            ++FilesToSync;
        if (isUrl)
            vuskSyncModule::DeleteTempFiles(localfile);
        return;
    }

    // 8. The connection must still be there.
    if (!run.direct && !isConnected(run.SyncFolder)) {
        run.abandoned = true;
        return;
    }

    const QString logWord = vuskSyncModule::ActionLogWord(action);
    const bool recordHasDate = !field(record, kDataDate).isEmpty();

    if (action == FileSyncAction::Upload) {
        RunUpload(run, item, decision, id, fullname, shown, dataFile, localfile, localVersion, recordHasDate);
        if (run.abandoned)
            return;
    } else if (!flags.readonly && action == FileSyncAction::UpdateRecord) {
        ++run.okCount;
        item.ParameterID = id;
        item.ParameterVersion = versionOfLocal(decision.itemlocal);
        doc.NoteState(item, false);
    }

    // 11. The version of a file that stays as it is.
    if (flags.saveversion && recordVersion.isEmpty() && !localVersion.isEmpty() &&
        (action == FileSyncAction::Nothing || action == FileSyncAction::UpdateRecord) && !flags.readonly) {
        ListOk(StdRes::GetText(3224) + QLatin1Char(' ') + localfile + QStringLiteral(": ") + recordVersion +
               QStringLiteral(" -> ") + localVersion);
        ++run.okCount;
        m_index.SetItemValue(kDataVersion, localVersion);
    }

    bool downloaded = false;
    if (action == FileSyncAction::Download) {
        StartAction(logWord + QLatin1Char(' ') + shown);
        if (dataFile == QLatin1String("-")) {
            ++run.errorCount;
            EndAction(StdRes::GetText(3358));
        } else if (ExchangeVanished(run)) {
            ++run.errorCount;
            EndAction(LastError);
            return;
        } else if (!decision.targetfilename.isEmpty() && decision.targetfilename != localfile) {
            // Sent to another file by the user: the local file and its record stay as they are.
            const QString target = decision.targetfilename;
            QString date = recordDate;
            qint32 uncompressed = 0;
            qint32 transferred = 0;
            connection().LastError.clear();
            if (SyncDownload(target,
                             dataPath,
                             StdModul::FileName(target),
                             date,
                             true,
                             uncompressed,
                             transferred,
                             flags.deleteflag,
                             doc.DeleteFolder)) {
                run.bytesUncompressed += uncompressed;
                run.bytesTransferred += transferred;
                ++run.okCount;
                EndAction(QString());
            } else {
                ++run.errorCount;
                EndAction(connection().LastError);
            }
        } else {
            QString date = recordDate;
            qint32 uncompressed = 0;
            qint32 transferred = 0;
            connection().LastError.clear();
            connection().ExpectedSize = vuskSyncModule::RecordedSize(field(record, kDataSize));
            connection().Missing = false;
            // The state the download gives the item is noted before the copy takes the file's place, so a
            // run stopped right after it still finds it.
            m_beforeReplace = [&](const QString& copy) {
                vuskSync_Item probe;
                probe.SetVersion(recordDate, copy, static_cast<quint8>(flags.checkmethod), date);
                doc.NoteDownload(fullname, id, probe.ParameterVersion, localfile);
            };
            const auto noHook = qScopeGuard([this] { m_beforeReplace = nullptr; });
            if (SyncDownload(localfile,
                             dataPath,
                             StdModul::FileName(localfile),
                             date,
                             true,
                             uncompressed,
                             transferred,
                             flags.deleteflag,
                             doc.DeleteFolder)) {
                const QString letters = field(record, kDataAttributes);
                if (flags.saveattributes && !letters.isEmpty())
                    StdModul::SetAttributes(localfile, attributesOfLetters(letters));
                if (flags.resetarchivbitdownload)
                    clearArchive(localfile);
                downloaded = true;
                decision.targetfilename = localfile;
                item.ParameterID = id;
                item.ParameterFilename = StdModul::FileName(localfile);
                item.SetVersion(recordDate, localfile, static_cast<quint8>(flags.checkmethod), date);
                doc.NoteState(item, false);
                run.bytesUncompressed += uncompressed;
                run.bytesTransferred += transferred;
                ++run.okCount;
                EndAction(QString());
                if (flags.saveversion && recordVersion.isEmpty()) {
                    const QString version = StdFile::FileVersion(localfile);
                    if (!flags.readonly && !version.isEmpty()) {
                        m_index.SetItemValue(kDataVersion, version);
                        ListOk(StdRes::GetText(3224) + QLatin1Char(' ') + localfile + QStringLiteral(": ") +
                               recordVersion + QStringLiteral(" -> ") + version);
                    }
                }
                if (flags.registerdll && RegisterComponent(localfile))
                    ListOk(localfile + QLatin1Char(' ') + StdRes::GetText(3155));
            } else {
                ++run.errorCount;
                EndAction(connection().LastError);
                // The data file is gone: the record goes too, so the next run sees the file as no longer
                // in the exchange folder.
                if (connection().Missing)
                    m_index.DeleteItem();
            }
        }
    } else if (action == FileSyncAction::DeleteLocal) {
        QString word;
        connection().LastError.clear();
        const bool ok = DeleteInSyncFolder(localfile, flags.deleteflag, doc.DeleteFolder, word);
        StartAction((word.isEmpty() ? logWord : word) + QLatin1Char(' ') + shown);
        if (ok) {
            if (!flags.nodelverz)
                StdModul::RemoveEmptyFolders(StdModul::ParentPath(localfile), configuredFolder(doc, item));
            item.Key = QStringLiteral("-");
            ++run.okCount;
            EndAction(QString());
        } else {
            ++run.errorCount;
            EndAction(connection().LastError);
        }
    } else if (action == FileSyncAction::RemoveFromList) {
        ++run.okCount;
        ListOk(StdRes::GetText(3225) + QLatin1Char(' ') + shown);
        item.Remove();
    } else if (action == FileSyncAction::DeleteExchange) {
        // The item leaves the configuration once the index without its record is saved.
        const SyncRunState::PendingState removal{item.shared_from_this(), id, QString(), true};
        if (flags.versioning) {
            // Older versions still need the data file; only the record goes.
            ++run.okCount;
            ListOk(StdRes::GetText(3359) + QLatin1Char(' ') + fullname);
            m_index.DeleteItem();
            run.pendingStates.append(removal);
            run.changes.Add(ChangeList::Del, id);
        } else if (dataFile != QLatin1String("-") && !dataPath.isEmpty()) {
            m_index.DeleteItem();
            run.pendingStates.append(removal);
            if (run.direct) {
                // The second folder keeps no index: its copy goes at once.
                StartAction(logWord + QLatin1Char(' ') + recordName);
                QString word;
                connection().LastError.clear();
                const bool ok = DeleteInSyncFolder(dataPath, flags.deleteflag, doc.DeleteFolder, word);
                EndAction(ok ? QString() : connection().LastError);
                ok ? ++run.okCount : ++run.errorCount;
            } else {
                run.pendingDeletes.append({dataPath, id, recordName, true});
            }
        } else {
            m_index.DeleteItem();
            run.pendingStates.append(removal);
            ++run.okCount;
            ListOk(StdRes::GetText(3226) + QLatin1Char(' ') + recordName);
        }
    }

    // 17. Delta synchronisation: once this computer has the file too, the exchange folder needs it no more.
    // Only a file this computer holds in step (or has just fetched) counts: a failed download must not
    // remove the one copy. The record says so first; the data file goes after the index is saved.
    const bool inStep = (action == FileSyncAction::Nothing && decision.status == FileSyncStatus::InStep) ||
                        action == FileSyncAction::UpdateRecord || downloaded;
    if (flags.deltasync && !flags.versioning && inStep && !dataPath.isEmpty() &&
        field(record, kDataSyncID) != vuskSyncModule::InstallationId() && m_index.SelectItm) {
        m_index.SetItemValue(kDataFile, QStringLiteral("-"));
        m_index.SetItemValue(kDataSyncID, QString());
        run.pendingDeletes.append({dataPath, id, recordName, false});
    }

    // 18. Counting.
    if (action >= FileSyncAction::Upload && action <= FileSyncAction::DeleteExchange) {
        ++m_filesActedOn;
        if (action == FileSyncAction::Upload && !recordHasDate)
            ++run.newUploads;
        if (action == FileSyncAction::DeleteExchange)
            ++run.exchangeDeletes;
    } else {
        ++run.otherFiles;
    }
    if (FilesToSync > 0)
        ProgressFiles(m_filesActedOn, FilesToSync);

    if (isUrl)
        vuskSyncModule::DeleteTempFiles(localfile);
}

void SyncEngine::RunUpload(SyncRunState& run,
                           vuskSync_Item& item,
                           vuskSync_Action& decision,
                           QString& id,
                           const QString& fullname,
                           const QString& shown,
                           const QString& dataFile,
                           const QString& localfile,
                           const QString& localVersion,
                           bool recordHasDate)
{
    const vuskSync_Flags& flags = run.flags;
    SyncDocument& doc = *run.doc;
    const QString record = m_index.SelectItm ? m_index.SelectItm->Data : QString();

    QString word = ChangeList::New;
    const QString localTime = StdTime::FileTimeUtc(localfile);
    const QString oldId = id;
    const bool newVersion = recordHasDate && flags.versioning;
    if (newVersion) {
        word = ChangeList::NewVersion;
        id = StdModul::NewGuid();
    }

    QString name;
    if (!newVersion && !dataFile.isEmpty() && dataFile != QLatin1String("-")) {
        name = dataFile;
    } else {
        // A configuration made without a pattern still needs a name inside the data folder.
        const QString pattern = doc.FilePattern.isEmpty() ? QStringLiteral("[ID][EXT]") : doc.FilePattern;
        name = vuskSyncModule::MakeSyncFileName(
            pattern, doc.EncryptExtension, id, fullname, localTime, decision, flags, run.version);
    }
    const QString below = StdModul::LocalPathBelow(QString(), name);

    StartAction(vuskSyncModule::ActionLogWord(FileSyncAction::Upload) + QLatin1Char(' ') + shown);
    if (below.isEmpty()) {
        ++run.errorCount;
        EndAction(QStringLiteral("invalid data file name: ") + name);
        id = oldId;
        return;
    }
    const QString target = run.dataFolder + below;

    int tries = 1;
    int waitMs = 0;
    retryPlan(doc.Reconnect, tries, waitMs);
    qint32 uncompressed = 0;
    qint32 transferred = 0;
    bool ok = false;
    for (;;) {
        if (ExchangeVanished(run)) {
            ++run.errorCount;
            EndAction(LastError);
            id = oldId;
            return;
        }
        connection().LastError.clear();
        ok = UploadFile(localfile, target, true, id, fullname, uncompressed, transferred);
        if (ok || --tries <= 0)
            break;
        for (int step = 0; step < waitMs / 100 && !Cancel(); ++step) {
            const QDeadlineTimer pause(100);
            while (!pause.hasExpired() && !Cancel())
                QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(pause.remainingTime()));
        }
        if (Cancel())
            break;
        StdLog::WriteLog(QStringLiteral("(retry)"), 3);
    }

    if (!ok) {
        // The record, its ID and its data file stay as they were.
        ++run.errorCount;
        EndAction(connection().LastError);
        id = oldId;
        return;
    }

    const vuskSync_FileInfo& local = decision.itemlocal;
    run.pendingStates.append({item.shared_from_this(), id, versionOfLocal(local), false});
    m_index.SetItemValue(kId, id);
    m_index.SetItemValue(kType, QStringLiteral("file"));
    m_index.SetItemValue(kText, fullname);
    m_index.SetItemValue(kDataFile, name);
    m_index.SetItemValue(kDataDate, local.Datum);
    m_index.SetItemValue(kDataSize, QString::number(local.size));
    if (flags.checkmethod & 4)
        m_index.SetItemValue(kDataCRC, QString::number(local.CRC));
    else if (!field(record, kDataCRC).isEmpty())
        m_index.SetItemValue(kDataCRC, QString());
    if (flags.saveversion && !localVersion.isEmpty())
        m_index.SetItemValue(kDataVersion, localVersion);
    if (flags.saveattributes)
        m_index.SetItemValue(kDataAttributes, attributeLetters(StdModul::GetAttributes(localfile)));
    if (flags.resetarchivbitupload)
        clearArchive(localfile);
    if (flags.deltasync)
        m_index.SetItemValue(kDataSyncID, vuskSyncModule::InstallationId());
    m_index.SetItemValue(kUploads, QString::number(field(record, kUploads).toInt() + 1));
    run.bytesUncompressed += uncompressed;
    run.bytesTransferred += transferred;
    if (flags.versioning) {
        // The old record's line is written only now that its replacement exists: a failed upload leaves the
        // old record, and its data file, in use.
        if (newVersion)
            run.changes.Add(ChangeList::Replaced, oldId);
        run.changes.Add(word, id);
    }
    if (run.direct)
        StdModul::SetFileDate(target, local.Datum);
    ++run.okCount;
    EndAction(QString());

    // A server script keeps the index itself: the old version's record leaves it only now that the new
    // version is stored, so a failed upload never costs the file its record.
    if (newVersion && StdHttp::IsHttpQueryUrl(run.indexUrl)) {
        StartAction(StdRes::GetText(3225) + QLatin1Char(' ') + shown + QStringLiteral(" (") + StdRes::GetText(3191) +
                    QLatin1Char(' ') + run.version + QStringLiteral(") ") + StdRes::GetText(3217));
        connection().LastError.clear();
        if (connection().RemoveDocument(run.dataFolder + oldId)) {
            ++run.okCount;
            EndAction(QString());
        } else {
            ++run.errorCount;
            EndAction(connection().LastError);
        }
    }
}
