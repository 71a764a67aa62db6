#pragma once

#include "services/SchedulerTrigger.h"

#include <QString>

#include <memory>
#include <vector>

// The triggers of one task in their order, addressed by position from 1. The list owns its triggers; a
// caller may keep one it was given, and a trigger removed from the list no longer writes to the task.
class SchedulerTriggers
{
public:
    using List = std::vector<std::shared_ptr<SchedulerTrigger>>;

    // A new trigger of the task (daily, beginning today at the current time), its flags set to 0 in its
    // record; they reach the task at its next Update or SchedulerTask::Save.
    std::shared_ptr<SchedulerTrigger> Add();
    qint32 Count() const { return qint32(m_list.size()); }
    // Null, with error 9, for a position not in the list.
    std::shared_ptr<SchedulerTrigger> Item(int position);
    List::const_iterator begin() const { return m_list.begin(); }
    List::const_iterator end() const { return m_list.end(); }
    // Removes the trigger from the list and from the task; the triggers behind it move up one index, so
    // each still stands for its own trigger of the task.
    bool Remove(int position);
    // Rebuilds the list from the task's triggers.
    void Update();

    // For SchedulerTask: binds the list to the task object and builds it.
    void Attach(std::shared_ptr<SchedulerModule::TaskObject> task);

    QString LastError;
    quint32 LastErrorNumber = 0;

private:
    bool fail(quint32 number, const QString& text);

    std::shared_ptr<SchedulerModule::TaskObject> m_task;
    List m_list;
};
