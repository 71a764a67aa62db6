#include "ConnectorSuite.h"
#include "FtpTestSupport.h"

#include "base/StdHttp.h"
#include "transport/vuskConnector_Ftp.h"

namespace {

QString ftpLocation(int port, const QString& password, const QString& path)
{
    return QStringLiteral("ftp://") + FtpPeer::User + QLatin1Char(':') + StdHttp::ScramblePassword(password) +
           QStringLiteral("@127.0.0.1:") + QString::number(port) + QLatin1Char('/') + path;
}

// The connector on an FTP server of the kind Server (pyftpdlib's FtpPeer, proftpd's ProFtpPeer).
template <class Server>
class FtpServerPeer : public ConnectorPeer
{
public:
    bool start(QString& error) override
    {
        QDir().mkpath(disk());
        if (!server.start(dir_.path())) {
            error = QStringLiteral("FTP server did not start: ") + server.output();
            return false;
        }
        return true;
    }
    QString root() const override { return ftpLocation(server.port, FtpPeer::Password, QStringLiteral("area/")); }
    QString disk() const override { return dir_.path() + QStringLiteral("/area/"); }
    QString unreachable() const override
    {
        return QStringLiteral("ftp://nobody:x@127.0.0.1:") + QString::number(closed_.port()) + QStringLiteral("/");
    }
    bool describesItems() const override { return false; }

    Server server;

private:
    TempDir dir_;
    ClosedPort closed_;
};

using FtpConnectorPeer = FtpServerPeer<FtpPeer>;

} // namespace

INSTANTIATE_TEST_SUITE_P(Ftp,
                         ConnectorSuite,
                         testing::Values(ConnectorKind{"Ftp", [] { return std::make_unique<FtpConnectorPeer>(); }},
                                         ConnectorKind{"proftpd",
                                                       [] { return std::make_unique<FtpServerPeer<ProFtpPeer>>(); }}),
                         ConnectorKindName);

namespace {

class FtpConnector : public testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(peer.start(error)) << error.toStdString();
    }
    int logins() { return int(peer.server.process.output().count("logged in")); }
    QString at(const QString& path, const QString& password = FtpPeer::Password) const
    {
        return ftpLocation(peer.server.port, password, path);
    }

    FtpConnectorPeer peer;
    vuskConnector connector;
    TempDir local;
};

TEST_F(FtpConnector, LogsInOncePerServerUserAndPassword)
{
    QDir().mkpath(peer.disk() + QStringLiteral("sub"));
    EXPECT_TRUE(connector.ListItems(at(QStringLiteral("area/"))).isEmpty());
    EXPECT_EQ(connector.ListFolders(at(QStringLiteral("area/"))), QStringList{QStringLiteral("sub")});
    QString item = at(QStringLiteral("area/sub/x.txt"));
    ASSERT_TRUE(connector.SetItem(item, local.write(QStringLiteral("x.txt"), "x")));
    EXPECT_TRUE(connector.Exists(item));
    ASSERT_TRUE(waitUntil([&] { return logins() >= 1; }));
    EXPECT_EQ(logins(), 1);

    // After Disconnect the login is made anew.
    connector.Disconnect();
    EXPECT_TRUE(connector.Exists(item));
    ASSERT_TRUE(waitUntil([&] { return logins() >= 2; }));
    EXPECT_EQ(logins(), 2);
}

TEST_F(FtpConnector, FailedLoginIsNotRememberedAndTriedAgain)
{
    const QString wrong = at(QStringLiteral("area/"), QStringLiteral("wrong"));
    EXPECT_FALSE(connector.Connect(wrong));
    EXPECT_FALSE(connector.Message.isEmpty());
    EXPECT_TRUE(connector.ListItems(wrong).isEmpty());
    // The same wrong login is not taken for a working one; the right one then logs in.
    EXPECT_FALSE(connector.Exists(wrong + QStringLiteral("x")));
    EXPECT_TRUE(connector.Connect(at(QStringLiteral("area/"))));
    ASSERT_TRUE(waitUntil([&] { return logins() >= 1; }));
    EXPECT_EQ(logins(), 1);
}

TEST_F(FtpConnector, ListingIsReadOncePerFolderText)
{
    QFile(peer.disk() + QStringLiteral("first.txt")).open(QIODevice::WriteOnly);
    ASSERT_EQ(connector.ListItems(at(QStringLiteral("area/"))).size(), 1);
    QFile(peer.disk() + QStringLiteral("second.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(connector.ListItems(at(QStringLiteral("area/"))).size(), 1);
    // A delete does not refresh it either.
    ASSERT_TRUE(connector.DeleteItem(at(QStringLiteral("area/first.txt"))));
    EXPECT_EQ(connector.ListItems(at(QStringLiteral("area/"))).size(), 1);
    // Another text of the folder is read afresh: backslashes name the same folder on the server.
    const QList<vuskConnectorItem> items = connector.ListItems(at(QStringLiteral("area\\")));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Name, QStringLiteral("second.txt"));
    EXPECT_EQ(items[0].Path, at(QStringLiteral("area/")));
}

TEST_F(FtpConnector, RootLocationListsTheLoginFolder)
{
    const QStringList folders = connector.ListFolders(at(QString()));
    EXPECT_EQ(folders, QStringList{QStringLiteral("area")});
}

// A listing that never ends is cut off at its bound and named: it is no empty folder. The bound holds
// however the data and the server's reply come: also when the data comes first and no reply before it ends.
// The words name the bound: the listing ended there, not by a timeout.
TEST(vuskConnector_Ftp, AListingWithoutEndIsCutOffAndNamed)
{
    for (const char* option : {"--list-endless", "--list-data-first"}) {
        SCOPED_TRACE(option);
        TempDir served;
        QDir().mkpath(served.path() + QStringLiteral("/docs"));
        FtpPeer server;
        ASSERT_TRUE(server.start(served.path(), {QString::fromLatin1(option)})) << server.output().toStdString();
        vuskConnector connector;
        EXPECT_TRUE(
            connector.ListItems(ftpLocation(server.port, FtpPeer::Password, QStringLiteral("docs/"))).isEmpty());
        EXPECT_EQ(connector.ListingProblem(), QStringLiteral("Verzeichnisliste des Servers größer als 16 MB"));
    }
}

TEST(vuskConnector_Ftp, ServerPathOfALocation)
{
    const struct
    {
        const char* location;
        const char* path;
    } cases[] = {
        {"ftp://host/a/b", "/a/b"},
        {"ftp://user:pw@host:2121/a/b.txt", "/a/b.txt"},
        {"ftp://host/", "/"},
        {"ftp://host", "/"},
        {"ftp://host/folder/", "/folder/"},
        {"ftp://host//double", "//double"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vuskConnector_Ftp::ServerPath(QString::fromUtf8(c.location)), QString::fromUtf8(c.path))
            << c.location;
}

} // namespace
