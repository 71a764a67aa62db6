/*
 * Builds a SyncEngine on a vuskConnection that runs a test's callbacks around the real rename when
 * a lock file is moved aside.
 */
#include "LockMoveHooks.h"

#include "transport/SyncEngineTransport.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <utility>

namespace {

class HookedConnection : public vuskConnection
{
public:
    explicit HookedConnection(LockMoveHooks& hooks)
        : m_hooks(hooks)
    {}

    bool RenameDocument(const QString& from, const QString& to, bool nohttp) override
    {
        const bool lockAside = from.endsWith(QLatin1String(".lock")) && to.contains(QLatin1String(".lock.~"));
        // The hook is emptied before it is called, so a lock move made from inside it cannot start
        // it again.
        if (lockAside && m_hooks.before)
            std::exchange(m_hooks.before, nullptr)();
        const bool moved = vuskConnection::RenameDocument(from, to, nohttp);
        if (lockAside && m_hooks.after) {
            // The caller reads LastError for this rename, so whatever the hook does to it is
            // undone.
            const QString error = LastError;
            std::exchange(m_hooks.after, nullptr)();
            LastError = error;
        }
        return moved;
    }

private:
    LockMoveHooks& m_hooks;
};

} // namespace

std::unique_ptr<SyncEngine> engineWithLockMoveHooks(LockMoveHooks& hooks)
{
    auto engine = std::make_unique<SyncEngine>(std::make_unique<HookedConnection>(hooks),
                                               [] { return std::make_unique<vuskConnector>(); });
    SyncEngineTransport::Install(*engine);
    return engine;
}
