/*
 * Runs Socket over real loopback connections, against raw system sockets and against the openssl
 * tools, and checks the states, counters, return values and signals it shows. Typically a
 * LoopbackServer supplies the far end, a Recorder is attached to the Socket under test,
 * connectPair brings both ends up, and the recorded events are compared with an exact list, so an
 * extra or missing signal fails as well. The Recorder has to be attached before the connect, or it
 * would miss the Connected event. Both ends live in one thread, so tests wait for a condition
 * before they look at what the far end received. The TLS tests add a fixture that makes a
 * certificate and a log file for each test.
 */
#include "transport/Socket.h"
#include "NetTestSupport.h"
#include "support/TempDir.h"

#include "base/StdLog.h"

#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Everything a Socket told its owner, in order.
struct Recorder
{
    // Takes one entry for each signal except Progress, which is kept apart so that lists of events
    // stay the same whether or not a send reports its progress.
    QStringList events;
    QStringList lines;
    QByteArray data;
    // Pairs of bytes done so far and total: a send of 300 bytes gives {0, 300} and then {300,
    // 300}.
    QList<QPair<qint64, qint64>> progress;

    // The lambdas capture this Recorder by address, so it must not be moved once it is attached.
    void attach(Socket& s)
    {
        QObject::connect(&s, &Socket::Connected, [this] { events << QStringLiteral("Connected"); });
        QObject::connect(&s, &Socket::Closed, [this] { events << QStringLiteral("Closed"); });
        QObject::connect(&s, &Socket::Error, [this](qint32 n, const QString& text) {
            events << QStringLiteral("Error %1 %2").arg(n).arg(text);
        });
        // The event holds the size alone and the bytes are joined in data, so a test can check how
        // a transfer was cut up and what it carried separately.
        QObject::connect(&s, &Socket::DataArrival, [this](const QByteArray& bytes, const QString&) {
            events << QStringLiteral("Data %1").arg(bytes.size());
            data += bytes;
        });
        QObject::connect(&s, &Socket::LineDataArrival, [this](const QString& line, const QString&) {
            events << QStringLiteral("Line ") + line;
            lines << line;
        });
        QObject::connect(&s, &Socket::Progress, [this](qint32 bytes, qint32 total) {
            progress.append({bytes, total});
        });
    }
};

// A listening Socket on a free port that accepts one connection into `peer`.
struct LoopbackServer
{
    Socket listener;
    Socket peer;

    // The handler is connected before Listen, so no request can come in while nobody answers it.
    // Accept is called from inside the signal, which is where the listener offers the connection.
    LoopbackServer()
    {
        QObject::connect(&listener, &Socket::ConnectionRequest, [this] { peer.Accept(listener); });
        listener.Listen();
    }
    // LocalPort reads as a signed 16-bit number, so ports above 32767 come out negative. Port
    // 40000 reads as -25536, and adding 65536 gives 40000 back.
    int port() const { return listener.LocalPort < 0 ? listener.LocalPort + 65536 : listener.LocalPort; }
    bool waitForPeer()
    {
        return waitUntil([this] { return peer.state == SocketConnected; });
    }
};

// Connects `client` to the server and waits until both ends are up.
bool connectPair(LoopbackServer& server, Socket& client)
{
    client.Connect(QStringLiteral("127.0.0.1"), server.port());
    // Both states are needed: the system completes a loopback connection from the listen queue, so
    // the client can be connected before the server end has accepted. A test that sent from the
    // peer at that moment would have no connection to send on.
    return waitUntil([&] { return client.state == SocketConnected && server.peer.state == SocketConnected; });
}

// Sends bytes from the server end and waits until the client has read them, so each send is one read.
bool deliver(LoopbackServer& server, Socket& client, const QByteArray& bytes)
{
    // BytesReceived runs on over the whole connection, so the target is counted from its value
    // before the send. After the 4 bytes "A\r\nB", a send of the 2 bytes "1\r" waits for 6.
    const qint32 before = client.BytesReceived;
    // A failed or short send ends here, as the wait below would be for bytes that never come.
    if (server.peer.SendData(bytes) != bytes.size())
        return false;
    return waitUntil([&] { return client.BytesReceived >= before + bytes.size(); });
}

} // namespace

TEST(Socket, LinesAreSplitAcrossReadsAndTheRestComesWithTheClose)
{
    LoopbackServer server;
    ASSERT_EQ(server.listener.state, SocketListening);
    Socket client;
    client.LineSeparator = QStringLiteral("\r\n");
    Recorder rec;
    rec.attach(client);
    ASSERT_TRUE(connectPair(server, client));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Connected")});
    EXPECT_EQ(client.RemoteHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client.RemotePort, server.port());

    // The first read completes "A" and leaves "B" waiting. The next one makes that "B1\r", and the
    // "\n" at the start of the third completes the separator and gives "B1", with "C\xe4" left
    // over.
    ASSERT_TRUE(deliver(server, client, "A\r\nB"));
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("A")});
    ASSERT_TRUE(deliver(server, client, "1\r"));
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("A")}); // half a separator is no line end yet
    ASSERT_TRUE(deliver(server, client, "\nC\xe4"));
    EXPECT_EQ(rec.lines, (QStringList{QStringLiteral("A"), QStringLiteral("B1")}));

    // The rest has no separator, so it is the close that hands it out, as a last line before the
    // Closed event. Byte 0xE4 arrives as "ä", so lines are decoded with one byte per character and
    // not as UTF-8.
    server.peer.Disconnect();
    ASSERT_TRUE(waitUntil([&] { return client.state == SocketClosed; }));
    EXPECT_EQ(rec.lines.last(), QStringLiteral(u"Cä"));
    EXPECT_EQ(rec.events.last(), QStringLiteral("Closed"));
    // A closed Socket gives up its handle and leaves SocketList.
    EXPECT_EQ(client.SocketHandle, 0);
    EXPECT_FALSE(SocketList().contains(&client));
}

TEST(Socket, EmptyingTheSeparatorInAHandlerDeliversTheRestAsData)
{
    LoopbackServer server;
    Socket client;
    client.LineSeparator = QStringLiteral("\r\n");
    Recorder rec;
    rec.attach(client);
    // Connected after the Recorder, so the line is recorded before the separator is cleared.
    // Socket has to look at LineSeparator again after each line signal: a copy taken at the start
    // of the read would go on splitting the binary part.
    QObject::connect(&client, &Socket::LineDataArrival, [&client] { client.LineSeparator.clear(); });
    ASSERT_TRUE(connectPair(server, client));
    ASSERT_TRUE(deliver(server, client, "150 Opening\r\nbinary\r\ndata"));
    // What follows the first line is 6 + 2 + 4 = 12 bytes, delivered as one piece although it
    // contains "\r\n".
    EXPECT_EQ(
        rec.events,
        (QStringList{QStringLiteral("Connected"), QStringLiteral("Line 150 Opening"), QStringLiteral("Data 12")}));
    EXPECT_EQ(rec.data, QByteArray("binary\r\ndata"));
}

TEST(Socket, ReadsAreDeliveredIn2000BytePieces)
{
    LoopbackServer server;
    Socket client;
    Recorder rec;
    rec.attach(client);
    ASSERT_TRUE(connectPair(server, client));
    const QByteArray bytes(4500, 'x');
    ASSERT_TRUE(deliver(server, client, bytes));
    // 4500 bytes are cut into 2000 + 2000 + 500, while the counters on both ends show the sum.
    EXPECT_EQ(rec.events,
              (QStringList{QStringLiteral("Connected"),
                           QStringLiteral("Data 2000"),
                           QStringLiteral("Data 2000"),
                           QStringLiteral("Data 500")}));
    EXPECT_EQ(client.BytesReceived, 4500);
    EXPECT_EQ(server.peer.BytesSent, 4500);
}

TEST(Socket, RefusedConnectsEndClosedWithoutEvents)
{
    // An empty host and port 65535 are turned down by Connect itself: the state is already closed
    // when it returns. This differs from a port where nobody listens, which is reported later
    // through Error.
    for (const auto& [host, port] : {std::pair{QString(), 80}, std::pair{QStringLiteral("127.0.0.1"), 65535}}) {
        Socket s;
        Recorder rec;
        rec.attach(s);
        s.Connect(host, port);
        EXPECT_EQ(s.state, SocketClosed);
        // Gives late signals time to arrive, so that an empty list means there were none and not
        // that they were still on their way.
        SocketModule::PumpMessage(50);
        EXPECT_TRUE(rec.events.isEmpty()) << rec.events.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(SocketList().contains(&s));
    }
}

TEST(Socket, ClosedPortGivesTheWinsockNumber)
{
    const ClosedPort closed;
    const quint16 port = closed.port();
    Socket s;
    Recorder rec;
    rec.attach(s);
    s.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return s.state == SocketClosed; }));
    // The failure comes as a single Error with no Closed after it. The signal's number is 0 and
    // the Winsock number stands in the text; 10061 is what ECONNREFUSED is mapped to.
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Error 0 Winsock-Error 10061")});
}

TEST(Socket, ConnectTimerEndsASilentConnectOnly)
{
    // A listener whose queue is full drops further connection attempts: the connect stays pending.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
    // back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    std::vector<std::unique_ptr<Socket>> fillers;
    // On Linux a queue length of 0 still admits a connection, so several fillers are used to be
    // sure that it is full. They have no time limit and live until the end of the test, because
    // the later parts need the same port to stay silent.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<Socket>());
        fillers.back()->timeout = 0;
        fillers.back()->Connect(QStringLiteral("127.0.0.1"), port);
    }
    // The condition is never true, so this is a plain pause that lets the fillers reach the queue
    // before the measured connect starts.
    waitUntil([] { return false; }, 200);

    Socket silent;
    silent.timeout = 300;
    Recorder rec;
    rec.attach(silent);
    silent.Connect(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(silent.state, SocketConnecting);
    ASSERT_TRUE(waitUntil([&] { return silent.state == SocketClosed; }));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Error 0 Timeout")});

    // Without a limit there is no timer: one with a limit, started after it, ends its connect first.
    Socket patient;
    // If 0 were taken as a limit that is over at once, patient would be closed by the time the
    // limit of 300 has ended the other connect.
    patient.timeout = 0;
    patient.Connect(QStringLiteral("127.0.0.1"), port);
    Socket limited;
    limited.timeout = 300;
    limited.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return limited.state == SocketClosed; }));
    EXPECT_EQ(patient.state, SocketConnecting);
    patient.Disconnect();

    // A timer that fires after the connection was made only ends itself. It has fired once the same limit
    // started later has ended a silent connect. The limit is one a loopback connect keeps on a busy machine.
    LoopbackServer server;
    Socket quick;
    quick.timeout = 3000;
    Recorder quickRec;
    quickRec.attach(quick);
    ASSERT_TRUE(connectPair(server, quick));
    Socket later;
    later.timeout = 3000;
    later.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return later.state == SocketClosed; }));
    EXPECT_EQ(quick.state, SocketConnected);
    EXPECT_EQ(quickRec.events, QStringList{QStringLiteral("Connected")});
    ::close(fd);
}

TEST(Socket, SendDataResults)
{
    Socket closed;
    // Sending on a Socket that was never connected gives 0, not the -1 of a send that fails on a
    // connection.
    EXPECT_EQ(closed.SendData(QStringLiteral("x")), 0);

    LoopbackServer server;
    Socket client;
    client.LineSeparator = QStringLiteral("\r\n");
    Recorder peer;
    peer.attach(server.peer);
    ASSERT_TRUE(connectPair(server, client));

    // Five characters at one byte each plus the two of the separator make 7. In UTF-8 the text
    // alone would already take 7 bytes and the result would be 9.
    EXPECT_EQ(client.SendData(QStringLiteral(u"Grüße"), true), 7);
    EXPECT_EQ(client.SendData(QString()), 2);         // the separator alone
    EXPECT_EQ(client.SendData(QByteArray("raw")), 3); // bytes get no separator
    client.LineSeparator.clear();
    EXPECT_EQ(client.SendData(QString()), 0);
    // The sends add up to 7 + 2 + 3 + 0 = 12 bytes.
    ASSERT_TRUE(waitUntil([&] { return peer.data.size() == 12; }));
    // The literal is split after \xdf because the following "e" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(peer.data,
              QByteArray("Gr\xfc\xdf"
                         "e\r\n\r\nraw"));
    EXPECT_EQ(client.BytesSent, 12);
}

TEST(Socket, SendDataReportsProgressAndAnError)
{
    LoopbackServer server;
    Socket client;
    Recorder rec;
    rec.attach(client);
    ASSERT_TRUE(connectPair(server, client));
    EXPECT_EQ(client.SendData(QByteArray(300, 'a'), true), 300);
    // The first report comes before a byte has gone out, the second when all 300 have.
    EXPECT_EQ(rec.progress, (QList<QPair<qint64, qint64>>{{0, 300}, {300, 300}}));

    // The peer resets the connection: the next send fails before any byte went out.
    const linger reset{1, 0};
    // Linger switched on with a time of 0 makes the close send a reset instead of an orderly end,
    // so the client's next send meets an error.
    setsockopt(server.peer.SocketHandle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    server.peer.Disconnect();
    EXPECT_EQ(client.SendData(QByteArray(300, 'b')), -1);
}

// A peer that stops reading: while the send waits for room the thread keeps handling its events (the
// window answers), and a close from one of them (the cancel) ends the send at once, not after its 5 s. The
// ticks of a timer are counted, never timed: a busy machine spaces them out but keeps them coming.
TEST(Socket, AWaitForAPeerThatTakesNothingKeepsTheEventsGoingAndEndsOnAClose)
{
    // A raw socket takes the place of the server because a Socket would read what arrives, and the
    // send would never have to wait.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The receive buffer is set on the listener before listen, so that the accepted connection
    // inherits it. With small buffers on both ends, 64 MiB cannot be stored on the way and the
    // send has to stall.
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    Socket client;
    client.Connect(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    ASSERT_TRUE(waitUntil([&] { return client.state == SocketConnected; }));
    // The client is already connected, so a connection is waiting in the queue and accept returns
    // without blocking the thread.
    const int peer = ::accept(listener, nullptr, nullptr); // and never reads
    ASSERT_GE(peer, 0);
    setsockopt(client.SocketHandle, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

    // No event loop runs but the send's own: every tick is handled during the wait. The close comes from the
    // 30th tick; a tick after it would be an event handled by a send that went on waiting.
    const int ticksBeforeClose = 30;
    int ticks = 0;
    int ticksAfterClose = 0;
    bool closed = false;
    QTimer timer;
    // closed is set before Disconnect, so a tick handled from then on goes to ticksAfterClose and
    // ticks stays at 30.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (closed) {
            ++ticksAfterClose;
        } else if (++ticks == ticksBeforeClose) {
            closed = true;
            client.Disconnect();
        }
    });
    // On an idle machine 30 ticks of 10 ms take about 300 ms, well inside the send's own 5 s.
    timer.start(10);
    const qint32 sent = client.SendData(QByteArray(64 * 1024 * 1024, 'x'));
    // Taken as soon as the send returns, it tells a send ended by the close from one that gave up
    // earlier.
    const bool closedDuringTheSend = closed;
    timer.stop();
    ::close(peer);
    ::close(listener);

    EXPECT_LT(sent, 0) << "a send cut short by the close is no success";
    EXPECT_EQ(ticks, ticksBeforeClose) << "the events stood still during the wait";
    EXPECT_TRUE(closedDuringTheSend) << "the send gave up before the close";
    EXPECT_EQ(ticksAfterClose, 0) << "the send outlived the close";
}

TEST(Socket, SendFileGoesInBlocksWithProgress)
{
    TempDir dir;
    QByteArray content(12000, Qt::Uninitialized);
    // The pattern repeats every 256 bytes, and 5000 is no multiple of that, so blocks sent in the
    // wrong order or twice would not compare equal.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString path = dir.write(QStringLiteral("f.bin"), content);

    LoopbackServer server;
    Socket client;
    Recorder rec, peer;
    rec.attach(client);
    peer.attach(server.peer);
    ASSERT_TRUE(connectPair(server, client));
    // A missing file gives 0 and reports no progress, as the exact list below also shows.
    EXPECT_EQ(client.SendFile(dir.file(QStringLiteral("missing"))), 0);
    EXPECT_EQ(client.SendFile(path), 12000);
    // 12000 bytes go as 5000 + 5000 + 2000, with a report after each block. Unlike SendData, there
    // is no report at 0.
    EXPECT_EQ(rec.progress, (QList<QPair<qint64, qint64>>{{5000, 12000}, {10000, 12000}, {12000, 12000}}));
    ASSERT_TRUE(waitUntil([&] { return peer.data.size() == 12000; }));
    EXPECT_EQ(peer.data, content);

    rec.progress.clear();
    // An empty file also gives 0, so the result alone does not tell it from a missing one.
    EXPECT_EQ(client.SendFile(dir.write(QStringLiteral("empty"), {})), 0);
    EXPECT_TRUE(rec.progress.isEmpty());
}

TEST(Socket, LocalPortReadsAsSigned16Bit)
{
    LoopbackServer server;
    quint16 port = 0;
    // Only a port above 32767 shows the signed reading, so up to 50 free ports are tried. With
    // 50000 the client reads -15536, while the peer's RemotePort, which is not signed, shows
    // 50000.
    for (int i = 0; i < 50 && port <= 32767; ++i)
        port = freePort();
    ASSERT_GT(port, 32767);
    Socket client;
    // A LocalPort set before the connect fixes the client's own end, which the peer then sees as
    // its RemotePort. After the close it reads 0 again.
    client.LocalPort = port;
    ASSERT_TRUE(connectPair(server, client));
    EXPECT_EQ(client.LocalPort, int(port) - 65536);
    EXPECT_EQ(server.peer.RemotePort, int(port));
    client.Disconnect();
    EXPECT_EQ(client.LocalPort, 0);
}

TEST(Socket, NotificationProcedure)
{
    LoopbackServer server;
    Socket client;
    Recorder rec;
    rec.attach(client);
    ASSERT_TRUE(connectPair(server, client));

    // Handles 0 and 999999 belong to no Socket here. Such notifications are answered with 0 and
    // leave the connected client alone.
    EXPECT_EQ(SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, 0, SocketModule::EventClose), 0);
    EXPECT_EQ(SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, 999999, SocketModule::EventClose), 0);
    EXPECT_EQ(client.state, SocketConnected);

    // A repeated connect notification raises nothing.
    SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, client.SocketHandle, SocketModule::EventConnect);
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Connected")});

    // A connect notification with an error closes the Socket with the Winsock number.
    Socket pending;
    Recorder pendingRec;
    pendingRec.attach(pending);
    pending.timeout = 0;
    // The result of the connect is handled by later events, so the Socket is still connecting when
    // the notification below is passed in by hand.
    pending.Connect(QStringLiteral("127.0.0.1"), server.port());
    // The low word carries the event and the high word the error, hence the shift by 16. The error
    // is passed on as it stands, so 10060 appears in the text.
    SocketModule::SocketWindowProc(
        SocketModule::SocketNotifyMessage, pending.SocketHandle, SocketModule::EventConnect | (10060 << 16));
    EXPECT_EQ(pending.state, SocketClosed);
    EXPECT_EQ(pendingRec.events, QStringList{QStringLiteral("Error 0 Winsock-Error 10060")});
}

TEST(Socket, DatagramsTellTheirSender)
{
    Socket receiver;
    receiver.protocol = 1;
    receiver.Listen();
    ASSERT_EQ(receiver.state, SocketListening);
    Recorder rec;
    rec.attach(receiver);
    const int port = receiver.LocalPort < 0 ? receiver.LocalPort + 65536 : receiver.LocalPort;

    Socket sender;
    // SendDataTo gives 0 for success, not a byte count; the 4 bytes show in BytesSent. The sender
    // needs no connect and stays closed.
    EXPECT_EQ(sender.SendDataTo("ping", QStringLiteral("127.0.0.1"), port), 0);
    EXPECT_EQ(sender.BytesSent, 4);
    EXPECT_EQ(sender.state, SocketClosed);
    ASSERT_TRUE(waitUntil([&] { return rec.data == "ping"; }));
    // The receiver learns the remote address from the datagram itself, so it can be checked only
    // after the data has arrived.
    EXPECT_EQ(receiver.RemoteHost, QStringLiteral("127.0.0.1"));
    EXPECT_GT(receiver.RemotePort, 0);
}

TEST(Socket, PrivateAddressesAndTheChoiceOfMyIP)
{
    struct Case
    {
        const char* address;
        bool isPrivate;
    };
    const Case cases[] = {{"10.0.0.1", true},
                          {"127.0.0.1", true},
                          {"127.1.0.1", false},
                          {"172.15.0.1", false},
                          {"172.16.0.1", true},
                          {"172.31.0.1", true},
                          {"172.32.0.1", false},
                          {"192.168.1.5", true},
                          {"192.169.1.5", false},
                          {"84.1.2.3", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Socket::IsPrivateIP(QString::fromLatin1(c.address)), c.isPrivate) << c.address;

    // A public address wins even when it comes later in the list. If all are private the first is
    // taken, and an empty list gives an empty string.
    EXPECT_EQ(Socket::ChooseMyIP({QStringLiteral("192.168.1.5"), QStringLiteral("84.1.2.3")}),
              QStringLiteral("84.1.2.3"));
    EXPECT_EQ(Socket::ChooseMyIP({QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2")}),
              QStringLiteral("192.168.1.5"));
    EXPECT_EQ(Socket::ChooseMyIP({QStringLiteral("127.0.0.1")}), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Socket::ChooseMyIP({}), QString());

    EXPECT_FALSE(Socket().MyIP().isEmpty()); // at least the loopback address
}

TEST(SocketModule, AddressFunctions)
{
    EXPECT_EQ(SocketModule::ResolveAddress(QString()), -1);
    // As a signed number, the broadcast address is itself -1, so it cannot be told from a failed
    // lookup.
    EXPECT_EQ(SocketModule::ResolveAddress(QStringLiteral("255.255.255.255")), -1);
    // Addresses are kept in network byte order, so the readable 0x0A010203 goes through htonl
    // before it is compared.
    EXPECT_EQ(SocketModule::ResolveAddress(QStringLiteral("10.1.2.3")), qint32(htonl(0x0A010203)));
    EXPECT_EQ(SocketModule::AddressText(qint32(htonl(0x7F000001))), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(SocketModule::HostAddressText(QStringLiteral("127.0.0.1"), 0), QStringLiteral("127.0.0.1"));
    // The second argument is an index into the host's addresses; one past the last gives an empty
    // string.
    EXPECT_EQ(SocketModule::HostAddressText(QStringLiteral("127.0.0.1"), 1), QString());
    EXPECT_EQ(SocketModule::HostAddressText(QString(), 0), QString());
    // The words are signed: 0xFFFF reads as -1, while 0x2774 is 10100 and stays positive.
    EXPECT_EQ(SocketModule::LowWord(qint32(0x2774FFFF)), qint16(-1));
    EXPECT_EQ(SocketModule::HighWord(qint32(0x2774FFFF)), qint16(10100));
    EXPECT_FALSE(SocketModule::LocalHostName().isEmpty());

    struct Case
    {
        int err;
        int winsock;
    };
    for (const auto& c : {Case{ECONNREFUSED, 10061},
                          Case{ETIMEDOUT, 10060},
                          Case{EWOULDBLOCK, 10035},
                          Case{ECONNRESET, 10054},
                          Case{EHOSTUNREACH, 10065},
                          Case{EADDRINUSE, 10048}})
        EXPECT_EQ(SocketModule::WinsockError(c.err), c.winsock) << c.err;
}

// ---- TLS against the standard tools --------------------------------------------------------------------

namespace {

struct TlsFixture : ::testing::Test
{
    TempDir dir;
    QString cert, key;
    PeerProcess server;
    quint16 port = 0;

    void SetUp() override
    {
        ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), cert, key));
        StdLog::OpenLog(dir.file(QStringLiteral("net.log")), 3);
    }
    // Runs before the members are destroyed, so the log is switched away from net.log while its
    // folder still exists.
    void TearDown() override { StdLog::OpenLog(QString(), -1); }

    // openssl s_server answering every line reversed.
    void startServer(const QString& certificate, const QString& privateKey)
    {
        // The lambda gets a candidate port and starts the server on it. s_server prints "ACCEPT"
        // once it is ready for clients, so that text marks a successful start.
        const bool started = startOnFreePort(port, [&](quint16 free) {
            return server.start(QStringLiteral("openssl"),
                                {QStringLiteral("s_server"),
                                 QStringLiteral("-accept"),
                                 QStringLiteral("127.0.0.1:%1").arg(free),
                                 QStringLiteral("-cert"),
                                 certificate,
                                 QStringLiteral("-key"),
                                 privateKey,
                                 QStringLiteral("-rev")},
                                QStringLiteral("ACCEPT"));
        });
        ASSERT_TRUE(started) << server.output().toStdString();
    }
    // Reads the file anew on each call, so it shows what has been logged up to then; a log that
    // cannot be opened reads as empty.
    QString logText() const
    {
        QFile f(dir.file(QStringLiteral("net.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(TlsFixture, ClientTalksToAVerifiedServer)
{
    startServer(cert, key);
    Socket s;
    s.SSLEnable = true;
    // The certificate is self-signed and so serves as its own authority. For the same reason
    // issuer and subject are equal below.
    s.SSLCAFile = cert;
    s.LineSeparator = QStringLiteral("\n");
    Recorder rec;
    rec.attach(s);
    s.Connect(QStringLiteral("127.0.0.1"), port);
    // Checked without a wait: with TLS, Connect has finished the handshake by the time it returns.
    ASSERT_EQ(s.state, SocketConnected) << logText().toStdString();
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("Connected")});
    EXPECT_TRUE(s.SSLTrusted);
    EXPECT_GT(s.SSLHandle, 100);
    EXPECT_FALSE(s.SSLCipher.isEmpty());
    EXPECT_TRUE(s.SSLSubject.contains(QStringLiteral("CN=localhost"))) << s.SSLSubject.toStdString();
    EXPECT_EQ(s.SSLIssuer, s.SSLSubject);
    EXPECT_EQ(s.RemotePort, port);

    // Ten characters and the one-byte separator make 11. The separator also ends the line for
    // s_server, which answers line by line.
    EXPECT_EQ(s.SendData(QStringLiteral("hallo welt")), 11);
    ASSERT_TRUE(waitUntil([&] { return !rec.lines.isEmpty(); })) << server.output().toStdString();
    EXPECT_EQ(rec.lines.first(), QStringLiteral("tlew ollah"));

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("connected to server (pre SSL)")));
    EXPECT_TRUE(log.contains(QStringLiteral("ssl client initialized")));
    EXPECT_TRUE(log.contains(QStringLiteral("connected to server (post SSL)")));
    s.Disconnect();
    EXPECT_EQ(s.SSLHandle, 0);
}

TEST_F(TlsFixture, AnUnverifiedServerIsRefusedUnlessAllowed)
{
    startServer(cert, key);
    Socket s;
    s.SSLEnable = true; // no CA file: the self-signed certificate cannot verify
    Recorder rec;
    rec.attach(s);
    s.Connect(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(s.state, SocketClosed);
    // The refusal raises no signal, not even Error, so a caller has to look at the state; the
    // reason is in the log.
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("ssl client init: ERROR -4")));

    // s_server serves one client after another.
    Socket allowed;
    allowed.SSLEnable = true;
    allowed.SSLAllowUntrusted = true;
    allowed.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_EQ(allowed.state, SocketConnected);
    // Allowing an unverified server lets the connection through but does not mark it as trusted,
    // so the two cases can still be told apart.
    EXPECT_FALSE(allowed.SSLTrusted);
}

TEST_F(TlsFixture, ACertificateForAnotherNameIsRefused)
{
    QString otherCert, otherKey;
    ASSERT_TRUE(
        makeCertificate(dir.path(), QStringLiteral("other"), QStringLiteral("other.example"), otherCert, otherKey));
    startServer(otherCert, otherKey);
    Socket s;
    s.SSLEnable = true;
    // With the certificate itself as authority the chain verifies, which leaves the name as the
    // reason for the refusal.
    s.SSLCAFile = otherCert; // trusted, but not issued for 127.0.0.1
    s.Connect(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(s.state, SocketClosed);
}

TEST_F(TlsFixture, ServerSideAcceptsATlsClient)
{
    Socket listener;
    listener.SSLEnable = true;
    listener.SSLServerCertificate = cert;
    listener.SSLServerKey = key;
    Socket peer;
    // peer has no TLS settings of its own: Accept takes them from the listener, as the handle and
    // cipher checked below show.
    QObject::connect(&listener, &Socket::ConnectionRequest, [&] { peer.Accept(listener); });
    listener.Listen();
    ASSERT_EQ(listener.state, SocketListening);
    const int listenPort = listener.LocalPort < 0 ? listener.LocalPort + 65536 : listener.LocalPort;

    PeerProcess client;
    // By default s_client goes on after a failed verification, so it needs no CA file for the
    // self-signed certificate.
    ASSERT_TRUE(client.start(QStringLiteral("openssl"),
                             {QStringLiteral("s_client"),
                              QStringLiteral("-connect"),
                              QStringLiteral("127.0.0.1:%1").arg(listenPort),
                              QStringLiteral("-quiet")},
                             QString()));
    Recorder rec;
    rec.attach(peer);
    ASSERT_TRUE(waitUntil([&] { return peer.state == SocketConnected; }, 10000));
    EXPECT_GT(peer.SSLHandle, 100);
    EXPECT_FALSE(peer.SSLCipher.isEmpty());
    EXPECT_EQ(peer.RemoteHost, QStringLiteral("127.0.0.1"));

    client.write("from the client\n");
    ASSERT_TRUE(waitUntil([&] { return rec.data.contains("from the client\n"); }));
    EXPECT_EQ(peer.SendData(QByteArray("from the server\n")), 16);
    EXPECT_TRUE(client.waitForOutput("from the server"));
}

TEST_F(TlsFixture, AServerWithoutUsableCertificateClosesTheAcceptedSocket)
{
    Socket listener;
    listener.SSLEnable = true;
    // The missing file does not keep the listener from offering the connection; it shows when that
    // connection is accepted.
    listener.SSLServerCertificate = dir.file(QStringLiteral("missing.crt"));
    listener.SSLServerKey = key;
    Socket peer;
    // peer starts out closed, so its state proves nothing unless the request is known to have
    // come.
    bool asked = false;
    QObject::connect(&listener, &Socket::ConnectionRequest, [&] {
        asked = true;
        peer.Accept(listener);
    });
    listener.Listen();
    const int listenPort = listener.LocalPort < 0 ? listener.LocalPort + 65536 : listener.LocalPort;
    Socket client;
    client.timeout = 0;
    client.Connect(QStringLiteral("127.0.0.1"), listenPort);
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    EXPECT_EQ(peer.state, SocketClosed);
    EXPECT_EQ(peer.SocketHandle, 0);
}
