// What the control makes of the engine's events: list rows, log lines, the progress area, the kept result
// of a run and the ShowMessage event to the host.
#include "app/SyncControl.h"
#include "app/SyncControlOwner.h"

#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// ---- The engine's owner.

void SyncControlOwner::StatusText(const QString& txt)
{
    m_control.Sync_StatusText(txt);
}

void SyncControlOwner::ProgressBytes(qint64 bytes, qint64 bytestotal)
{
    m_control.Sync_ProgressBytes(bytes, bytestotal);
}

void SyncControlOwner::ProgressFiles(qint32 files, qint32 files_total)
{
    m_control.Sync_ProgressFiles(files, files_total);
}

void SyncControlOwner::NoCancel()
{
    m_control.Sync_NoCancel();
}

void SyncControlOwner::LogResult(const QString& msg, qint16 typ)
{
    m_control.Sync_LogResult(msg, typ);
}

void SyncControlOwner::ListSyncStatus(
    const QString& ico, const QString& txt, qint32 uploads, const QString& status, const QString& tag, qint16 indent)
{
    m_control.Sync_ListSyncStatus(ico, txt, uploads, status, tag, indent);
}

void SyncControlOwner::ListAction(const QString& ico, const QString& txt)
{
    m_control.Sync_ListAction(ico, txt);
}

void SyncControlOwner::ListError(const QString& msg)
{
    m_control.Sync_ListError(msg);
}

void SyncControlOwner::ListWarning(const QString& msg)
{
    m_control.Sync_ListWarning(msg);
}

void SyncControlOwner::ListOk(const QString& msg)
{
    m_control.Sync_ListOk(msg);
}

void SyncControlOwner::ListStartAction(const QString& msg)
{
    m_control.Sync_ListStartAction(msg);
}

void SyncControlOwner::ListEndAction(const QString& errtxt)
{
    m_control.Sync_ListEndAction(errtxt);
}

void SyncControlOwner::ListActionsUndone(const QStringList& actions, const QString& why)
{
    m_control.Sync_ListActionsUndone(actions, why);
}

void SyncControlOwner::ListVersion(
    const QString& txt, const QString& dat, const QString& status, const QString& comment, const QString& tag)
{
    m_control.Sync_ListVersion(txt, dat, status, comment, tag);
}

void SyncControlOwner::ListRestore(const QString& verz)
{
    m_control.Sync_ListRestore(verz);
}

void SyncControlOwner::ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent)
{
    m_control.Sync_ListFolder(ico, itm, tag, indent);
}

// ---- Rows and log lines.

namespace {

const QChar Tab = QLatin1Char('\t');
// A filled box includes both corners: its far edges lie one pixel inside the given extent.
constexpr double OnePixel = SheetSurface::TwipsPerPixel;

} // namespace

void SyncControl::Sync_ListAction(const QString& ico, const QString& txt)
{
    AddListLine(ico, txt, QString(), 0);
    StdLog::WriteLog(txt, 1, StdLog::LogKind::Plain);
}

void SyncControl::Sync_ListStartAction(const QString& msg)
{
    // The icon "-" names no picture: the row shows none while its action runs.
    m_actionRow = AddListLine(QStringLiteral("-"), msg, QString(), 0);
    StdLog::WriteLog(msg, 1, StdLog::LogKind::Plain);
    m_actionBytesSeen = false;
}

void SyncControl::Sync_ListEndAction(const QString& errtxt)
{
    // The row the action's start added: error or warning rows listed meanwhile keep their own marks.
    const SheetRow row = std::exchange(m_actionRow, SheetRow());
    const qint32 pos = row ? vuskSheet1->GetPosition(row.get()) : 0;
    QString failed;
    // A step a stop cut is no error of its own: the row says it was stopped.
    const QString said = Sync->Cancel() ? errtxt : StdRes::GetText(4020) + QStringLiteral(": ") + errtxt;
    if (!errtxt.isEmpty())
        failed = pos > 0 ? row->Text() + QStringLiteral(" (") + said + QLatin1Char(')') : said;
    if (pos > 0) {
        row->setIcon(errtxt.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error"));
        if (!errtxt.isEmpty())
            row->setText(failed);
        vuskSheet1->RefreshItem(pos);
    }
    if (!errtxt.isEmpty())
        StdLog::WriteLog(errtxt, 1, StdLog::LogKind::Error);
    // A failed step is one of the run's error lines: the host hears of it as of the others (without a
    // display: stderr), each text once.
    if (!failed.isEmpty() && !m_problemsSaid.contains(failed)) {
        m_problemsSaid.insert(failed);
        Q_EMIT ShowMessage(failed);
    }
    ShowEndedTransfer();
}

void SyncControl::Sync_ListActionsUndone(const QStringList& actions, const QString& why)
{
    // The rows come in the order they were listed: one walk up the list, from this run's last row, finds them.
    qsizetype next = actions.size() - 1;
    for (qint32 i = vuskSheet1->Count(); i >= 1 && next >= 0; --i) {
        const SheetRow row = vuskSheet1->ListItems(i);
        if (row->Icon() != QLatin1String("ok") || row->Text() != actions.at(next))
            continue;
        row->setIcon(QStringLiteral("warning"));
        row->setText(row->Text() + QStringLiteral(" (") + why + QLatin1Char(')'));
        vuskSheet1->RefreshItem(i);
        StdLog::WriteLog(row->Text(), 1, StdLog::LogKind::Warning);
        --next;
    }
}

void SyncControl::Sync_ListOk(const QString& msg)
{
    AddListLine(QStringLiteral("ok"), msg, QString(), 0);
    StdLog::WriteLog(msg, 1, StdLog::LogKind::Plain);
}

void SyncControl::Sync_ListError(const QString& msg)
{
    m_runLastError = msg;
    listProblem(QStringLiteral("error"), StdLog::LogKind::Error, msg);
}

void SyncControl::Sync_ListWarning(const QString& msg)
{
    listProblem(QStringLiteral("warning"), StdLog::LogKind::Warning, msg);
}

void SyncControl::listProblem(const QString& icon, qint16 kind, const QString& msg)
{
    AddListLine(icon, msg, QString(), 0);
    StdLog::WriteLog(msg, 1, kind);
    m_problemsSaid.insert(msg);
    // A folder list loses its selection mode until the next view.
    if (m_listKind == QLatin1String("Folder"))
        vuskSheet1->setFlags(QString());
    QString text = msg;
    Q_EMIT ShowMessage(text);
}

void SyncControl::Sync_ListSyncStatus(
    const QString& ico, const QString& txt, qint32 uploads, const QString& status, const QString& tag, qint16 indent)
{
    // status holds the status text and, when there is one, a TAB and the action text.
    const QString count = uploads > 0 ? QString::number(uploads) : QString();
    AddListLine(ico, txt + Tab + count + Tab + status, tag, indent);
}

void SyncControl::Sync_ListVersion(
    const QString& txt, const QString& dat, const QString& status, const QString& comment, const QString& tag)
{
    AddListLine(
        dat.isEmpty() ? QStringLiteral("info") : QString(), txt + Tab + dat + Tab + status + Tab + comment, tag, 0);
}

void SyncControl::Sync_ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent)
{
    const auto value = [&itm](const char* key) { return StdModul::GetPropertyValue(itm, QString::fromLatin1(key)); };
    QString text = value("Text");
    if (GroupOf(m_viewState) == SyncViewGroup::Versions)
        text = StdModul::FileName(text);
    QString eval = value("Eval");
    if (eval.isEmpty())
        eval = QStringLiteral("0");
    AddListLine(ico,
                text + Tab + value("DataSize") + Tab + StdModul::NormalizeDate(value("DataDate")) + Tab +
                    value("Views") + Tab + eval + Tab + value("Keywords"),
                tag,
                indent);
}

void SyncControl::Sync_LogResult(const QString& msg, qint16 typ)
{
    ResultText = msg;
    ResultType = typ;
    m_runResultSeen = true;
    // A warning repeated among the results stays a warning: only a failure is red.
    const QString icon = msg.isEmpty() ? QString()
                         : typ <= 0    ? QStringLiteral("ok")
                         : typ == 1    ? QStringLiteral("warning")
                                       : QStringLiteral("error");
    m_resultRow = AddListLine(icon, StdModul::RunLineShown(msg), QString(), 0);
    // A cancelled run went through only part of the files: its area says what its summary says, the files
    // acted on among all of them, not how far it had come.
    if (Sync->Cancel() && Sync->FilesTotal() >= 0)
        m_filesGoneThrough = false;
    // The run's part of the progress area takes the summary's figure (see progressTextsNow).
    if (!m_filesGoneThrough && Sync->FilesTotal() >= 0 && !m_progressTexts.isEmpty())
        DrawProgress();
    // A summary runs on over the empty cells beside it, up to the next filled one.
    m_resultRow->Format |= 4;
    if (const qint32 at = vuskSheet1->GetPosition(m_resultRow.get()); at > 0)
        vuskSheet1->RefreshItem(at);
    if (m_holdResult && typ <= 0 && msg.startsWith(StdRes::GetText(Text::Succeeded)))
        m_heldResult = msg;
    else
        StdLog::WriteLog(msg, 0, typ);
    // A failure under the result overturns it.
    if (typ >= 2)
        m_heldResult.clear();
    // A failure among the results reaches the host as an error line does (without a display: stderr),
    // unless the run said it already.
    if (typ >= 2 && !msg.isEmpty() && !m_problemsSaid.contains(msg)) {
        m_problemsSaid.insert(msg);
        QString text = msg;
        Q_EMIT ShowMessage(text);
    }
}

void SyncControl::Sync_ListRestore(const QString& verz)
{
    // Local paths of this system start at the root "/", which stands where a drive stands in "C:\a".
    QString rest = verz;
    QStringList parts;
    if (rest.startsWith(QLatin1Char('/'))) {
        parts << QStringLiteral("/");
        rest.remove(0, 1);
    }
    parts += rest.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    qint32 position = 0;
    qint16 level = 0;
    for (const QString& part : std::as_const(parts)) {
        if (part.isEmpty())
            break;
        position = InsertFolderRow(part, position, level);
        ++level;
    }
}

qint32 SyncControl::InsertFolderRow(const QString& name, qint32 start, qint16 indent)
{
    qint32 before = -1;
    for (qint32 i = start + 1; i <= vuskSheet1->Count(); ++i) {
        const SheetRow row = vuskSheet1->ListItems(i);
        if (row->Indent == indent && row->GetSubText(1) == name)
            return i;
        if (row->Indent < indent) {
            before = i;
            break;
        }
    }
    vuskSheet1->AddItem(name, QStringLiteral("path"), indent, false, before, QString(), 1);
    const qint32 folderRow = vuskSheet1->NewIndex;
    vuskSheet1->AddItem(
        QStringLiteral("..."), QString(), qint16(indent + 1), false, before < 0 ? -1 : before + 1, QString(), 1);
    vuskSheet1->setTopIndex(vuskSheet1->Count());
    vuskSheet1->Refresh();
    return folderRow;
}

// ---- The progress area.

void SyncControl::Sync_ProgressBytes(qint64 bytes, qint64 bytestotal)
{
    // A transfer that names no size moves nothing in the byte half.
    if (bytestotal > 0)
        m_actionBytesSeen = true;
    const bool another = bytestotal != m_progressBytesTotal || bytes < m_progressBytesDone;
    m_progressBytesDone = bytes;
    m_progressBytesTotal = bytestotal;
    const bool hadStatus = !m_statusLine.isEmpty();
    // A step's status ("verschlüssele ...") names the bytes of the transfer that follows it, until another
    // transfer begins.
    const bool keepStatus = hadStatus && bytestotal > 0 && (!m_statusBound || !another);
    m_statusBound = keepStatus;
    if (!keepStatus)
        m_statusLine.clear();
    // Blocks come many times a second; the picture follows often enough to be seen, and always at the
    // start and end of a file.
    if (another || (hadStatus && !keepStatus) || bytes >= bytestotal)
        DrawProgress();
    else
        DrawProgressSoon();
}

void SyncControl::Sync_ProgressFiles(qint32 files, qint32 files_total)
{
    const bool another = files_total != m_progressFilesTotal || files < m_progressFilesDone;
    m_progressFilesDone = files;
    m_progressFilesTotal = files_total;
    // Without a preview before it the run counts the files it went through, not the ones it acted on.
    m_filesGoneThrough = Sync->FilesToSync <= 0;
    if (another || files >= files_total)
        DrawProgress();
    else
        DrawProgressSoon();
}

void SyncControl::Sync_StatusText(const QString& txt)
{
    // The status takes the file's place; the run's files stay on show while a run goes on.
    m_progressBytesDone = 0;
    m_progressBytesTotal = 0;
    if (m_cancelState == 0) {
        m_progressFilesDone = 0;
        m_progressFilesTotal = 0;
    }
    m_statusLine = txt;
    m_statusBound = false;
    // Clearing the area prints nothing and is cheap; a text printed a moment ago stays a little longer.
    const qint64 wait =
        m_statusThrottled && !txt.isEmpty() && m_statusDrawn.isValid() ? 40 - m_statusDrawn.elapsed() : 0;
    if (wait <= 0) {
        DrawProgress();
        return;
    }
    m_progressTexts = progressTextsNow();
    m_statusPending = true;
    if (!m_statusTimer->isActive())
        m_statusTimer->start(int(wait));
}

// The engine counts a transfer's bytes when it ends. A transfer too small to send progress shows them then, as
// the file's bytes done, so the byte half moves like the file half.
void SyncControl::ShowEndedTransfer()
{
    const double acted = Sync->BytesActedOn();
    const double ended = acted - (acted >= m_bytesActedSeen ? m_bytesActedSeen : 0);
    m_bytesActedSeen = acted;
    // Bytes the transfer sent stay as they are; a status that followed them has cleared them.
    if (ended <= 0 || (m_actionBytesSeen && m_progressBytesTotal > 0))
        return;
    m_progressBytesDone = m_progressBytesTotal =
        qint64(std::min<double>(ended, double(std::numeric_limits<qint64>::max())));
    // A step named before the transfer ("verschlüssele ...") stays beside its bytes until another transfer begins.
    m_statusBound = !m_statusLine.isEmpty();
    DrawProgressSoon();
}

bool SyncControl::progressDue() const
{
    return !m_progressDrawn.isValid() || m_progressDrawn.elapsed() >= 40;
}

// A figure the throttle holds back is drawn when its time comes, also when nothing follows it: a per-file
// prompt opened right after a file must not sit beside the figure from before that file.
void SyncControl::DrawProgressSoon()
{
    if (progressDue()) {
        DrawProgress();
        return;
    }
    m_statusPending = true;
    if (!m_statusTimer->isActive())
        m_statusTimer->start(int(std::max<qint64>(0, 40 - m_progressDrawn.elapsed())));
}

void SyncControl::ResetRunProgress()
{
    m_filesGoneThrough = false;
    m_actionBytesSeen = false;
    m_bytesActedSeen = 0;
    m_progressBytesDone = 0;
    m_progressBytesTotal = 0;
    m_progressFilesDone = 0;
    m_progressFilesTotal = 0;
    m_statusLine.clear();
    m_statusBound = false;
    m_problemsSaid.clear();
}

QStringList SyncControl::progressTextsNow() const
{
    // The file's part: a status ("komprimiere ..."), the bytes of the file, or both.
    QString fileText = m_statusLine;
    if (!fileText.isEmpty() && m_progressBytesTotal > 0)
        fileText += QStringLiteral("  ");
    if (m_progressBytesTotal > 0)
        fileText += StdModul::FormatBytesShown(m_progressBytesDone) + QStringLiteral(" / ") +
                    StdModul::FormatBytesShown(m_progressBytesTotal) + QStringLiteral(" (") +
                    QString::number(qint64(double(m_progressBytesDone) * 100 / double(m_progressBytesTotal))) +
                    QStringLiteral(" %)");
    if (m_cancelState > 0 && Sync->Cancel())
        fileText = QStringLiteral("wird abgebrochen ...");
    if (m_progressFilesTotal <= 0 || m_progressFilesDone > m_progressFilesTotal)
        return {fileText};
    // The run's part says what its summary will say: the files acted on and the bytes of the transfers
    // that ended.
    const QString bytes = StdModul::FormatBytesShown(Sync->BytesActedOn());
    // After a preview the run counts the files it was to do; once it came to its result the part takes the
    // summary's own figure, the files acted on among all of the configuration's.
    if (!m_filesGoneThrough && m_runResultSeen && Sync->FilesTotal() >= 0)
        return {fileText,
                QString::number(Sync->FilesActedOn()) + QStringLiteral(" / ") + QString::number(Sync->FilesTotal()) +
                    QStringLiteral(" Dateien, ") + bytes};
    QString runText = QString::number(m_progressFilesDone) + QStringLiteral(" / ") +
                      QString::number(m_progressFilesTotal) + QStringLiteral(" Dateien");
    if (m_filesGoneThrough)
        runText +=
            QStringLiteral(" geprüft, ") + QString::number(Sync->FilesActedOn()) + QStringLiteral(" abgeglichen");
    return {fileText, runText + QStringLiteral(", ") + bytes};
}

void SyncControl::DrawProgress()
{
    m_progressDrawn.start();
    if (!m_statusLine.isEmpty())
        m_statusDrawn.start();
    m_statusPending = false;
    m_statusTimer->stop();
    const double W = ProgressBar->ScaleWidth();
    const double H = ProgressBar->ScaleHeight();
    {
        SheetCanvas canvas(*ProgressBar);
        canvas.Cls(OleColor(ProgressBar->BackColor()));
    }
    m_progressTexts = progressTextsNow();
    if (m_progressTexts.size() == 2) {
        const qint32 half = qint32(std::lround(W / 2));
        DrawProgressBar(m_progressBytesDone, m_progressBytesTotal, 0, half, m_progressTexts[0]);
        DrawProgressBar(m_progressFilesDone, m_progressFilesTotal, half, qint32(std::lround(W)), m_progressTexts[1]);
        SheetCanvas canvas(*ProgressBar);
        canvas.Line(W / 2, 0, W / 2, H, QColor(0, 0, 0));
    } else {
        DrawProgressBar(m_progressBytesDone, m_progressBytesTotal, 0, qint32(std::lround(W)), m_progressTexts[0]);
    }
    ProgressBar->repaint();
}

void SyncControl::ThrottleStatus(bool on)
{
    m_statusThrottled = on;
    if (!on && m_statusPending)
        DrawProgress();
}

void SyncControl::DrawProgressBar(qint64 value, qint64 total, qint32 left, qint32 right, const QString& text)
{
    const double fraction = total <= 0 ? 0.0 : std::clamp(double(value) / double(total), 0.0, 1.0);
    SheetCanvas canvas(*ProgressBar);
    const double H = ProgressBar->ScaleHeight();
    const double width = (right - left) * fraction;
    if (width > 0)
        canvas.FillBox(left, 0, left + width - OnePixel, H - OnePixel, OleColor(OleColors::Highlight));
    // Dark on the empty part, light on the filled one: readable at every fraction.
    canvas.painter().setClipRect(QRect(canvas.toPixels(left), 0, canvas.toPixels(right - left), canvas.toPixels(H)));
    canvas.CurrentX = left + 50;
    canvas.CurrentY = 0;
    canvas.ForeColor = OleColor(OleColors::ButtonText);
    canvas.Print(text);
    if (width > 0) {
        canvas.painter().setClipRect(QRect(canvas.toPixels(left), 0, canvas.toPixels(width), canvas.toPixels(H)));
        canvas.CurrentX = left + 50;
        canvas.CurrentY = 0;
        canvas.ForeColor = OleColor(OleColors::HighlightText);
        canvas.Print(text);
    }
    canvas.painter().setClipping(false);
}

void SyncControl::Sync_NoCancel()
{
    if (m_cancelState != 1)
        return;
    m_cancelState = 2;
    vuskMenuBar1->Refresh();
}
