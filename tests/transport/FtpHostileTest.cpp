// The FTP client and connector against servers of other kinds and against a server that answers with
// intent: one encoding per connection, listings whose names would leave the folder or whose dates are none,
// answers without end and downloads cut short.
#include "FtpTestSupport.h"

#include "base/StdHttp.h"
#include "support/TempDir.h"
#include "transport/FtpClient.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The password is scrambled by StdHttp before it goes into the location; user, address and port
// stay readable. The slash after the port is already added here, so path comes without a leading
// one, and an empty path names the root of the server.
QString location(int port, const QString& path)
{
    return QStringLiteral("ftp://") + FtpPeer::User + QLatin1Char(':') + StdHttp::ScramblePassword(FtpPeer::Password) +
           QStringLiteral("@127.0.0.1:") + QString::number(port) + QLatin1Char('/') + path;
}

// A file that can't be opened reads as empty, just like an empty file. Comparing with text that
// isn't empty therefore also fails when the file is missing, without a check of its own.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "MKD Grüße" and "STOR Grüße/..." must name the same folder: the whole connection speaks one encoding.
TEST(FtpEncoding, OneEncodingForTheWholeConnection)
{
    struct Case
    {
        const char* server;
        bool utf8;
    };
    // The server text picks the peer below and labels the trace; utf8 is both the switch for
    // --ansi and the result expected of each later check.
    const Case cases[] = {{"pyftpdlib", true}, {"pyftpdlib --ansi", false}, {"proftpd", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        TempDir dir;
        const QString served = dir.file(QStringLiteral("served"));
        FtpPeer py;
        ProFtpPeer pro;
        int port = 0;
        // Both peers are constructed in each round but only one is started. The served folder
        // needs no preparation, since start() makes it before the server runs.
        if (QByteArray(c.server) == "proftpd") {
            ASSERT_TRUE(pro.start(served)) << pro.output().toStdString();
            port = pro.port;
        } else {
            const QStringList extra = c.utf8 ? QStringList() : QStringList{QStringLiteral("--ansi")};
            ASSERT_TRUE(py.start(served, extra)) << py.output().toStdString();
            port = py.port;
        }
        FtpClient ftp;
        ftp.Port = port;
        ASSERT_TRUE(ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password))
            << ftp.LastError.toStdString();
        EXPECT_EQ(ftp.Utf8(), c.utf8);

        const QString source = dir.write(QStringLiteral("source.txt"), "inhalt");
        ASSERT_TRUE(ftp.MkDir(QStringLiteral("/Grüße")));
        ASSERT_TRUE(ftp.PutFile(source, QStringLiteral("/Grüße/Äpfel und Birnen.txt"))) << ftp.LastError.toStdString();
        // Looked up on the disk and not through the client: if MKD and STOR had encoded "Grüße"
        // differently, the client might still see two consistent names, but this path would hold
        // no file.
        EXPECT_EQ(readFile(served + QStringLiteral("/Grüße/Äpfel und Birnen.txt")), "inhalt");

        // Windows-1252 has ü, ß and Ä but neither Ω nor ✓. The first upload therefore works in
        // both encodings, while this name can only be stored over UTF-8; on the --ansi connection
        // the upload has to fail, leave nothing on the disk and name the encoding in LastError.
        const QString beyond = QStringLiteral("/Grüße/Ωmega ✓.txt");
        const bool stored = ftp.PutFile(source, beyond);
        EXPECT_EQ(stored, c.utf8);
        EXPECT_EQ(QFileInfo::exists(served + beyond), c.utf8);
        if (!c.utf8) {
            EXPECT_TRUE(ftp.LastError.contains(QStringLiteral("Windows-1252"))) << ftp.LastError.toStdString();
        }

        // The listing comes back in the same encoding.
        ftp.setCurDir(QStringLiteral("/Grüße"));
        const QString listing = ftp.Dir();
        EXPECT_TRUE(listing.contains(QStringLiteral("Äpfel und Birnen.txt"))) << listing.toStdString();
        EXPECT_EQ(listing.contains(QStringLiteral("Ωmega ✓.txt")), c.utf8) << listing.toStdString();
        ftp.Disconnect();
    }
}

// Members are destroyed in reverse order, so the server goes before the temporary folder it
// serves. Keep dir declared first.
struct FtpHostile : ::testing::Test
{
    TempDir dir;
    FtpPeer server;

    QString served() const { return dir.file(QStringLiteral("served")); }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
    // the calling test body goes on.
    void start(const QStringList& extra)
    {
        ASSERT_TRUE(server.start(served(), extra)) << server.output().toStdString();
    }
    // Hands the result back and doesn't assert, so a test can also expect the connection to fail.
    // start() has to come first, as it sets the port copied here.
    bool connect(FtpClient& ftp)
    {
        ftp.Port = server.port;
        return ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password);
    }
};

TEST_F(FtpHostile, ListedNamesAreSingleNamesOfTheFolderAndBadDatesNoDates)
{
    // Only the names and dates differ in a way that matters: the first line is good, the next ones
    // climb out with either kind of slash, are absolute or look like a location, and the last
    // three pair a harmless name with day 32, a year of five digits and the time 25:61.
    const QString listing = dir.write(QStringLiteral("listing.txt"),
                                      "-rw-r--r-- 1 u g 5 Jan 05 2021 good.txt\r\n"
                                      "-rw-r--r-- 1 u g 5 Jan 05 2021 ../outside.txt\r\n"
                                      "-rw-r--r-- 1 u g 5 Jan 05 2021 ..\\outside.txt\r\n"
                                      "-rw-r--r-- 1 u g 5 Jan 05 2021 /etc/passwd\r\n"
                                      "-rw-r--r-- 1 u g 5 Jan 05 2021 x://host/y.txt\r\n"
                                      "drwxr-xr-x 2 u g 0 Jan 05 2021 ..\r\n"
                                      "drwxr-xr-x 2 u g 0 Jan 05 2021 ../up\r\n"
                                      "drwxr-xr-x 2 u g 0 Jan 05 2021 sub\r\n"
                                      "-rw-r--r-- 1 u g 5 Jan 32 2021 bad day.txt\r\n"
                                      "-rw-r--r-- 1 u g 5 Nov 15 99840 bad year.txt\r\n"
                                      "-rw-r--r-- 1 u g 5 Feb 28 25:61 bad time.txt\r\n");
    start({QStringLiteral("--listing"), listing});
    vuskConnector connector;
    QStringList names;
    for (const vuskConnectorItem& item : connector.ListItems(location(server.port, QString()))) {
        names << item.Name;
        if (item.Name == QStringLiteral("good.txt")) {
            EXPECT_EQ(item.Datum, QStringLiteral("05.01.2021"));
        } else {
            // A bad date costs the file its date, not its place in the list.
            EXPECT_EQ(item.Datum, QString()) << item.Name.toStdString();
        }
    }
    // Compares the order too: the four files kept come in the order of the listing. "sub" is
    // missing here because folders are reported by ListFolders, checked next, where ".." and
    // "../up" must have been dropped.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("good.txt"),
                           QStringLiteral("bad day.txt"),
                           QStringLiteral("bad year.txt"),
                           QStringLiteral("bad time.txt")}));
    EXPECT_EQ(connector.ListFolders(location(server.port, QString())), QStringList{QStringLiteral("sub")});
}

TEST_F(FtpHostile, AnEndlessGreetingEndsTheConnection)
{
    start({QStringLiteral("--greeting-endless")});
    FtpClient ftp;
    // Ended by the line's length, well before the time limit, however busy the machine.
    ftp.ReplyTimeoutMs = 120000;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(connect(ftp));
    // Half of the reply timeout set above. A connection that ended by running into the 120 seconds
    // would take at least twice as long, so passing shows that something else ended it.
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_FALSE(ftp.LastError.isEmpty());
}

TEST_F(FtpHostile, DownloadsPastTheirBoundOrCutShortLeaveNoFile)
{
    // The file is written before any server runs, so the folder that start() would otherwise make
    // has to exist already.
    QDir().mkpath(served());
    {
        QFile f(served() + QStringLiteral("/file.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'f'));
    }
    struct Case
    {
        const char* what;
        QStringList switches;
        bool intoFile;
        const char* reason;
    };
    // The reasons are compared as whole texts, so changing a message in the client means changing
    // it here. The last one counts bytes: 10000 received of the 20000 that file.bin holds.
    const Case cases[] = {
        {"endless into a file", {QStringLiteral("--retr-endless")}, true, "Download größer als erwartet"},
        {"endless into memory", {QStringLiteral("--retr-endless")}, false, "Antwort des Servers zu groß"},
        {"half of the announced size",
         {QStringLiteral("--retr-short")},
         true,
         "Download fehlgeschlagen (10000 / 20000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own switches, and these are given at the start, so the server of the
        // fixture stays unused and a new one is started per round over the same folder.
        FtpPeer peer;
        ASSERT_TRUE(peer.start(served(), c.switches)) << peer.output().toStdString();
        FtpClient ftp;
        ftp.Port = peer.port;
        ASSERT_TRUE(ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password));
        // Both bounds are five times the size of file.bin. The shortened download stays far below
        // them and has to be caught by its missing bytes, while an endless one must pass them.
        ftp.MaxDownload = 100000;
        ftp.MaxDocument = 100000;
        // Ended by the size or the server's end, well before the time limit, however busy the machine.
        ftp.ReplyTimeoutMs = 120000;
        const QString target = dir.file(QStringLiteral("target.bin"));
        QElapsedTimer clock;
        clock.start();
        if (c.intoFile) {
            EXPECT_FALSE(ftp.GetFile(QStringLiteral("/file.bin"), target));
        } else {
            EXPECT_EQ(ftp.GetDocument(QStringLiteral("/file.bin")), QString());
        }
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(ftp.LastError, QString::fromUtf8(c.reason));
        // What had already arrived must not remain under the target name. The path is the same in
        // each round, so a leftover would make the following cases fail as well.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

} // namespace
