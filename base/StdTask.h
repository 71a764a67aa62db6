#pragma once

#include <QString>

class QObject;

// Running another program and waiting for it while the caller's windows stay responsive, and closing a
// window of our programs by its title.
namespace StdTask {

// Set by whoever wants the current wait of RunAndWait to stop (a cancel button); RunAndWait clears it
// each time it has started a program.
inline bool CancelFlag = false;

// Starts the command line (split by the Windows quoting rules; the program is searched in PATH; never
// through a shell) with the caller's environment and current folder, and waits until it ends or
// CancelFlag is set, handling events meanwhile. True when the program was started, whatever its exit
// code; false when it could not be started. exitCode, when given, gets the status the program ended with
// (128 + the signal for one that a signal ended), or -1 when its end was not seen. A cancelled wait leaves
// the program running. Programs on Linux open their own windows, so shown changes nothing.
bool RunAndWait(const QString& commandLine, bool shown = true, int* exitCode = nullptr);

// The window's title ("" for none or for an object without a title).
QString GetWindowTitle(const QObject* window);

// Asks the most recently activated registered window of exactly this title (case-sensitive) to close
// and returns when it has handled the request; true when such a window was found. Hidden and owned
// windows never register (see WindowTitleRegistration), so they are never found.
bool CloseWindowByTitle(const QString& title);

} // namespace StdTask
