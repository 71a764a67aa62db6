#pragma once

#include <QByteArray>
#include <QString>

// The systemd user unit of the runner, "vusk-autostart.service": started with the user's manager (at the
// first logon, or at boot for a lingering user) and stopped when the manager stops, that is when the
// user's last session ends or the machine goes down. Its stop runs the runner with "-shutdown", which runs
// the "[shutdown]" list unless it ran for this end of the session already; the unit gives it a time limit.
// So the list runs on every desktop whose user has a systemd manager, also where no session manager asks
// the resident runner (sway, a plain X server, `systemctl poweroff`).
namespace RunnerUnit {

inline const QString Name = QStringLiteral("vusk-autostart.service");
// How long the shutdown list may take when the session ends (TimeoutStopSec=).
constexpr int StopTimeoutSeconds = 300;

// $XDG_CONFIG_HOME/systemd/user.
QString folder();
// folder() and Name.
QString path();

// The unit's text for the runner program (an absolute path; "%", "$", "\" and quotes are escaped).
QByteArray text(const QString& runner);

// Writes the unit when it differs and makes the user's manager start it now and with every start of the
// manager (`systemctl --user`: daemon-reload, enable --now; the program is $VUSK_SYSTEMCTL, else
// "systemctl"). False with the reason when there is no user manager or it refused; the runner's other
// roads work all the same.
bool install(const QString& runner, QString& error);

} // namespace RunnerUnit
