/*
 * Waits on the wall clock until a file date's step has passed, and counts those waits.
 * WaitOutWrittenStep tests with the longest step first, then hands the file system's own step to
 * WaitOutWrittenSecond, which tests again and waits. Events are handled during the wait, so other
 * slots can run before it returns.
 */
#include "transport/WrittenSecond.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

namespace {

constexpr qint64 marginMs = 100;
constexpr qint64 longestStepSecs = 2;
quint64 stepWaits = 0;

void waitUntilMs(qint64 settledMs)
{
    while (QDateTime::currentMSecsSinceEpoch() < settledMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(
            static_cast<unsigned long>(qBound(qint64(1), settledMs - QDateTime::currentMSecsSinceEpoch(), qint64(10))));
    }
}

bool isWithinStep(qint64 modifiedSecs, qint64 stepSecs, qint64 now)
{
    // With modifiedSecs 1000 and a step of 2 this is true from 999901 to 1002099 ms.
    return now < (modifiedSecs + stepSecs) * 1000 + marginMs && now > modifiedSecs * 1000 - marginMs;
}

} // namespace

bool WaitOutWrittenSecond(qint64 modifiedSecs, qint64 stepSecs)
{
    if (!isWithinStep(modifiedSecs, stepSecs, QDateTime::currentMSecsSinceEpoch()))
        return false;
    ++stepWaits;
    waitUntilMs((modifiedSecs + stepSecs) * 1000 + marginMs);
    return true;
}

bool WaitOutWrittenStep(qint64 modifiedSecs, const QString& path)
{
    // The file system is asked only for a recent date: a run looks at every file.
    if (!isWithinStep(modifiedSecs, longestStepSecs, QDateTime::currentMSecsSinceEpoch()))
        return false;
    return WaitOutWrittenSecond(modifiedSecs, FileSystem::dateStepSeconds(path));
}

quint64 WrittenStepWaits()
{
    return stepWaits;
}
