#include "programs/autostart/StdShutdown.h"

// Forcing has no counterpart: logind and the session manager let programs refuse in any case.
namespace StdShutdown {

bool IsNT()
{
    return true;
}

void EnableShutdownPrivilege() {}

void Shutdown(bool force, QObject* context, SessionControl::Failed failed)
{
    Q_UNUSED(force);
    if (IsNT())
        EnableShutdownPrivilege();
    SessionControl::powerOff(context, std::move(failed));
}

void Reboot(bool force, QObject* context, SessionControl::Failed failed)
{
    Q_UNUSED(force);
    if (IsNT())
        EnableShutdownPrivilege();
    SessionControl::reboot(context, std::move(failed));
}

void Logoff(bool force, QObject* context, SessionControl::Failed failed)
{
    Q_UNUSED(force);
    SessionControl::logout(context, std::move(failed));
}

} // namespace StdShutdown
