#pragma once

#include "base/Prompter.h"

// The prompter of the programs with windows: QMessageBox, QInputDialog and QFileDialog, modal.
class DialogPrompter : public Prompter
{
public:
    Answer message(const Message& message) override;
    std::optional<QString> input(const Input& input) override;
    QString chooseFile(const FileChoice& choice) override;

    // The file dialog's filter list in Qt's form, "Description (*.a *.b)".
    static QStringList nameFilters(const QList<QPair<QString, QString>>& filter);
};
