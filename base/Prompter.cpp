/*
 * Holds the prompter in force and counts the time spent on open questions. The static shorthands
 * pass their request to current(), which falls back to the unattended prompter. The answer helpers
 * build on one another: answersOf lists the buttons, cancelAnswerOf picks from that list, and
 * defaultAnswerOf uses both. Waiting objects share the counters below, from which WaitedMs takes
 * its figure.
 */
#include "base/Prompter.h"

#include "base/UnattendedPrompter.h"

#include <QElapsedTimer>

namespace {

Prompter* installed = nullptr;

// The waits ended so far, how many are open now, and since when the outermost one stands open.
qint64 waitedMs = 0;
int openWaits = 0;
qint64 openSince = 0;

// Started once and never restarted, so openSince and later readings count from the same point.
QElapsedTimer& waitClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

} // namespace

Prompter::~Prompter() = default;

qint64 Prompter::WaitedMs()
{
    // A figure taken while a question stands open leaves out its time so far as well.
    return openWaits > 0 ? waitedMs + waitClock().elapsed() - openSince : waitedMs;
}

Prompter::Waiting::Waiting()
{
    if (openWaits++ == 0)
        openSince = waitClock().elapsed();
}

Prompter::Waiting::~Waiting()
{
    // Only the outermost wait adds its time: one open from 1000 to 5000 with another inside from
    // 2000 to 3000 adds 4000, not 5000.
    if (--openWaits == 0)
        waitedMs += waitClock().elapsed() - openSince;
}

Prompter& Prompter::current()
{
    static UnattendedPrompter unattended;
    return installed ? *installed : unattended;
}

Prompter* Prompter::install(Prompter* prompter)
{
    Prompter* before = installed;
    installed = prompter;
    return before;
}

QList<Prompter::Answer> Prompter::answersOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return {Answer::Ok};
    case Buttons::OkCancel:
        return {Answer::Ok, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    }
    // Keeps the list from being empty for a value outside the enum, as cancelAnswerOf takes
    // first() from it.
    return {Answer::Ok};
}

Prompter::Answer Prompter::cancelAnswerOf(Buttons buttons)
{
    // YesNo gives No, AbortRetryIgnore gives Abort and a lone Ok gives Ok.
    const QList<Answer> answers = answersOf(buttons);
    if (answers.contains(Answer::Cancel))
        return Answer::Cancel;
    if (answers.contains(Answer::No))
        return Answer::No;
    return answers.first();
}

Prompter::Answer Prompter::defaultAnswerOf(const Message& message)
{
    const QList<Answer> answers = answersOf(message.buttons);
    // Buttons count from 1, the list from 0. A number beyond the buttons is treated as none named:
    // 3 with OkCancel gives Cancel.
    if (message.defaultButton >= 1 && message.defaultButton <= answers.size())
        return answers.at(message.defaultButton - 1);
    return cancelAnswerOf(message.buttons);
}

QString Prompter::answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return QStringLiteral("OK");
    case Answer::Cancel:
    case Answer::Abort:
        return QStringLiteral("Abbrechen");
    case Answer::Retry:
        return QStringLiteral("Wiederholen");
    case Answer::Ignore:
        return QStringLiteral("Ignorieren");
    case Answer::Yes:
        return QStringLiteral("Ja");
    case Answer::No:
        return QStringLiteral("Nein");
    }
    return QString();
}

QString Prompter::wholeText(const Message& message)
{
    return message.verbatim.isEmpty() ? message.text : message.text + QStringLiteral("\n\n") + message.verbatim;
}

Prompter::Answer
Prompter::MsgBox(const QString& text, Buttons buttons, Icon icon, const QString& title, int defaultButton)
{
    return current().message({text, title, buttons, icon, defaultButton});
}

QString Prompter::InputBox(const QString& prompt, const QString& title, const QString& proposal)
{
    // A cancelled box and an empty entry look the same here; a caller that must tell them apart
    // needs input().
    return current().input({prompt, title, proposal}).value_or(QString());
}
