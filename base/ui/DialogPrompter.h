#pragma once

#include "base/Prompter.h"

// The prompter of the programs with windows: QMessageBox, QInputDialog and QFileDialog, modal.
class QWidget;

class DialogPrompter : public Prompter
{
public:
    Answer message(const Message& message) override;
    std::optional<QString> input(const Input& input) override;
    QString chooseFile(const FileChoice& choice) override;

    // The window a box or prompt belongs to and stands over: the active one, else the program's main window
    // (a run goes on while the user works in another program). A dialog with an owner is the owner's
    // transient: the window manager minimises and restores the two together.
    static QWidget* OwnerWindow();

    // The file dialog's filter list in Qt's form, "Description (*.a *.b)".
    static QStringList nameFilters(const QList<QPair<QString, QString>>& filter);
};
