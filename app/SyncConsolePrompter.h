#pragma once

#include "base/UnattendedPrompter.h"

// The answers of a program without a display: the unattended answers, and every message-box text also on
// stderr, so whoever started the program sees why it ended as it did.
class SyncConsolePrompter : public UnattendedPrompter
{
public:
    Answer message(const Message& message) override;
    // Nobody can choose a file: the command that asked is not carried out, and stderr says so.
    QString chooseFile(const FileChoice& choice) override;

    // How many file choices were refused.
    int Refused() const { return m_refused; }

private:
    int m_refused = 0;
};
