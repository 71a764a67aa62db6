// What the real program without a display says when a run fails: each failure once, naming what failed and
// the way out. A refused login names server, user and configuration and where the password is set; a server
// that is not there says so, without an HTTP status it never sent; a full exchange folder still takes the
// files that fit and names the one that does not with the room it needs.
#include "AppFixture.h"
#include "FtpTestSupport.h"
#include "WebDavPeer.h"

#include "base/StdHttp.h"
#include "support/PeerPort.h"
#include "support/SmallDisk.h"

#include <QRandomGenerator>

namespace {

const QStringList kRunAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray storedBytes(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The lines of a run's stderr that hold text.
qsizetype linesWith(const ProgramRun& run, const QString& text)
{
    return run.err.split(u'\n').filter(text).size();
}

} // namespace

// A mistyped password: the server refuses it, and trying again would only be refused again (and may lock the
// account). Said once, with server, user, configuration and the line that holds the password; the password
// itself never.
TEST(FailureWords, ARefusedLoginIsSaidOnceWithItsWayOut)
{
    TempDir root;
    FtpPeer server;
    ASSERT_TRUE(server.start(root.file(QStringLiteral("served")))) << server.output().toStdString();
    const QString typed = QStringLiteral("falsches Kennwort");
    const QString exchange = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                                 .arg(FtpPeer::User, StdHttp::ScramblePassword(typed))
                                 .arg(server.port);
    const Computer computer(root, QStringLiteral("anna"), exchange);
    QString text;
    ASSERT_TRUE(TextFile::read(computer.config, text));
    ASSERT_TRUE(TextFile::write(computer.config,
                                text.replace(QStringLiteral("Reconnect=1/0"), QStringLiteral("Reconnect=3/0"))));
    computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

    const ProgramRun run = runSync(computer, kRunAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, computer);
    const QString said = QStringLiteral("Authentifizierung fehlgeschlagen: der FTP-Server 127.0.0.1:%1 nimmt den "
                                        "Benutzer „sync“ mit diesem Kennwort nicht an; das Kennwort steht in der "
                                        "Zeile SyncFolder= von %2")
                             .arg(server.port)
                             .arg(computer.config);
    EXPECT_EQ(linesWith(run, said), 1) << shown(run, computer);
    EXPECT_EQ(linesWith(run, QStringLiteral("Authentifizierung")), 1) << shown(run, computer);
    // Tried once: the same password would be refused again.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Versuch"))) << shown(run, computer);
    EXPECT_TRUE(computer.log().contains(QStringLiteral("Versuch 1: "))) << shown(run, computer);
    EXPECT_FALSE(computer.log().contains(QStringLiteral("Versuch 2: "))) << shown(run, computer);
    EXPECT_EQ(computer.log().count(QStringLiteral("ERROR: ") + said), 1) << shown(run, computer);
    EXPECT_FALSE(run.err.contains(typed) || computer.log().contains(typed)) << shown(run, computer);
}

// A mistyped password on a WebDAV folder: the server's refusal names server and user, in German, never the
// password; said once.
TEST(FailureWords, ARefusedWebDavLoginNamesServerAndUser)
{
    TempDir root;
    WebDavServer dav(DavServer::Nginx);
    if (!dav.start())
        GTEST_SKIP() << dav.error.toStdString();
    QDir().mkpath(dav.disk() + QStringLiteral("secure/austausch"));
    const QString typed = QStringLiteral("falsches Kennwort");
    const QString exchange = QStringLiteral("http://%1:%2@127.0.0.1:%3/secure/austausch/")
                                 .arg(WebDavServer::User, StdHttp::ScramblePassword(typed))
                                 .arg(dav.port());
    const Computer computer(root, QStringLiteral("anna"), exchange);
    computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

    const ProgramRun run = runSync(computer, kRunAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, computer);
    const QString said = QStringLiteral("HTTP-Authentifizierung fehlgeschlagen: der Server 127.0.0.1:%1 nimmt den "
                                        "Benutzer „anna“ mit diesem Kennwort nicht an; das Kennwort steht in der "
                                        "Zeile SyncFolder= der Konfiguration")
                             .arg(dav.port());
    EXPECT_EQ(linesWith(run, said), 1) << shown(run, computer);
    EXPECT_EQ(linesWith(run, QStringLiteral("Authentifizierung")), 1) << shown(run, computer);
    EXPECT_FALSE(run.err.contains(QStringLiteral("Unauthorized"))) << shown(run, computer);
    EXPECT_FALSE(run.err.contains(typed) || computer.log().contains(typed)) << shown(run, computer);
}

// A WebDAV folder whose server is not running: no answer came, so there is no HTTP status to name.
TEST(FailureWords, AServerThatIsNotThereIsSaidOnceWithoutAnHttpStatus)
{
    TempDir root;
    const ClosedPort closed;
    const Computer computer(
        root, QStringLiteral("anna"), QStringLiteral("https://anna:x@127.0.0.1:%1/dav/austausch/").arg(closed.port()));
    computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

    const ProgramRun run = runSync(computer, kRunAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, computer);
    const QString said = QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:%1)").arg(closed.port());
    EXPECT_EQ(linesWith(run, said), 1) << shown(run, computer);
    EXPECT_FALSE(run.err.contains(QStringLiteral("HTTP-Fehler"))) << shown(run, computer);
}

// The exchange folder's disk has room for small files but not for a large one that goes first. The small files
// still go up; the large one is named with the bytes it needs and those free, run after run, until there is
// room; nothing of it is said in English.
TEST(FailureWords, AFullExchangeFolderTakesTheFilesThatFitAndNamesTheOneThatDoesNot)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("stick"));
    SmallDisk small(exchange, 256);
    if (!small.ok())
        GTEST_SKIP() << small.reason().toStdString();
    const Computer a(root, QStringLiteral("anna"), exchange + QLatin1Char('/'));
    const Computer b(root, QStringLiteral("ben"), exchange + QLatin1Char('/'));
    QByteArray large(1200 * 1000, Qt::Uninitialized);
    for (char& byte : large)
        byte = char(QRandomGenerator::global()->generate() & 0xFF);
    a.write(QStringLiteral("a-gross.bin"), large);
    const QStringList smallFiles{QStringLiteral("b1.txt"), QStringLiteral("b2.txt"), QStringLiteral("b3.txt")};
    for (const QString& name : smallFiles)
        a.write(name, "sieben!");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun run = runSync(a, kRunAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        for (const QString& name : smallFiles) {
            EXPECT_EQ(storedBytes(exchange + QLatin1Char('/') + name), QByteArray("sieben!")) << shown(run, a);
            EXPECT_FALSE(run.err.contains(name)) << shown(run, a);
        }
        EXPECT_EQ(linesWith(run,
                            QStringLiteral("a-gross.bin (Fehler: nicht hochgeladen, im Sync-Verzeichnis ist kein Platz "
                                           "mehr: 1200000 Bytes nötig, ")),
                  1)
            << shown(run, a);
        EXPECT_EQ(linesWith(run, QStringLiteral(" Bytes frei")), 1) << shown(run, a);
        EXPECT_FALSE(run.err.contains(QStringLiteral("copy"))) << shown(run, a);
        EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
    }
    const ProgramRun other = runSync(b, kRunAndExit);
    EXPECT_EQ(other.status, 0) << shown(other, b);
    for (const QString& name : smallFiles)
        EXPECT_EQ(b.read(name), QByteArray("sieben!"));

    ASSERT_TRUE(small.resize(4096)) << small.reason().toStdString();
    const ProgramRun roomy = runSync(a, kRunAndExit);
    EXPECT_EQ(roomy.status, 0) << shown(roomy, a);
    EXPECT_EQ(runSync(b, kRunAndExit).status, 0);
    EXPECT_EQ(b.read(QStringLiteral("a-gross.bin")), large);
}
