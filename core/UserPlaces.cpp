#include "core/UserPlaces.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"

#include <QStandardPaths>

namespace UserPlaces {

namespace {

struct Tests
{
    QString notesFolder;
    std::function<bool(const QString&)> usersConfiguration;
    std::function<bool(const QString&)> proxy;
};

Tests& tests()
{
    static Tests value;
    return value;
}

} // namespace

QString NotesFolder()
{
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
    const auto& test = tests().usersConfiguration;
    return !test || test(file);
}

void SetProxyTest(std::function<bool(const QString& file)> test)
{
    tests().proxy = std::move(test);
}

bool ProxyServes(const QString& file)
{
    const auto& test = tests().proxy;
    return !test || test(file);
}

bool MayRunCommand(const QString& file, const QString& name, const QString& command)
{
    if (IsUsersConfiguration(file))
        return true;
    const QString text = QStringLiteral("Die Konfiguration ") + file +
                         QStringLiteral(" liegt nicht in Ihren eigenen Ordnern und will diesen Befehl ausführen:\n\n") +
                         command + QStringLiteral("\n\nBefehl ausführen?");
    return Prompter::MsgBox(text, Prompter::Buttons::YesNo, Prompter::Icon::Exclamation, name, 2) ==
           Prompter::Answer::Yes;
}

QString CommandNotRun(const QString& command)
{
    return QStringLiteral("Befehl der Konfiguration nicht ausgeführt (nicht aus Ihren eigenen Ordnern): ") + command;
}

} // namespace UserPlaces
