// The fronts the stories put before a real server fail one request as a real network does: its answer lost
// after the server acted, the server's own error instead of it, or the connection cut before it. The stories
// count on exactly that, so it is checked here on the servers, request by request.
#include "ExchangeKinds.h"
#include "transport/FtpClient.h"
#include "transport/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Failure = RequestFront::Failure;

class FailedRequests : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(server.disk()));
        ASSERT_TRUE(server.failRequest(1, Failure::Cut, QStringLiteral("^nothing matches this")))
            << server.error.toStdString();
    }

    void lay(const QString& name) const
    {
        QFile file(server.disk() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Inhalt");
    }
    bool there(const QString& name) const { return QFileInfo::exists(server.disk() + name); }
    // A rename through a connection of its own, made for each try.
    bool rename(const QString& from, const QString& to)
    {
        const QString folder = server.location();
        if (!isFtp(GetParam())) {
            HttpClient http;
            http.RenameDocument(folder + from, folder + to, false);
            return http.Returnvalue == 201 || http.Returnvalue == 204;
        }
        FtpClient ftp;
        ftp.Port = folder.mid(folder.lastIndexOf(QLatin1Char(':')) + 1).section(QLatin1Char('/'), 0, 0).toInt();
        return ftp.Connect(QStringLiteral("127.0.0.1"), FtpPeer::User, FtpPeer::Password) &&
               ftp.Rename(QStringLiteral("/austausch/") + from, QStringLiteral("/austausch/") + to);
    }
};

} // namespace

// The second rename's move fails: lost after the server moved it, refused with the server's error, or cut off
// before it reached the server. The first and the third pass, and the front names the one that failed.
TEST_P(FailedRequests, TheNthRequestFailsOnceAsAsked)
{
    const QString move = isFtp(GetParam()) ? QStringLiteral("^RNTO ") : QStringLiteral("^MOVE ");
    const struct
    {
        Failure how;
        bool done;
    } cases[] = {{Failure::LoseAnswer, true}, {Failure::ServerError, false}, {Failure::Cut, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(int(each.how));
        for (const char* name : {"eins", "zwei", "drei"})
            lay(QLatin1String(name));
        server.failRequest(2, each.how, move);
        EXPECT_TRUE(rename(QStringLiteral("eins"), QStringLiteral("eins.neu")));
        EXPECT_EQ(server.failed(), QString());
        EXPECT_FALSE(rename(QStringLiteral("zwei"), QStringLiteral("zwei.neu")));
        EXPECT_TRUE(server.failed().contains(QStringLiteral("/austausch/zwei"))) << server.failed().toStdString();
        EXPECT_EQ(there(QStringLiteral("zwei.neu")), each.done);
        EXPECT_NE(there(QStringLiteral("zwei")), each.done);
        EXPECT_TRUE(rename(QStringLiteral("drei"), QStringLiteral("drei.neu")));
        for (const char* name : {"eins.neu", "zwei", "zwei.neu", "drei.neu"})
            QFile::remove(server.disk() + QLatin1String(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Front,
                         FailedRequests,
                         ::testing::Values(ExchangeKind::WebDav, ExchangeKind::WebDavNginx, ExchangeKind::FtpProftpd),
                         kindName);
