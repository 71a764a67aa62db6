/*
 * Answers prompts with nobody present: a message gets what defaultAnswerOf gives, while inputs and
 * file choices are cancelled. Each question passes through log as one line, which goes to the hook
 * if one is set and otherwise to StdLog as a warning.
 */
#include "base/UnattendedPrompter.h"

#include "base/StdLog.h"

namespace {

UnattendedPrompter::LogHook& hook()
{
    // Starts empty and is shared by all instances; setting an empty hook later brings StdLog back.
    static UnattendedPrompter::LogHook instance;
    return instance;
}

// One log line per question, whatever line breaks the text holds.
QString oneLine(QString text)
{
    // The pair goes first so that CR LF becomes one space; replaced singly it would leave two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

void log(const QString& line)
{
    if (hook())
        hook()(line);
    else
        StdLog::WriteLog(line, 0, StdLog::LogKind::Warning);
}

} // namespace

void UnattendedPrompter::setLogHook(LogHook logHook)
{
    hook() = std::move(logHook);
}

Prompter::Answer UnattendedPrompter::message(const Message& message)
{
    const Answer answer = defaultAnswerOf(message);
    log(QStringLiteral("Ohne Rückfrage beantwortet: Meldung „%1“: %2 -> %3")
            .arg(oneLine(message.title), oneLine(wholeText(message)), answerName(answer)));
    return answer;
}

std::optional<QString> UnattendedPrompter::input(const Input& input)
{
    // The answer is never logged: input boxes also ask for keys.
    log(QStringLiteral("Ohne Rückfrage beantwortet: Eingabe „%1“: %2 -> Abbrechen")
            .arg(oneLine(input.title), oneLine(input.prompt)));
    return std::nullopt;
}

QString UnattendedPrompter::chooseFile(const FileChoice& choice)
{
    log(QStringLiteral("Ohne Rückfrage beantwortet: Dateiauswahl „%1“ -> Abbrechen").arg(oneLine(choice.title)));
    return QString();
}
