#pragma once

#include "platform/SessionControl.h"

// Logging off, shutting down and restarting. Each call returns at once; a refusal (no right, another
// program holds the session up, no service to ask) arrives later through failed.
namespace StdShutdown {

// Always the family whose shutdown needs a right: polkit decides on it.
bool IsNT();
// Nothing to enable: polkit grants or refuses each request.
void EnableShutdownPrivilege();

void Shutdown(bool force, QObject* context, SessionControl::Failed failed);
void Reboot(bool force, QObject* context, SessionControl::Failed failed);
void Logoff(bool force, QObject* context, SessionControl::Failed failed);

} // namespace StdShutdown
