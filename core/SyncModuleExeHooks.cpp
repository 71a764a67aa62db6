/*
 * Gives the two hooks empty bodies, so calling them has no effect.
 */
#include "core/SyncModuleExeHooks.h"

namespace SyncModuleExe {

void TraceHook(const QString& source, int level, const QString& text)
{
    Q_UNUSED(source);
    Q_UNUSED(level);
    Q_UNUSED(text);
}

void CleanupHook() {}

} // namespace SyncModuleExe
