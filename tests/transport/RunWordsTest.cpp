// What a run says when the exchange folder refuses it: the server's answer, the system's word and the step,
// never a lock nobody holds or a file system's missing feature it has; and one verdict, never an error above a
// success.
#include "ExchangeKinds.h"
#include "HttpPeers.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// A server that answers 423 Locked to every request holds no lock of a run's: the run names the answer.
TEST(RunWords, AServerThatAnswers423ToEverythingIsNamedNotALockedFolder)
{
    TempDir root;
    HttpTestServer server;
    ASSERT_TRUE(server.start(root.file(QStringLiteral("records")))) << server.error.toStdString();
    RunComputer a(root, QStringLiteral("a"), server.url(QStringLiteral("/status/423/austausch/")));
    a.write(QStringLiteral("Brief.txt"), "brief");
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.results.filter(QStringLiteral("erfolgreich abgeschlossen")).isEmpty()) << eventsOf(a);
    EXPECT_EQ(a.recorder.errors.filter(QStringLiteral("HTTP 423 Locked")).size(), 1) << eventsOf(a);
    EXPECT_TRUE(a.recorder.errors.filter(QStringLiteral("Verzeichnis gesperrt seit")).isEmpty()) << eventsOf(a);
}

// An exchange folder made immutable (chattr +i) refuses every new file with EPERM: the run names the step and
// the system's word, and does not claim the file system lacks create-only.
TEST(RunWords, AnImmutableExchangeFolderIsNamedWithTheSystemsWord)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chattr +i needs root";
    TempDir root;
    const QString exchange = root.file(QStringLiteral("austausch"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'));
    a.write(QStringLiteral("Brief.txt"), "brief");
    a.run(kDeleteBothWays);
    ASSERT_FALSE(reportedFailure(a)) << eventsOf(a);

    const auto chattr = [&exchange](const char* how) {
        QProcess process;
        process.start(QStringLiteral("chattr"), {QString::fromLatin1(how), exchange});
        process.waitForFinished(30000);
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
                   ? QString()
                   : QString::fromLocal8Bit(process.readAllStandardError());
    };
    if (const QString refused = chattr("+i"); !refused.isEmpty())
        GTEST_SKIP() << "the file system refuses chattr +i: " << refused.toStdString();
    const auto back = qScopeGuard([&] { chattr("-i"); });
    a.write(QStringLiteral("Neu.txt"), "neu");
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.results.filter(QStringLiteral("erfolgreich abgeschlossen")).isEmpty()) << eventsOf(a);
    EXPECT_EQ(a.recorder.errors.filter(QStringLiteral("index.dat.lock nicht angelegt: Operation not permitted")).size(),
              1)
        << eventsOf(a);
    // The step is named once.
    EXPECT_EQ(a.recorder.errors.filter(QStringLiteral("nicht angelegt: index.dat.lock")), QStringList()) << eventsOf(a);
    EXPECT_TRUE(a.recorder.events.filter(QStringLiteral("ohne eine vorhandene zu ersetzen")).isEmpty()) << eventsOf(a);
}

// The answer to the delete of the lock's moved copy, at the run's very end, is lost (the server deleted it). The
// run's work is saved and the copy, were it left, harms nobody: the run ends with one verdict, a success, and no
// error line; the next run of another computer is not held up.
TEST(RunWords, ALostAnswerToTheDeleteOfTheLocksCopyIsNoErrorAboveASuccess)
{
    TempDir root;
    ExchangeServer server(ExchangeKind::Ftp);
    startOrSkip(server, root);
    if (IsSkipped() || HasFailure())
        return;
    RunComputer a(root, QStringLiteral("a"), server.location());
    RunComputer b(root, QStringLiteral("b"), server.location());
    a.write(QStringLiteral("Brief.txt"), "brief");
    QDir().mkpath(root.file(QStringLiteral("ftp-control")));
    {
        QFile lost(root.file(QStringLiteral("ftp-control/dele-lost")));
        ASSERT_TRUE(lost.open(QIODevice::WriteOnly));
        lost.write(R"(^index\.dat\.lock\.~[0-9a-f]{6}$)");
    }
    a.run(kDeleteBothWays);
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("ftp-control/dele-lost")))) << "the answer was not lost";
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_EQ(a.recorder.results.filter(QStringLiteral("erfolgreich abgeschlossen")).size(), 1) << eventsOf(a);
    EXPECT_EQ(a.recorder.warnings.filter(QStringLiteral("Der Server hat die Verbindung beendet")).size(), 1)
        << eventsOf(a);
    b.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("Brief.txt")), QByteArray("brief")) << eventsOf(b);
}

} // namespace
