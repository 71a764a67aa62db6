#pragma once

#include "support/ActiveWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

// Answers the modal windows that code under test opens with exec(), in order: each step waits for a modal
// window of its class and acts on it (types, clicks a button that closes it). A step that gets no window
// of its class within the time limit, or a modal window nobody expects, fails the test and is closed, so a
// missing or extra dialog never hangs the test.
class ModalScript
{
public:
    explicit ModalScript(int limitMs = 15000)
        : limitMs_(limitMs)
        , deadline_(limitMs)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
        timer_.start();
    }
    ~ModalScript()
    {
        if (!steps_.isEmpty())
            ADD_FAILURE() << steps_.size() << " scripted dialog(s) never came";
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next window of class Form gets step.
    template <class Form>
    ModalScript& then(std::function<void(Form*)> step)
    {
        steps_.append({[](QWidget* modal) { return qobject_cast<Form*>(modal) != nullptr; },
                       [step](QWidget* modal) { step(qobject_cast<Form*>(modal)); }});
        return *this;
    }

    bool done() const { return steps_.isEmpty(); }
    int answered() const { return answered_; }
    // The scripted windows and the unexpected ones it closed.
    int opened() const { return answered_ + unexpected_; }

private:
    void tick()
    {
        if (busy_)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        // A window of another class is left alone meanwhile: a script around this one may wait for it.
        if (modal && modal->isVisible() && !steps_.isEmpty() && steps_.first().matches(modal)) {
            // Keys like Enter and Esc reach a window's buttons only once it is active. A window that never
            // becomes active still gets its step; the step's checks then tell. On a busy machine the
            // activation may take seconds.
            busy_ = true;
            (void)waitForActiveWindow(modal, limitMs_);
            busy_ = false;
            // The step leaves the list before it acts: a window it opens in turn is the next step's.
            const Step step = steps_.takeFirst();
            ++answered_;
            deadline_.setRemainingTime(limitMs_);
            step.act(modal);
            return;
        }
        if (!deadline_.hasExpired())
            return;
        if (modal) {
            ADD_FAILURE() << "unexpected modal window: " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\"";
            ++unexpected_;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        } else if (!steps_.isEmpty()) {
            ADD_FAILURE() << "a scripted dialog did not open in time";
            steps_.clear();
        }
        deadline_.setRemainingTime(limitMs_);
    }

    int limitMs_;
    QDeadlineTimer deadline_;
    struct Step
    {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };
    QList<Step> steps_;
    int answered_ = 0;
    int unexpected_ = 0;
    bool busy_ = false;
    QTimer timer_;
};
