#pragma once

#include "core/SyncModuleExeIndex.h"

#include <QString>
#include <QStringList>

// The start of the main program: the process-wide settings (command line, ini file, language, log level),
// the hand-over to a program update waiting beside the program, the one-shot switches "encrypt" and
// "decrypt", and the main window with the switches it carries out.
//
// Exit status of the process: 0 when it ended well, 1 when a run, the opening of the configuration or a
// one-shot switch failed.

// True only when the main window is loaded for the switch "systray".
extern bool TrayMode;
// The log level with which a configuration's log is opened (registry "Software\KAVOR AG\Tandrel" "LogLevel").
extern qint16 RegistryLogLevel;

namespace SyncModuleExe {

// Chooses the headless platform when the process has no display (no DISPLAY and no WAYLAND_DISPLAY), so
// unattended runs need no X server. Call before the application object exists.
void PrepareDisplay();
// True when windows reach a person: a platform other than the headless ones.
bool HasDisplay();
// Installs the message boxes of the process: the dialogs on a display, else answers without a window
// that also write each text to stderr. The dialogs of the configuration (key, login, per-file question)
// are installed by the program beside this call (SyncDialogs::Install) when HasDisplay() is true.
void InstallPrompter();

// The program: args are the arguments after the program name. Returns the exit status; when the main
// window stays, it runs the event loop until the window is closed.
int Main(const QStringList& args);

// The command line as the parameter table reads it: each argument that holds a blank, a quote or starts
// with an apostrophe (or is empty) in double quotes with inner quotes doubled, joined by blanks.
QString JoinArguments(const QStringList& args);

// After an update run: when a new program waits beside this one, asks and, on OK, puts it in place and
// starts it with this command line in place of this process.
void RestartForUpdate();

// Hooks of the Outlook access; they do nothing.
void TraceHook(const QString& source, int level, const QString& text);
void CleanupHook();

// The program file a finished update run leaves beside the running one: the program's file and "~".
QString PendingProgramFile();

} // namespace SyncModuleExe
