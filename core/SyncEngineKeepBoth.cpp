// Where neither of two versions of a file is known to be made on the other, no answer puts one in the
// other's place without keeping it: the version replaced stays beside the file under its dated name (the name
// a replaced file gets in the recycle bin), a new file that travels to every computer as any other, and the
// run says where.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdModulDates.h"
#include "base/StdTime.h"
#include "core/PathNames.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Action.h"

#include <QFile>

namespace {

// A copy kept by an earlier run that stopped before its action: the same version by date and size.
bool keptBefore(const QString& dated, qint64 size, const QString& date)
{
    const FileSystem::Status there = FileSystem::status(dated);
    return there.exists && !there.folder && there.size == size && StdModul::GetFileDate(dated) == date;
}

} // namespace

bool SyncEngine::KeepReplacedVersion(SyncRunState& run, SyncItemRun& it)
{
    const bool upload = it.action == FileSyncAction::Upload;
    // A download the user sent to another file replaces nothing.
    const bool replacesHere =
        upload || (it.action == FileSyncAction::Download &&
                   (it.decision.targetfilename.isEmpty() || it.decision.targetfilename == it.localfile));
    if (!it.decision.unordered || !it.isFile || !replacesHere || !it.decision.itemlocal.Exists)
        return true;
    const auto failed = [&](const QString& why) {
        ListError(it.shown + QStringLiteral(": ") + why +
                  QStringLiteral(" - nicht ersetzt, welche Version die neuere ist, lässt sich nicht feststellen"));
        ++run.errorCount;
        return false;
    };
    if (!IsPathLocation(it.localfile))
        return failed(QStringLiteral("die ersetzte Version kann hier nicht neben der Datei bleiben"));

    QString dated;
    if (upload) {
        // The exchange folder's version is fetched beside the file, dated as the record says.
        const QString date = StdTime::UtcToLocalText(it.recordDate);
        const qint64 size = vuskSyncModule::RecordedSize(it.record.GetItemValue(QStringLiteral("DataSize")));
        dated = vuskSyncModule::DatedName(it.localfile, date);
        if (date.isEmpty() || it.dataPath.isEmpty())
            return failed(QStringLiteral("die Version im Sync-Folder ist nicht zu holen"));
        if (!keptBefore(dated, size, date)) {
            if (FileSystem::present(dated))
                return failed(dated + QStringLiteral(" ist schon vorhanden"));
            QString fetchDate = it.recordDate;
            qint64 uncompressed = 0;
            qint64 transferred = 0;
            // The place must stay free until the copy takes it.
            FileTransfer transfer;
            transfer.replaces = FileSystem::Status();
            const QString waiting = WaitingContent(run, it);
            connection().LastError.clear();
            connection().ExpectedSize = size;
            connection().Missing = false;
            bool ok = !waiting.isEmpty() && SyncDownload(dated,
                                                         waiting,
                                                         PathNames::FileName(dated),
                                                         fetchDate,
                                                         true,
                                                         uncompressed,
                                                         transferred,
                                                         0,
                                                         QString(),
                                                         transfer);
            if (!ok && (waiting.isEmpty() || connection().Missing)) {
                connection().LastError.clear();
                connection().ExpectedSize = size;
                ok = SyncDownload(dated,
                                  it.dataPath,
                                  PathNames::FileName(dated),
                                  fetchDate,
                                  true,
                                  uncompressed,
                                  transferred,
                                  0,
                                  QString(),
                                  transfer);
            }
            if (!ok)
                return failed(connection().LastError);
            CountBytes(run, uncompressed, transferred);
        }
    } else {
        // This computer's copy is copied beside the file before the fetch replaces it.
        const QString date = StdModul::GetFileDate(it.localfile);
        dated = vuskSyncModule::DatedName(it.localfile, date);
        const qint64 size = FileSystem::status(it.localfile).size;
        if (!keptBefore(dated, size, date)) {
            QFile local(it.localfile);
            if (!local.copy(dated))
                return failed(dated + QStringLiteral(": ") + local.errorString());
            StdModul::SetFileDate(dated, date);
        }
    }
    const QString line =
        it.shown + QStringLiteral(": welche Version die neuere ist, lässt sich nicht feststellen - ") +
        (upload ? QStringLiteral("die Version aus dem Sync-Folder") : QStringLiteral("die Version von hier")) +
        QStringLiteral(" bleibt als ") + dated + QStringLiteral(" erhalten");
    ListWarning(line);
    m_runWarnings << line;
    return true;
}
