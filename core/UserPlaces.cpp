/*
 * Decides whether a configuration's command may run, and answers questions about a file through
 * tests set from outside. The folder and both tests sit in one static object that the setters fill
 * and the getters read at every call, so a new value counts from the next call on. MayRunCommand
 * joins the allowances kept by CommandAllowances with a question put through the current Prompter;
 * the remaining functions word the line for a command that did not run.
 */
#include "core/UserPlaces.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "core/CommandAllowances.h"

#include <QStandardPaths>

namespace UserPlaces {

namespace {

struct Tests
{
    QString notesFolder;
    std::function<bool(const QString&)> usersConfiguration;
    std::function<bool(const QString&)> ownSettings;
};

Tests& tests()
{
    // Made at the first call, so it is ready even when another file's static initialiser calls a
    // setter.
    static Tests value;
    return value;
}

} // namespace

QString NotesFolder()
{
    // An empty folder counts as not set: SetNotesFolder with an empty string brings back the
    // default below.
    const QString& folder = tests().notesFolder;
    if (!folder.isEmpty())
        return StdModul::AddSeparator(folder);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vusk/");
}

void SetNotesFolder(const QString& folder)
{
    tests().notesFolder = folder;
}

void SetUsersConfigurationTest(std::function<bool(const QString& file)> test)
{
    tests().usersConfiguration = std::move(test);
}

bool IsUsersConfiguration(const QString& file)
{
    // Calling an empty std::function would throw, so the check has to come before the call.
    const auto& test = tests().usersConfiguration;
    return !test || test(file);
}

void SetOwnSettingsTest(std::function<bool(const QString& file)> test)
{
    tests().ownSettings = std::move(test);
}

bool OwnSettingsServe(const QString& file)
{
    const auto& test = tests().ownSettings;
    return !test || test(file);
}

bool MayRunCommand(const QString& file, const QString& name, const QString& command)
{
    // Empty when nobody else can change the file. The reason is fetched first because it decides
    // both whether an earlier allowance still holds and which question is shown.
    const QString others = CommandAllowances::WhyNotTheUsersAlone(file);
    if (CommandAllowances::IsGiven(file, command)) {
        if (others.isEmpty())
            return true;
        // Gone for good: asked about again even once the file is the user's alone.
        CommandAllowances::Forget(file, command);
    }
    // This comes after Forget, so a run that cannot ask also drops an allowance once others can
    // change the file.
    if (!Prompter::current().asks())
        return false;
    Prompter::Message question;
    question.text = others.isEmpty()
                        ? QStringLiteral("Die Konfiguration will einen Befehl ausführen, den Sie für sie noch nicht "
                                         "erlaubt haben. Mit „Ja“ läuft er jetzt und bei jedem weiteren Lauf dieser "
                                         "Konfiguration, solange er sich nicht ändert.\n\nBefehl ausführen?")
                        : QStringLiteral("Die Konfiguration will einen Befehl ausführen, aber nicht nur Sie können "
                                         "sie ändern (") +
                              others +
                              QStringLiteral("). Mit „Ja“ läuft er dieses Mal; gefragt wird bei jedem Lauf, bis die "
                                             "Datei und ihre Ordner nur Ihnen gehören.\n\nBefehl ausführen?");
    question.verbatim = CommandAllowances::Question(file, command);
    question.title = name;
    question.buttons = Prompter::Buttons::YesNo;
    question.icon = Prompter::Icon::Exclamation;
    question.defaultButton = 2;
    // Any answer but Yes stores nothing, so the next run asks again.
    if (Prompter::current().message(question) != Prompter::Answer::Yes)
        return false;
    // For a file others can still change, the next call meets this allowance in the branch above,
    // forgets it and asks again.
    CommandAllowances::Allow(file, command);
    return true;
}

QString CommandNotStarted(const QString& command)
{
    return QStringLiteral("Befehl der Konfiguration konnte nicht gestartet werden: ") +
           CommandAllowances::Visible(command);
}

QString CommandNotRun(const QString& command)
{
    return QStringLiteral("Befehl der Konfiguration nicht ausgeführt (nicht erlaubt; ein Lauf im Fenster fragt "
                          "einmal): ") +
           CommandAllowances::Visible(command);
}

QString CommandNotRun(const QString& file, const QString& command)
{
    // The file is looked at anew here, so the line gives the reason that holds when it is written.
    const QString others = CommandAllowances::WhyNotTheUsersAlone(file);
    if (others.isEmpty())
        return CommandNotRun(command);
    return QStringLiteral("Befehl der Konfiguration nicht ausgeführt (nicht nur Sie können die Konfiguration "
                          "ändern: ") +
           others + QStringLiteral("; ein Lauf im Fenster fragt jedes Mal): ") + CommandAllowances::Visible(command);
}

} // namespace UserPlaces
