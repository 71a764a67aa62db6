// One run of a configuration: the completion. Key test, saving (change list, version list, index), the
// deletes that wait for the saved index, summary, unlock, post-run script, mail report, disconnect.
#include "core/SyncEngine.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/StdTask.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "core/SyncRunState.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleStatus.h"

#include <algorithm>
#include <cmath>

namespace {

// The parts of a mail setting: [scheme://][credentials@]host[:port]/sender/recipients.
struct MailSetting
{
    QString credentials;
    QString server;
    quint16 port = 25;
    QString sender;
    QString recipients;
};

MailSetting parseMailSetting(const QString& setting)
{
    MailSetting mail;
    QString rest = setting;
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString serverPart = slash < 0 ? rest : rest.left(slash);
    rest = slash < 0 ? QString() : rest.mid(slash + 1);
    // The last "@" ends the credentials, so a user name may itself be a mail address.
    const qsizetype at = serverPart.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        mail.credentials = serverPart.left(at);
        serverPart = serverPart.mid(at + 1);
    }
    const qsizetype colon = serverPart.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const int port = serverPart.mid(colon + 1).toInt();
        mail.port = static_cast<quint16>(port > 0 && port <= 65535 ? port : 25);
        serverPart = serverPart.left(colon);
    }
    mail.server = serverPart;
    slash = rest.indexOf(QLatin1Char('/'));
    mail.sender = slash < 0 ? rest : rest.left(slash);
    mail.recipients = slash < 0 ? QString() : rest.mid(slash + 1);
    return mail;
}

} // namespace

void SyncEngine::RunCompletion(SyncRunState& run)
{
    run.loopEndMs = run.workedMs();
    const bool everyFile = !Cancel() && run.SyncFiles.isEmpty();
    bool declined = false;
    if (run.executing) {
        NoteKeyTest(run);
        declined = AskToKeepAfterCancel(run);
        if (declined)
            ForgetExchangeWork(run);
        CountUnreachable(run);
        NameHeldDeletions(run);
        NameDeletedFilesBack(run);
    }

    qint32 total = m_filesActedOn + run.otherFiles - run.exchangeDeletes;
    if (run.executing)
        m_filesTotal = total;
    const qint32 changed = m_filesActedOn - run.newUploads - run.exchangeDeletes;
    NoCancel();
    // What the run sent under new names is named by no index when its changes are not kept.
    if (declined)
        TakeBackUnsavedUploads(run);

    // The items take the state of the run's transfers only together with an index that holds them: the
    // index saved now, or the one loaded when the run had nothing to save (a direct synchronisation keeps
    // none). The states are noted at once, before anything else can stop the run.
    if (!m_index.IsDirty || run.direct)
        SettleStates(run);
    const bool toSave = run.executing && m_index.IsDirty && !run.direct;
    if (run.executing && m_index.IsDirty && !SaveRunIndex(run, total, changed))
        return;
    run.saveLeftOut = toSave && !run.markSaved;
    // A save that failed took the exchange side back: the figures name what stands.
    if (run.executing) {
        total = m_filesActedOn + run.otherFiles - run.exchangeDeletes;
        m_filesTotal = total;
    }
    run.pendingStates.clear();
    RememberRunIndex(run, everyFile);
    NoteFolderDisks(run, everyFile);
    NoteFilesInDoubt(run);

    LogStatusSummary(run);
    if (run.executing)
        ReportRun(run, total);

    if (SyncLocalConnector* local = connectorLocal())
        local->Disconnect();
    Disconnect();
    if (run.okCount == 0 && run.errorCount == 0 && run.undecided == 0)
        LogResult(StdRes::GetText(Text::AllFilesCurrent), 0);
    StatusText(QString());
    StdModul::SetReadyCursor(true);
}

// The key-test record lets every later key be checked against this folder's key. Written only when its
// value changes: a run that changed nothing else must not rewrite the index (and rotate its backups away).
void SyncEngine::NoteKeyTest(SyncRunState& run)
{
    SyncConnection& conn = connection();
    if (!run.flags.encrypt || conn.TmpKey.isEmpty() || conn.TmpKey == QLatin1String("-"))
        return;
    const QString check = conn.KeyCheck(conn.TmpKey);
    m_index.FindItem(QStringLiteral("Type"), QStringLiteral("keytest"));
    if (m_index.GetItemValue(QStringLiteral("ID")).isEmpty()) {
        m_index.SetItemValue(QStringLiteral("ID"), StdModul::NewGuid());
        m_index.SetItemValue(QStringLiteral("Type"), QStringLiteral("keytest"));
    }
    if (m_index.GetItemValue(QStringLiteral("Text")) != check)
        m_index.SetItemValue(QStringLiteral("Text"), check);
}

// A cancelled run saves what it changed only when the user says so; true when the user said no.
bool SyncEngine::AskToKeepAfterCancel(SyncRunState& run)
{
    if (!Cancel() || !m_index.IsDirty)
        return false;
    // Stopped by a signal, nobody is there to answer: what the run did is kept, as after "Ja".
    if (StopSignals::Received() != 0)
        return false;
    StdModul::SetReadyCursor(true);
    const Prompter::Answer answer = Prompter::MsgBox(StdRes::GetText(Text::SaveIndexChanges),
                                                     Prompter::Buttons::YesNo,
                                                     Prompter::Icon::Question,
                                                     QStringLiteral("Sync"));
    if (answer != Prompter::Answer::Yes) {
        m_index.IsDirty = false;
        // Nothing is saved, so the records whose data files were to go stay in use, and the items keep the
        // state that the saved index describes.
        run.pendingDeletes.clear();
        run.pendingStates.clear();
        run.pendingRenames.clear();
        return true;
    }
    return false;
}

// The exchange folder's side of a run whose changes are not kept: its uploads are taken back and its
// deletions never happen, so the figures name only what stands (the local side's downloads and deletions).
void SyncEngine::ForgetExchangeWork(SyncRunState& run)
{
    const SyncRunState::ExchangeWork& work = run.exchangeWork;
    m_filesActedOn -= work.files;
    run.otherFiles += work.files;
    run.newUploads -= work.newUploads;
    run.exchangeDeletes -= work.exchangeDeletes;
    run.bytesUncompressed -= work.bytesUncompressed;
    run.bytesTransferred -= work.bytesTransferred;
    m_bytesActedOn -= work.bytesUncompressed;
    for (int status = 0; status < SyncStatusStatistics::Size; ++status) {
        m_statistics.count[status] -= work.statistics.count[status];
        m_statistics.bytes[status] -= work.statistics.bytes[status];
    }
    run.exchangeWork = {};
    if (FilesToSync > 0)
        ProgressFiles(m_filesActedOn, FilesToSync);
}

void SyncEngine::SettleStates(SyncRunState& run)
{
    SyncDocument& doc = *run.doc;
    {
        const SyncDocument::NoteBatch batch(doc);
        for (const SyncRunState::PendingState& pending : std::as_const(run.pendingStates)) {
            if (!pending.remove) {
                pending.item->SetParameterState(pending.id, pending.version);
            }
            doc.NoteState(*pending.item, pending.remove);
            if (pending.remove)
                pending.item->Remove();
        }
    }
    run.pendingStates.clear();
    SettleRenames(run);
}

// Saves the changed index (with the version history when the run keeps versions), then deletes the data
// files that waited for it. false when the exchange folder is gone and the run is abandoned.
bool SyncEngine::SaveRunIndex(SyncRunState& run, qint32 total, qint32 changed)
{
    SyncDocument& doc = *run.doc;
    SyncConnection& conn = connection();
    if (!run.direct && (!isConnected(run.SyncFolder) || ExchangeVanished(run)))
        return false;
    if (!MayWrite(run)) {
        StartAction(StdRes::GetText(run.flags.versioning ? Text::SavingNewIndex : Text::SavingIndex));
        EndAction(NotSavedText(run, run.writesLeftOut));
        ++run.errorCount;
        run.pendingDeletes.clear();
        WithdrawExchangeRows(run);
        return true;
    }
    // The version list is saved whole as well, so it waits for the same look.
    QString replaced;
    if (run.flags.versioning) {
        replaced = IndexReplacedSinceLoad(run);
        if (replaced.isEmpty())
            replaced = SaveVersionHistory(run, total, changed);
        StartAction(StdRes::GetText(Text::SavingNewIndex));
    } else if (run.direct) {
        return true;
    } else {
        StartAction(StdRes::GetText(Text::SavingIndex));
        replaced = IndexReplacedSinceLoad(run);
    }
    if (!replaced.isEmpty()) {
        EndAction(replaced);
        ++run.errorCount;
        run.pendingDeletes.clear();
        TakeBackUnsavedUploads(run);
        return true;
    }
    // Noted before the save, judged against the index the next run finds: a run stopped while it saves loses
    // none of the states the saved index holds.
    {
        const SyncDocument::NoteBatch batch(doc);
        for (const SyncRunState::PendingState& pending : std::as_const(run.pendingStates))
            doc.NoteState(
                pending.item->FullFilename(), pending.id.toString(), pending.version.toString(), pending.remove, true);
    }
    // The index tells the computers its history: one save more in its line, a new line after it was taken
    // back from a backup, and the files to upload again.
    SyncIndexMark mark = run.mark.Next(run.indexTakenBack);
    mark.uploadAgain = m_uploadAgain;
    // The new contents waiting beside their data files take their places once this index is in place; a run
    // stopped before that finds them named here.
    if (!run.replacingUploads.isEmpty()) {
        mark.replaceDigits = run.replaceDigits;
        for (const SyncRunState::PendingReplace& file : std::as_const(run.replacingUploads))
            mark.replaceIds << file.id;
    }
    if (!StdHttp::IsHttpQueryUrl(run.indexUrl))
        mark.Write(m_index);
    conn.LastError.clear();
    // The look above is no commit: the step that puts the new index in place succeeds only while the index
    // there is still the one this run loaded.
    conn.SaveOnlyOver = run.loadedStamp;
    conn.SaveLost = false;
    const qint32 written = m_index.Save(conn, run.indexUrl, true, doc.BackupDatFile2());
    conn.SaveOnlyOver.reset();
    QString error = conn.LastError;
    if (!error.isEmpty() && std::exchange(conn.SaveLost, false)) {
        // Lost to another run's save: left out and named as above, the files keep their states.
        EndAction(NotSavedText(run, error));
        ++run.errorCount;
        run.pendingDeletes.clear();
        TakeBackUnsavedUploads(run);
        m_index.IsDirty = true;
        return true;
    }
    if (error.isEmpty()) {
        run.savedMark = mark;
        run.markSaved = true;
        ConfirmScriptUploads(run);
        SettleStates(run);
    }
    StdLog::WriteLog(QStringLiteral("saving (") + QString::number(m_index.Count()) + QLatin1Char(' ') +
                         StdRes::GetText(Text::Records) + QStringLiteral(", ") + StdModul::FormatBytes(written) +
                         QLatin1Char(')'),
                     2,
                     StdLog::LogKind::Plain);
    EndAction(error);
    if (error.isEmpty()) {
        ++run.okCount;
        // A run that stood still right after its save may have lost its lease meanwhile (the fence).
        if (MayWrite(run)) {
            ReplaceDataFilesAfterSave(run);
            DeleteDataFilesAfterSave(run.pendingDeletes, run.dataFolder, &run.okCount, &run.errorCount);
        }
    } else {
        ++run.errorCount;
        // What the run sent for the index it could not save goes, unless that index is in place after all.
        TakeBackUnsavedUploads(run);
    }
    run.pendingDeletes.clear();
    return true;
}

// TWO RUNS NEVER SAVE OVER EACH OTHER
//
// The lock keeps a second run away, but not every run honours it (a lock taken over by a user's "ignore", a
// run without the lock). So under the lock the index is read again before it is replaced: when it is no
// longer the one the run loaded, another run saved meanwhile, and saving over it would drop that run's
// records (its computer would then delete its own new files). The save is left out and named; the items
// keep their states and the data files their records, so the next run, on the other's index, does the work
// again. A server script keeps its index itself, record by record.
QString SyncEngine::IndexReplacedSinceLoad(SyncRunState& run)
{
    if (run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl))
        return QString();
    const QString reason = IndexChangedSinceLoad(run);
    return reason.isEmpty() ? QString() : NotSavedText(run, reason);
}

QString SyncEngine::IndexChangedSinceLoad(SyncRunState& run)
{
    SyncConnection& conn = connection();
    conn.LastError.clear();
    conn.Missing = false;
    const QByteArray now = conn.GetDocumentUtf8(run.indexUrl);
    const bool missing = conn.Missing && conn.LastError.isEmpty();
    QString reason;
    if (!conn.LastError.isEmpty())
        reason = QStringLiteral("er ließ sich vor dem Speichern nicht noch einmal lesen (") + conn.LastError +
                 QLatin1Char(')');
    else if ((missing ? QString() : SyncDatabase::Stamp(now)) != run.loadedStamp)
        reason = QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
    conn.LastError.clear();
    return reason;
}

QString SyncEngine::NotSavedText(const SyncRunState& run, const QString& reason)
{
    return StdModul::FileName(run.indexUrl) + QStringLiteral(" nicht gespeichert: ") + reason +
           QStringLiteral("; was dieser Lauf getan hat, holt der nächste Lauf nach");
}

// A server script writes the record of an upload itself: an upload counts only once the script's index
// shows it. One it does not show never happened for the item, which stays as it was, or, when the index
// holds no record of it at all, counts as never uploaded: the next run uploads it again, and never reads
// the missing record as a deletion.
void SyncEngine::ConfirmScriptUploads(SyncRunState& run)
{
    if (!StdHttp::IsHttpQueryUrl(run.indexUrl) ||
        std::none_of(run.pendingStates.cbegin(), run.pendingStates.cend(), [](const auto& p) { return !p.remove; }))
        return;
    SyncConnection& conn = connection();
    SyncDatabase shown;
    shown.Load(conn, run.indexUrl, QString());
    const QString loadError = conn.LastError;
    conn.LastError.clear();
    RunList<SyncRunState::PendingState> confirmed;
    for (const SyncRunState::PendingState& pending : std::as_const(run.pendingStates)) {
        if (pending.remove) {
            confirmed.append(pending);
            continue;
        }
        const QString version = pending.version.toString();
        const QString record = loadError.isEmpty() ? shown.FindItemID(pending.id.toString()) : QString();
        // The script writes the date as it was sent, which may be another form of the same moment.
        if (!record.isEmpty() &&
            StdTime::LocalTextToUtc(StdModul::GetPropertyValue(record, QStringLiteral("DataDate"))) ==
                StdTime::LocalTextToUtc(version.section(QLatin1Char('|'), 0, 0)) &&
            StdModul::GetPropertyValue(record, QStringLiteral("DataSize")) == version.section(QLatin1Char('|'), 1, 1)) {
            confirmed.append(pending);
            continue;
        }
        ListError(pending.item->FullFilename() +
                  QStringLiteral(": nach dem Hochladen nicht im Index des "
                                 "Sync-Folders") +
                  (loadError.isEmpty() ? QString() : QStringLiteral(" (") + loadError + QLatin1Char(')')));
        ++run.errorCount;
        if (loadError.isEmpty() && shown.FindItemID(pending.item->ParameterID()).isEmpty())
            pending.item->SetParameterVersion(QString());
    }
    run.pendingStates = std::move(confirmed);
}

QString SyncEngine::SaveVersionHistory(SyncRunState& run, qint32 total, qint32 changed)
{
    const QString number = run.version;
    // The step is named before it is taken and marked by how it went: no check beside a rename that failed.
    const bool named = !StdHttp::IsHttpQueryUrl(run.indexUrl) && number.toInt() > 0;
    if (named)
        StartAction(StdRes::GetText(Text::RenamingOldIndex) + number);
    const SyncVersionHistory::VersionSave history = SyncVersionHistory::SaveVersion(
        connection(),
        m_versions,
        run.indexUrl,
        number,
        run.changes,
        SyncVersionHistory::Summary(total, run.newUploads, changed, run.exchangeDeletes, run.otherFiles));
    if (!history.numberError.isEmpty()) {
        // Nothing of the version was written: the live index stays the newest version's, and the run's work
        // waits for the next run.
        if (named)
            EndAction(history.numberError);
        return NotSavedText(run, history.numberError);
    }
    if (history.number.isEmpty()) {
        // The history is full: a sixth digit would reuse the names of older versions.
        const QString full =
            StdRes::GetText(Text::VersionHistoryFull) + QStringLiteral(" (") + number + QLatin1Char(')');
        if (named)
            EndAction(full);
        else
            ListError(full);
        ++run.errorCount;
        return QString();
    }
    run.version = history.number;
    if (named)
        EndAction(history.oldIndexError);
    else if (!history.oldIndexError.isEmpty())
        ListError(history.oldIndexError);
    // The history goes on without that version's index: the run does not read as a success.
    if (!history.oldIndexError.isEmpty())
        ++run.errorCount;
    StartAction(StdRes::GetText(Text::SavingChanges));
    EndAction(history.changesError);
    history.changesError.isEmpty() ? ++run.okCount : ++run.errorCount;
    StartAction(QStringLiteral("saving versioninfo ") + run.version);
    EndAction(history.listError);
    history.listError.isEmpty() ? ++run.okCount : ++run.errorCount;
    return QString();
}

// One line per status that had files.
void SyncEngine::LogStatusSummary(const SyncRunState& run)
{
    const vuskSync_Flags& runFlags = run.flags;
    for (int status = 0; status < SyncStatusStatistics::Size; ++status) {
        const qint32 count = m_statistics.count[status];
        const qint16 action = m_statistics.action[status];
        if (count <= 0 || action == 0)
            continue;
        const bool galdern = run.doc->typ == QLatin1String("galdern");
        if (status == FileSyncStatus::ChangedBothSame && (galdern || (run.executing && runFlags.readonly)))
            continue;
        QString actionText = vuskSyncModule::ActionText(action);
        if (status >= 1 && status <= 11 && !runFlags.msgboxagain(static_cast<qint16>(status)))
            actionText = QStringLiteral("? ") + actionText;
        LogResult(QStringLiteral("   ") + QString::number(count) + QStringLiteral("* ") +
                      vuskSyncModule::StatusText(static_cast<qint16>(status)) + QStringLiteral("  (") +
                      StdModul::FormatBytes(m_statistics.bytes[status]) + QLatin1Char(')') + QStringLiteral("\t\t\t") +
                      actionText,
                  0);
    }
}

// The result line of an executed run, the unlock, the post-run script and the mail report.
void SyncEngine::ReportRun(SyncRunState& run, qint32 total)
{
    SyncDocument& doc = *run.doc;
    // A command that does not run fails the run.
    const bool runsPost = !doc.ScriptPost.isEmpty() && run.postCommandAllowed;
    if (!doc.ScriptPost.isEmpty() && !runsPost) {
        ++run.errorCount;
        run.notCarried << UserPlaces::CommandNotRun(doc.filename(), doc.ScriptPost);
    }
    const double elapsed = std::floor(run.workedMs() / 1000.0);
    const double loopSeconds = (run.loopEndMs - run.loopStartMs) / 1000.0;
    const double rate = loopSeconds > 0 ? std::floor(run.bytesTransferred / loopSeconds) : 0;
    QString bytesText = StdModul::FormatBytes(run.bytesUncompressed);
    if (run.bytesTransferred > 0 && run.bytesTransferred != run.bytesUncompressed)
        bytesText += QStringLiteral(", ") + StdRes::GetText(Text::Compressed) + QLatin1Char(' ') +
                     StdModul::FormatBytes(run.bytesTransferred);
    QString tail = QStringLiteral("   (") + QString::number(m_filesActedOn) + QLatin1Char('/') +
                   QString::number(total) + QLatin1Char(' ') + StdRes::GetText(Text::Files) + QStringLiteral(", ") +
                   bytesText + QStringLiteral(", ") + StdModul::FormatDuration(elapsed);
    if (rate > 0)
        tail += QStringLiteral(", ") + StdModul::FormatBytes(rate) + QStringLiteral("/s");
    tail += QLatin1Char(')');
    QString resultText = tail;
    // The result is the run's last word: it comes after the unlock and says what that found. Also after a
    // cancel, and also when the lock question was answered with Ignore; a lock that is not this run's stays.
    connection().LastError.clear();
    connection().FolderUnlock(run.SyncFolder);
    if (const QString left = connection().LastError; !left.isEmpty()) {
        ListError(left);
        ++run.errorCount;
    }
    connection().LastError.clear();
    if (runsPost) {
        ListOk(StdRes::GetText(Text::Starting) + QLatin1Char(' ') + doc.ScriptPost);
        if (StdTask::RunAndWait(doc.ScriptPost, true)) {
            ListOk(StdRes::GetText(Text::Finished) + QLatin1Char(' ') + doc.ScriptPost);
        } else {
            ++run.errorCount;
            run.notCarried << UserPlaces::CommandNotStarted(doc.ScriptPost);
        }
    }
    // A warning stands again by the result, unless it stands right above it already.
    const QStringList standing = m_trailingWarnings;
    for (const QString& warning : std::as_const(m_runWarnings)) {
        if (!standing.contains(warning))
            LogResult(warning, 1);
    }
    // Files left without an action are not in step: the run says how many, never that all are.
    const QString undecided = QString::number(run.undecided) + QLatin1Char(' ') +
                              StdRes::GetText(run.undecided == 1 ? Text::File : Text::Files) + QStringLiteral(": ") +
                              StdRes::GetText(Text::NoAction);
    if (run.okCount >= 1 && run.errorCount == 0 && run.undecided == 0) {
        resultText = StdRes::GetText(Text::Succeeded) + tail;
        LogResult(resultText, 0);
    } else if (run.errorCount > 0) {
        resultText = StdRes::GetText(Text::With) + QLatin1Char(' ') + QString::number(run.errorCount) +
                     QLatin1Char(' ') + StdRes::GetText(run.errorCount == 1 ? Text::Error : Text::Errors) +
                     QLatin1Char(' ') + StdRes::GetText(Text::NotSucceeded) + tail;
        LogResult(resultText, 2);
        if (run.undecided > 0)
            LogResult(undecided, 1);
    } else if (run.undecided > 0) {
        resultText = undecided + tail;
        LogResult(resultText, 1);
    }
    for (const QString& line : std::as_const(run.notCarried))
        LogResult(line, 2);
    // The unreachable folders are among them.
    m_unreachableAtResult = false;
    for (const QString& line : std::as_const(run.undecidedFiles))
        LogResult(line, 1);
    FilesToSync = 0;
    if (doc.SendMail.isEmpty())
        return;
    MailReport report{doc.Name, doc.SendMail, resultText, m_mailText};
    if (m_keepMailReport)
        m_keptMailReport = std::move(report);
    else
        SendMailReport(report);
}

void SyncEngine::setKeepMailReport(bool keep)
{
    m_keepMailReport = keep;
    if (keep)
        m_keptMailReport.reset();
}

void SyncEngine::SendKeptMailReport(const QString& resultText, const QStringList& lines)
{
    if (!m_keptMailReport)
        return;
    MailReport report = std::move(*m_keptMailReport);
    m_keptMailReport.reset();
    if (!resultText.isEmpty())
        report.resultText = resultText;
    for (const QString& line : lines)
        report.body += line + QStringLiteral("\r\n");
    SendMailReport(report);
}

void SyncEngine::SendMailReport(const MailReport& report)
{
    const MailSetting setting = parseMailSetting(report.setting);
    StdHttp::RememberSecret(setting.credentials.section(QLatin1Char(':'), 1));
    const QString subject = QStringLiteral("[Tandrel] ") + report.name + QStringLiteral(": ") + report.resultText;
    std::unique_ptr<SyncMailClient> client = m_makeMailClient ? m_makeMailClient() : nullptr;
    if (client) {
        client->From = setting.sender;
        client->Authentication = setting.credentials;
    }
    // One connection per recipient.
    for (const QString& part : setting.recipients.split(QLatin1Char(';'))) {
        const QString recipient = part.trimmed();
        if (recipient.isEmpty())
            continue;
        const auto mailFailed = [this, &recipient](const QString& reason) {
            ++m_mailFailures;
            ListError(QStringLiteral("ERROR - mail sent to: ") + recipient + QLatin1Char(':') + reason);
        };
        if (!client) {
            mailFailed(QStringLiteral("no mail client"));
            continue;
        }
        client->LastError.clear();
        // The 16-bit port of the interface carries ports above 32767 as their bit pattern.
        if (client->Connect(setting.server, static_cast<qint16>(setting.port))) {
            if (client->SendMail(recipient, subject, report.body))
                ListOk(QStringLiteral("mail sent to: ") + recipient);
            else
                mailFailed(client->LastError);
            client->Disconnect();
        } else {
            mailFailed(client->LastError);
        }
    }
}
