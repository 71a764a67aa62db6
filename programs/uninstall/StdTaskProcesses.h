#pragma once

#include <QString>
#include <QStringList>

// Ending the running processes of a program file.
namespace StdTask {

// How long one window may take to handle a close request before its process is ended all the same.
inline int CloseWaitMs = 10000;
// How long a process whose windows were closed may take to end by itself.
inline int EndWaitMs = 3000;

// One text "id|program file name" per visible process, in the order of their ids.
QStringList GetProcessList();

// Ends the process (asked first, then forced); failures pass silently.
void KillProcess(qint64 processId);

// Asks every window of the process registered under a title to close, each within CloseWaitMs, and then
// gives the process EndWaitMs to end by itself.
void CloseProcessWindows(qint64 processId);

// Closes the windows of and ends the processes of the user whose program file has this name (ignoring
// case) and lies in one of the folders (where the system installed its programs), never this process
// itself. A program of that name elsewhere is another program: a name like "sync" also belongs to programs
// of the operating system. The processes it ended, each as "program file (process id)".
QStringList TerminateProcessByName(const QString& programName, const QStringList& folders);

} // namespace StdTask
