// The engine's version operations for the windows: the list of versions with their expiry marks, the
// folders and files of one version, the versions of chosen files, the restore of a version, its export,
// the copy of the live index with its data files, and a version's title and never-expires mark.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/Prompter.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncVersionExpiry.h"
#include "core/SyncVersionHistory.h"
#include "core/SyncVersionSightings.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_FileInfo.h"
#include "core/vuskSync_Flags.h"

#include <QDate>
#include <QMap>
#include <QSet>

namespace {

// The same item keys serve two lists. In m_versions, Text is a version's title and DataComment and
// DataStatus describe that version; in m_index, Text is a file's path and DataFile names its
// stored copy.
const QString kText = QStringLiteral("Text");
const QString kType = QStringLiteral("Type");
const QString kDataFile = QStringLiteral("DataFile");
const QString kDataDate = QStringLiteral("DataDate");
const QString kDataSize = QStringLiteral("DataSize");
const QString kDataComment = QStringLiteral("DataComment");
// Empty for a version that may expire; ListVersions takes any other value as the never-expires
// mark.
const QString kDataStatus = QStringLiteral("DataStatus");

// The folder of a record's file: its Text up to the last separator, without that separator.
QString recordFolder(const QString& text)
{
    return StdModul::RemoveSeparator(StdModul::ParentPath(text));
}

} // namespace

QString SyncEngine::historyLocation() const
{
    return Settings.IsUpdate() ? Settings.BackupPath : folder();
}

// An empty location stands for folder(). Callers append a version tag or a data-file name straight
// to the result, so it has to end where such a name can begin.
QString SyncEngine::historyFolder(const QString& location) const
{
    return vuskSyncModule::IndexFolder(SyncModuleExe::IndexUrl(location.isEmpty() ? folder() : location));
}

// Turns a record's data-file name into the full source of a copy. An empty result means that there
// is nothing to fetch, and both RestoreFiles and CopyDataFiles test for it before they touch the
// connection.
QString SyncEngine::historyDataFile(const QString& dataFolder, const QString& dataFile)
{
    // "-": the record's data file was removed by a delta run; there is nothing to copy or delete.
    if (dataFile.isEmpty() || dataFile == QLatin1String("-"))
        return QString();
    // A data-file name read from the exchange folder must stay inside its data-file folder.
    const QString below = vuskSyncModule::DataFileInside(dataFile);
    if (below.isEmpty()) {
        // A refused name is listed here because the caller gets the same empty string as for a
        // record without a data file, which stays silent.
        ListError(StdRes::GetText(Text::InvalidDataFileInIndex) + QLatin1Char(' ') + dataFile);
        return QString();
    }
    return dataFolder + below;
}

void SyncEngine::ListVersions()
{
    const QString location = historyLocation();
    if (!ConnectLoadVersions(location, false, false))
        return;
    // Without versions the list still gets one row, with no date or status, whose tag is the index
    // name at this location.
    if (m_versions.Count() == 0) {
        ListVersion(StdRes::GetText(Text::OneVersionOnly),
                    QString(),
                    QString(),
                    QString(),
                    SyncVersionHistory::IndexName(SyncModuleExe::IndexUrl(location)));
        Disconnect();
        return;
    }

    // The same selection as the expiry's "*", so what is shown expired is what it deletes.
    const QList<bool> expired =
        SyncVersionExpiry::SelectExpired(m_versions,
                                         Settings.BackupRetention,
                                         Settings.BackupCycles,
                                         QDate::currentDate(),
                                         SyncVersionSightings::Load(SyncModuleExe::IndexUrl(location)));
    // Positions count from 1 and the expiry list from 0, so position 1 reads expired[0]. value()
    // gives false for an index beyond the end of the list.
    for (qint32 position = 1; position <= m_versions.Count(); ++position) {
        // This call has to come before the reads below: nothing else in the loop moves m_versions
        // on to this position.
        const QString tag = SyncVersionHistory::VersionTag(m_versions, position);
        QString status;
        // The mark is tested first, so a marked version shows as never expiring whatever the
        // selection says about it.
        if (!m_versions.GetItemValue(kDataStatus).isEmpty())
            status = StdRes::GetText(Text::NeverExpires);
        else if (expired.value(position - 1))
            status = StdRes::GetText(Text::Expired);
        ListVersion(m_versions.GetItemValue(kText),
                    StdModul::NormalizeDate(m_versions.GetItemValue(kDataDate)),
                    status,
                    m_versions.GetItemValue(kDataComment),
                    tag);
    }
    Disconnect();
}

// Loads the index of one version into m_index and lists its folders. The loaded index stays in
// memory after the disconnect, and BrowseFiles reads the files of a folder from it.
void SyncEngine::BrowseVersion(const QString& idx)
{
    StdModul::SetReadyCursor(false);
    if (!ConnectAndLoad(historyFolder(historyLocation()), idx, false))
        return;
    Disconnect();

    // Sorted and unique ignoring case; the first spelling met is shown.
    QMap<QString, QString> folders;
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString verz = recordFolder(m_index.GetItemValue(kText));
        const QString key = verz.toLower();
        // The test keeps the first spelling, since insert() on a key that is there would replace
        // its value with the later one.
        if (!folders.contains(key))
            folders.insert(key, verz);
    }
    for (const QString& verz : std::as_const(folders))
        ListRestore(verz);
    StdModul::SetReadyCursor(true);
}

// Lists the files of one folder from the index already in m_index; it neither connects nor loads,
// so a call that loads the index, such as BrowseVersion, must come first.
void SyncEngine::BrowseFiles(const QString& verz, qint16 ind)
{
    // Each entry is the lower-case path, a "|" and the whole record. The path in front gives the
    // sort order, while the record behind it keeps its own spelling for the window.
    QStringList entries;
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString text = m_index.GetItemValue(kText);
        if (recordFolder(text) == verz)
            entries.append(text.toLower() + QLatin1Char('|') + m_index.EnumItem());
    }
    // The paths are already in lower case, so a plain case-sensitive sort orders them without
    // regard to case.
    entries.sort(Qt::CaseSensitive);
    QSet<QString> seen;
    for (const QString& entry : std::as_const(entries)) {
        // The key covers the record as well as the path: only records that are equal throughout,
        // ignoring case, are dropped, and two records of one path with different properties both
        // appear.
        const QString key = entry.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Cuts off the sort key: in "b.txt|X" the separator is at index 5, and mid(6) leaves "X".
        const QString record = entry.mid(entry.indexOf(QLatin1Char('|')) + 1);
        ListFolder(QStringLiteral("file"), record, StdModul::GetPropertyValue(record, kDataFile), ind);
    }
}

// Finds each named file in every version and lists the hits by file. The versions form the outer
// loop so that each index is loaded once, however many names are asked for. This replaces what
// m_index held before, so a folder view based on it needs a new load.
void SyncEngine::BrowseFileVersions(const QString& files)
{
    if (!ConnectLoadVersions(QString(), false, false))
        return;

    struct Entry
    {
        QString title;
        QString size;
        QString date;
        QString tag;
    };
    QStringList names;
    QString rest = files;
    // GetLine takes the first line off rest, which is what ends the loop; blank lines are left
    // out.
    while (!rest.isEmpty()) {
        const QString name = StdModul::GetLine(rest);
        if (!name.isEmpty())
            names.append(name);
    }
    // One list per name, at the same position as in names, filled version by version and so in
    // version order.
    QList<QList<Entry>> entries(names.size());

    const QString dataFolder = historyFolder(QString());
    for (qint32 position = 1; position <= m_versions.Count(); ++position) {
        const QString tag = SyncVersionHistory::VersionTag(m_versions, position);
        const QString title = m_versions.GetItemValue(kText);
        // A version whose index cannot be read holds nothing.
        m_index.Load(connection(), dataFolder + tag, QString());
        // FindItemText also selects the record it finds, and the size and date below are read from
        // that record. An empty result means that this version does not have the file.
        for (qsizetype n = 0; n < names.size(); ++n) {
            if (m_index.FindItemText(names.at(n)).isEmpty())
                continue;
            entries[n].append({title,
                               m_index.GetItemValue(kDataSize),
                               StdModul::NormalizeDate(m_index.GetItemValue(kDataDate)),
                               tag});
        }
    }

    for (qsizetype n = 0; n < names.size(); ++n) {
        // The name is listed even when no version has the file, so its heading then stands alone.
        ListAction(QStringLiteral("file"), names.at(n));
        // The columns are used differently from ListVersions: the size stands where the date was
        // and the date where the status was. The leading blanks set the versions off below their
        // file.
        for (const Entry& entry : std::as_const(entries.at(n)))
            ListVersion(QStringLiteral("       ") + entry.title, entry.size, entry.date, QString(), entry.tag);
    }
    Disconnect();
    StdModul::SetReadyCursor(true);
}

// Restores a whole version through Sync, with the version's index as the other side. The preview
// builds m_restoreSettings from the current settings, and the run after it uses the same object,
// so a change of the settings in between does not alter what was previewed.
void SyncEngine::Restore(const QString& idx, const QString& flgs, const QString& restorepath)
{
    Reset();
    // A restore without a preview before it (the window never does this) gets the configuration a
    // preview would build.
    if (flgs.contains(QLatin1String("preview")) || !m_restoreSettings) {
        auto restore = std::make_unique<SyncDocument>();
        // Directory numbers start at 1, so CountDir() itself is the last one.
        for (qint32 n = 1; n <= Settings.CountDir(); ++n) {
            const QString name = Settings.GetDirKey(n);
            restore->SetDir(name, Settings.GetDir(name));
        }
        // GetNext moves on before the body runs, so the root item is only the starting point and
        // is not added itself.
        vuskSync_ItemPtr item = Settings.RootItem;
        while (SyncDocument::GetNext(item))
            restore->AddItem(item->Key, item->FullFilename(), QString(), QString());
        m_restoreSettings = std::move(restore);
    }
    // Cleared before the run so that the list holds the files of this restore alone.
    m_restoredFiles.clear();
    Sync(*m_restoreSettings, historyFolder(historyLocation()) + idx, flgs, restorepath, QString());
    NoteRestored();
}

// Restores chosen files, one per line of lst in the form "data file|target|date". A file that
// fails ends its own action with an error and the loop goes on with the next line, so one bad
// entry does not stop the others.
void SyncEngine::RestoreFiles(const QString& lst)
{
    Reset();
    m_restoredFiles.clear();
    if (!Connect(folder())) {
        PrintError();
        return;
    }
    const QString dataFolder = historyFolder(QString());
    vuskSync_Flags runFlags;
    runFlags.setFlags(Settings.flags);
    NoteSynchronisedStates(SyncModuleExe::IndexUrl(folder()));
    SyncLocalConnector* local = connectorLocal();

    QString rest = lst;
    while (!rest.isEmpty()) {
        QString line = StdModul::GetLine(rest);
        if (line.isEmpty())
            continue;
        // Each GetToken takes its part off the front of line, so the order of the calls matters:
        // after two of them only the date is left.
        const QString dataFile = StdModul::GetToken(line, QStringLiteral("|"));
        const QString target = StdModul::GetToken(line, QStringLiteral("|"));
        QString date = line;
        // Every way out of this pass below ends the action once, with an empty text for success or
        // with the reason for the failure.
        StartAction(target);
        const QString source = historyDataFile(dataFolder, dataFile);
        if (source.isEmpty() || target.isEmpty()) {
            EndAction(StdRes::GetText(Text::NotFound) + QStringLiteral(": ") + dataFile);
            continue;
        }
        // A file there that changed since the last synchronisation is moved aside, not replaced.
        if (IsPathLocation(target) && local && local->SelectItem(target)) {
            // SelectItem has just selected the file at the target, and its date and length
            // describe that selection, so they are read before anything else can select another
            // item.
            vuskSync_FileInfo there;
            there.Exists = true;
            there.Datum = local->SelectedDatum();
            there.size = local->SelectedLength();
            if (ChangedSinceSync(target, there, runFlags.checkmethod)) {
                const QString error = MoveLocalWorkAside(target);
                // If the changed file cannot be moved aside, this entry is given up, because the
                // download would replace the local work.
                if (!error.isEmpty()) {
                    EndAction(error);
                    continue;
                }
            }
        }
        if (IsPathLocation(target))
            StdModul::MakePath(StdModul::ParentPath(target));
        // The fetch goes to a "~" file first; the local file is replaced only by a complete copy, by the
        // delete mode, and gets its date only then.
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        // The list names no rights: the restored file is the user's alone unless the data file says more.
        FileTransfer transfer;
        transfer.fetchRights = -1;
        if (SyncDownload(target,
                         source,
                         QString(),
                         date,
                         true,
                         uncompressed,
                         compressed,
                         runFlags.deleteflag,
                         Settings.DeleteFolder,
                         transfer)) {
            // Only completed downloads are entered here; a skipped or failed target stays out of
            // the list.
            m_restoredFiles << target;
            EndAction(QString());
        } else {
            EndAction(connection().LastError);
        }
    }
    Disconnect();
    NoteRestored();
}

// Writes one version to a local folder: first its data files, then its index as index.dat beside
// them. The connection stays open until the files are copied, since CopyDataFiles fetches through
// it.
void SyncEngine::Export(const QString& idx, const QString& pfd)
{
    StdModul::SetReadyCursor(false);
    const QString dataFolder = historyFolder(QString());
    if (!ConnectAndLoad(dataFolder, idx, false)) {
        StdModul::SetReadyCursor(true);
        Prompter::MsgBox(LastError);
        return;
    }
    StdModul::MakePath(pfd);
    CopyDataFiles(dataFolder, pfd);

    const QString indexFile = StdModul::AddSeparator(pfd) + QStringLiteral("index.dat");
    if (m_index.SaveFile(indexFile))
        ListOk(indexFile);
    else
        ListError(StdRes::GetText(Text::SaveFailedTo) + QStringLiteral(": ") + indexFile);
    Disconnect();
    StdModul::SetReadyCursor(true);
}

// Saves the live index, addressed by the two empty arguments, under the chosen file name and on
// request copies its data files into the same folder.
void SyncEngine::SaveDatafile(const QString& file)
{
    StdModul::SetReadyCursor(false);
    if (!ConnectAndLoad(QString(), QString(), false)) {
        StdModul::SetReadyCursor(true);
        Prompter::MsgBox(LastError);
        return;
    }
    if (!m_index.SaveFile(file))
        ListError(StdRes::GetText(Text::SaveFailedTo) + QStringLiteral(": ") + file);
    // The question comes before the disconnect because a Yes still needs the connection for the
    // copies.
    const Prompter::Answer answer = Prompter::MsgBox(StdRes::GetText(Text::SaveFiles),
                                                     Prompter::Buttons::YesNo,
                                                     Prompter::Icon::Question,
                                                     StdRes::GetText(Text::SaveDataFile),
                                                     2);
    if (answer == Prompter::Answer::Yes)
        CopyDataFiles(historyFolder(QString()), StdModul::ParentPath(file));
    Disconnect();
    StdModul::SetReadyCursor(true);
}

// Copies the data file of each file record in m_index to the same relative name below
// targetFolder. The caller must have loaded the index and left the connection open. A failed copy
// is listed and the loop goes on.
void SyncEngine::CopyDataFiles(const QString& dataFolder, const QString& targetFolder)
{
    SyncConnection& conn = connection();
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        if (m_index.GetItemValue(kType) != QLatin1String("file"))
            continue;
        const QString dataFile = m_index.GetItemValue(kDataFile);
        const QString date = StdModul::NormalizeDate(m_index.GetItemValue(kDataDate));
        const QString source = historyDataFile(dataFolder, dataFile);
        const QString target = StdModul::LocalPathBelow(targetFolder, dataFile);
        // The name is checked for both sides: historyDataFile gives no source for a removed or
        // refused data file, and LocalPathBelow decides on the place below the target folder.
        // Either one empty skips the record.
        if (source.isEmpty() || target.isEmpty())
            continue;
        // The copy keeps the data file's name and so its form, compressed or encrypted as stored.
        StdModul::MakePath(StdModul::ParentPath(target));
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        conn.DestinationForm = target;
        if (conn.CopyDocument(source,
                              target,
                              QString(),
                              false,
                              QString(),
                              QString(),
                              Settings.EncryptExtension,
                              uncompressed,
                              compressed)) {
            // The date comes from the index record and is set only once the copy is complete.
            StdModul::SetFileDate(target, date);
            ListOk(target);
        } else {
            ListError(target + QStringLiteral(": ") + conn.LastError);
        }
    }
}

// Loads the list for writing, which is why every way out after the load ends in a call that also
// releases the folder. With no versions it returns true, as the user has already been told by
// then.
bool SyncEngine::VersionSetTitle(const QString& idx, const QString& txt)
{
    if (!ConnectLoadVersions(QString(), true, false))
        return false;
    if (m_versions.Count() == 0) {
        noVersionsMessage(StdRes::GetText(Text::ChangeName));
        return true;
    }
    // SetItemValue acts on the selected item, so the version has to be selected first.
    SyncVersionHistory::SelectVersion(m_versions, idx);
    m_versions.SetItemValue(kText, txt);
    return SaveUnlockDisconnectVersions(QString());
}

bool SyncEngine::VersionSetExpiration(const QString& idlist, bool expiresnever)
{
    if (!ConnectLoadVersions(QString(), true, false))
        return false;
    if (m_versions.Count() == 0) {
        noVersionsMessage(StdRes::GetText(Text::NeverExpiresTitle));
        return true;
    }
    // An empty status takes the mark away, so one method both sets and clears it.
    const QString status = expiresnever ? QStringLiteral("expiresnever") : QString();
    // "a,b," splits into "a", "b" and an empty entry. All the marks are set in memory and the list
    // is saved once after the loop.
    for (const QString& tag : idlist.split(QLatin1Char(','))) {
        // An empty entry (a trailing ",") would address the newest version.
        if (tag.isEmpty())
            continue;
        SyncVersionHistory::SelectVersion(m_versions, tag);
        m_versions.SetItemValue(kDataStatus, status);
    }
    return SaveUnlockDisconnectVersions(QString());
}

// Ends a change that found no versions: it tells the user, then releases the folder and
// disconnects without saving, so its callers can return at once.
void SyncEngine::noVersionsMessage(const QString& title)
{
    Prompter::MsgBox(StdRes::GetText(Text::NoVersioning) + QLatin1Char('!'),
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Information,
                     title);
    ReleaseFolder(folder());
    Disconnect();
}
