// Runs of the open configuration when the session starts or ends: its line in the runner's
// autostart.ini, the Run value that starts the runner at login, and the resident runner for the end.
#include "app/SyncControl.h"

#include "app/SyncForm.h"
#include "app/SyncModuleExe.h"
#include "app/SyncStick.h"
#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/StdTask.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"
#include "platform/CommandLine.h"
#include "platform/RunnerEntry.h"
#include "services/SyncScheduler.h"

#include <QAction>
#include <QMenu>
#include <QProcess>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

const QString RunnerName = QStringLiteral("autostart");
const QString RunnerTitle = QStringLiteral("Tandrel Scheduler");

// The runner's folder: named by the Run value, else the program folder.
QString runnerFolder(bool* fromRunValue = nullptr)
{
    const QString value = RunnerEntry::read().value_or(QString());
    if (fromRunValue)
        *fromRunValue = !value.isEmpty();
    return value.isEmpty() ? vuskSyncModule::ProgramFolder() : RunnerEntry::folderOf(value);
}

// A path as one argument of a command line, quoted so that the runner's split gives it back unchanged
// (CommandLine::quote). Entries of older versions wrote a quote as \" and left backslashes as they were;
// they are still found.
QString quotedArgument(const QString& text)
{
    return CommandLine::quote(text);
}

QString olderQuotedArgument(const QString& text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
}

// The program as the first word of a command line: in double quotes when it holds a blank or tab.
QString quotedProgram(const QString& path)
{
    return CommandLine::join({path});
}

// A path that cannot stand in a line of autostart.ini: a control character (a line break would start a
// command of its own), or, for the program, a double quote (the program's name knows no escape). "" when
// it can.
QString unwritablePath(const QString& path, bool program)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("Der Pfad enthält ein Steuerzeichen (U+") +
                   QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() +
                   QStringLiteral(") und kann nicht in autostart.ini eingetragen werden:");
        if (program && c == QLatin1Char('"'))
            return QStringLiteral("Der Programmpfad enthält ein Anführungszeichen und kann nicht in autostart.ini "
                                  "eingetragen werden:");
    }
    return {};
}

// The keys an entry of the configuration begins with: the program and configuration as written now, and
// as older entries hold them (the program unquoted, the configuration in the older quoting).
QStringList matchKeys(const QString& config)
{
    const QString program = vuskSyncModule::ProgramFile();
    QStringList keys;
    for (const QString& head : {quotedProgram(program), program}) {
        for (const QString& tail : {quotedArgument(config), olderQuotedArgument(config)}) {
            const QString key = head + QLatin1Char(' ') + tail;
            if (!keys.contains(key))
                keys << key;
        }
    }
    return keys;
}

bool matches(const QString& line, const QStringList& keys)
{
    for (const QString& key : keys)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList fileLines(const QString& file, bool* readable = nullptr)
{
    QString text;
    const bool ok = TextFile::read(file, text);
    if (readable)
        *readable = ok;
    QStringList lines;
    while (!text.isEmpty())
        lines << StdModul::GetLine(text);
    return lines;
}

// True when the section holds a command: a line that is neither empty nor a comment.
bool sectionHasCommand(const QStringList& lines, const QString& section)
{
    bool in = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            in = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        if (in && !line.isEmpty() && !line.startsWith(QLatin1Char('\'')))
            return true;
    }
    return false;
}

} // namespace

bool SyncControl::IsInAutostart(const QString& section) const
{
    const QString file = StdModul::AddSeparator(runnerFolder()) + QStringLiteral("autostart.ini");
    if (!StdModul::FileExists(file))
        return false;
    const QStringList keys = matchKeys(Sync->Settings.filename());
    bool in = false;
    for (const QString& line : fileLines(file)) {
        if (line.startsWith(QLatin1Char('[')))
            in = line == QLatin1Char('[') + section + QLatin1Char(']');
        else if (in && matches(line, keys))
            return true;
    }
    return false;
}

void SyncControl::SetAutostart(const QString& section, bool doRegister)
{
    const SyncDocument& doc = Sync->Settings;
    if (doRegister) {
        // Every path of the line must come back as it is when the runner splits the line.
        const QList<std::pair<QString, bool>> paths{
            {vuskSyncModule::ProgramFile(), true}, {doc.filename(), false}, {IniFilePath, false}};
        for (const auto& [path, program] : paths) {
            if (const QString problem = unwritablePath(path, program); !problem.isEmpty()) {
                QString shown = path;
                for (QChar& c : shown) {
                    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                        c = QChar(0xfffd);
                }
                Prompter::MsgBox(problem + QStringLiteral("\n\n") + shown,
                                 Prompter::Buttons::Ok,
                                 Prompter::Icon::Exclamation,
                                 T(4020));
                return;
            }
        }
    }
    const QStringList keys = matchKeys(doc.filename());
    const QString entry = keys.first() + QStringLiteral(" -ini ") + quotedArgument(IniFilePath) +
                          (doc.IsBackup() ? QStringLiteral(" -backup") : QStringLiteral(" -sync")) +
                          QStringLiteral(" -exitok");
    bool fromRunValue = false;
    const QString folder = StdModul::AddSeparator(runnerFolder(&fromRunValue));
    const QString runner = folder + RunnerName;

    if (doRegister) {
        while (!StdModul::FileExists(runner)) {
            const Prompter::Answer answer = Prompter::MsgBox(T(3383) + QStringLiteral("\n\n") + runner,
                                                             Prompter::Buttons::AbortRetryIgnore,
                                                             Prompter::Icon::Question,
                                                             T(4020));
            if (answer == Prompter::Answer::Abort)
                return;
            if (answer == Prompter::Answer::Ignore)
                break;
        }
        if (StdModul::FileExists(runner) && section == QLatin1String("shutdown") && MainWindowHandle &&
            !vuskSyncModule::WindowExists(MainWindowHandle, RunnerTitle))
            QProcess::startDetached(runner, {QStringLiteral("-load")});
        // A login entry names only a runner nobody else can change (a portable program keeps its own).
        if (!fromRunValue && !SyncStick::Runs() && !SyncStick::MayRegister())
            StdLog::WriteLog(
                QStringLiteral("Autostart-Eintrag nicht geschrieben, andere Benutzer könnten das Programm ändern: ") +
                    RunnerEntry::command(vuskSyncModule::ProgramFolder()),
                0,
                StdLog::LogKind::Warning);
        else if (!fromRunValue && !RunnerEntry::write(vuskSyncModule::ProgramFolder()))
            StdLog::WriteLog(QStringLiteral("Autostart-Eintrag kann nicht geschrieben werden: ") +
                                 RunnerEntry::command(vuskSyncModule::ProgramFolder()),
                             0,
                             StdLog::LogKind::Warning);
    }

    StdModul::MakePath(folder);
    if (!StdModul::PathExists(folder)) {
        Prompter::MsgBox(
            T(3384) + QStringLiteral("\n\n") + folder, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(4020));
        return;
    }
    const QString file = folder + QStringLiteral("autostart.ini");
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    QStringList out;
    if (!StdModul::FileExists(file)) {
        out << QStringLiteral("Wait 5") << QString() << header;
        if (doRegister)
            out << entry;
    } else {
        bool readable = false;
        const QStringList lines = fileLines(file, &readable);
        if (!readable) {
            Prompter::MsgBox(T(2010) + QStringLiteral(" '") + file + QLatin1Char('\''),
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Exclamation,
                             T(4020));
            return;
        }
        bool found = false;
        bool in = false;
        bool placed = false;
        const auto write = [&out](const QString& line) {
            // Runs of empty lines shrink to one; no empty line leads the file.
            if (line.isEmpty() && (out.isEmpty() || out.last().isEmpty()))
                return;
            out << line;
        };
        for (QString line : lines) {
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                if (in && !placed) {
                    if (doRegister) {
                        write(entry);
                        write(QString());
                    }
                    placed = true;
                }
                in = line == header;
                found = found || in;
            } else if (line.isEmpty()) {
                if (in && !placed) {
                    if (doRegister)
                        write(entry);
                    placed = true;
                }
            } else if (!line.startsWith(QLatin1Char('\'')) && in && matches(line, keys)) {
                line = doRegister ? entry : QString();
                placed = true;
            }
            write(line);
        }
        if (doRegister && !placed) {
            if (!found) {
                write(QString());
                out << header;
            }
            out << entry;
        }
    }
    QString text;
    for (const QString& line : std::as_const(out))
        text += line + QStringLiteral("\r\n");
    // The new file replaces the old one in one step; a failed write leaves the old one. Only this computer
    // reads the file: UTF-8, as every other text file of the user's.
    if (!TextFile::writeBytes(file, text.toUtf8())) {
        Prompter::MsgBox(T(2010) + QStringLiteral(" '") + file + QLatin1Char('\''),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(4020));
        return;
    }
    if (!sectionHasCommand(out, QStringLiteral("shutdown")))
        StdTask::CloseWindowByTitle(RunnerTitle);
}

void SyncControl::ConnectSchedulerMenu()
{
    m_menus.setHandler(m_menus.menu_scheduler_start,
                       [this](bool ticked) { SetAutostart(QStringLiteral("start"), ticked); });
    m_menus.setHandler(m_menus.menu_scheduler_shutdown,
                       [this](bool ticked) { SetAutostart(QStringLiteral("shutdown"), ticked); });
    m_menus.setHandler(m_menus.menu_scheduler_time, [this] {
        SyncScheduler dialog(this);
        dialog.Init(Sync->Settings);
        dialog.exec();
    });
}

void SyncControl::ShowSchedulerMenu(int x, int y)
{
    m_menus.menu_scheduler_start->setChecked(IsInAutostart(QStringLiteral("start")));
    m_menus.menu_scheduler_shutdown->setChecked(IsInAutostart(QStringLiteral("shutdown")));
    m_menus.menu_scheduler_time->setChecked(!Sync->Settings.Schedule.isEmpty());
    ShowPopup(m_menus.menu_popup_scheduler, x, y);
}
