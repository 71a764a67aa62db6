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
    if (!task_) {
        fail(SchedulerModule::NotAttached, QStringLiteral("Die Auslöser gehören zu keiner Aufgabe."));
        return nullptr;
    }
    const QDateTime now = QDateTime::currentDateTime();
    task_->definition.triggers.append(TaskTrigger::created(now.date(), now.time()));
    auto trigger = std::make_shared<SchedulerTrigger>();
    trigger->Attach(task_, int(task_->definition.triggers.size()) - 1);
    trigger->setFlags(0);
    list_.push_back(trigger);
    return trigger;
}

std::shared_ptr<SchedulerTrigger> SchedulerTriggers::Item(int position)
{
    if (position < 1 || position > Count()) {
        fail(SchedulerModule::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return nullptr;
    }
    return list_.at(position - 1);
}

bool SchedulerTriggers::Remove(int position)
{
    if (position < 1 || position > Count())
        return fail(SchedulerModule::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    const int index = position - 1;
    list_.at(index)->Detach();
    list_.erase(list_.begin() + index);
    if (!task_ || index >= task_->definition.triggers.size())
        return fail(TaskError::TriggerNotFound, QStringLiteral("Die Aufgabe hat keinen solchen Auslöser."));
    task_->definition.triggers.removeAt(index);
    for (const std::shared_ptr<SchedulerTrigger>& t : list_) {
        if (t->Index() > index)
            t->SetIndex(t->Index() - 1);
    }
    return true;
}

void SchedulerTriggers::Update()
{
    list_.clear();
    if (!task_)
        return;
    for (int i = 0; i < task_->definition.triggers.size(); ++i) {
        auto trigger = std::make_shared<SchedulerTrigger>();
        trigger->Attach(task_, i);
        list_.push_back(trigger);
    }
}

void SchedulerTriggers::Attach(std::shared_ptr<SchedulerModule::TaskObject> task)
{
    task_ = std::move(task);
    Update();
}
