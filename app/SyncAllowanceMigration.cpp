#include "app/SyncAllowanceMigration.h"

#include "app/SyncCommandLine.h"
#include "app/SyncModuleExe.h"
#include "app/SyncStartList.h"
#include "app/SyncStick.h"
#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/CommandLine.h"
#include "platform/CronTimerBackend.h"
#include "platform/RunnerEntry.h"
#include "platform/SystemdTimerBackend.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"
#include "platform/UserAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SyncAllowanceMigration {

namespace {

const QString NoteKey = QStringLiteral("Software\\vusk\\Sync");
const QString NoteValue = QStringLiteral("UsersRunsAllowedOnUpdate");
// The previous release's note of its own allowance, written at its first start by every copy.
const QString EarlierNoteValue = QStringLiteral("CommandsAllowedOnUpdate");

bool isSync(const QString& program)
{
    return QFileInfo(program).fileName() == QLatin1String("sync");
}

// The configurations of sync's arguments, relative ones taken in folder.
void addConfigurations(QStringList& files, const QStringList& arguments, const QString& folder)
{
    const QString line = SyncModuleExe::JoinArguments(arguments);
    for (const QString& name : SyncCommandLine::Configurations(StdParameter::SplitCommandLine(line))) {
        const QString file = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
        if (!files.contains(file))
            files << file;
    }
}

void fromTasks(QStringList& files)
{
    TaskScheduler scheduler;
    for (const QString& item : scheduler.workItems()) {
        TaskDefinition task;
        QString error;
        if (!TaskFile::load(QDir(TaskScheduler::folder()).filePath(item), task, error) || !isSync(task.program))
            continue;
        addConfigurations(files, CommandLine::splitArguments(task.parameters), task.workingDirectory);
    }
}

// A word of a shell or unit line with the home written out as the shell would ("~/", "$HOME/").
QString withHome(const QString& word, const QString& home)
{
    for (const QLatin1String prefix : {QLatin1String("~/"), QLatin1String("$HOME/"), QLatin1String("${HOME}/")}) {
        if (word.startsWith(prefix))
            return home + word.mid(prefix.size() - 1);
    }
    return word;
}

// The configurations of a line's words when the line starts this program: its first word after variables
// ("NAME=value") and the programs that start another one (env, nice, ...) with their options. A name
// without a folder is looked up in PATH, where "sync" is another program.
void fromStartOfThisProgram(QStringList& files, const QStringList& words, const QString& folder)
{
    static const QRegularExpression Variable(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    static const QStringList Starters{QStringLiteral("env"),
                                      QStringLiteral("exec"),
                                      QStringLiteral("nice"),
                                      QStringLiteral("ionice"),
                                      QStringLiteral("nohup"),
                                      QStringLiteral("time"),
                                      QStringLiteral("command")};
    const QString home = QDir::homePath();
    qsizetype at = 0;
    bool starter = false;
    for (; at < words.size(); ++at) {
        const QString& word = words.at(at);
        if (Starters.contains(QFileInfo(word).fileName()))
            starter = true;
        else if (!word.contains(Variable) && !(starter && (word.startsWith(u'-') || word.toInt() != 0)))
            break;
    }
    const QString program = QFileInfo(vuskSyncModule::ProgramFile()).canonicalFilePath();
    const QString word = withHome(words.value(at), home);
    if (program.isEmpty() || !word.contains(QLatin1Char('/')) ||
        QFileInfo(QDir(folder).absoluteFilePath(word)).canonicalFilePath() != program)
        return;
    QStringList arguments;
    for (const QString& argument : words.mid(at + 1))
        arguments << withHome(argument, home);
    addConfigurations(files, arguments, folder);
}

// The lines the user wrote for cron and the user's systemd units that start this program: cron runs a job
// in the home, systemd a user's service there unless it names a folder.
void fromUsersTimers(QStringList& files)
{
    const QString home = QDir::homePath();
    const QString crontab = qEnvironmentVariable("VUSK_CRONTAB", QStringLiteral("crontab"));
    QByteArray table;
    QString error;
    if (!QStandardPaths::findExecutable(crontab).isEmpty() && CronTimerBackend(crontab).readTable(table, error)) {
        for (const QStringList& words : CronTimerBackend::jobCommands(table))
            fromStartOfThisProgram(files, words, home);
    }
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        const QDir units(QStandardPaths::writableLocation(location) + QStringLiteral("/systemd/user"));
        // The user's declaration only where nobody else could have written it: a unit in a folder others may
        // change, a link to another user's file or a file others may write declares nothing.
        const QString folder = units.canonicalPath();
        if (folder.isEmpty() || !UserAccount::whyOthersMayChange(folder).isEmpty())
            continue;
        for (const QString& name : units.entryList({QStringLiteral("*.service")}, QDir::Files, QDir::Name)) {
            QFile unit(QFileInfo(units.filePath(name)).canonicalFilePath());
            if (unit.fileName().isEmpty() || !UserAccount::whyOthersMayChange(unit.fileName()).isEmpty() ||
                !unit.open(QIODevice::ReadOnly))
                continue;
            for (const SystemdTimerBackend::Start& start : SystemdTimerBackend::serviceStarts(unit.readAll(), home))
                fromStartOfThisProgram(
                    files, start.words, start.workingDirectory.isEmpty() ? home : start.workingDirectory);
        }
    }
}

// The lists of the runner the user's login entry starts: every line that starts sync, waited for or with
// "execute". Without a login entry the user has no runner list.
void fromRunner(QStringList& files)
{
    const QString folder = RunnerEntry::folderOf(RunnerEntry::read().value_or(QString()));
    if (!QDir::isAbsolutePath(folder))
        return;
    const QString list = StdModul::AddSeparator(folder) + QStringLiteral("autostart.ini");
    // The user's declaration only where nobody else could have written it.
    QString text;
    if (!SyncStick::WhyNotRegistrable(list).isEmpty() || !TextFile::read(list, text))
        return;
    while (!text.isEmpty()) {
        QString line = StdModul::GetLine(text).trimmed();
        if (line.startsWith(QLatin1String("execute "), Qt::CaseInsensitive))
            line = line.mid(8).trimmed();
        const QStringList words = CommandLine::split(line);
        if (!words.isEmpty() && isSync(words.first()))
            addConfigurations(files, words.mid(1), folder);
    }
}

void fromStartList(QStringList& files)
{
    // Only a start list nobody else could have written: a data folder another user owns or may write is none
    // of the user's declarations.
    if (!SyncStick::WhyOthersMayChange(vuskSyncModule::DataFolderWithId()).isEmpty())
        return;
    SyncStartList list;
    list.Load();
    for (qint32 pos = 1; pos <= list.Count(); ++pos) {
        const QString entry = list.Item(pos, QStringLiteral("DataFile"));
        if (entry.isEmpty())
            continue;
        const QString file = QDir::cleanPath(QFileInfo(vuskSyncModule::ExtendConfigPath(entry)).absoluteFilePath());
        if (!files.contains(file))
            files << file;
    }
}

// Whether a run of an earlier release with allowances saw the configuration: every run leaves the line of the
// index it saw ("IndexSeen=", with or without the token of that index; an index without its trail gives none).
// That release judged the configuration's commands: what it refused stays refused until the user allows it.
bool ranUnderAllowances(const SyncDocument& doc)
{
    return !doc.IndexSeen.isEmpty();
}

// A configuration as the update judges and reads it.
struct Judged
{
    QString path; // where the open file lies, links resolved: the allowance goes there
    QString text;
};

// The configuration opened once: the open file judged (owner, mode and ACL of the descriptor), every folder
// above the path the kernel names for it judged, that path checked to still lead to it, and the text read
// from the same descriptor. A link flipped meanwhile changes nothing: what was judged is what was read.
// Nothing when others could change it.
std::optional<Judged> openedAsTheUsersAlone(const QString& file)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || !UserAccount::onlyUserMayWrite(descriptor, info))
        return std::nullopt;
    const QString path = QFileInfo(QStringLiteral("/proc/self/fd/") + QString::number(descriptor)).symLinkTarget();
    // Where nobody else may change the folders above, nobody else can have put the file there or take it away.
    struct stat there = {};
    if (!QDir::isAbsolutePath(path) || !UserAccount::whyOthersMayChange(QFileInfo(path).absolutePath()).isEmpty() ||
        ::lstat(QFile::encodeName(path).constData(), &there) != 0 || there.st_dev != info.st_dev ||
        there.st_ino != info.st_ino)
        return std::nullopt;
    QFile in;
    if (!in.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    return Judged{path, TextFile::decode(in.readAll())};
}

// A configuration and the commands of it that were allowed.
struct Allowed
{
    QString file;
    QStringList commands;
};

void tell(const QList<Allowed>& allowed, bool display)
{
    const QString text = QStringLiteral("Befehle von Konfigurationen (vor und nach dem Abgleich) laufen ab dieser "
                                        "Version nur, wenn Sie sie erlaubt haben. Erlaubt sind jetzt die Befehle der "
                                        "Konfigurationen, die Ihre Zeitpläne, Ihr Autostart und Ihre Startseite "
                                        "nennen; jede andere fragt einmal im Fenster.");
    // Each configuration, and below it each of its commands as the question about a command shows it.
    QStringList shown;
    for (const Allowed& each : allowed) {
        shown << CommandAllowances::Visible(each.file);
        for (const QString& command : each.commands)
            shown << QStringLiteral("    Befehl: ") + CommandAllowances::Visible(command);
    }
    if (display) {
        Prompter::Message message;
        message.text = text;
        message.verbatim = shown.join(QLatin1Char('\n'));
        message.title = QStringLiteral("Tandrel");
        message.icon = Prompter::Icon::Information;
        Prompter::current().message(message);
        return;
    }
    std::fprintf(stderr,
                 "sync: %s\n%s\n",
                 text.toLocal8Bit().constData(),
                 shown.join(QLatin1Char('\n')).toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QStringList NamedConfigurations()
{
    QStringList files;
    fromTasks(files);
    fromUsersTimers(files);
    fromRunner(files);
    fromStartList(files);
    return files;
}

void Run(bool display)
{
    const auto noted = [](const QString& name) {
        return !StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, NoteKey, name).isEmpty();
    };
    if (noted(NoteValue))
        return;
    // After an earlier release's note (every release with it read the timed tasks, the runner and the start
    // page), only what the first of them did not read is left: the lines of the user's crontab and systemd
    // units, for the configurations no release judged.
    const bool earlier = noted(EarlierNoteValue);
    QStringList files;
    if (earlier)
        fromUsersTimers(files);
    else
        files = NamedConfigurations();
    QList<Allowed> allowed;
    for (const QString& file : std::as_const(files)) {
        // Only a configuration nobody else can change declares the user's commands: not one of a team folder
        // others may write, nor a file of another user's.
        const std::optional<Judged> judged = openedAsTheUsersAlone(file);
        if (!judged)
            continue;
        SyncDocument doc;
        doc.LoadText(judged->path, judged->text);
        if (earlier && ranUnderAllowances(doc))
            continue;
        Allowed each{judged->path, {}};
        for (const QString& command : {doc.ScriptPre, doc.ScriptPost}) {
            CommandAllowances::Allow(judged->path, command);
            if (!command.isEmpty() && !each.commands.contains(command))
                each.commands << command;
        }
        if (!each.commands.isEmpty())
            allowed << each;
    }
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, NoteKey, NoteValue, now);
    // The previous release, started again, finds its note and takes over nothing of its own.
    if (!earlier)
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, NoteKey, EarlierNoteValue, now);
    if (!allowed.isEmpty())
        tell(allowed, display);
}

} // namespace SyncAllowanceMigration
