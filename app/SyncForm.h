#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class SyncControl;

// The main window, once it is loaded (registrations of the program find it here).
extern QWidget* MainWindowHandle;

// The one top-level window of the main program. It hosts SyncControl1, which does all viewing and
// commanding, and finishes the start-up: installation ID and data folder, layouts, global settings, the
// configuration to show, and the command-line switches in their fixed order. Unattended runs (scheduled
// tasks, the start and shutdown runner) are driven through those switches.
class SyncForm : public QWidget
{
    Q_OBJECT

public:
    explicit SyncForm(QWidget* parent = nullptr);
    ~SyncForm() override;

    SyncControl* SyncControl1 = nullptr;

    // The rest of the start-up and the command-line switches. Returns the exit status when a switch ends
    // the program at once ("exit", "exitok", "exitmessage"); nothing while the window stays.
    std::optional<int> FormLoad();
    // What closing the window by the user does: layouts kept, temporary files deleted, "launch" started.
    void FormUnload();
    // The global settings of the ini file and the registry handed to the control.
    void LoadGlobalSettings();
    // The global options over the window (the control's ShowOptions); after "Ok" every setting is in
    // place and in effect.
    void ShowOptions();
    // Moves the hidden advisor hints of the registry into the ini file, once.
    void MigrateAdvisorSettings();
    // Occurrences of separator in text.
    static qint32 CountSeparators(const QString& text, const QString& separator);
    // The exit status once the user has closed the window.
    int ExitStatus() const { return m_exitStatus; }
    // The status of what the command line asked: 0 success, 1 when a run failed or a command was not
    // carried out.
    int ResultStatus() const;

    // The tray icon's right click: the window comes back in its normal state.
    Q_INVOKABLE void SysTrayMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FixInstallation();
    void ApplyLayouts();
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    std::optional<int> CarryOutSwitches();

    // Takes the window frame off the stored outer size once the window system has framed the window.
    void FitStoredSize();

    int m_exitStatus = 0;
    // The stored outer size, while the frame to take off it is not known yet (before the window is shown).
    QSize m_storedOuter;
    bool m_unloaded = false;
    // Key preview: the key event last handled and the widget it was at, so that its way up the parents
    // is not handled again.
    const QEvent* m_keyEvent = nullptr;
    QObject* m_keyAt = nullptr;
};
