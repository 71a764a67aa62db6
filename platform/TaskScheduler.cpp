/*
 * Manages the stored tasks by name, joining the task files on disk with the timer service that
 * starts them. Each operation that needs timers first asks for the backend, which is chosen on
 * demand and then kept by this scheduler. Failures are recorded as a number and a text and
 * reported as false, and a missing backend records its own reason. A success does not clear that
 * record, so it is meaningful only straight after a failure.
 */
#include "platform/TaskScheduler.h"

#include "platform/CronTimerBackend.h"
#include "platform/SystemdTimerBackend.h"
#include "platform/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// One slot for the whole process, created at first use, which backend() consults before a
// scheduler's own choice.
std::shared_ptr<TaskTimerBackend>& installedBackend()
{
    static std::shared_ptr<TaskTimerBackend> backend;
    return backend;
}

const QString Extension = QStringLiteral(".job");
constexpr int FileNameMax = 255;

// A variable that is set but empty counts as not set.
QString program(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

TaskScheduler::TaskScheduler() = default;

QString TaskScheduler::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vusk/tasks");
}

QString TaskScheduler::fileOf(const QString& name) const
{
    return folder() + QLatin1Char('/') + name + Extension;
}

// Folders and hidden entries ending in ".job" are listed too, so a listed name is not sure to
// load: activate() fails on a folder. A task folder that does not exist yet gives an empty list.
QStringList TaskScheduler::workItems() const
{
    return QDir(folder()).entryList({QStringLiteral("*") + Extension},
                                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                    QDir::Name);
}

// Returns false so that callers can write "return done || fail(...)".
bool TaskScheduler::fail(quint32 number, const QString& text)
{
    m_lastErrorNumber = number;
    m_lastError = text;
    return false;
}

// A missing file gives FileNotFound, while one that exists but cannot be read or parsed gives
// Failed with the reason from TaskFile.
bool TaskScheduler::activate(const QString& name, TaskDefinition& task)
{
    const QString path = fileOf(name);
    if (!QFileInfo::exists(path))
        return fail(TaskError::FileNotFound, QStringLiteral("Keine Aufgabe ") + name);
    QString error;
    return TaskFile::load(path, task, error) || fail(TaskError::Failed, error);
}

// Only checks and reserves nothing; the file appears with save(). The length counts UTF-8 bytes
// including ".job", so 251 bytes remain for the name: 125 letters "ä" make 250 + 4 = 254 and pass,
// 126 make 256 and are refused.
bool TaskScheduler::newWorkItem(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r')) || name.contains(QChar(0)) || (name + Extension).toUtf8().size() > FileNameMax)
        return fail(TaskError::InvalidName, QStringLiteral("Kein gültiger Aufgabenname: ") + name.simplified());
    if (QFileInfo::exists(fileOf(name)))
        return fail(TaskError::FileExists, QStringLiteral("Eine Aufgabe dieses Namens gibt es schon: ") + name);
    return true;
}

bool TaskScheduler::save(const QString& name, const TaskDefinition& task)
{
    // The notes describe this save alone, even when it fails early.
    m_notes.clear();
    if (name.isEmpty())
        return fail(TaskError::InvalidName, QStringLiteral("Die Aufgabe hat keinen Namen."));
    // Without a timer service no task file is written: it would never start anything.
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    // backend() has already recorded the reason, so a fail() here would overwrite it.
    if (!timers)
        return false;
    QString error;
    if (!TaskFile::save(fileOf(name), task, error))
        return fail(TaskError::AccessDenied, error);
    // A task without a program has nothing to start, so it keeps no timer.
    const bool ok =
        task.program.isEmpty() ? timers->uninstall(name, error) : timers->install(name, task, m_notes, error);
    return ok || fail(TaskError::Failed, error);
}

bool TaskScheduler::saveCopy(const QString& path, const TaskDefinition& task)
{
    QString error;
    return TaskFile::save(path, task, error) || fail(TaskError::AccessDenied, error);
}

// uninstall() also succeeds for a task that had no timer, so a task without a program can be
// removed the same way.
bool TaskScheduler::remove(const QString& name)
{
    const QString path = fileOf(name);
    if (name.isEmpty() || !QFileInfo::exists(path))
        return fail(TaskError::FileNotFound, QStringLiteral("Keine Aufgabe ") + name);
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    if (!timers)
        return false;
    QString error;
    if (!timers->uninstall(name, error))
        return fail(TaskError::Failed, error);
    return QFile::remove(path) || fail(TaskError::AccessDenied, path + QStringLiteral(" kann nicht gelöscht werden"));
}

// With no backend the condition stops at the null pointer, and the reason recorded by backend()
// stays in place.
bool TaskScheduler::run(const QString& name, const TaskDefinition& task)
{
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    QString error;
    return timers && (timers->run(name, task, error) || fail(TaskError::Failed, error));
}

bool TaskScheduler::terminate(const QString& name)
{
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    QString error;
    return timers && (timers->terminate(name, error) || fail(TaskError::NotRunning, error));
}

std::optional<qint32> TaskScheduler::lastExitCode(const QString& name)
{
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    return timers ? timers->lastExitCode(name) : std::nullopt;
}

// Without a backend, m_lastError is the reason backend() has just recorded, not one from an
// earlier call.
QString TaskScheduler::uncarried(const TaskTrigger& trigger)
{
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    return timers ? timers->uncarried(trigger) : m_lastError;
}

// The order sets the precedence: a running job is reported as running even if its task is
// disabled, and the task's own flag outweighs its triggers. One enabled trigger is enough for
// Ready: with trigger flags 0x4 and 0x1 the second decides. An empty trigger list ends in
// NoValidTriggers.
quint32 TaskScheduler::status(const QString& name, const TaskDefinition& task)
{
    const std::shared_ptr<TaskTimerBackend> timers = backend();
    if (timers && timers->isRunning(name))
        return TaskStatus::Running;
    if (task.flags & TaskDefinition::Disabled)
        return TaskStatus::Disabled;
    for (const TaskTrigger& t : task.triggers) {
        if (!(t.flags & TaskTrigger::Disabled))
            return TaskStatus::Ready;
    }
    return TaskStatus::NoValidTriggers;
}

// The installed backend is not copied into m_backend, so installing null brings back the
// scheduler's own choice. A choice once made is kept, and later changes to the variables have no
// effect on it; when nothing was found, the next call searches again.
std::shared_ptr<TaskTimerBackend> TaskScheduler::backend()
{
    if (installedBackend())
        return installedBackend();
    if (m_backend)
        return m_backend;
    const QString systemctl = program("VUSK_SYSTEMCTL", "systemctl");
    const QString crontab = program("VUSK_CRONTAB", "crontab");
    const QString forced = qEnvironmentVariable("VUSK_TASK_BACKEND");
    // A forced "systemd" skips the availability test, and a forced "cron" skips the search for the
    // program. The comparison is exact, so "Cron" matches neither branch and ends as an unknown
    // timer below.
    if (forced == QLatin1String("systemd") || (forced.isEmpty() && SystemdTimerBackend::available(systemctl)))
        m_backend = std::make_shared<SystemdTimerBackend>(systemctl);
    else if (forced == QLatin1String("cron") ||
             (forced.isEmpty() && !QStandardPaths::findExecutable(crontab).isEmpty()))
        m_backend = std::make_shared<CronTimerBackend>(crontab);
    if (!m_backend)
        fail(TaskError::Failed,
             forced.isEmpty()
                 ? QStringLiteral("Kein Zeitgeber: weder ein systemd des Benutzers noch cron wurde gefunden.")
                 : QStringLiteral("Unbekannter Zeitgeber ") + forced);
    return m_backend;
}

// Also takes effect for schedulers that have already chosen a backend, since the slot is looked at
// first.
void TaskScheduler::installBackend(std::shared_ptr<TaskTimerBackend> backend)
{
    installedBackend() = std::move(backend);
}

QString TaskScheduler::statusText(quint32 status)
{
    QString text;
    switch (status) {
    case TaskStatus::Ready:
        text = QStringLiteral("Der Task ist bereit, zur nächsten geplanten Zeit ausgeführt zu werden.");
        break;
    case TaskStatus::Running:
        text = QStringLiteral("Der Task wird zurzeit ausgeführt.");
        break;
    case TaskStatus::Disabled:
        text = QStringLiteral("Der Task wird zu den geplanten Zeiten nicht ausgeführt, da er deaktiviert wurde.");
        break;
    case TaskStatus::NoValidTriggers:
        text = QStringLiteral(
            "Der Task hat keine Auslöser, oder die vorhandenen Auslöser sind deaktiviert oder nicht festgelegt.");
        break;
    default:
        // Leaves before the line break is added, so an unknown number gives a truly empty text.
        return QString();
    }
    return text + QStringLiteral("\r\n");
}
