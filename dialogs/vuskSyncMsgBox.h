#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QGroupBox;
class QGridLayout;
class QMenu;
class QRadioButton;
class QToolButton;
class vuskButton;

// The question a run asks about one file: two offered actions and "keine Aktion", the same answer for the
// rest of the run or for good, another target for a download, compare again, the difference program, the
// file's details, or cancel the run. The caller fills every control, shows the form and reads the answer
// from Tag ("" Ok, "*" Abbrechen, "retry" Wiederholen, "diff" Differenz zeigen), the options, the check
// boxes and Command_SaveAsTag. Esc counts as Abbrechen.
class vuskSyncMsgBox : public QDialog
{
    Q_OBJECT

public:
    explicit vuskSyncMsgBox(QWidget* owner = nullptr);

    vuskButton* vuskButton_Ok;
    vuskButton* vuskButton_Cancel;
    vuskButton* vuskButton_Retry;
    vuskButton* vuskButton_Diff;
    vuskButton* vuskButton_Info;
    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QToolButton* Command_SaveAs;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QMenu* menu_popup;
    QAction* menu_original;
    QAction* menu_changed;

    QString Info;     // shown by "weitere Infos"
    QString filename; // the file's own place
    QString Tag;
    // The target of a download, "" for the file's own place.
    QString Command_SaveAsTag;

    // Puts the drop button on the row of option 1 or 2 (the one that offers the download).
    void SetSaveAsOption(int option);
    int SaveAsOption() const { return m_saveAsOption; }

    void reject() override;

private:
    void answer(const QString& tag);
    void showTargetMenu();
    void chooseAlternativeTarget();

    QGridLayout* m_frameGrid;
    int m_saveAsOption = 1;
};
