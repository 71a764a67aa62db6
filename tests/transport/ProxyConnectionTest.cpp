/*
 * Runs ProxyConnection, alone or beneath an FtpClient, against proxies on the loopback address and
 * checks what the caller sees afterwards. Most tests use a scripted proxy living in the test's own
 * thread: its answer is set first, listen() gives the port, and Connect then sends the request and
 * reads the scripted bytes. The proxy gets its turn only while that thread handles events, so
 * nothing happens on its side between calls. The last two tests send real FTP transfers through
 * tinyproxy to an FTP peer.
 */
#include "FtpTestSupport.h"
#include "HttpPeers.h"
#include "NetTestSupport.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "support/TempDir.h"
#include "transport/FtpClient.h"
#include "transport/ProxyConnection.h"
#include "transport/Socket.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A proxy that reads one request and answers with the given pieces, one write each, 20 ms apart; then
// closes when asked.
class ScriptedProxy
{
public:
    // Everything received so far, joined over all reads, so a test can compare the exact bytes, or
    // find it empty when nothing was sent.
    QByteArray request;
    // Left empty with closeAfter false, the proxy takes the request and stays silent with the
    // connection open.
    QList<QByteArray> answer;
    bool closeAfter = false;

    // No port is given, so the system picks a free one. Answer and closeAfter are read only once a
    // request is complete, but a test has no chance to set them while Connect runs.
    quint16 listen()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, peer_, [this] {
                request += peer_->readAll();
                // The request may arrive in parts, so the blank line is looked for in the joined
                // bytes. The flag keeps later data from starting a second round of answers.
                if (request.contains("\r\n\r\n") && !answering_) {
                    answering_ = true;
                    sendNext(0);
                }
            });
        });
        return server_.serverPort();
    }

private:
    // Each step arranges the next by timer: four pieces go out at about 0, 20, 40 and 60 ms, and
    // the call with i = 4 finds none left. The flush hands each piece over before the next is
    // written, so the client can meet a line cut in two. With the server as the timer's context, a
    // pending step is dropped when the proxy is destroyed.
    void sendNext(qsizetype i)
    {
        if (i < answer.size()) {
            peer_->write(answer[i]);
            peer_->flush();
            QTimer::singleShot(20, &server_, [this, i] { sendNext(i + 1); });
        } else if (closeAfter) {
            peer_->disconnectFromHost();
        }
    }

    QTcpServer server_;
    // Owned by the server, which deletes it as its child; null until a client has connected.
    QTcpSocket* peer_ = nullptr;
    bool answering_ = false;
};

struct AnswerCase
{
    const char* what;
    QList<QByteArray> answer;
    bool closeAfter;
    const char* lastError;
    // Stays 0 both for an open tunnel and for no answer at all, so only an empty LastError tells
    // success.
    qint16 returnvalue;
    // Empty once the tunnel is open; after a failure it holds the lines received, each with its
    // CRLF but without the closing blank line.
    const char* header;
};

TEST(ProxyConnection, AnswersOfTheProxy)
{
    const AnswerCase cases[] = {
        {"open", {"HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n"}, false, "", 0, ""},
        {"split over reads, LF only", {"HTTP/1.0 2", "00 OK\n", "Via: a\n", "\n"}, false, "", 0, ""},
        {"refused",
         {"HTTP/1.0 407 Proxy Authentication Required\r\n", "Proxy-Authenticate: Basic\r\n\r\n"},
         false,
         "Proxy-Fehler 407: Proxy Authentication Required",
         407,
         "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n"},
        {"closed without an answer", {}, true, "Proxy-Fehler 0: ", 0, ""},
        {"closed after a good status line",
         {"HTTP/1.1 200 OK\r\n"},
         true,
         "Verbindung mit Proxy abgebrochen",
         200,
         "HTTP/1.1 200 OK\r\n"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProxy proxy;
        proxy.answer = c.answer;
        proxy.closeAfter = c.closeAfter;
        const quint16 port = proxy.listen();
        Socket socket;
        ProxyConnection tunnel(socket);
        tunnel.Connect(QStringLiteral("ftp.example"), 21, QStringLiteral("127.0.0.1:") + QString::number(port));
        EXPECT_EQ(tunnel.LastError, QString::fromUtf8(c.lastError));
        EXPECT_EQ(tunnel.Returnvalue, c.returnvalue);
        EXPECT_EQ(tunnel.header, QString::fromUtf8(c.header));
        // The same request is expected in every case, even when the proxy closes without a word,
        // because it does so only after reading the blank line.
        EXPECT_EQ(proxy.request, "CONNECT ftp.example:21 HTTP/1.0\r\n\r\n");
        if (tunnel.LastError.isEmpty()) {
            EXPECT_EQ(socket.state, SocketConnected);
        }
    }
}

// An answer without end is cut off at its bound, not when memory or the wait runs out.
TEST(ProxyConnection, AnAnswerPastItsBoundIsNoAnswer)
{
    // Neither answer has a blank line: the first is a single line of 20013 bytes, the second
    // carries 20000 lines of 20 bytes, 400000 in all. The proxy does not close either, so only the
    // size bound or the time limit can end the wait.
    const struct
    {
        const char* what;
        QByteArray answer;
    } cases[] = {
        {"a line without end", "HTTP/1.0 200 " + QByteArray(20000, 'a')},
        {"header lines without end", "HTTP/1.0 200 OK\r\n" + QByteArray("X-Again: and again\r\n").repeated(20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProxy proxy;
        proxy.answer = {c.answer};
        const quint16 port = proxy.listen();
        Socket socket;
        ProxyConnection tunnel(socket);
        // Ended by the size, well before the time limit, however busy the machine.
        tunnel.AnswerTimeoutMs = 120000;
        QElapsedTimer clock;
        clock.start();
        tunnel.Connect(QStringLiteral("ftp.example"), 21, QStringLiteral("127.0.0.1:") + QString::number(port));
        // Half the time limit, so a Connect that merely timed out fails here.
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(tunnel.LastError, QStringLiteral("Proxy-Fehler 0: Antwort des Proxys zu groß"));
        // The header may pass its own bound by no more than one line.
        EXPECT_LE(tunnel.header.size(), tunnel.MaxAnswerHeader + tunnel.MaxAnswerLine);
        EXPECT_NE(socket.state, SocketConnected);
    }
}

// Silence ends with the same text as a connection closed without an answer.
TEST(ProxyConnection, ProxyThatNeverAnswersFailsAfterTheLimit)
{
    ScriptedProxy proxy;
    const quint16 port = proxy.listen();
    Socket socket;
    ProxyConnection tunnel(socket);
    tunnel.AnswerTimeoutMs = 300;
    tunnel.Connect(QStringLiteral("ftp.example"), 21, QStringLiteral("127.0.0.1:") + QString::number(port));
    EXPECT_EQ(tunnel.LastError, QStringLiteral("Proxy-Fehler 0: "));
}

TEST(ProxyConnection, UnreachableProxy)
{
    Socket socket;
    ProxyConnection tunnel(socket);
    const ClosedPort closed;
    tunnel.Connect(QStringLiteral("ftp.example"), 21, QStringLiteral("127.0.0.1:") + QString::number(closed.port()));
    EXPECT_EQ(tunnel.LastError, QStringLiteral("Verbindung mit Proxy nicht möglich"));
}

// The proxy's answer and the target's greeting come in one write, so the greeting may already be
// read when the tunnel opens; it must be passed on, not lost.
TEST(ProxyConnection, WhatTheTargetSaysRightAfterTheAnswerReachesTheCaller)
{
    ScriptedProxy proxy;
    proxy.answer = {"HTTP/1.0 200 OK\r\n\r\n220 FTP ready\r\n"};
    const quint16 port = proxy.listen();
    Socket socket;
    // The caller's separator must hold again after Connect. The greeting is split by it, which is
    // why the expected line keeps its "\r".
    socket.LineSeparator = QStringLiteral("\n");
    QStringList lines;
    // Connected before Connect, since the greeting is expected to have arrived by the time it
    // returns. The proxy's own lines must not show up here.
    QObject::connect(
        &socket, &Socket::LineDataArrival, [&](const QString& line, const QString&) { lines.append(line); });
    ProxyConnection tunnel(socket);
    tunnel.Connect(QStringLiteral("ftp.example"), 21, QStringLiteral("127.0.0.1:") + QString::number(port));
    EXPECT_EQ(tunnel.LastError, QString());
    EXPECT_EQ(socket.LineSeparator, QStringLiteral("\n"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("220 FTP ready\r")});
}

TEST(ProxyConnection, CredentialsGoToTheProxyButNeverToTheLog)
{
    TempDir dir;
    StdLog::OpenLog(dir.file(QStringLiteral("net.log")), 3);
    ScriptedProxy proxy;
    proxy.answer = {"HTTP/1.0 200 OK\r\n\r\n"};
    const quint16 port = proxy.listen();
    Socket socket;
    ProxyConnection tunnel(socket);
    const QString credentials = QStringLiteral("anna:") + StdHttp::ScramblePassword(QStringLiteral("geheim")) +
                                QStringLiteral("@127.0.0.1:") + QString::number(port);
    tunnel.Connect(QStringLiteral("ftp.example"), 2121, credentials);
    StdLog::OpenLog(QString(), -1);
    EXPECT_EQ(tunnel.LastError, QString());
    EXPECT_EQ(proxy.request,
              "CONNECT ftp.example:2121 HTTP/1.0\r\n"
              "Proxy-Authorization: Basic " +
                  QByteArray("anna:geheim").toBase64() + "\r\n\r\n");
    const QByteArray log = dir.read(QStringLiteral("net.log"));
    // Shows that the log was really written; without this the checks for absent text would pass on
    // an empty file.
    EXPECT_TRUE(log.contains("CONNECT ftp.example:2121 HTTP/1.0"));
    // Base64 is readable by anyone, so the encoded form counts as the password too.
    EXPECT_FALSE(log.contains(QByteArray("anna:geheim").toBase64()));
    EXPECT_FALSE(log.contains("geheim"));
    EXPECT_FALSE(log.contains("Authorization"));
}

TEST(ProxyConnection, LineBreakInTheTargetNeverReachesTheProxy)
{
    ScriptedProxy proxy;
    const quint16 port = proxy.listen();
    Socket socket;
    ProxyConnection tunnel(socket);
    tunnel.Connect(QStringLiteral("ftp.example:21 HTTP/1.0\r\nX-Evil: 1\r\n"),
                   21,
                   QStringLiteral("127.0.0.1:") + QString::number(port));
    EXPECT_FALSE(tunnel.LastError.isEmpty());
    // Gives bytes wrongly sent the time to arrive; without handling events the request would be
    // empty in any case.
    SocketModule::PumpMessage(50);
    EXPECT_TRUE(proxy.request.isEmpty());
}

class FtpThroughProxy : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without its server.
    void SetUp() override { ASSERT_TRUE(ftp.start(dir.file(QStringLiteral("served")))) << ftp.output().toStdString(); }
    TempDir dir;
    FtpPeer ftp;
};

TEST_F(FtpThroughProxy, ExchangeThroughTinyproxy)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start(dir.path())) << proxy.error.toStdString();
    FtpClient client;
    client.Port = ftp.port;
    client.Proxy = QStringLiteral("127.0.0.1:") + QString::number(proxy.port());
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password))
        << client.LastError.toStdString();
    ASSERT_TRUE(client.PutFile(dir.write(QStringLiteral("up.txt"), "through the tunnel"), QStringLiteral("/up.txt")))
        << client.LastError.toStdString();
    // Read from the served folder itself, so the upload is proven without relying on the client's
    // own download.
    EXPECT_EQ(dir.read(QStringLiteral("served/up.txt")), "through the tunnel");
    EXPECT_TRUE(client.Dir().contains(QStringLiteral("up.txt")));
    ASSERT_TRUE(client.GetFile(QStringLiteral("/up.txt"), dir.file(QStringLiteral("down.txt"))));
    EXPECT_EQ(dir.read(QStringLiteral("down.txt")), "through the tunnel");
    client.Disconnect();
}

TEST_F(FtpThroughProxy, ProxyLoginIsCheckedByTinyproxy)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start(dir.path(), QStringLiteral("anna"), QStringLiteral("geheim"))) << proxy.error.toStdString();
    const QString at = QStringLiteral("@127.0.0.1:") + QString::number(proxy.port());
    FtpClient client;
    client.Port = ftp.port;

    client.Proxy = QStringLiteral("anna:falsch") + at;
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password));
    // tinyproxy refuses with 401 or 407, by version.
    EXPECT_TRUE(client.LastError.startsWith(QStringLiteral("Proxy-Fehler 40"))) << client.LastError.toStdString();

    // Only the proxy login changes between the attempts, so the refusal came from the proxy. The
    // same client must be able to connect after it.
    client.Proxy = QStringLiteral("anna:") + StdHttp::ScramblePassword(QStringLiteral("geheim")) + at;
    EXPECT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password))
        << client.LastError.toStdString();
    EXPECT_TRUE(client.PutFile(dir.write(QStringLiteral("a.txt"), "a"), QStringLiteral("/a.txt")))
        << client.LastError.toStdString();
    client.Disconnect();
}

} // namespace
