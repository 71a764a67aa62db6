#include "transport/HttpClient.h"

#include "HttpPeers.h"
#include "WebDavPeer.h"
#include "platform/Dravik.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/SocketModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Bytes a text-mode or 8-bit-unclean transfer would change.
QByteArray awkwardBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + 13) % 256));
    bytes.replace(0, 4, QByteArray("\r\n\0\n", 4));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray headerLine(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        if (line.startsWith(QByteArray(name + ": ")))
            return line.mid(name.size() + 2).trimmed();
    }
    return QByteArray();
}

QByteArray bodyOf(const QByteArray& request)
{
    const qsizetype end = request.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : request.mid(end + 4);
}

// ---- exact request bytes, against the recording server ------------------------------------------------

struct WebDavRequests : ::testing::Test
{
    TempDir dir;
    HttpTestServer server;
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.path())) << server.error.toStdString();
        client.ResponseTimeout = 15000;
    }

    QByteArray lastRequest() const
    {
        const QList<QByteArray> all = server.requests();
        return all.isEmpty() ? QByteArray() : all.last();
    }
};

TEST_F(WebDavRequests, DeleteCopyAndMoveAlwaysSpeak11AndAskForTheClose)
{
    client.HTTPVersion = QStringLiteral("1.0");
    const QString dest = QStringLiteral("http://127.0.0.1/x");
    struct Case
    {
        const char* verb;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"DELETE", [&] { client.DeleteDocument(server.url(QStringLiteral("/plain"))); }},
        {"COPY", [&] { client.CopyDocument(server.url(QStringLiteral("/plain")), dest); }},
        {"MOVE", [&] { client.RenameDocument(server.url(QStringLiteral("/plain")), dest); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        c.send();
        EXPECT_EQ(client.Returnvalue, 200);
        const QByteArray request = lastRequest();
        EXPECT_TRUE(request.startsWith(QByteArray(QByteArray(c.verb) + " /plain HTTP/1.1\r\n")))
            << request.toStdString();
        EXPECT_EQ(headerLine(request, "Connection"), "close");
    }
    // The other verbs keep the version asked for.
    client.MakePath(server.url(QStringLiteral("/plain")));
    EXPECT_TRUE(lastRequest().startsWith("MKCOL /plain HTTP/1.0\r\n"));
    EXPECT_EQ(headerLine(lastRequest(), "Connection"), "");
}

TEST_F(WebDavRequests, DestinationAlwaysCarriesThePortAndNothingButSchemeHostAndPath)
{
    const struct
    {
        const char* dest;
        const char* destination;
    } cases[] = {
        {"http://other/a b/c.txt", "http://other:80/a%20b/c.txt"},
        {"https://other/c.txt", "https://other:443/c.txt"},
        {"http://other:8080/c.txt", "http://other:8080/c.txt"},
        {"http://{user=x;passwd=y}anna:geheim@other/d/e f", "http://other:80/d/e%20f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        client.CopyDocument(server.url(QStringLiteral("/plain")), QString::fromUtf8(c.dest));
        EXPECT_EQ(headerLine(lastRequest(), "Destination"), QByteArray(c.destination));
    }
}

TEST_F(WebDavRequests, ListingSendsItsBodyAlsoWhileTheLoginIsNotYetKnown)
{
    client.User = QStringLiteral("anna");
    client.Password = QStringLiteral("geheim");
    client.GetDirectory(server.url(QStringLiteral("/basic/dir/")));
    EXPECT_EQ(client.Returnvalue, 200);
    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const QByteArray body = "<?xml version=\"1.0\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n<D:allprop/>\r\n"
                            "</D:propfind>\r\n";
    for (const QByteArray& request : requests) {
        EXPECT_TRUE(request.startsWith("PROPFIND /basic/dir/ HTTP/1.1\r\n"));
        EXPECT_EQ(headerLine(request, "Depth"), "1");
        EXPECT_EQ(headerLine(request, "Content-type"), "text/xml");
        EXPECT_EQ(headerLine(request, "Content-Length"), QByteArray::number(body.size()));
        EXPECT_EQ(bodyOf(request), body);
    }
    EXPECT_FALSE(headerLine(requests[1], "Authorization").isEmpty());
}

TEST_F(WebDavRequests, UploadsCarryTheirBodyOnEveryAttempt)
{
    const QByteArray bytes = awkwardBytes(30000);
    const QString source = dir.write(QStringLiteral("up.bin"), bytes);
    client.User = QStringLiteral("anna");
    client.Password = QStringLiteral("geheim");

    // A server that wants no login gets the whole file at once: one request.
    client.PutFile(server.url(QStringLiteral("/plain")), source);
    EXPECT_EQ(client.Returnvalue, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(headerLine(lastRequest(), "Content-Length"), QByteArray::number(bytes.size()));
    EXPECT_EQ(bodyOf(lastRequest()), bytes);

    // One that asks: the body goes out again with the credentials.
    client.AuthType = 0;
    client.PutFile(server.url(QStringLiteral("/basic/up.bin")), source);
    EXPECT_EQ(client.Returnvalue, 200);
    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(bodyOf(requests[1]), bytes);
    EXPECT_EQ(bodyOf(requests[2]), bytes);
    EXPECT_FALSE(headerLine(requests[2], "Authorization").isEmpty());

    client.PutDocument(server.url(QStringLiteral("/plain")), QStringLiteral("Grüße\r\n-"));
    EXPECT_EQ(bodyOf(lastRequest()),
              QByteArray("Gr\xfc\xdf"
                         "e\r\n-"));
    EXPECT_EQ(headerLine(lastRequest(), "Content-Length"), "8");
}

TEST_F(WebDavRequests, AMissingFileIsNotUploaded)
{
    client.PutFile(server.url(QStringLiteral("/plain")), dir.file(QStringLiteral("none.bin")));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_FALSE(client.LastError.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WebDavRequests, DownloadsKeepWhatTheServerSentAndNothingOfABrokenAnswer)
{
    const QString target = dir.file(QStringLiteral("down.txt"));
    const struct
    {
        const char* path;
        qint16 status;
        bool file;
        QByteArray content;
    } cases[] = {
        {"/plain", 200, true, "hello world"},
        {"/chunked", 200, true, "Wikipedia in\r\n\r\nchunks."},
        {"/nolength", 200, true, "first part, second part"},
        {"/status/404", 404, true, "status body\r\nsecond line"},
        // Cut short: 10 of 100 announced bytes is no copy of the document.
        {"/short", 200, false, {}},
        // Lengths of 4 GiB and more are read whole, not taken for "no length".
        {"/short/4294967306", 200, false, {}},
        {"/short/5368709120", 200, false, {}},
        {"/close", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dir.write(QStringLiteral("down.txt"), "old content");
        client.GetFile(server.url(QString::fromUtf8(c.path)), target);
        EXPECT_EQ(client.Returnvalue, c.status);
        EXPECT_EQ(QFileInfo::exists(target), c.file);
        if (c.file) {
            EXPECT_EQ(readFile(target), c.content);
        }
        EXPECT_TRUE(client.Document.isEmpty());
    }
}

TEST_F(WebDavRequests, ADownloadIntoAMissingFolderSendsItsRequestNowhere)
{
    client.GetFile(server.url(QStringLiteral("/plain")), dir.file(QStringLiteral("no/such/folder/x")));
    EXPECT_FALSE(client.LastError.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("no/such/folder/x"))));
}

// ---- against apache with mod_dav ----------------------------------------------------------------------

struct WebDavVerbs : ::testing::Test
{
    TempDir local;
    WebDavServer dav;
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(dav.start()) << dav.error.toStdString();
        client.ResponseTimeout = 15000;
    }

    QString encrypted(const QByteArray& plain, const QString& key)
    {
        const QString source = local.write(QStringLiteral("plain.bin"), plain);
        const QString target = local.file(QStringLiteral("cipher.bin"));
        EXPECT_EQ(SocketModule::EncryptFile(source, target, key), SocketModule::CipherDone);
        return target;
    }
};

TEST_F(WebDavVerbs, FilesGoUpAndComeBackByteForByte)
{
    const QByteArray bytes = awkwardBytes(70000);
    const QString source = local.write(QStringLiteral("source.bin"), bytes);
    client.PutFile(dav.url(QStringLiteral("/data.bin")), source);
    EXPECT_EQ(client.Returnvalue, 201);
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("data.bin")), bytes);

    client.PutFile(dav.url(QStringLiteral("/data.bin")), local.write(QStringLiteral("small"), "small"));
    EXPECT_EQ(client.Returnvalue, 204) << "replaced";

    client.PutDocument(dav.url(QStringLiteral("/doc.txt")), QStringLiteral("ID=1|Text=Grüße\r\n"));
    EXPECT_EQ(client.Returnvalue, 201);
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("doc.txt")),
              QByteArray("ID=1|Text=Gr\xfc\xdf"
                         "e\r\n"));

    const QString back = local.file(QStringLiteral("back.bin"));
    QFile big(dav.disk() + QStringLiteral("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(bytes);
    big.close();
    client.GetFile(dav.url(QStringLiteral("/big.bin")), back);
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(readFile(back), bytes);
}

TEST_F(WebDavVerbs, DownloadsAreDecryptedOnTheWayOrLeaveNoFile)
{
    const QByteArray plain = awkwardBytes(12345);
    const QString key = QStringLiteral("schlüssel 16 ch.");
    QFile::copy(encrypted(plain, key), dav.disk() + QStringLiteral("secret.bf"));
    const QString target = local.file(QStringLiteral("secret.out"));

    client.Key = key;
    client.GetFile(dav.url(QStringLiteral("/secret.bf")), target);
    EXPECT_EQ(client.Returnvalue, 200);
    EXPECT_EQ(readFile(target), plain);

    client.Key = QStringLiteral("wrong key 16 ch.");
    client.GetFile(dav.url(QStringLiteral("/secret.bf")), target);
    EXPECT_EQ(client.Returnvalue, 200) << "the status stays the server's";
    EXPECT_FALSE(QFileInfo::exists(target));

    // A key the cipher cannot take: nothing is fetched, nothing undecrypted is written.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    client.Key = QString(60, QLatin1Char('k'));
    client.GetFile(dav.url(QStringLiteral("/secret.bf")), target);
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_EQ(client.LastError, QStringLiteral("Verschlüsselungs-DLL nicht gefunden"));
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Vorschau Aktualisierung"));
}

TEST_F(WebDavVerbs, FoldersCopiesMovesAndDeletes)
{
    client.MakePath(dav.url(QStringLiteral("/neu")));
    EXPECT_EQ(client.Returnvalue, 201);
    EXPECT_TRUE(QFileInfo(dav.disk() + QStringLiteral("neu")).isDir());

    QFile f(dav.disk() + QStringLiteral("neu/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alpha");
    f.close();

    client.CopyDocument(dav.url(QStringLiteral("/neu/a.txt")), dav.url(QStringLiteral("/neu/b c.txt")));
    EXPECT_EQ(client.Returnvalue, 201);
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("neu/b c.txt")), "alpha");

    client.RenameDocument(dav.url(QStringLiteral("/neu/a.txt")), dav.url(QStringLiteral("/neu/d.txt")));
    EXPECT_EQ(client.Returnvalue, 201);
    EXPECT_FALSE(QFileInfo::exists(dav.disk() + QStringLiteral("neu/a.txt")));
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("neu/d.txt")), "alpha");

    client.DeleteDocument(dav.url(QStringLiteral("/neu/d.txt")));
    EXPECT_EQ(client.Returnvalue, 204);
    EXPECT_FALSE(QFileInfo::exists(dav.disk() + QStringLiteral("neu/d.txt")));
    client.DeleteDocument(dav.url(QStringLiteral("/neu/d.txt")));
    EXPECT_EQ(client.Returnvalue, 404);

    client.GetDirectory(dav.url(QStringLiteral("/neu/")));
    EXPECT_EQ(client.Returnvalue, 207);
    EXPECT_TRUE(client.Document.contains(QStringLiteral("/neu/b%20c.txt"))) << client.Document.toStdString();
}

TEST_F(WebDavVerbs, ALoginAnsweredWith401ThenSucceeds)
{
    const QByteArray bytes = awkwardBytes(200000);
    const QString source = local.write(QStringLiteral("source.bin"), bytes);
    const QString secure =
        QStringLiteral("http://anna:geheim@127.0.0.1:") + QString::number(dav.port()) + QStringLiteral("/secure/");
    client.PutFile(secure + QStringLiteral("data.bin"), source);
    EXPECT_EQ(client.Returnvalue, 201) << dav.errorLog().toStdString();
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("secure/data.bin")), bytes);

    client.GetDirectory(secure);
    EXPECT_EQ(client.Returnvalue, 207);

    HttpClient stranger;
    stranger.ResponseTimeout = 15000;
    stranger.GetDirectory(dav.url(QStringLiteral("/secure/")));
    EXPECT_EQ(stranger.Returnvalue, 401);
}

// ---- what the servers users run honour ----------------------------------------------------------------

// The engine relies only on what every one of these servers refuses; these answers show why. When an update
// of one of them changes an answer here, what the engine may rely on changed with it.
struct WhatServersHonour : ::testing::TestWithParam<DavServer>
{
    WebDavServer dav{GetParam()};
    HttpClient client;

    void SetUp() override
    {
        ASSERT_TRUE(dav.start()) << dav.error.toStdString();
        client.ResponseTimeout = 15000;
    }
};

TEST_P(WhatServersHonour, ConditionsAreKeptOrIgnoredAsKnown)
{
    struct Honours
    {
        bool mkcolOfAFolderThatIsThere; // refused (405)
        bool ifMatch;                   // a MOVE or PUT under a wrong tag is refused (412)
    };
    const Honours honours = GetParam() == DavServer::Apache  ? Honours{true, true}
                            : GetParam() == DavServer::Nginx ? Honours{true, false}
                                                             : Honours{false, false};
    client.MakePath(dav.url(QStringLiteral("/tor/")));
    EXPECT_EQ(client.Returnvalue, 201);
    client.MakePath(dav.url(QStringLiteral("/tor/")));
    EXPECT_EQ(client.Returnvalue == 405, honours.mkcolOfAFolderThatIsThere) << client.Returnvalue;

    client.PutDocument(dav.url(QStringLiteral("/a.txt")), QStringLiteral("alpha"));
    ASSERT_EQ(client.Returnvalue, 201);
    client.PutDocument(dav.url(QStringLiteral("/b.txt")), QStringLiteral("beta"));
    ASSERT_EQ(client.Returnvalue, 201);
    // Never replaced by a MOVE that must not replace: every server looks.
    client.RenameDocument(dav.url(QStringLiteral("/a.txt")), dav.url(QStringLiteral("/b.txt")), false);
    EXPECT_EQ(client.Returnvalue, 412);
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("b.txt")), "beta");

    client.RenameDocument(
        dav.url(QStringLiteral("/a.txt")), dav.url(QStringLiteral("/c.txt")), false, QStringLiteral("\"falsch\""));
    EXPECT_EQ(client.Returnvalue == 412, honours.ifMatch) << client.Returnvalue;
    EXPECT_EQ(QFileInfo::exists(dav.disk() + QStringLiteral("a.txt")), honours.ifMatch);

    client.AddHeader(QStringLiteral("If-Match"), QStringLiteral("\"falsch\""));
    client.PutDocument(dav.url(QStringLiteral("/b.txt")), QStringLiteral("ersetzt"));
    client.ClearHeaders();
    EXPECT_EQ(client.Returnvalue == 412, honours.ifMatch) << client.Returnvalue;
    EXPECT_EQ(readFile(dav.disk() + QStringLiteral("b.txt")), honours.ifMatch ? "beta" : "ersetzt");
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         WhatServersHonour,
                         ::testing::Values(DavServer::Apache, DavServer::Nginx, DavServer::Rclone),
                         [](const auto& info) { return std::string(davServerName(info.param)); });

} // namespace
