#pragma once

#include "base/UnattendedPrompter.h"

// The answers of a program without a display: the unattended answers, and every message-box text also on
// stderr, so whoever started the program sees why it ended as it did.
class SyncConsolePrompter : public UnattendedPrompter
{
public:
    Answer message(const Message& message) override;
};
