// A's unlock meets a step that fails (the answer lost, refused, the connection cut) and, before A hears of it,
// B takes the lock where A's has gone. A's retry reads the lock before it moves anything: B's lock stays B's
// (B saves and unlocks under it afterwards), A's own text goes from the name it was moved to, and A ends
// without an error. Where A's lock still stood, B is refused and A's retry removes its own.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QString kNone = QStringLiteral("keine Anfrage heißt so");

struct GapRoad
{
    ExchangeKind kind;
    const char* step;
    // The request of A's unlock that fails.
    const char* request;
    RequestFront::Failure how;
    // The lock's name is free in the gap: B takes it.
    bool othersTake;
};

std::string roadName(const GapRoad& road)
{
    const std::string kind = exchangeName({road.kind, false});
    return kind.substr(0, kind.size() - 5) + road.step;
}

void PrintTo(const GapRoad& road, std::ostream* os)
{
    *os << roadName(road);
}

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

class UnlockGap : public ::testing::TestWithParam<GapRoad>
{
protected:
    TempDir root;
    TempDir computers;
    TempDir signalFolder;
    ExchangeServer server{GetParam().kind};
    QProcess other;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The front before the server, for the whole story.
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, kNone)) << server.error.toStdString();
    }
    void TearDown() override
    {
        server.failNone();
        signal(QStringLiteral("release"));
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(-1);
        }
    }
    void waitForOther()
    {
        if (other.state() != QProcess::NotRunning)
            other.waitForFinished(-1);
    }
    void signal(const QString& name) { QFile(signalFolder.file(name)).open(QIODevice::WriteOnly); }
    bool signalled(const QString& name) const { return QFile::exists(signalFolder.file(name)); }
    // What stands under the lock's names on the server: the lock, the names it was moved to, its gate.
    QStringList lockNames() const
    {
        return QDir(server.disk())
            .entryList({QStringLiteral("index.dat.lock*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_P(UnlockGap, AnotherComputersLockTakenInTheGapStaysAndNothingOfOursIsLeft)
{
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer c(computers, QStringLiteral("c"), server.location());
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);

    // B waits for its turn in the gap.
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QStringLiteral(ENGINE_LOCK_PEER), {server.location(), QStringLiteral("gap"), signalFolder.path()});
    ASSERT_TRUE(other.waitForStarted(-1));

    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    server.failRequest(1, GetParam().how, QString::fromLatin1(GetParam().request));
    server.holdFailure(signalFolder.path());
    a.run(kDeleteBothWays);
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(a);
    ASSERT_TRUE(signalled(QStringLiteral("go")));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);

    if (GetParam().othersTake) {
        ASSERT_TRUE(signalled(QStringLiteral("held"))) << other.readAll().toStdString();
        // B's lock alone stands: A's text went from every name it had.
        EXPECT_EQ(lockNames(), QStringList{QStringLiteral("index.dat.lock")});
        signal(QStringLiteral("release"));
        waitForOther();
        // B's save and unlock found the lock still B's.
        EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    } else {
        waitForOther();
        EXPECT_TRUE(signalled(QStringLiteral("refused"))) << other.readAll().toStdString();
    }
    EXPECT_EQ(lockNames(), QStringList());

    c.run(kDeleteBothWays);
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << eventsOf(c);
    EXPECT_EQ(filesBelow(c.docs()), (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")}))
        << eventsOf(c);
}

namespace {

using How = RequestFront::Failure;

// WebDAV: MOVE of the lock aside, GET and DELETE of what was moved.
const char* const kDavMove = R"(^MOVE \S*index\.dat\.lock(\s|$))";
const char* const kDavReadAside = R"(^GET \S*index\.dat\.lock\.~)";
const char* const kDavDeleteAside = R"(^DELETE \S*index\.dat\.lock\.~)";
// FTP: RNFR and RNTO of the lock aside, RETR and DELE of what was moved.
const char* const kFtpRenameFrom = R"(^RNFR \S*index\.dat\.lock\s*$)";
const char* const kFtpRenameTo = R"(^RNTO \S*index\.dat\.lock\.~)";
const char* const kFtpReadAside = R"(^RETR \S*index\.dat\.lock\.~)";
const char* const kFtpDeleteAside = R"(^DELE \S*index\.dat\.lock\.~)";

std::vector<GapRoad> davRoads(ExchangeKind kind)
{
    return {{kind, "MoveAnswerLost", kDavMove, How::LoseAnswer, true},
            {kind, "MoveRefused", kDavMove, How::ServerError, false},
            {kind, "ReadAsideAnswerLost", kDavReadAside, How::LoseAnswer, true},
            {kind, "ReadAsideRefused", kDavReadAside, How::ServerError, true},
            {kind, "DeleteAsideAnswerLost", kDavDeleteAside, How::LoseAnswer, true},
            {kind, "DeleteAsideRefused", kDavDeleteAside, How::ServerError, true}};
}

std::vector<GapRoad> ftpRoads(ExchangeKind kind)
{
    return {{kind, "RenameCut", kFtpRenameFrom, How::Cut, false},
            {kind, "RenameAnswerLost", kFtpRenameTo, How::LoseAnswer, true},
            {kind, "RenameRefused", kFtpRenameTo, How::ServerError, false},
            {kind, "ReadAsideAnswerLost", kFtpReadAside, How::LoseAnswer, true},
            {kind, "DeleteAsideAnswerLost", kFtpDeleteAside, How::LoseAnswer, true},
            {kind, "DeleteAsideRefused", kFtpDeleteAside, How::ServerError, true}};
}

std::vector<GapRoad> everyRoad()
{
    std::vector<GapRoad> roads;
    for (ExchangeKind kind : {ExchangeKind::WebDav, ExchangeKind::WebDavNginx}) {
        const auto more = davRoads(kind);
        roads.insert(roads.end(), more.begin(), more.end());
    }
    for (ExchangeKind kind : {ExchangeKind::FtpProftpd, ExchangeKind::FtpPureftpd}) {
        const auto more = ftpRoads(kind);
        roads.insert(roads.end(), more.begin(), more.end());
    }
    return roads;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, UnlockGap, ::testing::ValuesIn(everyRoad()), [](const auto& info) {
    return roadName(info.param);
});
