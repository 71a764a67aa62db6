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
    // The program's own folder, also when its file was replaced or deleted meanwhile; a process that gives
    // only a bare name cannot be placed.
    if (!QDir::isAbsolutePath(program))
        return false;
    const QString folder = QFileInfo(QFileInfo(program).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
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

QStringList TerminateProcessByName(const QString& programName, const QStringList& folders)
{
    const qint64 self = ::getpid();
    const qint64 user = ::getuid();
    QStringList ended;
    for (const Processes::Entry& entry : Processes::snapshot()) {
        if (entry.pid != self && entry.uid == user && entry.name.compare(programName, Qt::CaseInsensitive) == 0 &&
            liesIn(entry.path, folders)) {
            CloseProcessWindows(entry.pid);
            KillProcess(entry.pid);
            ended << entry.path + QStringLiteral(" (") + QString::number(entry.pid) + u')';
        }
    }
    return ended;
}

} // namespace StdTask
