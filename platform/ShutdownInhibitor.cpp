/*
 * The lock lives exactly as long as the descriptor in m_lock: hold() asks logind for it in one
 * blocking call, and holding() simply checks that descriptor. Dropping the object closes it just
 * as release() does.
 */
#include "platform/ShutdownInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

bool ShutdownInhibitor::hold(const QString& who, const QString& why)
{
    if (holding())
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << who << why << QStringLiteral("block");
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // A first argument that is no descriptor casts to an invalid one, so holding() then reports
    // failure.
    m_lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    return holding();
}

void ShutdownInhibitor::release()
{
    // The reply that carried the descriptor is gone; this is the last copy.
    m_lock = QDBusUnixFileDescriptor();
}
