#include "transport/WrittenSecond.h"

#include "core/SubSecondDates.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <chrono>

namespace {

constexpr qint64 marginMs = 100;
constexpr qint64 longestStepSecs = 2;
constexpr qint64 nsPerSec = 1000000000;
constexpr qint64 nsPerMs = 1000000;
quint64 stepWaits = 0;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The smallest step a date with these nanoseconds can be on: 10 to the power of its trailing zeros (exFAT keeps
// 10 ms, NTFS 100 ns, most Linux file systems 1 ns).
qint64 smallestStepNs(qint64 modifiedNs)
{
    qint64 step = 1;
    while (step < nsPerSec && modifiedNs % (step * 10) == 0)
        step *= 10;
    return step;
}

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

void SettleWrittenFile(FileSystem::Status& st, const QString& file, const QString& folder, SubSecondDates* dates)
{
    if (!isWithinStep(st.modified, longestStepSecs, QDateTime::currentMSecsSinceEpoch()))
        return;
    // A date of whole seconds tells nothing finer: the file system may keep no more.
    for (int look = 0; dates && st.exists && !st.folder && st.modifiedNs != 0 && look < 3; ++look) {
        const qint64 now = nowNs();
        if (now >= (st.modified + 1) * nsPerSec + marginMs * nsPerMs ||
            now <= st.modified * nsPerSec - marginMs * nsPerMs)
            return;
        // A write after the look must get a later date: the clock (which the file system's may trail by
        // the margin) has to be past this date's step first.
        const qint64 settledNs =
            st.modified * nsPerSec + st.modifiedNs + smallestStepNs(st.modifiedNs) + marginMs * nsPerMs;
        if (now < settledNs) {
            waitUntilMs((settledNs + nsPerMs - 1) / nsPerMs);
            st = FileSystem::status(file);
            continue;
        }
        if (dates->note(file, st))
            return;
        break;
    }
    if (st.exists && !st.folder && WaitOutWrittenStep(st.modified, folder))
        st = FileSystem::status(file);
}

quint64 WrittenStepWaits()
{
    return stepWaits;
}
