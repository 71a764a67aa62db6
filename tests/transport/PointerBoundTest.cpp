// A save's pointer is one line naming its upload: a file under a pointer's name that is huge (damaged, or
// put there) is refused after a few KiB on every kind of exchange folder, never read whole.
#include "FtpTestSupport.h"
#include "WebDavPeer.h"
#include "support/BytesRead.h"
#include "support/TempDir.h"

#include "base/StdHttp.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace {

enum class Where { Path, Ftp, WebDav, WebDavNginx, WebDavRclone };
const char* const kWhereNames[] = {"Path", "Ftp", "WebDav", "WebDavNginx", "WebDavRclone"};

// One exchange folder on its server: its location and where its files lie on disk.
struct Server
{
    TempDir root;
    FtpPeer ftp;
    std::unique_ptr<WebDavServer> dav;
    QString where;
    QString disk;
    QString error;

    bool start(Where kind)
    {
        switch (kind) {
        case Where::Path:
            disk = where = root.file(QStringLiteral("exchange/"));
            break;
        case Where::Ftp:
            if (!ftp.start(root.file(QStringLiteral("ftp"))))
                return false;
            disk = root.file(QStringLiteral("ftp/austausch/"));
            where = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                        .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                        .arg(ftp.port);
            break;
        default:
            dav = std::make_unique<WebDavServer>(kind == Where::WebDav        ? DavServer::Apache
                                                 : kind == Where::WebDavNginx ? DavServer::Nginx
                                                                              : DavServer::Rclone);
            if (!dav->start()) {
                error = dav->error;
                return false;
            }
            disk = dav->disk() + QStringLiteral("austausch/");
            where = dav->url(QStringLiteral("/austausch/"));
            break;
        }
        return QDir().mkpath(disk);
    }
    QString location() const { return where; }
};

class PointerBound : public ::testing::TestWithParam<Where>
{
};

TEST_P(PointerBound, AHugePointerIsRefusedWithoutBeingReadWhole)
{
    struct Server server;
    ASSERT_TRUE(server.start(GetParam())) << server.error.toStdString();
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(server.location(), QString())) << connection.LastError.toStdString();

    // A pointer as a save writes it reads as it stands.
    const QString pointer = QStringLiteral("index.dat.upload~~00c0de");
    QFile small(server.disk + pointer);
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("index.dat.upload~00c0de");
    small.close();
    EXPECT_EQ(connection.GetPointer(server.location() + pointer), QStringLiteral("index.dat.upload~00c0de"));
    EXPECT_EQ(connection.LastError, QString());

    // 512 MiB under a pointer's name (a sparse file: no room taken).
    const QString huge = QStringLiteral("index.dat.upload~~0badad");
    QFile file(server.disk + huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(512) << 20));
    file.close();
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    const QString text = connection.GetPointer(server.location() + huge);
    const qint64 read = bytesRead() - before;
    EXPECT_NE(connection.LastError, QString());
    EXPECT_EQ(text, QString());
    EXPECT_LT(read, qint64(16) << 20) << read << " bytes read";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds,
    PointerBound,
    ::testing::Values(Where::Path, Where::Ftp, Where::WebDav, Where::WebDavNginx, Where::WebDavRclone),
    [](const ::testing::TestParamInfo<Where>& info) { return kWhereNames[int(info.param)]; });

} // namespace
