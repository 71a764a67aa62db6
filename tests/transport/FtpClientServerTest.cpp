// The FTP client against a real server (pyftpdlib): transfers in passive and active mode, encryption,
// hostile names, and servers that refuse or drop connections.
#include "FtpTestSupport.h"
#include "base/StdRes.h"
#include "platform/Dravik.h"
#include "support/TempDir.h"
#include "transport/FtpClient.h"
#include "transport/SocketModule.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Makes test data in which a lost, doubled or shifted block shows. The i / 251 part keeps the
// bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792 + 1) & 0xff = 1. The whole
// sequence repeats only after 251 * 256 = 64256 bytes.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The server's root and the client's local files lie in the same TempDir, under "server" and
// "local". Tests can therefore prepare or check the server's side directly on disk, without
// trusting the client under test. Nothing runs until start() is called.
struct FtpServerTest : ::testing::Test
{
    TempDir dir;
    FtpPeer server;
    FtpClient client;
    QStringList trace;
    int closedEvents = 0;

    QString root() const { return dir.file(QStringLiteral("server")); }
    QString local(const QString& name) const { return dir.file(QStringLiteral("local/") + name); }
    QByteArray remote(const QString& name) const { return dir.read(QStringLiteral("server/") + name); }
    bool remoteExists(const QString& name) const { return QFile::exists(dir.file(QStringLiteral("server/") + name)); }

    void SetUp() override
    {
        QObject::connect(&client, &FtpClient::Trace, [this](const QString& line) { trace << line; });
        QObject::connect(&client, &FtpClient::Closed, [this] { ++closedEvents; });
        client.ReplyTimeoutMs = 30000;
    }

    // Starts the server with extra switches and logs in; marker is appended to the host name. The
    // port is known only once the server runs, so it is set in between. A failed ASSERT leaves
    // this helper only, not the test that called it.
    void start(const QStringList& extra = {}, const QString& marker = QString())
    {
        ASSERT_TRUE(server.start(root(), extra)) << server.output().toStdString();
        client.Port = server.port;
        ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1") + marker, FtpPeer::User, FtpPeer::Password))
            << client.LastError.toStdString() << server.output().toStdString();
    }

    std::string traceText() const { return trace.join(QLatin1Char('\n')).toStdString(); }
};

} // namespace

TEST_F(FtpServerTest, LoginIsRefusedWithAWrongPasswordAndAClosedPort)
{
    ASSERT_TRUE(server.start(root()));
    client.Port = server.port;
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, QStringLiteral("falsch")));
    EXPECT_EQ(client.LastError, StdRes::GetText(4001));

    const ClosedPort closed;
    // The port is changed on the same client after a refused login, so the second failure must
    // replace the text of the first.
    client.Port = closed.port();
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password));
    // The message names the address it tried.
    EXPECT_EQ(client.LastError, StdRes::GetText(4054) + QStringLiteral(" (127.0.0.1:%1)").arg(client.Port));
}

// The same round trip in both modes: put, list, get, document, exists, rename, delete, folders.
TEST_F(FtpServerTest, TransfersInPassiveAndActiveMode)
{
    // Each mode gets its own server, folder and client, so files left by the first pass cannot
    // help the second.
    for (const QString& marker : {QString(), QStringLiteral("#nopasv")}) {
        SCOPED_TRACE(marker.toStdString());
        FtpPeer peer;
        TempDir folder;
        ASSERT_TRUE(peer.start(folder.file(QStringLiteral("srv"))));
        FtpClient ftp;
        ftp.Port = peer.port;
        QStringList lines;
        QObject::connect(&ftp, &FtpClient::Trace, [&](const QString& line) { lines << line; });
        ASSERT_TRUE(ftp.Connect(QStringLiteral("127.0.0.1") + marker, FtpPeer::User, FtpPeer::Password));

        const QByteArray content = pattern(250000);
        const QString source = folder.write(QStringLiteral("daten.bin"), content);
        ASSERT_TRUE(ftp.MkDir(QStringLiteral("/ordner")));
        ASSERT_TRUE(ftp.PutFile(source, QStringLiteral("/ordner/daten.bin"))) << ftp.LastError.toStdString();
        // Read from the server's folder on disk, so a fault that PutFile and GetFile share cannot
        // cancel itself out.
        EXPECT_EQ(folder.read(QStringLiteral("srv/ordner/daten.bin")), content);

        ftp.setCurDir(QStringLiteral("/ordner"));
        EXPECT_EQ(ftp.CurDir(), QStringLiteral("/ordner"));
        EXPECT_TRUE(ftp.Dir().contains(QStringLiteral("daten.bin")));

        const QString back = folder.file(QStringLiteral("zurueck.bin"));
        ASSERT_TRUE(ftp.GetFile(QStringLiteral("/ordner/daten.bin"), back)) << ftp.LastError.toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("zurueck.bin")), content);

        folder.write(QStringLiteral("srv/text.txt"), "Zeile 1\r\nZeile 2");
        // Both CR and LF must survive: a document is handed over without any change of its line
        // ends.
        EXPECT_EQ(ftp.GetDocument(QStringLiteral("/text.txt")), QStringLiteral("Zeile 1\r\nZeile 2"));

        EXPECT_TRUE(ftp.Exists(QStringLiteral("/ordner/daten.bin")));
        EXPECT_FALSE(ftp.Exists(QStringLiteral("/ordner/fehlt.bin")));
        EXPECT_TRUE(ftp.Rename(QStringLiteral("/ordner/daten.bin"), QStringLiteral("/ordner/neu.bin")));
        // The source was renamed one line above, so the same name must now be refused. The second
        // Delete below works the same way.
        EXPECT_FALSE(ftp.Rename(QStringLiteral("/ordner/daten.bin"), QStringLiteral("/ordner/neu2.bin")));
        EXPECT_TRUE(ftp.Delete(QStringLiteral("/ordner/neu.bin")));
        EXPECT_FALSE(ftp.Delete(QStringLiteral("/ordner/neu.bin")));
        // The order matters: the folder is empty only because neu.bin was deleted before.
        EXPECT_TRUE(ftp.RmDir(QStringLiteral("/ordner")));
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("srv/ordner"))));

        // The trace writes the modes as "passiv" and "activ"; the words must match it letter for
        // letter.
        const QString mode = marker.isEmpty() ? QStringLiteral("passiv") : QStringLiteral("activ");
        EXPECT_TRUE(lines.contains(QStringLiteral("# data socket opened (%1 mode)").arg(mode)));
        // With the marker there must be no passive data socket at all, and without it at least
        // one.
        EXPECT_EQ(lines.filter(QStringLiteral("(passiv mode)")).isEmpty(), !marker.isEmpty());
        ftp.Disconnect();
    }
}

TEST_F(FtpServerTest, HostileNamesRoundTrip)
{
    start();
    // Doubled blanks, umlauts, quotes and separators must arrive unchanged. The long name has 40 *
    // 5 + 4 = 204 characters, below the usual limit of 255. GROSS.TXT and gross.txt are two files,
    // so the server's folder must tell capitals from small letters.
    const QStringList names = {
        QStringLiteral("mit  zwei Blanks .txt"),
        QStringLiteral(u"Umlaute äöüß Ä.txt"),
        QStringLiteral("100% #1 'einfach' \"doppelt\".txt"),
        QStringLiteral("semi;colon,komma&und=gleich+plus.txt"),
        QString(QStringLiteral("lang_")).repeated(40) + QStringLiteral(".txt"),
        QStringLiteral("GROSS.TXT"),
        QStringLiteral("gross.txt"),
    };
    for (const QString& name : names) {
        // The content is the name itself, so a file stored or fetched under the wrong name is
        // noticed.
        const QByteArray content = name.toUtf8();
        const QString source = dir.write(QStringLiteral("local/quelle"), content);
        ASSERT_TRUE(client.PutFile(source, QStringLiteral("/") + name)) << name.toStdString() << traceText();
        EXPECT_EQ(remote(name), content) << name.toStdString();
    }
    // Listed once after all uploads, so the names have to stand side by side in one listing.
    const QString listing = client.Dir();
    for (const QString& name : names) {
        EXPECT_TRUE(listing.contains(name)) << name.toStdString();
        ASSERT_TRUE(client.GetFile(QStringLiteral("/") + name, local(QStringLiteral("ziel"))));
        EXPECT_EQ(dir.read(QStringLiteral("local/ziel")), name.toUtf8()) << name.toStdString();
        EXPECT_TRUE(client.Rename(QStringLiteral("/") + name, QStringLiteral("/x ") + name));
        EXPECT_TRUE(client.Delete(QStringLiteral("/x ") + name));
        EXPECT_FALSE(remoteExists(QStringLiteral("x ") + name));
    }
}

TEST_F(FtpServerTest, ALineBreakInANameReachesNoServer)
{
    start();
    // The file that a smuggled DELE would remove. It is checked on disk after the three refused
    // calls.
    dir.write(QStringLiteral("server/index.dat"), "Index");
    dir.write(QStringLiteral("server/a.txt"), "a");
    EXPECT_FALSE(client.Delete(QStringLiteral("/a.txt\r\nDELE /index.dat")));
    EXPECT_FALSE(client.Rename(QStringLiteral("/a.txt"), QStringLiteral("/b.txt\nDELE /index.dat")));
    const QString source = dir.write(QStringLiteral("local/q"), "x");
    EXPECT_FALSE(client.PutFile(source, QStringLiteral("/neu\r\nDELE /index.dat")));
    EXPECT_EQ(remote(QStringLiteral("index.dat")), QByteArray("Index"));
    // The harmless first part of the name must not be carried out either: a.txt is neither deleted
    // nor renamed.
    EXPECT_EQ(remote(QStringLiteral("a.txt")), QByteArray("a"));
    EXPECT_TRUE(client.Delete(QStringLiteral("/a.txt")));
}

// Encrypted uploads are what the Blowfish file functions read, and the other way round.
TEST_F(FtpServerTest, EncryptedTransfersMatchTheFileFunctions)
{
    if (!dravik::bf_available())
        GTEST_SKIP() << "Blowfish not available";
    start();
    const QString key = QStringLiteral(u"schlüssel       ");
    // Covers the empty file, a single byte, the sizes just around 1000 and one much larger.
    for (int size : {0, 1, 999, 1000, 1001, 20000}) {
        SCOPED_TRACE(size);
        const QByteArray content = pattern(size);
        const QString source = dir.write(QStringLiteral("local/klar"), content);
        // A set Key makes the client encrypt what it sends and decrypt what it fetches. Cleared
        // again below, the next GetFile brings the stored bytes as they are.
        client.Key = key;
        ASSERT_TRUE(client.PutFile(source, QStringLiteral("/geheim.bf"))) << client.LastError.toStdString();
        client.Key.clear();

        const QString fetched = local(QStringLiteral("verschluesselt"));
        ASSERT_TRUE(client.GetFile(QStringLiteral("/geheim.bf"), fetched));
        // An empty file stays empty when encrypted, with nothing added in front or behind.
        if (size == 0) {
            EXPECT_TRUE(dir.read(QStringLiteral("local/verschluesselt")).isEmpty());
        }
        const QString plain = local(QStringLiteral("entschluesselt"));
        // The upload has to be readable by the file function with the same key. The GetFile after
        // it checks the client's own decryption on the same upload.
        ASSERT_EQ(SocketModule::DecryptFile(fetched, plain, key), int(SocketModule::CipherDone));
        EXPECT_EQ(dir.read(QStringLiteral("local/entschluesselt")), content);

        client.Key = key;
        ASSERT_TRUE(client.GetFile(QStringLiteral("/geheim.bf"), local(QStringLiteral("zurueck"))));
        EXPECT_EQ(dir.read(QStringLiteral("local/zurueck")), content);
        client.Key.clear();
    }
}

TEST_F(FtpServerTest, AWrongKeyFailsTheDownloadAndLeavesNoFile)
{
    if (!dravik::bf_available())
        GTEST_SKIP() << "Blowfish not available";
    start();
    const QString source = dir.write(QStringLiteral("local/klar"), pattern(5000));
    client.Key = QStringLiteral("richtig         ");
    ASSERT_TRUE(client.PutFile(source, QStringLiteral("/geheim.bf")));
    client.Key = QStringLiteral("falsch          ");
    const QString target = local(QStringLiteral("ziel"));
    EXPECT_FALSE(client.GetFile(QStringLiteral("/geheim.bf"), target));
    // Wrongly decrypted bytes must not stay on disk, where they could be taken for the real
    // content.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(client.LastError, StdRes::GetText(4017));
}

TEST_F(FtpServerTest, DocumentsMissingAndBroken)
{
    start();
    // A missing document is an empty one; nothing else is.
    EXPECT_EQ(client.GetDocument(QStringLiteral("/index.dat")), QString());
    // The returned text is empty for a failed read too, so an empty LastError is what marks a
    // document that simply does not exist.
    EXPECT_EQ(client.LastError, QString());
    // GetFile is stricter than GetDocument: the same missing file is a failure here, and no empty
    // local file is made.
    EXPECT_FALSE(client.GetFile(QStringLiteral("/index.dat"), local(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("x"))));
}

TEST_F(FtpServerTest, ReGetAppendsToThePartAlreadyThere)
{
    start();
    const QByteArray content = pattern(12000);
    dir.write(QStringLiteral("server/gross.bin"), content);
    // The first 5000 of 12000 bytes. The client must ask for the rest from its local size, hence
    // "REST 5000" in the trace; a gap or an overlap would break the comparison of the whole
    // content.
    dir.write(QStringLiteral("local/teil.bin"), content.left(5000));
    ASSERT_TRUE(client.ReGetFile(QStringLiteral("/gross.bin"), local(QStringLiteral("teil.bin"))));
    EXPECT_EQ(dir.read(QStringLiteral("local/teil.bin")), content);
    EXPECT_TRUE(trace.contains(QStringLiteral("< REST 5000")));
}

// A server that does not resume sends the whole file; it replaces the part instead of following it.
TEST_F(FtpServerTest, ReGetStartsAgainWhenTheServerCannotResume)
{
    // One permanent and one temporary refusal of REST; both have to lead to a full download.
    for (const QString& reply : {QStringLiteral("502 REST not implemented."), QStringLiteral("450 Not now.")}) {
        SCOPED_TRACE(reply.toStdString());
        FtpPeer peer;
        TempDir folder;
        ASSERT_TRUE(peer.start(folder.file(QStringLiteral("srv")), {QStringLiteral("--rest-reply"), reply}));
        FtpClient ftp;
        ftp.Port = peer.port;
        ASSERT_TRUE(ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password));
        const QByteArray content = pattern(12000);
        folder.write(QStringLiteral("srv/gross.bin"), content);
        const QString part = folder.write(QStringLiteral("teil.bin"), content.left(5000));
        ASSERT_TRUE(ftp.ReGetFile(QStringLiteral("/gross.bin"), part));
        // Appending the whole file to the part would give 17000 bytes instead of 12000.
        EXPECT_EQ(folder.read(QStringLiteral("teil.bin")), content);
    }
}

TEST_F(FtpServerTest, ChModAndTransferType)
{
    start();
    dir.write(QStringLiteral("server/rechte.txt"), "x");
    // The decimal number 600 is read digit by digit as the usual octal mode: read and write for
    // the owner, nothing for the others.
    EXPECT_TRUE(client.ChMod(QStringLiteral("/rechte.txt"), 600));
    // QFile::permissions also reports the rights of the current user in bits of their own. The
    // mask drops them, so only owner, group and others are compared.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(dir.file(QStringLiteral("server/rechte.txt"))) & modeBits,
              QFile::ReadOwner | QFile::WriteOwner);

    // TYPE goes out only when it changes.
    const QString source = dir.write(QStringLiteral("local/q"), "x");
    ASSERT_TRUE(client.PutFile(source, QStringLiteral("/a")));
    ASSERT_TRUE(client.PutFile(source, QStringLiteral("/b")));
    client.Dir();
    client.Dir();
    // Two uploads in binary and two listings in text give one change to each type. A TYPE before
    // every transfer would make it two of each.
    EXPECT_EQ(trace.filter(QStringLiteral("< TYPE I")).size(), 1);
    EXPECT_EQ(trace.filter(QStringLiteral("< TYPE A")).size(), 1);
}

// A refused passive connection costs one new login; then every transfer is active until the next Connect.
TEST_F(FtpServerTest, PassiveFailureFallsBackToActiveMode)
{
    for (const QString& fault : {QStringLiteral("--broken-pasv"), QStringLiteral("--refuse-pasv")}) {
        SCOPED_TRACE(fault.toStdString());
        FtpPeer peer;
        TempDir folder;
        ASSERT_TRUE(peer.start(folder.file(QStringLiteral("srv")), {fault}));
        FtpClient ftp;
        ftp.Port = peer.port;
        QStringList lines;
        QObject::connect(&ftp, &FtpClient::Trace, [&](const QString& line) { lines << line; });
        ASSERT_TRUE(ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password));
        const QString source = folder.write(QStringLiteral("q"), "Inhalt");
        ASSERT_TRUE(ftp.PutFile(source, QStringLiteral("/eins"))) << lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(ftp.PutFile(source, QStringLiteral("/zwei")));
        EXPECT_EQ(ftp.GetDocument(QStringLiteral("/zwei")), QStringLiteral("Inhalt"));
        EXPECT_EQ(folder.read(QStringLiteral("srv/eins")), QByteArray("Inhalt"));
        // PASV is tried once, by the first upload. That failure brings the second USER, and then
        // all three transfers, both uploads and the document, use PORT.
        EXPECT_EQ(lines.filter(QStringLiteral("< PASV")).size(), 1);
        EXPECT_EQ(lines.filter(QStringLiteral("< USER")).size(), 2);
        EXPECT_EQ(lines.filter(QStringLiteral("< PORT")).size(), 3);
    }
}

TEST_F(FtpServerTest, AServerThatDropsTheConnection)
{
    // The connection is dropped at RETR and at DELE but not at STOR, so the upload at the end can
    // succeed.
    start({QStringLiteral("--drop-on"), QStringLiteral("RETR"), QStringLiteral("--drop-on"), QStringLiteral("DELE")});
    dir.write(QStringLiteral("server/index.dat"), "ID=1");
    // A dropped read is an error, never an empty document.
    EXPECT_EQ(client.GetDocument(QStringLiteral("/index.dat")), QString());
    // This is what tells a dropped read from a missing document, as both return an empty text.
    EXPECT_FALSE(client.LastError.isEmpty());
    EXPECT_GE(closedEvents, 1);

    // Takes no arguments: it logs in again with what the earlier Connect was given.
    ASSERT_TRUE(client.Reconnect());
    EXPECT_FALSE(client.Delete(QStringLiteral("/index.dat")));
    EXPECT_TRUE(remoteExists(QStringLiteral("index.dat")));

    // A transfer after a drop logs in again by itself.
    ASSERT_TRUE(client.Reconnect());
    const QString source = dir.write(QStringLiteral("local/q"), "neu");
    closedEvents = 0;
    // Here only to lose the connection once more, so that the upload starts on a dead one.
    EXPECT_FALSE(client.Delete(QStringLiteral("/index.dat")));
    EXPECT_TRUE(client.PutFile(source, QStringLiteral("/neu.txt"))) << traceText();
    EXPECT_EQ(remote(QStringLiteral("neu.txt")), QByteArray("neu"));
}

TEST_F(FtpServerTest, AServerThatNeverAnswersTimesOut)
{
    start({QStringLiteral("--silent-on"), QStringLiteral("RETR")});
    // Set after start(), so the login still has the long limit and only the silent RETR runs into
    // the short one.
    client.ReplyTimeoutMs = 500;
    dir.write(QStringLiteral("server/index.dat"), "ID=1");
    EXPECT_EQ(client.GetDocument(QStringLiteral("/index.dat")), QString());
    EXPECT_EQ(client.LastError, QStringLiteral("TimeOut"));
    EXPECT_EQ(closedEvents, 1);
}

TEST_F(FtpServerTest, AnUploadOfAMissingFileSendsNoStore)
{
    start();
    dir.write(QStringLiteral("server/wert.txt"), "bleibt");
    // The local file has to be opened before STOR is sent: a server normally empties the target on
    // STOR, and the old content would be lost.
    EXPECT_FALSE(client.PutFile(local(QStringLiteral("fehlt")), QStringLiteral("/wert.txt")));
    EXPECT_EQ(remote(QStringLiteral("wert.txt")), QByteArray("bleibt"));
    EXPECT_TRUE(trace.filter(QStringLiteral("< STOR")).isEmpty());
}

TEST_F(FtpServerTest, CancelDuringAnUploadIsNoSuccess)
{
    start();
    const QString source = dir.write(QStringLiteral("local/gross"), pattern(400000));
    int reports = 0;
    QObject::connect(&client, &FtpClient::Progress, [&](qint32, qint32) {
        // Cancels from inside the fifth report, while PutFile is still running. The 400000 bytes
        // must give at least five reports, or the upload would simply finish and the test fail.
        if (++reports == 5)
            client.setCancel(true);
    });
    // Stopping on request is still a failure for the caller, with its own message, as the file on
    // the server may be incomplete.
    EXPECT_FALSE(client.PutFile(source, QStringLiteral("/gross")));
    EXPECT_EQ(client.LastError, StdRes::GetText(4045));
}
