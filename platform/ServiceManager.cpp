/*
 * Sends blocking D-Bus calls to a systemd manager and turns each outcome into 0 or a Windows error
 * number. The unit operations go through call(), which addresses the manager object; state() also
 * takes a unit's object path from the reply and reads its properties with property(). The other
 * functions choose the scope, the unit folders and the unit name from the environment, the user ID
 * and the name given. Callers pass the Scope along, and it selects the bus.
 */
#include "platform/ServiceManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStandardPaths>

#include <unistd.h>

namespace ServiceManager {

namespace {

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
// The limit holds for each call, and the calling thread is blocked meanwhile. state() makes three
// calls, so it can take up to 75 seconds.
constexpr int CallTimeoutMs = 25000;

QDBusConnection bus(Scope scope)
{
    return scope == Scope::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

// Only an error message counts as a failure, and a name not listed here becomes GeneralFailure.
// The order of the checks does not matter, since each compares whole names.
int errorCode(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return NoError;
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
        name == QLatin1String("org.freedesktop.DBus.Error.FileNotFound"))
        return ServiceDoesNotExist;
    if (name == QLatin1String("org.freedesktop.systemd1.UnitMasked"))
        return ServiceDisabled;
    // The second name means that the user would have to be asked for authorization, which the call
    // did not permit; for the caller that is a denial as well.
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return AccessDenied;
    // These errors come from the bus or the connection, not from a decision of the manager. A call
    // that timed out is among them, so the manager may still carry out the request after
    // ManagerUnavailable was returned.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return ManagerUnavailable;
    return GeneralFailure;
}

// The C++ types in args decide the D-Bus signature, so they must match the method's parameters
// exactly. *reply is set for error answers too, but stays untouched when the bus is not connected.
int call(Scope scope, const QString& method, const QVariantList& args, QDBusMessage* reply = nullptr)
{
    const QDBusConnection connection = bus(scope);
    if (!connection.isConnected())
        return ManagerUnavailable;
    QDBusMessage message = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, method);
    message.setArguments(args);
    const QDBusMessage answer = connection.call(message, QDBus::Block, CallTimeoutMs);
    if (reply)
        *reply = answer;
    return errorCode(answer);
}

int property(Scope scope, const QString& path, const QString& name, QString& value)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        Service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({UnitInterface, name});
    const QDBusMessage answer = bus(scope).call(message, QDBus::Block, CallTimeoutMs);
    if (const int error = errorCode(answer))
        return error;
    // Get wraps the property in a D-Bus variant, hence the two steps of unwrapping. On an error
    // value keeps what it held.
    value = answer.arguments().value(0).value<QDBusVariant>().variant().toString();
    return NoError;
}

} // namespace

Scope scope()
{
    const QString set = qEnvironmentVariable("VUSK_SERVICE_SCOPE");
    if (set == QLatin1String("user"))
        return Scope::User;
    if (set == QLatin1String("system"))
        return Scope::System;
    // Reached when the variable is unset or holds any other word. The effective user decides, so a
    // program started through sudo uses the system's manager.
    return ::geteuid() == 0 ? Scope::System : Scope::User;
}

QString unitFolder(Scope scope)
{
    if (scope == Scope::User)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/systemd/user");
    const QString set = qEnvironmentVariable("VUSK_SYSTEM_UNIT_FOLDER");
    return set.isEmpty() ? QStringLiteral("/etc/systemd/system") : set;
}

QString runtimeUnitFolder(Scope scope)
{
    if (scope == Scope::User) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return (runtime.isEmpty() ? QStringLiteral("/run/user/%1").arg(::getuid()) : runtime) +
               QStringLiteral("/systemd/user");
    }
    const QString set = qEnvironmentVariable("VUSK_SYSTEM_RUNTIME_UNIT_FOLDER");
    return set.isEmpty() ? QStringLiteral("/run/systemd/system") : set;
}

// The comparison is case-sensitive and knows just the listed suffixes: "backup" becomes
// "backup.service", "backup.timer" stays, and "my.tool" becomes "my.tool.service".
QString unitName(const QString& service)
{
    static const QStringList suffixes = {QStringLiteral(".service"),
                                         QStringLiteral(".socket"),
                                         QStringLiteral(".timer"),
                                         QStringLiteral(".target"),
                                         QStringLiteral(".path"),
                                         QStringLiteral(".mount")};
    for (const QString& suffix : suffixes) {
        if (service.endsWith(suffix))
            return service;
    }
    return service + QStringLiteral(".service");
}

int state(Scope scope, const QString& unit, UnitState& result)
{
    // Clears what an earlier call left, so after an early failure the caller does not see an old
    // state.
    result = UnitState();
    QDBusMessage reply;
    // LoadUnit also succeeds for a unit without a file, whose LoadState is then "not-found". So
    // NoError does not prove that the unit exists; callers have to look at loadState.
    if (const int error = call(scope, QStringLiteral("LoadUnit"), {unit}, &reply))
        return error;
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return GeneralFailure;
    for (const auto& [name, target] : {std::pair{QStringLiteral("LoadState"), &result.loadState},
                                       std::pair{QStringLiteral("ActiveState"), &result.activeState}}) {
        if (const int error = property(scope, path, name, *target))
            return error;
    }
    return NoError;
}

// "replace" lets the new job take the place of a conflicting queued one. The manager answers once
// the job is queued, so NoError does not mean that the unit is running; state() tells that.
int startUnit(Scope scope, const QString& unit)
{
    return call(scope, QStringLiteral("StartUnit"), {unit, QStringLiteral("replace")});
}

int stopUnit(Scope scope, const QString& unit)
{
    return call(scope, QStringLiteral("StopUnit"), {unit, QStringLiteral("replace")});
}

int reload(Scope scope)
{
    return call(scope, QStringLiteral("Reload"), {});
}

int enableUnitFiles(Scope scope, const QStringList& units)
{
    // The first false makes the links permanent instead of lasting until the next boot, the second
    // leaves conflicting links alone. This neither starts the units nor reloads the manager.
    return call(scope, QStringLiteral("EnableUnitFiles"), {units, false, false});
}

int disableUnitFiles(Scope scope, const QStringList& units)
{
    // DisableUnitFiles takes a single flag: false removes the permanent links. A running unit is
    // not stopped by it.
    return call(scope, QStringLiteral("DisableUnitFiles"), {units, false});
}

} // namespace ServiceManager
