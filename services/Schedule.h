#pragma once

#include "services/SchedulerTask.h"

#include <QString>

#include <memory>
#include <vector>

// The user's scheduled tasks as a list in the order of their names, each under the key of its name
// (compared without regard to letter case). The list holds what the last Refresh found plus the tasks
// CreateTask made since; a caller may keep a task after it left the list.
//
// Failures give false or null with the reason in LastError and its number in LastErrorNumber.
class Schedule
{
public:
    using List = std::vector<std::shared_ptr<SchedulerTask>>;

    Schedule();

    qint32 Count() const { return qint32(m_list.size()); }
    // A new task of that name, saved and added to the list; its Name stays empty (filename has it). Null
    // when the name is taken or is no valid name ("/", a line break, empty).
    std::shared_ptr<SchedulerTask> CreateTask(const QString& name);
    // Deletes the task (its timers, then its file) and takes it off the list; an index that names no
    // entry changes nothing. The entry leaves the list also when the deletion failed, which gives false.
    bool Delete(int position);
    bool Delete(const QString& name);
    // The task at that position (from 1) or under that name; null when there is none.
    std::shared_ptr<SchedulerTask> Job(int position) const;
    std::shared_ptr<SchedulerTask> Job(const QString& name) const;
    List::const_iterator begin() const { return m_list.begin(); }
    List::const_iterator end() const { return m_list.end(); }
    // Rebuilds the list from the task files; a file that cannot be read is left out and logged.
    void Refresh();
    // The computer whose tasks the list shows: always this one ("\\" and its host name).
    QString TargetComputer() const;
    // Only this computer can be set ("", its host name, with or without "\\", or "localhost"); then
    // Refresh.
    bool setTargetComputer(const QString& computer);

    // A new task with a name no task has yet (without regard to letter case; "/" and "\" taken as "_",
    // outer blanks dropped, so the task file's name gives the name back): name, else
    // name, a blank and a counter of at least four digits from 0001 on. It gets one trigger and is set up
    // by SchedulerTask::UpdateTask with the other arguments. Null for a missing (null) name; null, with
    // the reason, when the task could not be made or set up, and then no part of it is left behind.
    std::shared_ptr<SchedulerTask> AddTask(const QString& name,
                                           const QString& program,
                                           const QString& parameters,
                                           const QString& days,
                                           const QString& time);

    QString LastError;
    quint32 LastErrorNumber = 0;

private:
    bool fail(quint32 number, const QString& text);
    // False when the key is taken.
    bool add(const QString& key, const std::shared_ptr<SchedulerTask>& task);
    int positionOf(const QString& key) const;
    void removeAt(int position);

    std::shared_ptr<TaskScheduler> m_scheduler;
    List m_list;
    QStringList m_keys; // case-folded, one per entry of m_list
};
