// Disks that fill up: a download whose writes fail ends at once, a download that cannot fit is refused before
// its first byte, and an exchange folder whose disk fills during the uploads ends them at once, naming the
// rest, and leaves the folder unlocked.
#include "FtpTestSupport.h"
#include "HttpPeers.h"
#include "RunComputer.h"

#include "base/StdHttp.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "transport/FtpClient.h"
#include "transport/HttpClient.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

QString ftpLocation(int port, const QString& path)
{
    return QStringLiteral("ftp://") + FtpPeer::User + QLatin1Char(':') + StdHttp::ScramblePassword(FtpPeer::Password) +
           QStringLiteral("@127.0.0.1:") + QString::number(port) + QLatin1Char('/') + path;
}

// A disk of 256 KB, and a folder with one file that an FTP server sends without end.
struct EndlessOntoASmallDisk
{
    TempDir dir;
    QString disk = dir.file(QStringLiteral("disk"));
    SmallDisk small{disk, 256};
    QString served = dir.file(QStringLiteral("served"));
    FtpPeer ftpServer;

    EndlessOntoASmallDisk() { dir.write(QStringLiteral("served/file.bin"), "any"); }
    bool startServer() { return ftpServer.start(served, {QStringLiteral("--retr-endless")}); }
};

QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate() & 0xFF);
    return bytes;
}

// A server that sends without end, into a disk of 256 KB: the first write that fails ends the download, the
// partial file goes, the failure names the full disk, and the disk is empty again. A bound far above the disk
// keeps a client that reads on from reading for good.
TEST(FullDisk, ADownloadWhoseWriteFailsEndsAtOnceAndLeavesNothing)
{
    EndlessOntoASmallDisk world;
    if (!world.small.ok())
        GTEST_SKIP() << world.small.reason().toStdString();
    ASSERT_TRUE(world.startServer()) << world.ftpServer.output().toStdString();
    const TempDir& dir = world.dir;
    const QString& disk = world.disk;
    const FtpPeer& ftpServer = world.ftpServer;
    HttpTestServer httpServer;
    ASSERT_TRUE(httpServer.start(dir.file(QStringLiteral("records")))) << httpServer.error.toStdString();
    constexpr qint64 kBound = qint64(256) << 20;

    struct Case
    {
        const char* what;
        std::function<bool(const QString& target, QString& error)> download;
    };
    const Case cases[] = {
        {"FTP",
         [&](const QString& target, QString& error) {
             FtpClient ftp;
             ftp.Port = ftpServer.port;
             ftp.ReplyTimeoutMs = 120000;
             if (!ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password))
                 return true;
             ftp.MaxDownload = kBound;
             const bool ok = ftp.GetFile(QStringLiteral("/file.bin"), target);
             error = ftp.LastError;
             return ok;
         }},
        {"WebDAV (HTTP)",
         [&](const QString& target, QString& error) {
             HttpClient http;
             http.ResponseTimeout = 120000;
             http.MaxDownload = kBound;
             http.GetFile(httpServer.url(QStringLiteral("/hostile/body")), target);
             error = http.LastError;
             return http.Complete();
         }},
    };
    const QString full = QStringLiteral("Download fehlgeschlagen: ") + qt_error_string(ENOSPC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = disk + QStringLiteral("/target.bin");
        QString error;
        EXPECT_FALSE(c.download(target, error));
        EXPECT_EQ(error, full);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        const QStorageInfo volume(disk);
        EXPECT_EQ(volume.bytesAvailable(), volume.bytesTotal());
    }
}

// The index declares 10^13 bytes: the download is refused before the first byte, on every kind of exchange
// folder, and nothing is left on the small disk.
TEST(FullDisk, ADeclaredSizeBeyondTheFreeSpaceIsRefusedBeforeTheFirstByte)
{
    EndlessOntoASmallDisk world;
    if (!world.small.ok())
        GTEST_SKIP() << world.small.reason().toStdString();
    ASSERT_TRUE(world.startServer()) << world.ftpServer.output().toStdString();
    const QString& disk = world.disk;
    const QString& served = world.served;
    const FtpPeer& ftpServer = world.ftpServer;

    struct Case
    {
        const char* what;
        QString folder;
    };
    const Case cases[] = {
        {"FTP sending without end", ftpLocation(ftpServer.port, QString())},
        {"a path", served + u'/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vuskConnection connection;
        connection.ftp.ReplyTimeoutMs = 120000;
        ASSERT_TRUE(connection.Connect(c.folder, QString())) << connection.LastError.toStdString();
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        connection.ExpectedSize = qint64(10000000) * 1000000;
        // Far below the declared size, so a download that starts ends at this bound instead of filling a disk.
        connection.MaxSize = qint64(32) << 20;
        const QString target = disk + QStringLiteral("/file.bin~");
        EXPECT_FALSE(connection.CopyDocument(c.folder + QStringLiteral("file.bin"),
                                             target,
                                             QString(),
                                             false,
                                             QString(),
                                             QString(),
                                             QStringLiteral(".bf"),
                                             uncompressed,
                                             compressed));
        EXPECT_EQ(connection.LastError,
                  QStringLiteral("file.bin: nicht genug Platz in ") + disk +
                      QStringLiteral(": 10000000000000 Bytes nötig, 262144 Bytes frei"));
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        connection.Disconnect();
    }
}

// A connection asks a disk's room once and counts down what its copies took there; once the copies since would
// take more than half the room it found, it asks again: a disk another program filled meanwhile still refuses
// the download before its first byte.
TEST(FullDisk, ADiskFilledMeanwhileIsAskedAgainOnceTheCopiesComeNearItsRoom)
{
    TempDir dir;
    const QString disk = dir.file(QStringLiteral("disk"));
    SmallDisk small(disk, 256);
    if (!small.ok())
        GTEST_SKIP() << small.reason().toStdString();
    const QString served = dir.file(QStringLiteral("served"));
    dir.write(QStringLiteral("served/a.bin"), noise(16 << 10));
    dir.write(QStringLiteral("served/b.bin"), noise(128 << 10));
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(served + u'/', QString())) << connection.LastError.toStdString();
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    const auto fetch = [&](const QString& name, qint64 size) {
        connection.ExpectedSize = size;
        return connection.CopyDocument(served + u'/' + name,
                                       disk + u'/' + name + u'~',
                                       QString(),
                                       false,
                                       QString(),
                                       QString(),
                                       QStringLiteral(".bf"),
                                       uncompressed,
                                       compressed);
    };
    ASSERT_TRUE(fetch(QStringLiteral("a.bin"), 16 << 10)) << connection.LastError.toStdString();

    // Another program leaves 32 KB of the disk.
    const qint64 filled = QStorageInfo(disk).bytesAvailable() - (32 << 10);
    ASSERT_GT(filled, 0);
    {
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(filled, 'x')), filled);
    }
    const qint64 free = QStorageInfo(disk).bytesAvailable();
    EXPECT_FALSE(fetch(QStringLiteral("b.bin"), 128 << 10));
    EXPECT_EQ(connection.LastError,
              QStringLiteral("b.bin: nicht genug Platz in ") + disk + QStringLiteral(": 131072 Bytes nötig, ") +
                  QString::number(free) + QStringLiteral(" Bytes frei"));
    EXPECT_FALSE(QFileInfo::exists(disk + QStringLiteral("/b.bin~")));
}

// The exchange folder lies on a disk of 512 KB; 40 files of 64 KB that do not pack go up. Once the disk is
// full the uploads end: one upload meets the full disk, and it is not tried again; every file left is named
// without a try; the run fails and unlocks the folder. With room made, the next run sends the rest.
TEST(FullDisk, AnExchangeDiskThatFillsEndsTheUploadsAtOnceNamingTheRest)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    SmallDisk small(exchange, 512);
    if (!small.ok())
        GTEST_SKIP() << small.reason().toStdString();
    RunComputer a(root, QStringLiteral("a"), exchange + u'/');
    RunComputer b(root, QStringLiteral("b"), exchange + u'/');
    a.settings().Reconnect = QStringLiteral("3/1000");
    constexpr int kFiles = 40;
    QList<QByteArray> contents;
    for (int i = 0; i < kFiles; ++i) {
        contents << noise(64 << 10);
        a.write(QStringLiteral("datei %1.bin").arg(i, 2, 10, QLatin1Char('0')), contents.last());
    }

    a.run();
    const QString events = a.recorder.events.join(u'\n');
    EXPECT_TRUE(reportedFailure(a)) << events.toStdString();
    qsizetype full = 0;
    qsizetype named = 0;
    for (const QString& event : std::as_const(a.recorder.events)) {
        if (!event.startsWith(QStringLiteral("ListEndAction(")))
            continue;
        if (event.contains(qt_error_string(ENOSPC)))
            ++full;
        else if (event.contains(QStringLiteral("nicht hochgeladen, im Sync-Verzeichnis ist kein Platz mehr")))
            ++named;
    }
    EXPECT_EQ(full, 1) << events.toStdString();
    EXPECT_GE(named, kFiles - 8) << events.toStdString();
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
    EXPECT_EQ(filesBelow(exchange).filter(QStringLiteral("~")), QStringList()) << "no partial data file stays";
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(a.read(QStringLiteral("datei %1.bin").arg(i, 2, 10, QLatin1Char('0'))), contents.at(i));

    // Room made: the next run sends what is left, and B receives every file.
    ASSERT_TRUE(small.resize(8 << 10)) << small.reason().toStdString();
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(b.read(QStringLiteral("datei %1.bin").arg(i, 2, 10, QLatin1Char('0'))), contents.at(i)) << i;
}

} // namespace
