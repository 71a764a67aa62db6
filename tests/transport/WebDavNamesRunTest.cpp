// Names as nginx lists them, in runs: a name of Latin-1 bytes and names with blanks at their ends, in a folder
// item on a web folder and in a web exchange folder. One such name costs no other name of the listing: the
// folder item's files travel under the names they have, the one that cannot is named, and the exchange
// folder's clean-up still sees the side files beside it.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// A file made under the bytes of its name, as another program leaves it; removed with the test (a temporary
// folder cannot name it).
class BytesNamedFiles
{
public:
    ~BytesNamedFiles()
    {
        for (const QByteArray& path : std::as_const(made))
            std::remove(path.constData());
    }
    bool put(const QString& folder, const QByteArray& name, const QByteArray& bytes, int hoursAgo = 0)
    {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder) + '/' + name;
        FILE* file = std::fopen(path.constData(), "wb");
        if (!file)
            return false;
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fclose(file);
        made << path;
        if (hoursAgo > 0) {
            QFile aged(QFile::decodeName(path));
            return aged.open(QIODevice::ReadWrite) &&
                   aged.setFileTime(QDateTime::currentDateTime().addSecs(-qint64(hoursAgo) * 3600),
                                    QFileDevice::FileModificationTime);
        }
        return true;
    }

private:
    QList<QByteArray> made;
};

TEST(WebDavNamesInRuns, AFolderItemOnNginxCarriesEveryNameItCanAndNamesTheOneItCannot)
{
    TempDir root;
    WebDavServer dav(DavServer::Nginx);
    ASSERT_TRUE(dav.start()) << dav.error.toStdString();
    const QString served = dav.disk() + QStringLiteral("akten");
    BytesNamedFiles files;
    ASSERT_TRUE(files.put(served, "gut.txt", "gut"));
    ASSERT_TRUE(files.put(served, " vorn.txt", "vorn"));
    ASSERT_TRUE(files.put(served, "hinten.txt ", "hinten"));
    ASSERT_TRUE(files.put(served,
                          "Pr\xfc"
                          "fung.txt",
                          "latin"));
    const QString exchange = root.file(QStringLiteral("austausch/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    a.settings().SetDir(QStringLiteral("Docs"), dav.url(QStringLiteral("/akten")));
    RunComputer b(root, QStringLiteral("b"), exchange);

    a.run(kDeleteBothWays);
    EXPECT_EQ(a.recorder.results.filter(QStringLiteral("Pr\\xFCfung.txt")).size(), 1) << eventsOf(a);
    EXPECT_EQ(a.recorder.results.filter(QStringLiteral("kein gültiges UTF-8")).size(), 1) << eventsOf(a);
    b.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
    EXPECT_EQ(filesBelow(b.docs()),
              (QStringList{QStringLiteral(" vorn.txt"), QStringLiteral("gut.txt"), QStringLiteral("hinten.txt ")}));
    EXPECT_EQ(b.read(QStringLiteral(" vorn.txt")), QByteArray("vorn"));
    EXPECT_EQ(b.read(QStringLiteral("hinten.txt ")), QByteArray("hinten"));

    // An edit on B reaches the web folder under the name it has there; nothing else appears beside it.
    b.write(QStringLiteral("hinten.txt "), "hinten, von B", QDateTime::currentDateTime().addSecs(60));
    b.run(kDeleteBothWays);
    a.run(kDeleteBothWays);
    QFile edited(served + QStringLiteral("/hinten.txt "));
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly)) << eventsOf(a);
    EXPECT_EQ(edited.readAll(), QByteArray("hinten, von B"));
    EXPECT_FALSE(QFile::exists(served + QStringLiteral("/hinten.txt"))) << eventsOf(a);
}

// A stray file of Latin-1 bytes in a web exchange folder on nginx: a run that took over a stale lock still
// sees the side files a killed transfer left and removes them.
TEST(WebDavNamesInRuns, AStrayNameInANginxExchangeFolderHidesNoSideFileFromTheCleanUp)
{
    TempDir root;
    ExchangeServer server(ExchangeKind::WebDavNginx);
    startOrSkip(server, root);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure())
        return;
    RunComputer a(root, QStringLiteral("a"), server.location());
    a.write(QStringLiteral("Brief.txt"), "brief");
    a.run(kDeleteBothWays);
    ASSERT_FALSE(reportedFailure(a)) << eventsOf(a);

    BytesNamedFiles files;
    const QString disk = server.disk().chopped(1);
    ASSERT_TRUE(files.put(disk,
                          "Pr\xfc"
                          "fung.txt",
                          "fremd"));
    ASSERT_TRUE(files.put(disk, "Brief.txt.~0123abcd", "abgebrochen", 13));
    ASSERT_TRUE(files.put(disk, "index.dat.lock", "kein Datum", 13));
    a.run(kDeleteBothWays);
    EXPECT_EQ(a.recorder.warnings.filter(QStringLiteral("Sperre übernommen")).size(), 1) << eventsOf(a);
    EXPECT_FALSE(QFile::exists(server.disk() + QStringLiteral("Brief.txt.~0123abcd"))) << eventsOf(a);
    EXPECT_EQ(a.read(QStringLiteral("Brief.txt")), QByteArray("brief"));
}

} // namespace
