#include "base/StdTask.h"

#include "platform/CommandLine.h"
#include "platform/Processes.h"
#include "platform/WindowTitles.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <unistd.h>

namespace StdTask {

bool RunAndWait(const QString& commandLine, bool shown, int* exitCode)
{
    Q_UNUSED(shown);
    if (exitCode)
        *exitCode = -1;
    const qint64 pid = Processes::start(CommandLine::split(commandLine));
    if (pid < 0)
        return false;
    CancelFlag = false;

    // The loop sleeps in the event loop: the end of the process wakes it at once where the kernel
    // tells (pidfd), the timer otherwise; every event handled may set CancelFlag.
    const int endFd = Processes::endNotifier(pid);
    QSocketNotifier* ended = nullptr;
    if (endFd >= 0)
        ended = new QSocketNotifier(endFd, QSocketNotifier::Read);
    QTimer tick;
    tick.start(endFd >= 0 ? 200 : 20);
    while (!Processes::hasEnded(pid, exitCode)) {
        if (CancelFlag) {
            Processes::abandon(pid);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    delete ended;
    if (endFd >= 0)
        ::close(endFd);
    return true;
}

QString GetWindowTitle(const QObject* window)
{
    return window ? window->property("windowTitle").toString() : QString();
}

bool CloseWindowByTitle(const QString& title)
{
    return WindowTitles::close(title);
}

} // namespace StdTask
