/*
 * Asks logind or the GNOME session manager over D-Bus to power off, restart or end the session,
 * without waiting for the answer. powerOff() and reboot() share managerCall(), logout() builds its
 * own call, and all three end in send(). A failure reaches the caller's failed callback as a
 * German text, mostly worded by ReasonOf(); a success is not reported.
 */
#include "platform/SessionControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace SessionControl {

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");
const QString SessionManager = QStringLiteral("org.gnome.SessionManager");
const QString NotConnected = QStringLiteral("Keine Verbindung zum Nachrichtenbus des Systems (D-Bus).");
// Logout mode of the session manager: end without asking the user (programs may still refuse).
constexpr uint LogoutNoConfirmation = 1;

// Sends the call and hands a failed reply (or none at all) to failed, as a German text for the user.
void send(const QDBusConnection& bus, const QDBusMessage& call, QObject* context, Failed failed)
{
    // Here failed runs before send() returns, whereas a refused call reports later from the event
    // loop. Callers must be ready for both.
    if (!bus.isConnected()) {
        failed(NotConnected);
        return;
    }
    // As a child of context the watcher dies with it, so no callback reaches a destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    // Copied because the lambda runs after send() has returned, when the reference call may no
    // longer be valid.
    const QString service = call.service();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, failed, service] {
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        watcher->deleteLater();
        if (watcher->isError())
            failed(ReasonOf(watcher->error(), service));
    });
}

void managerCall(const QString& method, QObject* context, Failed failed)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), method);
    // The method's "interactive" argument: with false the system does not ask the user for
    // authorization, and a missing permission comes back as an error.
    call << false;
    send(QDBusConnection::systemBus(), call, context, std::move(failed));
}

} // namespace

QString ReasonOf(const QDBusError& error, const QString& service)
{
    switch (error.type()) {
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return NotConnected;
    case QDBusError::AccessDenied:
        return QStringLiteral("Das System erlaubt es nicht (keine Berechtigung).");
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
        return QStringLiteral("Der Dienst %1 läuft nicht.").arg(service);
    case QDBusError::NoReply:
    case QDBusError::TimedOut:
        return QStringLiteral("Der Dienst %1 antwortet nicht.").arg(service);
    // Errors that Qt has no type of its own for, such as those a service defines itself, end up in
    // the general text with their name.
    default:
        break;
    }
    // The error's name says which refusal it was (e.g. an inhibitor of another program).
    return QStringLiteral("Der Dienst %1 hat abgelehnt (%2).").arg(service, error.name());
}

void powerOff(QObject* context, Failed failed)
{
    managerCall(QStringLiteral("PowerOff"), context, std::move(failed));
}

void reboot(QObject* context, Failed failed)
{
    managerCall(QStringLiteral("Reboot"), context, std::move(failed));
}

void logout(QObject* context, Failed failed)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    // The connection is tested first because interface() is null without one. Only a missing
    // session manager leads to logind below; a refused Logout is reported through failed and not
    // tried another way.
    if (session.isConnected() && session.interface()->isServiceRegistered(SessionManager)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            SessionManager, QStringLiteral("/org/gnome/SessionManager"), SessionManager, QStringLiteral("Logout"));
        // Logout expects an unsigned number, so the constant is a uint; an int would give the call
        // another signature.
        call << LogoutNoConfirmation;
        send(session, call, context, std::move(failed));
        return;
    }
    // The session this process belongs to.
    const QDBusMessage call = QDBusMessage::createMethodCall(Login,
                                                             QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                             QStringLiteral("org.freedesktop.login1.Session"),
                                                             QStringLiteral("Terminate"));
    // logind is on the system bus, even for a request about the user's own session. Terminate ends
    // the session without letting its programs object.
    send(QDBusConnection::systemBus(), call, context, std::move(failed));
}

} // namespace SessionControl
