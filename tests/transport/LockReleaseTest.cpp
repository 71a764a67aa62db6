// Every road out of a run or a command removes the lock it took, or says that it could not: one refused,
// unanswered or cut request at the unlock, at the index read right after the lock, or at the read of the version
// list leaves no lock that shuts the other computers out. And only another computer's lock reads "Verzeichnis
// gesperrt": a lock that could not be written says so.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include "support/ScriptedPrompter.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QString kNone = QStringLiteral("keine Anfrage heißt so");
// The request that moves the lock aside to remove it (WebDAV MOVE, FTP RNFR).
const QString kUnlock = QStringLiteral(R"(^(MOVE|RNFR) \S*index\.dat\.lock(\s|$))");
// The read of the index (FTP).
const QString kIndexRead = QStringLiteral(R"(^RETR \S*/index\.dat\s*$)");
// The read of the version list.
const QString kVersionsRead = QStringLiteral(R"(^(GET|RETR) \S*/index\.dat\.versions(\s|$))");

struct Fault
{
    ExchangeKind kind;
    RequestFront::Failure how;
    // FTP in active mode: the client opens no data connection of its own, so no transfer logs in again by
    // itself after a connection that ended.
    bool active = false;
};

std::string faultName(const Fault& fault)
{
    static const char* const hows[] = {"AnswerLost", "ServerError", "Cut"};
    return exchangeName({fault.kind, false}) + hows[int(fault.how)] + (fault.active ? "Active" : "");
}

// The location of an FTP folder in active mode: the marker ends the server's name.
QString activeMode(const QString& location)
{
    QString changed = location;
    return changed.replace(QStringLiteral("@127.0.0.1:"), QStringLiteral("@127.0.0.1#nopasv:"));
}

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

class LockRelease : public ::testing::TestWithParam<Fault>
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
    bool lockLeft() const { return QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock")); }
    QString location() const { return GetParam().active ? activeMode(server.location()) : server.location(); }
    // A's first run saves Brief.txt, with nothing failing.
    void firstRun(RunComputer& a)
    {
        a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
        a.run(kDeleteBothWays);
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    }
    // A's step met the fault, failed with its reason, and still removed its lock.
    void expectStoppedAndUnlocked(RunComputer& a, RunComputer& b)
    {
        ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(a);
        EXPECT_FALSE(a.recorder.errors.isEmpty()) << eventsOf(a);
        EXPECT_TRUE(a.recorder.errors.filter(QStringLiteral("nicht entfernt")).isEmpty()) << eventsOf(a);
        EXPECT_FALSE(lockLeft());
        otherRunsFree(b, {QStringLiteral("Brief.txt")});
    }
    // Another computer's run afterwards is not locked out, and finds what A saved.
    void otherRunsFree(RunComputer& b, const QStringList& expected)
    {
        b.run(kDeleteBothWays);
        EXPECT_TRUE(b.recorder.errors.filter(QStringLiteral("gesperrt")).isEmpty()) << eventsOf(b);
        EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
        EXPECT_EQ(filesBelow(b.docs()), expected) << eventsOf(b);
    }
};

class UnlockFault : public LockRelease
{
};
class IndexReadFault : public LockRelease
{
};
class VersionListReadFault : public LockRelease
{
};

} // namespace

// The removal is tried again (on FTP after a new login): the run ends without an error and leaves no lock.
TEST_P(UnlockFault, TheLockGoesAllTheSame)
{
    RunComputer a(computers, QStringLiteral("a"), location());
    RunComputer b(computers, QStringLiteral("b"), location());
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
    server.failRequest(1, GetParam().how, kUnlock);
    a.run(kDeleteBothWays);
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(a);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_FALSE(lockLeft());
    otherRunsFree(b, {QStringLiteral("Brief.txt"), QStringLiteral("Neu.txt")});
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         UnlockFault,
                         ::testing::Values(Fault{ExchangeKind::WebDav, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::WebDav, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::WebDavNginx, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::WebDavNginx, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::Ftp, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::Ftp, RequestFront::Failure::Cut},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::Cut},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::FtpPureftpd, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::FtpPureftpd, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::Ftp, RequestFront::Failure::Cut, true},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::Cut, true},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::LoseAnswer, true},
                                           Fault{ExchangeKind::FtpPureftpd, RequestFront::Failure::LoseAnswer, true}),
                         [](const auto& info) { return faultName(info.param); });

// The index read right after the lock fails on FTP (the answer lost, the connection cut): the run stops with the
// reason and still removes its lock after a new login.
TEST_P(IndexReadFault, TheRunThatStopsRemovesItsLock)
{
    RunComputer a(computers, QStringLiteral("a"), location());
    RunComputer b(computers, QStringLiteral("b"), location());
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    server.failRequest(1, GetParam().how, kIndexRead);
    a.run(kDeleteBothWays);
    expectStoppedAndUnlocked(a, b);
}

// The same for a command that loads the index under the lock (the removal of a configuration with its
// exchange folder): it fails with the reason and removes its lock.
TEST_P(IndexReadFault, TheCommandThatStopsRemovesItsLock)
{
    RunComputer a(computers, QStringLiteral("a"), location());
    RunComputer b(computers, QStringLiteral("b"), location());
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    a.recorder.clear();
    server.failRequest(1, GetParam().how, kIndexRead);
    EXPECT_FALSE(a.engine().ConnectAndLoad(QString(), QString(), true));
    expectStoppedAndUnlocked(a, b);
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         IndexReadFault,
                         ::testing::Values(Fault{ExchangeKind::Ftp, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::Ftp, RequestFront::Failure::Cut},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::Cut}),
                         [](const auto& info) { return faultName(info.param); });

// A command whose read of the version list fails (here the title of a set) fails with the reason and removes the
// lock it took for the list.
TEST_P(VersionListReadFault, TheCommandThatStopsRemovesItsLock)
{
    RunComputer a(computers, QStringLiteral("a"), location());
    RunComputer b(computers, QStringLiteral("b"), location());
    ASSERT_NO_FATAL_FAILURE(firstRun(a));

    a.recorder.clear();
    server.failRequest(1, GetParam().how, kVersionsRead);
    a.engine().VersionSetTitle(QStringLiteral("index.dat.00001"), QStringLiteral("Titel"));
    expectStoppedAndUnlocked(a, b);
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         VersionListReadFault,
                         ::testing::Values(Fault{ExchangeKind::WebDav, RequestFront::Failure::ServerError},
                                           Fault{ExchangeKind::WebDav, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::LoseAnswer},
                                           Fault{ExchangeKind::FtpProftpd, RequestFront::Failure::Cut}),
                         [](const auto& info) { return faultName(info.param); });

// The lock that could not be written (a 503 at its creation) is a failed step with its reason; the lock of
// another computer is what "Verzeichnis gesperrt" says.
TEST(LockWords, OnlyAnotherComputersLockReadsLocked)
{
    TempDir root;
    TempDir computers;
    ExchangeServer server(ExchangeKind::WebDav);
    startOrSkip(server, root);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure())
        return;
    ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, kNone)) << server.error.toStdString();
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    a.write(QStringLiteral("Brief.txt"), "Brief von A", kMonday);
    a.run(kDeleteBothWays);
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);

    {
        SCOPED_TRACE("503 at the lock's creation");
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Abort);
        server.failRequest(1, RequestFront::Failure::ServerError, QStringLiteral(R"(^MKCOL \S*index\.dat\.lock~/)"));
        b.run(kDeleteBothWays);
        ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(b);
        ASSERT_EQ(prompter.messages.size(), 1) << eventsOf(b);
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Sperre fehlgeschlagen"));
        EXPECT_TRUE(prompter.messages.first().text.startsWith(QStringLiteral("index.dat.lock nicht angelegt: ")))
            << prompter.messages.first().text.toStdString();
        EXPECT_TRUE(prompter.messages.first().text.contains(QStringLiteral("503")))
            << prompter.messages.first().text.toStdString();
        EXPECT_TRUE(b.recorder.errors.filter(QStringLiteral("gesperrt")).isEmpty()) << eventsOf(b);
        EXPECT_FALSE(b.recorder.errors.filter(QStringLiteral("index.dat.lock nicht angelegt: ")).isEmpty())
            << eventsOf(b);
    }
    {
        SCOPED_TRACE("the lock of another computer");
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Abort);
        // A's run stands between its lock and its unlock while B starts.
        a.write(QStringLiteral("Neu.txt"), "neu", kMonday.addSecs(60));
        a.recorder.triggerAt = 1;
        a.recorder.trigger = [&b] { b.run(kDeleteBothWays); };
        a.run(kDeleteBothWays);
        EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
        ASSERT_EQ(prompter.messages.size(), 1) << eventsOf(b);
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Verzeichnis gesperrt"));
        EXPECT_TRUE(prompter.messages.first().text.startsWith(QStringLiteral("Verzeichnis gesperrt seit")))
            << prompter.messages.first().text.toStdString();
    }
}
