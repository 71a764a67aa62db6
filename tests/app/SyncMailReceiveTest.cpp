// Runs of the real program whose configuration holds the store's inbox, on two computers that share a local
// exchange folder: a receive stopped anywhere leaves the next runs nothing to decide.
#include "MailComputer.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace {

bool copies(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

// A wrapper that runs the program under strace, quiet and into its children, with these options (what to
// trace, what to inject).
QStringList underStrace(const QStringList& options)
{
    return QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq")} + options +
           QStringList{QStringLiteral("--")};
}

// A and B share an exchange folder; A's mail program delivered count mails, which A's run sent.
struct ReceivingComputers
{
    explicit ReceivingComputers(int count)
    {
        QDir().mkpath(exchange);
        a.deliver(count);
        const ProgramRun sent = a.run();
        EXPECT_EQ(sent.status, 0) << shown(sent, a);
    }
    TempDir root;
    QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
    MailComputer a{root, QStringLiteral("a"), exchange};
    MailComputer b{root, QStringLiteral("b"), exchange};
};

} // namespace

// B's receive killed at each of its writes and syncs, one stop per try: the next run of B takes the mails
// that did not come and ends well, with every mail once, and so does A's. A mail stopped right after its link,
// before the run recorded its state, is compared by content in the next run and found to be the copy.
TEST(SyncMailReceive, AReceiveStoppedAtAnyWriteLeavesNothingToDecide)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "no strace on this machine";
    ReceivingComputers two(3);
    MailComputer& b = two.b;
    const QString before = two.root.file(QStringLiteral("b-vorher"));
    ASSERT_TRUE(copies(b.folder, before));
    const QString calls = QStringLiteral("write,fsync,fdatasync,linkat");
    int stops = 0;
    for (int n = 1; n <= 1000; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(copies(before, b.folder));
        const ProgramRun stopped =
            b.run(underStrace({QStringLiteral("-o"),
                               QStringLiteral("/dev/null"),
                               QStringLiteral("-e"),
                               QStringLiteral("trace=") + calls,
                               QStringLiteral("-e"),
                               QStringLiteral("inject=%1:signal=KILL:when=%2").arg(calls).arg(n)}));
        // strace ends as its program did: killed (a crash to QProcess), or else with its status.
        ASSERT_FALSE(stopped.err.startsWith(QStringLiteral("timed out"))) << stopped.err.toStdString();
        if (stopped.status != -1)
            break; // the run made fewer writes: each was stopped once
        ++stops;
        const ProgramRun next = b.run();
        EXPECT_EQ(next.status, 0) << shown(next, b);
        EXPECT_EQ(b.mails().size(), 3) << b.mails().join(QLatin1Char(' ')).toStdString();
        if (HasFailure())
            break;
    }
    EXPECT_GE(stops, 10) << "the receive was stopped at too few writes to tell";
    const ProgramRun again = b.run();
    EXPECT_EQ(again.status, 0) << shown(again, b);
    const ProgramRun other = two.a.run();
    EXPECT_EQ(other.status, 0) << shown(other, two.a);
}

// B's receive killed outright once some mails are in: the next runs end well and B holds every mail once.
TEST(SyncMailReceive, AReceiveKilledMidwayLeavesNothingToDecide)
{
    constexpr int count = 300;
    ReceivingComputers two(count);
    MailComputer& b = two.b;
    QProcess receiving;
    receiving.setProcessEnvironment(programEnvironment(b.home, b.variables()));
    receiving.start(QStringLiteral(SYNC_PROGRAM), b.switches());
    ASSERT_TRUE(receiving.waitForStarted());
    // Killed while the mails come in: once a third is there, and before the run ends.
    while (receiving.state() == QProcess::Running && b.mails().size() < count / 3)
        QThread::msleep(1);
    ASSERT_EQ(receiving.state(), QProcess::Running) << "the receive ended before it could be killed";
    ::kill(pid_t(receiving.processId()), SIGKILL);
    receiving.waitForFinished(-1);
    ASSERT_LT(b.mails().size(), count);
    for (int run = 0; run < 2; ++run) {
        const ProgramRun next = b.run();
        EXPECT_EQ(next.status, 0) << shown(next, b);
    }
    EXPECT_EQ(b.mails().size(), count);
    const ProgramRun other = two.a.run();
    EXPECT_EQ(other.status, 0) << shown(other, two.a);
}

// The record of IDs cannot be locked (a network home without locks: flock fails with ENOLCK): no mail is
// received under an ID another run may give otherwise, and the run says why. Once the lock can be had, the
// next run receives them all.
TEST(SyncMailReceive, NoMailIsReceivedWithoutTheRecordsLock)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "no strace on this machine";
    ReceivingComputers two(3);
    MailComputer& b = two.b;
    const ProgramRun refused = b.run(underStrace({QStringLiteral("-o"),
                                                  QStringLiteral("/dev/null"),
                                                  QStringLiteral("-e"),
                                                  QStringLiteral("trace=flock"),
                                                  QStringLiteral("-e"),
                                                  QStringLiteral("inject=flock:error=ENOLCK")}));
    EXPECT_NE(refused.status, 0) << shown(refused, b);
    EXPECT_TRUE(b.log().contains(QStringLiteral("lässt sich nicht sperren"))) << shown(refused, b);
    EXPECT_EQ(b.mails(), QStringList());
    const ProgramRun next = b.run();
    EXPECT_EQ(next.status, 0) << shown(next, b);
    EXPECT_EQ(b.mails().size(), 3);
}

// B's disk answers EIO to one look at the record of IDs (each in turn, one per try, each try from the same
// start) while every write to it fails (a full disk): the lines the record held stay, byte for byte, whatever
// the run could not add, so B's mails keep their IDs. Among the looks is the one that finds where the record
// ends before an append. Once the disk works again the next run ends well with every mail once.
TEST(SyncMailReceive, AFailedLookAtTheRecordCutsNothingOfIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "no strace on this machine";
    ReceivingComputers two(3);
    MailComputer& b = two.b;
    ASSERT_EQ(b.run().status, 0);
    QString path;
    for (QDirIterator it(b.mail, {QStringLiteral("entryids")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        path = it.next();
    ASSERT_FALSE(path.isEmpty()) << "B's store keeps no record of IDs";
    const auto recorded = [&path] {
        QFile record(path);
        return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
    };
    const QByteArray held = recorded();
    ASSERT_FALSE(held.isEmpty());
    two.a.deliver(3, 3);
    ASSERT_EQ(two.a.run().status, 0);
    const QString before = two.root.file(QStringLiteral("b-vorher"));
    ASSERT_TRUE(copies(b.folder, before));

    const QString trace = two.root.file(QStringLiteral("strace.txt"));
    int failed = 0;
    int beforeAnAppend = 0;
    for (int n = 1; n <= 500; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(copies(before, b.folder));
        const ProgramRun run =
            b.run(underStrace({QStringLiteral("-o"),
                               trace,
                               QStringLiteral("-P"),
                               path,
                               QStringLiteral("-e"),
                               QStringLiteral("trace=fstat,newfstatat,statx,write"),
                               QStringLiteral("-e"),
                               QStringLiteral("inject=fstat,newfstatat,statx:error=EIO:when=%1").arg(n),
                               QStringLiteral("-e"),
                               QStringLiteral("inject=write:error=ENOSPC")}));
        QFile traced(trace);
        ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
        const QByteArray seen = traced.readAll();
        const QList<QByteArray> calls = seen.split('\n');
        const auto injected = std::find_if(calls.begin(), calls.end(), [](const QByteArray& call) {
            return call.contains("stat") && call.contains("(INJECTED)");
        });
        if (injected == calls.end())
            break; // every look at the record failed once
        ++failed;
        // The look at the open record (fstat) where an append begins.
        if (injected->contains("newfstatat(") && injected->contains("AT_EMPTY_PATH"))
            ++beforeAnAppend;
        const QByteArray now = recorded();
        EXPECT_TRUE(now == held) << "the record holds " << now.size() << " bytes of its " << held.size() << "\n"
                                 << seen.toStdString() << shown(run, b);
        if (HasFailure())
            break;
    }
    EXPECT_GE(failed, 2) << "too few looks at the record to tell";
    EXPECT_GE(beforeAnAppend, 1) << "no look before an append failed";
    const ProgramRun next = b.run();
    EXPECT_EQ(next.status, 0) << shown(next, b);
    EXPECT_EQ(b.mails().size(), 6);
    EXPECT_TRUE(recorded().startsWith(held));
}

// A mail program delivers into B's inbox while B's run and its closing look at every ticked mail go on: the
// run ends soon after SIGTERM, at its next safe step, instead of looking at its folder again for every mail.
TEST(SyncMailReceive, TheClosingCheckOfAChangingFolderStopsOnSigterm)
{
    constexpr int count = 1500;
    ReceivingComputers two(count);
    MailComputer& b = two.b;
    ASSERT_EQ(b.run().status, 0);
    QProcess running;
    running.setProcessEnvironment(programEnvironment(b.home, b.variables()));
    running.start(QStringLiteral(SYNC_PROGRAM), b.switches());
    ASSERT_TRUE(running.waitForStarted());
    // Mails come in until the run has looked at the folder and reached its end, where the check begins.
    int delivered = 0;
    const auto deliverOne = [&] {
        writeFileAt(
            b.inbox() + QStringLiteral("/new/%1.M1P8.mx").arg(1766000000 + delivered),
            QStringLiteral("Message-ID: <neu%1@mx.example>\r\nSubject: neu\r\n\r\nneu\r\n").arg(delivered).toUtf8());
        ++delivered;
    };
    while (running.state() == QProcess::Running && !b.log().contains(QStringLiteral("Sync-Folder")))
        deliverOne();
    ASSERT_EQ(running.state(), QProcess::Running) << "the run ended before it could be stopped";
    ::kill(pid_t(running.processId()), SIGTERM);
    while (running.state() == QProcess::Running) {
        deliverOne();
        running.waitForFinished(5);
    }
    EXPECT_GT(delivered, 0);
    const ProgramRun next = b.run();
    EXPECT_EQ(next.status, 0) << shown(next, b);
}
