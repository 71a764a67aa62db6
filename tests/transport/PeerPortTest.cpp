// The peers of the tests start on a port of their own although tests beside them take ports too: a port
// another process listens on does not make a peer ready, and a start that lost its port is tried again on
// another one.
#include "NetTestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A process that listens on the port given as its argument (and ends when it cannot bind it).
bool startListener(PeerProcess& process, quint16 port)
{
    return process.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import socket, sys, time\n"
                                         "s = socket.socket()\n"
                                         "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                         "s.listen()\n"
                                         "time.sleep(60)\n"),
                          QString::number(port)},
                         QString());
}

} // namespace

TEST(PeerPort, OnlyThePeerItselfListeningMakesItReady)
{
    // Another test's server on the port: it answers there, but the peer is not the one listening.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    PeerProcess idle;
    ASSERT_TRUE(idle.start(QStringLiteral("sleep"), {QStringLiteral("30")}, QString()));
    EXPECT_FALSE(waitForOwnListener(idle.process(), other.serverPort(), 300));

    // A peer that could not bind the port has ended: not ready, without waiting out the time.
    PeerProcess loser;
    ASSERT_TRUE(startListener(loser, other.serverPort()));
    EXPECT_FALSE(waitForOwnListener(loser.process(), other.serverPort(), 20000));

    // The peer's own listener makes it ready (on another port, should a test beside this one take the first).
    PeerProcess own;
    quint16 port = 0;
    EXPECT_TRUE(startOnFreePort(port, [&](quint16 free) {
        if (startListener(own, free) && waitForOwnListener(own.process(), free))
            return true;
        own.stop();
        return false;
    })) << own.output().toStdString();
}

TEST(PeerPort, AStartThatLostItsPortIsTriedAgainOnAnother)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    PeerProcess peer;
    QList<quint16> tried;
    quint16 port = 0;
    const bool started = startOnFreePort(port, [&](quint16 free) {
        // The first attempt finds its port taken meanwhile.
        const quint16 use = tried.isEmpty() ? other.serverPort() : free;
        tried << use;
        if (startListener(peer, use) && waitForOwnListener(peer.process(), use))
            return true;
        peer.stop();
        return false;
    });
    ASSERT_TRUE(started) << peer.output().toStdString();
    ASSERT_EQ(tried.size(), 2);
    EXPECT_NE(tried.at(1), other.serverPort());
    EXPECT_EQ(port, tried.at(1));
}
