#include "platform/SessionEndClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString Service = QStringLiteral("org.gnome.SessionManager");
const QString ManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString ManagerInterface = QStringLiteral("org.gnome.SessionManager");
const QString ClientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");
constexpr int CallTimeoutMs = 10000;

} // namespace

SessionEndClient::SessionEndClient(QObject* parent)
    : QObject(parent)
{}

SessionEndClient::~SessionEndClient() = default;

bool SessionEndClient::registerClient(const QString& appId, MayEnd mayEnd)
{
    m_mayEnd = std::move(mayEnd);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(Service))
        return false;
    const QString startupId = qEnvironmentVariable("DESKTOP_AUTOSTART_ID");
    // Programs this one starts must not register with our id.
    qunsetenv("DESKTOP_AUTOSTART_ID");
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("RegisterClient"));
    call << appId << startupId;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    m_clientPath = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (m_clientPath.isEmpty())
        return false;
    bus.connect(
        Service, m_clientPath, ClientInterface, QStringLiteral("QueryEndSession"), this, SLOT(queryEndSession(uint)));
    bus.connect(Service, m_clientPath, ClientInterface, QStringLiteral("EndSession"), this, SLOT(endSession(uint)));
    bus.connect(Service, m_clientPath, ClientInterface, QStringLiteral("Stop"), this, SLOT(stop()));
    return true;
}

void SessionEndClient::queryEndSession(uint flags)
{
    Q_UNUSED(flags);
    const bool ok = !m_mayEnd || m_mayEnd();
    respond(ok, ok ? QString() : QStringLiteral("Shutdown-Aktionen laufen"));
}

void SessionEndClient::endSession(uint flags)
{
    Q_UNUSED(flags);
    respond(true, QString());
    Q_EMIT sessionEnding();
}

void SessionEndClient::stop()
{
    Q_EMIT sessionEnding();
}

void SessionEndClient::respond(bool ok, const QString& reason)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, m_clientPath, ClientInterface, QStringLiteral("EndSessionResponse"));
    call << ok << reason;
    // The answer must have reached the session manager before anything else happens: after a "yes" the
    // program ends at once, and a message still queued for the bus's thread would end with it. Waiting
    // for the reply makes sure it was delivered.
    QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeoutMs);
}
