#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Starting programs without a shell, and the list of running processes with a bounded termination.
namespace Processes {

// Starts args[0] (searched in PATH when it holds no "/") with the other arguments, the caller's
// environment, current folder and standard streams. The process id, or -1 (and the reason in error)
// when it could not be started.
qint64 start(const QStringList& args, QString* error = nullptr);
// start() with workingFolder as the new process's current folder.
qint64 startIn(const QStringList& args, const QString& workingFolder, QString* error = nullptr);
// Starts the program file open as programFd: the very file that was opened, whatever its path names by
// now. args[0] is the name the program sees; the others are its arguments. An empty workingFolder keeps
// the caller's. The process id, or -1 (and the reason in error) when it could not be started.
// environment: "NAME=value" entries that replace the caller's environment; null keeps the caller's.
qint64 startOpened(int programFd,
                   const QStringList& args,
                   const QString& workingFolder,
                   QString* error = nullptr,
                   const QStringList* environment = nullptr);

// For a process started by start(): true once it has ended (it is then reaped). Also true for an id
// that is not a child of this process. exitCode, when given, gets the status the process ended with (128 +
// the signal for one that a signal ended), or -1 when it is not known (no child of ours).
bool hasEnded(qint64 pid, int* exitCode = nullptr);

// A file descriptor that becomes readable when the process ends (Linux pidfd), or -1 where the kernel
// has none. The caller closes it.
int endNotifier(qint64 pid);

// A started process nobody waits for any more: it keeps running and is reaped by later calls of
// start() or hasEnded(), so it does not linger as a zombie.
void abandon(qint64 pid);

// While on, processes whose parent ends below this process become children of this one (instead of the
// system's first process), so that the caller can see and reap them.
void adoptOrphans(bool on);

// A process as the kernel lists it: its parent, and whether it has ended and waits to be reaped (a
// zombie).
struct State
{
    qint64 pid = 0;
    qint64 parent = 0;
    bool ended = false;
};

// Every process that can be seen.
QList<State> states();

struct Entry
{
    qint64 pid = 0;
    QString name;    // the program file's name, e.g. "sync"
    QString path;    // the program file's full path where it can be read, else the name the process gives
    qint64 uid = -1; // the user the process runs as
};

// The processes of the machine that can be seen, in the order of their ids.
QList<Entry> snapshot();

// True while the process exists and has not ended (a zombie counts as ended).
bool isRunning(qint64 pid);

// Asks the process to end (SIGTERM) and waits up to graceMs; then ends it (SIGKILL) and waits up to
// graceMs again. True when it is gone.
bool terminate(qint64 pid, int graceMs = 3000);

} // namespace Processes
