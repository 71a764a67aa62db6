// One run of a configuration: the item loop. For every file item: its record, its local file, the decision,
// and the action (or, in a preview, the report of it).
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdFile.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/StopSignals.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncLocalConnector.h"
#include "core/SyncRunState.h"
#include "core/SyncStatusStatistics.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleNames.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Action.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <optional>

#include <sys/stat.h>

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
// The read, write and execute bits of the uploaded file in octal, "/" and the "Uploads" of the upload they
// belong to: a record that a release writing no rights updated later keeps the old field, which then names
// another upload and is not taken at its word.
const QString kDataRights = QStringLiteral("DataRights");
const QString kDataBefore = QStringLiteral("DataBefore");
const QString kDataBeforeOlder = QStringLiteral("DataBeforeOlder");
const QString kDataBeforeCount = QStringLiteral("DataBeforeCount");
const QString kSavedSinceLook = QStringLiteral("während des Laufs geändert - bleibt erhalten, nicht gelöscht");
const QString kChangedWhileSent =
    QStringLiteral("während des Hochladens geändert - nicht hochgeladen, der nächste Abgleich lädt die Datei hoch");

constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Archive = 32;

QString field(const vuskSync_DataItem& record, const QString& key)
{
    return record.GetItemValue(key);
}

// The versions a new version is made on: the replaced one ("date/size") before those it was made on. The newest
// are listed in full (as the previous releases left them), the next ones as short marks, so a computer off while
// a file was saved that often still finds the version it saw; their number in all stands beside them where it is
// more than they name (the lineage was cut, and a computer off for longer is asked, never passed over).
struct Lineage
{
    QString before;
    QString older;
    QString count;
};

Lineage madeOn(const vuskSync_DataItem& record)
{
    constexpr qsizetype kListed = 16;
    constexpr qsizetype kOlder = 48;
    constexpr qsizetype token = vuskSync_FileInfo::kLineageToken;
    const QString date = field(record, kDataDate);
    if (date.isEmpty())
        return {};
    QStringList versions = field(record, kDataBefore).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    versions.prepend(date + QLatin1Char('/') + field(record, kDataSize));
    QString older = field(record, kDataBeforeOlder);
    older.truncate(older.size() - older.size() % token);
    bool counted = false;
    const qint64 before = field(record, kDataBeforeCount).toLongLong(&counted);
    const qint64 all = (counted ? before : qint64(versions.size() - 1 + older.size() / token)) + 1;
    QString pushed;
    for (qsizetype i = kListed; i < versions.size(); ++i) {
        const QStringView entry(versions.at(i));
        const qsizetype slash = entry.lastIndexOf(u'/');
        bool ok = false;
        const qint64 size = slash > 0 ? entry.sliced(slash + 1).toLongLong(&ok) : 0;
        if (ok)
            pushed += vuskSync_FileInfo::LineageToken(entry.first(slash).toString(), size);
    }
    older = QString(pushed + older).left(kOlder * token);
    versions = versions.mid(0, kListed);
    const qint64 named = versions.size() + older.size() / token;
    return {versions.join(QLatin1Char(';')), older, all > named ? QString::number(all) : QString()};
}

// True when the field reads as a text that is not empty, found without making the text.
bool hasValue(const vuskSync_DataItem& record, QLatin1StringView key)
{
    QByteArrayView raw;
    record.GetRawValues({{key, &raw}});
    return raw.contains('\\') ? !vuskSync_DataItem::RawValue(raw).isEmpty() : !raw.isEmpty();
}

// A copy of the record (sharing its bytes), or an empty one.
vuskSync_DataItem recordOf(const vuskSync_DataItemPtr& item)
{
    return item ? *item : vuskSync_DataItem();
}

// A name from the index or the configuration that climbs out of its folder ("..") is never followed.
bool climbsOut(const QString& path)
{
    for (qsizetype at = path.indexOf(QLatin1String("..")); at >= 0; at = path.indexOf(QLatin1String(".."), at + 1)) {
        const auto separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
        if ((at == 0 || separator(path.at(at - 1))) && (at + 2 == path.size() || separator(path.at(at + 2))))
            return true;
    }
    return false;
}

// Waits ms milliseconds asleep in the event loop: the window's events (and "Abbrechen") are handled
// meanwhile, and the wait costs no processor time.
void waitYielding(int ms, const std::function<bool()>& cancelled)
{
    const QDeadlineTimer end(ms);
    QTimer wake;
    wake.setSingleShot(true);
    while (!end.hasExpired() && !cancelled()) {
        wake.start(std::max<qint64>(1, end.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// "count/milliseconds" of the Reconnect setting: at least one try; the wait between them.
void retryPlan(const QString& reconnect, int& tries, int& waitMs)
{
    const qsizetype slash = reconnect.indexOf(QLatin1Char('/'));
    tries = std::max(1, reconnect.left(slash < 0 ? reconnect.size() : slash).trimmed().toInt());
    waitMs = slash < 0 ? 0 : std::max(0, reconnect.mid(slash + 1).trimmed().toInt());
}

// The DataRights of a file uploaded as the record's upload-th: "" where its file system keeps no modes.
QString rightsField(const QString& file, int upload, const std::optional<FileSystem::Status>& sent)
{
    if (!file.startsWith(QLatin1Char('/')) || !FileSystem::keepsModes(file))
        return {};
    // The mode of the file that was sent, as its descriptor showed it after the copy; else the name's.
    mode_t mode = sent && sent->exists ? mode_t(sent->mode) : 0;
    struct stat st;
    if (!(sent && sent->exists)) {
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return {};
        mode = st.st_mode;
    }
    return QString::number(mode & 0777, 8) + QLatin1Char('/') + QString::number(upload);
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

// The file open under fd, else (-1) the file by its path.
void clearArchive(int fd, const QString& file)
{
    const int attributes = fd >= 0 ? FileSystem::attributes(fd) : StdModul::GetAttributes(file);
    if (attributes < 0 || !(attributes & Archive))
        return;
    if (fd >= 0)
        FileSystem::setAttributes(fd, attributes & ~Archive);
    else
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
    if (run.direct || !IsPathLocation(run.dataFolder) || StdModul::PathExists(run.dataFolder))
        return false;
    LastError = StdRes::GetText(Text::DoesNotExist) + run.dataFolder;
    ListError(StdRes::GetText(Text::ConnectionLostReconnecting) + QStringLiteral("..."));
    ListError(LastError);
    run.abandoned = true;
    return true;
}

namespace {

// Names to the connection, ahead of their turn, the files the item loop will probably upload next, so that
// it can pack them on worker threads while the loop writes the ones before. A guess and no more: files of
// the configuration without an ID (not uploaded from here yet), in the order the loop comes to them; the
// loop still decides every item when it comes to it, and the connection uses what it packed ahead only for
// an unchanged file.
class UploadLookAhead
{
public:
    UploadLookAhead(SyncConnection& conn, SyncDocument& doc, bool active)
        : m_conn(conn)
        , m_doc(doc)
        , m_active(active)
    {}
    UploadLookAhead(const UploadLookAhead&) = delete;
    UploadLookAhead& operator=(const UploadLookAhead&) = delete;
    ~UploadLookAhead()
    {
        if (m_active)
            m_conn.DropPreparedUploads();
    }

    // Before the item at position `at` of the walk runs.
    void before(const vuskSync_ItemPtr& current, qint64 at)
    {
        if (!m_active || m_end || !m_conn.WantsUploadsAhead())
            return;
        // Behind the loop, or out of the tree: on from the loop's item.
        if (!m_ahead || m_aheadAt <= at || (!m_ahead->Parent() && m_ahead != m_doc.RootItem)) {
            m_ahead = current;
            m_aheadAt = at;
        }
        while (m_conn.WantsUploadsAhead()) {
            if (!SyncDocument::GetNext(m_ahead)) {
                m_end = true;
                return;
            }
            ++m_aheadAt;
            const vuskSync_Item& item = *m_ahead;
            if ((item.Key != QLatin1String("File") && item.Key != QLatin1String("Project")) || item.HasParameterID())
                continue;
            const QString name = item.FullFilename();
            if (!m_doc.IsDefinedVar(name))
                continue;
            const QString local = m_doc.ExtendFile(name, false);
            if (!local.startsWith(QLatin1Char('/')))
                continue;
            m_conn.PrepareUpload(local);
            m_named.emplace_back(m_aheadAt, local);
        }
    }

    // After the item at position `at` ran: what was packed for it and the items before is of no more use.
    void after(qint64 at)
    {
        while (!m_named.empty() && m_named.front().first <= at) {
            m_conn.ForgetUpload(m_named.front().second);
            m_named.pop_front();
        }
    }

private:
    SyncConnection& m_conn;
    SyncDocument& m_doc;
    const bool m_active;
    vuskSync_ItemPtr m_ahead;
    qint64 m_aheadAt = -1;
    bool m_end = false;
    std::deque<std::pair<qint64, QString>> m_named;
};

} // namespace

void SyncEngine::RunItems(SyncRunState& run)
{
    vuskSync_Action decision;
    // A run without a preview before it does not know how many files it will act on: it shows how far it
    // has gone through its files instead.
    const auto runsFile = [](const vuskSync_Item& item) {
        return item.Key == QLatin1String("File") || item.Key == QLatin1String("Project") ||
               item.Key == QLatin1String("Url") || item.Key == QLatin1String("Delete");
    };
    const bool countFiles = run.executing && FilesToSync <= 0 && run.SyncFiles.isEmpty();
    qint32 filesTotal = 0;
    qint32 filesDone = 0;
    if (countFiles) {
        for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);)
            filesTotal += runsFile(*item) ? 1 : 0;
        ProgressFiles(0, filesTotal);
    }
    QList<vuskSync_ItemPtr> deferred;
    // After every item: its count, window messages, and the end of the loop at a cancel. A file the run
    // passed by without deciding on it (its folder out of reach) is none of the run's files, as in the summary;
    // one the cancel stopped before its action stays among them, not gone through.
    const auto cancelled = [&](bool file, qint32 countedBefore) {
        if (file) {
            if (m_filesActedOn + run.otherFiles != countedBefore)
                ++filesDone;
            else if (!Cancel())
                --filesTotal;
            ProgressFiles(filesDone, filesTotal);
        }
        yieldToWindow();
        if (!Cancel())
            return false;
        ListError(StopSignals::CutText());
        ++run.errorCount;
        return true;
    };
    UploadLookAhead ahead(
        connection(), *run.doc, run.executing && run.TargetDir.isEmpty() && !m_update && run.SyncFiles.isEmpty());
    qint64 at = 0;
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item); ++at) {
        // The walk goes on from the item even when the item left the tree.
        const vuskSync_ItemPtr current = item;
        const bool file = countFiles && runsFile(*current);
        ahead.before(current, at);
        const qint32 countedBefore = m_filesActedOn + run.otherFiles;
        const bool done = RunItem(run, *current, decision, false);
        connection().KeepLocks();
        ahead.after(at);
        if (!done)
            deferred.append(current);
        if (run.abandoned)
            return;
        if (cancelled(file && done, countedBefore))
            return;
    }
    // Files whose place a folder or file of the other kind still takes come last, after the items that
    // remove it (a file that became a folder, a folder that became a file).
    for (const vuskSync_ItemPtr& item : std::as_const(deferred)) {
        const bool file = countFiles && runsFile(*item);
        const qint32 countedBefore = m_filesActedOn + run.otherFiles;
        if (item->Parent() || item == run.doc->RootItem)
            RunItem(run, *item, decision, true);
        connection().KeepLocks();
        if (run.abandoned)
            return;
        if (cancelled(file, countedBefore))
            return;
    }
}

namespace {

// True when the local file's place is taken by a folder, or one of its folders by a file.
// The item's FullFilename, from its folder's path when the item before was in the same folder and no name
// in the tree changed since.
QString fullnameOf(SyncRunState& run, const vuskSync_Item& item)
{
    vuskSync_ItemPtr folder = item.Parent();
    if (!folder || !folder->Parent())
        return item.FullFilename();
    if (folder != run.namedFolder || run.namedFolderNames != vuskSync_Item::NamesChanged()) {
        run.namedFolderPath = folder->FullFilename();
        run.namedFolder = std::move(folder);
        run.namedFolderNames = vuskSync_Item::NamesChanged();
    }
    return item.FullFilenameBelow(run.namedFolderPath);
}

bool placeTaken(const QString& localfile, SyncItemRun::LocalKind kind, bool missing, const QString& heldFolder)
{
    if (!localfile.startsWith(QLatin1Char('/')))
        return false;
    // A file that is there lies in folders.
    if (kind != SyncItemRun::LocalKind::Unknown)
        return kind == SyncItemRun::LocalKind::Folder;
    // A missing file in the folder the downloads hold open.
    if (missing && PathNames::ParentPath(localfile) == heldFolder)
        return false;
    const FileSystem::Status file = missing ? FileSystem::Status() : FileSystem::status(localfile);
    if (file.exists)
        return file.folder;
    for (QString folder = PathNames::ParentPath(localfile); folder.size() > 1;
         folder = PathNames::ParentPath(folder.chopped(1))) {
        const FileSystem::Status info = FileSystem::status(folder.chopped(1));
        if (info.exists)
            return !info.folder;
    }
    return false;
}

} // namespace

// The steps below run in this order, each on what the ones before found out; a step that returns false
// ends the item. The URL's downloaded copy is removed on every way out.
bool SyncEngine::RunItem(SyncRunState& run, vuskSync_Item& item, vuskSync_Action& decision, bool last)
{
    SyncItemRun it(item, decision);
    if (!SelectItem(run, it) || !FindRecord(run, it) || !FindLocalFile(run, it) || !LocalRootThere(run, it) ||
        !FollowNameCase(run, it) || !LocalFileReachable(run, it))
        return true;
    if (!last && run.executing && it.isFile &&
        placeTaken(it.localfile, it.localKind, it.seenMissing, HeldDownloadFolder()))
        return false;

    // A file whose action fails leaves the figures of the run as if it had not been decided on.
    const SyncStatusStatistics counted = m_statistics;
    // The decision reads the local file as the step before just found it, not once more. Where no step
    // looked yet, one look here serves both: the upload compares the file with what the decision read.
    if (it.isFile && it.localKind == SyncItemRun::LocalKind::Unknown && !it.seenMissing) {
        const FileSystem::Status there = FileSystem::status(it.localfile);
        if (there.exists && !there.folder) {
            it.localKind = SyncItemRun::LocalKind::Other;
            it.localStatus = there;
        }
    }
    SyncLocalConnector* local =
        it.localKind != SyncItemRun::LocalKind::Unknown || it.seenMissing ? connectorLocal() : nullptr;
    if (local)
        local->KnowStatus(it.localfile, it.localStatus);
    // Whether the configuration held a state of the file before the run: a fetch from an index that went back
    // of a file it held none of brings back a file deleted since that index was saved.
    const bool hadState = item.HasParameterVersion();
    if (!hadState && it.isFile && run.executing)
        run.newInRun.insert(&item);
    // A state made on another disk than the folder shows now tells nothing of the local file, and after a step
    // back of the exchange folder no date orders two versions. A file an earlier such run left waiting keeps
    // its doubt until the user decided; every other file is judged once and then follows the ordinary rules.
    const SyncRunState::FolderDisk* disk = it.isFile ? FolderDiskOf(run, it.localfile) : nullptr;
    const FileDoubts::Doubt* noted = it.isFile ? run.doubts.Of(it.tagBefore) : nullptr;
    const quint8 notedKinds = noted ? noted->kinds : 0;
    const bool runOrder = run.flags.orderunknown;
    const bool runRecovered = run.flags.indexrecovered;
    const auto runDoubts = qScopeGuard([&run, runOrder, runRecovered] {
        run.flags.orderunknown = runOrder;
        run.flags.indexrecovered = runRecovered;
        run.flags.statesunknown = false;
    });
    if (notedKinds & FileDoubts::Order) {
        run.flags.orderunknown = true;
        run.flags.indexrecovered = true;
    }
    run.flags.statesunknown = (disk && disk->changed) || (notedKinds & FileDoubts::Disk);
    const quint8 doubtKinds =
        (run.flags.orderunknown ? FileDoubts::Order : 0) | (run.flags.statesunknown ? FileDoubts::Disk : 0);
    SetStatus(it.fullname, decision, item, it.dataFile, it.record, it.localfile, run.flags);
    run.flags.statesunknown = false;
    if (local)
        local->KnowStatus(QString(), std::nullopt);
    it.action = decision.action;
    if (Cancel() || !GuardLocalWork(run, it))
        return true;
    // The preview shows a held deletion as held: the run will not make it.
    if (!DeletionWithinBound(run, it)) {
        m_statistics = counted;
        if (!run.executing)
            PreviewItem(run, it, true);
        return true;
    }
    if (run.executing && decision.asked && it.action == FileSyncAction::Nothing &&
        decision.status != FileSyncStatus::InStep) {
        // Named where the user looks: the file differs between the computers and stays so.
        const QString line = it.shown + QStringLiteral(": ") + decision.StatusText() + QStringLiteral(" - ") +
                             StdRes::GetText(Text::NoAction);
        ListWarning(line);
        run.undecidedFiles << line;
        ++run.undecided;
    }
    if (run.executing && decision.held) {
        const QString line = it.shown + QStringLiteral(": fehlt im Index ohne Schlusszeile (gelöscht oder nur "
                                                       "nicht aufgeführt?): weder gelöscht noch wieder hochgeladen");
        ListWarning(line);
        run.notCarried << line;
        ++run.errorCount;
    }

    if (!run.executing) {
        PreviewItem(run, it);
        return true;
    }
    // The connection must still be there.
    if (!run.direct && !isConnected(run.SyncFolder)) {
        run.abandoned = true;
        return true;
    }

    const bool recordHasDate = hasValue(it.record, QLatin1StringView("DataDate"));
    const qint32 errorsBefore = run.errorCount;
    const SyncRunState::ExchangeWork before{
        0, run.newUploads, run.exchangeDeletes, run.bytesUncompressed, run.bytesTransferred, {}};
    if (!KeepReplacedVersion(run, it))
        decision.action = it.action = FileSyncAction::Nothing;
    // A file kept because the index lacks it without a deletion, unless it goes back up now.
    const bool kept = run.flags.indexrecovered && decision.status == FileSyncStatus::LocalNew &&
                      item.HasParameterVersion() && it.action != FileSyncAction::Upload;
    if (it.action == FileSyncAction::Upload) {
        RunUpload(run, it, recordHasDate);
        if (run.abandoned)
            return true;
    } else if (!run.flags.readonly && it.action == FileSyncAction::UpdateRecord) {
        ++run.okCount;
        item.SetParameterID(it.id);
        // Alike in bytes but not in dates (a copy that dropped them): the file takes the exchange copy's date
        // and state, as a fetch of the same bytes would give it, so neither side looks changed at the next run.
        if (decision.sameBytes && !it.recordDate.isEmpty()) {
            StdTime::SetFileTimeUtc(it.localfile, it.recordDate);
            item.SetVersion(it.recordDate, it.localfile, static_cast<quint8>(run.flags.checkmethod), it.recordDate);
        } else
            item.SetParameterVersion(versionOfLocal(decision.itemlocal));
        run.doc->NoteState(item, false);
    }
    NoteUnchangedVersion(run, it);

    switch (it.action) {
    case FileSyncAction::Download:
        if (!DownloadItem(run, it))
            return true;
        break;
    case FileSyncAction::DeleteLocal:
        DeleteLocalItem(run, it);
        break;
    case FileSyncAction::RemoveFromList:
        ++run.okCount;
        ListOk(StdRes::GetText(Text::Remove) + QLatin1Char(' ') + it.shown);
        item.Remove();
        break;
    case FileSyncAction::DeleteExchange:
        DeleteExchangeItem(run, it);
        break;
    default:
        break;
    }

    DeltaSync(run, it);
    it.failed = run.errorCount > errorsBefore;
    const bool heldBack = kept || (run.flags.indexrecovered && it.action == FileSyncAction::Upload && it.failed);
    if (doubtKinds != 0)
        NoteFileDoubt(run, it, doubtKinds, heldBack);
    // Held back where the index is not known whole or is another folder's: the index stays judged so.
    if (heldBack && !(doubtKinds & FileDoubts::Order))
        ++run.keptLeft;
    if (run.indexWentBack && !run.flags.indexunconfirmed && it.action == FileSyncAction::Download && !hadState &&
        !it.failed && (it.decision.targetfilename.isEmpty() || it.decision.targetfilename == it.localfile))
        ++run.deletedBack;
    if (it.failed)
        m_statistics = counted;
    CountItem(run, it, recordHasDate);
    if (!it.failed && !run.direct &&
        (it.action == FileSyncAction::Upload || it.action == FileSyncAction::DeleteExchange)) {
        SyncRunState::ExchangeWork& work = run.exchangeWork;
        ++work.files;
        work.newUploads += run.newUploads - before.newUploads;
        work.exchangeDeletes += run.exchangeDeletes - before.exchangeDeletes;
        work.bytesUncompressed += run.bytesUncompressed - before.bytesUncompressed;
        work.bytesTransferred += run.bytesTransferred - before.bytesTransferred;
        for (int status = 0; status < SyncStatusStatistics::Size; ++status) {
            work.statistics.count[status] += m_statistics.count[status] - counted.count[status];
            work.statistics.bytes[status] += m_statistics.bytes[status] - counted.bytes[status];
        }
    }
    return true;
}

// Alike, or changed on one side only, a file is settled and its fresh state tells the next run all. Left
// waiting (a question left without an action, a file kept back or a transfer that failed), it keeps the doubt
// with the two versions it holds: taken for ordinary states, its dates would decide at the next run.
void SyncEngine::NoteFileDoubt(SyncRunState& run, const SyncItemRun& it, quint8 kinds, bool heldBack)
{
    // A deletion held back stays held whatever else is judged of the file.
    std::optional<FileDoubts::Doubt> held;
    if (const FileDoubts::Doubt* noted = run.doubts.Of(it.tagBefore); noted && (noted->kinds & FileDoubts::Held))
        held = FileDoubts::Doubt{FileDoubts::Held, noted->local, noted->exchange};
    const qint16 status = it.decision.status;
    // A read-only run takes no record over either.
    const bool waiting = it.failed || it.decision.held || heldBack ||
                         (run.flags.readonly && it.action == FileSyncAction::UpdateRecord) ||
                         (it.action == FileSyncAction::Nothing && status != FileSyncStatus::InStep &&
                          status != FileSyncStatus::NotSynchronised && status != FileSyncStatus::OnlyInSync);
    if (!waiting && !held) {
        // Settled only together with the index that holds the file's new state: an upload whose index was not
        // saved is taken back, and the file is no more in the exchange folder than before.
        run.doubtsSettled << it.tagBefore;
        return;
    }
    run.doubts.Drop(it.tagBefore);
    if (held)
        run.doubts.Set(it.item.ParameterID(), *held);
    if (!waiting)
        return;
    const QString exchange = hasValue(it.record, QLatin1StringView("DataDate"))
                                 ? field(it.record, QStringLiteral("DataDate")) + QLatin1Char('|') +
                                       field(it.record, QStringLiteral("DataSize"))
                                 : QString();
    run.doubts.Set(it.item.ParameterID(),
                   {quint8(kinds | (held ? FileDoubts::Held : 0)), versionOfLocal(it.decision.itemlocal), exchange});
}

void SyncEngine::NoteFilesInDoubt(SyncRunState& run)
{
    if (!run.executing || run.direct || !run.TargetDir.isEmpty() || m_update)
        return;
    if (!run.saveLeftOut) {
        for (const QString& id : std::as_const(run.doubtsSettled))
            run.doubts.Drop(id);
    }
    // Notes of files that are no longer listed, or whose states were forgotten, go.
    if (!run.doubts.isEmpty()) {
        QSet<QString> listed;
        for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
            if (item->HasParameterID())
                listed.insert(item->ParameterID().toLower());
        }
        run.doubts.KeepOnly(listed);
    }
    run.doc->FilesInDoubt = run.doubts.Written();
    // While files wait, an earlier version that runs this configuration (the user went back a release) judges
    // the exchange folder by what this computer saw before they were left waiting: it knows no note of them.
    // Held files need none: their lines read as not known here, and it fetches them.
    if (!run.doubts.HoldsOtherThan(FileDoubts::Held))
        run.doc->IndexSeenBefore.clear();
    else if (run.doc->IndexSeenBefore.isEmpty())
        run.doc->IndexSeenBefore = run.seenAtStart;
}

bool SyncEngine::SelectItem(SyncRunState& run, SyncItemRun& it)
{
    const QString& key = it.item.Key;
    it.isFile = key == QLatin1String("File") || key == QLatin1String("Project");
    it.isUrl = key == QLatin1String("Url");
    it.isDelete = key == QLatin1String("Delete");
    if (!it.isFile && !it.isUrl && !it.isDelete)
        return false;
    it.fullname = fullnameOf(run, it.item);
    if (!run.SyncFiles.isEmpty() && !run.SyncFiles.contains(it.fullname, Qt::CaseInsensitive))
        return false;
    if (!it.isUrl && climbsOut(it.fullname)) {
        ListError(it.fullname + QStringLiteral(": ") + StdRes::GetText(Text::InvalidFileName));
        ++run.errorCount;
        return false;
    }
    return true;
}

// The record: by ID, else by name; a new one when neither finds it. The record stays selected in the
// index for the steps after.
bool SyncEngine::FindRecord(SyncRunState& run, SyncItemRun& it)
{
    it.tagBefore = it.item.ParameterID();
    it.id = it.tagBefore;
    if (!it.id.isEmpty())
        it.record = recordOf(m_index.SelectItemID(it.id));
    if (it.record.isEmpty()) {
        it.record = recordOf(m_index.SelectItemText(it.fullname));
        const QString foundId = field(it.record, kId);
        // The name look-up also knows records dropped earlier in this run; only a listed one counts. A
        // record whose name differs only in case is this file's: FollowNameCase brings the names together.
        if (!it.record.isEmpty() && !foundId.isEmpty() && m_index.SelectItemID(foundId)) {
            const bool hadId = !it.id.isEmpty();
            it.id = foundId;
            it.item.SetParameterID(it.id);
            if (run.executing) {
                ++run.okCount;
                if (hadId)
                    ListOk(StdRes::GetText(Text::RefreshId) + QLatin1Char(' ') + it.fullname + QStringLiteral(": ") +
                           it.id);
            }
        } else {
            it.record = vuskSync_DataItem();
            if (it.id.isEmpty())
                it.id = m_index.NewID();
            else
                m_index.SelectItemID(QString()); // nothing selected: a field set below creates the record
        }
    }
    if (it.record.isEmpty())
        it.record = vuskSync_DataItem(m_index.CreateFileItem(it.id, QString(), QString(), QString(), 0));
    QString date;
    it.record.GetItemValues({{QLatin1StringView("Text"), &it.recordName},
                             {QLatin1StringView("DataFile"), &it.dataFile},
                             {QLatin1StringView("DataDate"), &date},
                             {QLatin1StringView("DataVersion"), &it.recordVersion}});
    if (!run.flags.saveversion)
        it.recordVersion.clear();
    it.recordDate = StdTime::LocalTextToUtc(date);

    // A data-file name from another computer must stay inside the exchange folder.
    if (!it.dataFile.isEmpty() && it.dataFile != QLatin1String("-")) {
        const QString below = vuskSyncModule::DataFileInside(it.dataFile);
        if (below.isEmpty()) {
            ListError(it.fullname + QStringLiteral(": ") + StdRes::GetText(Text::InvalidDataFileInIndex) +
                      QLatin1Char(' ') + it.dataFile);
            ++run.errorCount;
            return false;
        }
        it.dataPath = run.dataFolder + below;
    }
    return true;
}

// The local file: below the target folder, where the configuration puts it, or for a web page a fresh
// download of it; and its version.
bool SyncEngine::FindLocalFile(SyncRunState& run, SyncItemRun& it)
{
    if (it.isFile) {
        if (!run.TargetDir.isEmpty()) {
            QString name = it.fullname;
            if (name.startsWith(QLatin1Char('$')))
                name.remove(0, 1);
            if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
                name = name.left(1) + name.mid(2);
            name = StdModul::LocalPath(name);
            while (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            // A name from the index must not lead out of the chosen folder.
            it.localfile = StdModul::LocalPathBelow(run.TargetDir, name);
            if (it.localfile.isEmpty()) {
                ListError(it.fullname + QStringLiteral(": ") + StdRes::GetText(Text::InvalidFileNameFor) +
                          QLatin1Char(' ') + run.TargetDir);
                ++run.errorCount;
                return false;
            }
        } else if (m_update) {
            QString refusal;
            it.localfile =
                UpdateTarget(it.fullname, *run.doc, run.flagText.contains(QLatin1String("extendfile")), refusal);
            if (!refusal.isEmpty()) {
                ListError(it.fullname + QStringLiteral(": ") + refusal);
                ++run.errorCount;
                return false;
            }
        } else {
            it.localfile = run.doc->ExtendFile(it.fullname, run.flagText.contains(QLatin1String("extendfile")));
        }
        // An undefined directory variable names no place: the item is passed over.
        if (it.localfile.isEmpty())
            return false;
        it.shown = it.localfile;
        if (!run.doc->IsIncludedSync(0, it.localfile) && StdModul::FileExists(it.localfile))
            return false;
    } else if (it.isDelete) {
        it.shown = it.item.ParameterFilename();
    } else if (m_update) {
        // A program update installs files of its signed manifest, nothing fetched from a web address.
        ListError(it.fullname + QStringLiteral(": nicht in der signierten Liste der Aktualisierung"));
        ++run.errorCount;
        return false;
    } else {
        it.shown = it.fullname;
        it.localfile = vuskSyncModule::NewTempFile(QString(), QLatin1Char('.') + urlExtension(it.fullname));
        it.urlCopy.reset(it.localfile);
        if (m_makeWebClient) {
            const std::unique_ptr<SyncWebClient> client = m_makeWebClient();
            client->GetFile(it.fullname, it.localfile);
            const QString date = lastModifiedDate(client->HeaderField(QStringLiteral("Last-Modified")));
            if (!date.isEmpty() && StdModul::FileExists(it.localfile))
                StdModul::SetFileDate(it.localfile, date);
        }
    }
    if (run.flags.saveversion && !it.localfile.isEmpty())
        it.localVersion = StdFile::FileVersion(it.localfile);
    return true;
}

// Preview: report what a run would do, change nothing.
void SyncEngine::PreviewItem(SyncRunState& run, SyncItemRun& it, bool held)
{
    const vuskSync_Action& decision = it.decision;
    const qint32 uploads = field(it.record, kUploads).toInt();
    QString statusLine = decision.StatusText();
    if (held) {
        ListSyncStatus(it.item.Key.toLower(),
                       it.fullname,
                       uploads,
                       statusLine + QLatin1Char('\t') + HeldWords(),
                       it.tagBefore,
                       -1);
        ++run.okCount;
        return;
    }
    if (!decision.ActionText.isEmpty())
        statusLine += QLatin1Char('\t') + decision.ActionText;
    if (decision.IsVisiblePreview()) {
        ListSyncStatus(it.item.Key.toLower(), it.fullname, uploads, statusLine, it.tagBefore, -1);
        ++run.okCount;
    }
    if (run.flags.saveversion) {
        QString ico;
        if (decision.ActionText.startsWith(QLatin1Char('?')))
            ico = QStringLiteral("question");
        if (decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::UpdateRecord) ||
            decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::Nothing))
            ico = QStringLiteral("ok");
        if (decision.ActionText == vuskSyncModule::ActionText(FileSyncAction::Download))
            ico = QStringLiteral("download");
        QString txt = it.recordName + QLatin1Char('\t') + StdTime::UtcToLocalText(decision.itemlocal.Datum).left(10);
        if (!it.localVersion.isEmpty())
            txt += QStringLiteral("  [") + it.localVersion + QLatin1Char(']');
        txt += QLatin1Char('\t') + StdTime::UtcToLocalText(it.recordDate).left(10);
        if (!it.recordVersion.isEmpty())
            txt += QStringLiteral("  [") + it.recordVersion + QLatin1Char(']');
        ListInfo(ico, txt);
    }
    if (it.action >= FileSyncAction::Upload && it.action <= FileSyncAction::DeleteExchange)
        ++FilesToSync;
}

// The version of a file that stays as it is goes into a record that has none.
void SyncEngine::NoteUnchangedVersion(SyncRunState& run, SyncItemRun& it)
{
    const vuskSync_Flags& runFlags = run.flags;
    if (runFlags.saveversion && it.recordVersion.isEmpty() && !it.localVersion.isEmpty() &&
        (it.action == FileSyncAction::Nothing || it.action == FileSyncAction::UpdateRecord) && !runFlags.readonly) {
        ListOk(StdRes::GetText(Text::RefreshVersion) + QLatin1Char(' ') + it.localfile + QStringLiteral(": ") +
               it.recordVersion + QStringLiteral(" -> ") + it.localVersion);
        ++run.okCount;
        m_index.SetItemValue(kDataVersion, it.localVersion);
    }
}

// false when the exchange folder vanished and the run is abandoned.
bool SyncEngine::DownloadItem(SyncRunState& run, SyncItemRun& it)
{
    const vuskSync_Flags& runFlags = run.flags;
    SyncDocument& doc = *run.doc;
    StartAction(vuskSyncModule::ActionLogWord(it.action) + QLatin1Char(' ') + it.shown);
    if (it.dataFile == QLatin1String("-")) {
        ++run.errorCount;
        EndAction(StdRes::GetText(Text::AlreadyDeletedByDeltaSync));
        return true;
    }
    QString date = it.recordDate;
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    // The record names the new content: where it still waits beside the data file, the data file holds the
    // old one.
    const QString waiting = WaitingContent(run, it);
    qint64 expected = -1;
    FileTransfer transfer;
    const auto downloadTo = [&](const QString& target) {
        const auto from = [&](const QString& source) {
            connection().ExpectedSize = expected;
            // A direct synchronisation copies the first folder's file itself: it has the rights it shows.
            transfer.fetchRights = run.direct ? std::nullopt
                                              : std::optional<int>(vuskSyncModule::RecordedRights(
                                                    field(it.record, kDataRights), field(it.record, kUploads)));
            connection().Missing = false;
            return SyncDownload(target,
                                source,
                                PathNames::FileName(target),
                                date,
                                true,
                                uncompressed,
                                transferred,
                                runFlags.deleteflag,
                                doc.DeleteFolder,
                                transfer);
        };
        if (!waiting.isEmpty()) {
            if (from(waiting))
                return true;
            if (!connection().Missing)
                return false;
            connection().LastError.clear();
        }
        return from(it.dataPath);
    };
    connection().LastError.clear();
    if (!it.decision.targetfilename.isEmpty() && it.decision.targetfilename != it.localfile) {
        // Sent to another file by the user: the local file and its record stay as they are.
        if (downloadTo(it.decision.targetfilename)) {
            CountBytes(run, uncompressed, transferred);
            ++run.okCount;
            EndAction(QString());
        } else {
            ++run.errorCount;
            if (ExchangeVanished(run)) {
                EndAction(LastError);
                return false;
            }
            EndAction(connection().LastError);
        }
        return true;
    }

    expected = vuskSyncModule::RecordedSize(field(it.record, kDataSize));
    // The state the download gives the item is noted before the copy takes the file's place, so a run
    // stopped right after it still finds it.
    // The version noted for the copy, which its item takes once it is in place.
    QString placed;
    transfer.beforeReplace = [&](const std::function<QString()>& copy, const FileSystem::Status* known, int fd) {
        vuskSync_Item probe;
        // The size comes from what the copy's descriptor showed; a CRC reads the copy there, or by a path.
        const bool withCrc = (runFlags.checkmethod & 4) != 0;
        probe.SetVersion(it.recordDate,
                         known && (!withCrc || fd >= 0) ? QString() : copy(),
                         static_cast<quint8>(runFlags.checkmethod),
                         date,
                         known,
                         known ? fd : -1);
        placed = probe.ParameterVersion();
        doc.NoteDownload(it.fullname, it.id, placed, it.localfile);
    };
    transfer.replaces = it.localKind != SyncItemRun::LocalKind::Unknown ? it.localStatus
                        : it.seenMissing                                ? FileSystem::Status()
                                                                        : FileSystem::status(it.localfile);
    transfer.replacesNothing = it.localKind == SyncItemRun::LocalKind::Unknown && it.seenMissing;
    // The copy takes the record's attributes before it takes the file's place. A new copy has no archive bit
    // of its own: resetting it only takes it out of the record's.
    const QString letters = field(it.record, kDataAttributes);
    if (runFlags.saveattributes && !letters.isEmpty())
        transfer.placeAttributes = attributesOfLetters(letters) & (runFlags.resetarchivbitdownload ? ~Archive : ~0);
    if (!downloadTo(it.localfile)) {
        ++run.errorCount;
        // The exchange folder is asked after a download that failed, not before each one: a download that came
        // through its folder (held open, or walked from the exchange folder Connect found) proves it there.
        if (ExchangeVanished(run)) {
            EndAction(LastError);
            return false;
        }
        EndAction(connection().LastError);
        // The data file is gone, but nobody deleted the file: its record stays as it is, and the index asks
        // every computer that holds the file to upload it again.
        if (connection().Missing && !m_uploadAgain.contains(it.id.toLower())) {
            m_uploadAgain.insert(it.id.toLower());
            m_index.IsDirty = true;
        }
        return true;
    }
    it.downloaded = true;
    it.decision.targetfilename = it.localfile;
    it.item.SetParameterID(it.id);
    it.item.SetParameterFilename(PathNames::FileName(it.localfile));
    // Placed through a side file by this very download: the version noted for that copy is its version.
    if (!transfer.placed || placed.isEmpty())
        it.item.SetVersion(it.recordDate,
                           it.localfile,
                           static_cast<quint8>(runFlags.checkmethod),
                           date,
                           transfer.placed ? &*transfer.placed : nullptr);
    else
        it.item.SetParameterVersion(placed);
    doc.NoteState(it.item, false);
    if (m_restoreSettings && run.doc == m_restoreSettings.get() && run.TargetDir.isEmpty())
        m_restoredFiles << it.localfile;
    CountBytes(run, uncompressed, transferred);
    ++run.okCount;
    EndAction(QString());
    if (runFlags.saveversion && it.recordVersion.isEmpty()) {
        const QString version = StdFile::FileVersion(it.localfile);
        if (!runFlags.readonly && !version.isEmpty()) {
            m_index.SetItemValue(kDataVersion, version);
            ListOk(StdRes::GetText(Text::RefreshVersion) + QLatin1Char(' ') + it.localfile + QStringLiteral(": ") +
                   it.recordVersion + QStringLiteral(" -> ") + version);
        }
    }
    if (runFlags.registerdll && RegisterComponent(it.localfile))
        ListOk(it.localfile + QLatin1Char(' ') + StdRes::GetText(Text::Registered));
    return true;
}

void SyncEngine::DeleteLocalItem(SyncRunState& run, SyncItemRun& it)
{
    SyncDocument& doc = *run.doc;
    const qint16 mode = run.flags.deleteflag;
    QString word = mode == 1   ? StdRes::GetText(Text::Recycle)
                   : mode == 2 ? StdRes::GetText(Text::Moved)
                               : vuskSyncModule::ActionLogWord(it.action);
    StartAction(word + QLatin1Char(' ') + it.shown);
    // A save since the run looked at the file is no deletion: the file stays and goes up with the next run.
    if (SavedSinceLook(it)) {
        ++run.errorCount;
        EndAction(kSavedSinceLook);
        return;
    }
    connection().LastError.clear();
    const bool ok = DeleteInSyncFolder(it.localfile, mode, doc.DeleteFolder, word);
    if (ok) {
        if (!run.flags.nodelverz)
            StdModul::RemoveEmptyFolders(StdModul::ParentPath(it.localfile), configuredFolder(doc, it.item));
        it.item.Key = QStringLiteral("-");
        ++run.okCount;
        EndAction(QString());
    } else {
        ++run.errorCount;
        EndAction(connection().LastError);
    }
}

bool SyncEngine::SavedSinceLook(const SyncItemRun& it)
{
    if (it.localKind != SyncItemRun::LocalKind::Unknown) {
        const FileSystem::Status now = FileSystem::status(it.localfile);
        return now.exists && !FileSystem::sameState(it.localStatus, now);
    }
    // Looked at by the decision alone (a connector's item, a name found the long way): its date and size.
    SyncLocalConnector* local = connectorLocal();
    if (!local || !local->SelectItem(it.localfile))
        return false;
    return local->SelectedDatum() != it.decision.itemlocal.Datum ||
           local->SelectedLength() != it.decision.itemlocal.size;
}

// The item leaves the configuration once the index without its record is saved.
void SyncEngine::DeleteExchangeItem(SyncRunState& run, SyncItemRun& it)
{
    m_uploadAgain.remove(it.id.toLower());
    const SyncRunState::PendingState removal{it.item.shared_from_this(), PackedText(it.id), PackedText(), true};
    if (run.flags.versioning) {
        // Older versions still need the data file; only the record goes.
        ++run.okCount;
        const QString row = StdRes::GetText(Text::Exclude) + QLatin1Char(' ') + it.fullname;
        run.exchangeRows.append(ParentAndName(row, it.item.ParameterFilename(), run.exchangeRowFolder));
        ListOk(row);
        m_index.DeleteItem();
        run.pendingStates.append(removal);
        run.changes.Add(ChangeList::Del, it.id);
    } else if (it.dataFile != QLatin1String("-") && !it.dataPath.isEmpty()) {
        m_index.DeleteItem();
        run.pendingStates.append(removal);
        if (run.direct) {
            // The second folder keeps no index: its copy goes at once.
            StartAction(vuskSyncModule::ActionLogWord(it.action) + QLatin1Char(' ') + it.recordName);
            QString word;
            connection().LastError.clear();
            const bool ok = DeleteInSyncFolder(it.dataPath, run.flags.deleteflag, run.doc->DeleteFolder, word);
            EndAction(ok ? QString() : connection().LastError);
            ok ? ++run.okCount : ++run.errorCount;
        } else {
            run.pendingDeletes.append({it.dataPath, it.id, it.recordName, true});
        }
    } else {
        m_index.DeleteItem();
        run.pendingStates.append(removal);
        ++run.okCount;
        const QString row = StdRes::GetText(Text::RemoveSync) + QLatin1Char(' ') + it.recordName;
        run.exchangeRows.append(ParentAndName(row, it.item.ParameterFilename(), run.exchangeRowFolder));
        ListOk(row);
    }
}

// Delta synchronisation: once this computer has the file too, the exchange folder needs it no more. Only
// a file this computer holds in step (or has just fetched) counts: a failed download must not remove the
// one copy. The record says so first; the data file goes after the index is saved.
void SyncEngine::DeltaSync(SyncRunState& run, SyncItemRun& it)
{
    const bool inStep = (it.action == FileSyncAction::Nothing && it.decision.status == FileSyncStatus::InStep) ||
                        it.action == FileSyncAction::UpdateRecord || it.downloaded;
    if (run.flags.deltasync && !run.flags.versioning && inStep && !it.dataPath.isEmpty() &&
        field(it.record, kDataSyncID) != vuskSyncModule::InstallationId() && m_index.SelectItm) {
        m_index.SetItemValue(kDataFile, QStringLiteral("-"));
        m_index.SetItemValue(kDataSyncID, QString());
        run.pendingDeletes.append({it.dataPath, it.id, it.recordName, false});
    }
}

void SyncEngine::CountItem(SyncRunState& run, const SyncItemRun& it, bool recordHasDate)
{
    // Only what happened counts as done: a failed transfer or delete is one of the files left as they were.
    if (!it.failed && it.action >= FileSyncAction::Upload && it.action <= FileSyncAction::DeleteExchange) {
        ++m_filesActedOn;
        if (it.action == FileSyncAction::Upload && !recordHasDate)
            ++run.newUploads;
        if (it.action == FileSyncAction::DeleteExchange)
            ++run.exchangeDeletes;
    } else {
        ++run.otherFiles;
    }
    if (FilesToSync > 0)
        ProgressFiles(m_filesActedOn, FilesToSync);
}

void SyncEngine::CountBytes(SyncRunState& run, qint64 uncompressed, qint64 transferred)
{
    run.bytesUncompressed += uncompressed;
    run.bytesTransferred += transferred;
    m_bytesActedOn += uncompressed;
}

// The upload of one item: its data-file name, the transfer (tried again as the Reconnect setting says), the
// record. A failure leaves the record, its ID and its data file as they were.
void SyncEngine::RunUpload(SyncRunState& run, SyncItemRun& it, bool recordHasDate)
{
    const vuskSync_DataItem record = recordOf(m_index.SelectItm);
    const QString oldId = it.id;
    const bool newVersion = recordHasDate && run.flags.versioning;
    if (newVersion)
        it.id = StdModul::NewGuid();
    const QString name = UploadName(run, it, newVersion);
    const QString below = vuskSyncModule::DataFileInside(name);

    const QString action = vuskSyncModule::ActionLogWord(FileSyncAction::Upload) + QLatin1Char(' ') + it.shown;
    StartAction(action);
    // A full exchange folder takes what still fits; each file that does not is named with the room it needs.
    const qint64 size = it.decision.itemlocal.size;
    if (const QString noRoom = NoRoomFor(run, size); !noRoom.isEmpty()) {
        ++run.errorCount;
        EndAction(noRoom);
        it.id = oldId;
        return;
    }
    if (!MayWrite(run)) {
        ++run.errorCount;
        EndAction(QStringLiteral("nicht hochgeladen: ") + run.writesLeftOut);
        it.id = oldId;
        return;
    }
    if (below.isEmpty()) {
        ++run.errorCount;
        EndAction(StdRes::GetText(Text::InvalidDataFile) + QLatin1Char(' ') + name);
        it.id = oldId;
        return;
    }
    // A new name that another record's data file has would put two files into one data file.
    const bool keptName = !newVersion && !it.dataFile.isEmpty() && it.dataFile != QLatin1String("-");
    if (!keptName && !run.direct) {
        const DataFileOwners::Owner* owner = DataFileOwnerOf(run, name);
        const QString ownerId = owner ? owner->id() : QString();
        if (owner && ownerId.compare(it.id, Qt::CaseInsensitive) != 0 &&
            ownerId.compare(oldId, Qt::CaseInsensitive) != 0) {
            ++run.errorCount;
            EndAction(QStringLiteral("nicht hochgeladen: die Datendatei ") + name +
                      QStringLiteral(" gehört schon zu ") + owner->text() + QStringLiteral(" (das FilePattern ") +
                      run.doc->FilePattern +
                      QStringLiteral(" gibt beiden denselben Namen; mit [ID] bekommt jede Datei ihren eigenen)"));
            it.id = oldId;
            return;
        }
    }
    const QString target = run.dataFolder + below;
    // The old record's data file stays whole until the index naming the new content is in place: the new
    // content waits beside it. A server script takes a record with its data in one request.
    const bool replaces = !run.direct && !StdHttp::IsHttpQueryUrl(run.indexUrl);
    // So does a new name's content where a data file has that name already: another computer's new file of
    // the same name that a run saved meanwhile (one whose lock was put back over this run's), or what a
    // stopped run left. The file there stays whole unless this run's index is saved. A name with the record's
    // ID in it is new.
    // On a path the upload itself tells: it puts the data file in place only while no entry has the name.
    const bool newName = replaces && !keptName && !name.contains(it.id, Qt::CaseInsensitive);
    const bool placeTells = newName && IsPathLocation(target);
    bool aside = replaces && (keptName || (newName && !placeTells && DataFileThere(target)));
    QString sent = target;
    const auto sendAside = [&] {
        aside = true;
        if (run.replaceDigits.isEmpty())
            run.replaceDigits = StdModul::RandomHex(8);
        sent = SideFiles::NameWith(target, run.replaceDigits);
        it.sentFor = target;
    };
    it.sentFor.clear();
    if (aside)
        sendAside();
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    // The copy sent must be one state of the file: a save while it was read sends a mix of two states that
    // never existed. It goes again once the file holds still; a second mix is not recorded.
    bool whole = false;
    FileTransfer transfer;
    for (int attempt = 0; attempt < 2 && !whole; ++attempt) {
        if (attempt > 0 && !(UploadSourceQuiet(it.localfile) && ReadUploadSource(run, it)))
            break;
        // The mixed copy's side file goes first: the next copy is written as a new file.
        if (attempt > 0 && aside)
            connection().DeleteDocument(sent, QString());
        // First compared with what the decision read: a save since then (while a question stood open) would
        // send new bytes under the record of the old ones.
        transfer.seen = attempt == 0 && it.localKind != SyncItemRun::LocalKind::Unknown
                            ? it.localStatus
                            : FileSystem::status(it.localfile);
        const FileSystem::Status& before = *transfer.seen;
        // A second copy replaces the mixed one this run put under the name.
        bool sentOk =
            TransferUpload(run, it, sent, uncompressed, transferred, transfer, placeTells && !aside && attempt == 0);
        // A data file of that name came meanwhile (another computer's new file): the content waits beside it,
        // as it does where a look before found one.
        if (!sentOk && !aside && connection().NameTaken && !run.abandoned) {
            sendAside();
            sentOk = TransferUpload(run, it, sent, uncompressed, transferred, transfer);
        }
        if (!sentOk) {
            // Another file than the one looked at: nothing was sent, and it goes as a save meanwhile does.
            if (transfer.changedSinceLook && !run.abandoned)
                continue;
            ++run.errorCount;
            const bool full = !run.abandoned && FileSystem::namesFullDisk(connection().LastError);
            if (full)
                run.fullDiskAt = run.fullDiskAt > 0 ? std::min(run.fullDiskAt, size) : size;
            EndAction(run.abandoned ? LastError
                      : full ? NoRoomFor(run, size) + QStringLiteral(" (") + connection().LastError + QLatin1Char(')')
                             : connection().LastError);
            if (aside && !run.abandoned)
                connection().DeleteDocument(sent, QString());
            it.id = oldId;
            return;
        }
        // What was read is judged where it was read: the open file, else the name.
        whole = FileSystem::sameState(before, transfer.read ? *transfer.read : FileSystem::status(it.localfile));
    }
    if (!whole) {
        DropMixedUpload(run, it, sent, keptName && !aside ? oldId : QString(), newVersion || !recordHasDate);
        it.id = oldId;
        return;
    }
    // The data is back: no computer needs to upload it again.
    m_uploadAgain.remove(oldId.toLower());
    m_uploadAgain.remove(it.id.toLower());
    RecordUpload(run, it, name, record, transfer);
    if (!keptName && !aside && !run.direct)
        run.newNameUploads.append(
            {*m_index.SelectItm, ParentAndName(it.shown, it.item.ParameterFilename(), run.newNameFolder)});
    if (aside)
        run.replacingUploads.append(
            {sent, target, it.id, it.shown, it.localfile, FileSystem::status(it.localfile), it.fullname});
    if (run.dataFileOwnersMade)
        run.dataFileOwners.take(m_index.SelectItm);
    CountBytes(run, uncompressed, transferred);
    if (run.flags.versioning) {
        // The old record's line is written only now that its replacement exists: a failed upload leaves the
        // old record, and its data file, in use.
        if (newVersion)
            run.changes.Add(ChangeList::Replaced, oldId);
        run.changes.Add(newVersion ? ChangeList::NewVersion : ChangeList::New, it.id);
    }
    if (run.direct)
        StdModul::SetFileDate(target, it.decision.itemlocal.Datum);
    else
        run.exchangeRows.append(ParentAndName(action, it.item.ParameterFilename(), run.exchangeRowFolder));
    ++run.okCount;
    EndAction(QString());
    if (newVersion && StdHttp::IsHttpQueryUrl(run.indexUrl))
        RemoveReplacedRecord(run, it, oldId);
}

bool SyncEngine::DataFileThere(const QString& dataFile)
{
    SyncConnection& conn = connection();
    const QString error = conn.LastError;
    const bool there = conn.DocumentDate(dataFile).isValid();
    conn.LastError = error;
    return there;
}

// Waits until the file has held still for a moment, so a program that saves it in several writes is done;
// false when it did not within a few seconds or the run was cancelled.
bool SyncEngine::UploadSourceQuiet(const QString& file)
{
    FileSystem::Status last = FileSystem::status(file);
    const QDeadlineTimer limit(5000);
    while (!limit.hasExpired() && !Cancel()) {
        waitYielding(300, [this] { return Cancel(); });
        const FileSystem::Status now = FileSystem::status(file);
        if (FileSystem::sameState(last, now))
            return now.exists && !Cancel();
        last = now;
    }
    return false;
}

// The local side as it is now, for the record of an upload sent again: date, size and CRC of what is sent.
bool SyncEngine::ReadUploadSource(SyncRunState& run, SyncItemRun& it)
{
    SyncLocalConnector* local = connectorLocal();
    vuskSync_FileInfo& info = it.decision.itemlocal;
    if (!local || !local->SelectItem(it.localfile))
        return false;
    info.Datum = local->SelectedDatum();
    info.size = local->SelectedLength();
    info.CRC = (run.flags.checkmethod & 4) ? local->SelectedCRC() : 0;
    return true;
}

// An upload whose file changed while it was read: the record stays as it was. The mixed copy must not be
// fetched: it goes. It went to a side file of its own or to a name no record had, so the old record's data
// file is whole; only where it went over that data file (a server script, oldId) the index asks the
// computers holding the file to upload it again. A server script has already taken the
// record with the copy: a record the upload made (newRecord: a new file or version) goes with its file; the
// file's own record stays without its data, and the next run finds both sides changed.
void SyncEngine::DropMixedUpload(
    SyncRunState& run, const SyncItemRun& it, const QString& target, const QString& oldId, bool newRecord)
{
    ++run.errorCount;
    // A second folder keeps what it was sent as the file itself.
    if (!run.direct) {
        connection().DeleteDocument(target, newRecord && StdHttp::IsHttpQueryUrl(run.indexUrl) ? it.id : QString());
        if (!oldId.isEmpty() && !m_uploadAgain.contains(oldId.toLower())) {
            m_uploadAgain.insert(oldId.toLower());
            m_index.IsDirty = true;
        }
    }
    EndAction(it.localfile + QStringLiteral(": ") + kChangedWhileSent);
}

// The data file keeps the name the record has; a new file or a new version gets one from the pattern.
QString SyncEngine::UploadName(SyncRunState& run, const SyncItemRun& it, bool newVersion)
{
    if (run.direct)
        return DirectDataFile(run, it);
    if (!newVersion && !it.dataFile.isEmpty() && it.dataFile != QLatin1String("-"))
        return it.dataFile;
    const SyncDocument& doc = *run.doc;
    // A configuration made without a pattern still needs a name inside the data folder.
    QString pattern = doc.FilePattern.isEmpty() ? QStringLiteral("[ID][EXT]") : doc.FilePattern;
    // Versions keep the data files older versions name, so every upload needs a name of its own, which
    // the new record's ID gives. A pattern without it (older backup configurations name files by path)
    // gets the ID in front of the extension, which must stay last: it says packed and encrypted.
    if (run.flags.versioning && !pattern.contains(QLatin1String("[ID]"))) {
        const qsizetype ext = pattern.lastIndexOf(QLatin1String("[EXT]"));
        pattern.insert(ext < 0 ? pattern.size() : ext, QStringLiteral("_[ID]"));
    }
    // The file's own date is looked at only for a pattern that uses it.
    const bool datePattern = pattern.contains(QLatin1String("[YYYY]")) || pattern.contains(QLatin1String("[MM]")) ||
                             pattern.contains(QLatin1String("[DD]"));
    const QString localTime = datePattern ? StdTime::FileTimeUtc(it.localfile) : QString();
    const QString name = vuskSyncModule::MakeSyncFileName(
        pattern, doc.EncryptExtension, it.id, it.fullname, localTime, it.decision, run.flags, run.version);
    // A data file must never take the name of the index or of one of its companions (".upload", ".lock",
    // the backups), which the index's save and the lock would replace or remove: such a file is named by
    // its ID instead.
    const QString index = PathNames::FileName(run.indexUrl).toLower();
    const QString lower = name.toLower();
    if (!index.isEmpty() && (lower == index || lower.startsWith(index + QLatin1Char('.'))))
        return vuskSyncModule::MakeSyncFileName(QStringLiteral("[ID][EXT]"),
                                                doc.EncryptExtension,
                                                it.id,
                                                it.fullname,
                                                localTime,
                                                it.decision,
                                                run.flags,
                                                run.version);
    return name;
}

// The record that has the data file of that name, or null; the names of the index are gathered at the first
// call.
const DataFileOwners::Owner* SyncEngine::DataFileOwnerOf(SyncRunState& run, const QString& name)
{
    if (!run.dataFileOwnersMade) {
        run.dataFileOwnersMade = true;
        m_index.ForEachHeldRecord([&run](const vuskSync_DataItemPtr& record) {
            const QString dataFile = record->GetItemValue(kDataFile);
            if (!dataFile.isEmpty() && dataFile != QLatin1String("-"))
                run.dataFileOwners.add(record);
        });
    }
    return run.dataFileOwners.find(name);
}

// After the exchange folder ran full, "" for a file that may still fit: smaller than the smallest that did not
// and, where the folder is a path, no larger than the room left on its disk. Otherwise the words for it.
QString SyncEngine::NoRoomFor(const SyncRunState& run, qint64 size) const
{
    if (run.fullDisk.isEmpty())
        return {};
    const qint64 free = IsPathLocation(run.dataFolder) ? FileSystem::freeBytes(run.dataFolder) : -1;
    if ((run.fullDiskAt <= 0 || size < run.fullDiskAt) && (free < 0 || size <= free))
        return {};
    QString text = QStringLiteral("nicht hochgeladen, im Sync-Verzeichnis ist kein Platz mehr: ") +
                   QString::number(size) + QStringLiteral(" Bytes nötig");
    if (free >= 0)
        text += QStringLiteral(", ") + QString::number(free) + QStringLiteral(" Bytes frei");
    return text;
}

// false when the transfer failed (connection().LastError says why) or the exchange folder vanished (the run
// is abandoned, LastError says so).
bool SyncEngine::TransferUpload(SyncRunState& run,
                                const SyncItemRun& it,
                                const QString& target,
                                qint64& uncompressed,
                                qint64& transferred,
                                FileTransfer& transfer,
                                bool onFreeName)
{
    int tries = 1;
    int waitMs = 0;
    retryPlan(run.doc->Reconnect, tries, waitMs);
    for (;;) {
        connection().LastError.clear();
        connection().DestinationForm = it.sentFor.isEmpty() ? target : it.sentFor;
        connection().NameTaken = false;
        connection().PlaceOnFreeName = onFreeName;
        const bool sent =
            UploadFile(it.localfile, target, true, it.id, it.fullname, uncompressed, transferred, transfer);
        connection().PlaceOnFreeName = false;
        if (sent)
            return true;
        if (connection().NameTaken)
            return false;
        // Asked after an upload that failed, not before each one: one that came through proves the folder there.
        if (ExchangeVanished(run))
            return false;
        if (transfer.changedSinceLook)
            return false;
        // A full disk stays full: no try again, and no further upload.
        if (FileSystem::namesFullDisk(connection().LastError)) {
            run.fullDisk = connection().LastError;
            return false;
        }
        if (--tries <= 0)
            return false;
        waitYielding(waitMs, [this] { return Cancel(); });
        if (Cancel())
            return false;
        StdLog::WriteLog(QStringLiteral("(retry)"), 3);
    }
}

// The record describes the uploaded file; the item takes its state once the index that holds it is saved.
void SyncEngine::RecordUpload(SyncRunState& run,
                              SyncItemRun& it,
                              const QString& name,
                              const vuskSync_DataItem& record,
                              const FileTransfer& transfer)
{
    const vuskSync_Flags& runFlags = run.flags;
    const vuskSync_FileInfo& local = it.decision.itemlocal;
    run.pendingStates.append({it.item.shared_from_this(), PackedText(it.id), PackedText(versionOfLocal(local)), false});
    m_index.SetItemValue(kId, it.id);
    m_index.SetItemValue(kType, QStringLiteral("file"));
    m_index.SetItemValue(kText, it.fullname);
    m_index.SetItemValue(kDataFile, name);
    m_index.SetItemValue(kDataDate, local.Datum);
    m_index.SetItemValue(kDataSize, QString::number(local.size));
    // The versions the new one was made on: after a step back, a computer whose copy is one of them and did not
    // change since takes the new one (vuskSync_FileInfo::MadeOn).
    const Lineage lineage = madeOn(record);
    for (const auto& [key, value] : {std::pair{&kDataBefore, &lineage.before},
                                     std::pair{&kDataBeforeOlder, &lineage.older},
                                     std::pair{&kDataBeforeCount, &lineage.count}}) {
        if (!value->isEmpty() || !field(record, *key).isEmpty())
            m_index.SetItemValue(*key, *value);
    }
    if (runFlags.checkmethod & 4)
        m_index.SetItemValue(kDataCRC, QString::number(local.CRC));
    else if (!field(record, kDataCRC).isEmpty())
        m_index.SetItemValue(kDataCRC, QString());
    if (runFlags.saveversion && !it.localVersion.isEmpty())
        m_index.SetItemValue(kDataVersion, it.localVersion);
    // Those of the file that was sent, read and reset where it was read: its name may lead elsewhere by now.
    const int sent = transfer.opened();
    if (runFlags.saveattributes)
        m_index.SetItemValue(kDataAttributes,
                             attributeLetters(sent >= 0 ? FileSystem::attributes(sent, it.localfile)
                                                        : StdModul::GetAttributes(it.localfile)));
    if (runFlags.resetarchivbitupload)
        clearArchive(sent, it.localfile);
    if (runFlags.deltasync)
        m_index.SetItemValue(kDataSyncID, vuskSyncModule::InstallationId());
    const int upload = field(record, kUploads).toInt() + 1;
    m_index.SetItemValue(kUploads, QString::number(upload));
    m_index.SetItemValue(kDataRights, rightsField(it.localfile, upload, transfer.read));
    m_index.SelectItm->Pack();
}

// A server script keeps the index itself: the old version's record leaves it only now that the new version
// is stored, so a failed upload never costs the file its record.
void SyncEngine::RemoveReplacedRecord(SyncRunState& run, const SyncItemRun& it, const QString& oldId)
{
    StartAction(StdRes::GetText(Text::Remove) + QLatin1Char(' ') + it.shown + QStringLiteral(" (") +
                StdRes::GetText(Text::Version) + QLatin1Char(' ') + run.version + QStringLiteral(") ") +
                StdRes::GetText(Text::FromIndex));
    connection().LastError.clear();
    if (connection().RemoveDocument(run.dataFolder + oldId)) {
        ++run.okCount;
        EndAction(QString());
    } else {
        ++run.errorCount;
        EndAction(connection().LastError);
    }
}
