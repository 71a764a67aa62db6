/*
 * Tracks the processes below the runner by comparing the process table with a snapshot taken in
 * begin. Each look or running call assigns newcomers to a list entry, and running also reaps ended
 * children. The order is begin, then look and running as often as needed, then end, which the
 * destructor makes up for if it was left out.
 */
#include "programs/autostart/StartedProcesses.h"

#include "platform/Processes.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Node = Processes::State;

// Every process below this one, parents before their children; the subtrees of the skipped ones are left
// out.
QList<Node> belowThisProcess(const QSet<qint64>& skipped)
{
    QHash<qint64, QList<Node>> children;
    for (const Node& node : Processes::states())
        children[node.parent].append(node);
    QList<Node> result;
    // The walk goes level by level from this process, which puts parents first; note relies on
    // that to find a parent's entry before its children come up.
    QList<qint64> open{::getpid()};
    while (!open.isEmpty()) {
        for (const Node& child : children.value(open.takeFirst())) {
            if (skipped.contains(child.pid))
                continue;
            result.append(child);
            open.append(child.pid);
        }
    }
    return result;
}

QString commandOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // The arguments in cmdline each end in a zero byte: "sleep\0005\000" loses the last one and
    // becomes "sleep 5".
    while (text.endsWith('\0'))
        text.chop(1);
    return QString::fromLocal8Bit(text.replace('\0', ' '));
}

} // namespace

StartedProcesses::~StartedProcesses()
{
    if (m_active)
        end();
}

void StartedProcesses::begin()
{
    m_before.clear();
    m_entryOf.clear();
    m_lastEntry = -1;
    for (const Node& node : belowThisProcess({}))
        m_before.insert(node.pid);
    Processes::adoptOrphans(true);
    m_active = true;
}

void StartedProcesses::look(qsizetype entry)
{
    if (entry >= 0)
        m_lastEntry = entry;
    note(belowThisProcess(m_before));
}

void StartedProcesses::note(const QList<Processes::State>& started)
{
    for (const Node& node : started) {
        // The first assignment stays. A child of a process noted under entry 3 also gets 3, even
        // when entry 5 ran last.
        if (!m_entryOf.contains(node.pid))
            m_entryOf.insert(node.pid, m_entryOf.value(node.parent, m_lastEntry));
    }
}

QList<StartedProcesses::Process> StartedProcesses::running()
{
    // One look at the process table serves both the noting and the answer.
    const QList<Node> started = belowThisProcess(m_before);
    note(started);
    QList<Process> result;
    for (const Node& node : started) {
        if (node.ended) {
            // An orphan handed to us: nobody else reaps it.
            if (node.parent == ::getpid())
                ::waitpid(pid_t(node.pid), nullptr, WNOHANG);
            continue;
        }
        result.append({node.pid, m_entryOf.value(node.pid, m_lastEntry), commandOf(node.pid)});
    }
    return result;
}

void StartedProcesses::end()
{
    for (const Node& node : belowThisProcess(m_before)) {
        // Only direct children can be waited for by this process, so deeper ones are left alone.
        if (node.parent == ::getpid())
            Processes::abandon(node.pid);
    }
    Processes::adoptOrphans(false);
    m_active = false;
}
