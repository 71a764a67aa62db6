#include "platform/Processes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool waitEnded(qint64 pid)
{
    QDeadlineTimer deadline(10000);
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
    EXPECT_EQ(Processes::start({}), -1);
    EXPECT_EQ(Processes::start({QString()}), -1);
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
    const qint64 stubborn = Processes::start({QStringLiteral("sh"),
                                              QStringLiteral("-c"),
                                              QStringLiteral("trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done"),
                                              trapped});
    ASSERT_GT(stubborn, 0);
    for (QDeadlineTimer deadline(10000); !QFileInfo::exists(trapped) && !deadline.hasExpired();)
        QThread::msleep(5);
    ASSERT_TRUE(QFileInfo::exists(trapped));
    EXPECT_TRUE(Processes::terminate(stubborn, 300));
    EXPECT_FALSE(Processes::isRunning(stubborn));

    EXPECT_FALSE(Processes::terminate(::getpid()));
}
