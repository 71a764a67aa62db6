#include "services/SchedulerTask.h"

#include "base/StdLog.h"
#include "platform/TaskCalendar.h"
#include "platform/UserAccount.h"

#include <QDate>

SchedulerTask::SchedulerTask() = default;

SchedulerTask::~SchedulerTask() = default;

bool SchedulerTask::fail(quint32 number, const QString& text)
{
    LastErrorNumber = number;
    LastError = text;
    return false;
}

TaskDefinition& SchedulerTask::definition() const
{
    if (task_)
        return task_->definition;
    // A task that is not attached reads as the defaults and keeps nothing.
    static TaskDefinition scratch;
    scratch = TaskDefinition();
    return scratch;
}

bool SchedulerTask::attached()
{
    return task_ || fail(SchedulerModule::NotAttached,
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
    return LastExitCode().value_or(0);
}

std::optional<qint32> SchedulerTask::LastExitCode() const
{
    return task_ ? task_->scheduler->lastExitCode(task_->name) : std::nullopt;
}

QString SchedulerTask::Uncarried(const TaskTrigger& trigger) const
{
    return task_ ? task_->scheduler->uncarried(trigger)
                 : TaskCalendar::uncarried(trigger, TaskCalendar::Timer::Systemd);
}

QString SchedulerTask::filename() const
{
    return task_ ? task_->scheduler->fileOf(task_->name) : QString();
}

qint32 SchedulerTask::flags() const
{
    return qint32(definition().flags);
}

void SchedulerTask::setFlags(qint32 flags)
{
    definition().flags = quint32(flags);
}

QString SchedulerTask::GetAccountInfo()
{
    if (!attached())
        return QString();
    if (task_->definition.account.isEmpty())
        fail(TaskError::AccountNotSet, QStringLiteral("Für die Aufgabe ist kein Konto eingetragen."));
    return task_->definition.account;
}

bool SchedulerTask::GetIdleWait(quint16& idleMinutes, quint16& deadlineMinutes) const
{
    idleMinutes = definition().idleMinutes;
    deadlineMinutes = definition().deadlineMinutes;
    return bool(task_);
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
    return task_->scheduler->run(task_->name, task_->definition) ||
           fail(task_->scheduler->lastErrorNumber(), task_->scheduler->lastError());
}

bool SchedulerTask::Save(const QString& fileName)
{
    if (!attached())
        return false;
    for (const std::shared_ptr<SchedulerTrigger>& trigger : triggers_) {
        if (!trigger->Update())
            return fail(trigger->LastErrorNumber, trigger->LastError);
    }
    TaskScheduler& scheduler = *task_->scheduler;
    if (!fileName.isEmpty())
        return scheduler.saveCopy(fileName, task_->definition) ||
               fail(scheduler.lastErrorNumber(), scheduler.lastError());
    if (!scheduler.save(task_->name, task_->definition))
        return fail(scheduler.lastErrorNumber(), scheduler.lastError());
    LastErrorNumber = 0;
    LastError = scheduler.notes().join(QLatin1Char('\n'));
    if (!LastError.isEmpty())
        StdLog::WriteLog(
            QStringLiteral("Task ") + task_->name + QStringLiteral(": ") + LastError, 0, StdLog::LogKind::Warning);
    return true;
}

bool SchedulerTask::SetAccountInfo(const QString& account, const QString& password)
{
    Q_UNUSED(password); // never kept: the user's own timers need none
    if (!attached())
        return false;
    const QString user = UserAccount::name();
    if (user.isEmpty() || account != user)
        return fail(TaskError::AccessDenied,
                    QStringLiteral("Aufgaben laufen nur als der angemeldete Benutzer ") + user +
                        QStringLiteral(", nicht als ") + account);
    task_->definition.account = account;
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
    return qint32(task_->scheduler->status(task_->name, task_->definition));
}

QString SchedulerTask::StatusText()
{
    return TaskScheduler::statusText(quint32(status()));
}

bool SchedulerTask::Terminate()
{
    if (!attached())
        return false;
    return task_->scheduler->terminate(task_->name) ||
           fail(task_->scheduler->lastErrorNumber(), task_->scheduler->lastError());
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
    if (!time.isEmpty() && !SchedulerModule::ParseTime(time, hour, minute))
        return fail(TaskError::InvalidArgument, QStringLiteral("Keine Uhrzeit: ") + time);
    setApplicationName(program);
    setCommandLine(parameters);
    setCreator(SchedulerModule::ConfigurationCreator);
    setFlags(qint32(SchedulerModule::ConfigurationTaskFlags));
    definition().environment = SchedulerModule::JobEnvironment();
    if (const std::shared_ptr<SchedulerTrigger> first = triggers_.Count() > 0 ? triggers_.Item(1) : nullptr) {
        if (!time.isEmpty()) {
            first->setBeginDay(QDate::currentDate());
            first->setStartTime(QTime(hour, minute));
        }
        if (days == SchedulerModule::EveryDay) {
            first->setTriggerType(TaskTrigger::Daily);
            first->setDaily_Interval(1);
        } else if (!days.isEmpty()) {
            first->setTriggerType(TaskTrigger::Weekly);
            first->setWeekly_DaysOfTheWeek(SchedulerModule::DayMask(days));
        }
    }
    return SetAccountInfo(UserAccount::name()) && Save();
}

void SchedulerTask::Attach(std::shared_ptr<SchedulerModule::TaskObject> task)
{
    task_ = std::move(task);
    triggers_.Attach(task_);
}
