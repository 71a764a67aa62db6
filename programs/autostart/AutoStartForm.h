#pragma once

#include "platform/ShutdownInhibitor.h"
#include "programs/autostart/AutoStartSheet.h"
#include "programs/autostart/StartedProcesses.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class AutoStartForm1;
class FocusMarker;
class QLockFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class vuskButton;
class vuskMenuBar;
class vuskSheet;

// The runner's one window. It shows the progress list of a running command list (logon and shutdown
// runs) or the settings page, and stays loaded, hidden, while the runner is resident. It is never
// findable by its title: other processes reach the runner through the application window
// (AutoStartModule::AppWindow).
class AutoStartForm : public QWidget
{
    Q_OBJECT

public:
    // Who asks the window to close.
    enum class CloseKind {
        FromOutside, // a close request to the application window (another program, the task list)
        SessionEnd,  // the session manager asks whether the session may end
        Other        // anything else (the keyboard)
    };

    explicit AutoStartForm(QWidget* parent = nullptr);
    ~AutoStartForm() override;

    // The load handler: both settings lists select one row at a time; no session end of our own yet.
    void Load();

    // The logon run: runs "[start]" in the shown window. False when the program ends at once: nothing
    // failed and "[shutdown]" has no counted command.
    bool LogonRun();

    // Runs AutoStartModule::Entries in order, showing their progress in vuskSheet1. True when no entry that
    // ran failed. Events are handled throughout, so the buttons and timers act while it runs.
    bool ExecuteConfig();

    // The 10-second "Ok" countdown after a failed list; the first caption is "Ok  (10" + firstEnd.
    void StartOkCountdown(const QString& firstEnd);

    // The close handler: true when the window closes (the program then ends), false when it refuses. The
    // session end is refused while "[shutdown]" has a counted command; that list then runs shortly after.
    bool QueryUnload(CloseKind kind);

    // Runs the "[shutdown]" list once for a session that ends whatever we answer (the stop of the runner's
    // systemd unit, a session manager that does not wait for questions), unless it ran for this end
    // already, and notes that it ran. Nothing is asked and the session is not ended again. held is the
    // lock of the shutdown runs when the caller holds it already. True when every entry ran to its end;
    // what did not (StopLimitMs passed, or Terminated) is named in the system log.
    bool RunForEndingSession(QLockFile* held = nullptr);
    // How long RunForEndingSession may take: the stop of the runner's unit ends it a little later.
    int StopLimitMs;
    // The program is told to end (SIGTERM) while the list runs: the run stops and names what it left.
    void Terminated();

    // The click on vuskButton1, chosen by its caption.
    void vuskButton1_Click();
    // "Windows beenden": stops the shutdown list and ends the session at once.
    void vuskButton2_Click();

    // Hidden and waiting for the session end. While "[shutdown]" has a counted command a logind inhibitor
    // refuses shutdowns that bypass the session manager.
    void BecomeResident();
    bool HoldsSessionEnd() const { return m_inhibitor.holding(); }

    // Ends the session the way "choice" says ("logoff", "shutdown", "reboot"). A refusal resets
    // EndingSession, tells the user and leaves the runner resident.
    void EndSessionAs(const QString& choice);

    // The settings page: opening reads the settings (a resident runner stays until the page is stored);
    // storing ends a resident runner, writes the settings and ends the program or keeps it resident.
    // Leaving the page by its close button or Esc asks whether to store a changed page.
    void OpenSettings();
    bool StoreSettings();
    void LeaveSettings();
    // True while the page differs from what it showed when it opened.
    bool SettingsChanged() const;
    void vuskMenuBar1_Click(int item);
    void vuskSheet2_DblClick(int list, qint32 row);
    // Moves the selected command of a list one place up (-1) or down (1); "neu..." stays last.
    void MoveRow(int list, int step);

    // The window AutoStartForm1 once shown, else null.
    AutoStartForm1* ChoiceWindow() const { return m_choice; }

    // True once the window is unloaded; nothing runs on afterwards.
    bool Unloaded() const { return m_unloaded; }
    // True once a list run by this window had an entry that failed: the runner's status says so.
    bool ListFailed() const { return m_listFailed; }

    // Controls (places in twips, 15 to the pixel).
    // The progress list: each row shows its whole command, broken into lines where it is long.
    AutoStartSheet* vuskSheet1;
    vuskButton* vuskButton1;
    vuskButton* vuskButton2;
    vuskMenuBar* vuskMenuBar1;
    QWidget* Picture1;
    // Page "Allgemein" of the settings page.
    QCheckBox* Check1;
    QCheckBox* Check2;
    QLabel* Label2;
    QComboBox* Combo1;
    QLabel* Label3;
    QLineEdit* Text_Wait;
    // The note about commands before the first section, which both lists run; hidden when there are none.
    QLabel* Label_Preamble;
    // "Nach oben" and "Nach unten" under the lists.
    vuskButton* Command_Up;
    vuskButton* Command_Down;
    // The settings lists: 1 "[start]", 2 "[shutdown]".
    vuskSheet* vuskSheet2(int index) const { return index == 1 ? m_sheet2[0] : m_sheet2[1]; }
    // Timer1 counts a wait line down, Timer2 starts the shutdown list, Timer3 counts "Ok" down. Their
    // intervals are the seconds of the user; tests may shorten them.
    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* Timer3;
    // The seconds still to count, as text.
    QString Timer1Tag;
    QString Timer3Tag;

Q_SIGNALS:
    // The program ends (the window was unloaded).
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One line: a verb the runner carries out itself, or a program started and waited for. False when
    // it failed.
    bool ExecuteCommand(const QString& line);
    // The entry's row shows "error" and, in a row below it, why.
    void MarkFailed(qsizetype entry, const QString& reason);
    // What the shutdown list's lines started (in the background too, their children included) runs to its
    // end before the session ends, whose end would end it: waits for it, unless the run is cancelled or
    // stopped. False when something did not end; the system log names it.
    bool WaitForExecuted();
    // Stops the running list for the reason given; what has not ended is reported as not done.
    void StopRun(const QString& reason);
    bool Wait(const QString& count);
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    // The stored choice, or AutoStartForm1 when there is none.
    void EndSession();
    // The window as the shutdown list runs in it.
    void ShowShutdownProgress();
    // After "Ok": resident or ended after the logon list, the session end after the shutdown list.
    void OkPressed();
    void Unload();

    void BuildSettingsPage();
    // A row of the settings lists as its text says: a comment in grey.
    static void ShowRow(const SheetRow& row);
    QString SettingsState() const;
    void CloseOtherRunner();
    // Why a program line could not be started, for its row.
    static QString StartFailure(const QString& commandLine);
    // What a "delete" line left: the file itself, or the first file its pattern still matches; "" when none.
    static QString LeftAfterDelete(const QString& path);

    vuskSheet* m_sheet2[2];
    AutoStartForm1* m_choice = nullptr;
    ShutdownInhibitor m_inhibitor;
    // True from a refused session end until its shutdown list has run: a further end request is only
    // refused.
    bool m_shutdownRun = false;
    bool m_unloaded = false;
    bool m_listFailed = false;
    // The settings page is open, and what it showed when it opened.
    bool m_settingsOpen = false;
    QString m_openedState;
    // The file as the page opened it, so that storing keeps what the page does not show: the lines before
    // the first section header (among them the wait line shown in Text_Wait, at m_waitLine, -1 when there
    // is none), and each section with its lines.
    QStringList m_preamble;
    int m_waitLine = -1;
    QString m_waitOpened;
    QList<QStringList> m_sections; // each: the header, then its lines
    // The lines of the file as the page stores them.
    QStringList StoredLines() const;
    // The reason the last line failed, for its row.
    QString m_failure;
    // The running list waits for what its lines start (the shutdown list), and what they started.
    bool m_waitForExecuted = false;
    qsizetype m_currentEntry = -1;
    StartedProcesses m_started;
    // The lines already named in the system log as not run to their end.
    QSet<qsizetype> m_leftNamed;
    // Why the running list was stopped before its end; "" while it runs on.
    QString m_stopReason;
    FocusMarker* m_focusMarker;
    // The lock of the shutdown runs, held from the start of the list until the session end was asked for.
    std::unique_ptr<QLockFile> m_listLock;
};
