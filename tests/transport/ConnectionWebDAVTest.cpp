// An exchange folder in a real web folder (apache with mod_dav) through the connection: the index with its
// backups, data files zipped and encrypted on the way, hostile names, copies, renames, deletes, the login.
#include "ConnectionEvents.h"
#include "ConnectorSuite.h"
#include "HttpPeers.h"
#include "WebDavPeer.h"
#include "base/StdRes.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/TempDir.h"
#include "transport/SocketModule.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray awkwardBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + 13) % 256));
    bytes.replace(0, 4, QByteArray("\r\n\0\n", 4));
    return bytes;
}

const QString Key = QStringLiteral("Schlüssel 1234  ");

struct ConnectionWebDAV : ::testing::Test
{
    TempDir local;
    WebDavServer dav;
    vuskConnection connection;

    void SetUp() override
    {
        ASSERT_TRUE(dav.start()) << dav.error.toStdString();
        QDir().mkpath(dav.disk() + QStringLiteral("austausch"));
        connection.http.ResponseTimeout = 15000;
    }

    QString folder() const { return dav.url(QStringLiteral("/austausch/")); }
    QByteArray remote(const QString& name) const
    {
        QFile f(dav.disk() + QStringLiteral("austausch/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool remoteExists(const QString& name) const
    {
        return QFileInfo::exists(dav.disk() + QStringLiteral("austausch/") + name);
    }
    void connect(const QString& key = QString())
    {
        ASSERT_TRUE(connection.Connect(folder(), key)) << connection.LastError.toStdString();
    }
    bool copy(const QString& from, const QString& to, const QString& unzipfile = QString())
    {
        qint64 uncompressed = -1;
        qint64 compressed = -1;
        return connection.CopyDocument(
            from, to, unzipfile, true, QString(), QString(), QStringLiteral(".bf"), uncompressed, compressed);
    }
};

TEST_F(ConnectionWebDAV, ConnectSendsNothingAndAlwaysSucceeds)
{
    EXPECT_TRUE(connection.Connect(QStringLiteral("http://127.0.0.1:1/nowhere/"), QString()));
    EXPECT_TRUE(connection.Connected);
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(connection.http.UserAgent, QStringLiteral("Tandrel"));
}

TEST_F(ConnectionWebDAV, IndexKeepsThreeBackups)
{
    connect();
    ConnectionEvents events(connection);
    const QString index = folder() + QStringLiteral("index.dat");

    // Missing: an empty index without an error.
    EXPECT_EQ(connection.GetDocument(index), QString());
    EXPECT_EQ(connection.LastError, QString());

    for (const QString& content :
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        connection.SaveDocument(index, QStringLiteral("ID=") + content + QStringLiteral(u"|Text=äöü"), false);
        ASSERT_EQ(connection.LastError, QString()) << dav.errorLog().toStdString();
    }
    EXPECT_EQ(remote(QStringLiteral("index.dat")), QByteArray("ID=D|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("index.dat.backup1")), QByteArray("ID=C|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("index.dat.backup2")), QByteArray("ID=B|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("index.dat.backup3")), QByteArray("ID=A|Text=\xe4\xf6\xfc"));
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.upload")));
    EXPECT_EQ(connection.GetDocument(index), QStringLiteral(u"ID=D|Text=äöü"));

    connection.SaveDocument(index, QString(), false);
    EXPECT_EQ(connection.GetDocument(index), QStringLiteral("-"));
    EXPECT_EQ(remote(QStringLiteral("index.dat.backup3")), QByteArray("ID=B|Text=\xe4\xf6\xfc"));
    EXPECT_TRUE(events.progress.contains(qMakePair(qint64(0), qint64(0))));
    EXPECT_EQ(events.status.last(), QString());

    // A character outside the ANSI code page keeps the whole document in UTF-8 and comes back unchanged.
    const QString wide = QStringLiteral(u"ID=1|Text=Łódź €");
    connection.SaveDocument(index, wide, false);
    EXPECT_EQ(connection.GetDocument(index), wide);
}

TEST_F(ConnectionWebDAV, AFailedSaveIsReportedAndTheDocumentStays)
{
    connect();
    const QString index = folder() + QStringLiteral("index.dat");
    connection.SaveDocument(index, QStringLiteral("ID=good"), false);
    ASSERT_EQ(connection.LastError, QString());

    // The server may no longer write into the folder: the upload fails before anything was moved.
    const QByteArray path = QFile::encodeName(dav.disk() + QStringLiteral("austausch"));
    ASSERT_EQ(::chmod(path.constData(), 0555), 0);
    connection.SaveDocument(index, QStringLiteral("ID=new"), false);
    ::chmod(path.constData(), 0777);
    // The error names the step and the server's answer.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^index\.dat\.upload~[0-9a-f]{6} hochladen: HTTP-Fehler )"))
                    .match(connection.LastError)
                    .hasMatch())
        << connection.LastError.toStdString();
    EXPECT_EQ(remote(QStringLiteral("index.dat")), "ID=good");
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.backup1")));

    // No server at all: reading and writing fail with a reason, never as an empty index or a success.
    dav.stop();
    EXPECT_EQ(connection.GetDocument(index), QString());
    EXPECT_FALSE(connection.LastError.isEmpty());
    connection.SaveDocument(index, QStringLiteral("ID=new"), false);
    EXPECT_FALSE(connection.LastError.isEmpty());
    EXPECT_FALSE(connection.DeleteDocument(index, QString()));
    // No answer is no HTTP status: the reason says so.
    EXPECT_TRUE(connection.LastError.startsWith(QStringLiteral("Verbindung mit Server nicht möglich")))
        << connection.LastError.toStdString();
}

TEST_F(ConnectionWebDAV, DataFilesTravelZippedAndEncrypted)
{
    connect(Key);
    const QByteArray bytes = awkwardBytes(80000);
    const QString source = local.write(QStringLiteral("b.doc"), bytes);

    // Into a sub-folder that does not exist yet: made on the way.
    const QString data = folder() + QStringLiteral("sub dir/b.doc.zip.bf");
    ASSERT_TRUE(copy(source, data)) << connection.LastError.toStdString();
    const QByteArray stored = remote(QStringLiteral("sub dir/b.doc.zip.bf"));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.startsWith("PK")) << "encrypted, not a plain archive";

    // What lies on the server is a zip archive under the key.
    const QString plainZip = local.file(QStringLiteral("check.zip"));
    ASSERT_EQ(SocketModule::DecryptFile(dav.disk() + QStringLiteral("austausch/sub dir/b.doc.zip.bf"), plainZip, Key),
              SocketModule::CipherDone);
    EXPECT_TRUE(local.read(QStringLiteral("check.zip")).startsWith("PK"));

    // And back, unzipped and decrypted, under the name with "~".
    const QString back = local.file(QStringLiteral("back/b.doc~"));
    ASSERT_TRUE(copy(data, back, QStringLiteral("b.doc"))) << connection.LastError.toStdString();
    EXPECT_EQ(local.read(QStringLiteral("back/b.doc~")), bytes);

    // Another computer with the wrong key: no file, a failure.
    vuskConnection other;
    ASSERT_TRUE(other.Connect(folder(), QStringLiteral("wrong key")));
    qint64 u = 0, c = 0;
    const QString wrong = local.file(QStringLiteral("wrong/b.doc~"));
    EXPECT_FALSE(other.CopyDocument(
        data, wrong, QStringLiteral("b.doc"), true, QString(), QString(), QStringLiteral(".bf"), u, c));
    // Deciphered with the wrong key the bytes are noise, named as such; about one time in 256 their padding
    // happens to look right, and then the archive is what fails.
    EXPECT_TRUE(other.LastError == StdRes::GetText(4017) ||
                other.LastError.startsWith(QStringLiteral("Unzip fehlgeschlagen")))
        << other.LastError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(wrong));

    // A missing data file: the server's status in the text.
    EXPECT_FALSE(copy(folder() + QStringLiteral("missing.zip"), local.file(QStringLiteral("m~"))));
    EXPECT_EQ(connection.LastError, QStringLiteral("Download fehlgeschlagen. (HTTP-Return=404)"));
}

TEST_F(ConnectionWebDAV, HostileNamesArriveAsTheyAre)
{
    connect();
    const QStringList names = hostileNames() << QStringLiteral("Ordner #2/50% 'ü'.txt");
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = QByteArray::number(i) + " " + name.toUtf8();
        const QString source = local.write(QStringLiteral("src.txt"), bytes);
        ASSERT_TRUE(copy(source, folder() + name)) << connection.LastError.toStdString();
        EXPECT_EQ(remote(name), bytes);
        const QString back = local.file(QStringLiteral("back.txt"));
        ASSERT_TRUE(copy(folder() + name, back)) << connection.LastError.toStdString();
        EXPECT_EQ(local.read(QStringLiteral("back.txt")), bytes);
    }
    // "Case.txt" and "case.txt" are two documents.
    EXPECT_EQ(remote(QStringLiteral("Case.txt")), QByteArray("6 Case.txt"));
    EXPECT_EQ(remote(QStringLiteral("case.txt")), QByteArray("7 case.txt"));
    for (const QString& name : names) {
        EXPECT_TRUE(connection.DeleteDocument(folder() + name, QString())) << connection.LastError.toStdString();
        EXPECT_FALSE(remoteExists(name)) << name.toStdString();
    }
}

TEST_F(ConnectionWebDAV, CopiesRenamesAndDeletes)
{
    connect();
    const QString index = folder() + QStringLiteral("index.dat");
    connection.SaveDocument(index, QStringLiteral("ID=v1"), false);

    EXPECT_TRUE(connection.DublicateDocument(index, index + QStringLiteral(".00001"), false));
    EXPECT_EQ(remote(QStringLiteral("index.dat.00001")), "ID=v1");
    EXPECT_TRUE(
        connection.RenameDocument(index + QStringLiteral(".00001"), folder() + QStringLiteral("v 1#.dat"), false));
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.00001")));
    EXPECT_EQ(remote(QStringLiteral("v 1#.dat")), "ID=v1");

    EXPECT_TRUE(connection.RemoveDocument(folder() + QStringLiteral("v 1#.dat")));
    EXPECT_FALSE(remoteExists(QStringLiteral("v 1#.dat")));

    EXPECT_FALSE(connection.DeleteDocument(folder() + QStringLiteral("v 1#.dat"), QString()));
    EXPECT_EQ(connection.LastError, QStringLiteral("HTTP-Fehler 404: Not Found"));
    connection.LastError.clear();
    EXPECT_FALSE(connection.RenameDocument(folder() + QStringLiteral("gone"), folder() + QStringLiteral("x"), false));
    EXPECT_EQ(connection.LastError, QStringLiteral("HTTP-Fehler 404: Not Found"));
    EXPECT_FALSE(
        connection.DublicateDocument(folder() + QStringLiteral("gone"), folder() + QStringLiteral("x"), false));
}

// The lock is created with a write the server refuses when it exists, so of two runs that both read the
// folder free only one holds it; the other is told since when it is held, and the holder's unlock frees it.
TEST_F(ConnectionWebDAV, AFolderIsLockedByOneConnectionAtATime)
{
    connect();
    ASSERT_TRUE(connection.FolderLock(folder())) << connection.LastError.toStdString();
    QFile lock(dav.disk() + QStringLiteral("austausch/index.dat.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const QString held = QString::fromUtf8(lock.readAll());
    lock.close();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d \(.+, \d+\) \S+Z$)"))
                    .match(held)
                    .hasMatch())
        << held.toStdString();
    // Held: the same connection keeps it, another one is refused.
    EXPECT_TRUE(connection.FolderLock(folder()));
    vuskConnection other;
    ASSERT_TRUE(other.Connect(folder(), QString()));
    EXPECT_FALSE(other.FolderLock(folder()));
    EXPECT_EQ(other.LastError, QStringLiteral("Verzeichnis gesperrt seit ") + held);
    // The server itself refuses to move another text onto the lock, whatever the writer read before.
    other.http.PutDocument(folder() + QStringLiteral("anderer"), QStringLiteral("anderer"));
    other.http.RenameDocument(folder() + QStringLiteral("anderer"), folder() + QStringLiteral("index.dat.lock"), false);
    EXPECT_EQ(other.http.Returnvalue, 412);
    EXPECT_TRUE(remoteExists(QStringLiteral("anderer")));
    connection.FolderUnlock(folder());
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
    EXPECT_TRUE(other.FolderLock(folder())) << other.LastError.toStdString();
    other.FolderUnlock(folder());
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
}

// The lock through a front that makes the server replace on MOVE, or fails a read, or answers late.
struct ConnectionWebDAVLockFront : ConnectionWebDAV
{
    LyingWebDavFront front;

    void SetUp() override
    {
        ConnectionWebDAV::SetUp();
        ASSERT_TRUE(front.start(dav.port())) << front.error.toStdString();
        ASSERT_TRUE(connection.Connect(front.url(QStringLiteral("/austausch/")), QString()))
            << connection.LastError.toStdString();
    }
    QString frontFolder() const { return front.url(QStringLiteral("/austausch/")); }
    void writeRemote(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dav.disk() + QStringLiteral("austausch/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Another computer's lock is read before anything is moved: a server that replaces despite "Overwrite: F"
// never gets the chance to put our lock over it.
TEST_F(ConnectionWebDAVLockFront, AServerIgnoringOverwriteNeverReplacesAnotherRunsLock)
{
    const QByteArray theirs = "14.12.2026 10:00:00 (anderer, 4711) anderer-Computer";
    writeRemote(QStringLiteral("index.dat.lock"), theirs);
    front.ignoreOverwrite(true);
    EXPECT_FALSE(connection.FolderLock(frontFolder()));
    EXPECT_TRUE(connection.LastError.startsWith(QStringLiteral("Verzeichnis gesperrt seit ")))
        << connection.LastError.toStdString();
    EXPECT_EQ(remote(QStringLiteral("index.dat.lock")), theirs);
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock~")));
    // A blank lock is nobody's: it is replaced at once.
    writeRemote(QStringLiteral("index.dat.lock"), "-");
    ASSERT_TRUE(connection.FolderLock(frontFolder())) << connection.LastError.toStdString();
    EXPECT_TRUE(remote(QStringLiteral("index.dat.lock")).endsWith('Z'));
    connection.FolderUnlock(frontFolder());
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
}

// The move of the lock was granted, and reading it back fails: the lock is the run's, so the run goes on and
// removes it at its end, instead of leaving it on the server for every computer to wait on.
TEST_F(ConnectionWebDAVLockFront, ALockWhoseReadBackFailsIsRemovedByItsRun)
{
    front.failReadAfterMove(true);
    ASSERT_TRUE(connection.FolderLock(frontFolder())) << connection.LastError.toStdString();
    EXPECT_TRUE(remoteExists(QStringLiteral("index.dat.lock")));
    front.failReadAfterMove(false);
    connection.FolderUnlock(frontFolder());
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock~")));
}

// Waiting at a gate another run left: the window goes on answering, so the user's cancel is heard at once,
// not only when the wait's ten seconds are over (then the left gate would have gone and the lock been taken).
TEST_F(ConnectionWebDAVLockFront, WaitingForTheLockHearsTheCancel)
{
    QDir().mkpath(dav.disk() + QStringLiteral("austausch/index.dat.lock~"));
    QTimer::singleShot(300, [this] { connection.setCancel(true); });
    EXPECT_FALSE(connection.FolderLock(frontFolder()));
    EXPECT_EQ(connection.LastError, QStringLiteral("manuell abgebrochen"));
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
    EXPECT_TRUE(QFileInfo(dav.disk() + QStringLiteral("austausch/index.dat.lock~")).isDir())
        << "the wait ran to its end";
}

// A gate left by a run that died goes after ten seconds of waiting, however slowly the server answers: the
// wait is timed, not counted in requests (a hundred tries at this pace would take half a minute; ten seconds
// hold fewer than seventy, and fewer still on a busy machine).
TEST_F(ConnectionWebDAVLockFront, ALeftGateGoesAfterTenSecondsOnASlowServer)
{
    QDir().mkpath(dav.disk() + QStringLiteral("austausch/index.dat.lock~"));
    front.delay(150);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(connection.FolderLock(frontFolder())) << connection.LastError.toStdString();
    EXPECT_GE(waited.elapsed(), 10000);
    const QStringList tries = front.requests().filter(QRegularExpression(QStringLiteral("^MKCOL .*lock~")));
    EXPECT_GE(tries.size(), 2);
    EXPECT_LT(tries.size(), 100);
    front.delay(0);
    connection.FolderUnlock(frontFolder());
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.lock")));
}

TEST_F(ConnectionWebDAV, TheLoginIsAskedOnceAndThe401Answered)
{
    ScriptedSyncDialogs dialogs;
    dialogs.answerAuth = [](SyncAuthFields& fields) {
        fields.T_User = WebDavServer::User;
        fields.T_Passwd = WebDavServer::Password;
    };
    QDir().mkpath(dav.disk() + QStringLiteral("secure/austausch"));
    const QString secure = QStringLiteral("http://?:?@127.0.0.1:%1/secure/austausch/").arg(dav.port());
    ASSERT_TRUE(connection.Connect(secure, QString()));

    const QByteArray bytes = awkwardBytes(150000);
    ASSERT_TRUE(copy(local.write(QStringLiteral("big.bin"), bytes), secure + QStringLiteral("big.bin")))
        << connection.LastError.toStdString();
    connection.SaveDocument(secure + QStringLiteral("index.dat"), QStringLiteral("ID=1"), false);
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(connection.GetDocument(secure + QStringLiteral("index.dat")), QStringLiteral("ID=1"));
    EXPECT_EQ(dialogs.shownAuths.size(), 1);

    QFile f(dav.disk() + QStringLiteral("secure/austausch/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // Without the login the server refuses, and the refusal is an error, not a missing index.
    vuskConnection stranger;
    const QString open = QStringLiteral("http://127.0.0.1:%1/secure/austausch/").arg(dav.port());
    ASSERT_TRUE(stranger.Connect(open, QString()));
    EXPECT_EQ(stranger.GetDocument(open + QStringLiteral("index.dat")), QString());
    // Said as a login the server wants, noted as refused: the engine adds the configuration's line that gives it.
    EXPECT_EQ(stranger.LastError,
              QStringLiteral("HTTP-Authentifizierung fehlgeschlagen: der Server 127.0.0.1:%1 verlangt eine Anmeldung")
                  .arg(dav.port()));
    EXPECT_TRUE(stranger.LoginRefused);
}

} // namespace

TEST(ConnectionWebDAVCutShort, IndexCutShortByTheServerIsAFailedReadNotAShortIndex)
{
    TempDir dir;
    HttpTestServer server;
    ASSERT_TRUE(server.start(dir.path())) << server.error.toStdString();
    vuskConnection connection;
    connection.http.ResponseTimeout = 15000;
    ASSERT_TRUE(connection.Connect(server.url(QStringLiteral("/")), QString()));
    EXPECT_EQ(connection.GetDocument(server.url(QStringLiteral("/short"))), QString());
    EXPECT_EQ(connection.LastError, QStringLiteral("Download fehlgeschlagen."));
}
