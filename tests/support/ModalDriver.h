#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// While it lives, runs the action on every tick on which a modal window is open, so a test can answer a
// dialog that a click opens with exec() (a file dialog may refuse the first accept while it still reads
// its folder).
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(QWidget*)> action)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [action] {
            if (QWidget* modal = QApplication::activeModalWidget())
                action(modal);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};
