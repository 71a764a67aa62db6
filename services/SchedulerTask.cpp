/*
 * Reads and changes one scheduled task through a task object that it shares with its trigger list.
 * Setters alter only the definition in memory; Run, Terminate, status and Save go to the scheduler
 * held by the same object. Attach has to come first: until then getters read defaults, setters
 * have no lasting effect, and calls that need the task report NotAttached. Save lets the triggers
 * write themselves back before the definition is stored.
 */
#include "services/SchedulerTask.h"

#include "base/StdLog.h"
#include "platform/TaskCalendar.h"
#include "platform/UserAccount.h"

#include <QDate>

SchedulerTask::SchedulerTask() = default;

SchedulerTask::~SchedulerTask() = default;

// Returns false in every case, so a caller can record the error and leave in one statement.
bool SchedulerTask::fail(quint32 number, const QString& text)
{
    LastErrorNumber = number;
    LastError = text;
    return false;
}

// Const and yet writable, because the definition belongs to the task object and not to this class;
// getters and setters can both go through here.
TaskDefinition& SchedulerTask::definition() const
{
    if (m_task)
        return m_task->definition;
    // A task that is not attached reads as the defaults and keeps nothing.
    static TaskDefinition scratch;
    // All unattached tasks share this one object. It is reset on each call, so what a setter wrote
    // is gone before the next getter reads.
    scratch = TaskDefinition();
    return scratch;
}

bool SchedulerTask::attached()
{
    return m_task || fail(SchedulerModule::NotAttached,
                          QStringLiteral("Die Aufgabe ist mit keiner geplanten Aufgabe verbunden."));
}

QString SchedulerTask::ApplicationName() const
{
    return definition().program;
}

void SchedulerTask::setApplicationName(const QString& program)
{
    definition().program = program;
}

QString SchedulerTask::CommandLine() const
{
    return definition().parameters;
}

void SchedulerTask::setCommandLine(const QString& parameters)
{
    definition().parameters = parameters;
}

QString SchedulerTask::Comment() const
{
    return definition().comment;
}

void SchedulerTask::setComment(const QString& comment)
{
    definition().comment = comment;
}

QString SchedulerTask::Creator() const
{
    return definition().creator;
}

void SchedulerTask::setCreator(const QString& creator)
{
    definition().creator = creator;
}

bool SchedulerTask::Edit(QWidget* parent)
{
    if (!attached())
        return false;
    const SchedulerModule::PropertiesEditor& editor = SchedulerModule::GetPropertiesEditor();
    if (!editor)
        return fail(TaskError::Failed, QStringLiteral("Für Aufgaben gibt es keinen Eigenschaften-Dialog."));
    // A false from the dialog is passed on without recording an error here; a missing task or a
    // missing dialog does record one.
    return editor(*this, parent);
}

quint16 SchedulerTask::ErrorRetryCount() const
{
    return definition().errorRetryCount;
}

void SchedulerTask::setErrorRetryCount(quint16 count)
{
    definition().errorRetryCount = count;
}

quint16 SchedulerTask::ErrorRetryInterval() const
{
    return definition().errorRetryInterval;
}

void SchedulerTask::setErrorRetryInterval(quint16 minutes)
{
    definition().errorRetryInterval = minutes;
}

qint32 SchedulerTask::ExitCode() const
{
    // 0 stands both for a run that ended with 0 and for no known run; LastExitCode tells them
    // apart.
    return LastExitCode().value_or(0);
}

std::optional<qint32> SchedulerTask::LastExitCode() const
{
    return m_task ? m_task->scheduler->lastExitCode(m_task->name) : std::nullopt;
}

QString SchedulerTask::Uncarried(const TaskTrigger& trigger) const
{
    // Without a task there is no scheduler to ask, so the trigger is judged by the rules for
    // systemd timers.
    return m_task ? m_task->scheduler->uncarried(trigger)
                  : TaskCalendar::uncarried(trigger, TaskCalendar::Timer::Systemd);
}

QString SchedulerTask::filename() const
{
    return m_task ? m_task->scheduler->fileOf(m_task->name) : QString();
}

qint32 SchedulerTask::flags() const
{
    return qint32(definition().flags);
}

void SchedulerTask::setFlags(qint32 flags)
{
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF and reads back as -1. The run time and
    // the priority work the same way.
    definition().flags = quint32(flags);
}

QString SchedulerTask::GetAccountInfo()
{
    if (!attached())
        return QString();
    // The result is empty without a task as well; LastErrorNumber tells the cases apart,
    // NotAttached there and AccountNotSet here.
    if (m_task->definition.account.isEmpty())
        fail(TaskError::AccountNotSet, QStringLiteral("Für die Aufgabe ist kein Konto eingetragen."));
    return m_task->definition.account;
}

bool SchedulerTask::GetIdleWait(quint16& idleMinutes, quint16& deadlineMinutes) const
{
    idleMinutes = definition().idleMinutes;
    deadlineMinutes = definition().deadlineMinutes;
    // Both values are filled in either case; false means that they are only the defaults.
    return bool(m_task);
}

void SchedulerTask::SetIdleWait(quint16 idleMinutes, quint16 deadlineMinutes)
{
    definition().idleMinutes = idleMinutes;
    definition().deadlineMinutes = deadlineMinutes;
}

qint32 SchedulerTask::MaxRunTime() const
{
    return qint32(definition().maxRunTime);
}

void SchedulerTask::setMaxRunTime(qint32 milliseconds)
{
    definition().maxRunTime = quint32(milliseconds);
}

qint32 SchedulerTask::Priority() const
{
    return qint32(definition().priority);
}

void SchedulerTask::setPriority(qint32 priority)
{
    definition().priority = quint32(priority);
}

bool SchedulerTask::Run()
{
    if (!attached())
        return false;
    // Hands over the settings as they are in memory, saved or not.
    return m_task->scheduler->run(m_task->name, m_task->definition) ||
           fail(m_task->scheduler->lastErrorNumber(), m_task->scheduler->lastError());
}

bool SchedulerTask::Save(const QString& fileName)
{
    if (!attached())
        return false;
    // Must run before the definition is stored, or changes made to the triggers would be missing
    // from it. The first trigger that fails ends the save before anything is written.
    for (const std::shared_ptr<SchedulerTrigger>& trigger : m_triggers) {
        if (!trigger->Update())
            return fail(trigger->LastErrorNumber, trigger->LastError);
    }
    TaskScheduler& scheduler = *m_task->scheduler;
    if (!fileName.isEmpty())
        return scheduler.saveCopy(fileName, m_task->definition) ||
               fail(scheduler.lastErrorNumber(), scheduler.lastError());
    if (!scheduler.save(m_task->name, m_task->definition))
        return fail(scheduler.lastErrorNumber(), scheduler.lastError());
    // The save has succeeded here: number 0 with a text in LastError means notes about the timers,
    // not a failure.
    LastErrorNumber = 0;
    LastError = scheduler.notes().join(QLatin1Char('\n'));
    if (!LastError.isEmpty())
        StdLog::WriteLog(
            QStringLiteral("Task ") + m_task->name + QStringLiteral(": ") + LastError, 0, StdLog::LogKind::Warning);
    return true;
}

bool SchedulerTask::SetAccountInfo(const QString& account, const QString& password)
{
    Q_UNUSED(password); // never kept: the user's own timers need none
    if (!attached())
        return false;
    const QString user = UserAccount::name();
    // An unknown user is refused outright; otherwise an empty account would match an empty user
    // name.
    if (user.isEmpty() || account != user)
        return fail(TaskError::AccessDenied,
                    QStringLiteral("Aufgaben laufen nur als der angemeldete Benutzer ") + user +
                        QStringLiteral(", nicht als ") + account);
    m_task->definition.account = account;
    return true;
}

void SchedulerTask::ShowProperties(QWidget* parent)
{
    Edit(parent);
}

qint32 SchedulerTask::status()
{
    if (!attached())
        return 0;
    return qint32(m_task->scheduler->status(m_task->name, m_task->definition));
}

QString SchedulerTask::StatusText()
{
    return TaskScheduler::statusText(quint32(status()));
}

bool SchedulerTask::Terminate()
{
    if (!attached())
        return false;
    return m_task->scheduler->terminate(m_task->name) ||
           fail(m_task->scheduler->lastErrorNumber(), m_task->scheduler->lastError());
}

QString SchedulerTask::WorkingDirectory() const
{
    return definition().workingDirectory;
}

void SchedulerTask::setWorkingDirectory(const QString& folder)
{
    definition().workingDirectory = folder;
}

bool SchedulerTask::UpdateTask(const QString& program,
                               const QString& parameters,
                               const QString& days,
                               const QString& time)
{
    if (!attached())
        return false;
    int hour = 0;
    int minute = 0;
    // Checked before the first setter, so that a bad time leaves the task as it was. An empty time
    // skips the check and later leaves the begin day and start time alone.
    if (!time.isEmpty() && !SchedulerModule::ParseTime(time, hour, minute))
        return fail(TaskError::InvalidArgument, QStringLiteral("Keine Uhrzeit: ") + time);
    setApplicationName(program);
    setCommandLine(parameters);
    setCreator(SchedulerModule::ConfigurationCreator);
    setFlags(qint32(SchedulerModule::ConfigurationTaskFlags));
    definition().environment = SchedulerModule::JobEnvironment();
    // Positions count from 1. Further triggers keep their schedule.
    if (const std::shared_ptr<SchedulerTrigger> first = m_triggers.Count() > 0 ? m_triggers.Item(1) : nullptr) {
        if (!time.isEmpty()) {
            first->setBeginDay(QDate::currentDate());
            first->setStartTime(QTime(hour, minute));
        }
        if (days == SchedulerModule::EveryDay) {
            first->setTriggerType(TaskTrigger::Daily);
            first->setDaily_Interval(1);
        } else if (!days.isEmpty()) {
            first->setTriggerType(TaskTrigger::Weekly);
            // "Mo,Fr" gives 2 + 32 = 34.
            first->setWeekly_DaysOfTheWeek(SchedulerModule::DayMask(days));
        }
    }
    // Save is skipped when the account is refused; the settings made above then stay in memory
    // only.
    return SetAccountInfo(UserAccount::name()) && Save();
}

void SchedulerTask::Attach(std::shared_ptr<SchedulerModule::TaskObject> task)
{
    m_task = std::move(task);
    // Passes on m_task, since the parameter is empty after the move. The triggers and this class
    // then work on the same definition.
    m_triggers.Attach(m_task);
}
