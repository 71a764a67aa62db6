#include "transport/HttpClient.h"

#include "HttpPeers.h"
#include "base/StdLog.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QByteArray BasicAnna = "Authorization: Basic YW5uYTpnZWhlaW0=\r\n";

struct HttpClientTest : ::testing::Test
{
    TempDir dir;
    HttpTestServer server;
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.path())) << server.error.toStdString();
        client.ResponseTimeout = 15000;
    }

    void TearDown() override { StdLog::OpenLog(QString(), -1); }

    QByteArray lastRequest() const
    {
        const QList<QByteArray> all = server.requests();
        return all.isEmpty() ? QByteArray() : all.last();
    }

    // The Host header's value: the server's port is not the default one.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server.port()); }

    void login()
    {
        client.User = QStringLiteral("anna");
        client.Password = QStringLiteral("geheim");
    }

    QByteArray headerLine(const QByteArray& request, const QByteArray& name) const
    {
        for (const QByteArray& line : request.split('\n')) {
            if (line.startsWith(QByteArray(name + ": ")))
                return line.mid(name.size() + 2).trimmed();
        }
        return QByteArray();
    }
};

TEST_F(HttpClientTest, PlainGetSendsExactlyTheRequestLineHostAndClose)
{
    client.GetDocument(server.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(client.LastError, QStringLiteral("OK"));
    EXPECT_EQ(client.Document, QStringLiteral("hello world"));
    EXPECT_EQ(client.header, QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"));
    EXPECT_EQ(client.HeaderField(QStringLiteral("CONTENT-TYPE")), QStringLiteral("text/plain"));
    EXPECT_EQ(client.HeaderField(QStringLiteral("X-Missing")), QString());
    EXPECT_EQ(lastRequest(),
              QByteArray("GET /plain HTTP/1.1\r\nHost: ") + host() +
                  "\r\nUser-Agent: Tandrel\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpClientTest, HeadersGoOutInTheirFixedOrderAndExtraHeadersStayUntilCleared)
{
    login();
    client.Referer = QStringLiteral("http://start/");
    client.UserAgent = QStringLiteral("Tandrel/2");
    client.Cookie = QStringLiteral("sid=7");
    client.AddHeader(QStringLiteral("X-One"), QStringLiteral("1"));
    client.AddHeader(QStringLiteral("Depth"), QStringLiteral("0"));

    client.GetDocument(server.url(QStringLiteral("/basic/a")));
    EXPECT_EQ(client.Returnvalue, 200);
    ASSERT_EQ(server.requests().size(), 2) << "the first attempt teaches the scheme, the second logs in";
    EXPECT_EQ(lastRequest(),
              QByteArray("GET /basic/a HTTP/1.1\r\nHost: ") + host() +
                  "\r\nReferer: http://start/\r\nUser-Agent: Tandrel/2\r\n" + BasicAnna +
                  "Cookie: sid=7\r\nX-One: 1\r\nDepth: 0\r\nConnection: close\r\n\r\n");

    // Basic is known now: the next request of the client logs in at once.
    client.ClearHeaders();
    client.GetDocument(server.url(QStringLiteral("/basic/b")));
    EXPECT_EQ(client.Returnvalue, 200);
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(lastRequest(),
              QByteArray("GET /basic/b HTTP/1.1\r\nHost: ") + host() +
                  "\r\nReferer: http://start/\r\nUser-Agent: Tandrel/2\r\n" + BasicAnna +
                  "Cookie: sid=7\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpClientTest, RequestLineFormsAndNoLineBreakInjection)
{
    client.HTTPVersion = QStringLiteral("1.0");
    client.GetDocument(server.url(QStringLiteral("/a b/c d?x=1 2")));
    EXPECT_EQ(lastRequest(),
              QByteArray("GET /a%20b/c%20d?x=1%202 HTTP/1.0\r\nHost: ") + host() + "\r\nUser-Agent: Tandrel\r\n\r\n");

    client.HTTPVersion = QStringLiteral("1.1");
    client.AddHeader(QStringLiteral("X-A"), QStringLiteral("v\r\nX-Evil: 1"));
    client.Referer = QStringLiteral("r\nX-Evil: 2");
    client.GetDocument(server.url(QStringLiteral("/plain\r\nX-Evil: 3")));
    const QByteArray request = lastRequest();
    EXPECT_FALSE(request.contains("\nX-Evil")) << request.toStdString();
    EXPECT_TRUE(request.startsWith("GET /plain%0D%0AX-Evil:%203 HTTP/1.1\r\n")) << request.toStdString();
}

TEST_F(HttpClientTest, ResponseParsing)
{
    struct Case
    {
        const char* path;
        qint16 status;
        const char* reason;
        const char* document;
        const char* headerName;
        const char* headerValue;
    };
    const Case cases[] = {
        // 100 Continue is skipped: only the real status line and headers remain.
        {"/continue", 201, "Created", "after continue", "X-Interim", ""},
        {"/continue", 201, "Created", "after continue", "X-Final", "yes"},
        // The first of two headers of one name counts.
        {"/duplicate", 200, "OK", "dup", "X-TWICE", "first"},
        // Chunk sizes, data and line ends arrive in separate pieces; the trailer is no header.
        {"/chunked", 200, "OK", "Wikipedia in\r\n\r\nchunks.", "X-Trailer", ""},
        // Without length and chunking the body ends when the server closes.
        {"/nolength", 200, "OK", "first part, second part", "Content-Length", ""},
        // Redirections are returned, not followed.
        {"/status/302", 302, "Reason 302", "status body\r\nsecond line", "Location", "/plain"},
        {"/status/404", 404, "Reason 404", "status body\r\nsecond line", "Content-Length", "24"},
        {"/close", 0, "", "", "Content-Length", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const qsizetype before = server.requests().size();
        client.GetDocument(server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(client.Returnvalue, c.status);
        EXPECT_EQ(client.LastError, QString::fromLatin1(c.reason));
        EXPECT_EQ(client.Document, QString::fromLatin1(c.document));
        EXPECT_EQ(client.HeaderField(QString::fromLatin1(c.headerName)), QString::fromLatin1(c.headerValue));
        EXPECT_EQ(server.requests().size(), before + 1);
    }
    client.GetDocument(server.url(QStringLiteral("/continue")));
    EXPECT_EQ(client.header, QStringLiteral("HTTP/1.1 201 Created\r\nX-Final: yes\r\nContent-Length: 14\r\n"));
}

TEST_F(HttpClientTest, NoServerGivesTheConnectionFailureText)
{
    const ClosedPort closed;
    const QString port = QString::number(closed.port());
    client.GetDocument(QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/x"));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_EQ(client.LastError, QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:") + port + u')');
}

TEST_F(HttpClientTest, CancelAndSilenceEndTheWait)
{
    client.setLogFilename(dir.file(QStringLiteral("http.log")));
    QTimer::singleShot(300, &client, [this] { client.setCancel(true); });
    client.GetDocument(server.url(QStringLiteral("/slow")));
    EXPECT_TRUE(client.Cancel());
    EXPECT_EQ(client.Returnvalue, 200) << "what arrived stays";
    EXPECT_EQ(client.Document, QStringLiteral("started"));
    QFile log(dir.file(QStringLiteral("http.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("connection closed by user"));
    EXPECT_TRUE(text.contains("(cancelled)"));

    client.ResponseTimeout = 300;
    client.GetDocument(server.url(QStringLiteral("/slow")));
    EXPECT_FALSE(client.Cancel()) << "a new request starts uncancelled";
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(client.LastError, QStringLiteral("Timeout"));
}

TEST_F(HttpClientTest, PostCarriesItsBodyOnEveryAttempt)
{
    const QString data = QStringLiteral("a=1&b=%C3%A4");
    login();
    client.GetDocument(server.url(QStringLiteral("/basic/form")), data);
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(client.Document, QStringLiteral("basic ok ") + data);
    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    for (const QByteArray& r : requests) {
        EXPECT_TRUE(r.startsWith("POST /basic/form HTTP/1.1\r\n"));
        EXPECT_EQ(headerLine(r, "Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(headerLine(r, "Content-Length"), QByteArray::number(data.size()));
        EXPECT_TRUE(r.endsWith(QByteArray("\r\n\r\n" + data.toLatin1())));
    }

    // A server that wants no login still gets the body although a user is set.
    HttpClient other;
    other.User = QStringLiteral("anna");
    other.Password = QStringLiteral("geheim");
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&other, &HttpClient::Progress, [&progress](qint32 bytes, qint32 total) {
        progress.append({bytes, total});
    });
    other.GetDocument(server.url(QStringLiteral("/echo")), data);
    EXPECT_EQ(other.Returnvalue, 200);
    EXPECT_EQ(other.Document, data);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(data.size()), qint64(data.size()))) << "the body's send progress";
}

TEST_F(HttpClientTest, DigestIsAnsweredAsHashlibComputesIt)
{
    const QRegularExpression withQop(
        QStringLiteral("^Digest username=\"anna\", realm=\"[^\"]+\", nonce=\"[0-9a-f]{32}\", uri=\"[^\"]+\", "
                       "qop=auth, cnonce=\"[0-9A-F]{32}\", nc=00000001, response=\"[0-9a-f]+\"(, opaque=\"0pq\")?$"));
    const QRegularExpression withoutQop(
        QStringLiteral("^Digest username=\"anna\", realm=\"[^\"]+\", nonce=\"[0-9a-f]{32}\", uri=\"[^\"]+\", "
                       "response=\"[0-9a-f]{32}\", opaque=\"0pq\"$"));
    struct Case
    {
        const char* variant;
        int responseDigits; // 32 MD5, 40 SHA-1
    };
    const Case cases[] = {
        {"md5last", 32}, {"md5comma", 32}, {"sha1comma", 40}, {"sha1quoted", 40}, {"noqop", 32}, {"tricky", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        HttpClient digest;
        digest.User = QStringLiteral("anna");
        digest.Password = QStringLiteral("geheim");
        const qsizetype before = server.requests().size();
        digest.GetDocument(server.url(QStringLiteral("/digest/") + QLatin1String(c.variant) + QStringLiteral("/f")));
        EXPECT_EQ(digest.Returnvalue, 200) << "the server checks the response with hashlib";
        EXPECT_EQ(digest.Document, QStringLiteral("digest ok "));
        const QList<QByteArray> requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(headerLine(requests.at(before), "Authorization"), QByteArray());
        const QString auth = QString::fromLatin1(headerLine(requests.last(), "Authorization"));
        const bool noQop = QLatin1String(c.variant) == QLatin1String("noqop");
        EXPECT_TRUE((noQop ? withoutQop : withQop).match(auth).hasMatch()) << auth.toStdString();
        const QString response = QRegularExpression(QStringLiteral("response=\"([0-9a-f]+)\"")).match(auth).captured(1);
        EXPECT_EQ(response.size(), c.responseDigits) << auth.toStdString();
    }
}

TEST_F(HttpClientTest, DigestUriIsTheTargetSentAndEveryRequestStartsOver)
{
    login();
    client.GetDocument(server.url(QStringLiteral("/digest/md5last/a b?x=1")));
    EXPECT_EQ(client.Returnvalue, 200);
    const QByteArray request = lastRequest();
    EXPECT_TRUE(request.startsWith("GET /digest/md5last/a%20b?x=1 HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("uri=\"/digest/md5last/a%20b?x=1\""));

    // Digest is learnt per request: the next one is made twice again.
    client.GetDocument(server.url(QStringLiteral("/digest/md5last/second")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(server.requests().size(), 4);

    // A refused login ends after the second attempt.
    client.Password = QStringLiteral("falsch");
    client.GetDocument(server.url(QStringLiteral("/digest/md5last/third")));
    EXPECT_EQ(client.Returnvalue, 401);
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(HttpClientTest, QuestionMarksAreAnsweredThroughGetLogin)
{
    int asked = 0;
    QObject::connect(&client, &HttpClient::GetLogin, [&asked](QString& user, QString& password) {
        ++asked;
        user = QStringLiteral("anna");
        password = QStringLiteral("geheim");
    });
    client.User = QStringLiteral("?");
    client.Password = QStringLiteral("?");
    client.GetDocument(server.url(QStringLiteral("/basic/x")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(asked, 1) << "once per URL set-up, not per attempt";
    EXPECT_EQ(client.User, QStringLiteral("anna"));

    client.Cookie = QStringLiteral(" user = ? ;passwd=?; theme=dark");
    client.GetDocument(server.url(QStringLiteral("/plain")));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(headerLine(lastRequest(), "Cookie"), "user=anna; passwd=geheim; theme=dark");

    // Nothing left to ask: no prompt.
    client.GetDocument(server.url(QStringLiteral("/plain")));
    EXPECT_EQ(asked, 2);
}

TEST_F(HttpClientTest, CredentialsNeverReachTheLog)
{
    const QString log = dir.file(QStringLiteral("http.log"));
    client.setLogFilename(log);
    login();
    client.Cookie = QStringLiteral("user=anna; passwd=geheim");
    client.GetDocument(server.url(QStringLiteral("/basic/x")));
    EXPECT_EQ(client.Returnvalue, 200);
    client.GetDocument(server.url(QStringLiteral("/digest/md5last/x")));
    EXPECT_EQ(client.Returnvalue, 200);
    // A proxy with a login (the test server answers absolute targets as well).
    client.Proxy = QStringLiteral("anna:geheim@127.0.0.1:") + QString::number(server.port());
    client.GetDocument(QStringLiteral("ftp://anna:geheim@files.invalid/x"));

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Authorization: Basic ***"));
    EXPECT_TRUE(text.contains("Authorization: Digest ***"));
    EXPECT_TRUE(text.contains("Proxy-Authorization: Basic ***"));
    EXPECT_TRUE(text.contains("GET ftp://anna:***@files.invalid:21/x HTTP/1.1"));
    EXPECT_FALSE(text.contains("geheim"));
    EXPECT_FALSE(text.contains("YW5uYTpnZWhlaW0"));
    EXPECT_FALSE(text.contains("response="));
    // ...while the server did get them.
    EXPECT_TRUE(lastRequest().startsWith("GET ftp://anna:geheim@files.invalid:21/x HTTP/1.1\r\n"));
}

} // namespace
