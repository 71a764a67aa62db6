// What the real program without a display says when a run fails: each failure once, naming what failed and
// the way out. A refused login names server, user and configuration and where the password is set; a server
// that is not there says so, without an HTTP status it never sent; a full exchange folder still takes the
// files that fit and names the one that does not with the room it needs.
#include "AppFixture.h"
#include "FtpTestSupport.h"
#include "HttpPeers.h"
#include "WebDavPeer.h"

#include "base/StdHttp.h"
#include "support/PeerPort.h"
#include "support/PrivateMounts.h"
#include "support/SmallDisk.h"

#include <QRandomGenerator>

#include <functional>
#include <optional>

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
                                        "Zeile SyncFolder= von %2")
                             .arg(dav.port())
                             .arg(computer.config);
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

// The same failure reads the same on every kind of exchange folder: what failed in the user's words first
// (never the name of the lock file whose making found it out), the server, the tries, the configuration file
// and its line, and the way out.
TEST(FailureWords, AFailureReadsTheSameOnEveryKindOfExchangeFolder)
{
    const ClosedPort closed;
    const QString nobody = QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:%1), nach 2 Versuchen; läuft "
                                          "der Server, und stimmt die Adresse? Sie steht in der Zeile SyncFolder= von "
                                          "%2 (im Fenster: „Eigenschaften“ der Konfiguration)")
                               .arg(closed.port());
    const QString refused =
        QStringLiteral("nimmt den Benutzer „%1“ mit diesem Kennwort nicht an; das Kennwort steht in "
                       "der Zeile SyncFolder= von %2 (im Fenster: „Eigenschaften“ der "
                       "Konfiguration)");
    const QString wrong = StdHttp::ScramblePassword(QStringLiteral("falsches Kennwort"));
    struct Case
    {
        const char* name;
        // Starts what the case needs; the exchange folder's location, or "" with why it cannot run here.
        std::function<QString(const TempDir&, QString& why)> start;
        // What the run says, with %1 for the server's port (where one was started) and %2 for the configuration.
        QString said;
    };
    std::optional<FtpPeer> ftp;
    std::optional<WebDavServer> dav;
    std::optional<ScriptTestServer> script;
    std::optional<PrivateMounts> mounts;
    quint16 port = 0;
    const Case cases[] = {
        {"nobody answers at an FTP address",
         [&](const TempDir&, QString&) -> QString {
             return QStringLiteral("ftp://sync:x@127.0.0.1:%1/austausch/").arg(closed.port());
         },
         nobody},
        {"nobody answers at a WebDAV address",
         [&](const TempDir&, QString&) -> QString {
             return QStringLiteral("http://anna:x@127.0.0.1:%1/dav/austausch/").arg(closed.port());
         },
         nobody},
        {"nobody answers at a server script's address",
         [&](const TempDir&, QString&) -> QString {
             return QStringLiteral("http://127.0.0.1:%1/s.php?").arg(closed.port());
         },
         nobody},
        {"an FTP server refuses the login",
         [&](const TempDir& root, QString& why) -> QString {
             ftp.emplace();
             if (!ftp->start(root.file(QStringLiteral("served")))) {
                 why = ftp->output();
                 return QString();
             }
             port = ftp->port;
             return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/").arg(FtpPeer::User, wrong).arg(port);
         },
         QStringLiteral("Authentifizierung fehlgeschlagen: der FTP-Server 127.0.0.1:%1 ") + refused.arg(FtpPeer::User)},
        {"a WebDAV server refuses the login",
         [&](const TempDir&, QString& why) {
             dav.emplace(DavServer::Nginx);
             if (!dav->start()) {
                 why = dav->error;
                 return QString();
             }
             QDir().mkpath(dav->disk() + QStringLiteral("secure/austausch"));
             port = dav->port();
             return QStringLiteral("http://%1:%2@127.0.0.1:%3/secure/austausch/")
                 .arg(WebDavServer::User, wrong)
                 .arg(port);
         },
         QStringLiteral("HTTP-Authentifizierung fehlgeschlagen: der Server 127.0.0.1:%1 ") +
             refused.arg(WebDavServer::User)},
        {"a server script refuses the login",
         [&](const TempDir& root, QString& why) -> QString {
             script.emplace();
             if (!script->start(root.file(QStringLiteral("script")))) {
                 why = script->error;
                 return QString();
             }
             port = script->port();
             return QStringLiteral("http://anna:%1@127.0.0.1:%2/status/401.php?").arg(wrong).arg(port);
         },
         QStringLiteral("HTTP-Authentifizierung fehlgeschlagen: der Server 127.0.0.1:%1 ") +
             refused.arg(QStringLiteral("anna"))},
        {"a server script answers with a login page",
         [&](const TempDir& root, QString& why) -> QString {
             script.emplace();
             if (!script->start(root.file(QStringLiteral("script")))) {
                 why = script->error;
                 return QString();
             }
             port = script->port();
             return QStringLiteral("http://127.0.0.1:%1/login.php?").arg(port);
         },
         QStringLiteral("HTTP-Authentifizierung fehlgeschlagen: der Server 127.0.0.1:%1 verlangt eine Anmeldung; "
                        "Benutzer und Kennwort gehören in die Zeile SyncFolder= von %2 (im Fenster: „Eigenschaften“ "
                        "der Konfiguration), als BENUTZER:KENNWORT@ vor den Server")},
        // README's stick, not plugged in, below a folder nobody may make anything in (as /media is).
        {"the stick of a path is not there",
         [&](const TempDir& root, QString& why) -> QString {
             const QString media = root.file(QStringLiteral("media"));
             QDir().mkpath(media);
             writeFileAt(media + QStringLiteral("/LIESMICH.txt"), "Hier erscheinen eingesteckte Sticks.");
             mounts.emplace();
             if (!mounts->bind(media, media) || !mounts->readOnly(media)) {
                 why = mounts->reason();
                 return QString();
             }
             return media + QStringLiteral("/stick/austausch/");
         },
         QStringLiteral("Zugriff auf Pfad nicht möglich: %3, nach 2 Versuchen; gemeint ist ein Ordner, den alle "
                        "abgeglichenen Computer erreichen (ein Stick, eine Freigabe): ist er eingesteckt oder "
                        "eingehängt? Der Ordner steht in der Zeile SyncFolder= von %2 (im Fenster: „Eigenschaften“ "
                        "der Konfiguration)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        port = 0;
        QString why;
        const QString exchange = c.start(root, why);
        if (exchange.isEmpty()) {
            ADD_FAILURE() << "cannot run here: " << why.toStdString();
            continue;
        }
        const Computer computer(root, QStringLiteral("anna"), exchange);
        QString text;
        ASSERT_TRUE(TextFile::read(computer.config, text));
        ASSERT_TRUE(TextFile::write(computer.config,
                                    text.replace(QStringLiteral("Reconnect=1/0"), QStringLiteral("Reconnect=2/0"))));
        computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

        const ProgramRun run = runSync(computer, kRunAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, computer);
        QString said = c.said;
        said.replace(QStringLiteral("%1"), QString::number(port))
            .replace(QStringLiteral("%2"), computer.config)
            .replace(QStringLiteral("%3"), exchange);
        EXPECT_EQ(linesWith(run, said), 1) << said.toStdString() << "\n" << shown(run, computer);
        EXPECT_FALSE(run.err.contains(QStringLiteral("nicht angelegt"))) << shown(run, computer);
        EXPECT_FALSE(run.err.contains(wrong) || computer.log().contains(wrong)) << shown(run, computer);
        ftp.reset();
        dav.reset();
        script.reset();
        mounts.reset();
    }
}
