#include "transport/WrittenSecond.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

bool WaitOutWrittenSecond(qint64 modifiedSecs)
{
    constexpr qint64 marginMs = 100;
    const qint64 settledMs = (modifiedSecs + 1) * 1000 + marginMs;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now >= settledMs || now <= modifiedSecs * 1000 - marginMs)
        return false;
    while (QDateTime::currentMSecsSinceEpoch() < settledMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}
