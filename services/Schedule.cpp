/*
 * Keeps an in-memory list of scheduled tasks on top of a TaskScheduler, which holds the stored
 * ones. Two parallel containers make up the list, the tasks and their case-folded names, and both
 * change only together, in add, removeAt and Refresh. Refresh replaces the whole list with new
 * task objects, so a task a caller got earlier is no longer the one in the list. AddTask builds on
 * the rest: it refreshes, picks a free name, creates the task, sets it up and deletes it again if
 * that fails.
 */
#include "services/Schedule.h"

#include "base/StdLog.h"

#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

Schedule::Schedule()
    : m_scheduler(std::make_shared<TaskScheduler>())
{}

// Returns false so that a caller can record the reason and return in one statement. Success does
// not clear the two fields, so they mean something only after a failed call.
bool Schedule::fail(quint32 number, const QString& text)
{
    LastErrorNumber = number;
    LastError = text;
    return false;
}

// Positions count from 1, and 0 means not found: with the keys "backup" and "sync", "SYNC" gives 2
// and "mail" gives -1 + 1 = 0.
int Schedule::positionOf(const QString& key) const
{
    return int(m_keys.indexOf(key.toCaseFolded())) + 1;
}

bool Schedule::add(const QString& key, const std::shared_ptr<SchedulerTask>& task)
{
    if (positionOf(key) > 0)
        return false;
    m_list.push_back(task);
    m_keys.append(key.toCaseFolded());
    return true;
}

// Does not check the position; Delete makes sure through Job that it names an entry.
void Schedule::removeAt(int position)
{
    m_list.erase(m_list.begin() + (position - 1));
    m_keys.removeAt(position - 1);
}

std::shared_ptr<SchedulerTask> Schedule::CreateTask(const QString& name)
{
    if (!m_scheduler->newWorkItem(name)) {
        fail(m_scheduler->lastErrorNumber(), m_scheduler->lastError());
        return nullptr;
    }
    auto object = std::make_shared<SchedulerModule::TaskObject>();
    object->name = name;
    object->scheduler = m_scheduler;
    object->definition.creator = SchedulerModule::CreatorTitle;
    auto task = std::make_shared<SchedulerTask>();
    task->Attach(object);
    if (!task->Save()) {
        fail(task->LastErrorNumber, task->LastError);
        // The failed save may have left a file, which would keep the name occupied. The save's
        // error is already recorded, so the outcome of this removal does not replace it.
        if (QFileInfo::exists(task->filename()))
            m_scheduler->remove(name);
        return nullptr;
    }
    add(name, task);
    return task;
}

bool Schedule::Delete(int position)
{
    const std::shared_ptr<SchedulerTask> task = Job(position);
    if (!task)
        return true;
    // The local pointer keeps the task alive after its entry is gone, so its name can still be
    // read below.
    removeAt(position);
    // The task's own name in the store, also for a task CreateTask made, whose Name is empty.
    const QString name = task->GetTaskObject() ? task->GetTaskObject()->name : task->Name();
    return m_scheduler->remove(name) || fail(m_scheduler->lastErrorNumber(), m_scheduler->lastError());
}

bool Schedule::Delete(const QString& name)
{
    const int position = positionOf(name);
    return position == 0 || Delete(position);
}

std::shared_ptr<SchedulerTask> Schedule::Job(int position) const
{
    return position >= 1 && position <= Count() ? m_list.at(position - 1) : nullptr;
}

std::shared_ptr<SchedulerTask> Schedule::Job(const QString& name) const
{
    return Job(positionOf(name));
}

void Schedule::Refresh()
{
    m_list.clear();
    m_keys.clear();
    for (const QString& item : m_scheduler->workItems()) {
        // Drops the last four characters of the item, its ending, to get the task's name; an item
        // must therefore have at least four.
        const QString name = item.chopped(4);
        auto object = std::make_shared<SchedulerModule::TaskObject>();
        object->name = name;
        object->scheduler = m_scheduler;
        if (!m_scheduler->activate(name, object->definition)) {
            StdLog::WriteLog(QStringLiteral("Geplante Aufgabe ausgelassen: ") + m_scheduler->lastError(),
                             0,
                             StdLog::LogKind::Warning);
            continue;
        }
        auto task = std::make_shared<SchedulerTask>();
        task->Attach(object);
        task->SetName(name);
        // Of names that differ only in letter case, the first one listed gets the key and the
        // later ones stay out.
        if (!add(name, task))
            StdLog::WriteLog(
                QStringLiteral("Geplante Aufgabe ausgelassen, ihr Name unterscheidet sich von einem anderen nur "
                               "in Groß- und Kleinschreibung: ") +
                    name,
                0,
                StdLog::LogKind::Warning);
    }
}

QString Schedule::TargetComputer() const
{
    return QStringLiteral("\\\\") + QSysInfo::machineHostName();
}

bool Schedule::setTargetComputer(const QString& computer)
{
    QString host = computer;
    if (host.startsWith(QStringLiteral("\\\\")))
        host.remove(0, 2);
    // A refused computer leaves the list as it was, since Refresh comes only after this test.
    if (!host.isEmpty() && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0 &&
        host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return fail(TaskError::AccessDenied, QStringLiteral("Nur die Aufgaben dieses Computers sind erreichbar."));
    Refresh();
    return true;
}

std::shared_ptr<SchedulerTask> Schedule::AddTask(
    const QString& name, const QString& program, const QString& parameters, const QString& days, const QString& time)
{
    if (name.isNull()) {
        fail(TaskError::InvalidName, QStringLiteral("Kein Name für die Aufgabe."));
        return nullptr;
    }
    Refresh();
    // The name is a label: a "/" cannot stand in a file name, and the file's name must give the task's
    // name back to callers that split paths at "\" too and trim blanks.
    const QString base = QString(name)
                             .replace(QLatin1Char('/'), QLatin1Char('_'))
                             .replace(QLatin1Char('\\'), QLatin1Char('_'))
                             .trimmed();
    // Relies on the Refresh above: it gives each listed task its Name, which a task from
    // CreateTask lacks until then.
    QSet<QString> taken;
    for (const std::shared_ptr<SchedulerTask>& task : m_list)
        taken.insert(task->Name().toCaseFolded());
    QString candidate = base;
    // If "Backup" and "backup 0001" exist, "Backup" becomes "Backup 0002". Four digits are a
    // minimum width, so 10000 would follow 9999.
    for (int counter = 1; taken.contains(candidate.toCaseFolded()); ++counter)
        candidate = base + QLatin1Char(' ') + QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0'));

    const std::shared_ptr<SchedulerTask> task = CreateTask(candidate);
    if (!task)
        return nullptr;
    task->Triggers().Add();
    if (!task->UpdateTask(program, parameters, days, time)) {
        // A half-made task would run at a time nobody chose: take it away again.
        const QString reason = task->LastError;
        const quint32 number = task->LastErrorNumber;
        // Delete can fail too and would then overwrite the error fields, so the reason was copied
        // first and is recorded again afterwards.
        Delete(positionOf(candidate));
        fail(number, reason);
        return nullptr;
    }
    return task;
}
