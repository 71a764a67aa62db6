#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

// Every message box, input box and file dialog of the system goes through the installed prompter: the
// programs install the dialog implementation at start, tests a scripted one, and when nothing is
// installed (unattended runs, tools without a window) the unattended default answers without blocking.
class Prompter
{
public:
    enum class Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
    enum class Icon { None, Critical, Question, Exclamation, Information };
    // The numbers are the classic message-box answer codes, so stored or compared codes keep their meaning.
    enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    struct Message
    {
        QString text;
        QString title; // "" = the program's name
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        // 1 to 3: the button that Enter presses; 0 = none named (the first button in a window, the
        // cancel answer when nobody can be asked).
        int defaultButton = 0;
        QObject* owner = nullptr; // the widget that asks, if any: the box stands over its window
        // Shown whole and as it is, in a field of its own below the text that wraps and scrolls (a command
        // the user is asked about); "" for none.
        QString verbatim = QString();
    };

    struct Input
    {
        QString prompt;
        QString title; // "" = the program's name
        QString proposal;
        QObject* owner = nullptr; // as for a message
    };

    enum class FileMode {
        Open, // the file and its folder must exist
        Save, // the folder must exist; asks before overwriting
        SaveWithoutOverwriteQuestion
    };

    struct FileChoice
    {
        FileMode mode = FileMode::Open;
        QObject* owner = nullptr; // the window the dialog belongs to, if any
        QString title;
        QString folder; // where the dialog starts
        QString file;   // proposed name
        // (description, patterns) pairs; several patterns are separated by ";". The first is preselected.
        QList<QPair<QString, QString>> filter;
        QString defaultExtension; // appended to a name typed without one
    };

    virtual ~Prompter();

    virtual Answer message(const Message& message) = 0;
    // Whether a person answers: false for the unattended answers, which only take the default.
    virtual bool asks() const { return true; }
    // The typed text, or nothing when the user cancelled.
    virtual std::optional<QString> input(const Input& input) = 0;
    // The chosen file's full path, "" when the user cancelled.
    virtual QString chooseFile(const FileChoice& choice) = 0;

    // The installed prompter, or the unattended default.
    static Prompter& current();
    // Installs a prompter (not owned; nullptr returns to the unattended default) and gives back the
    // one installed before.
    static Prompter* install(Prompter* prompter);

    // The buttons' answers from left to right.
    static QList<Answer> answersOf(Buttons buttons);
    // What closing the box without a choice means: Cancel where there is one, else No, else the first answer.
    static Answer cancelAnswerOf(Buttons buttons);
    // The answer of the default button, or the cancel answer when none is named.
    static Answer defaultAnswerOf(const Message& message);
    // The answer as its button says it.
    static QString answerName(Answer answer);

    // The time spent waiting for the user's answers so far in this process, in milliseconds, the question
    // open now included: a run's durations and rates count the time of its work, not the time a question
    // stood open.
    static qint64 WaitedMs();
    // Counts the time of its life as waiting for the user (a question inside another counts once). The
    // prompters that show a window hold one while it is open.
    class Waiting
    {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
    };

    // Shorthands for the common calls.
    // The text with the verbatim part under it, for a prompter that shows both as one text.
    static QString wholeText(const Message& message);
    static Answer MsgBox(const QString& text,
                         Buttons buttons = Buttons::Ok,
                         Icon icon = Icon::None,
                         const QString& title = QString(),
                         int defaultButton = 0);
    // The typed text, "" when cancelled.
    static QString
    InputBox(const QString& prompt, const QString& title = QString(), const QString& proposal = QString());
};
