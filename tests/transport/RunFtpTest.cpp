// Two computers sharing an exchange folder on a real FTP server (pyftpdlib, and proftpd from Debian), with the
// data files zipped and encrypted.
#include "FtpTestSupport.h"
#include "RunComputer.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/TextFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
const QString kHostile = QStringLiteral("Ordner #1/Grüße 100% für Ä und Ö.txt");
// Characters outside Windows-1252: they travel in the UTF-8 both servers announce.
const QString kBeyondAnsi = QStringLiteral("Ωmega ✓/東京 notes.txt");

struct TwoComputersOnFtp : ::testing::TestWithParam<const char*>
{
    TempDir root;
    FtpPeer pyftpdlib;
    ProFtpPeer proftpd;
    int port = 0;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        if (QByteArray(GetParam()) == "proftpd") {
            ASSERT_TRUE(proftpd.start(served())) << proftpd.output().toStdString();
            port = proftpd.port;
        } else {
            ASSERT_TRUE(pyftpdlib.start(served())) << pyftpdlib.output().toStdString();
            port = pyftpdlib.port;
        }
        QDir().mkpath(exchange());
        // The password stored scrambled, as configurations hold it.
        const QString folder = location(StdHttp::ScramblePassword(FtpPeer::Password));
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), folder);
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), folder);
        for (RunComputer* c : {a.get(), b.get()}) {
            SyncDocument& doc = c->settings();
            doc.flags = QStringLiteral("zip encrypt");
            doc.EncryptExtension = QStringLiteral(".bf");
            doc.SavedKey = QStringLiteral("Schlüssel für alle");
        }
    }

    QString location(const QString& password) const
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/").arg(FtpPeer::User, password).arg(port);
    }
    QString served() const { return root.file(QStringLiteral("server")); }
    QString exchange() const { return served() + QStringLiteral("/austausch"); }
    QStringList exchangeFiles() const { return filesBelow(exchange()); }
    bool locked() const { return QFileInfo::exists(exchange() + QStringLiteral("/index.dat.lock")); }

    // Every file of the exchange folder with its bytes and date.
    QMap<QString, QPair<QByteArray, QDateTime>> snapshot() const
    {
        QMap<QString, QPair<QByteArray, QDateTime>> files;
        for (const QString& name : exchangeFiles()) {
            QFile in(exchange() + QLatin1Char('/') + name);
            in.open(QIODevice::ReadOnly);
            files.insert(name, {in.readAll(), QFileInfo(in).lastModified()});
        }
        return files;
    }

    std::string eventsOf(RunComputer& c) const { return c.recorder.events.join(u'\n').toStdString(); }
};

// Only the index, its backups and the encrypted archives: no plain data, no leftovers of an upload.
bool onlyIndexAndArchives(const QStringList& files)
{
    for (const QString& name : files) {
        const bool index = name == QStringLiteral("index.dat") || name.startsWith(QStringLiteral("index.dat.backup"));
        if (!index && !name.endsWith(QStringLiteral(".zip.bf")))
            return false;
    }
    return true;
}

} // namespace

TEST_P(TwoComputersOnFtp, FilesTravelZippedAndEncryptedBothWaysWithTheirDates)
{
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->write(kHostile, "grüße", kMonday);
    a->write(kBeyondAnsi, "omega", kMonday);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    const QStringList stored = exchangeFiles();
    EXPECT_TRUE(stored.contains(QStringLiteral("index.dat"))) << stored.join(u' ').toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("report.zip.bf"))) << stored.join(u' ').toStdString();
    EXPECT_EQ(stored.filter(QStringLiteral(".zip.bf")).size(), 3) << stored.join(u' ').toStdString();
    EXPECT_TRUE(onlyIndexAndArchives(stored)) << stored.join(u' ').toStdString();
    QFile archive(exchange() + QStringLiteral("/report.zip.bf"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray sealed = archive.readAll();
    EXPECT_FALSE(sealed.startsWith("PK")) << "an archive left unencrypted";
    EXPECT_FALSE(sealed.contains("first words"));

    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("report.txt")), QByteArray("first words"));
    EXPECT_EQ(b->modified(QStringLiteral("report.txt")), kMonday);
    EXPECT_EQ(b->read(kHostile), QByteArray("grüße"));
    EXPECT_EQ(b->modified(kHostile), kMonday);
    EXPECT_EQ(b->read(kBeyondAnsi), QByteArray("omega"));

    b->write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(a->modified(QStringLiteral("report.txt")), kTuesday);
    EXPECT_EQ(a->read(kHostile), QByteArray("grüße"));

    // The index was replaced with its backups kept, and nothing of the rotation is left over.
    const QStringList after = exchangeFiles();
    EXPECT_TRUE(after.contains(QStringLiteral("index.dat.backup1"))) << after.join(u' ').toStdString();
    EXPECT_TRUE(onlyIndexAndArchives(after)) << after.join(u' ').toStdString();
}

TEST_P(TwoComputersOnFtp, AFetchedFileMovesTheByteBarAgainstItsSize)
{
    // Plain data files: whether or not the server names the size when it starts sending, the bar has one.
    for (RunComputer* c : {a.get(), b.get()})
        c->settings().flags.clear();
    const QByteArray content(300000, 'g');
    a->write(QStringLiteral("gross.bin"), content, kMonday);
    a->run();
    ASSERT_TRUE(a->recorder.errors.isEmpty()) << a->recorder.events.join(u'\n').toStdString();
    b->run();
    ASSERT_EQ(b->read(QStringLiteral("gross.bin")), content);
    int againstSize = 0;
    for (const auto& [done, total] : std::as_const(b->recorder.byteSteps)) {
        if (total == content.size())
            ++againstSize;
        EXPECT_TRUE(total == 0 || done <= total) << done << " / " << total;
    }
    EXPECT_GE(againstSize, 2);
    EXPECT_TRUE(b->recorder.byteSteps.contains(QPair<qint64, qint64>(content.size(), content.size())));
}

TEST_P(TwoComputersOnFtp, TheLockIsGoneAfterEveryRunAndAnIdleRunChangesNothing)
{
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_FALSE(locked());
    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_FALSE(locked());

    const auto before = snapshot();
    for (RunComputer* c : {a.get(), b.get()}) {
        c->run();
        EXPECT_TRUE(c->recorder.errors.isEmpty()) << eventsOf(*c);
        EXPECT_TRUE(c->recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
            << eventsOf(*c);
        EXPECT_FALSE(locked());
        EXPECT_EQ(c->read(QStringLiteral("report.txt")), QByteArray("first words"));
        EXPECT_EQ(c->modified(QStringLiteral("report.txt")), kMonday);
    }
    EXPECT_EQ(snapshot(), before) << exchangeFiles().join(u' ').toStdString();
}

// A password typed plainly into the location, with blanks in it: the run works with it and shows it nowhere,
// not in its messages, not in the log with every network trace, not in the configuration it saves.
TEST_P(TwoComputersOnFtp, APlainPasswordWithBlanksShowsNowhere)
{
    const QString secret = QStringLiteral("im Wäldchen");
    ASSERT_TRUE(FtpPeer::Password.contains(secret));
    a->settings().SyncFolder = location(FtpPeer::Password);
    const QString log = root.file(QStringLiteral("run.log"));
    StdLog::OpenLog(log, 4);
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->run();
    StdLog::OpenLog(QString(), -1);
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_TRUE(exchangeFiles().contains(QStringLiteral("report.zip.bf")));
    ASSERT_TRUE(a->settings().Save());

    const QString events = a->recorder.events.join(u'\n');
    EXPECT_FALSE(events.contains(secret)) << events.toStdString();
    QString text;
    ASSERT_TRUE(TextFile::read(log, text));
    EXPECT_TRUE(text.contains(QStringLiteral("USER sync"))) << "the log holds the network trace";
    EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    ASSERT_TRUE(TextFile::read(a->settings().filename(), text));
    EXPECT_FALSE(text.contains(secret)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, TwoComputersOnFtp, testing::Values("pyftpdlib", "proftpd"));

namespace {

// What the lying server does (tests/peers/ftp_server.py --control): answers 226 and stores nothing or
// half of a data file, refuses to rename a side file, or never renames over an existing file.
struct FtpLie
{
    const char* name;
    const char* controlFile;
    // The upload is done all the same (a server that never replaces gets the old file moved aside).
    bool stored;
    const char* named;
};

const FtpLie kFtpLies[] = {
    {"StoresNothing", "stor-nothing", false, "nicht gespeichert: der Server hält keine statt"},
    {"StoresHalf", "stor-half", false, "nicht gespeichert: der Server hält"},
    {"RefusesTheSideRename", "refuse-side-rename", false, "Upload fehlgeschlagen"},
    {"NeverReplaces", "rnto-no-replace", true, ""},
};

struct AnFtpServerThatLies : ::testing::TestWithParam<std::tuple<FtpLie, bool>>
{
    TempDir root;
    FtpPeer server;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        QDir().mkpath(root.file(QStringLiteral("server/austausch")));
        ASSERT_TRUE(server.start(root.file(QStringLiteral("server")),
                                 {QStringLiteral("--control"), root.file(QStringLiteral("control"))}))
            << server.output().toStdString();
        a = computer(QStringLiteral("a"));
        b = computer(QStringLiteral("b"));
    }

    std::unique_ptr<RunComputer> computer(const QString& name) const
    {
        auto c = std::make_unique<RunComputer>(root,
                                               name,
                                               QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                                                   .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                                                   .arg(server.port));
        if (std::get<1>(GetParam())) {
            SyncDocument& doc = c->settings();
            doc.flags = QStringLiteral("zip encrypt");
            doc.EncryptExtension = QStringLiteral(".bf");
            doc.SavedKey = QStringLiteral("Schlüssel für alle");
        }
        return c;
    }

    void lie(bool on) const
    {
        const QString file = root.file(QStringLiteral("control/") + QLatin1String(std::get<0>(GetParam()).controlFile));
        QDir().mkpath(root.file(QStringLiteral("control")));
        if (on)
            QFile(file).open(QIODevice::WriteOnly);
        else
            QFile::remove(file);
    }
    QStringList exchangeFiles() const { return filesBelow(root.file(QStringLiteral("server/austausch"))); }
    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
};

std::string lieName(const ::testing::TestParamInfo<std::tuple<FtpLie, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "ZipAndKey" : "Plain");
}

} // namespace

// A file changed on A and a new one go up while the server lies. What it did not store fails naming the
// file, the old data file stays where the index names it (a computer new to the folder still fetches it),
// no run on any computer deletes anything, and once the server behaves the changes arrive.
TEST_P(AnFtpServerThatLies, AnUploadItDidNotStoreFailsAndTheOldDataFileStays)
{
    const FtpLie& how = std::get<0>(GetParam());
    a->write(QStringLiteral("f1.txt"), "first version", kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    ASSERT_EQ(b->read(QStringLiteral("f1.txt")), QByteArray("first version")) << eventsOf(*b);

    lie(true);
    a->write(QStringLiteral("f1.txt"), "second version, longer", kTuesday);
    a->write(QStringLiteral("new.txt"), QByteArray(5000, 'n'), kTuesday);
    a->run(kDeleteBothWays);
    if (how.stored) {
        EXPECT_FALSE(reportedFailure(*a)) << eventsOf(*a);
        b->run(kDeleteBothWays);
        EXPECT_EQ(b->read(QStringLiteral("f1.txt")), QByteArray("second version, longer")) << eventsOf(*b);
        EXPECT_EQ(b->read(QStringLiteral("new.txt")), QByteArray(5000, 'n')) << eventsOf(*b);
    } else {
        EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
        EXPECT_EQ(
            a->recorder.events.filter(QStringLiteral("ListEndAction(")).filter(QString::fromUtf8(how.named)).size(), 2)
            << eventsOf(*a);

        const auto c = computer(QStringLiteral("c"));
        c->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*c)) << eventsOf(*c);
        EXPECT_EQ(c->read(QStringLiteral("f1.txt")), QByteArray("first version")) << eventsOf(*c);
        b->run(kDeleteBothWays);
        a->run(kDeleteBothWays);
        b->run(kDeleteBothWays);
        EXPECT_EQ(a->read(QStringLiteral("f1.txt")), QByteArray("second version, longer")) << eventsOf(*a);
        EXPECT_EQ(a->read(QStringLiteral("new.txt")), QByteArray(5000, 'n')) << eventsOf(*a);
        EXPECT_EQ(b->read(QStringLiteral("f1.txt")), QByteArray("first version")) << eventsOf(*b);

        lie(false);
        a->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*a)) << eventsOf(*a);
        for (RunComputer* other : {b.get(), c.get()}) {
            other->run(kDeleteBothWays);
            EXPECT_FALSE(reportedFailure(*other)) << eventsOf(*other);
            EXPECT_EQ(other->read(QStringLiteral("f1.txt")), QByteArray("second version, longer"));
            EXPECT_EQ(other->read(QStringLiteral("new.txt")), QByteArray(5000, 'n'));
        }
    }
    // No side file and no old data file moved aside is left behind.
    for (const QString& name : exchangeFiles())
        EXPECT_FALSE(name.contains(QStringLiteral(".~")) || name.contains(QStringLiteral(".alt~")))
            << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lies,
                         AnFtpServerThatLies,
                         ::testing::Combine(::testing::ValuesIn(kFtpLies), ::testing::Bool()),
                         lieName);

// A data file that lies cut short on the server (stored so by a server that lied before) is named as cut
// short on the computer that fetches it, never as a wrong key, and nothing is deleted.
TEST(FtpCutDataFile, IsNamedAsCutNeverAsAWrongKey)
{
    TempDir root;
    FtpPeer server;
    QDir().mkpath(root.file(QStringLiteral("server/austausch")));
    ASSERT_TRUE(server.start(root.file(QStringLiteral("server")))) << server.output().toStdString();
    const QString folder = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                               .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                               .arg(server.port);
    RunComputer a(root, QStringLiteral("a"), folder);
    RunComputer b(root, QStringLiteral("b"), folder);
    for (RunComputer* c : {&a, &b}) {
        c->settings().flags = QStringLiteral("zip encrypt");
        c->settings().EncryptExtension = QStringLiteral(".bf");
        c->settings().SavedKey = QStringLiteral("Schlüssel für alle");
    }
    // Two cuts: within a block, and at a block's end.
    a.write(QStringLiteral("odd.txt"), QByteArray(3000, 'o'), kMonday);
    a.write(QStringLiteral("even.txt"), QByteArray(3000, 'e'), kMonday);
    a.run(kDeleteBothWays);
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    const QString disk = root.file(QStringLiteral("server/austausch/"));
    for (const auto& [name, cut] :
         {std::pair{QStringLiteral("odd.zip.bf"), 5}, std::pair{QStringLiteral("even.zip.bf"), 8}}) {
        QFile file(disk + name);
        ASSERT_TRUE(file.exists()) << name.toStdString();
        ASSERT_TRUE(file.resize((file.size() / 16) * 8 + (cut == 5 ? 5 : 0)));
    }

    b.run(kDeleteBothWays);
    const QStringList ends = b.recorder.events.filter(QStringLiteral("ListEndAction("));
    EXPECT_EQ(ends.filter(QStringLiteral("unvollständig")).size(), 2) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(b.recorder.events.filter(QStringLiteral("falscher Schlüssel")).isEmpty())
        << b.recorder.events.join(u'\n').toStdString();
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.exists(QStringLiteral("odd.txt")));
    EXPECT_TRUE(a.exists(QStringLiteral("even.txt")));
}
