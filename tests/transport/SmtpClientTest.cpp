/*
 * Drives SmtpClient through whole mail sessions on the loopback address and checks what reaches
 * the other side. The SmtpPeer tests talk to a separate Python process, so a mail is judged by the
 * file that process stores, while the Trace signal shows which commands and replies passed.
 * Replies that a proper server would not give come from ScriptedServer, an in-process listener
 * with a reply function per test, or from EndlessMailServer. A session runs in a fixed order:
 * start the server, set the client's fields, Connect, send, Disconnect. Only then is the mail
 * folder read, after a wait, because the files appear in another process. Failures are read from
 * LastError.
 */
#include "transport/SmtpClient.h"
#include "MailServer.h"
#include "NetTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// aiosmtpd on a free port, writing every mail it accepts into a folder.
struct SmtpPeer : ::testing::Test
{
    // Declared before the server, so it is destroyed after it: members go in reverse order, and
    // the folder outlives the process object that was told to write there.
    TempDir dir;
    PeerProcess server;
    quint16 port = 0;
    QString cert, key;
    // Holds commands as "> ..." and replies as "< ...", the form the assertions search for. It is
    // declared before the client, so it still exists while the client is being destroyed.
    QStringList trace;
    SmtpClient client;

    void SetUp() override
    {
        QDir().mkpath(dir.file(QStringLiteral("mail")));
        QObject::connect(&client, &SmtpClient::Trace, [this](const QString& line) { trace << line; });
        // The display name is deliberate: the From header must keep the whole value, while MAIL
        // FROM takes only the address in the angle brackets and EHLO only the domain after the
        // "@".
        client.From = QStringLiteral("Sync Bericht <sync@example.org>");
        client.ReplyTimeoutMs = 10000;
    }

    // Starts the server with the common arguments plus the extra ones and leaves its port in the
    // port member. The lambda gets one candidate port and returns whether the server came up with
    // it. ASSERT_TRUE needs a function returning void, and a failure there leaves only this
    // function, not the test that called it.
    void start(const QStringList& extra = {})
    {
        const bool started = startOnFreePort(port, [&](quint16 free) {
            const QStringList args = {peerScript(QStringLiteral("smtp_server.py")),
                                      QStringLiteral("--port"),
                                      QString::number(free),
                                      QStringLiteral("--maildir"),
                                      dir.file(QStringLiteral("mail"))};
            return server.start(QStringLiteral("/usr/bin/python3"), args + extra, QStringLiteral("READY"));
        });
        ASSERT_TRUE(started) << server.output().toStdString();
    }

    void startWithLogin(bool tls)
    {
        ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("smtp"), QStringLiteral("127.0.0.1"), cert, key));
        QStringList extra = {QStringLiteral("--user"),
                             QStringLiteral("bericht"),
                             QStringLiteral("--password"),
                             QStringLiteral("pa:ss wort")};
        // The certificate files exist in either case; only handing them over makes the server
        // offer STARTTLS. Without tls the login tests get a server that knows the user but has no
        // encryption.
        if (tls)
            extra << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
        start(extra);
    }

    QStringList mails() const
    {
        return QDir(dir.file(QStringLiteral("mail"))).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }

    // Mails are numbered from 1 in the order they were stored, so mail(2) reads mail/2.eml.
    QByteArray mail(int n) const { return dir.read(QStringLiteral("mail/%1.eml").arg(n)); }

    // Waits for at least this many mails, so it cannot show that there are no more. A test that
    // needs the exact number must compare mails().size() itself.
    bool waitForMails(int count)
    {
        return waitUntil([&] { return mails().size() >= count; });
    }
};

} // namespace

// The text joins the awkward cases for SMTP: a line with a single dot, which would end the mail if
// sent as it is, a line that already starts with dots, a bare LF, and a last line without a line
// end. The dots must arrive unchanged, the LF as CRLF, and the last line closed with CRLF.
TEST_F(SmtpPeer, SendsAMailWithItsHeadersAndATransparentText)
{
    start();
    client.ReplyTo = QStringLiteral("antwort@example.org");
    // The second header line starts with a dot, so the doubling of leading dots has to cover the
    // header block as well as the text.
    client.header = QStringLiteral("X-Sync: 1\r\n.X-Dot: 2\r\n");
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), port)) << client.LastError.toStdString();
    const QString text = QStringLiteral("Zeile 1\r\n.\r\n..zwei Punkte\nnur LF\r\nEnde");
    ASSERT_TRUE(client.SendMail(QStringLiteral("admin@example.com"), QStringLiteral(u"Bericht über den Lauf"), text))
        << client.LastError.toStdString();
    client.Disconnect();

    ASSERT_TRUE(waitForMails(1));
    const QByteArray got = mail(1);
    // The envelope addresses stand at the top of the stored file and the message itself at its
    // end. The two are compared separately, so lines between them do not matter.
    EXPECT_TRUE(got.startsWith("X-Mail-From: sync@example.org\r\nX-Rcpt-To: admin@example.com\r\n"))
        << got.toStdString();
    // The "ü" of the subject is expected as the single Latin-1 byte FC. The literal is split after
    // it because a hex escape takes in every hex digit that follows, and the "b" and "e" of "ber"
    // would count as such.
    const QByteArray expected = "From: Sync Bericht <sync@example.org>\r\n"
                                "Reply-To: antwort@example.org\r\n"
                                "To: admin@example.com\r\n"
                                "Subject: Bericht \xfc"
                                "ber den Lauf\r\n"
                                "X-Sync: 1\r\n"
                                ".X-Dot: 2\r\n"
                                "\r\n"
                                "Zeile 1\r\n.\r\n..zwei Punkte\r\nnur LF\r\nEnde\r\n";
    EXPECT_TRUE(got.endsWith(expected)) << got.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("> EHLO example.org")));
    EXPECT_TRUE(trace.contains(QStringLiteral("> MAIL FROM: <sync@example.org>")));
    EXPECT_TRUE(trace.contains(QStringLiteral("> QUIT")));
}

TEST_F(SmtpPeer, OneConnectionPerRecipient)
{
    start();
    // The same client object is connected again after Disconnect, so a finished session must leave
    // nothing behind that hinders the next. The recipients are checked by file number, which
    // follows the order of the sessions.
    for (const QString& to : {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}) {
        ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), port));
        ASSERT_TRUE(client.SendMail(to, QStringLiteral("Lauf"), QStringLiteral("ok")));
        client.Disconnect();
    }
    ASSERT_TRUE(waitForMails(2));
    EXPECT_TRUE(mail(1).contains("X-Rcpt-To: a@example.com\r\n"));
    EXPECT_TRUE(mail(2).contains("X-Rcpt-To: b@example.com\r\n"));
}

// The attachments are one string of paths separated by CRLF. A path without a file is left out and
// the mail still goes, while an empty file gets a part of its own. The text again holds a line
// with a single dot, now inside a multipart mail.
TEST_F(SmtpPeer, AttachmentsAreBase64PartsOfExistingFiles)
{
    start();
    // The values step by 3 and wrap past 255 (i = 86 gives 258, stored as 2), so the data holds
    // zero bytes and bytes above 127 that only survive if they are properly encoded.
    QByteArray hundred(100, Qt::Uninitialized);
    for (int i = 0; i < 100; ++i)
        hundred[i] = char(i * 3);
    const QString a = dir.write(QStringLiteral("files/daten.bin"), hundred);
    const QString empty = dir.write(QStringLiteral("files/leer.txt"), {});
    const QString missing = dir.file(QStringLiteral("files/fehlt.txt"));

    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(client.SendAttachments(QStringLiteral("admin@example.com"),
                                       QStringLiteral("Anhang"),
                                       QStringLiteral("Siehe Anhang.\r\n.\r\n"),
                                       a + QStringLiteral("\r\n") + missing + QStringLiteral("\r\n") + empty))
        << client.LastError.toStdString();
    client.Disconnect();
    ASSERT_TRUE(waitForMails(1));
    const QByteArray got = mail(1);
    // The boundary named in the Content-Type header with two more dashes in front, as MIME writes
    // it between parts.
    const QByteArray delimiter = "--------------020103080208090607030908";

    EXPECT_TRUE(got.contains("Content-Type: multipart/mixed; boundary=\"------------020103080208090607030908\"\r\n"));
    EXPECT_TRUE(got.contains(
        QByteArray("\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n" + delimiter +
                   "\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                   "Siehe Anhang.\r\n.\r\n")));
    const QByteArray b64 = hundred.toBase64();
    // 100 bytes make 34 groups of three, the last one padded, so 136 base64 characters: one full
    // line of 72 and a rest of 64.
    EXPECT_TRUE(got.contains(QByteArray(delimiter +
                                        "\r\nContent-Type: application/octet-stream; name=\"daten.bin\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n"
                                        "Content-Disposition: attachment; filename=\"daten.bin\"\r\n\r\n" +
                                        b64.left(72) + "\r\n" + b64.mid(72) + "\r\n\r\n")))
        << got.toStdString();
    EXPECT_EQ(b64.mid(72).size(), 64);
    // An empty file leaves its part without content, and the delimiter with "--" after it closes
    // the mail.
    EXPECT_TRUE(got.contains(QByteArray("filename=\"leer.txt\"\r\n\r\n\r\n" + delimiter + "--\r\n")));
    EXPECT_FALSE(got.contains("fehlt.txt"));
    // Three parts start with the delimiter and a line end: the text and the two existing files.
    // The closing delimiter goes on with "--" and is not counted; a part for the missing file
    // would make it four.
    EXPECT_EQ(got.count(QByteArray(delimiter + "\r\n")), 3);
}

TEST_F(SmtpPeer, LoginGoesOnlyOverAVerifiedEncryptedConnection)
{
    startWithLogin(true);
    // The server's own certificate serves as the CA file, which is what lets the client verify it.
    client.SSLCAFile = cert;
    client.Authentication = QStringLiteral("bericht:pa:ss wort"); // the password holds a ":"
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), port)) << client.LastError.toStdString();
    ASSERT_TRUE(client.SendMail(QStringLiteral("admin@example.com"), QStringLiteral("geschützt"), QStringLiteral("x")));
    client.Disconnect();
    ASSERT_TRUE(waitForMails(1));

    EXPECT_TRUE(trace.contains(QStringLiteral("> STARTTLS")));
    // The trace shows a fixed row of stars in place of the credentials, so neither the password
    // nor its length can be read from it.
    EXPECT_TRUE(trace.contains(QStringLiteral("> AUTH PLAIN ********")));
    const QString all = trace.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("pa:ss")));
    // The credentials as AUTH PLAIN carries them: a zero byte, 7 letters of user, a zero byte and
    // 10 characters of password, 19 bytes together. The length is given because the text would
    // otherwise end at its first zero byte.
    EXPECT_FALSE(all.contains(QString::fromLatin1(QByteArray("\0bericht\0pa:ss wort", 19).toBase64())));

    // A wrong password is refused by the server and ends the session.
    trace.clear();
    client.Authentication = QStringLiteral("bericht:falsch");
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), port));
    // 535 is the SMTP reply for refused credentials. LastError starts with the server's own line,
    // so the caller sees its reason.
    EXPECT_TRUE(client.LastError.startsWith(QStringLiteral("535")))
        << client.LastError.toStdString() << trace.join(QLatin1Char('\n')).toStdString()
        << server.output().toStdString();
}

// A private CA is trusted the ways the HTTP client trusts it: the file beside the program (the default of
// SSLCAFile) or SSL_CERT_FILE.
TEST_F(SmtpPeer, TheCaOfSslCertFileIsTrustedToo)
{
    EXPECT_EQ(client.SSLCAFile, Socket::DefaultCAFile());
    startWithLogin(true);
    qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
    client.Authentication = QStringLiteral("bericht:pa:ss wort");
    const bool connected = client.Connect(QStringLiteral("127.0.0.1"), port);
    // Unset before the assertion, which may leave the test: the variable belongs to the whole
    // process and would otherwise reach the tests that follow.
    qunsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(connected) << client.LastError.toStdString();
    EXPECT_TRUE(client.SendMail(QStringLiteral("admin@example.com"), QStringLiteral("vertraut"), QStringLiteral("x")));
    client.Disconnect();
    EXPECT_TRUE(waitForMails(1));
}

TEST_F(SmtpPeer, NoLoginWithoutTrustedEncryption)
{
    // The server offers no STARTTLS at all.
    startWithLogin(false);
    client.Authentication = QStringLiteral("bericht:pa:ss wort");
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), port));
    // The joined trace holds both directions, so neither a command nor a reply with this word may
    // have passed.
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(QStringLiteral("AUTH")));
    EXPECT_FALSE(client.LastError.isEmpty());
}

TEST_F(SmtpPeer, NoLoginToAnUnverifiedServer)
{
    startWithLogin(true);
    client.Authentication = QStringLiteral("bericht:pa:ss wort"); // no CA file: the certificate cannot verify
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), port));
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(QStringLiteral("AUTH")));
    // Only the fixed beginning is compared; the reason after the colon is left open.
    EXPECT_TRUE(client.LastError.startsWith(QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig: ")))
        << client.LastError.toStdString();
}

// All refused values go through one open session, so a part of a command that slipped out would
// upset the proper mail sent at the end. The cases cover CRLF, a bare LF and a bare CR, since a
// server may take any of them for a line end.
TEST_F(SmtpPeer, LineBreaksCannotStartNewHeadersOrCommands)
{
    start();
    const QString attachment = dir.write(QStringLiteral("bad\rname.txt"), "x");
    struct Case
    {
        const char* what;
        QString recipient;
        QString subject;
        QString replyTo;
        QString header;
        QString attachments;
    };
    const QString to = QStringLiteral("admin@example.com");
    // The recipient case closes the angle bracket itself and would add a second RCPT TO. The
    // header case uses a bare CR because CRLF is allowed there, where it separates the caller's
    // own header lines.
    const Case cases[] = {
        {"subject", to, QStringLiteral("Hallo\r\nBcc: evil@example.net"), {}, {}, {}},
        {"subject LF", to, QStringLiteral("Hallo\nBcc: evil@example.net"), {}, {}, {}},
        {"recipient", QStringLiteral("a@example.com>\r\nRCPT TO: <evil@example.net"), QStringLiteral("s"), {}, {}, {}},
        {"reply-to", to, QStringLiteral("s"), QStringLiteral("x@example.com\rBcc: evil@example.net"), {}, {}},
        {"header with a lone CR", to, QStringLiteral("s"), {}, QStringLiteral("X-A: 1\rBcc: evil@example.net"), {}},
        {"attachment name", to, QStringLiteral("s"), {}, {}, attachment},
    };
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), port));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fields belong to the client and stay set, so each round writes them anew, even when
        // empty; otherwise the value of an earlier case could cause the refusal.
        client.ReplyTo = c.replyTo;
        client.header = c.header;
        const bool sent = c.attachments.isEmpty()
                              ? client.SendMail(c.recipient, c.subject, QStringLiteral("text"))
                              : client.SendAttachments(c.recipient, c.subject, QStringLiteral("text"), c.attachments);
        EXPECT_FALSE(sent);
        EXPECT_EQ(client.LastError, QStringLiteral("Line break in a mail header or address"));
    }
    // The session is untouched: a proper mail still goes out, and it is the only one.
    client.ReplyTo.clear();
    client.header.clear();
    ASSERT_TRUE(client.SendMail(to, QStringLiteral("ok"), QStringLiteral("text")));
    client.Disconnect();
    // The server answered the end of the session, so it has written every mail the session gave it.
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_TRUE(trace.last().startsWith(QStringLiteral("< 221"))) << trace.join(u'\n').toStdString();
    // An exact count, which needs no waiting here because the 221 reply has already come.
    EXPECT_EQ(mails().size(), 1);
    EXPECT_FALSE(mail(1).contains("evil"));

    // The sender is checked as early as Connect, before there is a mail to send.
    client.From = QStringLiteral("a@example.org\r\nRCPT TO: <evil@example.net>");
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), port));
}

// ---- Odd servers, scripted in the test ------------------------------------------------------------------

namespace {

// A loopback listener that answers each received line with what `reply` gives; an empty answer sends
// nothing, "<close>" closes the connection.
struct ScriptedServer
{
    Socket listener;
    Socket peer;
    QStringList received;
    // Called once for each received line, without its line end. While it is unset, each line is
    // answered with "250 ok". It may be replaced between sessions.
    std::function<QByteArray(const QString&)> reply;
    QByteArray greeting = "220 test ESMTP\r\n";

    ScriptedServer()
    {
        peer.LineSeparator = QStringLiteral("\r\n");
        // There is one peer socket, so the server serves one connection at a time. The greeting
        // goes out only after Accept has given that socket the connection.
        QObject::connect(&listener, &Socket::ConnectionRequest, [this] {
            peer.Accept(listener);
            if (!greeting.isEmpty())
                peer.SendData(greeting);
        });
        QObject::connect(&peer, &Socket::LineDataArrival, [this](const QString& line, const QString&) {
            received << line;
            const QByteArray answer = reply ? reply(line) : QByteArray("250 ok\r\n");
            if (answer == "<close>")
                peer.Disconnect();
            else if (!answer.isEmpty())
                peer.SendData(answer);
        });
        // Listening starts last, when both handlers are connected, so no connection can arrive
        // unnoticed.
        listener.Listen();
    }
    // LocalPort is negative for ports above 32767: port 50000 reads as -15536, and adding 65536
    // gives 50000 again.
    int port() const { return listener.LocalPort < 0 ? listener.LocalPort + 65536 : listener.LocalPort; }
};

} // namespace

TEST(SmtpClient, OnlyPositiveRepliesCount)
{
    ScriptedServer server;
    server.reply = [](const QString& line) -> QByteArray {
        // Everything but EHLO is accepted, so a client that fell back to HELO would connect here.
        // The test expects that a refused EHLO ends the attempt.
        return line.startsWith(QStringLiteral("EHLO")) ? "502 5.5.1 EHLO unknown\r\n" : "250 ok\r\n";
    };
    SmtpClient client;
    client.From = QStringLiteral("sync@example.org");
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), server.port()));
    EXPECT_EQ(client.LastError, QStringLiteral("502 5.5.1 EHLO unknown"));

    // A 3xx answer to RCPT is no acceptance.
    server.reply = [](const QString& line) -> QByteArray {
        return line.startsWith(QStringLiteral("RCPT")) ? "354 odd\r\n" : "250 ok\r\n";
    };
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), server.port()));
    EXPECT_FALSE(client.SendMail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("t")));
    EXPECT_EQ(client.LastError, QStringLiteral("354 odd"));
}

TEST(SmtpClient, SilentOrClosingServersEndTheWait)
{
    {
        ScriptedServer silent;
        // The connection is still accepted but no greeting follows, so the client's own time limit
        // has to end the wait.
        silent.greeting.clear();
        SmtpClient client;
        client.ReplyTimeoutMs = 300;
        client.From = QStringLiteral("sync@example.org");
        EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), silent.port()));
        EXPECT_EQ(client.LastError, QStringLiteral("Timeout"));
    }
    {
        ScriptedServer closing;
        // The greeting is still sent; the connection closes in answer to the client's first
        // command, in the middle of the wait for a reply.
        closing.reply = [](const QString&) { return QByteArray("<close>"); };
        SmtpClient client;
        client.From = QStringLiteral("sync@example.org");
        EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), closing.port()));
        EXPECT_EQ(client.LastError, QStringLiteral("Connection closed"));
    }
    {
        SmtpClient client;
        const ClosedPort closed;
        EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), closed.port()));
        EXPECT_EQ(client.LastError, QStringLiteral("Cannot Connect"));
        // A failed Connect leaves no session, and SendMail then reports that instead of keeping
        // the older error.
        EXPECT_FALSE(client.SendMail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("t")));
        EXPECT_EQ(client.LastError, QStringLiteral("Not Connected."));
    }
}

// In SMTP a dash after the code announces more lines and a space marks the last one. The client
// must not send MAIL after "250-test greets you" alone, but wait for "250 SIZE 1000", which a
// timer sends 100 ms later while Connect is still waiting.
TEST(SmtpClient, AReplySplitOverReadsCountsWithItsLastLine)
{
    ScriptedServer server;
    SmtpClient client;
    client.From = QStringLiteral("sync@example.org");
    QStringList trace;
    QObject::connect(&client, &SmtpClient::Trace, [&](const QString& line) { trace << line; });
    bool inData = false;
    server.reply = [&](const QString& line) -> QByteArray {
        if (line.startsWith(QStringLiteral("EHLO"))) {
            // The last line of the reply comes later, in a read of its own.
            QTimer::singleShot(100, [&] { server.peer.SendData(QByteArray("250 SIZE 1000\r\n")); });
            return "250-test greets you\r\n";
        }
        if (line == QStringLiteral("DATA")) {
            inData = true;
            return "354 go ahead\r\n";
        }
        if (inData) {
            // Within DATA the lines are mail text and get no answer. Only the single dot clears
            // the flag, and the next line then answers "250 queued" for the whole mail.
            inData = line != QStringLiteral(".");
            return inData ? QByteArray() : QByteArray("250 queued\r\n");
        }
        if (line.startsWith(QStringLiteral("MAIL")))
            return "251 sender ok\r\nnot a reply line\r\n";
        return "250 ok\r\n";
    };
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), server.port()));
    ASSERT_TRUE(client.SendMail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("t")))
        << client.LastError.toStdString() << trace.join(QLatin1Char('\n')).toStdString();
    const qsizetype last = trace.indexOf(QStringLiteral("< 250 SIZE 1000"));
    const qsizetype mailFrom = trace.indexOf(QStringLiteral("> MAIL FROM: <sync@example.org>"));
    ASSERT_GE(last, 0);
    // If MAIL FROM were not in the trace its index would be -1, and this comparison would fail
    // too.
    EXPECT_LT(last, mailFrom);
    // Index 1 is the second line received, so EHLO was the only command before it. value() gives
    // an empty string when the list is shorter, where operator[] would need a valid index.
    EXPECT_EQ(server.received.value(1), QStringLiteral("MAIL FROM: <sync@example.org>"));
}

// A server whose EHLO reply has no end: the client stops reading it at its bound, says so and stays small,
// and the connection is given up.
TEST(SmtpClient, AReplyWithoutEndIsCutOffAndNamed)
{
    EndlessMailServer talker;
    ASSERT_TRUE(talker.start()) << talker.server.output().toStdString();
    SmtpClient client;
    client.From = QStringLiteral("sync@example.org");
    QStringList trace;
    QObject::connect(&client, &SmtpClient::Trace, [&](const QString& line) { trace << line; });
    // Ended by the reply's length, well before the time limit, however busy the machine.
    client.ReplyTimeoutMs = 120000;
    QElapsedTimer clock;
    clock.start();
    // The cast keeps the 16 bits of the port and changes only the sign of large ones: 50000 is
    // passed as -15536.
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), qint16(talker.port)));
    // Half of the reply limit, so a client that ended the reply only by its timeout would fail
    // here.
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(client.LastError.startsWith(QStringLiteral("Antwort des Mailservers zu lang")))
        << client.LastError.toStdString();
    EXPECT_LE(trace.size(), 520);
    // Nothing further is asked of it.
    EXPECT_FALSE(client.SendMail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("t")));
    EXPECT_EQ(client.LastError, QStringLiteral("Not Connected."));
}
