/*
 * Drives one engine through a check or an update and turns its events into status, lines and log
 * entries. The settings are filled first, then the log is opened and the engine runs; its events
 * come back into the same object while it works. Error events set RunState to Failing, and the
 * finishing methods read that to choose the outcome. Closing the run gives the process-wide log
 * back.
 */
#include "services/UpdateRun.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "services/UpdateProgressStrip.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QChar LF = QLatin1Char('\n');

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

bool endsInSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

} // namespace

// A view that holds its run as a member is still under construction here, so the view is only
// stored and must not be called.
UpdateRun::UpdateRun(UpdateRunView& view)
    : Sync(SyncEngineTransport::NewEngine())
    , m_view(view)
{
    Sync->setOwner(this);
}

UpdateRun::~UpdateRun()
{
    // The engine is destroyed after this body, and without an owner it cannot send events into a
    // half-destroyed object.
    Sync->setOwner(nullptr);
    FinishRun();
}

void UpdateRun::SetUpConfiguration(const QString& location)
{
    RunState = SetUp;
    Sync->flags.clear();
    SyncDocument& doc = Sync->Settings;
    // Clearing comes first, since it would wipe the values set below.
    doc.Clear();
    doc.typ = QStringLiteral("update");
    // The name reaches the log header and the status: a proxy's or server's password must not.
    doc.Name = T(3182) + QLatin1Char(' ') + StdHttp::MaskCredentials(location);
    doc.SyncFolder = location;
    doc.SetDirs(Variables);
    // The switch names a folder; the engine reads a location without a closing separator as its index file.
    doc.BackupPath = BackupPath.isEmpty() || endsInSeparator(BackupPath) ? BackupPath : BackupPath + QLatin1Char('/');
}

QString UpdateRun::UpdateLogPath() const
{
    // The closing separator alone decides, without a look at the disk: "logs/" gets a new stamped
    // file, "logs" is taken as the file itself.
    if (LogFile.isEmpty() || !endsInSeparator(LogFile))
        return LogFile;
    return StdModul::UniqueFileName(LogFile + StdModul::NowStamp() + QStringLiteral(".log"));
}

void UpdateRun::OpenUpdateLog(const QString& action)
{
    // A check followed by an update can open the log twice before FinishRun. Only the first
    // opening remembers the former log; the second would otherwise record the update log as the
    // one to return to.
    if (!m_logBorrowed) {
        m_formerLogPath = StdLog::LogPath();
        m_formerLogLevel = StdLog::LogLevel();
        m_logBorrowed = true;
    }
    StdLog::OpenLog(UpdateLogPath(), LogVerboseLevel);
    const SyncDocument& doc = Sync->Settings;
    QString header = T(3176) + QStringLiteral(" (") + doc.typ + QStringLiteral("): ") + doc.Name;
    if (!action.isEmpty())
        header += QStringLiteral(" (") + action + QLatin1Char(')');
    StdLog::WriteLog(header, 0);
}

void UpdateRun::FinishRun()
{
    if (!m_logBorrowed)
        return;
    // Dropping the mark makes a further FinishRun, such as the destructor's, do nothing.
    m_logBorrowed = false;
    StdLog::ResumeLog(m_formerLogPath, m_formerLogLevel);
}

void UpdateRun::NameConfiguration()
{
    Sync->Settings.setFilename(ConfigurationFile);
}

QString UpdateRun::DefaultConfigurationFile()
{
    return vuskSyncModule::ProgramFile() + QStringLiteral(".sync");
}

QString UpdateRun::DefaultLogFile()
{
    const QString program = vuskSyncModule::ProgramFile();
    // For a program named "tool" in a folder that is not writable, and with XDG_STATE_HOME unset,
    // the result is ".local/state/vusk/tool.log" below the home folder. The folder is not created
    // here.
    const QFileInfo folder(vuskSyncModule::ProgramFolder());
    if (folder.isDir() && folder.isWritable())
        return program + QStringLiteral(".log");
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vusk/") + QFileInfo(program).fileName() + QStringLiteral(".log");
}

void UpdateRun::run(const QString& flags)
{
    // A cancel request from an earlier run must not carry over into this one.
    Sync->setCancel(false);
    Sync->Update(flags);
    // The copy of the index as loaded serves the next run of a configuration that is run again; the
    // update's configuration never is, so the copy would stay beside the program.
    StdModul::DeleteFile(Sync->Settings.BackupDatFile1());
}

void UpdateRun::RunCheck()
{
    // The word "preview" is all that sets the check's flags apart from the update's.
    run(QStringLiteral("preview saveversinfo ") + UpdateFlags);
}

void UpdateRun::RunUpdate()
{
    run(QStringLiteral("saveversinfo ") + UpdateFlags);
}

UpdateRun::CheckResult UpdateRun::FinishCheck()
{
    // Errors are tested before the file count, so a check that found files and then failed still
    // counts as failed.
    if (RunState == Failing) {
        const QString first = MessageLines.section(LF, 0, 0);
        SetStatus(first, false, QStringLiteral("-"));
        StdLog::WriteLog(first, 0);
        RunState = Failed;
        return CheckResult::Failed;
    }
    // RunState stays as it is in this branch, because the update itself is still to come.
    if (Sync->FilesToSync != 0) {
        const QString text =
            Sync->FilesToSync == 1 ? T(3023) : QString::number(Sync->FilesToSync) + QLatin1Char(' ') + T(3064);
        SetStatus(text, false, QStringLiteral("-"));
        StdLog::WriteLog(text, 0);
        return CheckResult::FilesToUpdate;
    }
    SetStatus(T(3101), false, QStringLiteral("-"));
    StdLog::WriteLog(T(3101), 0);
    RunState = Done;
    return CheckResult::NothingToDo;
}

bool UpdateRun::FinishUpdate()
{
    if (RunState == Failing) {
        SetStatus(T(3033), false, QStringLiteral("error"));
        RunState = Failed;
        return false;
    }
    SetStatus(T(3032), false, QStringLiteral("ok"));
    RunState = Done;
    return true;
}

void UpdateRun::SetStatus(const QString& text, bool keep, const QString& icon)
{
    // Masking comes before the text is handed on, so the view and both line lists get the same
    // masked text.
    const QString shown = StdHttp::MaskCredentials(text);
    m_view.showStatus(shown);
    if (keep)
        MessageLines += shown + LF;
    // The icon "-" marks a passing status that leaves no detail row.
    if (icon != QLatin1String("-"))
        DetailLines += icon + QLatin1Char(':') + shown + LF;
}

QStringList UpdateRun::FailureLines(const QString& status) const
{
    QStringList lines{status};
    for (const auto& [icon, text] : SplitDetails(DetailLines)) {
        // An error row equal to the status or to an earlier row is listed once.
        if (icon == QLatin1String("error") && !lines.contains(text))
            lines << text;
    }
    return lines;
}

QList<std::pair<QString, QString>> UpdateRun::SplitDetails(const QString& lines)
{
    QList<std::pair<QString, QString>> rows;
    QString rest = lines;
    // GetLine takes the first line off rest, which ends the loop, and GetToken takes the icon off
    // text. The row "error:a: locked" gives "error" and "a: locked", so later colons stay in the
    // text.
    while (!rest.isEmpty()) {
        QString text = StdModul::GetLine(rest);
        const QString icon = StdModul::GetToken(text, QStringLiteral(":"));
        rows.append({icon, text});
    }
    return rows;
}

void UpdateRun::StatusText(const QString& txt)
{
    m_view.trace(QStringLiteral("ST ") + txt);
}

void UpdateRun::ProgressBytes(qint64 bytes, qint64 bytestotal)
{
    // An unknown or empty total would mean a division by zero.
    if (bytestotal == 0)
        return;
    UpdateProgressStrip* strip = m_view.progressStrip();
    const double part = double(bytes) / double(bytestotal);
    const qint32 files = Sync->FilesToSync;
    if (files <= 0) {
        // Without a file count each transfer has the whole strip to itself. The strip cannot
        // shrink, so it is cleared when a transfer starts at 0 bytes.
        if (bytes == 0)
            strip->clear();
        strip->fill(part);
    } else {
        // With 4 files, 1 of them done and the current one half transferred, the share is (0.5 +
        // 1) / 4 = 0.375.
        strip->fill((part + FilesDone) / files);
    }
}

void UpdateRun::ProgressFiles(qint32 files, qint32 /*files_total*/)
{
    // ProgressBytes adds this count to the share of the current file; its divisor is the engine's
    // FilesToSync, so the total given here is not used.
    FilesDone = files;
    m_view.trace(QStringLiteral("PF ") + QString::number(files));
}

void UpdateRun::NoCancel()
{
    m_view.disableCancel();
}

void UpdateRun::LogResult(const QString& msg, qint16 typ)
{
    StdLog::WriteLog(msg, 0, typ);
}

void UpdateRun::ListSyncStatus(const QString& /*ico*/,
                               const QString& txt,
                               qint32 /*uploads*/,
                               const QString& status,
                               const QString& /*tag*/,
                               qint16 /*indent*/)
{
    // A path variable with no folder is asked for only when somebody can answer; a silent or minimised run
    // takes the unattended answer.
    MessageLines += Sync->Settings.ExtendFile(txt, m_view.mayAsk()) + LF;
    // The log and the trace get the path as the engine sent it, while MessageLines holds the
    // extended one.
    StdLog::WriteLog(txt + QLatin1Char('\t') + status, 1);
    m_view.trace(QStringLiteral("LS ") + txt);
}

void UpdateRun::ListAction(const QString& /*ico*/, const QString& txt)
{
    StdLog::WriteLog(txt, 1);
    m_view.trace(QStringLiteral("LA ") + txt);
}

void UpdateRun::ListError(const QString& msg)
{
    // Failing only marks the run, which may go on and report more. Later good messages do not take
    // it back; FinishCheck or FinishUpdate turns it into Failed.
    RunState = Failing;
    SetStatus(msg, true, QStringLiteral("error"));
    // A failure is in the log at every level.
    StdLog::WriteLog(msg, 0, StdLog::LogKind::Error);
    m_view.trace(QStringLiteral("LE ") + msg);
}

void UpdateRun::ListWarning(const QString& msg)
{
    // A single warning is therefore enough to make the whole run count as failed.
    ListError(msg);
}

void UpdateRun::ListOk(const QString& msg)
{
    if (msg.isEmpty())
        return;
    // Text 3038 is shown and gets a detail row, but is not kept in MessageLines.
    SetStatus(msg, msg != T(3038), QStringLiteral("ok"));
    // Lines that begin with "---" are written at level 0, the others at level 1.
    StdLog::WriteLog(msg, msg.startsWith(QLatin1String("---")) ? 0 : 1);
    m_view.trace(QStringLiteral("LO ") + msg);
}

void UpdateRun::ListStartAction(const QString& msg)
{
    SetStatus(msg, false, QStringLiteral("-"));
    // ListEndAction needs the action's name for its detail row. None is written yet, as the
    // outcome is still open.
    CurrentAction = msg;
    StdLog::WriteLog(msg, 1);
}

void UpdateRun::ListEndAction(const QString& errtxt)
{
    if (errtxt.isEmpty()) {
        DetailLines += QStringLiteral("ok:") + CurrentAction + LF;
        return;
    }
    RunState = Failing;
    // The status shows the bare error, and "-" suppresses its row because the one below also names
    // the action: "Copy a.txt" with the error "locked" becomes "error:Copy a.txt (locked)".
    SetStatus(errtxt, false, QStringLiteral("-"));
    const QString failure = CurrentAction + QStringLiteral(" (") + errtxt + QStringLiteral(")");
    DetailLines += QStringLiteral("error:") + failure + LF;
    // At every level, with the file it is about.
    StdLog::WriteLog(failure, 0, StdLog::LogKind::Error);
}

void UpdateRun::ListInfo(const QString& ico, const QString& txt)
{
    // This adds a row only: with the icon "error" it appears in FailureLines, yet RunState does
    // not change.
    DetailLines += ico + QLatin1Char(':') + txt + LF;
}
