#pragma once

#include <QString>

// Which commands a configuration may run: only a command this user allowed for that very file, as direnv's
// "allow" does for an .envrc. An allowance names the configuration's path and the command's text; a
// changed command or a moved file is asked about again. An allowance holds only while nobody but the user
// (or root) can change the file: judged at every use, whoever or whichever release stored it, so a team
// folder's file that a stranger may edit runs nothing unasked. An allowance is this user's, given on this
// computer: it is kept in the user's own settings (the registry store), also by a program that keeps its
// other settings beside itself, so that a store arriving on a stick, in an archive or by a sync allows
// nothing.
namespace CommandAllowances {

// Whether the command is allowed for the file and the file is the user's alone now (IsGiven and no
// WhyNotTheUsersAlone).
bool IsAllowed(const QString& configuration, const QString& command);
// Whether the store holds the allowance, whatever the file is now.
bool IsGiven(const QString& configuration, const QString& command);
// Why others could change the file now (it, where its links lead, and every folder above: the judgement of
// UserAccount::whyOthersMayChange); "" when nobody but the user or root can.
QString WhyNotTheUsersAlone(const QString& configuration);
void Allow(const QString& configuration, const QString& command);
// Takes a stored allowance back (one found not to hold: a file others could change may come back as the
// user's own, by a save that drops its ACL, with the command another user put in).
void Forget(const QString& configuration, const QString& command);

// Where the allowances are kept while this program's settings lie elsewhere (a portable program's beside
// itself): the user's own store file; "" keeps them with the program's settings.
void KeepIn(const QString& usersStore);

// The command as it may be shown (VisibleText::Visible), so what is shown is all that runs.
QString Visible(const QString& command);

// The field of the question about a command: the configuration, how long the command is, the end of a long
// one (which a long command would push out of sight), and the whole command, all as Visible shows them.
QString Question(const QString& configuration, const QString& command);

} // namespace CommandAllowances
