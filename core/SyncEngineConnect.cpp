// Reaching the exchange folder before and after the real work: connecting with dial-up and retries,
// loading the index or the version list, the folder lock with its question, saving and disconnecting,
// error reports and the connection test of the wizard.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdModulValues.h"
#include "base/StdPPP.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"
#include "base/Text.h"
#include "base/UnattendedPrompter.h"
#include "base/VisibleText.h"
#include "core/SyncFolderLock.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncVersionHistory.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QLatin1Char LF('\n');

// The number a setting begins with (digits with one optional decimal point), 0 when it begins otherwise.
double leadingNumber(const QString& text)
{
    qsizetype end = 0;
    bool point = false;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c == u'.' && !point)
            point = true;
        else if (!(c >= u'0' && c <= u'9'))
            break;
        ++end;
    }
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

// Whole number by the rounding of the settings: halves go to the even neighbour.
qint64 roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return static_cast<qint64>(floor) + 1;
    if (diff < 0.5)
        return static_cast<qint64>(floor);
    const auto low = static_cast<qint64>(floor);
    return low % 2 == 0 ? low : low + 1;
}

// The dial-up entry of a "PPPConnect" setting: the text before its first "|".
QString dialEntry(const QString& setting)
{
    return StdModul::TextBefore(setting, QStringLiteral("|"));
}

// A line more for an error text, when there is one.
void addLine(QString& text, const QString& line)
{
    if (!line.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + line;
}

void logPlain(const QString& text)
{
    StdLog::WriteLog(StdHttp::MaskCredentials(text), 2, StdLog::LogKind::Plain);
}

} // namespace

// The proxy of the settings stays with the connection; the connection uses it only for the configurations
// it serves.
const char* const SettingsProxy = "settingsProxy";

QString SyncEngine::Proxy() const
{
    return m_connection->property(SettingsProxy).toString();
}

void SyncEngine::setProxy(const QString& value)
{
    m_connection->setProperty(SettingsProxy, value);
    m_connection->Proxy = value;
}

void SyncEngine::Reset()
{
    m_connection->TmpUser.clear();
    m_connection->TmpPasswd.clear();
    m_connection->TmpKey.clear();
}

QString SyncEngine::indexLocation(const QString& SyncFolder) const
{
    return SyncModuleExe::IndexUrl(SyncFolder.isEmpty() ? folder() : SyncFolder);
}

bool SyncEngine::DialUp(const QString& entry)
{
    return StdPPP::Dial(entry);
}

void SyncEngine::HangUp(const QString& entry)
{
    // The dial-up layer remembers what it dialled and ends only that.
    Q_UNUSED(entry);
    StdPPP::HangUp();
}

void SyncEngine::PauseStep()
{
    const QDeadlineTimer step(100);
    while (!step.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(step.remainingTime()));
        if (Cancel())
            return;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(10, std::max<qint64>(step.remainingTime(), 0))));
    }
    QCoreApplication::processEvents();
}

namespace {

// A connection cut by a signal is said as one: nobody pressed "Abbrechen".
QString connectionCut()
{
    return StopSignals::Received() != 0 ? QStringLiteral("Verbindung ") + StopSignals::CutText()
                                        : StdRes::GetText(Text::ConnectionCancelled);
}

// The configuration's line that names the exchange folder, the file, and where the window shows it.
QString whereNamed(const SyncDocument& settings)
{
    const QString line =
        settings.SyncFolder.startsWith(QLatin1Char('%')) ? QStringLiteral("Source=") : QStringLiteral("SyncFolder=");
    if (settings.filename().isEmpty())
        return QStringLiteral("Zeile ") + line + QStringLiteral(" der Konfiguration");
    return QStringLiteral("Zeile ") + line + QStringLiteral(" von ") + VisibleText::Visible(settings.filename()) +
           QStringLiteral(" (im Fenster: „Eigenschaften“ der Konfiguration)");
}

// Where the login a server refused is set: the configuration's line of the location, or the question a run
// asks.
QString loginWayOut(const SyncDocument& settings)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(settings.SyncFolder, scheme, host, port, options, user, password, proxy, path, true);
    if (password == QLatin1String("?") || user == QLatin1String("?"))
        return QStringLiteral("; bei der Frage nach der Anmeldung das richtige Kennwort eingeben");
    if (user.isEmpty())
        return QStringLiteral("; Benutzer und Kennwort gehören in die ") + whereNamed(settings) +
               QStringLiteral(", als BENUTZER:KENNWORT@ vor den Server");
    return QStringLiteral("; das Kennwort steht in der ") + whereNamed(settings);
}

// What to look at when nobody answers at the server's address, or a folder is not there.
QString unreachedWayOut(const SyncDocument& settings, bool path)
{
    if (path)
        return QStringLiteral("; gemeint ist ein Ordner, den alle abgeglichenen Computer erreichen (ein Stick, eine "
                              "Freigabe): ist er eingesteckt oder eingehängt? Der Ordner steht in der ") +
               whereNamed(settings);
    return QStringLiteral("; läuft der Server, und stimmt die Adresse? Sie steht in der ") + whereNamed(settings);
}

} // namespace

bool SyncEngine::Connect(const QString& SyncFolder)
{
    setCancel(false);
    m_connection->Proxy = UserPlaces::OwnSettingsServe(Settings.filename()) ? Proxy() : QString();
    vuskSyncModule::SetTempConfiguration(Settings.filename());

    // The source a leading "%" stands for (a stick, a mounted share) must be there: an exchange folder made
    // in place of an absent one would lie on another disk.
    const QString& source = SourceSelected;
    if (Settings.SyncFolder.startsWith(QLatin1Char('%')) && IsPathLocation(source) && !source.isEmpty() &&
        SyncFolder.startsWith(source) && !StdModul::PathExists(source)) {
        LastError = StdRes::GetText(Text::PathNotReachable) + QLatin1Char(' ') + source;
        return false;
    }

    const QString entry = dialEntry(Settings.PPPConnect);
    if (!entry.isEmpty()) {
        logPlain(StdRes::GetText(Text::DialUp) + QLatin1Char(' ') + entry);
        if (!DialUp(entry)) {
            LastError = StdRes::GetText(Text::DialUpFailed);
            return false;
        }
    }

    if (Reaching(
            [this, &SyncFolder] {
                m_connection->Connect(SyncFolder, Settings.SavedKey);
                return m_connection->Connected;
            },
            true) &&
        !Cancel())
        return true;
    LastError = Cancel() ? connectionCut() : m_connection->LastError;
    if (Cancel())
        Disconnect();
    return false;
}

bool SyncEngine::Reaching(const std::function<bool()>& step, bool everyTry)
{
    // "count/milliseconds": at least one attempt; the pause is counted in steps of 100 ms.
    const QString& reconnect = Settings.Reconnect;
    const qsizetype slash = reconnect.indexOf(u'/');
    const qint64 tries = std::max<qint64>(1, roundHalfEven(leadingNumber(reconnect)));
    const qint64 pause = slash < 0 ? 0 : roundHalfEven(leadingNumber(reconnect.mid(slash + 1)));
    const qint64 steps = roundHalfEven(static_cast<double>(pause) / 100.0);

    // Each failed try is logged. They are warnings only where a later try got through; otherwise the failure
    // is said once, with the number of tries. A login the server refused for good is not tried again: the
    // same password would be refused again.
    QStringList failedTries;
    for (qint64 attempt = 1; attempt <= tries; ++attempt) {
        m_connection->LoginRefused = false;
        m_connection->Unreached = false;
        // A step that got through counts even when a stop came meanwhile: a lock taken must be given back.
        if (step()) {
            for (const QString& failed : std::as_const(failedTries))
                ListWarning(failed);
            return true;
        }
        if (Cancel())
            return false;
        QString& said = m_connection->LastError;
        const bool reach = everyTry || m_connection->Unreached || m_connection->LoginRefused;
        if (!reach)
            return false;
        failedTries << StdRes::GetText(Text::Attempt) + QLatin1Char(' ') + QString::number(attempt) +
                           QStringLiteral(": ") + StdHttp::MaskCredentials(said);
        logPlain(failedTries.last());
        if (m_connection->LoginRefused) {
            said += loginWayOut(Settings);
            return false;
        }
        if (attempt == tries) {
            if (tries > 1)
                said += QStringLiteral(", nach %1 Versuchen").arg(tries);
            if (m_connection->Unreached)
                said += unreachedWayOut(Settings, IsPathLocation(folder()));
            return false;
        }
        for (qint64 paused = 0; paused < steps && !Cancel(); ++paused)
            PauseStep();
        if (Cancel())
            return false;
    }
    return false;
}

bool SyncEngine::isConnected(const QString& SyncFolder)
{
    if (m_connection->Connected)
        return true;
    // A warning: the run goes on once it is back, and a reconnect that fails is named as the error below.
    ListWarning(StdRes::GetText(Text::ConnectionLostReconnecting) + QStringLiteral("..."));
    if (!Connect(SyncFolder)) {
        PrintError();
        return false;
    }
    return true;
}

void SyncEngine::Disconnect()
{
    m_connection->Disconnect();
    if (Settings.PPPConnect.contains(QLatin1String("|disconnect"))) {
        logPlain(StdRes::GetText(Text::HangUp));
        HangUp(dialEntry(Settings.PPPConnect));
    }
}

bool SyncEngine::Load(const QString& cfg, bool loadversion, const QString& LogFile)
{
    SyncDatabase& database = loadversion ? m_versions : m_index;
    const QString location = loadversion ? SyncVersionHistory::VersionListUrl(cfg) : cfg;

    const QStringList words = flags.split(u' ', Qt::SkipEmptyParts);
    if (words.contains(QLatin1String("loadonce")) && location.compare(database.LoadedUrl, Qt::CaseInsensitive) == 0)
        return true;

    setCancel(false);
    logPlain(StdRes::GetText(Text::Loading) + QLatin1Char(' ') + location + QStringLiteral("..."));
    // Where connecting sends nothing (a web server), the first load is the first word with the server.
    Reaching(
        [&] {
            database.Load(*m_connection, location, LogFile);
            return m_connection->LastError.isEmpty();
        },
        false);
    if (Cancel()) {
        LastError = StopSignals::CutText();
        return false;
    }
    if (loadversion && database.LoadedMissing && !StdHttp::IsHttpQueryUrl(location) && !TakeVersionListBack(location))
        return false;
    if (m_connection->LastError.isEmpty()) {
        logPlain(StdRes::GetText(Text::Loaded) + QStringLiteral(" (") + QString::number(database.Count()) +
                 QLatin1Char(')'));
        return true;
    }
    LastError = m_connection->LastError;
    return false;
}

bool SyncEngine::ConnectAndLoad(const QString& SyncFolder, const QString& ext, bool lck)
{
    const QString target = SyncFolder.isEmpty() ? folder() : SyncFolder;
    if (!Connect(target)) {
        PrintError();
        return false;
    }
    if (lck && (LockSyncFolder(folder()) || !CommandLocked(folder())))
        return false;
    const QString location = ext.isEmpty() ? SyncModuleExe::IndexUrl(target) : target + ext;
    if (Load(location, false, QString()))
        return true;
    if (lck)
        addLine(LastError, UnlockFolder(folder()));
    PrintError();
    return false;
}

bool SyncEngine::SaveAndDisconnect(bool lck)
{
    const QString target = folder();
    const QString indexUrl = SyncModuleExe::IndexUrl(target);
    // One save more in the index's line, where the index keeps one (SyncIndexMark).
    const SyncIndexMark mark = SyncIndexMark::Read(m_index);
    if (!StdHttp::IsHttpQueryUrl(indexUrl) && (!mark.line.isEmpty() || !mark.uploadAgain.isEmpty()))
        mark.Next(false).Write(m_index);
    const QList<SyncRunState::PendingDelete> held = std::exchange(m_heldDataFiles, {});
    if (lck && !CommandMayWrite(target, true)) {
        ReleaseFolder(target);
        Disconnect();
        return false;
    }
    m_connection->LastError.clear();
    m_index.Save(*m_connection, indexUrl, true, QString());
    const bool saved = m_connection->LastError.isEmpty();
    if (saved)
        DeleteDataFilesAfterSave(held, vuskSyncModule::IndexFolder(target), nullptr, nullptr);
    else
        LastError = m_connection->LastError;
    // The index's fate is the result; a lock left is named beside it.
    if (lck)
        ReleaseFolder(target);
    Disconnect();
    return saved;
}

bool SyncEngine::ConnectLoadVersions(const QString& SyncFolder, bool lck, bool discnt)
{
    const QString target = SyncFolder.isEmpty() ? folder() : SyncFolder;
    if (!Connect(target)) {
        PrintError();
        return false;
    }
    if (lck && (LockSyncFolder(target) || !CommandLocked(target)))
        return false;
    if (Load(SyncModuleExe::IndexUrl(target), true, QString())) {
        if (discnt)
            Disconnect();
        return true;
    }
    if (lck)
        addLine(LastError, UnlockFolder(target));
    PrintError();
    return false;
}

QString SyncEngine::UnlockFolder(const QString& SyncFolder)
{
    // The connection removes only a lock it wrote itself, so this is safe whether or not one was taken.
    m_connection->FolderUnlock(SyncFolder);
    return std::exchange(m_connection->LastError, QString());
}

bool SyncEngine::ReleaseFolder(const QString& SyncFolder)
{
    const QString left = UnlockFolder(SyncFolder);
    if (!left.isEmpty())
        ListError(left);
    return left.isEmpty();
}

QString SyncEngine::SaveVersionList(const QString& SyncFolder)
{
    const QString list = SyncVersionHistory::VersionListUrl(SyncModuleExe::IndexUrl(SyncFolder));
    m_connection->LastError.clear();
    m_versions.Save(*m_connection, list, false, QString());
    const QString answer = std::exchange(m_connection->LastError, QString());
    return answer.isEmpty() ? QString() : StdModul::FileName(list) + QStringLiteral(" nicht gespeichert: ") + answer;
}

bool SyncEngine::SaveUnlockDisconnectVersions(const QString& SyncFolder)
{
    const QString target = SyncFolder.isEmpty() ? folder() : SyncFolder;
    // CommandMayWrite names why it may not.
    bool saved = CommandMayWrite(target, true);
    QStringList failures;
    if (saved)
        failures << SaveVersionList(target);
    failures << UnlockFolder(target);
    failures.removeAll(QString());
    Disconnect();
    for (const QString& failure : std::as_const(failures))
        ListError(failure);
    if (!failures.isEmpty())
        LastError = failures.join(u'\n');
    StdModul::SetReadyCursor(true);
    return saved && failures.isEmpty();
}

bool SyncEngine::LockSyncFolder(const QString& folder, bool forWrites)
{
    const QString lockName = SyncModuleExe::IndexUrl(folder) + QStringLiteral(".lock");
    m_tookOverLock = false;
    // A few takeovers at most: another computer may take the lock again between our delete and our lock.
    for (int takeovers = 0;;) {
        // Where connecting sends nothing (a web server), the lock is the first word with the server.
        if (Reaching([this, &folder] { return m_connection->TakeFolderLock(folder); }, false))
            return false;
        const QString held = m_connection->LockText;
        if (!held.isEmpty() && takeovers < 3) {
            const SyncFolderLock::Holder holder = SyncFolderLock::Parse(held);
            const bool unattended = dynamic_cast<UnattendedPrompter*>(&Prompter::current()) != nullptr;
            // A lock whose text names no time shows the time of its file.
            QDateTime since = holder.since;
            if (!since.isValid()) {
                const QString message = m_connection->LastError;
                since = m_connection->DocumentDate(lockName).toLocalTime();
                m_connection->LastError = since.isValid()
                                              ? StdRes::GetText(Text::FolderLockedSince) + QLatin1Char(' ') +
                                                    since.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                              : message;
            }
            QString reason;
            // The lock's date when it was judged by its age: a renewal since makes it a working run's again.
            QDateTime judgedDate;
            if (SyncFolderLock::HolderGone(held))
                reason = QStringLiteral("ihr Lauf ist beendet");
            else if (unattended && LockUnchangedSecs(lockName, held, &judgedDate) > qint64(StaleLockHours) * 3600)
                reason = QStringLiteral("älter als %1 Stunden").arg(StaleLockHours);
            if (!reason.isEmpty()) {
                // The connection's message shows only what the lock may show of itself.
                const QString message = m_connection->LastError;
                ++takeovers;
                // Only the lock that was judged goes: a lock that changed meanwhile (its run ended, another
                // run took it) is tried again.
                if (!RemoveJudgedLock(lockName, held, judgedDate))
                    continue;
                const QString warning = message + QStringLiteral(": Sperre übernommen, ") + reason;
                StdLog::WriteLog(warning, 1, StdLog::LogKind::Warning);
                ListWarning(warning);
                m_runWarnings << warning;
                SyncFolderLock::Release(holder.stamp);
                m_tookOverLock = true;
                continue;
            }
        }
        if (forWrites)
            return true;
        StdModul::SetReadyCursor(true);
        // Only another's lock makes the folder locked; a lock that could not be written is a failed step.
        const bool locked = !m_connection->LockText.isEmpty() ||
                            m_connection->LastError.startsWith(StdRes::GetText(Text::FolderLockedSince));
        const QString title = locked ? StdRes::GetText(Text::FolderLocked) : QStringLiteral("Sperre fehlgeschlagen");
        // Where nobody answers, the box would take "Abbrechen" and only say again what the error line says.
        const Prompter::Answer answer =
            Prompter::current().asks()
                ? Prompter::MsgBox(
                      m_connection->LastError, Prompter::Buttons::AbortRetryIgnore, Prompter::Icon::Question, title)
                : Prompter::Answer::Abort;
        if (answer != Prompter::Answer::Retry && answer != Prompter::Answer::Ignore) {
            ListError(m_connection->LastError);
            Disconnect();
            return true;
        }
        StdModul::SetReadyCursor(false);
        // Ignore takes the lock over: the user says the lock is stale (a run that crashed), and the
        // connection removes only a lock it wrote itself, so the old one would otherwise outlive this run
        // and stop every later one. When another party locks again meanwhile, the run goes on without it.
        if (answer == Prompter::Answer::Ignore) {
            const QString shown = m_connection->LockText;
            if (!shown.isEmpty())
                RemoveJudgedLock(lockName, shown);
            m_tookOverLock = true;
            // When another run locks again meanwhile, this one looks on without the lock and takes it for its
            // writes (SyncEngine::MayWrite).
            m_connection->TakeFolderLock(folder);
            m_connection->LastError.clear();
            return false;
        }
    }
}

// A lock is taken over by moving it aside under a name of this run's own and looking at what was moved: only
// the text that was judged goes, and a lock judged by its age only while its date is still the one judged (its
// run renews it while it works). Anything else is another run's lock: it goes back under its name while that is
// free, else it stays where it was moved, and is never deleted (its run still works under it, and its fence
// finds the lock no longer its own before it writes again). The put-back is a move of the side name: a run that
// ended meanwhile deleted its lock there (vuskConnection, LOCKS MOVED ASIDE), so nothing goes back for it, and
// one that still runs may have put it back itself.
bool SyncEngine::RemoveJudgedLock(const QString& lockName, const QString& held, const QDateTime& judgedDate)
{
    SyncConnection& conn = *m_connection;
    const QString aside = lockName + QStringLiteral(".~") + StdModul::RandomHex(6);
    conn.LastError.clear();
    // A move whose answer was lost may have happened all the same: what stands under the side name tells.
    conn.RenameDocument(lockName, aside, false);
    conn.LastError.clear();
    conn.Missing = false;
    const QString moved = conn.GetDocument(aside);
    if (conn.Missing && conn.LastError.isEmpty()) {
        conn.Missing = false;
        return false;
    }
    const bool read = conn.LastError.isEmpty();
    conn.LastError.clear();
    if (read && moved == held && (!judgedDate.isValid() || conn.DocumentDate(aside) == judgedDate)) {
        conn.LastError.clear();
        conn.DeleteDocument(aside, QString());
        conn.LastError.clear();
        return true;
    }
    conn.LastError.clear();
    // Where another run took the name meanwhile, the lock stays aside: a later run of this installation that
    // holds the lock removes it once its run has ended (RemoveLocksLeftAside).
    if (!conn.PutBackDocument(aside, lockName))
        NoteLockLeftAside(lockName);
    conn.LastError.clear();
    conn.Missing = false;
    return false;
}

// HOW OLD A LOCK IS
//
// A working run renews its lock every few minutes; a lock is stale only when it stood unchanged for the
// stale time. Its age is never read from its text against this computer's clock (two computers' clocks may be
// hours apart): it is the lock's modification time on the exchange folder against that of a document this
// run writes there now, both by the exchange's own clock; or how long this process has watched the lock
// unchanged. -1 when neither can tell.
qint64 SyncEngine::LockUnchangedSecs(const QString& lockName, const QString& held, QDateTime* judged)
{
    struct Watch
    {
        QString text;
        QDateTime written;
        QElapsedTimer since;
    };
    static QHash<QString, Watch> watched;
    SyncConnection& conn = *m_connection;
    const QString error = conn.LastError;
    const QDateTime written = conn.DocumentDate(lockName);
    if (judged)
        *judged = written;
    const QDateTime now = written.isValid() ? conn.ExchangeNow(lockName) : QDateTime();
    conn.LastError = error;
    qint64 age = written.isValid() && now.isValid() ? written.secsTo(now) : -1;
    Watch& watch = watched[lockName];
    if (watch.text != held || watch.written != written || !watch.since.isValid()) {
        watch.text = held;
        watch.written = written;
        watch.since.start();
    }
    return std::max(age, watch.since.elapsed() / 1000);
}

void SyncEngine::PrintError()
{
    Disconnect();
    QString rest = StdHttp::MaskCredentials(LastError);
    while (!rest.isEmpty())
        ListError(StdModul::GetLine(rest));
    StatusText(QString());
    StdModul::SetReadyCursor(true);
}

void SyncEngine::Clear()
{
    m_index.Clear();
    m_versions.Clear();
    Settings.Clear();
    m_connection->Clear();
}

QString SyncEngine::Find(const QString& key, const QString& par)
{
    return m_index.FindItem(key, par);
}

QString SyncEngine::Test(const QString& SyncFolder)
{
    const QString title = StdRes::GetText(Text::ConnectionTest);
    StdModul::SetReadyCursor(false);
    const QString location = SyncModuleExe::IndexUrl(SyncFolder);
    if (!Connect(SyncFolder)) {
        StdModul::SetReadyCursor(true);
        Prompter::MsgBox(StdRes::GetText(Text::ConnectionError) + LF + LF + StdHttp::MaskCredentials(LastError),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         title);
        return QString();
    }

    const bool loaded = Load(location, false, QString());
    StdModul::SetReadyCursor(true);
    QString result;
    if (!loaded) {
        QString rest = StdHttp::MaskCredentials(LastError);
        Prompter::MsgBox(StdRes::GetText(Text::IndexLoadFailed) + LF + LF + StdModul::GetLine(rest),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         title);
    } else {
        const QString count = StdRes::GetText(Text::ConnectionOk) + LF + LF + StdRes::GetText(Text::ExchangeHolds) +
                              QLatin1Char(' ') + QString::number(m_index.Count()) + QLatin1Char(' ') +
                              StdRes::GetText(Text::Records);
        m_index.FindItem(QStringLiteral("Type"), QStringLiteral("parameter"));
        if (!m_index.GetItemValue(QStringLiteral("ID")).isEmpty()) {
            const QString stored = m_index.GetItemValue(QStringLiteral("Text"));
            const Prompter::Answer answer =
                Prompter::MsgBox(count + LF + LF + StdRes::GetText(Text::Parameters) + QStringLiteral(": ") +
                                     (stored.isEmpty() ? StdRes::GetText(Text::Without) : stored) + LF + LF +
                                     StdRes::GetText(Text::TakeParameters),
                                 Prompter::Buttons::YesNo,
                                 Prompter::Icon::Question,
                                 title);
            if (answer == Prompter::Answer::Yes)
                result = stored + QLatin1Char(' ');
        } else {
            Prompter::MsgBox(count, Prompter::Buttons::Ok, Prompter::Icon::Information, title);
        }
    }
    Disconnect();
    return result;
}
