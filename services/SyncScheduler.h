#pragma once

#include "services/Schedule.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class SyncDocument;
class vuskButton;

// The time control of one configuration ("Zeitsteuerung"): runs it at one time of day on chosen weekdays
// through one scheduled task. The caller creates the dialog, calls Init with the open configuration and
// shows it modally; "Schließen" stores what the dialog shows (task and the configuration's reference
// "windows:" + task name) and closes it; whatever else the task file holds stays. When that fails the
// dialog says why and stays open, and the configuration keeps its former reference; "Details..." then
// opens the task's properties all the same, where a setting the timers refuse is put right. Esc closes it
// without a change.
class SyncScheduler : public QDialog
{
    Q_OBJECT

public:
    // What Init found.
    enum State : qint16 {
        NoTask = 0,
        SimpleTask = 1,   // one daily or weekly trigger
        OtherTrigger = 2, // one trigger of another type: the weekday boxes stay off
        ManyTriggers = 3, // none or several triggers: days and time stay as they are
    };

    explicit SyncScheduler(QWidget* parent = nullptr);
    ~SyncScheduler() override;

    // Binds the dialog to the configuration (which must outlive it) and fills it from the configuration's
    // task: the one its reference names, else one that starts ProgramFile with its parameters.
    void Init(SyncDocument& configuration);
    // Creates, changes or deletes the task as the dialog shows it, stores the reference and saves the
    // configuration. False with the reason in LastError; then the configuration keeps its reference.
    bool Save();

    SyncDocument* Configuration = nullptr;
    std::unique_ptr<Schedule> TaskList;
    std::shared_ptr<SchedulerTask> Task;
    qint16 TaskState = NoTask;
    // The program the task starts: this program, unless the caller names another build of it.
    QString ProgramFile;
    QString LastError;

    QCheckBox* Check1;
    QFrame* Frame1;
    std::array<QCheckBox*, 7> Check_WoTag; // "Mo" ... "So"
    QLabel* Label1;
    QLineEdit* Text1;
    // In place of the weekday boxes for a task they cannot show (another trigger type, several or no
    // triggers): what its triggers are.
    QLabel* LabelTriggers;
    vuskButton* vuskButton1; // "Details..."
    vuskButton* vuskButton3; // "Schließen"

    // "h", "h:m" or "hh:mm" (hour 0 to 23, minute 0 to 59, blanks around allowed) as "hh:mm"; "" for
    // anything else.
    static QString NormalTime(const QString& text);

private:
    void Check1_Click();
    void vuskButton1_Click();
    void vuskButton3_Click();
    void loadCaptions();
    bool fail(const QString& text);
    void report();
    int positionOfTask() const;
    // The task as its file holds it now, so that a change keeps what the dialog does not show.
    void reloadTask();
    void showTriggers();

    bool m_timeRefused = false;
    // The failure the user was told of last.
    QString m_reported;
    // Tasks a failed try of this dialog left behind (empty, starting nothing).
    QStringList m_leftovers;
};
