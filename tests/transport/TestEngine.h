#pragma once

#include "core/SyncEngine.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <memory>

// An engine on the real exchange-folder connection and local connector, with its databases open to the
// test's look.
class TestEngine : public SyncEngine
{
public:
    TestEngine()
        : SyncEngine(std::make_unique<vuskConnection>(), [] { return std::make_unique<vuskConnector>(); })
    {}

    vuskConnection& transport() { return static_cast<vuskConnection&>(connection()); }
    SyncDatabase& index() { return m_index; }
    SyncDatabase& versions() { return m_versions; }
    SyncDocument* restoreSettings() { return m_restoreSettings.get(); }
};
