#include "app/SyncConsolePrompter.h"

#include <cstdio>

Prompter::Answer SyncConsolePrompter::message(const Message& message)
{
    const QString title = message.title.isEmpty() ? QStringLiteral("Tandrel") : message.title;
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), message.text.toLocal8Bit().constData());
    std::fflush(stderr);
    return UnattendedPrompter::message(message);
}
