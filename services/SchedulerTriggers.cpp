/*
 * Keeps the list of trigger objects in step with the task's own triggers, so that position p
 * stands for index p - 1 on both sides. Add and Remove change both together, while Attach and
 * Update build the list anew from the task.
 */
#include "services/SchedulerTriggers.h"

#include <QDateTime>

bool SchedulerTriggers::fail(quint32 number, const QString& text)
{
    LastErrorNumber = number;
    LastError = text;
    return false;
}

std::shared_ptr<SchedulerTrigger> SchedulerTriggers::Add()
{
    if (!m_task) {
        fail(SchedulerModule::NotAttached, QStringLiteral("Die Auslöser gehören zu keiner Aufgabe."));
        return nullptr;
    }
    const QDateTime now = QDateTime::currentDateTime();
    m_task->definition.triggers.append(TaskTrigger::created(now.date(), now.time()));
    auto trigger = std::make_shared<SchedulerTrigger>();
    trigger->Attach(m_task, int(m_task->definition.triggers.size()) - 1);
    trigger->setFlags(0);
    m_list.push_back(trigger);
    return trigger;
}

std::shared_ptr<SchedulerTrigger> SchedulerTriggers::Item(int position)
{
    if (position < 1 || position > Count()) {
        fail(SchedulerModule::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return nullptr;
    }
    return m_list.at(position - 1);
}

bool SchedulerTriggers::Remove(int position)
{
    if (position < 1 || position > Count())
        return fail(SchedulerModule::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    const int index = position - 1;
    // Otherwise a caller still holding the removed trigger would, on releasing it, overwrite the
    // one that moved up into its index.
    m_list.at(index)->Detach();
    m_list.erase(m_list.begin() + index);
    if (!m_task || index >= m_task->definition.triggers.size())
        return fail(TaskError::TriggerNotFound, QStringLiteral("Die Aufgabe hat keinen solchen Auslöser."));
    m_task->definition.triggers.removeAt(index);
    for (const std::shared_ptr<SchedulerTrigger>& t : m_list) {
        // Removing position 2 of 4 turns the indexes 2 and 3 into 1 and 2.
        if (t->Index() > index)
            t->SetIndex(t->Index() - 1);
    }
    return true;
}

void SchedulerTriggers::Update()
{
    // Triggers nobody else holds write their records back as they go, so the loop reads their
    // pending changes.
    m_list.clear();
    if (!m_task)
        return;
    for (int i = 0; i < m_task->definition.triggers.size(); ++i) {
        auto trigger = std::make_shared<SchedulerTrigger>();
        trigger->Attach(m_task, i);
        m_list.push_back(trigger);
    }
}

void SchedulerTriggers::Attach(std::shared_ptr<SchedulerModule::TaskObject> task)
{
    m_task = std::move(task);
    Update();
}
