#include "core/SyncEngine.h"
#include "support/RecordingOwner.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"

#include <gtest/gtest.h>

namespace {

class Engine : public SyncEngine
{
public:
    Engine()
        : SyncEngine(std::make_unique<vuskConnection>())
    {}
    vuskConnection& transport() { return static_cast<vuskConnection&>(connection()); }
};

TEST(EngineConnection, TransportEventsReachTheEnginesOwner)
{
    TempDir dir;
    Engine engine;
    RecordingOwner owner{
        {QStringLiteral("StatusText"), QStringLiteral("ProgressBytes"), QStringLiteral("ListWarning")}};
    engine.setOwner(&owner);
    const QString folder = dir.path() + QStringLiteral("/exchange/");
    ASSERT_TRUE(engine.transport().Connect(folder, QString()));

    const QString records = QStringLiteral("ID=%1|Type=file|Text=a.txt\r\n").repeated(300).arg(QStringLiteral("x"));
    engine.transport().SaveDocument(folder + QStringLiteral("index.dat"), records, false);
    ASSERT_EQ(engine.transport().LastError, QString());
    ASSERT_FALSE(owner.events.isEmpty());
    EXPECT_TRUE(owner.events.last().startsWith(QStringLiteral("ProgressBytes(")));

    owner.events.clear();
    // The index reaches the core's database through the same object.
    SyncDatabase index;
    index.Load(engine.transport(), folder + QStringLiteral("index.dat"), QString());
    EXPECT_EQ(engine.transport().LastError, QString());
    EXPECT_EQ(owner.events, QStringList(QStringLiteral("StatusText()")));

    owner.events.clear();
    engine.transport().ftp_Closed();
    EXPECT_FALSE(engine.transport().Connected);
    EXPECT_EQ(owner.events, QStringList(QStringLiteral("ListWarning(Der Server hat die Verbindung beendet)")));

    engine.setCancel(true);
    EXPECT_TRUE(engine.transport().Cancel());
}

} // namespace
