#include "transport/HttpClient.h"
#include "transport/ProxyPrompt.h"

#include "HttpPeers.h"
#include "base/StdHttp.h"
#include "base/StdRegistry.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString SavedKey = QStringLiteral("Software\\KAVOR AG");

QString scrambledLogin(const QString& user, const QString& password)
{
    return StdHttp::ScramblePassword(user) + QLatin1Char(':') + StdHttp::ScramblePassword(password) + QLatin1Char('@');
}

// The connection-failed dialog with scripted answers.
struct ScriptedProxyPrompt : ProxyPrompt
{
    std::function<void(StdProxyFields&)> answer;
    QList<StdProxyFields> shown;

    void ShowProxy(StdProxyFields& fields) override
    {
        shown.append(fields);
        if (answer)
            answer(fields);
    }
};

// The test server in plain HTTP and, for "localhost", in TLS with a certificate the tests trust.
struct HttpProxyTest : ::testing::Test
{
    TempDir dir;
    HttpTestServer plain;
    HttpTestServer tls;
    QString cert, key;
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(plain.start(dir.file(QStringLiteral("plain")))) << plain.error.toStdString();
        QDir().mkpath(dir.file(QStringLiteral("certs")));
        ASSERT_TRUE(makeCertificate(
            dir.file(QStringLiteral("certs")), QStringLiteral("localhost"), QStringLiteral("localhost"), cert, key));
        ASSERT_TRUE(tls.start(dir.file(QStringLiteral("tls")), cert, key)) << tls.error.toStdString();
        // The cipher layer trusts the system's store: the test certificate joins it for this process.
        qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
        client.ResponseTimeout = 15000;
        StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy"));
    }

    void TearDown() override
    {
        qunsetenv("SSL_CERT_FILE");
        ProxyPrompt::Install(nullptr);
    }

    QString tlsUrl(const QString& path) const
    {
        return QStringLiteral("https://localhost:") + QString::number(tls.port()) + path;
    }

    static QByteArray lastOf(const HttpTestServer& server)
    {
        const QList<QByteArray> all = server.requests();
        return all.isEmpty() ? QByteArray() : all.last();
    }
};

TEST_F(HttpProxyTest, TlsDirectlyWithAVerifiedCertificate)
{
    client.GetDocument(tlsUrl(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 200) << client.LastError.toStdString();
    EXPECT_EQ(client.Document, QStringLiteral("hello world"));
    EXPECT_EQ(lastOf(tls),
              QByteArray("GET /plain HTTP/1.1\r\nHost: localhost:") + QByteArray::number(tls.port()) +
                  "\r\nUser-Agent: Tandrel\r\nConnection: close\r\n\r\n");
    const QString info = client.GetSSLInfo();
    EXPECT_TRUE(info.startsWith(QStringLiteral("SSLCipher="))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("\n\nSSLSubject=")) && info.contains(QStringLiteral("localhost")));
    EXPECT_TRUE(info.endsWith(QStringLiteral("\n\nSSLTrusted=True"))) << info.toStdString();
}

TEST_F(HttpProxyTest, AnUnverifiedCertificateEndsTheConnectionBeforeAnyCredentials)
{
    qunsetenv("SSL_CERT_FILE");
    client.User = QStringLiteral("anna");
    client.Password = QStringLiteral("geheim");
    client.AuthType = 1; // Basic known: the very first request would carry the password
    client.GetDocument(tlsUrl(QStringLiteral("/basic/x")));
    EXPECT_EQ(client.Returnvalue, 0);
    // Said as what it is, not as a closed port: the remedies are named.
    EXPECT_EQ(client.LastError,
              QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig (localhost:%1): die ausstellende Stelle "
                             "als dravik.crt neben das Programm legen oder in SSL_CERT_FILE nennen")
                  .arg(tls.port()));
    EXPECT_TRUE(tls.requests().isEmpty());
}

TEST_F(HttpProxyTest, RequestsToAProxyCarryAbsoluteTargetsAndTheProxyLogin)
{
    // The test server stands in for the proxy here, so the exact bytes can be seen.
    client.Proxy = QStringLiteral("anna:geheim@127.0.0.1:") + QString::number(plain.port());
    client.GetDocument(QStringLiteral("http://files.invalid/plain"));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(lastOf(plain),
              QByteArray("GET http://files.invalid:80/plain HTTP/1.1\r\nHost: files.invalid\r\nUser-Agent: Tandrel\r\n"
                         "Proxy-Authorization: Basic YW5uYTpnZWhlaW0=\r\nConnection: close\r\n\r\n"));

    // https goes through a tunnel: CONNECT first (always HTTP/1.0, with the User-Agent even when it is
    // empty), the proxy login only there.
    client.UserAgent.clear();
    client.GetDocument(QStringLiteral("https://files.invalid/x y"));
    EXPECT_EQ(client.Returnvalue, 404) << "the tunnel's refusal is the answer";
    EXPECT_EQ(client.LastError, QStringLiteral("Not Found"));
    EXPECT_EQ(lastOf(plain),
              QByteArray("CONNECT files.invalid:443 HTTP/1.0\r\nUser-Agent: \r\nHost: files.invalid:443\r\n"
                         "Content-Length: 0\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n"
                         "Proxy-Authorization: Basic YW5uYTpnZWhlaW0=\r\n\r\n"));

    // A proxy that cannot be reached.
    const ClosedPort closed;
    client.Proxy = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    client.GetDocument(QStringLiteral("http://files.invalid/plain"));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_EQ(client.LastError, QStringLiteral("Verbindung mit Proxy nicht möglich (") + client.Proxy + u')');
}

TEST_F(HttpProxyTest, ThroughTinyproxyPlainAndTunnelled)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start(dir.path())) << proxy.error.toStdString();
    client.Proxy = QStringLiteral("127.0.0.1:") + QString::number(proxy.port());

    client.GetDocument(plain.url(QStringLiteral("/chunked")));
    EXPECT_EQ(client.Returnvalue, 200) << client.LastError.toStdString();
    EXPECT_EQ(client.Document, QStringLiteral("Wikipedia in\r\n\r\nchunks."));

    // The tunnel checks the certificate of the host behind the proxy, not the proxy's address.
    client.GetDocument(tlsUrl(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 200) << client.LastError.toStdString();
    EXPECT_EQ(client.Document, QStringLiteral("hello world"));
    EXPECT_TRUE(client.GetSSLInfo().endsWith(QStringLiteral("SSLTrusted=True")));
    EXPECT_EQ(lastOf(tls),
              QByteArray("GET /plain HTTP/1.1\r\nHost: localhost:") + QByteArray::number(tls.port()) +
                  "\r\nUser-Agent: Tandrel\r\nConnection: close\r\n\r\n");

    // Digest through the proxy and inside the tunnel.
    client.User = QStringLiteral("anna");
    client.Password = QStringLiteral("geheim");
    client.GetDocument(plain.url(QStringLiteral("/digest/md5comma/a b")));
    EXPECT_EQ(client.Returnvalue, 200);
    client.GetDocument(tlsUrl(QStringLiteral("/digest/sha1quoted/c d?q=1")));
    EXPECT_EQ(client.Returnvalue, 200);

    // A certificate not trusted behind the proxy is named as such, with the host behind it.
    qunsetenv("SSL_CERT_FILE");
    const qsizetype before = tls.requests().size();
    client.GetDocument(tlsUrl(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_TRUE(client.LastError.startsWith(
        QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig (localhost:%1): ").arg(tls.port())))
        << client.LastError.toStdString();
    EXPECT_EQ(tls.requests().size(), before);
}

TEST_F(HttpProxyTest, TinyproxyWithBasicAuthentication)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start(dir.path(), QStringLiteral("anna"), QStringLiteral("geheim"))) << proxy.error.toStdString();
    const QString at = QStringLiteral("127.0.0.1:") + QString::number(proxy.port());

    struct Case
    {
        QString proxy;
        bool tunnel;
        qint16 status;
    };
    const Case cases[] = {
        {scrambledLogin(QStringLiteral("anna"), QStringLiteral("geheim")) + at, false, 200},
        {scrambledLogin(QStringLiteral("anna"), QStringLiteral("geheim")) + at, true, 200},
        {QStringLiteral("anna:geheim@") + at, true, 200},
        // tinyproxy refuses a wrong login with 401 and a missing one with 407.
        {QStringLiteral("anna:falsch@") + at, false, 401},
        {QStringLiteral("anna:falsch@") + at, true, 401},
        {at, false, 407},
        {at, true, 407},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy.toStdString() + (c.tunnel ? " tunnel" : " plain"));
        client.Proxy = c.proxy;
        client.GetDocument(c.tunnel ? tlsUrl(QStringLiteral("/plain")) : plain.url(QStringLiteral("/plain")));
        EXPECT_EQ(client.Returnvalue, c.status) << client.LastError.toStdString();
        if (c.status == 200)
            EXPECT_EQ(client.Document, QStringLiteral("hello world"));
        else
            EXPECT_EQ(client.LastError,
                      c.status == 401 ? QStringLiteral("Unauthorized")
                                      : QStringLiteral("Proxy Authentication Required"));
    }
}

TEST_F(HttpProxyTest, ProxyDialogAfterAFailedConnection)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start(dir.path(), QStringLiteral("anna"), QStringLiteral("geheim"))) << proxy.error.toStdString();
    const QString at = QStringLiteral("127.0.0.1:") + QString::number(proxy.port());
    const QString good = scrambledLogin(QStringLiteral("anna"), QStringLiteral("geheim")) + at;
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy"), at);

    ScriptedProxyPrompt prompt;
    ProxyPrompt::Install(&prompt);
    client.ProxyAsk = true;
    client.ProxyCaption = QStringLiteral("Verbindung fehlgeschlagen");
    client.Proxy = QStringLiteral("ignored:1"); // the saved setting replaces it

    // "Abbrechen": the failed status stays.
    client.GetDocument(plain.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 407);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].Proxy, at);
    EXPECT_EQ(prompt.shown[0].Caption, QStringLiteral("Verbindung fehlgeschlagen"));
    EXPECT_FALSE(prompt.shown[0].C_OfflineVisible);

    // "Offline arbeiten".
    client.Offline = 1;
    prompt.answer = [](StdProxyFields& f) { f.Tag = QStringLiteral("-"); };
    client.GetDocument(plain.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 407);
    EXPECT_EQ(client.Offline, 2);
    EXPECT_TRUE(prompt.shown.last().C_OfflineVisible);

    // "Wiederholen" with a login and "Einstellung speichern": repeated through the new proxy and saved.
    prompt.answer = [&good](StdProxyFields& f) {
        f.Tag = QStringLiteral("*");
        f.Proxy = good;
        f.SaveProxy = true;
    };
    client.GetDocument(plain.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(client.Document, QStringLiteral("hello world"));
    EXPECT_EQ(prompt.shown.size(), 3);
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy")), good);

    // Any client asking for the proxy starts with the saved one now.
    HttpClient next;
    next.ProxyAsk = true;
    next.GetDocument(tlsUrl(QStringLiteral("/plain")));
    EXPECT_EQ(next.Returnvalue, 200) << next.LastError.toStdString();
    EXPECT_EQ(prompt.shown.size(), 3);

    // With the proxy prompt on, a 401 is not repeated with credentials.
    next.User = QStringLiteral("anna");
    next.Password = QStringLiteral("geheim");
    const qsizetype before = plain.requests().size();
    next.GetDocument(plain.url(QStringLiteral("/basic/x")));
    EXPECT_EQ(next.Returnvalue, 401);
    EXPECT_EQ(plain.requests().size(), before + 1);
    EXPECT_EQ(prompt.shown.size(), 3);
}

TEST_F(HttpProxyTest, UnreachableSavedProxyAskedAwayOrCancelledUnattended)
{
    const ClosedPort closed;
    const QString saved = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy"), saved);
    client.ProxyAsk = true;

    // Nobody at the screen: cancelled, the failure stays.
    client.GetDocument(plain.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_EQ(client.LastError, QStringLiteral("Verbindung mit Proxy nicht möglich (") + saved + u')');

    // The user turns the proxy off (without saving): the request goes out directly.
    ScriptedProxyPrompt prompt;
    prompt.answer = [](StdProxyFields& f) {
        f.Tag = QStringLiteral("*");
        f.Proxy.clear();
    };
    ProxyPrompt::Install(&prompt);
    client.GetDocument(plain.url(QStringLiteral("/plain")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(prompt.shown.size(), 1);
    EXPECT_NE(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy")), QString());
}

} // namespace
