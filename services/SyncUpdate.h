#pragma once

#include "services/UpdateRun.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;
class vuskButton;
class vuskSheet;

// The program update as a three-page wizard: welcome, the check (a preview run that tells how many files
// need updating) and the update itself, on an engine and a configuration of its own that is never saved.
// It can be left only by "Abbrechen" while no run goes on, or by the Next button once it reads "Fertig";
// leaving starts the command of the switch "launch" and, when asked to, ends the program.
class SyncUpdate : public QDialog, private UpdateRunView
{
    Q_OBJECT

public:
    explicit SyncUpdate(QWidget* parent = nullptr);
    ~SyncUpdate() override;

    // Prepares the window from the command line's switches ("var", "backup", "log", "overwrite", "flags",
    // "notcancel") and sets the location; with ende, leaving the window ends the program. cap is unused.
    void Update(const QString& cap, const QString& url, bool& ende);
    QString url() const { return m_url; }
    void setUrl(const QString& value);
    // Shows page Page and performs its run (pages 2 and 3).
    void ShowPage();
    // The check and then the update, without a click; the update runs whatever the check found.
    void RunSilent();
    // Leaves the window: starts "launch", ends the program when EndOnUnload.
    void Unload();
    // The state of the runs (RunState stays readable after RunSilent: 98 means the update failed).
    UpdateRun& Run() { return m_run; }
    // What the program ends with after the window: 1 when a run failed, else 0.
    int ExitStatus() const { return m_run.RunState == UpdateRun::Failed || m_launchFailed ? 1 : 0; }

    qint16 Page = 1;
    QString UpdateUrl;
    bool EndOnUnload = false;

    QLabel* Picture1;
    QWidget* Picture2;
    QLabel* Label1;
    QLabel* Label4;
    QWidget* Picture_Page1;
    QLabel* Label2;
    QLabel* Label3;
    QWidget* Picture_Page2;
    QLabel* Label_Status;
    UpdateProgressStrip* Picture_Progress;
    vuskButton* vuskButton_Info;
    vuskSheet* vuskSheet1;
    QPushButton* C_Prev;
    QPushButton* C_Next;
    QPushButton* C_Cancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // UpdateRunView
    void showStatus(const QString& text) override;
    UpdateProgressStrip* progressStrip() override { return Picture_Progress; }
    void disableCancel() override;
    bool mayAsk() const override;

    void SetUpdateUrl(const QString& value);
    // The status takes the lines its text needs; the strip, the button and the list follow below it.
    void PlaceStatus();
    void CheckUpdate();
    void DoUpdate();
    void nextClicked();
    void prevClicked();
    void cancelClicked();
    void detailsClicked();
    void launch();
    // The command of "launch" could not be started.
    bool m_launchFailed = false;

    UpdateRun m_run;
    QString m_url;
    bool m_unloading = false;
    bool m_silent = false;
};
