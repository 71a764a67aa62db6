/*
 * Provides what timer backends have in common: checking whether a job can be written at all,
 * starting it at once as a detached process, and calling helper programs. A started job is
 * remembered by its process id under the task's name, and the queries and the termination work
 * from that entry. Jobs started by the timers themselves do not appear there. Errors are returned
 * as German text through a reference argument.
 */
#include "platform/TaskTimerBackend.h"

#include "platform/Processes.h"
#include "platform/TaskCalendar.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Jobs started by run(), by task name, for the whole process.
QHash<QString, qint64>& startedJobs()
{
    // Kept outside the backend objects, so a job can still be found after the backend that started
    // it was replaced. The table lives in memory and ends with the process.
    static QHash<QString, qint64> jobs;
    return jobs;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

} // namespace

// Returns the first reason found. The message passes the offending text through simplified(),
// which turns its line breaks into spaces and so keeps the message on one line.
QString TaskTimerBackend::refusal(const QString& name, const TaskDefinition& task)
{
    if (name.isEmpty())
        return QStringLiteral("Die Aufgabe hat keinen Namen.");
    if (task.program.isEmpty())
        return QStringLiteral("Die Aufgabe nennt kein Programm.");
    QStringList texts = task.argumentList() + task.environment;
    texts << name << task.workingDirectory;
    for (const QString& text : texts) {
        if (hasLineBreak(text))
            return QStringLiteral("Ein Zeilenumbruch ist in einer geplanten Aufgabe nicht erlaubt: ") +
                   text.simplified();
    }
    // The name must start with a letter or an underscore, and the value may be empty: "A=" passes,
    // while "2X=1" and "A B=1" are refused.
    static const QRegularExpression entry(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    for (const QString& e : task.environment) {
        if (!entry.match(e).hasMatch())
            return QStringLiteral("Kein Umgebungseintrag NAME=Wert: ") + e;
    }
    if (!task.workingDirectory.isEmpty() && !QDir::isAbsolutePath(task.workingDirectory))
        return QStringLiteral("Der Arbeitsordner ist kein absoluter Pfad: ") + task.workingDirectory;
    return QString();
}

QProcessEnvironment TaskTimerBackend::jobEnvironment(const TaskDefinition& task, bool offscreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inserted before the task's entries, so a task that sets QT_QPA_PLATFORM itself keeps its own
    // value.
    if (offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Splits at the first "=" only: "A=b=c" sets A to "b=c". An entry for an existing name
    // replaces the inherited value.
    for (const QString& e : task.environment)
        environment.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    return environment;
}

// The first element of argumentList() is the program and the rest are its arguments, passed on
// without a shell. The refusal check comes first, so nothing is started for a job that the timers
// could not carry either.
bool TaskTimerBackend::run(const QString& name, const TaskDefinition& task, QString& error)
{
    error = refusal(name, task);
    if (!error.isEmpty())
        return false;
    const QStringList args = task.argumentList();
    QProcess process;
    process.setProgram(args.first());
    process.setArguments(args.mid(1));
    process.setProcessEnvironment(jobEnvironment(task, false));
    if (!task.workingDirectory.isEmpty())
        process.setWorkingDirectory(task.workingDirectory);
    // A job that reads its standard input gets end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // Detached, the job outlives both this QProcess object and the application; the process id is
    // the only hold on it.
    if (!process.startDetached(&pid)) {
        error = args.first() + QStringLiteral(" kann nicht gestartet werden: ") + process.errorString();
        return false;
    }
    // A second start under the same name replaces the id, so later queries concern the newest
    // process.
    startedJobs().insert(name, pid);
    return true;
}

// An entry stays after its process has ended by itself, so finding one is not enough and the
// process is asked for as well.
bool TaskTimerBackend::isRunning(const QString& name) const
{
    const auto it = startedJobs().constFind(name);
    return it != startedJobs().constEnd() && Processes::isRunning(it.value());
}

// The entry is dropped only after the process has ended, so a failed attempt can be repeated.
bool TaskTimerBackend::terminate(const QString& name, QString& error)
{
    if (!isRunning(name)) {
        error = QStringLiteral("Die Aufgabe wird nicht ausgeführt.");
        return false;
    }
    if (!Processes::terminate(startedJobs().value(name))) {
        error = QStringLiteral("Der Prozess der Aufgabe endet nicht.");
        return false;
    }
    startedJobs().remove(name);
    return true;
}

// A detached process reports no exit status back, so this base has nothing to tell.
std::optional<qint32> TaskTimerBackend::lastExitCode(const QString& name) const
{
    Q_UNUSED(name);
    return std::nullopt;
}

QString TaskTimerBackend::uncarried(const TaskTrigger& trigger) const
{
    return TaskCalendar::uncarried(trigger, TaskCalendar::Timer::Systemd);
}

// Blocks the caller: up to 10 seconds for the start, 30 for the run and 5 more after a kill. args
// must not be empty, since its first element is the program.
bool TaskTimerBackend::runHelper(
    const QStringList& args, const QByteArray& input, QByteArray* output, QByteArray* errorOutput, QString& error)
{
    QProcess process;
    process.start(args.first(), args.mid(1));
    if (!process.waitForStarted(10000)) {
        error = args.first() + QStringLiteral(" kann nicht gestartet werden: ") + process.errorString();
        return false;
    }
    process.write(input);
    // Gives the helper its end of file; one that reads its input to the end would otherwise wait
    // until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // The second wait lets the killed process be collected before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished(5000);
        error = args.join(QLatin1Char(' ')) + QStringLiteral(" endet nicht");
        return false;
    }
    // Copied out before the exit code is judged, so the caller also gets the output of a failed
    // call. After a failed start or a timeout both arguments stay untouched.
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (output)
        *output = out;
    if (errorOutput)
        *errorOutput = err;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The helper's own error text is preferred; if it printed none, the exit code is named
        // instead.
        error = args.join(QLatin1Char(' ')) + QStringLiteral(" ist fehlgeschlagen: ") +
                (err.trimmed().isEmpty() ? QStringLiteral("Exitcode %1").arg(process.exitCode())
                                         : QString::fromLocal8Bit(err.trimmed()));
        return false;
    }
    return true;
}
