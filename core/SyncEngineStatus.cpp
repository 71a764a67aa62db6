// The decision for one item of a run: its three states, the question, the difference program.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdModulText.h"
#include "core/PathNames.h"
#include "core/ScopedTempFile.h"
#include "core/SyncDifferenceProgram.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

namespace {

// Compares two files block by block without loading either whole. A file that cannot be opened or
// read counts as different, so a failure never passes for equal content.
bool sameBytes(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    // Different lengths settle the answer here, before any content is read.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    // Blocks of 1 MiB bound the memory used: two files of 2.5 MiB take three rounds, the last with
    // half a block.
    constexpr qint64 block = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray left = a.read(block);
        // An empty block before the end means the read failed; leaving here also keeps the loop
        // from turning forever.
        if (left.isEmpty() || left != b.read(block))
            return false;
    }
    // The second file must be at its end too, in case it grew after the sizes were compared.
    return b.atEnd();
}

} // namespace

// Gathers the local, last synchronized and exchange states of one item and leaves the choice to
// DecideItemStatus. Content is compared or fetched only if that call uses the callbacks prepared
// here. The result comes back in decision.
void SyncEngine::SetStatus(const QString& caption,
                           vuskSync_Action& decision,
                           vuskSync_Item& item,
                           const QString& datafile,
                           const vuskSync_DataItem& record,
                           const QString& localfile,
                           vuskSync_Flags& flgs)
{
    vuskSync_FileInfo local;
    local.filename = localfile;
    const vuskSync_FileInfo lastsync = vuskSyncModule::LastSyncInfo(item, Settings.IsDirectSync());
    vuskSync_FileInfo exchange = vuskSyncModule::ExchangeInfo(Settings.SyncFolder, datafile, &record);
    // The ID is looked up in lower case, so m_uploadAgain has to hold its IDs in lower case as
    // well.
    exchange.Lost = !m_uploadAgain.isEmpty() && m_uploadAgain.contains(lastsync.id.toLower());

    // The exchange copy for the difference program is fetched like any download, from the data folder.
    SyncDifferenceProgram viewer(
        DiffPgm,
        m_index,
        [this, &record](
            const QString& target, const QString& dataFile, const QString& name, const QString& date, QString& error) {
            QString when = date;
            qint64 uncompressed = 0;
            qint64 transferred = 0;
            // The connection is shared by the transfers, so the expected size is set before each
            // one; otherwise that of an earlier item would still stand.
            connection().ExpectedSize = vuskSyncModule::RecordedSize(record.GetItemValue(QStringLiteral("DataSize")));
            FileTransfer transfer;
            transfer.fetchRights = vuskSyncModule::RecordedRights(record.GetItemValue(QStringLiteral("DataRights")),
                                                                  record.GetItemValue(QStringLiteral("Uploads")));
            const bool ok = SyncDownload(target,
                                         vuskSyncModule::IndexFolder(folder()) + dataFile,
                                         name,
                                         when,
                                         true,
                                         uncompressed,
                                         transferred,
                                         0,
                                         QString(),
                                         transfer);
            error = ok ? QString() : connection().LastError;
            return ok;
        });

    flgs.localDates = localDatesOf(localfile);
    // The callback holds datafile and record by reference and is valid only while this call runs.
    flgs.sameContent = [this, &datafile, &record](const vuskSync_FileInfo& now, const vuskSync_FileInfo& copy) {
        return SameContent(now, copy, datafile, record);
    };
    flgs.contentAtHand = exchangeIsPath();
    // The caller's flags outlive this call. The guard removes the callback on every way out, so
    // that no later use reaches references that are gone.
    const auto noCompare = qScopeGuard([&flgs] { flgs.sameContent = nullptr; });

    SyncLocalConnector* connector = connectorLocal();
    Q_ASSERT(connector);
    // The question's "always" answer rewrites the configuration's flags.
    QString configflags = Settings.flags;
    const bool decided = vuskSyncModule::DecideItemStatus(
        caption, decision, local, lastsync, exchange, flgs, configflags, *connector, DiffPgm, viewer, m_statistics);
    Settings.flags = configflags;
    // Without a decision the whole run is cancelled, not just this item; changed flags have been
    // taken over by then.
    if (!decided)
        setCancel(true);
}

// The location is judged again only when the exchange folder differs from the one judged last.
bool SyncEngine::exchangeIsPath()
{
    if (m_exchangeJudged != Settings.SyncFolder) {
        m_exchangeJudged = Settings.SyncFolder;
        m_exchangeIsPath = IsPathLocation(Settings.SyncFolder);
    }
    return m_exchangeIsPath;
}

// Remembers one folder only: files in the order a, a, b cost two lookups, a, b, a three. A
// location that does not begin with a slash gets the default value without a lookup.
FileSystem::DateKeeping SyncEngine::localDatesOf(const QString& localfile)
{
    // Looked up once per folder: the files of a folder come one after another.
    const QString folder = PathNames::ParentPath(localfile);
    if (folder != m_datesFolder) {
        m_datesFolder = folder;
        m_folderDates =
            localfile.startsWith(QLatin1Char('/')) ? FileSystem::dateKeeping(folder) : FileSystem::DateKeeping();
    }
    return m_folderDates;
}

// Tries the checksums first and fetches the exchange copy only when they cannot answer. Any
// failure on the way returns false, so content that could not be compared counts as different.
bool SyncEngine::SameContent(const vuskSync_FileInfo& local,
                             const vuskSync_FileInfo& exchange,
                             const QString& datafile,
                             const vuskSync_DataItem& record)
{
    // A checksum of 0 means unknown: with 0 on either side the bytes have to be compared.
    if (exchange.CRC != 0 && local.CRC != 0)
        return local.CRC == exchange.CRC;
    if (datafile.isEmpty() || datafile == QLatin1String("-") || vuskSyncModule::DataFileInside(datafile).isEmpty())
        return false;
    // A connector's item is compared as an upload would read it; the form it is written in follows the name's
    // ending.
    QString mine = local.filename;
    // Declared outside the block because mine still names this file at the final comparison.
    ScopedTempFile exported;
    if (!IsPathLocation(local.filename)) {
        SyncLocalConnector* connector = connectorLocal();
        const QString name = PathNames::FileName(local.filename);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The ending runs from the last dot: "a.tar.gz" gives ".gz", a name without a dot gives
        // none.
        exported.reset(vuskSyncModule::NewTempFile(QString(), dot < 0 ? QString() : name.mid(dot)));
        if (!connector || !connector->GetItem(local.filename, exported.path()))
            return false;
        mine = exported.path();
    }
    const ScopedTempFile copy(vuskSyncModule::NewTempFile(QString(), QStringLiteral(".cmp")));
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    connection().ExpectedSize = vuskSyncModule::RecordedSize(record.GetItemValue(QStringLiteral("DataSize")));
    // Unpacked as a download of the local file would be, into a side file that is there already.
    QFile side(copy.path());
    // Opening for writing creates the file; it is closed again before the fetch fills it.
    if (!side.open(QIODevice::WriteOnly))
        return false;
    side.close();
    // The copy's own name ends in .cmp and says nothing about the local file's form, so the
    // connection is told the real name before the fetch.
    connection().DestinationForm = local.filename;
    if (!FetchDataFile(vuskSyncModule::IndexFolder(folder()) + datafile,
                       copy.path(),
                       PathNames::FileName(local.filename),
                       true,
                       uncompressed,
                       transferred))
        return false;
    return sameBytes(mine, copy.path());
}

// Works out an item's state for display. It needs flags without execute, which only debug builds
// check, and sets up no content comparison, unlike SetStatus.
void SyncEngine::ShowStatus(vuskSync_Action& decision,
                            const vuskSync_Item& item,
                            const QString& datafile,
                            const QString& localfile,
                            vuskSync_Flags& flgs,
                            SyncLocalConnector* localConnector)
{
    Q_ASSERT(!flgs.execute);
    vuskSync_FileInfo local;
    local.filename = localfile;
    const vuskSync_FileInfo lastsync = vuskSyncModule::LastSyncInfo(item, Settings.IsDirectSync());
    const vuskSync_FileInfo exchange = vuskSyncModule::ExchangeInfo(Settings.SyncFolder, datafile, item.SyncData.get());
    SyncLocalConnector* connector = localConnector ? localConnector : connectorLocal();
    Q_ASSERT(connector);
    flgs.localDates = localDatesOf(localfile);
    // Without execute nothing is asked, so neither the flags' text nor a difference program is needed.
    QString configflags;
    decision.SetActionStatus(QString(), local, lastsync, exchange, flgs, configflags, *connector, QString(), false);
}

// Event handlers can run inside this call, so callers must expect state to have changed when it
// returns.
void SyncEngine::yieldToWindow()
{
    // A pass through the event loop costs more than a file with nothing to do: the window gets one every
    // few milliseconds, which keeps it as responsive as one per file.
    static QElapsedTimer since;
    // The timer is invalid on the first call, which therefore goes straight to the event loop.
    if (since.isValid() && since.elapsed() < 10)
        return;
    QCoreApplication::processEvents();
    // Started after the events are handled: if they took 50 ms, the next pass still waits a full
    // 10 ms.
    since.start();
}
