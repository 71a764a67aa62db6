// The HTTP client and the web-folder connector against a server that answers with intent: answers without
// end, answers that drip, redirections that would carry the login elsewhere, listings whose names would
// leave the folder.
#include "HttpPeers.h"
#include "base/StdHttp.h"
#include "support/TempDir.h"
#include "transport/HttpClient.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray BasicAnna = "Authorization: Basic YW5uYTpnZWhlaW0=";

struct HttpHostile : ::testing::Test
{
    TempDir dir;
    HttpTestServer server;
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.file(QStringLiteral("records")))) << server.error.toStdString();
        client.ResponseTimeout = 15000;
    }
};

TEST_F(HttpHostile, AnAnswerPastABoundEndsAsNoAnswer)
{
    struct Case
    {
        const char* path;
        bool intoFile;
        const char* reason;
    };
    const Case cases[] = {
        {"/hostile/header-line", false, "Kopfzeile der Server-Antwort zu lang"},
        {"/hostile/headers", false, "Kopf der Server-Antwort zu groß"},
        {"/hostile/chunk-size", false, "Kopfzeile der Server-Antwort zu lang"},
        {"/hostile/body", false, "Antwort des Servers zu groß"},
        {"/hostile/body", true, "Download größer als erwartet"},
        {"/size/5000", true, "Download größer als erwartet"},
    };
    client.MaxDocument = 1 << 20;
    client.MaxDownload = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.intoFile ? " into a file" : ""));
        const QString file = dir.file(QStringLiteral("download.bin"));
        QElapsedTimer clock;
        clock.start();
        if (c.intoFile)
            client.GetFile(server.url(QString::fromLatin1(c.path)), file);
        else
            client.GetDocument(server.url(QString::fromLatin1(c.path)));
        // Ended by the size, well before the client's limit of two minutes, however busy the machine.
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(client.Returnvalue, 0);
        EXPECT_EQ(client.LastError, QString::fromUtf8(c.reason));
        EXPECT_FALSE(client.Complete());
        EXPECT_TRUE(client.Document.isEmpty() || client.Document.size() <= client.MaxDocument);
        EXPECT_FALSE(QFileInfo::exists(file)) << "what arrived of a cut download is no file";
    }

    // Within the bounds the same client reads as before.
    client.GetFile(server.url(QStringLiteral("/size/4096")), dir.file(QStringLiteral("fits.bin")));
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_TRUE(client.Complete());
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("fits.bin"))).size(), 4096);

    // The error page of a file that is gone may be larger than the file: the status is what counts.
    client.GetFile(server.url(QStringLiteral("/size/5000/404")), dir.file(QStringLiteral("gone.bin")));
    EXPECT_EQ(client.Returnvalue, 404);
    EXPECT_EQ(client.LastError, QStringLiteral("Reason 404"));
}

// An index of a web folder or a server script goes to a file, never into the client's text: an answer
// without end stops at the document bound and leaves nothing in memory but what was read from that file.
TEST_F(HttpHostile, AnIndexWithoutEndIsRefusedAtTheBoundWithoutLyingInMemory)
{
    vuskConnection connection;
    connection.http.ResponseTimeout = 15000;
    connection.http.MaxDocument = 1 << 20;
    for (const QString& location :
         {server.url(QStringLiteral("/hostile/body")), server.url(QStringLiteral("/hostile/body?index.dat"))}) {
        SCOPED_TRACE(location.toStdString());
        const QByteArray index = connection.GetDocumentUtf8(location);
        EXPECT_TRUE(index.isEmpty());
        EXPECT_FALSE(connection.LastError.isEmpty());
        EXPECT_NE(connection.LastError, QStringLiteral("Timeout")) << "the bound, not the silence, ended it";
        EXPECT_FALSE(connection.Missing);
        EXPECT_TRUE(connection.http.Document.isEmpty()) << "the body never lay in memory as text";
    }

    // Within the bound the index arrives whole, as UTF-8.
    const QByteArray index = connection.GetDocumentUtf8(server.url(QStringLiteral("/plain")));
    EXPECT_EQ(index, QByteArray("hello world"));
    EXPECT_EQ(connection.LastError, QString());
    connection.GetDocumentUtf8(server.url(QStringLiteral("/status/404")));
    EXPECT_TRUE(connection.Missing);
}

namespace {

struct PeerRead
{
    QString output;
    qint64 peakBytes = -1; // the process's largest resident set
};

// The answer read by the client in a process of its own, and the most memory that process held.
PeerRead readInOwnProcess(const QString& url)
{
    const QByteArray program = HTTP_DOCUMENT_PEER;
    const QByteArray location = url.toLocal8Bit();
    char* const args[] = {const_cast<char*>(program.constData()), const_cast<char*>(location.constData()), nullptr};
    int out[2];
    PeerRead read;
    if (::pipe(out) != 0)
        return read;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return read;
    }
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        read.peakBytes = qint64(usage.ru_maxrss) * 1024;
    read.output = QString::fromUtf8(text).trimmed();
    return read;
}

} // namespace

// An answer without end takes no more memory than the bound of the text, whatever the text is held in; a
// long answer within the bound still arrives whole.
TEST_F(HttpHostile, AnAnswerWithoutEndTakesNoMoreMemoryThanTheBound)
{
    const qint64 bound = HttpClient().MaxDocument;
    const PeerRead small = readInOwnProcess(server.url(QStringLiteral("/plain")));
    ASSERT_EQ(small.output, QStringLiteral("200|OK|11"));
    ASSERT_GT(small.peakBytes, 0);

    const PeerRead endless = readInOwnProcess(server.url(QStringLiteral("/hostile/body")));
    EXPECT_EQ(endless.output, QStringLiteral("0|Antwort des Servers zu groß|0"));
    ASSERT_GT(endless.peakBytes, 0);
    // Beyond what reading a short answer takes: less than the bound and a small margin.
    EXPECT_LT(endless.peakBytes - small.peakBytes, bound + (qint64(32) << 20))
        << (endless.peakBytes >> 20) << " MB at the peak, " << (small.peakBytes >> 20) << " MB for a short answer";

    const PeerRead whole = readInOwnProcess(server.url(QStringLiteral("/size/20000000")));
    EXPECT_EQ(whole.output, QStringLiteral("200|OK|20000000"));
}

TEST_F(HttpHostile, ADrippingAnswerCountsAsSilence)
{
    client.ResponseTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    client.GetDocument(server.url(QStringLiteral("/hostile/drip")));
    // The drip never ends: a limit that each byte restarted would not end it either.
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(client.LastError, QStringLiteral("Timeout"));
    EXPECT_FALSE(client.Complete());
}

TEST_F(HttpHostile, RedirectionsCarryTheLoginOnlyToItsOwnServer)
{
    TempDir otherDir;
    HttpTestServer other;
    ASSERT_TRUE(other.start(otherDir.file(QStringLiteral("records")))) << other.error.toStdString();

    // Basic is known from a first answer, so every later request logs in at once.
    client.User = QStringLiteral("anna");
    client.Password = QStringLiteral("geheim");
    client.GetDocument(server.url(QStringLiteral("/basic/first")));
    ASSERT_EQ(client.Returnvalue, 200);

    struct Case
    {
        const char* what;
        QString target;
        HttpTestServer* arrivesAt;
        bool withLogin;
    };
    const Case cases[] = {
        {"same server, relative", QStringLiteral("/basic/again"), &server, true},
        {"same server, absolute", server.url(QStringLiteral("/basic/again")), &server, true},
        {"another port", other.url(QStringLiteral("/basic/elsewhere")), &other, false},
        {"another host name",
         server.url(QStringLiteral("/basic/elsewhere"), QStringLiteral("localhost")),
         &server,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = server.url(QStringLiteral("/redirect?to=") + c.target);
        client.GetDocument(from);
        ASSERT_EQ(client.Returnvalue, 302);
        const qsizetype before = c.arrivesAt->requests().size();
        EXPECT_TRUE(client.FollowRedirect(from, [this](const QString& target) { client.GetDocument(target); }));
        const QList<QByteArray> requests = c.arrivesAt->requests();
        ASSERT_EQ(requests.size(), before + (c.withLogin ? 1 : 2)) << "without the login: the 401, then no retry";
        EXPECT_EQ(requests.at(before).contains(BasicAnna), c.withLogin) << requests.at(before).toStdString();
        EXPECT_EQ(client.Returnvalue, c.withLogin ? 200 : 401);
        // The login stays for its own server.
        EXPECT_EQ(client.User, QStringLiteral("anna"));
        EXPECT_EQ(client.Password, QStringLiteral("geheim"));
    }
}

TEST_F(HttpHostile, RedirectionsThatAreRefused)
{
    QString cert, key;
    ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), cert, key));
    TempDir tlsDir;
    HttpTestServer tls;
    ASSERT_TRUE(tls.start(tlsDir.file(QStringLiteral("records")), cert, key)) << tls.error.toStdString();
    qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
    const QString plain = server.url(QStringLiteral("/plain"));
    const QString secure = QStringLiteral("https://127.0.0.1:") + QString::number(tls.port());

    struct Case
    {
        const char* what;
        QString from;
        const char* reason;
    };
    const Case cases[] = {
        {"https to http",
         secure + QStringLiteral("/redirect?to=") + plain,
         "Weiterleitung von https auf http abgelehnt"},
        {"to another protocol",
         server.url(QStringLiteral("/redirect?to=ftp://127.0.0.1/x")),
         "Weiterleitung auf ein anderes Protokoll abgelehnt"},
        {"to a local file",
         server.url(QStringLiteral("/redirect?to=file:///etc/passwd")),
         "Weiterleitung auf ein anderes Protokoll abgelehnt"},
        {"to a file of another case",
         server.url(QStringLiteral("/redirect?to=FILE:/etc/passwd")),
         "Weiterleitung auf ein anderes Protokoll abgelehnt"},
        {"with a proxy of its own",
         server.url(QStringLiteral("/redirect?to=http://127.0.0.1:1!127.0.0.1:") + QString::number(server.port()) +
                    QStringLiteral("/plain")),
         "Weiterleitung mit eigenen Zugangsdaten abgelehnt"},
        {"with credentials of its own",
         server.url(QStringLiteral("/redirect?to=http://x:y@127.0.0.1:") + QString::number(server.port()) +
                    QStringLiteral("/plain")),
         "Weiterleitung mit eigenen Zugangsdaten abgelehnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.GetDocument(c.from);
        ASSERT_EQ(client.Returnvalue, 302) << client.LastError.toStdString();
        const qsizetype before = server.requests().size();
        bool asked = false;
        EXPECT_FALSE(client.FollowRedirect(c.from, [&asked](const QString&) { asked = true; }));
        EXPECT_FALSE(asked);
        EXPECT_EQ(client.Returnvalue, 302);
        EXPECT_EQ(client.LastError, QString::fromUtf8(c.reason));
        EXPECT_EQ(server.requests().size(), before);
    }
    qunsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(client.Proxy.isEmpty()) << "a redirection never sets a proxy";
}

TEST_F(HttpHostile, TheHostHeaderNamesThePort)
{
    client.GetDocument(server.url(QStringLiteral("/plain")));
    EXPECT_TRUE(server.requests().value(0).contains(
        QByteArray("\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n")));
}

TEST_F(HttpHostile, ListedNamesAreSingleNamesOfTheFolderAndBadDatesNoDates)
{
    vuskConnector connector;
    const QString folder = server.url(QStringLiteral("/hostile/propfind/"));
    const QList<vuskConnectorItem> items = connector.ListItems(folder);
    QStringList names;
    for (const vuskConnectorItem& item : items) {
        names << item.Name;
        EXPECT_EQ(item.Datum, QString()) << "32 January is no date";
    }
    // A display name names nothing: the href does ("x", whatever it is shown as).
    EXPECT_EQ(names, (QStringList{QStringLiteral("good.txt"), QStringLiteral("outside.txt"), QStringLiteral("x")}));
    EXPECT_EQ(connector.ListFolders(folder), QStringList{QStringLiteral("sub")});
}

} // namespace
