#include "programs/uninstall/StdTaskProcesses.h"

#include "platform/Processes.h"
#include "platform/WindowTitles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace StdTask {

namespace {

bool liesIn(const QString& program, const QStringList& folders)
{
    const QString folder = QFileInfo(program).canonicalPath();
    for (const QString& preferred : folders) {
        const QString real = QFileInfo(preferred).canonicalFilePath();
        if (!real.isEmpty() && (folder == real || folder.startsWith(real + u'/')))
            return true;
    }
    return false;
}

} // namespace

QStringList GetProcessList()
{
    QStringList list;
    for (const Processes::Entry& entry : Processes::snapshot())
        list << QString::number(entry.pid) + u'|' + entry.name;
    return list;
}

void KillProcess(qint64 processId)
{
    Processes::terminate(processId);
}

void CloseProcessWindows(qint64 processId)
{
    if (WindowTitles::closeWindowsOf(processId, CloseWaitMs) == 0)
        return;
    // A program whose window closed usually ends by itself a moment later; it is ended only when it
    // does not.
    QDeadlineTimer deadline(EndWaitMs);
    while (Processes::isRunning(processId) && !deadline.hasExpired())
        QThread::msleep(20);
}

void TerminateProcessByName(const QString& programName, const QStringList& preferredFolders)
{
    const qint64 self = ::getpid();
    const qint64 user = ::getuid();
    QList<Processes::Entry> matches;
    for (const Processes::Entry& entry : Processes::snapshot()) {
        if (entry.pid != self && entry.uid == user && entry.name.compare(programName, Qt::CaseInsensitive) == 0)
            matches << entry;
    }
    QList<Processes::Entry> preferred;
    for (const Processes::Entry& entry : std::as_const(matches)) {
        if (liesIn(entry.path, preferredFolders))
            preferred << entry;
    }
    for (const Processes::Entry& entry : preferred.isEmpty() ? matches : preferred) {
        CloseProcessWindows(entry.pid);
        KillProcess(entry.pid);
    }
}

} // namespace StdTask
