#pragma once

#include "platform/TaskTrigger.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class SchedulerTask;
class SchedulerTrigger;
class vuskButton;

// The property dialog of a scheduled task: the program it starts with its parameters (shown only), the
// folder it starts in, how its last timed run ended, its triggers with type, days, start time and begin day, and the
// next times the task runs. Daily, weekly and monthly (by date) triggers can be edited; a trigger of another type is
// shown and can be deleted. The dialog offers only what the user's timers carry (no "every N days or weeks", begin days
// from 1970 to 2199); a trigger they cannot carry (read from the task) is marked in the list and the
// reason stands below it; changing it in the dialog makes it one the timers carry. "OK" writes the changes
// into the task and saves it; when the save fails the dialog says why and stays open. "Abbrechen" and the
// close box change nothing.
class SchedulerTaskProperties : public QDialog
{
    Q_OBJECT

public:
    explicit SchedulerTaskProperties(SchedulerTask& task, QWidget* parent = nullptr);
    ~SchedulerTaskProperties() override;

    // Shows the dialog modally over parent; true when the user pressed "OK" and the task was saved.
    static bool Edit(SchedulerTask& task, QWidget* parent);
    // Makes this dialog the property dialog of every task (SchedulerTask::ShowProperties and Edit).
    static void Install();

    // What the task starts, shown only: the time control of the configuration sets both.
    QLineEdit* Program;
    QLineEdit* Arguments;
    // The folder the task starts in; empty for the user's home.
    QLineEdit* WorkingFolder;
    QListWidget* TriggerList;
    vuskButton* NewTrigger;
    vuskButton* DeleteTrigger;
    QGroupBox* TriggerFrame;
    QComboBox* TriggerType; // "Täglich", "Wöchentlich", "Monatlich"
    QTimeEdit* StartTime;
    QDateEdit* BeginDay;
    QStackedWidget* TypePages;         // one page per entry of TriggerType
    std::array<QCheckBox*, 7> Weekday; // "Mo" ... "So"
    QSpinBox* MonthDay;
    QLabel* LastRun;       // how the last timed run ended
    QLabel* Uncarried;     // why the timers cannot carry the chosen trigger; empty when they can
    QListWidget* NextRuns; // the next times the task runs, as the timers start it
    vuskButton* OkButton;
    vuskButton* CancelButton;

private:
    // A trigger as the dialog shows it; origin is its position in the task (from 1), 0 for a new one.
    struct Entry
    {
        TaskTrigger trigger;
        int origin = 0;
    };

    void showEntry(int row);
    // The list text and mark of the entry in row, the reason below the list and the next runs, after a
    // change.
    void showState(int row);
    void showNextRuns();
    void takeControls();
    void typeChosen(int index);
    void addTrigger();
    void deleteTrigger();
    void okClicked();
    bool apply();
    static bool write(SchedulerTrigger& target, const TaskTrigger& trigger);

    QWidget* m_editors = nullptr; // the fields of the chosen trigger, in TriggerFrame
    QLabel* m_warning = nullptr;  // the sign beside Uncarried
    SchedulerTask& m_task;
    QList<TaskTrigger> m_stored; // the task's triggers as they are in the task
    QList<Entry> m_entries;
    bool m_loading = false;
};
