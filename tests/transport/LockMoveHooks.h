#pragma once

#include "core/SyncEngine.h"

#include <functional>
#include <memory>

// Something done right before and right after the engine's connection moves the exchange folder's lock aside
// (once each), to put other runs into the gap between a look at the lock and its move.
struct LockMoveHooks
{
    std::function<void()> before;
    std::function<void()> after;
};

// An engine on the real connection and connector whose lock moves call the hooks; they must outlive it.
std::unique_ptr<SyncEngine> engineWithLockMoveHooks(LockMoveHooks& hooks);
