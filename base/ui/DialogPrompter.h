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

    // The window a box or prompt belongs to and stands over (a run goes on while the user works in another
    // program): the active one; else the window of `asking`, the widget that asks, when the caller names one;
    // else a modal dialog of the program that stands open; else the program's main window; only then any
    // visible window that is no dialog. A dialog with an owner is the owner's transient: the window manager
    // minimises and restores the two together.
    static QWidget* OwnerWindow(QObject* asking = nullptr);
    // The program's main window, the owner of its questions while no other window is active (nullptr: none).
    // Forgotten when the window is deleted.
    static void setMainWindow(QWidget* window);

    // The file dialog's filter list in Qt's form, "Description (*.a *.b)".
    static QStringList nameFilters(const QList<QPair<QString, QString>>& filter);
};
