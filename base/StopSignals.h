#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a shutdown, `systemctl stop`, `timeout`, Ctrl+C, the session's end) ask the
// program to stop rather than kill it on the spot: the work under way ends at its next safe step and gives
// back what it holds (its lock on the exchange folder). The handler only notes the signal and writes its
// number into a pipe; the event loop hears it through a notifier and tells stopRequested.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    static StopSignals& instance();
    // Installs the handlers for the three signals; once per process, later calls do nothing.
    static void Install();
    // The signal that asked the process to stop, 0 while none did. Read straight from what the handler
    // noted, so a loop that polls it hears a signal also between two passes of the event loop.
    static int Received();
    // The line that says the work was stopped by that signal ("" while none came, or while the signal left
    // nothing undone: a window that ran nothing, a run that had done every step).
    static QString StoppedText();
    // How a cut is said where the work under way ended: after a signal "durch das Signal SIGTERM angehalten",
    // else the window's "Abbrechen" ("manuell abgebrochen"); nobody pressed anything when a signal came.
    static QString CutText();
    // Work that was under way gave way to the signal: a run cut before its last step, a command not begun.
    static void NoteWorkLeft();
    static bool WorkLeft();

Q_SIGNALS:
    // From the event loop, once per signal that came.
    void stopRequested(int signal);

private:
    StopSignals() = default;
    void readPipe();
    QSocketNotifier* m_notifier = nullptr;
};
