// Side files in the exchange folder (core/SideFiles.h): those that killed transfers left, removed by a run
// that holds the lock once they are older than a lock that counts as stale; and the new contents of data
// files that wait beside them until the index naming them is in place.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncFolderLock.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace {

const QString kSection = SideFiles::LookedSection();
const QString kStamp = QStringLiteral("yyyyMMddHHmmss");
const QString kReplacedSection = SideFiles::ReplacedSection();
const QString kDataFile = QStringLiteral("DataFile");

QString normalized(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The folder's entry in the program's settings: a hash of its location, which may hold a login.
QString settingKey(const QString& indexUrl)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(StdHttp::MaskCredentials(indexUrl).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// When this process last looked, for a program without a settings file.
QHash<QString, QDateTime>& lastLooks()
{
    static QHash<QString, QDateTime> looks;
    return looks;
}

// The exchange folders where a take-over of this installation left a lock aside, by settingKey: in the settings
// and, for a program without a settings file, in this process.
const QString kAsideSection = QStringLiteral("LocksLeftAside");

QSet<QString>& asideHere()
{
    static QSet<QString> folders;
    return folders;
}

bool asideNoted(const QString& key)
{
    return asideHere().contains(key) ||
           (!IniFilePath.isEmpty() && !vuskSyncModule::GetIniValue(kAsideSection, key, QString()).isEmpty());
}

void noteAside(const QString& key, bool left)
{
    if (left)
        asideHere().insert(key);
    else
        asideHere().remove(key);
    if (!IniFilePath.isEmpty() && left == vuskSyncModule::GetIniValue(kAsideSection, key, QString()).isEmpty())
        vuskSyncModule::SetIniValue(kAsideSection, key, left ? QStringLiteral("1") : QString());
}

// The new contents an index's save waited for, completed by this configuration: a configuration looks
// once at each save's side files (it fetches those files anyway), not at every run.
QString replacedKey(const QString& indexUrl, const QString& configuration)
{
    return settingKey(indexUrl + QLatin1Char('|') + configuration);
}

QHash<QString, QString>& replacedHere()
{
    static QHash<QString, QString> done;
    return done;
}

bool completedBefore(const QString& key, const QString& digits)
{
    return replacedHere().value(key) == digits ||
           (!IniFilePath.isEmpty() && vuskSyncModule::GetIniValue(kReplacedSection, key, QString()) == digits);
}

void noteCompleted(const QString& key, const QString& digits)
{
    replacedHere().insert(key, digits);
    if (!IniFilePath.isEmpty())
        vuskSyncModule::SetIniValue(kReplacedSection, key, digits);
}

} // namespace

bool SyncEngine::CleanUpMayWrite(SyncRunState& run)
{
    // Read afresh, not only when due: the load and the scan before the clean-up may have stood still past the
    // lease (a laptop closed), and another run may have taken the lock over and saved meanwhile.
    // A lock just taken is read once more right before the item loop's first write all the same.
    SyncConnection& conn = connection();
    const QString error = conn.LastError;
    const QString lost = conn.LockLost(true);
    conn.LastError = error;
    if (lost.isEmpty() && conn.HoldsFolderLock(run.SyncFolder))
        return true;
    return MayWrite(run);
}

bool SyncEngine::ReplaceDataFile(const QString& side, const QString& target)
{
    SyncConnection& conn = connection();
    conn.LastError.clear();
    if (conn.RenameDocument(side, target, true))
        return true;
    // The new content is gone: nothing is moved aside for it.
    if (conn.Missing)
        return false;
    // A server that will not rename over a file: the old one aside (under no side file's name, so no
    // clean-up takes it), deleted once the new one is in place, put back otherwise.
    const QString refused = conn.LastError;
    QString aside = SideFiles::NameWith(target, StdModul::RandomHex(8));
    aside.insert(aside.lastIndexOf(QLatin1String(".~")) + 1, QStringLiteral("alt"));
    conn.LastError.clear();
    if (!conn.RenameDocument(target, aside, true)) {
        conn.LastError = refused;
        return false;
    }
    if (conn.RenameDocument(side, target, true)) {
        conn.DeleteDocument(aside, QString());
        conn.LastError.clear();
        return true;
    }
    const QString error = conn.LastError.isEmpty() ? refused : conn.LastError;
    conn.RenameDocument(aside, target, true);
    conn.LastError = error;
    return false;
}

// A new content that is gone before it took its place (removed by a clean-up that judged it left behind):
// the saved index describes bytes the data file does not hold, and every other computer would take the old
// bytes for the new. The run holds the lock, so it sends the content again from the local file, while that
// still holds what was sent. "" when it is in place; else why not.
QString SyncEngine::SendLostContentAgain(SyncRunState& run, const SyncRunState::PendingReplace& file)
{
    SyncConnection& conn = connection();
    const QString lost = QStringLiteral("der neue Inhalt, der daneben wartete, ist verschwunden");
    if (file.localfile.isEmpty() || !FileSystem::sameState(file.sentState, FileSystem::status(file.localfile)))
        return lost + QStringLiteral(", und die Datei hat sich seitdem geändert");
    if (!MayWrite(run))
        return lost + QStringLiteral(" (") + run.writesLeftOut + QLatin1Char(')');
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    conn.LastError.clear();
    conn.DestinationForm = file.target;
    const bool sent = UploadFile(file.localfile, file.side, true, file.id, file.fullname, uncompressed, transferred) &&
                      FileSystem::sameState(file.sentState, FileSystem::status(file.localfile));
    if (sent && ReplaceDataFile(file.side, file.target)) {
        const QString warning = QStringLiteral("Datendatei ") + file.target.mid(run.dataFolder.size()) +
                                QStringLiteral(" (") + file.recordName + QStringLiteral("): ") + lost +
                                QStringLiteral(" und wurde noch einmal gesendet");
        StdLog::WriteLog(warning, 1, StdLog::LogKind::Warning);
        ListWarning(warning);
        m_runWarnings << warning;
        return QString();
    }
    const QString error = conn.LastError.isEmpty() ? StdRes::GetText(Text::NotSucceeded) : conn.LastError;
    if (sent)
        conn.DeleteDocument(file.side, QString());
    return lost + QStringLiteral(" und ließ sich nicht noch einmal senden (") + error + QLatin1Char(')');
}

void SyncEngine::ReplaceDataFilesAfterSave(SyncRunState& run)
{
    bool all = true;
    for (const SyncRunState::PendingReplace& file : std::as_const(run.replacingUploads)) {
        if (ReplaceDataFile(file.side, file.target))
            continue;
        // The new content was expected beside its data file: gone is no success.
        QString why;
        if (connection().Missing) {
            why = SendLostContentAgain(run, file);
            if (why.isEmpty())
                continue;
            why += QStringLiteral(": der gespeicherte Index nennt Daten, die das Sync-Verzeichnis nicht hat");
        } else {
            // The saved index names the waiting content: the next run puts it in place.
            why = QStringLiteral("der neue Inhalt wartet daneben, der nächste Lauf setzt ihn ein (") +
                  connection().LastError + QLatin1Char(')');
        }
        all = false;
        const QString line = QStringLiteral("Datendatei ") + file.target.mid(run.dataFolder.size()) +
                             QStringLiteral(" (") + file.recordName + QStringLiteral("): ") + why;
        ListError(line);
        ++run.errorCount;
    }
    if (all && !run.replacingUploads.isEmpty())
        noteCompleted(replacedKey(run.indexUrl, run.doc->filename()), run.replaceDigits);
    run.replacingUploads.clear();
}

void SyncEngine::CompleteDataReplacements(SyncRunState& run)
{
    const QString& digits = run.mark.replaceDigits;
    if (digits.isEmpty() || m_update || !run.executing || run.flags.readonly || run.direct ||
        StdHttp::IsHttpQueryUrl(run.indexUrl))
        return;
    const QString key = replacedKey(run.indexUrl, run.doc->filename());
    if (completedBefore(key, digits)) {
        run.replacementsInPlace = true;
        return;
    }
    if (!CleanUpMayWrite(run))
        return;
    // The index that names the new contents is in place: a content still waiting beside its data file
    // was left by a run stopped right after its save, and takes its place now. One that is gone is in place.
    SyncConnection& conn = connection();
    bool all = true;
    // A rename that failed: the side file still there (as far as the folder's listing tells) is looked at
    // again by the next run.
    QHash<QString, QSet<QString>> listed;
    const auto stillThere = [&](const QString& side) {
        const QString folder = PathNames::ParentPath(side);
        if (!listed.contains(folder)) {
            QSet<QString>& names = listed[folder];
            for (const SyncConnection::FolderFile& file : conn.ListSideFiles(folder))
                names.insert(file.name);
        }
        return listed.value(folder).contains(PathNames::FileName(side));
    };
    for (const QString& id : std::as_const(run.mark.replaceIds)) {
        if (!m_index.SelectItemID(id))
            continue;
        const QString target = vuskSyncModule::DataFileLocation(run.dataFolder, m_index.GetItemValue(kDataFile));
        if (target.isEmpty())
            continue;
        const QString side = SideFiles::NameWith(target, digits);
        conn.LastError.clear();
        if (conn.RenameDocument(side, target, true) || (stillThere(side) && ReplaceDataFile(side, target)))
            StdLog::WriteLog(QStringLiteral("the waiting content is in place: ") + target, 2);
        else if (stillThere(side))
            all = false;
    }
    conn.LastError.clear();
    if (all)
        noteCompleted(key, digits);
    run.replacementsInPlace = all;
}

QString SyncEngine::WaitingContent(const SyncRunState& run, const SyncItemRun& it) const
{
    if (run.mark.replaceDigits.isEmpty() || run.replacementsInPlace || it.dataPath.isEmpty() ||
        !run.mark.replaceIds.contains(it.id, Qt::CaseInsensitive))
        return QString();
    return SideFiles::NameWith(it.dataPath, run.mark.replaceDigits);
}

void SyncEngine::RemoveStaleSideFiles(SyncRunState& run)
{
    // Only a run that holds the lock of a folder whose index names every data file it keeps: a versioned
    // folder's old indexes name data files the current one does not.
    // A program update only reads its source.
    if (m_update || !run.executing || run.flags.readonly || run.direct || run.flags.versioning ||
        StdHttp::IsHttpQueryUrl(run.indexUrl) || !connection().HoldsFolderLock(run.SyncFolder))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 staleSeconds = qint64(StaleLockHours) * 3600;
    // Side files are left by runs that were stopped, and those leave their lock: a run that took one over
    // looks at once. Otherwise twice a day is enough, so a run lists the folders no more often.
    const QString key = settingKey(run.indexUrl);
    QDateTime last = lastLooks().value(key);
    const QDateTime stored = IniFilePath.isEmpty()
                                 ? QDateTime()
                                 : QDateTime::fromString(vuskSyncModule::GetIniValue(kSection, key, QString()), kStamp);
    if (stored.isValid() && (!last.isValid() || QDateTime(stored.date(), stored.time(), QTimeZone::utc()) > last))
        last = QDateTime(stored.date(), stored.time(), QTimeZone::utc());
    if (!m_tookOverLock && last.isValid() && last.secsTo(now) < staleSeconds)
        return;
    // A run whose lock went to another while it stood still removes nothing: the side files it would judge
    // may be the new contents the other run's save waits for.
    if (!CleanUpMayWrite(run))
        return;
    lastLooks().insert(key, now);
    if (!IniFilePath.isEmpty())
        vuskSyncModule::SetIniValue(kSection, key, now.toString(kStamp));

    // The side files lie beside the data files and the index: those folders are looked at, nothing else of
    // what may share the place.
    QSet<QString> folders{PathNames::ParentPath(run.indexUrl)};
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString dataFile = vuskSyncModule::DataFileLocation(run.dataFolder, m_index.GetItemValue(kDataFile));
        if (!dataFile.isEmpty())
            folders.insert(PathNames::ParentPath(dataFile));
    }
    SyncConnection& conn = connection();
    // A side file's age by the exchange folder's own clock (the time of a document written there now), never
    // by this computer's: one hours ahead would take a running transfer's side file for a stopped one's.
    const QDateTime exchangeNow = conn.ExchangeNow(run.indexUrl);
    if (!exchangeNow.isValid())
        return;
    // The stale side files first, then those of them the index names (a data file, or the new content it
    // waits for beside one) are kept: only the few found are held, never a name per record.
    QMultiHash<QString, QString> stale; // normalized path -> path
    for (const QString& folder : std::as_const(folders)) {
        for (const SyncConnection::FolderFile& file : conn.ListSideFiles(folder)) {
            const QString path = folder + file.name;
            if (file.modified.isValid() && file.modified.secsTo(exchangeNow) >= staleSeconds)
                stale.insert(normalized(path), path);
        }
    }
    if (stale.isEmpty())
        return;
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString dataFile = vuskSyncModule::DataFileLocation(run.dataFolder, m_index.GetItemValue(kDataFile));
        if (dataFile.isEmpty())
            continue;
        stale.remove(normalized(dataFile));
        if (!run.mark.replaceDigits.isEmpty())
            stale.remove(normalized(SideFiles::NameWith(dataFile, run.mark.replaceDigits)));
    }
    // An index taken back from a save's upload is in place only once this run has saved it: until then that
    // upload and its pointer are what the next run would take it back from.
    // (Its pointer is the upload's name with "~" before the six digits.)
    if (!run.recoveredFrom.isEmpty()) {
        const QString& upload = run.recoveredFrom;
        stale.remove(normalized(upload));
        stale.remove(normalized(upload.chopped(6) + QLatin1Char('~') + upload.right(6)));
    }
    for (const QString& path : std::as_const(stale)) {
        if (!MayWrite(run))
            break;
        if (conn.DeleteDocument(path, QString()))
            StdLog::WriteLog(QStringLiteral("removed the side file of a stopped transfer: ") + path, 2);
    }
}

// LOCKS LEFT ASIDE
//
// A take-over moves the lock it judged aside under a name of its own and looks at what it moved
// (RemoveJudgedLock). What is not the lock it judged goes back under the lock's name while that is free; where
// another run took the name meanwhile, it stays aside. Its run has lost it and writes nothing more, but
// nobody would remove it: so the installation notes the exchange folder, and its next run that holds the lock
// there (or one that took a lock over) removes each lock left aside whose run has ended: its process is gone on
// this computer, or it stood unchanged for longer than a working run's lease. It goes by the same move and read
// as a take-over, so only the text judged goes.
void SyncEngine::NoteLockLeftAside(const QString& lockName)
{
    noteAside(settingKey(lockName.chopped(5)), true);
}

void SyncEngine::RemoveLocksLeftAside(SyncRunState& run)
{
    if (m_update || !run.executing || run.flags.readonly || run.direct || StdHttp::IsHttpQueryUrl(run.indexUrl) ||
        !connection().HoldsFolderLock(run.SyncFolder))
        return;
    const QString key = settingKey(run.indexUrl);
    if ((!m_tookOverLock && !asideNoted(key)) || !CleanUpMayWrite(run))
        return;
    SyncConnection& conn = connection();
    const QString folder = PathNames::ParentPath(run.indexUrl);
    const QString lockName = StdModul::FileName(run.indexUrl) + QStringLiteral(".lock");
    conn.LastError.clear();
    const QStringList names = conn.ListNames(folder, lockName + QStringLiteral(".~"));
    if (!conn.LastError.isEmpty()) {
        conn.LastError.clear();
        return;
    }
    // The lock's name and one or more side names' endings (a lock left aside may be moved aside again).
    static const QRegularExpression form(QStringLiteral(R"(^(?:\.~[0-9a-f]{6})+$)"));
    bool left = false;
    for (const QString& name : names) {
        if (!form.match(QStringView(name).sliced(lockName.size())).hasMatch())
            continue;
        const QString aside = folder + name;
        conn.LastError.clear();
        conn.Missing = false;
        const QString text = conn.GetDocument(aside);
        const bool gone = conn.Missing && conn.LastError.isEmpty();
        const bool read = conn.LastError.isEmpty() && !conn.Missing;
        conn.LastError.clear();
        conn.Missing = false;
        if (gone)
            continue;
        QDateTime judgedDate;
        const bool holderGone = read && SyncFolderLock::ProcessGone(text);
        const bool ended =
            holderGone || (read && LockUnchangedSecs(aside, text, &judgedDate) > SyncConnection::LeaseRenewMs / 1000);
        if (ended && MayWrite(run) && RemoveJudgedLock(aside, text, holderGone ? QDateTime() : judgedDate)) {
            StdLog::WriteLog(QStringLiteral("removed a lock a take-over left aside, its run has ended: ") + aside, 2);
            continue;
        }
        left = true;
    }
    noteAside(key, left);
}
