#pragma once

#include <QString>
#include <QStringList>

// Command lines written for Windows programs (scripts of a configuration, lines of autostart.ini) become
// argument lists here, so they are started without a shell and no character of them is interpreted by one.
namespace CommandLine {

// Splits by the Windows rules: the program name ends at the first blank or tab, or at the closing
// quote when it starts with one (backslashes are plain there). In the arguments that follow, blanks and
// tabs outside quotes separate; a double quote toggles quoting; 2n backslashes before a quote give n
// backslashes and the quote toggles, 2n+1 give n backslashes and a literal quote; other backslashes are
// plain; "" inside quotes is a literal quote.
QStringList split(const QString& commandLine);

// The command line that split() turns back into these arguments: the program in double quotes when it
// holds a blank or tab, every other argument quoted when it is empty or holds a blank, tab or quote.
QString join(const QStringList& args);

// The arguments of a parameter text that follows a program name, by the rules above for arguments.
QStringList splitArguments(const QString& arguments);

// The argument in double quotes, written so that splitArguments gives it back unchanged: a quote becomes
// \" and the backslashes in front of a quote or of the closing quote are doubled.
QString quote(const QString& argument);

} // namespace CommandLine
