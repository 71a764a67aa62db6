#include "platform/TaskTimerBackend.h"

#include "platform/Processes.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Jobs started by run(), by task name, for the whole process.
QHash<QString, qint64>& startedJobs()
{
    static QHash<QString, qint64> jobs;
    return jobs;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

} // namespace

QString TaskTimerBackend::refusal(const QString& name, const TaskDefinition& task)
{
    if (name.isEmpty())
        return QStringLiteral("the task has no name");
    if (task.program.isEmpty())
        return QStringLiteral("the task names no program");
    QStringList texts = task.argumentList() + task.environment;
    texts << name << task.workingDirectory;
    for (const QString& text : texts) {
        if (hasLineBreak(text))
            return QStringLiteral("a line break is not allowed in a scheduled job: ") + text.simplified();
    }
    static const QRegularExpression entry(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    for (const QString& e : task.environment) {
        if (!entry.match(e).hasMatch())
            return QStringLiteral("not an environment entry NAME=value: ") + e;
    }
    if (!task.workingDirectory.isEmpty() && !QDir::isAbsolutePath(task.workingDirectory))
        return QStringLiteral("the working folder is not an absolute path: ") + task.workingDirectory;
    return QString();
}

QProcessEnvironment TaskTimerBackend::jobEnvironment(const TaskDefinition& task, bool offscreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& e : task.environment)
        environment.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    return environment;
}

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
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        error = QStringLiteral("cannot start ") + args.first() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    startedJobs().insert(name, pid);
    return true;
}

bool TaskTimerBackend::isRunning(const QString& name) const
{
    const auto it = startedJobs().constFind(name);
    return it != startedJobs().constEnd() && Processes::isRunning(it.value());
}

bool TaskTimerBackend::terminate(const QString& name, QString& error)
{
    if (!isRunning(name)) {
        error = QStringLiteral("the task is not running");
        return false;
    }
    if (!Processes::terminate(startedJobs().value(name))) {
        error = QStringLiteral("the task's process did not end");
        return false;
    }
    startedJobs().remove(name);
    return true;
}

bool TaskTimerBackend::runHelper(
    const QStringList& args, const QByteArray& input, QByteArray* output, QByteArray* errorOutput, QString& error)
{
    QProcess process;
    process.start(args.first(), args.mid(1));
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("cannot start ") + args.first() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        error = args.join(QLatin1Char(' ')) + QStringLiteral(" did not finish");
        return false;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (output)
        *output = out;
    if (errorOutput)
        *errorOutput = err;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") +
                (err.trimmed().isEmpty() ? QStringLiteral("exit code %1").arg(process.exitCode())
                                         : QString::fromLocal8Bit(err.trimmed()));
        return false;
    }
    return true;
}
