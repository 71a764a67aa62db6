// The protocol view: the runs of the open configuration's log, newest first, their lines on demand, the
// filter, the three ways of shortening the log and the level of detail of later runs.
#include "app/SyncProtocolView.h"

#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "controls/sheet/SheetColumn.h"
#include "controls/sheet/vuskSheet.h"
#include "core/SyncEngine.h"

#include <QAction>
#include <QDate>
#include <QMenu>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// The lines of the log, "" for none; false when it exists but cannot be read.
bool logLines(const QString& file, QStringList& lines)
{
    lines.clear();
    if (!StdModul::FileExists(file))
        return true;
    QString text;
    if (!TextFile::read(file, text))
        return false;
    // GetLine cuts the first line off text, so the loop ends once text is used up.
    while (!text.isEmpty())
        lines << StdModul::GetLine(text);
    return true;
}

// The level of a log line: groups of three blanks from column 22 on.
int lineLevel(const QString& line)
{
    // Index 21 is column 22. Six blanks there give level 2, four give level 1. At the end of a
    // short line mid() returns fewer than three characters, which ends the loop.
    int level = 0;
    while (line.mid(21 + 3 * level, 3) == QLatin1String("   "))
        ++level;
    return level;
}

QString iconOf(const QString& line, QString icon)
{
    if (line.contains(QStringLiteral("ERROR:")))
        icon = QStringLiteral("error");
    if (line.contains(QStringLiteral("WARNING:")))
        icon = QStringLiteral("warning");
    return icon;
}

// One run of the log while it is read.
struct Run
{
    QString icon = QStringLiteral("ok");
    // Set by the first line with text in column 22. Later lines of that form are results and
    // replace the summary.
    bool hasHeader = false;
    // Counted from 1 and kept as the row's tag, which is how LoadRunDetails finds the run again.
    qint32 headerLine = 0;
    QString date;
    QString command;
    // Already carries its leading " - ", since finish() joins it straight to the command.
    QString summary;
};

} // namespace

// Reads the log once from top to bottom and gathers each run in a Run until a line starting with
// "-" or the end of the log closes it. A finished run goes in at row 1 with its placeholder at row
// 2, which pushes earlier runs down and so turns the order of the log round. If the log cannot be
// read, a message appears and no rows are added; the method still runs to its end, because redraw
// and cursor are restored there.
void SyncProtocolView::ShowLogs()
{
    StdModul::SetReadyCursor(false);
    m_control.m_viewState = SyncView::Protocol;
    m_control.SetCommandBar(-1);
    m_control.SetView(QStringLiteral("Logs"), 1, 260);
    m_control.vuskSheet1->setRedraw(false);

    QStringList lines;
    if (!logLines(m_control.Sync->Settings.LogFile(), lines))
        Prompter::MsgBox(T(2010) + QStringLiteral(" '") + m_control.Sync->Settings.LogFile() + QStringLiteral("'"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(3255));
    const bool all = m_showAll;
    const auto finish = [&](const Run& run) {
        // An empty command also covers the blank Run that exists before a leading separator or
        // after a trailing one. A run without a result text shows only while m_showAll is set.
        if (run.command.isEmpty() || (run.summary.isEmpty() && !all))
            return;
        // A run with an error line failed, whatever its result line said before the error came (logs of
        // older versions): the row's words say what its icon shows.
        const QString succeeded = QStringLiteral(" - ") + T(Text::Succeeded);
        QString summary = run.summary;
        if (run.icon == QLatin1String("error") && summary.startsWith(succeeded))
            summary = QStringLiteral(" - ") + T(Text::NotSucceeded) + summary.sliced(succeeded.size());
        QString joined = run.command + summary;
        // Each cut shortens what the next one reads, so the order of these calls is the order of
        // the figures. For example "Backup - Done (3/10 files, 5 MB, packed 2 MB, 0:12, 1 MB/s)"
        // gives the text "Backup - Done", then 3, 10, "5 MB", "2 MB", "0:12" and "1 MB/s".
        const QString text = StdModul::GetTrimmedToken(joined, QStringLiteral("("));
        QString rest = StdModul::TextBefore(joined.trimmed(), QStringLiteral(")"));
        QString files = StdModul::GetTrimmedToken(rest, QStringLiteral(","));
        const QString done = StdModul::GetTrimmedToken(files, QStringLiteral("/"));
        const QString total = StdModul::GetTrimmedToken(files, QStringLiteral(" "));
        const QString bytes = StdModul::GetTrimmedToken(rest, QStringLiteral(","));
        QString compressed = StdModul::GetTrimmedToken(rest, QStringLiteral(","));
        // A colon means that the compressed size was left out and the duration was taken in its
        // place. It goes back to the front of rest: "0:12" with rest "1 MB/s" becomes "0:12, 1
        // MB/s", and the compressed cell stays empty.
        if (compressed.contains(QLatin1Char(':'))) {
            rest = rest.isEmpty() ? compressed : compressed + QStringLiteral(", ") + rest;
            compressed.clear();
        } else {
            // Drops the word before the size, so "packed 2 MB" leaves "2 MB".
            StdModul::GetTrimmedToken(compressed, QStringLiteral(" "));
        }
        const QString duration = StdModul::GetTrimmedToken(rest, QStringLiteral(","));
        const QString cells = QStringList{run.date,
                                          text,
                                          done,
                                          total,
                                          StdModul::SizesShown(bytes),
                                          StdModul::SizesShown(compressed),
                                          duration,
                                          StdModul::SizesShown(rest.trimmed())}
                                  .join(QLatin1Char('\t'));
        // LoadRunDetails recognises the placeholder by its text "..." and its indent 1, so both
        // must change together in the two methods.
        m_control.vuskSheet1->AddItem(cells, run.icon, 0, false, 1, QString::number(run.headerLine));
        m_control.vuskSheet1->AddItem(QStringLiteral("..."), QString(), 1, false, 2);
    };
    Run run;
    for (qint32 n = 1; n <= lines.size(); ++n) {
        const QString& line = lines.at(n - 1);
        if (line.startsWith(QLatin1Char('-'))) {
            finish(run);
            run = Run();
            continue;
        }
        if (line.isEmpty())
            continue;
        run.icon = iconOf(line, run.icon);
        // Text that begins right in column 22 marks a header or a result; indented lines are
        // details and count here only through their icon.
        if (line.size() < 22 || line.at(21) != QLatin1Char(' ')) {
            const QString text = line.mid(21);
            run.summary = text.isEmpty() ? QString() : QStringLiteral(" - ") + text;
            // From "01.02.2024 10:00:00  Sync: Photos (Backup)" the date is the first 19
            // characters and the command is "Backup": the parts up to ":" and then up to "(" are
            // dropped. The summary set just above is cleared again, because a header is not a
            // result.
            if (!run.hasHeader) {
                run.hasHeader = true;
                run.headerLine = n;
                run.date = line.left(19);
                QString command = text;
                StdModul::GetToken(command, QStringLiteral(":"));
                StdModul::GetToken(command, QStringLiteral("("));
                run.command = StdModul::GetToken(command, QStringLiteral(")"));
                run.summary.clear();
            }
        }
    }
    // The last run may have no separator after it, so it is closed here.
    finish(run);
    m_control.vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
}

// Replaces the placeholder below a run's row by the run's lines, reading the log anew from the
// line number in the row's tag up to the next empty or "-" line. The placeholder is gone
// afterwards, so a second call for an opened row returns at the first test.
void SyncProtocolView::LoadRunDetails(qint32 pos)
{
    const SheetRow runRow = m_control.vuskSheet1->ListItems(pos);
    const SheetRow placeholder = m_control.vuskSheet1->ListItems(pos + 1);
    if (!runRow || !placeholder || placeholder->Text() != QLatin1String("...") || placeholder->Indent != 1)
        return;
    QStringList lines;
    // The log is read before the placeholder is removed: after a failure the row is unchanged and
    // opening it again makes a new attempt.
    if (!logLines(m_control.Sync->Settings.LogFile(), lines)) {
        Prompter::MsgBox(T(2010) + QStringLiteral(" '") + m_control.Sync->Settings.LogFile() + QStringLiteral("'"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(3255));
        return;
    }
    StdModul::SetReadyCursor(false);
    m_control.vuskSheet1->setRedraw(false);
    m_control.vuskSheet1->RemoveItem(pos + 1);
    // Traced for levels 0, 3, 3, 4, 1: the jump to 3 sets surplus to 2 and mark to 3, level 1
    // falls below the mark and resets both, and the indents come out as 1, 2, 2, 3, 2.
    int previous = 0;
    int surplus = 0;
    int mark = 0;
    qint32 k = 0;
    qint16 deepest = 0;
    // A tag without a number gives 0 from toInt(), and the lower bound then keeps the loop from
    // reading at all.
    for (qint32 n = runRow->Tag.toInt(); n >= 1 && n <= lines.size(); ++n) {
        const QString& line = lines.at(n - 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('-')))
            break;
        QString icon = QStringLiteral("ok");
        if (line.contains(QStringLiteral("WARNING:")))
            icon = QStringLiteral("warning");
        if (line.contains(QStringLiteral("ERROR:")))
            icon = QStringLiteral("error");
        const int level = lineLevel(line);
        // A level that jumps by more than one shows one step deeper; the lines after it keep that
        // reduction while they stay at least that deep.
        if (level >= previous + 2) {
            surplus = level - previous - 1;
            mark = level;
        }
        if (level < mark) {
            surplus = 0;
            mark = 0;
        }
        previous = level;
        ++k;
        // One more than the level, because the run's own row stands at indent 0.
        const qint16 indent = qint16(level + 1 - surplus);
        deepest = std::max(deepest, indent);
        // The line runs on over the figures' empty columns instead of ending in "...".
        m_control.vuskSheet1
            ->AddItem(line.left(19) + QLatin1Char('\t') + StdModul::RunLineShown(line.mid(21 + 3 * level)),
                      icon,
                      indent,
                      false,
                      pos + k)
            ->Format |= 4;
    }
    // Deeper lines stand further right: the date column grows until their dates show whole.
    if (SheetColumn* date = m_control.vuskSheet1->GetColumnData(1)) {
        // If the sample date is 120 pixels wide and the deepest indent is 2, this gives (120 + 24)
        // * 15 + 2 * 300 = 2760.
        const qint32 needed =
            (m_control.vuskSheet1->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 24) * 15 +
            deepest * 300;
        if (date->Width > 0 && date->Width < needed) {
            // The cap keeps the value within the range of qint16, which ends at 32767. The column
            // is only ever widened here, and one of width 0 is left alone.
            date->Width = qint16(std::min<qint32>(needed, 30000));
            m_control.vuskSheet1->RecalculateColumns();
        }
    }
    m_control.vuskSheet1->setRedraw(true);
    StdModul::SetReadyCursor(true);
}

// ---- The menus of the view.

SyncProtocolView::SyncProtocolView(SyncControl& control)
    : SyncViews(control)
{
    SyncMenus& menus = m_control.m_menus;
    QAction* sync = menus.menu_filter_sync;
    QAction* all = menus.menu_filter_all;
    for (QAction* entry : {sync, all}) {
        menus.setHandler(entry, [this, sync, all] {
            // Either entry turns both marks over.
            m_showAll = !m_showAll;
            // Both marks are set from m_showAll, so exactly one is checked whatever the click
            // itself did to its entry.
            sync->setChecked(!m_showAll);
            all->setChecked(m_showAll);
            ShowLogs();
        });
    }
    menus.setHandler(menus.menu_protocol_deleteall, [this] { DeleteLogAll(); });
    menus.setHandler(menus.menu_protocol_deletedate, [this] { DeleteLogUntilDate(); });
    menus.setHandler(menus.menu_protocol_deletelevel, [this] { DeleteLogLevel(); });
    menus.setHandler(menus.menu_protocollevel, [] {
        // Flips between two values that add up to 5: 2 becomes 3, and the next click makes it 2
        // again.
        RegistryLogLevel = qint16(5 - RegistryLogLevel);
        StdRegistry::WriteNumber(StdRegistry::HKEY_CURRENT_USER,
                                 QStringLiteral("Software\\KAVOR AG\\Tandrel"),
                                 QStringLiteral("LogLevel"),
                                 RegistryLogLevel);
    });
}

void SyncProtocolView::DeleteLogAll()
{
    if (Prompter::MsgBox(T(3244), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3345), 2) !=
        Prompter::Answer::Yes)
        return;
    const QString file = m_control.Sync->Settings.LogFile();
    if (!StdModul::DeleteFile(file))
        Prompter::MsgBox(
            T(4003) + QStringLiteral(":\n") + file, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3345));
    // Loaded again even after a failed deletion, so the view shows what the log still holds.
    ShowLogs();
}

void SyncProtocolView::DeleteLogUntilDate()
{
    QDate today = QDate::currentDate();
    // Proposes the last day of the month two before the current one. In January 2024 month is -1,
    // which becomes 11 of 2023, so the proposal is 30.11.2023.
    int month = today.month() - 2;
    int year = today.year();
    if (month < 1) {
        month += 12;
        --year;
    }
    const QString proposal = QStringLiteral("%1.%2.%3")
                                 .arg(StdModul::DaysInMonth(month, year), 2, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(year, 4, 10, QLatin1Char('0'));
    const QString answer = Prompter::InputBox(T(3346), T(3347), proposal);
    if (answer.isEmpty())
        return;
    // Separators and empty lines have no date and share the decision of the last dated line before
    // them; those ahead of the first dated line are dropped. This relies on RewriteLog asking for
    // the lines in file order.
    bool keep = false;
    RewriteLog([&](const QString& line) {
        if (!line.startsWith(QLatin1Char('-')) && !line.isEmpty())
            keep = StdModul::CompareDates(line.left(10), answer, 0, false) == 1;
        return keep;
    });
    ShowLogs();
}

void SyncProtocolView::DeleteLogLevel()
{
    const QString answer = Prompter::InputBox(T(3348), T(3349), QStringLiteral("2"));
    const int level = int(std::lround(StdModul::LeadingNumber(answer)));
    if (level <= 0)
        return;
    // An answer of 2 keeps levels 0 and 1. Separators and empty lines stay at any level, because
    // ShowLogs and LoadRunDetails need them to tell where a run ends.
    RewriteLog([level](const QString& line) {
        return line.startsWith(QLatin1Char('-')) || line.isEmpty() || lineLevel(line) < level;
    });
    // The rows' tags are line numbers of the log, so every shortening has to be followed by a
    // reload.
    ShowLogs();
}

// Asks keep() once per line, from first to last, so a caller may carry state from one line to the
// next. When reading fails nothing is written, and the one message at the end covers both
// failures.
bool SyncProtocolView::RewriteLog(const std::function<bool(const QString& line)>& keep)
{
    const QString file = m_control.Sync->Settings.LogFile();
    QStringList lines;
    StdModul::SetReadyCursor(false);
    bool done = logLines(file, lines);
    if (done) {
        QString kept;
        for (const QString& line : std::as_const(lines))
            if (keep(line))
                kept += line + QStringLiteral("\r\n");
        // The shortened log replaces the old one in one step: a failed write leaves the old one whole.
        done = TextFile::write(file, kept);
    }
    StdModul::SetReadyCursor(true);
    if (!done)
        Prompter::MsgBox(T(2010) + QStringLiteral(" '") + file + QStringLiteral("'"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(3345));
    return done;
}
