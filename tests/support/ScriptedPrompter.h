#pragma once

#include "base/Prompter.h"

#include <QQueue>
#include <gtest/gtest.h>

// The prompter of the tests: installs itself for its lifetime, gives the scripted answers in order and
// keeps every question it was asked. A question without a scripted answer fails the test and is
// answered like a closed window.
class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter()
        : before_(Prompter::install(this))
    {}
    ~ScriptedPrompter() override { Prompter::install(before_); }
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    // Scripting.
    ScriptedPrompter& answer(Answer answer)
    {
        answers_.enqueue(answer);
        return *this;
    }
    ScriptedPrompter& type(const QString& text)
    {
        inputs_.enqueue(text);
        return *this;
    }
    ScriptedPrompter& cancelInput()
    {
        inputs_.enqueue(std::nullopt);
        return *this;
    }
    // "" = the user cancels the dialog.
    ScriptedPrompter& choose(const QString& path)
    {
        files_.enqueue(path);
        return *this;
    }

    // What was asked.
    QList<Message> messages;
    QList<Input> inputs;
    QList<FileChoice> fileChoices;

    // True when every scripted answer was used.
    bool allUsed() const { return answers_.isEmpty() && inputs_.isEmpty() && files_.isEmpty(); }

    Answer message(const Message& message) override
    {
        messages.append(message);
        if (answers_.isEmpty()) {
            ADD_FAILURE() << "unexpected message box: " << message.title.toStdString() << ": "
                          << message.text.toStdString();
            return cancelAnswerOf(message.buttons);
        }
        return answers_.dequeue();
    }

    std::optional<QString> input(const Input& input) override
    {
        inputs.append(input);
        if (inputs_.isEmpty()) {
            ADD_FAILURE() << "unexpected input box: " << input.prompt.toStdString();
            return std::nullopt;
        }
        return inputs_.dequeue();
    }

    QString chooseFile(const FileChoice& choice) override
    {
        fileChoices.append(choice);
        if (files_.isEmpty()) {
            ADD_FAILURE() << "unexpected file dialog: " << choice.title.toStdString();
            return QString();
        }
        return files_.dequeue();
    }

private:
    Prompter* before_;
    QQueue<Answer> answers_;
    QQueue<std::optional<QString>> inputs_;
    QQueue<QString> files_;
};
