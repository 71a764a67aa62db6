// The data files of a run whose index was not saved.
//
// The new content of a data file that keeps its name waits in a side file of its own, so the old record's
// data file is whole: the side file goes, unless the index now there (or the save under way) is this
// run's after all, whose next run puts it in place.
//
// An upload under a new name (a new file, a new version) is named only by the index the run meant to
// save. When that save is left out, no index names it, and every later refused run would add one more. So
// the run looks again at what the exchange folder holds: the index (and the upload of a save under way)
// now there, which may name the same file (another computer's new file of the same name). A data file
// none of them names goes; when they cannot be read, or the index is missing, every file stays and is
// named.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleUtil.h"

#include <QSet>

#include <utility>

namespace {

const QString kDataFile = QStringLiteral("DataFile");

} // namespace

QString SyncRunState::NewNameUpload::dataFile() const
{
    return vuskSyncModule::DataFileInside(record.GetItemValue(kDataFile));
}

void SyncEngine::WithdrawExchangeRows(SyncRunState& run)
{
    ForgetExchangeWork(run);
    QStringList rows;
    rows.reserve(run.exchangeRows.size());
    for (const ParentAndName& row : std::as_const(run.exchangeRows))
        rows << row.toString();
    run.exchangeRows.clear();
    ListActionsUndone(rows, QStringLiteral("nicht übernommen, der Index ist nicht gespeichert"));
}

void SyncEngine::TakeBackUnsavedUploads(SyncRunState& run)
{
    // Whatever becomes of the data files, the uploads and index changes listed as done did not last.
    WithdrawExchangeRows(run);
    if (run.newNameUploads.isEmpty() && run.replacingUploads.isEmpty())
        return;
    // A run that lost its lock meanwhile writes nothing more: what it sent stays where nobody's index names it.
    if (!MayWrite(run))
        return;
    SyncConnection& conn = connection();
    QSet<QString> named;
    QString unsure;
    bool saved = false;
    // The names an index on the exchange folder gives; false (with unsure) when it cannot be read whole.
    const auto readNames = [&](const QString& url, bool mayBeMissing) {
        SyncDatabase shown;
        shown.Load(conn, url, QString());
        const QString error = conn.LastError;
        conn.LastError.clear();
        if (!error.isEmpty() || (shown.LoadedMissing && !mayBeMissing)) {
            unsure = StdModul::FileName(url) +
                     (error.isEmpty() ? QStringLiteral(" fehlt gerade") : QStringLiteral(": ") + error);
            return false;
        }
        if (!run.replaceDigits.isEmpty() && SyncIndexMark::Read(shown).replaceDigits == run.replaceDigits)
            saved = true;
        shown.EnumInit();
        while (shown.EnumNext()) {
            const QString location = vuskSyncModule::DataFileLocation(run.dataFolder, shown.EnumValue(kDataFile));
            if (!location.isEmpty())
                named.insert(location.toLower());
        }
        return true;
    };
    QString pointerError;
    // Missing now as when the run began (a new exchange folder): no index names anything.
    // A server script saves in one request: it has no pointer to a save under way.
    if (readNames(run.indexUrl, m_index.LoadedMissing) && !StdHttp::IsHttpQueryUrl(run.indexUrl)) {
        const QStringList pointed = PointedIndexUploads(run.indexUrl, &pointerError);
        if (!pointerError.isEmpty())
            unsure = pointerError;
        for (const QString& suffix : pointed)
            readNames(run.indexUrl + suffix, true);
    }

    for (const SyncRunState::NewNameUpload& file : std::as_const(run.newNameUploads)) {
        const QString name = file.dataFile();
        const QString target = run.dataFolder + name;
        if (named.contains(target.toLower()))
            continue;
        if (!unsure.isEmpty()) {
            const QString left = QStringLiteral("Datendatei ") + name + QStringLiteral(" (") +
                                 file.recordName.toString() +
                                 QStringLiteral(") bleibt im Sync-Verzeichnis, obwohl kein gespeicherter Index sie "
                                                "nennt: ") +
                                 unsure;
            StdLog::WriteLog(left, 1, StdLog::LogKind::Warning);
            ListWarning(left);
            m_runWarnings << left;
            continue;
        }
        // The row names the exchange folder's copy: the file here stays.
        StartAction(QStringLiteral("Datendatei ") + name + QStringLiteral(" im Sync-Verzeichnis löschen (Upload von ") +
                    file.recordName.toString() + QStringLiteral(" zurückgenommen, die Datei hier bleibt)"));
        conn.LastError.clear();
        const bool removed = conn.DeleteDocument(target, QString());
        EndAction(removed                    ? QString()
                  : conn.LastError.isEmpty() ? StdRes::GetText(Text::DeleteFailed)
                                             : conn.LastError);
        if (!removed)
            ++run.errorCount;
    }
    run.newNameUploads.clear();

    for (const SyncRunState::PendingReplace& file : std::as_const(run.replacingUploads)) {
        const QString name = file.side.mid(run.dataFolder.size());
        if (saved || !unsure.isEmpty()) {
            const QString left = QStringLiteral("Datendatei ") + name + QStringLiteral(" (") + file.recordName +
                                 QStringLiteral(") bleibt im Sync-Verzeichnis: ") +
                                 (saved ? QStringLiteral("der Index, der sie nennt, ist doch gespeichert") : unsure);
            StdLog::WriteLog(left, 1, StdLog::LogKind::Warning);
            ListWarning(left);
            m_runWarnings << left;
            continue;
        }
        conn.LastError.clear();
        if (!conn.DeleteDocument(file.side, QString())) {
            ListError(StdRes::GetText(Text::Remove) + QLatin1Char(' ') + name + QStringLiteral(": ") +
                      (conn.LastError.isEmpty() ? StdRes::GetText(Text::DeleteFailed) : conn.LastError));
            ++run.errorCount;
        }
    }
    run.replacingUploads.clear();
}
