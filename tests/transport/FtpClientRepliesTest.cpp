// The FTP client against a scripted control peer: login outcomes, the reply parser, waits, refused names.
#include "NetTestSupport.h"
#include "base/StdRes.h"
#include "support/TempDir.h"
#include "transport/FtpClient.h"

#include <QFileInfo>
#include <QHash>

#include <functional>
#include <gtest/gtest.h>

namespace {

// A control peer on 127.0.0.1 that answers each command word with the lines given for it (no lines: no
// answer at all) and records every command line it receives.
class ScriptedFtpServer
{
public:
    // The handlers are connected before Listen, so no early connection is missed. They capture
    // this, so the object must stay where it was built while its sockets live.
    ScriptedFtpServer()
    {
        // Received data is split at the line feed alone. A command sent with CR LF therefore
        // arrives with its CR, which is cut off below, and a line feed smuggled into a name would
        // show up as a separate command.
        peer.LineSeparator = QStringLiteral("\n");
        QObject::connect(&listener, &Socket::ConnectionRequest, [this] {
            // The greeting is read when the client arrives, not when the server is built, so a
            // test may replace it any time before it connects.
            peer.Accept(listener);
            sendLines(greeting);
        });
        QObject::connect(&peer, &Socket::LineDataArrival, [this](const QString& line, const QString&) {
            QString command = line;
            if (command.endsWith(QLatin1Char('\r')))
                command.chop(1);
            // Recorded before the answer is chosen, so commands that get no answer are counted as
            // well.
            received << command;
            // The first word in capitals is the key: "RNFR /a" looks up "RNFR". A handler wins
            // over a fixed reply, and a word found in neither gets an empty list, which means
            // silence. A test must script each further command it expects to be answered.
            const QString word = command.section(QLatin1Char(' '), 0, 0).toUpper();
            if (handlers.contains(word))
                handlers.value(word)(command);
            else
                sendLines(replies.value(word));
        });
        // Port 0 lets the system choose a free port. The real number is known only after Listen,
        // so it is read back afterwards.
        listener.LocalPort = 0;
        listener.Listen();
        port = quint16(listener.LocalPort);
    }

    // An empty list sends nothing. Latin-1 has the same bytes as Windows-1252 for the umlauts used
    // in these tests.
    void sendLines(const QStringList& lines)
    {
        for (const QString& line : lines)
            peer.SendData(line.toLatin1() + "\r\n");
    }

    Socket listener;
    Socket peer;
    quint16 port = 0;
    QStringList greeting = {QStringLiteral("220 bereit")};
    // A server of the old kind: FEAT unknown, so the connection stays in Windows-1252.
    QHash<QString, QStringList> replies = {
        {QStringLiteral("FEAT"), {QStringLiteral("500 FEAT nicht bekannt")}},
        {QStringLiteral("USER"), {QStringLiteral("331 Passwort bitte")}},
        {QStringLiteral("PASS"), {QStringLiteral("230 angemeldet")}},
        {QStringLiteral("TYPE"), {QStringLiteral("200 ok")}},
        {QStringLiteral("QUIT"), {QStringLiteral("221 tschüss")}},
    };
    // Code to run in place of fixed lines, for commands whose answer needs an action such as
    // opening a data connection. It gets the whole command line without its line end.
    QHash<QString, std::function<void(const QString&)>> handlers;
    QStringList received;
};

// One scripted server and one client, not yet connected: a test first changes the script and then
// calls login(). No thread is started here, so the peer answers from its signal handlers while a
// call of the client is waiting.
struct FtpReplies : ::testing::Test
{
    ScriptedFtpServer server;
    FtpClient client;
    QStringList trace;
    int closedEvents = 0;

    void SetUp() override
    {
        client.Port = server.port;
        // A scripted reply comes at once; a limit only a busy machine could reach. A test of silence sets its own.
        client.ReplyTimeoutMs = 30000;
        QObject::connect(&client, &FtpClient::Trace, [this](const QString& line) { trace << line; });
        QObject::connect(&client, &FtpClient::Closed, [this] { ++closedEvents; });
    }

    bool login()
    {
        return client.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("hans"), QStringLiteral("geheim"));
    }

    // Lets the peer read what the client sent last.
    void settle()
    {
        // The condition never comes true, so the wait runs its full time while events are handled.
        // Checks that a command was not sent need this, or they would look before it could arrive.
        waitUntil([] { return false; }, 100);
    }
};

} // namespace

TEST_F(FtpReplies, MultiLineGreetingIsOneReplyAndThePasswordNeverShows)
{
    // A reply opened with "220-" ends only at a line that has the same code followed by a blank.
    // The indented 230 and the 230 with another code belong to the text. Were either taken for the
    // end, the rest would answer FEAT and each later answer would be one command late.
    server.greeting = {QStringLiteral("220-Willkommen"),
                       QStringLiteral("220-zweite Zeile"),
                       QStringLiteral(" 230 eingerückt"),
                       QStringLiteral("230 anderer Code beendet nichts"),
                       QStringLiteral("220 Bereit")};
    ASSERT_TRUE(login()) << client.LastError.toStdString();
    EXPECT_EQ(server.received,
              (QStringList{QStringLiteral("FEAT"), QStringLiteral("USER hans"), QStringLiteral("PASS geheim")}));
    // The trace shows that PASS was sent, but with asterisks; the next check searches the whole
    // trace for the real password.
    EXPECT_TRUE(trace.contains(QStringLiteral("< PASS ********")));
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(QStringLiteral("geheim")));

    // Nothing of the greeting was left over to answer a later command.
    server.replies[QStringLiteral("DELE")] = {QStringLiteral("250 gelöscht")};
    EXPECT_TRUE(client.Delete(QStringLiteral("/a")));
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(QStringLiteral("#? ")));
}

TEST_F(FtpReplies, OnlyAPositiveAnswerIsALogin)
{
    struct Case
    {
        QStringList greeting, user, pass;
        bool loggedIn;
        int errorText; // 0 = not checked
        // The number of command lines the peer must have received, FEAT included. It shows where
        // the login stopped: 2 is after USER, 3 after PASS.
        int commands;
    };
    // No lines means no answer. In the PASS column it also stands for a command that must not be
    // sent at all, which the command count tells apart.
    const QStringList silent;
    // USER answered with 230 is a login without PASS, so two commands are enough. After PASS, 202
    // counts as success but 332, a request for more, does not. The 421 greeting ends the attempt
    // before any command, hence 0.
    const Case cases[] = {
        // FEAT is the first command after the greeting.
        {{QStringLiteral("220 ok")}, {QStringLiteral("230 ohne Passwort")}, silent, true, 0, 2},
        {{QStringLiteral("220 ok")}, {QStringLiteral("530 unbekannt")}, silent, false, 4001, 2},
        {{QStringLiteral("220 ok")}, {QStringLiteral("331 pw")}, {QStringLiteral("530 falsch")}, false, 4001, 3},
        {{QStringLiteral("220 ok")}, {QStringLiteral("331 pw")}, {QStringLiteral("202 schon gut")}, true, 0, 3},
        {{QStringLiteral("220 ok")}, {QStringLiteral("331 pw")}, {QStringLiteral("332 Konto?")}, false, 4001, 3},
        {{QStringLiteral("220 ok")}, {QStringLiteral("331 pw")}, silent, false, 4025, 3},
        {{QStringLiteral("220 ok")}, silent, silent, false, 4025, 2},
        {{QStringLiteral("421 voll")}, silent, silent, false, 4025, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new server and a new client instead of those of the fixture, so a
        // refused or timed-out login cannot colour the next case.
        ScriptedFtpServer peer;
        peer.greeting = c.greeting;
        peer.replies[QStringLiteral("USER")] = c.user;
        peer.replies[QStringLiteral("PASS")] = c.pass;
        FtpClient ftp;
        ftp.Port = peer.port;
        // Only silence runs into the limit: a reply before it comes in time however busy the machine.
        ftp.ReplyTimeoutMs = c.errorText == 4025 ? 2000 : 30000;
        const bool result = ftp.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("hans"), QStringLiteral("geheim"));
        // Gives a command sent last the time to arrive before the count is checked.
        waitUntil([] { return false; }, 50);
        const QString what = c.user.join(QLatin1Char('|')) + QLatin1Char('/') + c.pass.join(QLatin1Char('|'));
        EXPECT_EQ(result, c.loggedIn) << what.toStdString();
        if (c.errorText) {
            EXPECT_EQ(ftp.LastError, StdRes::GetText(qint16(c.errorText))) << what.toStdString();
        }
        EXPECT_EQ(peer.received.size(), c.commands) << what.toStdString();
    }
}

TEST_F(FtpReplies, ReplyLinesAndTheirClass)
{
    ASSERT_TRUE(login());
    struct Case
    {
        QStringList lines;
        bool result;
        QString lastError;
    };
    // The code of the closing line decides: 2xx is success, 4xx and 5xx are failures. LastError
    // takes the text after the code even on success, so "250 gelöscht" leaves "gelöscht". Lines
    // without a three-digit code, such as "25 zu kurz", are passed over, and a code inside a block
    // has no effect: "550 innen" between "250-erste" and "250 Ende" is still a success.
    const Case cases[] = {
        {{QStringLiteral("250 gelöscht")}, true, QStringLiteral("gelöscht")},
        {{QStringLiteral("250")}, true, QString()},
        {{QStringLiteral("Zeile ohne Code"), QStringLiteral("250 danach")}, true, QStringLiteral("danach")},
        {{QStringLiteral("25 zu kurz"), QStringLiteral("250 richtig")}, true, QStringLiteral("richtig")},
        {{QStringLiteral("250-erste"), QStringLiteral("550 innen"), QStringLiteral("250 Ende")},
         true,
         QStringLiteral("Ende")},
        {{QStringLiteral("550-erste"), QStringLiteral("250 innen"), QStringLiteral("550 nein")},
         false,
         QStringLiteral("nein")},
        {{QStringLiteral("550 Datei fehlt")}, false, QStringLiteral("Datei fehlt")},
        {{QStringLiteral("450 später")}, false, QStringLiteral("später")},
    };
    // The cases share one connection on purpose: a line left unread by one case would be taken as
    // the answer in the next.
    for (const Case& c : cases) {
        server.replies[QStringLiteral("DELE")] = c.lines;
        EXPECT_EQ(client.Delete(QStringLiteral("/x")), c.result) << c.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(client.LastError, c.lastError) << c.lines.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(FtpReplies, CurrentFolderFromTheQuotedReply)
{
    ASSERT_TRUE(login());
    // The path is what stands between the quotes, and a doubled quote inside it means one: "/a""b"
    // is read as /a"b. The text after the closing quote is ignored.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("257 \"/Daten/ä\" ist der aktuelle Ordner"), QStringLiteral("/Daten/ä")},
        {QStringLiteral("257 \"/a\"\"b\" ist aktuell"), QStringLiteral("/a\"b")},
        {QStringLiteral("257 \"/\" is the current directory."), QStringLiteral("/")},
        {QStringLiteral("550 kein Ordner"), QString()},
    };
    for (const auto& [reply, path] : cases) {
        server.replies[QStringLiteral("PWD")] = {reply};
        EXPECT_EQ(client.CurDir(), path) << reply.toStdString();
    }
    // Holds because the refused reply is the last case of the table.
    EXPECT_EQ(client.LastError, QStringLiteral("kein Ordner"));
}

TEST_F(FtpReplies, RenameStopsWhenTheSourceIsRefused)
{
    ASSERT_TRUE(login());
    // Rename is two commands, RNFR and then RNTO. RNTO is scripted to succeed, so a client that
    // went on after the refusal would return true and leave a second line in the record.
    server.replies[QStringLiteral("RNFR")] = {QStringLiteral("550 fehlt")};
    server.replies[QStringLiteral("RNTO")] = {QStringLiteral("250 ok")};
    server.received.clear();
    EXPECT_FALSE(client.Rename(QStringLiteral("/a"), QStringLiteral("/b")));
    settle();
    EXPECT_EQ(server.received, QStringList{QStringLiteral("RNFR /a")});

    server.replies[QStringLiteral("RNFR")] = {QStringLiteral("350 weiter")};
    EXPECT_TRUE(client.Rename(QStringLiteral("/a"), QStringLiteral("/b")));
}

TEST_F(FtpReplies, AMissingReplyFailsAndEndsTheConnection)
{
    ASSERT_TRUE(login());
    // Shortened only after the login, so the silence costs two seconds and the login keeps its
    // generous limit.
    client.ReplyTimeoutMs = 2000;
    server.replies[QStringLiteral("MKD")] = {};
    EXPECT_FALSE(client.MkDir(QStringLiteral("/neu")));
    EXPECT_EQ(client.LastError, QStringLiteral("TimeOut"));
    // The client itself closes the connection after the time-out, and reports it once.
    EXPECT_EQ(closedEvents, 1);
    // A late reply can no longer be taken for the answer to the next command.
    server.sendLines({QStringLiteral("257 zu spät")});
    server.replies[QStringLiteral("DELE")] = {QStringLiteral("250 ok")};
    EXPECT_FALSE(client.Delete(QStringLiteral("/a")));
}

TEST_F(FtpReplies, ALineBreakInANameNeverStartsACommand)
{
    ASSERT_TRUE(login());
    server.replies[QStringLiteral("DELE")] = {QStringLiteral("250 ok")};
    server.replies[QStringLiteral("MKD")] = {QStringLiteral("257 ok")};
    server.replies[QStringLiteral("RNFR")] = {QStringLiteral("350 ok")};
    server.replies[QStringLiteral("RNTO")] = {QStringLiteral("250 ok")};
    // Drops the login commands, so an empty record later proves that nothing at all was sent.
    server.received.clear();
    // The names below cover CR LF, a lone LF and a lone CR. DELE, MKD, RNFR and RNTO are scripted
    // to succeed, so false from Delete, MkDir and Rename shows that the client refused them
    // itself.
    const QString hostile = QStringLiteral("a.txt\r\nDELE /index.dat");
    EXPECT_FALSE(client.Delete(hostile));
    EXPECT_FALSE(client.MkDir(QStringLiteral("x\ny")));
    // The bad name is the second one. It has to be found before RNFR goes out, or the server would
    // be left waiting for RNTO.
    EXPECT_FALSE(client.Rename(QStringLiteral("/a"), QStringLiteral("/b\rRMD /")));
    EXPECT_FALSE(client.Rename(QStringLiteral("/a\n"), QStringLiteral("/b")));
    EXPECT_FALSE(client.Exists(QStringLiteral("x\ny")));
    EXPECT_FALSE(client.GetFile(QStringLiteral("a\r\nDELE b"), QStringLiteral("/tmp/never-written")));
    settle();
    EXPECT_TRUE(server.received.isEmpty()) << server.received.join(QLatin1Char('|')).toStdString();
    // The connection is still good.
    EXPECT_TRUE(client.Delete(QStringLiteral("/a")));
}

TEST_F(FtpReplies, CancelBetweenOperationsHasNoEffectOnTheNext)
{
    ASSERT_TRUE(login());
    server.replies[QStringLiteral("DELE")] = {QStringLiteral("250 ok")};
    // Set while nothing is running. The next operation must neither stop because of it nor leave
    // it set.
    client.setCancel(true);
    EXPECT_TRUE(client.Delete(QStringLiteral("/a")));
    EXPECT_FALSE(client.Cancel());
}

TEST_F(FtpReplies, NoPassiveMarkerMakesTheFirstDataConnectionActive)
{
    server.replies[QStringLiteral("PORT")] = {QStringLiteral("200 ok")};
    server.replies[QStringLiteral("LIST")] = {QStringLiteral("425 keine Verbindung")};
    // The marker is appended to the host name and must be cut off before connecting. LIST is
    // answered with 425, so the listing comes back empty; the test is only about the command sent
    // before it.
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1#nopasv"), QStringLiteral("hans"), QStringLiteral("geheim")));
    EXPECT_EQ(client.Dir(), QString());
    settle();
    EXPECT_FALSE(server.received.contains(QStringLiteral("PASV")));
    // PORT carries the four address numbers and then the port as two more, all separated by
    // commas. Only the address is compared because the port differs from run to run.
    EXPECT_TRUE(server.received.filter(QStringLiteral("PORT 127,0,0,1,")).size() == 1)
        << server.received.join(QLatin1Char('|')).toStdString();
}

namespace {

// A data peer for one RETR over a passive connection: PASV names the host given and the data peer's port,
// RETR is answered with the 150 given, the bytes go and the connection ends, then "226".
struct PassiveRetr
{
    // The RETR handler captures this and stays in the server after the object is gone, so no RETR
    // may follow unless a newer PassiveRetr has replaced the handler.
    PassiveRetr(ScriptedFtpServer& server, const QString& host, const QString& opening, const QByteArray& bytes)
    {
        listener.LocalPort = 0;
        listener.Listen();
        const int port = quint16(listener.LocalPort);
        QObject::connect(&listener, &Socket::ConnectionRequest, [this] { data.Accept(listener); });
        server.handlers[QStringLiteral("PASV")] = [&server, host, port](const QString&) {
            // The port goes out as two numbers, high part first: 50000 becomes 195,80, since 195 *
            // 256 + 80 = 50000.
            server.sendLines(
                {QStringLiteral("227 Entering Passive Mode (%1,%2,%3).").arg(host).arg(port / 256).arg(port % 256)});
        };
        server.handlers[QStringLiteral("RETR")] = [this, &server, opening, bytes](const QString&) {
            server.sendLines({opening});
            // The client's data connection may not be accepted yet when RETR arrives. Bytes sent
            // before that would go nowhere.
            waitUntil([this] { return data.state == SocketConnected; });
            data.SendData(bytes);
            // Closing the data connection marks the end of the file; the 226 follows on the
            // control connection.
            data.Disconnect();
            server.sendLines({QStringLiteral("226 fertig")});
        };
        this->port = port;
    }

    Socket listener;
    Socket data;
    int port = 0;
};

} // namespace

// The passive reply names a host that is not the server; the data still comes from the server we talk to,
// and the size announced in the "150" reply is the progress total.
TEST_F(FtpReplies, PassiveDataComesFromTheControlPeerWithTheAnnouncedTotal)
{
    PassiveRetr peer(server,
                     QStringLiteral("10,255,255,1"),
                     QStringLiteral("150 Opening data connection (11 bytes)"),
                     QByteArrayLiteral("Hallo Welt!"));
    ASSERT_TRUE(login());
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&client, &FtpClient::Progress, [&](qint32 b, qint32 t) { progress.append({b, t}); });
    EXPECT_EQ(client.GetDocument(QStringLiteral("/gruss.txt")), QStringLiteral("Hallo Welt!"));
    EXPECT_EQ(client.LastError, QString());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(11), qint64(11)));
    // The address is that of the control connection and only the port is taken from the 227 reply.
    // A client that believed the reply would try 10.255.255.1.
    EXPECT_TRUE(trace.contains(QStringLiteral("# connect 127.0.0.1:%1").arg(peer.port)));
}

// The size the "150" reply announces is read in full: a file of 4 GiB and more whose data connection ends
// after a few bytes is cut short, however its size looks in 32 bits.
TEST_F(FtpReplies, AnAnnouncedSizeBeyond4GiBIsReadInFull)
{
    struct Case
    {
        qint64 announced;
        bool whole;
    };
    // 4294967296 + 11 cut to 32 bits is 11, exactly the number of bytes that arrive, so a size
    // read too narrowly would make the broken transfer look whole. 5368709120 cut the same way is
    // 1073741824, a plausible but wrong total.
    const Case cases[] = {{11, true}, {4294967296 + 11, false}, {5368709120, false}};
    ASSERT_TRUE(login());
    for (const Case& c : cases) {
        PassiveRetr peer(server,
                         QStringLiteral("127,0,0,1"),
                         QStringLiteral("150 Opening BINARY data connection (%1 bytes)").arg(c.announced),
                         QByteArrayLiteral("Hallo Welt!"));
        QList<QPair<qint64, qint64>> progress;
        // The client outlives the pass but the progress list does not, so the handler is removed
        // before the list goes out of scope.
        const QMetaObject::Connection watching =
            QObject::connect(&client, &FtpClient::Progress, [&](qint64 b, qint64 t) {
                progress.append({b, t});
            });
        TempDir dir;
        EXPECT_EQ(client.GetFile(QStringLiteral("/gross.img"), dir.file("gross.img")), c.whole) << c.announced;
        QObject::disconnect(watching);
        ASSERT_FALSE(progress.isEmpty()) << c.announced;
        EXPECT_EQ(progress.last().second, c.announced);
        if (!c.whole) {
            EXPECT_TRUE(client.LastError.contains(QStringLiteral("(11 / %1)").arg(c.announced)))
                << client.LastError.toStdString();
            // A download cut short must not leave a partial file that could pass for the real one.
            EXPECT_FALSE(QFileInfo::exists(dir.file("gross.img")));
        }
    }
}
