/*
 * Keeps timer jobs in a map: install stores a task under its name, uninstall drops it, and fire
 * runs a stored one as a child process. A set failure stops the first two before the map changes,
 * but not fire.
 */
#include "support/FakeTimerBackend.h"

#include "platform/TaskCalendar.h"

#include <QDate>
#include <QProcess>

bool FakeTimerBackend::install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error)
{
    if (!failure_.isEmpty()) {
        error = failure_;
        return false;
    }
    error = refusal(name, task);
    if (!error.isEmpty())
        return false;
    // Run for what it puts in notes; the trigger at index 0 is passed as number 1.
    for (int i = 0; i < task.triggers.size(); ++i)
        TaskCalendar::systemdEvents(task.triggers.at(i), i + 1, QDate::currentDate(), notes);
    jobs_.insert(name, task);
    return true;
}

bool FakeTimerBackend::uninstall(const QString& name, QString& error)
{
    if (!failure_.isEmpty()) {
        error = failure_;
        return false;
    }
    jobs_.remove(name);
    return true;
}

int FakeTimerBackend::fire(const QString& name, int timeoutMs) const
{
    if (!jobs_.contains(name))
        return -1;
    const TaskDefinition task = jobs_.value(name);
    const QStringList args = task.argumentList();
    QProcess process;
    process.setProcessEnvironment(jobEnvironment(task, true));
    if (!task.workingDirectory.isEmpty())
        process.setWorkingDirectory(task.workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(args.first(), args.mid(1));
    // On a timeout the QProcess destructor kills the child, so it does not outlive this call.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
