#pragma once

#include <QString>

// Which commands a configuration may run: only a command this user allowed for that very file, as direnv's
// "allow" does for an .envrc. An allowance names the configuration's path and the command's text; a
// changed command or a moved file is asked about again. An allowance is this user's, given on this
// computer: it is kept in the user's own settings (the registry store), also by a program that keeps its
// other settings beside itself, so that a store arriving on a stick, in an archive or by a sync allows
// nothing.
namespace CommandAllowances {

bool IsAllowed(const QString& configuration, const QString& command);
void Allow(const QString& configuration, const QString& command);

// Where the allowances are kept while this program's settings lie elsewhere (a portable program's beside
// itself): the user's own store file; "" keeps them with the program's settings.
void KeepIn(const QString& usersStore);

// The command as it may be shown: every character that does not show as itself (a control or format
// character, a bidirectional override, a space other than the plain blank, a combining mark, a variation
// selector, a blank letter such as the braille blank or a Hangul filler) as \u{XXXX}, and a run of one such
// character as one \u{XXXX}×N, so what is shown is all that runs.
QString Visible(const QString& command);

// The field of the question about a command: the configuration, how long the command is, the end of a long
// one (which a long command would push out of sight), and the whole command, all as Visible shows them.
QString Question(const QString& configuration, const QString& command);

} // namespace CommandAllowances
