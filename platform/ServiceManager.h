#pragma once

#include <QString>
#include <QStringList>

// systemd in place of the Windows service control manager, reached over D-Bus
// (org.freedesktop.systemd1): the user's own manager on the session bus for a normal user, the system's
// manager on the system bus for root. Tests point the buses elsewhere with DBUS_SESSION_BUS_ADDRESS and
// DBUS_SYSTEM_BUS_ADDRESS.
//
// Every call answers 0 or a Windows system error code, so callers keep the numbers their texts and
// checks know: 5 access denied, 1058 disabled (masked), 1060 no such service, 1073 exists already,
// 1722 the service manager cannot be reached, 31 any other failure.
namespace ServiceManager {

constexpr int NoError = 0;
constexpr int GeneralFailure = 31;
constexpr int AccessDenied = 5;
constexpr int InvalidData = 13;
constexpr int ServiceDisabled = 1058;
constexpr int ServiceDoesNotExist = 1060;
constexpr int ServiceExists = 1073;
constexpr int ManagerUnavailable = 1722;

enum class Scope { User, System };

// System for root, User otherwise; $VUSK_SERVICE_SCOPE ("user" or "system") decides instead when set.
Scope scope();

// The folder unit files of the scope are written to: $XDG_CONFIG_HOME/systemd/user, or for the system
// $VUSK_SYSTEM_UNIT_FOLDER, else /etc/systemd/system.
QString unitFolder(Scope scope);
// The folder of units and drop-ins that last only while the manager runs: $XDG_RUNTIME_DIR/systemd/user,
// or for the system $VUSK_SYSTEM_RUNTIME_UNIT_FOLDER, else /run/systemd/system.
QString runtimeUnitFolder(Scope scope);
// The first line of every unit this system writes: only a unit that begins with it is this system's to
// stop and remove.
inline constexpr const char* OwnUnitMark = "# Written by the vusk ";

// The unit of a service name: ".service" appended to a name without a unit suffix.
QString unitName(const QString& service);

struct UnitState
{
    QString loadState;   // "loaded", "not-found", "masked", ...
    QString activeState; // "active", "inactive", "activating", "deactivating", "failed", ...
};

// Loads the unit if needed and reads its state.
int state(Scope scope, const QString& unit, UnitState& result);

int startUnit(Scope scope, const QString& unit);
int stopUnit(Scope scope, const QString& unit);
// Makes the manager read its unit files again.
int reload(Scope scope);
int enableUnitFiles(Scope scope, const QStringList& units);
int disableUnitFiles(Scope scope, const QStringList& units);

} // namespace ServiceManager
