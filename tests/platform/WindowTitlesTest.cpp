/*
 * Tests the register through which a window is found and closed by its title. A WindowTitleServer
 * puts a socket file into a common folder; the functions of WindowTitles look there and send the
 * request, which arrives as the closeRequested signal. The tests share that folder and look at its
 * whole content, so a socket left by one would disturb another.
 */
#include "platform/WindowTitles.h"
#include "support/FileClock.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TEST(WindowTitles, ARegisteredTitleExistsExactlyAndCloses)
{
    WindowTitleServer server;
    int closes = 0;
    QObject::connect(&server, &WindowTitleServer::closeRequested, [&] { ++closes; });
    ASSERT_TRUE(server.registerTitle(QStringLiteral("Tandrel Scheduler")));

    EXPECT_TRUE(WindowTitles::exists(QStringLiteral("Tandrel Scheduler")));
    EXPECT_FALSE(WindowTitles::exists(QStringLiteral("tandrel scheduler")));
    EXPECT_FALSE(WindowTitles::close(QStringLiteral("Tandrel")));
    EXPECT_EQ(closes, 0);

    EXPECT_TRUE(WindowTitles::close(QStringLiteral("Tandrel Scheduler")));
    EXPECT_EQ(closes, 1); // handled before close() returned

    // The server is still registered after the first request, since closing only emits the signal;
    // the result is the number of windows asked.
    EXPECT_EQ(WindowTitles::closeWindowsOf(::getpid()), 1);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(WindowTitles::closeWindowsOf(::getpid() + 100000), 0);

    server.unregister();
    EXPECT_FALSE(WindowTitles::exists(QStringLiteral("Tandrel Scheduler")));
    EXPECT_FALSE(WindowTitles::close(QStringLiteral("Tandrel Scheduler")));
    // Qt lists sockets only with QDir::System; with QDir::Files alone this check could not fail.
    EXPECT_EQ(QDir(WindowTitles::folder()).entryList(QDir::System | QDir::Files), QStringList());
}

TEST(WindowTitles, OnlyTheMostRecentlyActivatedOfTwoWindowsCloses)
{
    WindowTitleServer first, second;
    int firstCloses = 0, secondCloses = 0;
    QObject::connect(&first, &WindowTitleServer::closeRequested, [&] { ++firstCloses; });
    QObject::connect(&second, &WindowTitleServer::closeRequested, [&] { ++secondCloses; });
    ASSERT_TRUE(first.registerTitle(QStringLiteral("Sync")));
    // Registering and activating must fall on different file times, or neither window would be the
    // more recent.
    ASSERT_TRUE(waitForNextFileTime());
    ASSERT_TRUE(second.registerTitle(QStringLiteral("Sync")));
    ASSERT_TRUE(waitForNextFileTime());
    first.activated();

    EXPECT_TRUE(WindowTitles::close(QStringLiteral("Sync")));
    EXPECT_EQ(firstCloses, 1);
    EXPECT_EQ(secondCloses, 0);
}

TEST(WindowTitles, ASocketLeftByAProcessThatDiedCountsAsNoWindowAndIsRemoved)
{
    // Register, note the socket's name, then leave a dead socket of that name behind.
    QString name;
    {
        WindowTitleServer server;
        ASSERT_TRUE(server.registerTitle(QStringLiteral("Verwaist")));
        // Taken while the server lives, as its destructor removes the file and so frees the name
        // for the bind below.
        name = QDir(WindowTitles::folder()).entryList(QDir::System | QDir::Files).value(0);
    }
    ASSERT_FALSE(name.isEmpty());
    const QByteArray path = QFile::encodeName(QDir(WindowTitles::folder()).filePath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte from the initialisation remains after the path.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // bound, never listening: like the file of a crashed program

    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
    // The question itself cleans up: the file is there before this call and gone after it.
    EXPECT_FALSE(WindowTitles::exists(QStringLiteral("Verwaist")));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(path)));
}
