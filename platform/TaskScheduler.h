#pragma once

#include "platform/TaskDefinition.h"
#include "platform/TaskTimerBackend.h"

#include <QString>
#include <QStringList>

#include <memory>

// Error numbers of the task scheduler, as its callers report them.
namespace TaskError {
constexpr quint32 Failed = 0x80004005;
constexpr quint32 FileNotFound = 0x80070002;
constexpr quint32 AccessDenied = 0x80070005;
constexpr quint32 FileExists = 0x80070050;
constexpr quint32 InvalidArgument = 0x80070057;
constexpr quint32 InvalidName = 0x8007007B;
constexpr quint32 TriggerNotFound = 0x80041309;
constexpr quint32 NotRunning = 0x8004130B;
constexpr quint32 AccountNotSet = 0x8004130F;
} // namespace TaskError

// States of a task.
namespace TaskStatus {
constexpr quint32 Ready = 0x00041300;
constexpr quint32 Running = 0x00041301;
constexpr quint32 Disabled = 0x00041302;
constexpr quint32 NoValidTriggers = 0x00041307;
} // namespace TaskStatus

// The user's scheduled tasks: one file "<name>.job" per task in the task folder (the store, see TaskFile)
// and the timers that start them (a TaskTimerBackend). A task's name is its file name without ".job".
//
// Invariant: the task file is the truth and the timers follow it, and no timer runs without its file.
// save() writes the file first and then the timers, so a failure in between leaves timers older than
// the file, which the next save or remove puts right; remove() takes the timers away first and the file
// only when that worked, so a task whose timers could not be removed stays listed and can be removed
// again.
class TaskScheduler
{
public:
    TaskScheduler();

    // $XDG_DATA_HOME/vusk/tasks.
    static QString folder();
    QString fileOf(const QString& name) const;

    // The file names ("<name>.job") of the task folder, sorted.
    QStringList workItems() const;
    bool activate(const QString& name, TaskDefinition& task);
    // Whether a new task may take the name: not empty, no "/", line break or NUL, a file name the file
    // system takes, and no task of that name yet.
    bool newWorkItem(const QString& name);
    // Writes the task file and makes the timers follow it (a task without a program keeps none); notes()
    // then lists what the timers cannot honour.
    bool save(const QString& name, const TaskDefinition& task);
    // Writes a copy of the task file to path; the copy starts nothing.
    bool saveCopy(const QString& path, const TaskDefinition& task);
    bool remove(const QString& name);
    bool run(const QString& name, const TaskDefinition& task);
    bool terminate(const QString& name);
    quint32 status(const QString& name, const TaskDefinition& task);
    // The exit status of the task's last timed run; nothing when it has not run or is not known.
    std::optional<qint32> lastExitCode(const QString& name);
    // Why the user's timers cannot carry the trigger, in German; "" when they can. Without a timer service
    // the reason is that none was found.
    QString uncarried(const TaskTrigger& trigger);

    QStringList notes() const { return m_notes; }
    QString lastError() const { return m_lastError; }
    quint32 lastErrorNumber() const { return m_lastErrorNumber; }

    // The timers behind the store: the backend installed by a test, else the one $VUSK_TASK_BACKEND names
    // ("systemd" or "cron"), else systemd when the user's manager answers, else cron when the crontab
    // program is found. The programs called are $VUSK_SYSTEMCTL and $VUSK_CRONTAB, else "systemctl" and
    // "crontab". Null, with the reason in lastError(), when there is none.
    std::shared_ptr<TaskTimerBackend> backend();
    // Installs a backend for every scheduler of the process (tests); null restores the choice above.
    static void installBackend(std::shared_ptr<TaskTimerBackend> backend);

    // The message for a status number, ending in a line break; "" for an unknown number.
    static QString statusText(quint32 status);

private:
    bool fail(quint32 number, const QString& text);

    std::shared_ptr<TaskTimerBackend> m_backend;
    QStringList m_notes;
    QString m_lastError;
    quint32 m_lastErrorNumber = 0;
};
