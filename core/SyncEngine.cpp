#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/Text.h"
#include "core/PathNames.h"

#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"

SyncEngine::SyncEngine(std::unique_ptr<SyncConnection> connection, LocalConnectorFactory makeLocalConnector)
    : m_connection(std::move(connection))
    , m_makeLocalConnector(std::move(makeLocalConnector))
{
    Q_ASSERT(m_connection);
    SyncConnection* source = m_connection.get();
    QObject::connect(source, &SyncConnection::Closed, source, [this] { connection_Closed(); });
    QObject::connect(source, &SyncConnection::ProgressBytes, source, [this](qint64& bytes, qint64& bytestotal) {
        connection_ProgressBytes(bytes, bytestotal);
    });
    QObject::connect(source, &SyncConnection::StatusText, source, [this](QString& txt) { connection_StatusText(txt); });
    // A large index loads with passes of the event loop between its records, as a scan does between files.
    m_index.setYield([this] { yieldToWindow(); });
    // A shutdown gives the run seconds, not the time of a large transfer: the one under way is cut.
    QObject::connect(&StopSignals::instance(), &StopSignals::stopRequested, source, [this] {
        if (m_stepsLeft)
            m_connection->setCancel(true);
    });
}

SyncEngine::~SyncEngine()
{
    // The connection may still report (a closing socket) while it goes; nobody is listening any more.
    QObject::disconnect(m_connection.get(), nullptr, nullptr, nullptr);
}

SyncLocalConnector* SyncEngine::connectorLocal()
{
    if (!m_connectorLocal && m_makeLocalConnector)
        m_connectorLocal = m_makeLocalConnector();
    return m_connectorLocal.get();
}

void SyncEngine::Pellvar(const QString& flgs, const QString& SyncFiles)
{
    Sync(Settings, folder(), Settings.flags + QLatin1Char(' ') + flgs, QString(), SyncFiles);
}

void SyncEngine::Galdern(const QString& flgs, const QString& SyncFiles)
{
    Sync(Settings,
         folder(),
         Settings.flags + QLatin1Char(' ') + flgs + QStringLiteral(" writeonly"),
         QString(),
         SyncFiles);
}

void SyncEngine::StartAction(const QString& msg)
{
    ListStartAction(msg);
    // The mail report shows what the list shows: no credentials.
    if (m_mailOn)
        m_currentAction = StdHttp::MaskSecrets(msg);
}

namespace {

// "Kopiervorgang abgebrochen": a local copy stopped by "Abbrechen".
constexpr qint16 kCopyCancelled = 9020;

} // namespace

void SyncEngine::EndAction(const QString& failure)
{
    // A step cut by a stop failed for no fault of the server's: it is said as the stop (a signal by its name),
    // not in a client's words for it ("TimeOut", "upload cancelled"); a copy cut by "Abbrechen" says so itself.
    const bool cut = !failure.isEmpty() && Cancel() &&
                     (StopSignals::Received() != 0 || !failure.contains(StdRes::GetText(kCopyCancelled)));
    const QString errtxt = cut ? StopSignals::CutText() : failure;
    if (!errtxt.isEmpty())
        ++m_errorsRaised;
    ListEndAction(errtxt);
    if (!m_mailOn)
        return;
    if (errtxt.isEmpty())
        m_mailText += m_currentAction + QStringLiteral("\r\n");
    else
        m_mailText += QStringLiteral("ERROR: ") + m_currentAction + QStringLiteral(" -> ") +
                      StdHttp::MaskSecrets(errtxt) + QStringLiteral("\r\n");
}

bool SyncEngine::Cancel() const
{
    if (StopSignals::Received() == 0 || m_runEnding)
        return m_cancel;
    if (m_stepsLeft)
        StopSignals::NoteWorkLeft();
    return true;
}

void SyncEngine::setCancel(bool value)
{
    m_cancel = value;
    // The end's own reconnect lifts the cancel too; it must not make the end a step a stop cuts.
    if (!value && !m_runEnding)
        m_stepsLeft = true;
    m_connection->setCancel(value || (m_stepsLeft && StopSignals::Received() != 0));
}

QString SyncEngine::folder() const
{
    const QString& configured = Settings.SyncFolder;
    if (configured.startsWith(QLatin1Char('%')))
        return SourceSelected + configured.mid(1);
    // A share, a drive or a location with a scheme, and on this system an absolute path, stand as they are.
    if (configured.startsWith(QLatin1String("\\\\")) || configured.contains(QLatin1Char(':')) ||
        configured.startsWith(QLatin1Char('/')))
        return configured;
    return StdModul::CombinePath(PathNames::ParentPath(Settings.filename()), configured);
}

void SyncEngine::ResetRunState()
{
    m_statistics.Clear();
    m_filesActedOn = 0;
    m_filesTotal = -1;
    m_bytesActedOn = 0;
    m_mailOn = !Settings.SendMail.isEmpty();
    m_mailText.clear();
    m_runWarnings.clear();
    m_trailingWarnings.clear();
    m_uploadAgain.clear();
    m_unreachable.clear();
    m_links.release();
    m_uploadWay.reset();
    m_uploadWayFolder.clear();
    m_downloadWay.reset();
    // A stick formatted anew and mounted at the same place keeps another date rule.
    m_datesFolder.clear();
}

// A closed connection is what happened, not a verdict: the client connects again, and a step it cost names its
// own error (a run whose work was done is a success). An error line here would stand above "erfolgreich".
void SyncEngine::connection_Closed()
{
    // A connection the run's own stop closed is none the server ended.
    if (Cancel())
        return;
    ListWarning(StdRes::GetText(Text::ServerClosedConnection));
}

void SyncEngine::connection_ProgressBytes(qint64& bytes, qint64& bytestotal)
{
    ProgressBytes(bytes, bytestotal);
}

void SyncEngine::connection_StatusText(QString& txt)
{
    StatusText(txt);
}

// ---- events. Messages are masked of every known secret; names (of files, versions, folders) only of the
// credentials in a location, so a file never loses a part of its name that happens to equal a password.

void SyncEngine::StatusText(const QString& txt)
{
    if (m_owner)
        m_owner->StatusText(StdHttp::MaskSecrets(txt));
}

void SyncEngine::ProgressBytes(qint64 bytes, qint64 bytestotal)
{
    if (m_owner)
        m_owner->ProgressBytes(bytes, bytestotal);
}

void SyncEngine::ProgressFiles(qint32 files, qint32 files_total)
{
    if (m_owner)
        m_owner->ProgressFiles(files, files_total);
}

void SyncEngine::NoCancel()
{
    // A stop heard before this cut the run (Cancel notes it); one heard after it leaves the run's end to finish.
    [[maybe_unused]] const bool stopped = Cancel();
    m_stepsLeft = false;
    m_runEnding = true;
    m_downloadWay.reset();
    // The cut of a stop lasts until here: the end's requests (a reconnect after the cut closed the connection,
    // the index save, the unlock) go through. A cancel by the user stays as it was.
    m_connection->setCancel(m_cancel);
    if (m_owner)
        m_owner->NoCancel();
}

void SyncEngine::LogResult(const QString& msg, qint16 typ)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->LogResult(StdHttp::MaskSecrets(msg), typ);
}

void SyncEngine::ListSyncStatus(
    const QString& ico, const QString& txt, qint32 uploads, const QString& status, const QString& tag, qint16 indent)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->ListSyncStatus(ico, StdHttp::MaskCredentials(txt), uploads, status, tag, indent);
}

void SyncEngine::ListAction(const QString& ico, const QString& txt)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->ListAction(ico, StdHttp::MaskSecrets(txt));
}

void SyncEngine::ListError(const QString& msg)
{
    m_trailingWarnings.clear();
    ++m_errorsRaised;
    if (m_owner)
        m_owner->ListError(StdHttp::MaskSecrets(msg));
}

void SyncEngine::ListWarning(const QString& msg)
{
    m_trailingWarnings << msg;
    if (m_owner)
        m_owner->ListWarning(StdHttp::MaskSecrets(msg));
}

void SyncEngine::ListOk(const QString& msg)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->ListOk(StdHttp::MaskSecrets(msg));
}

void SyncEngine::ListStartAction(const QString& msg)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->ListStartAction(StdHttp::MaskSecrets(msg));
}

void SyncEngine::ListEndAction(const QString& errtxt)
{
    if (m_owner)
        m_owner->ListEndAction(StdHttp::MaskSecrets(errtxt));
}

void SyncEngine::ListActionsUndone(const QStringList& actions, const QString& why)
{
    if (!m_owner || actions.isEmpty())
        return;
    QStringList shown;
    shown.reserve(actions.size());
    for (const QString& action : actions)
        shown << StdHttp::MaskSecrets(action);
    m_owner->ListActionsUndone(shown, why);
}

void SyncEngine::ListVersion(
    const QString& txt, const QString& dat, const QString& status, const QString& comment, const QString& tag)
{
    if (m_owner)
        m_owner->ListVersion(StdHttp::MaskCredentials(txt), dat, status, comment, tag);
}

void SyncEngine::ListRestore(const QString& verz)
{
    if (m_owner)
        m_owner->ListRestore(StdHttp::MaskCredentials(verz));
}

void SyncEngine::ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent)
{
    if (m_owner)
        m_owner->ListFolder(ico, StdHttp::MaskCredentials(itm), tag, indent);
}

void SyncEngine::ListInfo(const QString& ico, const QString& txt)
{
    m_trailingWarnings.clear();
    if (m_owner)
        m_owner->ListInfo(ico, StdHttp::MaskSecrets(txt));
}
