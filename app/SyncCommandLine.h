#pragma once

#include <QString>
#include <QStringList>

// The switches of the program's command line: what a line may hold, and what is wrong with one before
// anything runs.
namespace SyncCommandLine {

// The switches and what they do, for "-h" and "--help".
extern const char* const HelpText;

// The switches that stand alone: a word after one is taken as its value all the same, and is the
// configuration the line meant.
extern const QStringList FlagSwitches;

// Each wrong word of the line (the arguments without the program name), as a line for stderr: an unknown
// switch, two configurations, a switch that needs a value without one, a value of the wrong form. Empty when
// the line may run.
QStringList Problems(const QStringList& args);

// The variable names of a "-var" value ("name=folder,..."; a folder may hold commas). False when the value
// is not of that form.
bool VariableNames(const QString& value, QStringList& names);

} // namespace SyncCommandLine
