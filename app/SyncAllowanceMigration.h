#pragma once

#include <QStringList>

// Commands need the user's allowance since this version. So that the runs the user set up before keep
// running their commands unasked, the first start of this version takes over what the user declared for
// runs without the window: the commands of every configuration that the user's timed tasks, the runner's
// lists of the user's login entry and the start page name. Nothing else: a list that lies beside some
// copy of the program is never read, and a new user has nothing to take over.
namespace SyncAllowanceMigration {

// Once per user (the settings note it): allows the ScriptPre and ScriptPost of every configuration
// NamedConfigurations gives that nobody but the user or root can change (the open file and every folder above
// it, ACLs included), as the same open file holds them, under the path judged, and says once which, with each
// command (on a display in a window, else on stderr). After an earlier release's note (written under another
// name) only those of the user's crontab and systemd lines, which the release before the previous one did not
// read, and of them only the configurations no run of an earlier release saw (no "IndexSeen=" line): those
// releases judged the commands themselves, and what they refused stays refused. Only a program that may register calls
// it (SyncStick::MayRegister): any other copy, a stranger's among them, and a portable program take over nothing.
void Run(bool display);

// The configuration files, as absolute paths, each once, that these name: the program's own timed tasks;
// the lines of the user's crontab and the ExecStart= lines of the user's systemd units that start this
// program; the [start] and [shutdown] lists of the runner that the user's login entry starts, when nobody
// but the user or root can change that list; the start page's list.
QStringList NamedConfigurations();

} // namespace SyncAllowanceMigration
