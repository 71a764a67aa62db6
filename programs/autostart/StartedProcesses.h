#pragma once

#include "platform/Processes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Everything the lines of a list started, their children and grandchildren included. While the runner is
// the child subreaper, a process whose parent ends is handed to the runner instead of the system's first
// process, so whatever the lines started stays below the runner until it ends, even when it leaves its
// process group or session (setsid, a daemon's double fork). That is what the manager kills when the stop
// of the runner's unit returns: the unit's control group holds the same processes.
class StartedProcesses
{
public:
    struct Process
    {
        qint64 pid = 0;
        qsizetype entry = -1; // the line that started it
        QString command;      // its command line, for the log
    };

    ~StartedProcesses();

    // Makes the runner the subreaper. What runs below it now (programs of an earlier list) is not
    // waited for.
    void begin();
    // Notes what appeared below the runner since the last look: under the line of its parent where that
    // is known, else under entry (the line that ran last).
    void look(qsizetype entry);
    // What still runs (looked at now); ended processes handed to the runner are reaped.
    QList<Process> running();
    // Nobody waits any more: what runs goes on, and its end is reaped later. The runner stops being the
    // subreaper.
    void end();

private:
    // Gives the processes not seen before the line of their parent, else the line that ran last.
    void note(const QList<Processes::State>& started);

    bool m_active = false;
    qsizetype m_lastEntry = -1;
    QSet<qint64> m_before;
    QHash<qint64, qsizetype> m_entryOf;
};
