// The answer to one of a run's requests at its lock lost (the server did what was asked, the connection closed
// before the answer came), for each of those requests in turn, on the servers users run. The run looks at what
// stands there before it decides: its own lock there is its lock, and it goes on and removes it at its end; no
// later run of any computer finds the folder locked.
#include "ExchangeKinds.h"
#include "RunComputer.h"
#include "base/StdParameter.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
// Every request at the lock names it: the lock, its gate and side documents on WebDAV.
const QString kLockRequests = QStringLiteral("index\\.dat\\.lock");
const QString kNone = QStringLiteral("keine Anfrage heißt so");

struct LockRoad
{
    ExchangeKind kind;
    // The run looks without the lock and takes it at its first write (-nolock).
    bool nolock;
};

std::string roadName(const LockRoad& road)
{
    return exchangeName({road.kind, false}) + (road.nolock ? "NoLock" : "");
}

void PrintTo(const LockRoad& road, std::ostream* os)
{
    *os << roadName(road);
}

class LostLockAnswer : public ::testing::TestWithParam<LockRoad>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam().kind};

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The front before the server, for the whole story.
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, kNone)) << server.error.toStdString();
    }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    void run(RunComputer& c)
    {
        if (GetParam().nolock)
            StdParameter::SetParameter(QStringLiteral("nolock"), QString());
        c.run(kDeleteBothWays);
        StdParameter::ClearParameters();
    }
};

} // namespace

TEST_P(LostLockAnswer, NoComputerIsLockedOutAfterAnyOfThem)
{
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    RunComputer c(computers, QStringLiteral("c"), server.location());
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    for (RunComputer* each : {&a, &b, &c}) {
        run(*each);
        ASSERT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
    }
    QStringList expected{QStringLiteral("Brief.txt")};
    QStringList lost;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE("lock request " + std::to_string(n));
        const QString name = QStringLiteral("Neu %1.txt").arg(n);
        a.write(name, QByteArray("neu ") + QByteArray::number(n), kMonday.addSecs(n));
        expected << name;
        server.failRequest(n, RequestFront::Failure::LoseAnswer, kLockRequests);
        run(a);
        const QString failed = server.failed();
        server.failRequest(1, RequestFront::Failure::LoseAnswer, kNone);
        if (failed.isEmpty())
            break;
        lost << failed;
        SCOPED_TRACE(failed.toStdString());
        // The lost answer may cost A's run its work (it then says so and ends with status 1), never the folder.
        for (RunComputer* each : {&a, &b, &c}) {
            run(*each);
            EXPECT_TRUE(each->recorder.errors.filter(QStringLiteral("gesperrt")).isEmpty()) << eventsOf(*each);
            EXPECT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
        }
        expected.sort();
        for (RunComputer* each : {&a, &b, &c})
            EXPECT_EQ(filesBelow(each->docs()), expected) << eventsOf(*each);
        EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock")));
        if (HasFailure())
            break;
    }
    // The lock's requests of a run: taking it, reading it again before the first write, removing it.
    EXPECT_GE(lost.size(), 3) << lost.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         LostLockAnswer,
                         ::testing::Values(LockRoad{ExchangeKind::WebDav, false},
                                           LockRoad{ExchangeKind::WebDavNginx, false},
                                           LockRoad{ExchangeKind::WebDavRclone, false},
                                           LockRoad{ExchangeKind::WebDavRclone, true},
                                           LockRoad{ExchangeKind::Ftp, false},
                                           LockRoad{ExchangeKind::FtpProftpd, false}),
                         [](const auto& info) { return roadName(info.param); });
