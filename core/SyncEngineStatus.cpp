// The decision for one item of a run: its three states, the question, the difference program.
#include "core/SyncEngine.h"

#include "base/StdModulText.h"
#include "core/SyncDifferenceProgram.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    exchange.Lost = !m_uploadAgain.isEmpty() && m_uploadAgain.contains(lastsync.id.toLower());

    // The exchange copy for the difference program is fetched like any download, from the data folder.
    SyncDifferenceProgram viewer(
        DiffPgm,
        m_index,
        [this, &record](
            const QString& target, const QString& dataFile, const QString& name, const QString& date, QString& error) {
            QString when = date;
            qint32 uncompressed = 0;
            qint32 transferred = 0;
            connection().ExpectedSize = vuskSyncModule::RecordedSize(record.GetItemValue(QStringLiteral("DataSize")));
            const bool ok = SyncDownload(target,
                                         vuskSyncModule::IndexFolder(folder()) + dataFile,
                                         name,
                                         when,
                                         true,
                                         uncompressed,
                                         transferred,
                                         0,
                                         QString());
            error = ok ? QString() : connection().LastError;
            return ok;
        });

    SyncLocalConnector* connector = connectorLocal();
    Q_ASSERT(connector);
    // The question's "always" answer rewrites the configuration's flags.
    QString configflags = Settings.flags;
    const bool decided = vuskSyncModule::DecideItemStatus(
        caption, decision, local, lastsync, exchange, flgs, configflags, *connector, DiffPgm, viewer, m_statistics);
    Settings.flags = configflags;
    if (!decided)
        setCancel(true);
}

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
    // Without execute nothing is asked, so neither the flags' text nor a difference program is needed.
    QString configflags;
    decision.SetActionStatus(QString(), local, lastsync, exchange, flgs, configflags, *connector, QString(), false);
}

void SyncEngine::yieldToWindow()
{
    // A pass through the event loop costs more than a file with nothing to do: the window gets one every
    // few milliseconds, which keeps it as responsive as one per file.
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < 10)
        return;
    QCoreApplication::processEvents();
    since.start();
}
