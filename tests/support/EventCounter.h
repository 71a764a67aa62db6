#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type that reach an object. A test that expects an input to change nothing
// first makes sure the input arrived (the count), then looks: no sleep that a busy machine outlasts.
class EventCounter : public QObject
{
public:
    EventCounter(QObject* target, QEvent::Type type)
        : type_(type)
    {
        target->installEventFilter(this);
    }

    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};
