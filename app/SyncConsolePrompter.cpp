/*
 * Prints each message box text and each refused file choice to stderr, then lets the unattended
 * base class give the answer.
 */
#include "app/SyncConsolePrompter.h"

#include <QCoreApplication>

#include <cstdio>

Prompter::Answer SyncConsolePrompter::message(const Message& message)
{
    const QString title = message.title.isEmpty() ? QStringLiteral("Tandrel") : message.title;
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), wholeText(message).toLocal8Bit().constData());
    std::fflush(stderr);
    return UnattendedPrompter::message(message);
}

QString SyncConsolePrompter::chooseFile(const FileChoice& choice)
{
    // Counted before anything is printed or answered, so Refused() does not depend on what the
    // base class returns.
    ++m_refused;
    // Without a title the whole parenthesis is dropped, not just its content.
    const QString dialog =
        choice.title.isEmpty() ? QString() : QStringLiteral(" („") + choice.title + QStringLiteral("“)");
    const QString text =
        QStringLiteral("Ohne Bildschirm kann niemand eine Datei wählen") + dialog + QStringLiteral(": abgebrochen.");
    std::fprintf(stderr,
                 "%s: %s\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    std::fflush(stderr);
    return UnattendedPrompter::chooseFile(choice);
}
