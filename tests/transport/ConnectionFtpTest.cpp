// An exchange folder on a real FTP server (pyftpdlib) through the connection: login, the index with its
// backups, data files zipped and encrypted on the way, renames, deletes, the lock, dropped connections.
#include "ConnectionEvents.h"
#include "FtpTestSupport.h"
#include "base/StdHttp.h"
#include "base/StdRes.h"
#include "core/ScriptedSyncDialogs.h"
#include "platform/Dravik.h"
#include "support/TempDir.h"
#include "transport/SocketModule.h"
#include "transport/vuskConnection.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct ConnectionFtp : ::testing::Test
{
    TempDir dir;
    FtpPeer server;
    vuskConnection connection;
    QStringList trace;

    void SetUp() override
    {
        QObject::connect(&connection.ftp, &FtpClient::Trace, [this](const QString& line) { trace << line; });
    }

    void start(const QStringList& extra = {})
    {
        ASSERT_TRUE(server.start(root(), extra)) << server.output().toStdString();
    }

    QString root() const { return dir.file(QStringLiteral("server")); }
    QByteArray remote(const QString& name) const { return dir.read(QStringLiteral("server/") + name); }
    bool remoteExists(const QString& name) const { return QFile::exists(dir.file(QStringLiteral("server/") + name)); }

    // The exchange folder "/austausch/" with the user's password stored scrambled, as configurations hold it.
    QString folder(const QString& marker = QString()) const
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3%4/austausch/")
            .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
            .arg(server.port)
            .arg(marker);
    }

    void connect(const QString& key = QString())
    {
        ASSERT_TRUE(connection.Connect(folder(), key)) << connection.LastError.toStdString();
    }

    std::string traceText() const { return trace.join(QLatin1Char('\n')).toStdString(); }
};

} // namespace

TEST_F(ConnectionFtp, LoginWithStoredOrAskedCredentials)
{
    start();
    connect();
    EXPECT_TRUE(connection.Connected);
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(FtpPeer::Password));

    ScriptedSyncDialogs dialogs;
    dialogs.answerAuth = [](SyncAuthFields& fields) {
        fields.T_User = FtpPeer::User;
        fields.T_Passwd = FtpPeer::Password;
    };
    const QString asking = QStringLiteral("ftp://?:?@127.0.0.1:%1/austausch/").arg(server.port);
    ASSERT_TRUE(connection.Connect(asking, QString())) << connection.LastError.toStdString();
    ASSERT_TRUE(connection.Connect(asking, QString()));
    EXPECT_EQ(dialogs.shownAuths.size(), 1);

    const QString wrong = QStringLiteral("ftp://%1:falsch@127.0.0.1:%2/").arg(FtpPeer::User).arg(server.port);
    EXPECT_FALSE(connection.Connect(wrong, QString()));
    EXPECT_FALSE(connection.Connected);
    // Refused for good, and said with whom: the server and the user, never the password.
    EXPECT_TRUE(connection.LoginRefused);
    EXPECT_EQ(connection.LastError,
              StdRes::GetText(4001) +
                  QStringLiteral(": der FTP-Server 127.0.0.1:%1 nimmt den Benutzer „sync“ mit diesem Kennwort nicht an")
                      .arg(server.port));
}

TEST_F(ConnectionFtp, IndexKeepsThreeBackups)
{
    start();
    connect();
    ConnectionEvents events(connection);
    const QString index = folder() + QStringLiteral("index.dat");
    QDir().mkpath(dir.file(QStringLiteral("server/austausch")));

    // Missing: an empty index without an error.
    EXPECT_EQ(connection.GetDocument(index), QString());
    EXPECT_EQ(connection.LastError, QString());

    for (const QString& content :
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        connection.SaveDocument(index, QStringLiteral("ID=") + content + QStringLiteral(u"|Text=äöü"), false);
        ASSERT_EQ(connection.LastError, QString()) << traceText();
    }
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat")), QByteArray("ID=D|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat.backup1")), QByteArray("ID=C|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat.backup2")), QByteArray("ID=B|Text=\xe4\xf6\xfc"));
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat.backup3")), QByteArray("ID=A|Text=\xe4\xf6\xfc"));
    EXPECT_FALSE(remoteExists(QStringLiteral("austausch/index.dat.upload")));

    connection.SaveDocument(index, QString(), false);
    EXPECT_EQ(connection.GetDocument(index), QStringLiteral("-"));
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat.backup3")), QByteArray("ID=B|Text=\xe4\xf6\xfc"));
    EXPECT_TRUE(events.progress.contains(qMakePair(qint64(0), qint64(0))));
    EXPECT_EQ(events.status.last(), QString());

    // A character outside the ANSI code page keeps the whole document in UTF-8 and comes back unchanged.
    const QString wide = QStringLiteral(u"ID=1|Text=Łódź €");
    connection.SaveDocument(index, wide, false);
    EXPECT_EQ(connection.GetDocument(index), wide);
}

TEST_F(ConnectionFtp, AFailedReadIsNeverAnEmptyIndex)
{
    start({QStringLiteral("--drop-on"), QStringLiteral("RETR")});
    connect();
    ConnectionEvents events(connection);
    dir.write(QStringLiteral("server/austausch/index.dat"), "ID=1|Type=file");
    EXPECT_EQ(connection.GetDocument(folder() + QStringLiteral("index.dat")), QString());
    EXPECT_FALSE(connection.LastError.isEmpty());
    // The dropped connection reaches the core.
    EXPECT_EQ(events.closed, 1);
    EXPECT_FALSE(connection.Connected);
}

TEST_F(ConnectionFtp, AFailedFinalRenameKeepsTheDocument)
{
    start({QStringLiteral("--refuse-rnfr-holding"), QStringLiteral(".upload~")});
    connect();
    dir.write(QStringLiteral("server/austausch/index.dat"), "ID=alt");
    connection.SaveDocument(folder() + QStringLiteral("index.dat"), QStringLiteral("ID=neu"), false);
    EXPECT_FALSE(connection.LastError.isEmpty());
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat")), QByteArray("ID=alt"));
}

TEST_F(ConnectionFtp, AFailedUploadTouchesNoBackup)
{
    // The server drops the connection when the upload of the new content begins.
    start({QStringLiteral("--drop-on"), QStringLiteral("STOR")});
    connect();
    dir.write(QStringLiteral("server/austausch/index.dat"), "ID=alt");
    dir.write(QStringLiteral("server/austausch/index.dat.backup1"), "ID=vorher");
    connection.SaveDocument(folder() + QStringLiteral("index.dat"), QStringLiteral("ID=neu"), false);
    EXPECT_FALSE(connection.LastError.isEmpty());
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat")), QByteArray("ID=alt"));
    EXPECT_EQ(remote(QStringLiteral("austausch/index.dat.backup1")), QByteArray("ID=vorher"));
}

// Upload into folders that do not exist yet, zipped and encrypted; download back; the server holds what
// the Blowfish file functions read.
TEST_F(ConnectionFtp, DataFilesZippedAndEncryptedBothWays)
{
    if (!dravik::bf_available())
        GTEST_SKIP() << "Blowfish not available";
    start();
    connect(QStringLiteral("Schlüssel"));
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content += "Zeile " + QByteArray::number(i) + "\r\n";
    const QString source = dir.write(QStringLiteral("lokal/b.doc"), content);
    const QString remoteName = folder() + QStringLiteral("a/b/b.doc.zip.bf");
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    ASSERT_TRUE(connection.CopyDocument(
        source, remoteName, QString(), true, QString(), QString(), QStringLiteral(".bf"), uncompressed, compressed))
        << connection.LastError.toStdString() << traceText();
    EXPECT_EQ(uncompressed, content.size());
    EXPECT_LT(compressed, uncompressed);
    EXPECT_EQ(trace.filter(QRegularExpression(QStringLiteral("^< MKD "))).size(), 3);
    EXPECT_TRUE(connection.ftp.Key.isEmpty());

    // What lies on the server is the zip archive encrypted as the file functions do it.
    const QString stored = dir.file(QStringLiteral("server/austausch/a/b/b.doc.zip.bf"));
    const QString plain = dir.file(QStringLiteral("check.zip"));
    ASSERT_EQ(SocketModule::DecryptFile(stored, plain, connection.TmpKey), int(SocketModule::CipherDone));
    EXPECT_TRUE(dir.read(QStringLiteral("check.zip")).startsWith("PK"));

    const QString target = dir.file(QStringLiteral("lokal/zurück/b.doc~"));
    ASSERT_TRUE(connection.CopyDocument(remoteName,
                                        target,
                                        QStringLiteral("b.doc"),
                                        true,
                                        QString(),
                                        QString(),
                                        QStringLiteral(".bf"),
                                        uncompressed,
                                        compressed))
        << connection.LastError.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("lokal/zurück/b.doc~")), content);
    EXPECT_TRUE(connection.ftp.Key.isEmpty());
}

TEST_F(ConnectionFtp, DataFilesWithHostileNames)
{
    start();
    connect();
    const QStringList names = {
        QStringLiteral("zwei  Blanks .txt"),
        QStringLiteral(u"Ärger über Öl.txt"),
        QStringLiteral("100% #2 'a' \"b\".txt"),
        QString(QStringLiteral("sehr_lang_")).repeated(20) + QStringLiteral(".txt"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString source = dir.write(QStringLiteral("lokal/quelle"), name.toUtf8());
        const QString remoteName = folder() + QStringLiteral("unter ordner/") + name;
        qint64 u = 0;
        qint64 c = 0;
        ASSERT_TRUE(connection.CopyDocument(source, remoteName, QString(), true, {}, {}, QStringLiteral("$"), u, c))
            << connection.LastError.toStdString();
        EXPECT_EQ(remote(QStringLiteral("austausch/unter ordner/") + name), name.toUtf8());

        const QString renamed = folder() + QStringLiteral("unter ordner/neu ") + name;
        EXPECT_TRUE(connection.RenameDocument(remoteName, renamed, false)) << connection.LastError.toStdString();
        const QString back = dir.file(QStringLiteral("lokal/ziel~"));
        ASSERT_TRUE(connection.CopyDocument(renamed, back, QString(), true, {}, {}, QStringLiteral("$"), u, c));
        EXPECT_EQ(dir.read(QStringLiteral("lokal/ziel~")), name.toUtf8());
        EXPECT_TRUE(connection.DeleteDocument(renamed, QString()));
        EXPECT_FALSE(remoteExists(QStringLiteral("austausch/unter ordner/neu ") + name));
        EXPECT_FALSE(connection.DeleteDocument(renamed, QString()));
        EXPECT_FALSE(connection.LastError.isEmpty());
    }
    // Copying inside the folder is a web-only step: nothing happens, and that is no failure.
    EXPECT_TRUE(connection.DublicateDocument(folder() + QStringLiteral("x"), folder() + QStringLiteral("y"), false));
    EXPECT_FALSE(connection.RemoveDocument(folder() + QStringLiteral("x")));
    EXPECT_EQ(connection.LastError, StdRes::GetText(4032));
}

TEST_F(ConnectionFtp, AStoreThatFailsAtTheTopMakesNoFolders)
{
    start();
    connect();
    QDir().mkpath(dir.file(QStringLiteral("server/im Weg")));
    const QString source = dir.write(QStringLiteral("lokal/q"), "x");
    qint64 u = 0;
    qint64 c = 0;
    const QString top = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/im Weg")
                            .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                            .arg(server.port);
    EXPECT_FALSE(connection.CopyDocument(source, top, QString(), true, {}, {}, QStringLiteral("$"), u, c));
    EXPECT_TRUE(connection.LastError.startsWith(StdRes::GetText(4046) + QLatin1Char(' ')))
        << connection.LastError.toStdString();
    EXPECT_TRUE(trace.filter(QStringLiteral("< MKD")).isEmpty());

    // A missing data file is reported, and leaves no temporary behind as a download.
    const QString target = dir.file(QStringLiteral("lokal/fehlt~"));
    EXPECT_FALSE(connection.CopyDocument(
        folder() + QStringLiteral("fehlt.txt"), target, {}, true, {}, {}, QStringLiteral("$"), u, c));
    EXPECT_FALSE(connection.LastError.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ConnectionFtp, LockOnTheServer)
{
    start();
    QDir().mkpath(dir.file(QStringLiteral("server/austausch")));
    connect();
    vuskConnection other;
    ASSERT_TRUE(other.Connect(folder(QStringLiteral("#nopasv")), QString())) << other.LastError.toStdString();
    ConnectionEvents events(connection);

    ASSERT_TRUE(connection.FolderLock(folder()));
    const QByteArray lock = remote(QStringLiteral("austausch/index.dat.lock"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d \(.+, \d+\) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(QString::fromLatin1(lock))
                    .hasMatch())
        << lock.constData();
    // The lock's few bytes show no progress.
    EXPECT_TRUE(events.progress.isEmpty());

    EXPECT_FALSE(other.FolderLock(folder(QStringLiteral("#nopasv"))));
    EXPECT_EQ(other.LastError, StdRes::GetText(4057) + QLatin1Char(' ') + QString::fromLatin1(lock));

    other.FolderUnlock(folder(QStringLiteral("#nopasv")));
    EXPECT_TRUE(remoteExists(QStringLiteral("austausch/index.dat.lock")));
    connection.FolderUnlock(folder());
    EXPECT_FALSE(remoteExists(QStringLiteral("austausch/index.dat.lock")));
    EXPECT_TRUE(other.FolderLock(folder(QStringLiteral("#nopasv"))));
}

TEST_F(ConnectionFtp, ADroppedConnectionReachesTheCoreAndConnectsAgain)
{
    start({QStringLiteral("--drop-on"), QStringLiteral("DELE")});
    connect();
    ConnectionEvents events(connection);
    dir.write(QStringLiteral("server/austausch/alt.txt"), "x");
    EXPECT_FALSE(connection.DeleteDocument(folder() + QStringLiteral("alt.txt"), QString()));
    EXPECT_EQ(events.closed, 1);
    EXPECT_FALSE(connection.Connected);
    EXPECT_TRUE(remoteExists(QStringLiteral("austausch/alt.txt")));

    connect();
    EXPECT_EQ(connection.GetDocument(folder() + QStringLiteral("alt.txt")), QStringLiteral("x"));
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected);
    EXPECT_EQ(events.closed, 1);
}
