#pragma once

#include "base/Prompter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMap>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

// A message box that shows a text from outside whole and as it is: the message as plain text, the verbatim
// part in a read-only field below it that wraps anywhere (a word of any length) and scrolls. Nothing in
// either is read as markup. Enter presses the default button, Escape and the close box give the cancel
// answer, as in a QMessageBox.
class VerbatimMessageBox : public QDialog
{
    Q_OBJECT

public:
    VerbatimMessageBox(const Prompter::Message& message, QWidget* owner);

    // The standard button of an answer (QMessageBox's buttons carry the same numbers).
    static QDialogButtonBox::StandardButton ButtonOf(Prompter::Answer answer);
    // The button of an answer, nullptr when the box has none.
    QAbstractButton* button(Prompter::Answer answer) const;
    // The answer of the button pressed, else the cancel answer.
    Prompter::Answer answer() const { return m_answer; }

    QLabel* Label1;
    QPlainTextEdit* Text1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAbstractButton* m_default = nullptr;
    QMap<Prompter::Answer, QAbstractButton*> m_buttons;
    Prompter::Answer m_answer;
};
