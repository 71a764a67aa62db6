#include "platform/SessionControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace SessionControl {

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");
const QString SessionManager = QStringLiteral("org.gnome.SessionManager");
// Logout mode of the session manager: end without asking the user (programs may still refuse).
constexpr uint LogoutNoConfirmation = 1;

// Sends the call and hands a failed reply (or none at all) to failed.
void send(const QDBusConnection& bus, const QDBusMessage& call, QObject* context, Failed failed)
{
    if (!bus.isConnected()) {
        failed(bus.lastError().message());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, failed] {
        watcher->deleteLater();
        if (watcher->isError())
            failed(watcher->error().message());
    });
}

void managerCall(const QString& method, QObject* context, Failed failed)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), method);
    call << false;
    send(QDBusConnection::systemBus(), call, context, std::move(failed));
}

} // namespace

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
    if (session.isConnected() && session.interface()->isServiceRegistered(SessionManager)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            SessionManager, QStringLiteral("/org/gnome/SessionManager"), SessionManager, QStringLiteral("Logout"));
        call << LogoutNoConfirmation;
        send(session, call, context, std::move(failed));
        return;
    }
    // The session this process belongs to.
    const QDBusMessage call = QDBusMessage::createMethodCall(Login,
                                                             QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                             QStringLiteral("org.freedesktop.login1.Session"),
                                                             QStringLiteral("Terminate"));
    send(QDBusConnection::systemBus(), call, context, std::move(failed));
}

} // namespace SessionControl
