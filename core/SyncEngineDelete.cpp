// Removing things outside a run: one item's local file and data file, or everything an exchange folder
// holds.
//
// Order that protects data: an index never names a data file that is gone. A data file is deleted only
// after the index without its record has been saved (one item), or after every index that names it has
// been deleted (the whole folder). A stop half-way leaves at worst files no index names, which the
// cross-check finds; never records whose data vanished, which other computers would read as deletions.
#include "core/SyncEngine.h"

#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"

#include <QCryptographicHash>
#include <QSet>

#include <utility>

namespace {

const QString kDataFile = QStringLiteral("DataFile");
const QString kType = QStringLiteral("Type");
const QString kId = QStringLiteral("ID");
const QString kText = QStringLiteral("Text");
// The record a wipe of the folder leaves, and the configurations that started afresh since.
const QString kWipeType = QStringLiteral("wipe");
const QString kStartedAfresh = QStringLiteral("DataStarted");

// The name of a version's index: its old-index name, for the newest version the live index it becomes.
QString versionIndexName(const QString& dataFile, bool newest)
{
    if (!newest)
        return dataFile;
    const qsizetype dot = dataFile.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? dataFile : dataFile.left(dot);
}

// This configuration on this installation, as the wipe's mark names the ones that started afresh: a
// configuration opened from another file, or on another installation, counts as another.
QString afreshName(const SyncDocument& doc)
{
    const QByteArray who = (vuskSyncModule::InstallationId() + QLatin1Char('|') + doc.filename()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

bool SyncEngine::DeleteItem(vuskSync_Item& itm, bool deletelocal, bool deletesync)
{
    if (itm.Key.left(4) == QLatin1String("Path"))
        return false;
    if (deletelocal) {
        const QString file = Settings.ExtendFile(itm.FullFilename(), true);
        // Only the one existing file: a name with "*" or "?" must never delete other files by pattern.
        if (!file.isEmpty() && StdModul::FileExists(file))
            StdModul::DeleteFile(file);
    }
    if (deletesync)
        DropRecord(itm);
    return false;
}

void SyncEngine::DeleteItemInSyncFolder(vuskSync_Item& itm)
{
    DeleteItemInSyncFolder(QList<vuskSync_Item*>{&itm});
}

void SyncEngine::DeleteItemInSyncFolder(const QList<vuskSync_Item*>& items)
{
    const SyncDocument::NoteHold heldNote;
    QStringList dropped;
    for (vuskSync_Item* itm : items) {
        if (!itm || !DropRecord(*itm))
            continue;
        // Only the exchange folder's copy goes. This computer keeps its file, which no longer counts as
        // synchronised, and the index asks the other computers to keep theirs: they upload it again instead
        // of reading the missing record as a deletion.
        itm->SetParameterVersion(QString());
        // Noted at once: a configuration not saved before the next run would otherwise take the old state
        // back from the note of earlier runs and read the missing record as a deletion.
        Settings.NoteState(*itm, false);
        dropped << itm->ParameterID().toLower();
    }
    if (dropped.isEmpty())
        return;
    // The mark lives in one record found by a pass over the index: read and written once for all items.
    SyncIndexMark mark = SyncIndexMark::Read(m_index);
    for (const QString& id : std::as_const(dropped))
        mark.uploadAgain.insert(id);
    mark.Write(m_index);
}

bool SyncEngine::DropRecord(vuskSync_Item& itm)
{
    if (!itm.HasParameterID())
        return false;
    m_index.FindItemID(itm.ParameterID());
    const bool found = m_index.SelectItm != nullptr;
    if (found) {
        const QString dataFile = m_index.GetItemValue(kDataFile);
        const QString location = vuskSyncModule::DataFileLocation(vuskSyncModule::IndexFolder(folder()), dataFile);
        if (!location.isEmpty())
            m_heldDataFiles.append({location, m_index.GetItemValue(kId), QString(), true});
        else if (!dataFile.isEmpty() && dataFile != QLatin1String("-"))
            ListWarning(StdRes::GetText(Text::InvalidDataFileInIndex) + QLatin1Char(' ') + dataFile);
        m_index.DeleteItem();
    }
    itm.SyncData.reset();
    return found;
}

void SyncEngine::DeleteDataFilesAfterSave(const QList<SyncRunState::PendingDelete>& files,
                                          const QString& dataFolder,
                                          qint32* okCount,
                                          qint32* errorCount)
{
    if (files.isEmpty())
        return;
    QSet<QString> named;
    QSet<QString> ids;
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString location = vuskSyncModule::DataFileLocation(dataFolder, m_index.EnumValue(kDataFile));
        if (location.isEmpty())
            continue;
        named.insert(location.toLower());
        ids.insert(m_index.EnumValue(kId).toLower());
    }
    const bool report = okCount && errorCount;
    for (const SyncRunState::PendingDelete& file : files) {
        if (named.contains(file.dataFile.toLower()) || ids.contains(file.id.toLower()))
            continue;
        if (report) {
            const QString word = file.counted ? vuskSyncModule::ActionLogWord(FileSyncAction::DeleteExchange)
                                              : StdRes::GetText(Text::KillSync);
            StartAction(word + QLatin1Char(' ') + file.recordName);
        }
        m_connection->LastError.clear();
        const bool ok = m_connection->DeleteDocument(file.dataFile, file.id);
        if (!report)
            continue;
        EndAction(ok ? QString() : m_connection->LastError);
        if (file.counted)
            ok ? ++*okCount : ++*errorCount;
    }
}

bool SyncEngine::DeleteAllItemsInSyncFolder()
{
    if (!ConnectLoadVersions(QString(), true, false)) {
        // A lock that was taken before the version list failed to load; the connection removes only its own.
        ReleaseFolder(folder());
        return false;
    }
    const QString target = folder();
    const QString dataFolder = vuskSyncModule::IndexFolder(target);

    // 1. Read every index first; one that cannot be read ends the delete before anything is gone.
    QStringList documents; // indexes first, then the version list, old indexes and change lists
    QList<SyncRunState::PendingDelete> dataFiles;
    QSet<QString> seen;
    auto collectDataFiles = [&]() {
        for (qint32 position = m_index.Count(); position >= 1; --position) {
            m_index.SelectItem(position);
            if (m_index.GetItemValue(kType) != QLatin1String("file"))
                continue;
            const QString dataFile = m_index.GetItemValue(kDataFile);
            const QString location = vuskSyncModule::DataFileLocation(dataFolder, dataFile);
            if (location.isEmpty()) {
                if (!dataFile.isEmpty() && dataFile != QLatin1String("-"))
                    ListWarning(StdRes::GetText(Text::InvalidDataFileInIndex) + QLatin1Char(' ') + dataFile);
                continue;
            }
            if (!seen.contains(location.toLower())) {
                seen.insert(location.toLower());
                dataFiles.append({location, m_index.GetItemValue(kId), QString(), true});
            }
        }
    };
    auto fail = [&]() {
        // Unlocked before PrintError disconnects.
        ReleaseFolder(target);
        PrintError();
    };

    if (m_versions.Count() > 0) {
        QStringList oldIndexes;
        QString liveIndex;
        m_versions.EnumInit();
        while (m_versions.EnumNext()) {
            const QString dataFile = m_versions.EnumValue(kDataFile);
            const bool newest = m_versions.EnumEOF();
            const QString below = vuskSyncModule::DataFileInside(versionIndexName(dataFile, newest));
            if (below.isEmpty()) {
                LastError = StdRes::GetText(Text::InvalidIndexName) + QLatin1Char(' ') + dataFile;
                fail();
                return false;
            }
            if (!Load(dataFolder + below, false, QString())) {
                fail();
                return false;
            }
            collectDataFiles();
            if (newest)
                liveIndex = dataFolder + below;
            else
                oldIndexes << dataFolder + below;
            if (!vuskSyncModule::DataFileInside(dataFile).isEmpty())
                oldIndexes << dataFolder + vuskSyncModule::DataFileInside(dataFile) + QStringLiteral(".changes");
        }
        documents << liveIndex << liveIndex + QStringLiteral(".versions") << oldIndexes;
    } else {
        const QString indexUrl = SyncModuleExe::IndexUrl(target);
        if (!Load(indexUrl, false, QString())) {
            fail();
            return false;
        }
        collectDataFiles();
        documents << indexUrl;
    }

    // 2. The documents that name data files, then the data files. A data file that cannot go (a link, a
    // file mounted onto it) is named: the delete is not done while it stays.
    const auto stopped = [&]() {
        ReleaseFolder(target);
        Disconnect();
        StdModul::SetReadyCursor(true);
        return false;
    };
    if (!CommandMayWrite(target, true))
        return stopped();
    for (const QString& document : std::as_const(documents))
        m_connection->DeleteDocument(document, QString());
    QStringList left;
    for (const SyncRunState::PendingDelete& file : std::as_const(dataFiles)) {
        if (!CommandMayWrite(target, false))
            return stopped();
        m_connection->LastError.clear();
        if (m_connection->DeleteDocument(file.dataFile, file.id) ||
            m_connection->LastError == StdRes::GetText(Text::FileMissing))
            continue;
        left << file.dataFile + QStringLiteral(": ") + m_connection->LastError;
        ListError(left.last());
    }

    // The files of every computer still carry the states of records that are gone. A new index holding
    // only a mark of the wipe makes each computer's next run start afresh with its files, where the missing
    // index would stop every run (and an old backup of it would bring back records of deleted data files).
    const QString indexUrl = SyncModuleExe::IndexUrl(target);
    if (!CommandMayWrite(target, true))
        return stopped();
    for (const char* companion : {".upload", ".backup1", ".backup2", ".backup3"})
        m_connection->DeleteDocument(indexUrl + QLatin1String(companion), QString());
    m_index.Clear();
    m_index.Add(QStringLiteral("ID=") + StdModul::NewGuid() + QStringLiteral("|Type=") + kWipeType +
                QStringLiteral("|Text=") + StdModul::NowStamp());
    m_connection->LastError.clear();
    m_index.Save(*m_connection, indexUrl, true, QString());
    if (!m_connection->LastError.isEmpty()) {
        left << m_connection->LastError;
        ListError(m_connection->LastError);
    }
    LastError = left.join(u'\n');

    ReleaseFolder(target);
    Disconnect();
    StdModul::SetReadyCursor(true);
    return true;
}

bool SyncEngine::StartAfreshAfterWipe(SyncRunState& run)
{
    if (m_index.FindItem(kType, kWipeType).isEmpty())
        return false;
    const QStringList started = m_index.GetItemValue(kStartedAfresh).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (started.contains(afreshName(*run.doc)))
        return false;
    // Nothing this computer synchronised before the wipe is in the folder any more: its files are new to it.
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
        if (item->Key == QLatin1String("File") || item->Key == QLatin1String("Project")) {
            item->SetParameterID(QString());
            item->SetParameterVersion(QString());
        }
    }
    ListOk(QStringLiteral("Sync-Verzeichnis wurde geleert (") + StdModul::NormalizeDate(m_index.GetItemValue(kText)) +
           QStringLiteral("): die Dateien dieses Computers werden neu abgeglichen"));
    return true;
}

void SyncEngine::NoteStartedAfresh(const SyncRunState& run)
{
    if (!run.startedAfresh || !run.executing || run.flags.readonly || m_index.FindItem(kType, kWipeType).isEmpty())
        return;
    QStringList started = m_index.GetItemValue(kStartedAfresh).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    started << afreshName(*run.doc);
    m_index.SetItemValue(kStartedAfresh, started.join(QLatin1Char(';')));
}
