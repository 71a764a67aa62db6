#pragma once

#include <QString>

#include <functional>

// What of the user's own a program and its configurations may touch. The program decides at its start
// (whose program it is, where its configurations lie) and sets the tests here; without them every
// configuration counts as the user's and the notes lie in the user's configuration folder.
namespace UserPlaces {

// The folder of this installation's notes (locks held, days versions were first seen), with a trailing
// separator: "vusk/" in the user's configuration folder, or a portable program's own folder.
QString NotesFolder();
void SetNotesFolder(const QString& folder);

// Whether a configuration file lies in the user's own folders: only such a configuration writes its log
// where it says.
void SetUsersConfigurationTest(std::function<bool(const QString& file)> test);
bool IsUsersConfiguration(const QString& file);

// Whether the program's settings that touch a configuration's data or login (its proxy, its TempPath) serve
// a configuration: a portable program's serve its own configurations only, never the user's.
void SetOwnSettingsTest(std::function<bool(const QString& file)> test);
bool OwnSettingsServe(const QString& file);

// Whether a configuration's command (ScriptPre, ScriptPost) may run: only one the user allowed for that file
// while nobody else can change the file (CommandAllowances). Any other is shown whole and runs when the user
// says "Ja", which allows it from then on (for a file others may change: this once); without anybody to ask
// it does not run.
bool MayRunCommand(const QString& file, const QString& name, const QString& command);
// The line of a run that did not run a command.
QString CommandNotRun(const QString& command);
// The same for the command of a configuration file, naming why when others could change the file.
QString CommandNotRun(const QString& file, const QString& command);
// The line a run names a command with that could not start (not there, or longer than a program's line may
// be): it did not run, and the run fails.
QString CommandNotStarted(const QString& command);

} // namespace UserPlaces
