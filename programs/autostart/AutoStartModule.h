#pragma once

#include "programs/autostart/AutoStartData.h"

#include <QList>
#include <QString>
#include <QStringList>

class AutoStartForm;
class WindowTitleServer;

// The startup and shutdown runner: it runs the "[start]" list of autostart.ini at logon, stays resident
// while "[shutdown]" has commands, and runs that list when the session ends. This module holds the
// process-wide state and reads the command-list file.
//
// autostart.ini lies beside the program. A line equal to "[start]" or "[shutdown]" (exact case, nothing
// around it) begins that section, any other line beginning with "[" some other section; the lines before
// the first header belong to every section; "'" or ";" in column 1 makes a comment; empty lines carry
// nothing.
// Every other line of a section is a command; a command beginning with "wait " (any case) is a wait line,
// which pauses the list and is not counted.
namespace AutoStartModule {

// The title of the process's application window and of the runner's window.
inline const QString AppTitle = QStringLiteral("Tandrel Scheduler");

// The commands of the section loaded last.
inline QList<AutoStartData> Entries;
// "start" once the logon run has begun, "shutdown" once the shutdown run has begun, "" before.
inline QString ActiveSection;
// True once the runner itself has asked to end the session, so the end request that follows passes.
inline bool EndingSession = false;

// The application window: the registration that makes a running runner findable by its title from other
// processes, held for the whole life of the process, also while every window is hidden. A close request
// to it is a close from outside. Null while none is registered (tests).
inline WindowTitleServer* AppWindow = nullptr;

// Whether a runner that becomes resident installs the runner's systemd user unit (RunnerUnit): set by
// Main, so that tests of the window in their own process never reach the user's manager.
inline bool InstallsUnit = false;

// The start procedure: the first token of the command line chooses the mode ("-run" the logon run, "-load"
// resident, "-shutdown" the shutdown list for a session that ends, anything else the settings page).
// Returns the program's exit code.
int Main(const QStringList& arguments);

// The mode branch of the start procedure on a loaded form. False when the program ends at once.
bool Start(AutoStartForm& form, const QString& token);

// Lets the session manager's question before the session ends reach the form's close handler.
void ConnectSessionEnd(AutoStartForm& form);

// "-shutdown", the stop of the runner's systemd unit: the session ends whatever the runner does. Unless
// the list has run for this end already, a resident runner is closed and the "[shutdown]" list runs here,
// without a display, and nothing more (the session is not ended again). 0 when nothing failed, else 1.
int SessionEndCommand(AutoStartForm& form);

// The runs of the "[shutdown]" list for the end of a session, between the runner processes of the user:
// the lock file that one run at a time holds, and the note that the list has run for the session's
// end (both in $XDG_RUNTIME_DIR, which the end of the user's last session empties).
QString ShutdownLockPath();
bool ShutdownListRan();
void NoteShutdownListRan(bool ran);

// Fills Entries with the commands of the section and returns how many are not wait lines; 0 when the file
// is missing or cannot be read.
qint16 LoadSection(const QString& name);

// The row caption of a command line: "" for a wait line, else its second token (quotes removed), else the
// whole line.
QString EntryCaption(const QString& line);

// A comment line: "'" or, as in any ini file, ";" in its first column.
bool IsComment(const QString& line);

// The program's folder with a trailing separator.
QString AppFolder();
// Replaces the program's folder (tests); "" returns to the folder of the running executable.
void SetAppFolder(const QString& folder);

// AppFolder followed by "autostart.ini".
QString IniPath();

// Writes a line to the system log under the program's name.
void Log(const QString& text);

} // namespace AutoStartModule
