// Two computers sharing an exchange folder in a real web folder (apache with mod_dav, nginx, and rclone
// serve webdav), with the data files zipped and encrypted, and behind a front that lies about stored uploads.
#include "RunComputer.h"
#include "UnconfirmedUploads.h"
#include "WebDavPeer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

void configure(RunComputer& computer)
{
    SyncDocument& doc = computer.settings();
    doc.flags = QStringLiteral("zip encrypt");
    doc.EncryptExtension = QStringLiteral(".bf");
    doc.SavedKey = QStringLiteral("Schlüssel für alle");
}

struct TwoComputersOnWebDAV : ::testing::TestWithParam<DavServer>
{
    WebDavServer server{GetParam()};
    TempDir root;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    QString disk() const { return server.disk(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error.toStdString();
        QDir().mkpath(disk() + QStringLiteral("exchange"));
        const QString exchange = server.url(QStringLiteral("/exchange/"));
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), exchange);
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), exchange);
        configure(*a);
        configure(*b);
    }

    QStringList exchangeFiles() const { return filesBelow(disk() + QStringLiteral("exchange")); }
    std::string eventsOf(RunComputer& c) const { return c.recorder.events.join(u'\n').toStdString(); }
};

} // namespace

TEST_P(TwoComputersOnWebDAV, FilesTravelZippedAndEncryptedBothWays)
{
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->write(QStringLiteral("Ordner #1/Grüße 100%.txt"), "grüße", kMonday);
    a->write(QStringLiteral("Ωmega ✓/東京 notes.txt"), "omega", kMonday);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    const QStringList stored = exchangeFiles();
    EXPECT_TRUE(stored.contains(QStringLiteral("index.dat"))) << stored.join(u' ').toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("report.zip.bf"))) << stored.join(u' ').toStdString();

    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("report.txt")), QByteArray("first words"));
    EXPECT_EQ(b->modified(QStringLiteral("report.txt")), kMonday);
    EXPECT_EQ(b->read(QStringLiteral("Ordner #1/Grüße 100%.txt")), QByteArray("grüße"));
    EXPECT_EQ(b->read(QStringLiteral("Ωmega ✓/東京 notes.txt")), QByteArray("omega"));

    b->write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(a->modified(QStringLiteral("report.txt")), kTuesday);

    // The index was replaced with its backups kept, and nothing of the rotation is left over.
    const QStringList after = exchangeFiles();
    EXPECT_TRUE(after.contains(QStringLiteral("index.dat.backup1"))) << after.join(u' ').toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("index.dat.upload")));

    a->run();
    EXPECT_TRUE(a->recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
        << eventsOf(*a);
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         TwoComputersOnWebDAV,
                         testing::Values(DavServer::Apache, DavServer::Nginx, DavServer::Rclone),
                         [](const auto& info) { return std::string(davServerName(info.param)); });

namespace {

// A web folder whose server answers the PUT of a data file with 201 and stores nothing or half of it,
// with plain data files and with data files zipped and encrypted.
struct AWebFolderThatLies : ::testing::TestWithParam<std::tuple<LyingWebDavFront::Lie, bool>>
{
    WebDavServer apache;
    LyingWebDavFront front;
    TempDir root;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        ASSERT_TRUE(apache.start()) << apache.error.toStdString();
        ASSERT_TRUE(front.start(apache.port())) << front.error.toStdString();
        QDir().mkpath(apache.disk() + QStringLiteral("exchange"));
        const QString exchange = front.url(QStringLiteral("/exchange/"));
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), exchange);
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), exchange);
        if (std::get<1>(GetParam())) {
            configure(*a);
            configure(*b);
        }
    }

    std::string eventsOf(RunComputer& c) const { return c.recorder.events.join(u'\n').toStdString(); }
};

} // namespace

// The upload fails naming the file the server did not confirm, the run is no success, and no run on
// either computer takes the missing file for a deletion; once the server stores again, the files arrive.
TEST_P(AWebFolderThatLies, APutAnsweredButNotStoredFailsAndCostsNoFile)
{
    const LyingWebDavFront::Lie how = std::get<0>(GetParam());
    unconfirmedUploadsCostNoFile(
        *a, *b, [&](bool on) { front.lie(on ? how : LyingWebDavFront::Lie::None); }, QStringLiteral("nicht bestätigt"));
}

INSTANTIATE_TEST_SUITE_P(Lies,
                         AWebFolderThatLies,
                         ::testing::Combine(::testing::Values(LyingWebDavFront::Lie::StoreNothing,
                                                              LyingWebDavFront::Lie::StoreHalf),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == LyingWebDavFront::Lie::StoreNothing
                                                    ? "StoreNothing"
                                                    : "StoreHalf") +
                                    (std::get<1>(info.param) ? "ZipAndKey" : "Plain");
                         });
