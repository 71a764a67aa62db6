#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QButtonGroup;
class QLabel;
class QRadioButton;
class vuskButton;
class vuskSheet;
class vuskSync_Flags;

// The page "Nachfrage" of the special options: the answer code of a run's questions, one letter per
// file situation 1 to 11. An upper-case letter acts without asking, a lower-case one asks with that
// answer proposed; "A" is the situation's first answer, "B" its second, "C" no action. A row's box ticked
// means the run asks. Letters beyond 11 are carried along unseen.
//
// Use: Prepare the flags' code, set CheckValueDefault and CheckValue, Build when the dialog becomes
// active, read CheckValue afterwards and Store it.
class PromptPage : public QWidget
{
    Q_OBJECT

public:
    explicit PromptPage(QWidget* parent = nullptr);

    // The standard code of the read-only/write-only choice, and the code being edited.
    QString CheckValueDefault;
    QString CheckValue;

    // The list built again from CheckValue, row 1 selected.
    void Build();
    // Situation i in the options on the right.
    void ShowPromptRow(qint32 i);

    // Completes a code shorter than 11 letters with the standard code, in the flags at once, and gives
    // the standard code.
    static QString Prepare(vuskSync_Flags& flags, bool readonly, bool writeonly);
    // The code back into the flags: after "Ok" the edited code, after "Abbrechen" the completed one
    // already there; a code equal to the standard is stored as none.
    static void Store(vuskSync_Flags& flags, const QString& standard, const QString& edited, bool ok);

    QLabel* Label1;
    vuskSheet* vuskSheetNachfrage;
    vuskButton* vuskButton3; // "alle auf Standard setzen"
    QLabel* Label2;
    std::array<QRadioButton*, 4> Option1; // 1 "A", 2 "B", 3 "C"

private:
    void rowSelected();
    void rowChecked(qint32 row, qint16 NewState);
    void optionClicked(int k);
    void reset();
    void selectOption(int k); // 0 none
    void enableReset();
    // Row i's box from its letter: unticked for an upper-case letter.
    void setRowState(qint32 i);

    QButtonGroup* m_options;
};
