#pragma once

#include "base/Prompter.h"

#include <functional>

// Answers without a window: a message box gets its default button's answer (the cancel answer when the
// caller named no default), an input box and a file dialog are cancelled. Each answer is written to the
// log as a warning, so an unattended run's log shows what was decided for the user.
class UnattendedPrompter : public Prompter
{
public:
    using LogHook = std::function<void(const QString& line)>;

    // Sends the lines elsewhere instead of the log; an empty hook returns them to the log.
    static void setLogHook(LogHook hook);

    Answer message(const Message& message) override;
    std::optional<QString> input(const Input& input) override;
    QString chooseFile(const FileChoice& choice) override;
    bool asks() const override { return false; }
};
