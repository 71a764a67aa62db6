/*
 * Runs real programs (true, sleep, sh and scripts written on the spot) to check how processes are
 * started, watched, listed and ended. A start gives back a pid, or -1 with a text saying why, and
 * hasEnded, isRunning and terminate then work on that pid alone. Since a child runs alongside the
 * test, its effects are looked at only after waiting, either for its end or for a file it creates.
 */
#include "platform/Processes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Asks every 5 ms and gives up after 30 seconds, so a child that hangs fails the test instead of
// blocking the whole run.
bool waitEnded(qint64 pid)
{
    QDeadlineTimer deadline(30000);
    while (!Processes::hasEnded(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

TEST(Processes, StartsWithoutAShellAndReportsTheEnd)
{
    QString error;
    const qint64 pid = Processes::start({QStringLiteral("true")}, &error);
    ASSERT_GT(pid, 0) << error.toStdString();
    EXPECT_TRUE(waitEnded(pid));
    EXPECT_FALSE(Processes::isRunning(pid));

    EXPECT_EQ(Processes::start({QStringLiteral("no-such-program-xyz")}, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    // No program at all and an empty program name are both refused, here without an error pointer,
    // which may be left out.
    EXPECT_EQ(Processes::start({}), -1);
    EXPECT_EQ(Processes::start({QString()}), -1);
}

TEST(Processes, StartsTheOpenedFileWhateverItsPathNamesLater)
{
    TempDir dir;
    // The script writes its first argument and its working folder into the file named by its
    // second, so one line of output proves that both arrived.
    const QString program = dir.write(QStringLiteral("bin/prog"), "#!/bin/sh\necho \"$1 $(pwd)\" > \"$2\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QFile opened(program);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // Another file in its place: the opened one still runs (a script through its descriptor too).
    QFile::remove(program);
    dir.write(QStringLiteral("bin/prog"), "#!/bin/sh\necho other > \"$2\"\n");
    QString error;
    const QString out = dir.file(QStringLiteral("out.txt"));
    const qint64 pid =
        Processes::startOpened(opened.handle(), {program, QStringLiteral("erster"), out}, dir.file("bin"), &error);
    ASSERT_GT(pid, 0) << error.toStdString();
    EXPECT_TRUE(waitEnded(pid));
    EXPECT_EQ(dir.read(QStringLiteral("out.txt")), "erster " + QFile::encodeName(dir.file("bin")) + "\n");

    // What cannot start says why and leaves no process behind.
    const QString plain = dir.write(QStringLiteral("plain"), "#!/bin/sh\n");
    QFile notExecutable(plain);
    ASSERT_TRUE(notExecutable.open(QIODevice::ReadOnly));
    EXPECT_EQ(Processes::startOpened(notExecutable.handle(), {plain}, QString(), &error), -1);
    EXPECT_FALSE(error.isEmpty());
    // Emptied so that the check after the next start cannot pass on the message left by this one.
    error.clear();
    // This descriptor ran well above, so only the missing working folder can make the start fail.
    EXPECT_EQ(Processes::startOpened(opened.handle(), {program}, dir.file("missing"), &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Processes::startOpened(-1, {program}, QString()), -1);
}

TEST(Processes, SnapshotListsProcessesByProgramName)
{
    const QList<Processes::Entry> list = Processes::snapshot();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    bool found = false;
    for (const Processes::Entry& e : list) {
        if (e.pid == ::getpid()) {
            found = true;
            EXPECT_EQ(e.name, self);
        }
    }
    EXPECT_TRUE(found);
}

TEST(Processes, TerminateEndsAProcessAndOneThatIgnoresTheRequest)
{
    const qint64 polite = Processes::start({QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_GT(polite, 0);
    EXPECT_TRUE(Processes::isRunning(polite));
    EXPECT_TRUE(Processes::terminate(polite, 5000));
    EXPECT_FALSE(Processes::isRunning(polite));

    // The shell says that its trap is set by creating a file.
    TempDir dir;
    const QString trapped = dir.file(QStringLiteral("trapped"));
    // With sh -c, the argument after the script becomes $0, here the path of the file to create.
    // The trap comes first in the script, so once the file exists TERM is already ignored.
    const qint64 stubborn = Processes::start({QStringLiteral("sh"),
                                              QStringLiteral("-c"),
                                              QStringLiteral("trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done"),
                                              trapped});
    ASSERT_GT(stubborn, 0);
    // Asking too early would end the shell before its trap is set, and the test would pass without
    // meeting a process that ignores the request.
    for (QDeadlineTimer deadline(30000); !QFileInfo::exists(trapped) && !deadline.hasExpired();)
        QThread::msleep(5);
    ASSERT_TRUE(QFileInfo::exists(trapped));
    EXPECT_TRUE(Processes::terminate(stubborn, 300));
    EXPECT_FALSE(Processes::isRunning(stubborn));

    // The test's own process is refused; otherwise the run would end here.
    EXPECT_FALSE(Processes::terminate(::getpid()));
}
