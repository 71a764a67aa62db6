#pragma once

#include <QDBusError>
#include <QObject>
#include <QString>

#include <functional>

// Ending the user's session: power off and restart through logind (org.freedesktop.login1 on the system
// bus, never interactive: polkit decides without asking), log-off through the desktop's session manager
// (org.gnome.SessionManager Logout without confirmation) or, without one, by terminating the logind
// session. The calls return at once; a refusal arrives later through failed, called in the context's
// thread unless the context is gone.
namespace SessionControl {

using Failed = std::function<void(const QString& reason)>;

// Why a call failed, in German for the user: the error's own text is English.
QString ReasonOf(const QDBusError& error, const QString& service);

void powerOff(QObject* context, Failed failed);
void reboot(QObject* context, Failed failed);
void logout(QObject* context, Failed failed);

} // namespace SessionControl
