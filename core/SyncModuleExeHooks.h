#pragma once

#include <QString>

// Points where the start module lets a subsystem report to it. Both do nothing; callers rely on that.
namespace SyncModuleExe {

// Trace texts of a source at a level; they are dropped.
void TraceHook(const QString& source, int level, const QString& text);
// Called when an object that used outside components ends.
void CleanupHook();

} // namespace SyncModuleExe
