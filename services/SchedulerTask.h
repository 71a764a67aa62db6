#pragma once

#include "services/SchedulerModule.h"
#include "services/SchedulerTriggers.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

// One scheduled task: the program it starts with its parameters, account, flags and triggers. The
// properties change the task in memory; Save stores it and makes the user's timers follow it. A task is
// useful once attached to its task object (by Schedule); before that every call fails.
//
// A call the scheduler refuses gives false (or an empty value) with the reason in LastError and its
// number in LastErrorNumber. After a Save that succeeded, LastError lists what the timers cannot honour
// (one line each), or is empty.
class SchedulerTask
{
public:
    SchedulerTask();
    ~SchedulerTask();
    SchedulerTask(const SchedulerTask&) = delete;
    SchedulerTask& operator=(const SchedulerTask&) = delete;

    QString ApplicationName() const;
    void setApplicationName(const QString& program);
    // The parameters as one text; the job gets them as arguments split by the Windows rules.
    QString CommandLine() const;
    void setCommandLine(const QString& parameters);
    QString Comment() const;
    void setComment(const QString& comment);
    QString Creator() const;
    void setCreator(const QString& creator);
    // Shows the task's property dialog (SchedulerModule::SetPropertiesEditor); false when there is none
    // or the user cancelled.
    bool Edit(QWidget* parent);
    quint16 ErrorRetryCount() const;
    void setErrorRetryCount(quint16 count);
    quint16 ErrorRetryInterval() const;
    void setErrorRetryInterval(quint16 minutes);
    // The exit status of the last timed run (systemd: the service's result; cron: what the job noted); 0
    // when it has not run yet.
    qint32 ExitCode() const;
    // The same, nothing when the task has not run yet or nothing is known of it.
    std::optional<qint32> LastExitCode() const;
    // The full path of the task file.
    QString filename() const;
    qint32 flags() const;
    void setFlags(qint32 flags);
    // The account; "" with an error when none is set.
    QString GetAccountInfo();
    bool GetIdleWait(quint16& idleMinutes, quint16& deadlineMinutes) const;
    void SetIdleWait(quint16 idleMinutes, quint16 deadlineMinutes);
    qint32 MaxRunTime() const;
    void setMaxRunTime(qint32 milliseconds);
    // The name Schedule::Refresh found; "" for a task made by Schedule::CreateTask.
    QString Name() const { return m_name; }
    qint32 Priority() const;
    void setPriority(qint32 priority);
    // Starts the job now.
    bool Run();
    // Writes every trigger back (SchedulerTrigger::Update) and stores the task: with an empty file name in
    // its own file, followed by the timers; else as a copy in that file, which starts nothing.
    bool Save(const QString& fileName = QString());
    // Tasks run as the user who runs this program: any other account is refused. A password is never
    // kept (a user's own timers need none).
    bool SetAccountInfo(const QString& account, const QString& password = QString());
    // As Edit, every failure ignored.
    void ShowProperties(QWidget* parent);
    qint32 status();
    // The message of status, ending in a line break.
    QString StatusText();
    // Ends the job that Run started.
    bool Terminate();
    SchedulerTriggers& Triggers() { return m_triggers; }
    // Why the user's timers cannot carry the trigger, in German; "" when they can.
    QString Uncarried(const TaskTrigger& trigger) const;
    QString WorkingDirectory() const;
    void setWorkingDirectory(const QString& folder);

    // Sets the task up to start program with parameters for a configuration and saves it: creator
    // "Tandrel Scheduler", flags 8193, the current user's account, the environment of
    // SchedulerModule::JobEnvironment, and on the first trigger, when there is
    // one: the begin day today and the start time from time ("h", "h:m"; see SchedulerModule::ParseTime)
    // unless time is empty; daily every day for days "*", weekly on the days of SchedulerModule::DayMask
    // for any other non-empty days. False, and nothing changed, for a time that gives no time of day.
    bool UpdateTask(const QString& program, const QString& parameters, const QString& days, const QString& time);

    // For Schedule: binds the task to its task object and builds Triggers from it.
    void Attach(std::shared_ptr<SchedulerModule::TaskObject> task);
    void SetName(const QString& name) { m_name = name; }
    std::shared_ptr<SchedulerModule::TaskObject> GetTaskObject() const { return m_task; }

    QString LastError;
    quint32 LastErrorNumber = 0;

private:
    TaskDefinition& definition() const;
    bool attached();
    bool fail(quint32 number, const QString& text);

    std::shared_ptr<SchedulerModule::TaskObject> m_task;
    QString m_name;
    SchedulerTriggers m_triggers;
};
