/*
 * Tests how Prompter's questions are answered without a user and how the time spent waiting on
 * them is counted. The static calls go to the current prompter: by default the unattended one,
 * which logs its answers, or a ScriptedPrompter for as long as that object lives. Prompter, log
 * hook and waited time outlast a single call, so the tests tie the first two to a scope and
 * measure the third as a difference.
 */
#include "base/Prompter.h"
#include "base/UnattendedPrompter.h"
#include "support/ScriptedPrompter.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;

namespace {

// The hook holds this object's address, so the destructor has to clear it. Don't copy the object:
// the copy would collect nothing, and its end would clear the hook of the first.
struct LogCapture
{
    QStringList lines;
    LogCapture()
    {
        UnattendedPrompter::setLogHook([this](const QString& line) { lines.append(line); });
    }
    ~LogCapture() { UnattendedPrompter::setLogHook({}); }
};

} // namespace

TEST(Prompter, UnattendedTakesTheDefaultButtonOrElseTheCancelAnswer)
{
    struct Case
    {
        Buttons buttons;
        int defaultButton;
        Answer expected;
    };
    // Buttons count from 1, and 0 names none: YesNo with 2 gives No, the second button. Without a
    // default the answer is the one that gives up, which is No for YesNo and Abort for
    // AbortRetryIgnore, as neither has a Cancel.
    const Case cases[] = {
        {Buttons::Ok, 0, Answer::Ok},
        {Buttons::OkCancel, 0, Answer::Cancel},
        {Buttons::OkCancel, 1, Answer::Ok},
        {Buttons::YesNo, 0, Answer::No},
        {Buttons::YesNo, 1, Answer::Yes},
        {Buttons::YesNo, 2, Answer::No},
        {Buttons::YesNoCancel, 0, Answer::Cancel},
        {Buttons::YesNoCancel, 2, Answer::No},
        {Buttons::AbortRetryIgnore, 0, Answer::Abort},
        {Buttons::AbortRetryIgnore, 3, Answer::Ignore},
        {Buttons::RetryCancel, 0, Answer::Cancel},
        {Buttons::YesNo, 3, Answer::No}, // no third button: as if none was named
    };
    ASSERT_EQ(&Prompter::current(), &Prompter::current()); // the default is one object
    for (const Case& c : cases) {
        EXPECT_EQ(
            Prompter::MsgBox(QStringLiteral("Frage"), c.buttons, Prompter::Icon::Question, QString(), c.defaultButton),
            c.expected)
            << int(c.buttons) << " default " << c.defaultButton;
    }
}

TEST(Prompter, UnattendedLogsEachAnswerOnOneLineWithoutTypedText)
{
    LogCapture log;
    Prompter::FileChoice openChoice;
    openChoice.title = QStringLiteral("Öffnen");
    EXPECT_EQ(Prompter::MsgBox(QStringLiteral("Änderungen\r\nspeichern?"),
                               Buttons::YesNo,
                               Prompter::Icon::Question,
                               QStringLiteral("Sync")),
              Answer::No);
    EXPECT_EQ(Prompter::InputBox(QStringLiteral("Schlüssel"), QStringLiteral("Key"), QStringLiteral("geheim")),
              QString());
    EXPECT_EQ(Prompter::current().chooseFile(openChoice), QString());
    ASSERT_EQ(log.lines.size(), 3);
    // The CR LF inside the question has become one blank, so one answer stays one line.
    EXPECT_EQ(log.lines[0],
              QStringLiteral("Ohne Rückfrage beantwortet: Meldung „Sync“: Änderungen speichern? -> Nein"));
    // Compares just the start, as the line may go on after the answer; the next check covers what
    // must not follow.
    EXPECT_TRUE(
        log.lines[1].startsWith(QStringLiteral("Ohne Rückfrage beantwortet: Eingabe „Key“: Schlüssel -> Abbrechen")));
    EXPECT_FALSE(log.lines[1].contains(QStringLiteral("geheim")));
    EXPECT_EQ(log.lines[2], QStringLiteral("Ohne Rückfrage beantwortet: Dateiauswahl „Öffnen“ -> Abbrechen"));
}

TEST(Prompter, ScriptedAnswersComeInOrderAndTheDefaultReturnsAfterwards)
{
    {
        ScriptedPrompter prompter;
        // Four replies for the four calls below, in the same order.
        prompter.answer(Answer::Yes).answer(Answer::Retry).type(QStringLiteral("abc")).cancelInput();
        EXPECT_EQ(Prompter::MsgBox(QStringLiteral("a"), Buttons::YesNo), Answer::Yes);
        EXPECT_EQ(Prompter::MsgBox(QStringLiteral("b"), Buttons::RetryCancel), Answer::Retry);
        EXPECT_EQ(Prompter::InputBox(QStringLiteral("p")), QStringLiteral("abc"));
        // Asks the prompter directly, since InputBox returns an empty text on cancel and would
        // hide the difference from an empty entry.
        EXPECT_EQ(Prompter::current().input({QStringLiteral("q"), QString(), QString()}), std::nullopt);
        EXPECT_TRUE(prompter.allUsed());
        ASSERT_EQ(prompter.messages.size(), 2);
        EXPECT_EQ(prompter.messages[1].text, QStringLiteral("b"));
    }
    // With the block above closed, the unattended prompter answers again: Cancel, and one line in
    // the log.
    LogCapture log;
    EXPECT_EQ(Prompter::MsgBox(QStringLiteral("c"), Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(log.lines.size(), 1);
}

// A run's figures taken while a question stands open leave out its time so far; a question inside another
// counts once, and time outside any question is no waiting.
TEST(Prompter, WaitingCountsTheOpenQuestionAndANestedOneOnce)
{
    const auto sleep = [](int ms) { QThread::msleep(ms); };
    const qint64 before = Prompter::WaitedMs();
    sleep(60);
    EXPECT_EQ(Prompter::WaitedMs(), before);

    QElapsedTimer wall;
    wall.start();
    qint64 whileOpen = 0;
    qint64 whileNested = 0;
    {
        const Prompter::Waiting outer;
        sleep(150);
        whileOpen = Prompter::WaitedMs() - before;
        {
            // Opened 150 ms into the outer question and closed 150 ms before its end. Counted
            // once, the total is about 450 ms; added twice, it would be about 600 and break the
            // upper limit below.
            const Prompter::Waiting inner;
            sleep(150);
            whileNested = Prompter::WaitedMs() - before;
        }
        sleep(150);
    }
    const qint64 wallMs = wall.elapsed();
    const qint64 waited = Prompter::WaitedMs() - before;
    EXPECT_GE(whileOpen, 150);
    EXPECT_GE(whileNested, 300);
    EXPECT_LE(whileNested, wallMs + 1);
    EXPECT_GE(waited, 450);
    // Never more than the time the questions stood open: the nested one is not added twice.
    EXPECT_LE(waited, wallMs + 1); // a millisecond for the two clocks' rounding
    EXPECT_GE(waited, whileNested);

    sleep(60);
    EXPECT_EQ(Prompter::WaitedMs() - before, waited);
}
