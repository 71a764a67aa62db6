#pragma once

#include <QString>
#include <QStringList>

// The uninstaller: started without arguments it moves out of the installation by starting its copy in the
// Windows folder; the copy reads the action file, asks once and carries out the actions in file order.
namespace UninstallModule {

// The copy of the program and the action file it is given.
inline const QString CopyName = QStringLiteral("sync_rm");
inline const QString IniName = QStringLiteral("uninstall.ini");

// How long a stopping service is waited for before it is deleted all the same.
inline int StopWaitLimitMs = 60000;

// The whole program, from the command line's arguments (without the program name) to its end. The exit
// status: 0 when it did what was asked (ended the processes, started its copy, ran the actions), 1 when it
// could not or the user said "Nein", 2 for a command line with a word it does not know (nothing runs).
int Main(const QStringList& arguments);

// Stops (waiting until it has stopped, at most StopWaitLimitMs) and deletes the service. As root also the
// users' units of that name that run a program of installationFolder. False when one could not be removed
// (a unit that is not there, or not this system's, is no failure).
bool UninstallService(const QString& serviceName, const QString& installationFolder = QString());
// True when HKEY_LOCAL_MACHINE "Software\vusk\Service" has no subkeys (or does not exist).
bool IsLastService();

} // namespace UninstallModule
