#pragma once

#include "platform/TaskDefinition.h"
#include "platform/TaskTrigger.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The service that starts tasks at their times: the user's systemd timers, the user's crontab, or a test's
// fake. Every backend follows this contract.
class TaskTimerBackend
{
public:
    virtual ~TaskTimerBackend() = default;

    // "systemd", "cron" or the name a test gives, for messages.
    virtual QString kind() const = 0;

    // From now on the job of the task named name starts at the times of its triggers, replacing whatever the
    // backend had for that name; a disabled task, or one whose triggers never fire, keeps no timer. notes
    // gains one line for each point the timers cannot honour (TaskCalendar). False with the reason when the
    // job was refused (a line break or NUL in the name, program, arguments, environment or folder) or the
    // service failed; the entries of other tasks and everything foreign stay as they were.
    virtual bool install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error) = 0;

    // Removes every timer of the task; true also when it had none. False with the reason when the service
    // refused, and then the task's entries are still there.
    virtual bool uninstall(const QString& name, QString& error) = 0;

    // Starts the job once, now. This base starts it as a process of the user's session.
    virtual bool run(const QString& name, const TaskDefinition& task, QString& error);
    // Whether the job started by run() is still running.
    virtual bool isRunning(const QString& name) const;
    // Ends the job started by run(); false when none is running.
    virtual bool terminate(const QString& name, QString& error);
    // The exit status of the job's last run by the timers; nothing when it has not run or nothing is
    // known of it.
    virtual std::optional<qint32> lastExitCode(const QString& name) const;
    // Why these timers cannot carry the trigger, in German ("" when they can): the rules of systemd's
    // timers, unless the backend says otherwise (TaskCalendar::uncarried).
    virtual QString uncarried(const TaskTrigger& trigger) const;

    // The reason a job cannot be written for any backend, "" when it can: an empty program or name, a line
    // break or NUL anywhere, an environment entry that is not NAME=value, a working folder not absolute.
    static QString refusal(const QString& name, const TaskDefinition& task);

protected:
    // The caller's environment with the task's entries added, and QT_QPA_PLATFORM=offscreen when
    // offscreen is true.
    static QProcessEnvironment jobEnvironment(const TaskDefinition& task, bool offscreen);
    // Runs a helper program (systemctl, crontab) without a shell, with input on its standard input, waiting
    // at most 30 seconds. True on exit code 0; output and errorOutput get what it printed.
    static bool runHelper(
        const QStringList& args, const QByteArray& input, QByteArray* output, QByteArray* errorOutput, QString& error);
};
