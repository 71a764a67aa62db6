#pragma once

#include <QString>

// Which commands a configuration may run: only a command this user allowed for that very file, as direnv's
// "allow" does for an .envrc. An allowance names the configuration's path and the command's text; a
// changed command or a moved file is asked about again. Kept in the program's settings (the registry
// store), so a portable program keeps its own beside itself.
namespace CommandAllowances {

bool IsAllowed(const QString& configuration, const QString& command);
void Allow(const QString& configuration, const QString& command);

// The command as it may be shown: every control, format and separator character (a tab, a bidirectional override,
// a zero-width space, an escape) as \u{XXXX}, so what is shown is all that runs.
QString Visible(const QString& command);

} // namespace CommandAllowances
