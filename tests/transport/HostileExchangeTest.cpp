// A shared exchange folder written by someone else: symbolic links that lead out of it, a lock that holds
// another file's text, data files that unpack or arrive at another size than the index records.
#include "FtpTestSupport.h"
#include "RunComputer.h"
#include "TwoOnOneFolder.h"

#include "base/DeferredSync.h"
#include "base/StdHttp.h"
#include "base/StdZipUnzip.h"
#include "core/PathNames.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <utility>

namespace {

const QByteArray Secret = "the private text of a file outside the exchange folder";

// Waits until the file's last change lies further back than the workers that pack ahead ask for.
void waitUntilSettled(const QString& file)
{
    constexpr qint64 settledNs = 150'000'000;
    for (;;) {
        struct stat st = {};
        timespec now = {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 ago = (qint64(now.tv_sec) - st.st_ctim.tv_sec) * 1000000000 + now.tv_nsec - st.st_ctim.tv_nsec;
        if (ago > settledNs)
            return;
        QThread::msleep(10);
    }
}

struct LinkedExchange : ::testing::Test
{
    TempDir dir;
    vuskConnection connection;

    QString exchange() const { return dir.file(QStringLiteral("exchange/")); }
    QString outside(const QString& name) const { return dir.file(QStringLiteral("outside/") + name); }
    QString local(const QString& name) const { return dir.file(QStringLiteral("local/") + name); }
    void link(const QString& target, const QString& name) const
    {
        QDir().mkpath(QFileInfo(exchange() + name).absolutePath());
        ASSERT_TRUE(QFile::link(target, exchange() + name)) << name.toStdString();
    }

    void SetUp() override
    {
        QDir().mkpath(exchange());
        QDir().mkpath(dir.file(QStringLiteral("local")));
        dir.write(QStringLiteral("outside/secret.txt"), Secret);
        QDir().mkpath(outside(QStringLiteral("folder")));
        ASSERT_TRUE(connection.Connect(exchange(), QString())) << connection.LastError.toStdString();
    }

    bool copy(const QString& from, const QString& to)
    {
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        connection.LastError.clear();
        return connection.CopyDocument(
            from, to, QString(), false, QString(), QString(), QStringLiteral(".bf"), uncompressed, compressed);
    }
};

TEST_F(LinkedExchange, NoReadOrWriteFollowsALinkOutOfTheFolder)
{
    link(outside(QStringLiteral("secret.txt")), QStringLiteral("data/linked.txt"));
    link(outside(QStringLiteral("folder")), QStringLiteral("linked folder"));
    link(outside(QStringLiteral("secret.txt")), QStringLiteral("index.dat"));
    const QString upload = dir.write(QStringLiteral("local/upload.txt"), "an upload");

    // A data file linked elsewhere is not copied into the user's folder.
    EXPECT_FALSE(copy(exchange() + QStringLiteral("data/linked.txt"), local(QStringLiteral("linked.txt~"))));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("linked.txt~"))));
    // A linked data folder receives nothing.
    EXPECT_FALSE(copy(upload, exchange() + QStringLiteral("linked folder/upload.txt")));
    EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("folder/upload.txt"))));
    // A linked index is neither read nor written through.
    EXPECT_EQ(connection.GetDocument(exchange() + QStringLiteral("index.dat")), QString());
    EXPECT_FALSE(connection.LastError.isEmpty());
    connection.SaveDocument(exchange() + QStringLiteral("index.dat"), QStringLiteral("ID=new"), false);
    EXPECT_FALSE(connection.LastError.isEmpty());
    // Nor renamed or deleted through a linked folder.
    dir.write(QStringLiteral("outside/folder/victim.txt"), "victim");
    EXPECT_FALSE(connection.DeleteDocument(exchange() + QStringLiteral("linked folder/victim.txt"), QString()));
    EXPECT_FALSE(connection.RenameDocument(
        exchange() + QStringLiteral("linked folder/victim.txt"), exchange() + QStringLiteral("v.txt"), false));
    EXPECT_TRUE(QFileInfo::exists(outside(QStringLiteral("folder/victim.txt"))));

    EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), Secret);
    EXPECT_FALSE(connection.LastError.contains(QString::fromLatin1(Secret)));

    // The user's own folder may hold links: they are none of the exchange folder's business.
    ASSERT_TRUE(QFile::link(outside(QStringLiteral("folder")), local(QStringLiteral("own link"))));
    dir.write(QStringLiteral("exchange/data/plain.txt"), "plain");
    EXPECT_TRUE(copy(exchange() + QStringLiteral("data/plain.txt"), local(QStringLiteral("own link/plain.txt"))))
        << connection.LastError.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("outside/folder/plain.txt")), "plain");
}

// The new content of a document goes to a file of its own, never through whatever lies under the old
// side name.
TEST_F(LinkedExchange, LinkedSideFilesAreNeverWrittenThrough)
{
    for (const QString& document :
         {QStringLiteral("index.dat"), QStringLiteral("index.dat.versions"), QStringLiteral("index.dat.changes")}) {
        SCOPED_TRACE(document.toStdString());
        link(outside(QStringLiteral("secret.txt")), document + QStringLiteral(".upload"));
        connection.SaveDocument(exchange() + document, QStringLiteral("ID=new"), false);
        EXPECT_EQ(connection.LastError, QString());
        EXPECT_EQ(dir.read(QStringLiteral("exchange/") + document), "ID=new");
        EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), Secret);
    }
}

// A download fetches a data folder's files through the folder held open since the first of them: a folder
// swapped for a link meanwhile is not followed, and one removed and made anew is walked again, its files not
// taken for missing.
TEST_F(LinkedExchange, AHeldDataFolderIsNeitherFollowedIntoALinkNorTakenForGoneWhenMadeAnew)
{
    // As a download fetches: into a side file held open.
    const auto fetch = [this](const QString& name, QByteArray& content) {
        const QString side = local(QStringLiteral("fetched~"));
        QFile::remove(side);
        QFile file(side);
        if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return false;
        connection.DestinationHandle = int(file.handle());
        connection.DestinationForm = local(QStringLiteral("fetched"));
        const bool fetched = copy(exchange() + name, side);
        file.close();
        content = dir.read(QStringLiteral("local/fetched~"));
        return fetched;
    };
    for (const char* name : {"one", "two", "three"})
        dir.write(QStringLiteral("exchange/data/%1.txt").arg(QLatin1String(name)), name);
    QByteArray content;
    ASSERT_TRUE(fetch(QStringLiteral("data/one.txt"), content)) << connection.LastError.toStdString();
    EXPECT_EQ(content, "one");

    // Moved away by a stranger, a link to a private folder in its place.
    ASSERT_TRUE(QDir().rename(exchange() + QStringLiteral("data"), exchange() + QStringLiteral("moved")));
    dir.write(QStringLiteral("outside/folder/two.txt"), Secret);
    link(outside(QStringLiteral("folder")), QStringLiteral("data"));
    const bool fetched = fetch(QStringLiteral("data/two.txt"), content);
    EXPECT_NE(content, Secret);
    if (fetched) {
        EXPECT_EQ(content, "two");
    }

    // Removed and made anew while held: its file is there.
    ASSERT_TRUE(QFile::remove(exchange() + QStringLiteral("data")));
    dir.write(QStringLiteral("exchange/again/first.txt"), "first");
    ASSERT_TRUE(fetch(QStringLiteral("again/first.txt"), content)) << connection.LastError.toStdString();
    ASSERT_TRUE(QDir(exchange() + QStringLiteral("again")).removeRecursively());
    dir.write(QStringLiteral("exchange/again/second.txt"), "second");
    connection.Missing = false;
    EXPECT_TRUE(fetch(QStringLiteral("again/second.txt"), content)) << connection.LastError.toStdString();
    EXPECT_FALSE(connection.Missing);
    EXPECT_EQ(content, "second");
    // A file that is not there is missing, and says so.
    EXPECT_FALSE(fetch(QStringLiteral("again/none.txt"), content));
    EXPECT_TRUE(connection.Missing);
    EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), Secret);
}

// An upload under a new name is put in place only while no entry has the name: another computer's data file
// that took it meanwhile stays whole, nothing of the upload is left beside it, and the caller learns that the
// name was taken. A folder removed after an earlier upload into it is made anew.
TEST_F(LinkedExchange, AnUploadOnAFreeNameReplacesNothingThatTookTheName)
{
    connection.TmpKey = QStringLiteral("key");
    const QString upload = dir.write(QStringLiteral("local/upload.txt"), "the upload");
    struct Case
    {
        const char* what;
        QString ending;
    };
    const Case cases[] = {{"plain", QString()}, {"encrypted", QStringLiteral(".bf")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("up-") + QLatin1String(c.what);
        const QString taken = folder + QStringLiteral("/taken.txt") + c.ending;
        dir.write(QStringLiteral("exchange/") + taken, "another computer's data file");
        connection.PlaceOnFreeName = true;
        EXPECT_FALSE(copy(upload, exchange() + taken));
        EXPECT_TRUE(connection.NameTaken);
        EXPECT_EQ(dir.read(QStringLiteral("exchange/") + taken), "another computer's data file");
        EXPECT_EQ(QDir(exchange() + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{PathNames::FileName(taken)});

        const QString free = folder + QStringLiteral("/free.txt") + c.ending;
        connection.PlaceOnFreeName = true;
        EXPECT_TRUE(copy(upload, exchange() + free)) << connection.LastError.toStdString();
        EXPECT_FALSE(connection.NameTaken);
        EXPECT_TRUE(QFileInfo::exists(exchange() + free));
        EXPECT_FALSE(connection.PlaceOnFreeName) << "asked for one call";

        // The folder held since the upload goes; the next upload makes it anew.
        ASSERT_TRUE(QDir(exchange() + folder).removeRecursively());
        const QString again = folder + QStringLiteral("/again.txt") + c.ending;
        EXPECT_TRUE(copy(upload, exchange() + again)) << connection.LastError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(exchange() + again));
    }
    EXPECT_EQ(dir.read(QStringLiteral("exchange/up-plain/again.txt")), "the upload");
}

// A packed and encrypted upload whose archive a worker wrote ahead, still without a name, gets the data file's
// name only while the name is free: another computer's data file, a link or a folder under the name stays as it
// is, nothing of the upload is left beside it, and a linked folder on the way receives nothing. So it goes
// whether the run defers the disk's sync or not.
TEST_F(LinkedExchange, AnArchiveWrittenAheadTakesOnlyAFreeName)
{
    connection.TmpKey = QStringLiteral("key");
    const QByteArray content = QByteArray("Zeile für Zeile\n").repeated(200);
    const auto upload = [this](const QString& from, const QString& to) {
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        connection.LastError.clear();
        connection.PlaceOnFreeName = true;
        return connection.CopyDocument(
            from, to, QString(), true, QString(), QString(), QStringLiteral(".bf"), uncompressed, compressed);
    };
    struct Case
    {
        const char* what;
        QString name;
        std::function<void(const QString& at)> plant;
        bool placed;
        bool taken;
    };
    // Each in a folder of its own, which then holds nothing but what stands under the name.
    const Case cases[] = {
        {"a free name", QStringLiteral("free/free.txt.zip.bf"), nullptr, true, false},
        // The folder held since the upload before is removed: made anew.
        {"a folder removed meanwhile",
         QStringLiteral("free/again.txt.zip.bf"),
         [this](const QString& at) { ASSERT_TRUE(QDir(QFileInfo(exchange() + at).path()).removeRecursively()); },
         true,
         false},
        {"another computer's data file",
         QStringLiteral("taken/taken.txt.zip.bf"),
         [this](const QString& at) { dir.write(QStringLiteral("exchange/") + at, "another computer's data file"); },
         false,
         true},
        {"a link to a private file",
         QStringLiteral("linked/linked.txt.zip.bf"),
         [this](const QString& at) { link(outside(QStringLiteral("secret.txt")), at); },
         false,
         false},
        {"a folder",
         QStringLiteral("folder/folder.txt.zip.bf"),
         [this](const QString& at) { QDir().mkpath(exchange() + at); },
         false,
         false},
        {"a linked folder on the way",
         QStringLiteral("way/way.txt.zip.bf"),
         [this](const QString& at) { link(outside(QStringLiteral("folder")), QFileInfo(at).path()); },
         false,
         false},
    };
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "sync deferred" : "each file synced");
        const QString prefix = QLatin1String(deferred ? "deferred/" : "synced/");
        std::optional<DeferredSync::Scope> scope;
        if (deferred)
            scope.emplace();
        QStringList sources;
        for (const Case& c : cases)
            sources << dir.write(QStringLiteral("local/") + PathNames::FileName(c.name).chopped(7), content);
        // The workers take only files last changed a while before.
        for (const QString& source : std::as_const(sources))
            waitUntilSettled(source);
        // The first upload starts the workers; the others are packed and written ahead.
        ASSERT_TRUE(upload(sources.first(), exchange() + prefix + QStringLiteral("first.txt.zip.bf")))
            << connection.LastError.toStdString();
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            const QString name = prefix + c.name;
            connection.PrepareUpload(sources.at(int(i)));
            if (c.plant)
                c.plant(name);
            const int writtenAhead = connection.WrittenAhead;
            EXPECT_EQ(upload(sources.at(int(i)), exchange() + name), c.placed) << connection.LastError.toStdString();
            EXPECT_EQ(connection.WrittenAhead, writtenAhead + 1) << "the archive written ahead is taken";
            EXPECT_EQ(connection.NameTaken, c.taken);
            const QString folder = PathNames::ParentPath(exchange() + name);
            const QFileInfo placed(exchange() + name);
            if (c.placed) {
                ASSERT_TRUE(placed.isFile() && !placed.isSymLink());
                // Its rights and date given before it was named.
                const QFileInfo source(sources.at(int(i)));
                EXPECT_EQ(placed.permissions() & (QFile::ReadOther | QFile::WriteOther),
                          source.permissions() & (QFile::ReadOther | QFile::WriteOther));
                EXPECT_EQ(placed.lastModified().toSecsSinceEpoch(), source.lastModified().toSecsSinceEpoch());
                const QString back = local(QStringLiteral("back.txt"));
                QFile::remove(back);
                qint64 uncompressed = 0;
                qint64 compressed = 0;
                ASSERT_TRUE(connection.CopyDocument(exchange() + name,
                                                    back,
                                                    source.fileName(),
                                                    true,
                                                    QString(),
                                                    QString(),
                                                    QStringLiteral(".bf"),
                                                    uncompressed,
                                                    compressed))
                    << connection.LastError.toStdString();
                EXPECT_EQ(dir.read(QStringLiteral("local/back.txt")), content);
            } else if (c.taken) {
                EXPECT_EQ(dir.read(QStringLiteral("exchange/") + name), "another computer's data file");
            }
            // Nothing of the upload beside the name.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                      QFileInfo::exists(folder + PathNames::FileName(c.name)) || placed.isSymLink()
                          ? QStringList{PathNames::FileName(c.name)}
                          : QStringList());
        }
        EXPECT_TRUE(QFileInfo(exchange() + prefix + QStringLiteral("linked/linked.txt.zip.bf")).isSymLink());
        EXPECT_TRUE(QFileInfo(exchange() + prefix + QStringLiteral("folder/folder.txt.zip.bf")).isDir());
        EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), Secret);
        EXPECT_EQ(QDir(outside(QStringLiteral("folder"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        connection.DropPreparedUploads();
    }
}

// A folder of the exchange folder held open for its files is let go with the connection: a memory stick can be
// unmounted once the run is over.
TEST_F(LinkedExchange, NothingOfTheFolderStaysOpenOnceDisconnected)
{
    const auto openBelow = [this] {
        int open = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
            if (fd.symLinkTarget().startsWith(exchange()))
                ++open;
        }
        return open;
    };
    const QString upload = dir.write(QStringLiteral("local/upload.txt"), "the upload");
    ASSERT_TRUE(copy(upload, exchange() + QStringLiteral("data/upload.txt"))) << connection.LastError.toStdString();
    connection.Disconnect();
    EXPECT_EQ(openBelow(), 0);
}

TEST_F(LinkedExchange, ALockShowsNothingButItsTimeStamp)
{
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to another file",
         [this] { link(outside(QStringLiteral("secret.txt")), QStringLiteral("index.dat.lock")); }},
        {"another file's text", [this] { dir.write(QStringLiteral("exchange/index.dat.lock"), Secret); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(exchange() + QStringLiteral("index.dat.lock"));
        c.plant();
        EXPECT_FALSE(connection.FolderLock(exchange()));
        EXPECT_FALSE(connection.LastError.isEmpty());
        EXPECT_FALSE(connection.LastError.contains(QStringLiteral("private"))) << connection.LastError.toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("outside/secret.txt")), Secret);
    }
    // A real lock of another computer still says since when.
    QFile::remove(exchange() + QStringLiteral("index.dat.lock"));
    dir.write(QStringLiteral("exchange/index.dat.lock"), "12.03.2024 14:22:11");
    EXPECT_FALSE(connection.FolderLock(exchange()));
    EXPECT_TRUE(connection.LastError.endsWith(QStringLiteral(" 12.03.2024 14:22:11")))
        << connection.LastError.toStdString();
}

// The index records the size of each file; a data file that arrives, decrypted and unpacked, at another
// size is no copy of that file.
struct SizeAgainstTheRecord : ::testing::Test
{
    TempDir dir;
    vuskConnection connection;

    bool fetch(const QString& source, const QString& target, qint64 recorded, const QString& member = QString())
    {
        qint64 uncompressed = 0;
        qint64 compressed = 0;
        connection.ExpectedSize = recorded;
        connection.LastError.clear();
        return connection.CopyDocument(
            source, target, member, true, QString(), QString(), QStringLiteral(".bf"), uncompressed, compressed);
    }
};

TEST_F(SizeAgainstTheRecord, AZipThatUnpacksPastTheRecordIsRefusedOnTheWay)
{
    // 16 MB of zeros pack into a few kilobytes.
    const QString big = dir.file(QStringLiteral("pack/bomb.txt"));
    QDir().mkpath(dir.file(QStringLiteral("pack")));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray zeros(1 << 20, '\0');
        for (int i = 0; i < 16; ++i)
            f.write(zeros);
    }
    QDir().mkpath(dir.file(QStringLiteral("exchange")));
    const QString archive = dir.file(QStringLiteral("exchange/bomb.zip"));
    ASSERT_EQ(StdZipUnzip::ZipFile(big, archive), 0);
    ASSERT_LT(QFileInfo(archive).size(), 1 << 16);
    QFile::remove(big);
    ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), QString()));

    QDir().mkpath(dir.file(QStringLiteral("local")));
    const QString target = dir.file(QStringLiteral("local/bomb.txt~"));
    EXPECT_FALSE(fetch(archive, target, 1000, QStringLiteral("bomb.txt")));
    EXPECT_TRUE(connection.LastError.contains(QStringLiteral("1000"))) << connection.LastError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("local"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_EQ(connection.ExpectedSize, -1) << "the record counts for one call";

    // The same archive with its true size recorded arrives whole.
    EXPECT_TRUE(fetch(archive, target, qint64(16) << 20, QStringLiteral("bomb.txt")))
        << connection.LastError.toStdString();
    EXPECT_EQ(QFileInfo(target).size(), qint64(16) << 20);
}

TEST_F(SizeAgainstTheRecord, ADataFileOfAnotherSizeThanRecordedFails)
{
    const QString served = dir.file(QStringLiteral("served"));
    dir.write(QStringLiteral("served/austausch/data.txt"), QByteArray(20000, 'd'));
    QDir().mkpath(dir.file(QStringLiteral("local")));
    const QString target = dir.file(QStringLiteral("local/data.txt~"));

    struct Case
    {
        const char* what;
        bool ftp; // else the folder on this computer
        QStringList switches;
        qint64 recorded;
        bool arrives;
    };
    const Case cases[] = {
        {"path, as recorded", false, {}, 20000, true},
        {"path, recorded larger", false, {}, 30000, false},
        {"path, recorded smaller", false, {}, 10000, false},
        {"FTP, as recorded", true, {}, 20000, true},
        {"FTP, cut to half", true, {QStringLiteral("--retr-short")}, 20000, false},
        {"FTP, without end", true, {QStringLiteral("--retr-endless")}, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpPeer server;
        QString source = served + QStringLiteral("/austausch/data.txt");
        if (c.ftp) {
            ASSERT_TRUE(server.start(served, c.switches)) << server.output().toStdString();
            const QString folder = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                                       .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                                       .arg(server.port);
            ASSERT_TRUE(connection.Connect(folder, QString())) << connection.LastError.toStdString();
            source = folder + QStringLiteral("data.txt");
        } else {
            ASSERT_TRUE(connection.Connect(served + QStringLiteral("/austausch/"), QString()));
        }
        EXPECT_EQ(fetch(source, target, c.recorded), c.arrives) << connection.LastError.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), c.arrives);
        QFile::remove(target);
        connection.Disconnect();
    }
}

// The whole way: a run on another computer meets a data file that was replaced: by one that unpacks to far
// more than the index records, by an archive of another file, by no archive. The run fails naming the file
// and leaves nothing.
TEST(HostileExchangeRun, ADataFileReplacedByAZipBombOrAnotherArchiveFailsNamingTheFileAndLeavesNothing)
{
    TwoOnOneFolder two(QStringLiteral("zip"));
    const TempDir& root = two.place;
    const QString& exchange = two.exchange;
    RunComputer& a = two.a;
    RunComputer& b = two.b;
    a.write(QStringLiteral("report.txt"), "first words");
    a.run();
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    const QString data = exchange + QStringLiteral("/report.zip");
    ASSERT_TRUE(QFileInfo::exists(data));

    struct Case
    {
        const char* what;
        QString member;
        QByteArray bytes;
        QString failure;
    };
    const Case cases[] = {
        {"a zip bomb",
         QStringLiteral("report.txt"),
         QByteArray(16 << 20, '\0'),
         QStringLiteral("Unzip fehlgeschlagen: \"report.txt\", mehr als die im Index verzeichneten 11 Bytes")},
        {"another file's archive",
         QStringLiteral("anders.txt"),
         "first words",
         QStringLiteral("Unzip fehlgeschlagen (Unzip-Fehler 11): \"report.txt\"")},
        {"no archive",
         QString(),
         "first words",
         QStringLiteral("Unzip fehlgeschlagen (Unzip-Fehler 9): \"report.txt\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(data);
        if (c.member.isEmpty()) {
            QFile f(data);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        } else {
            const QString packed = root.file(QStringLiteral("packed/") + c.member);
            QDir().mkpath(root.file(QStringLiteral("packed")));
            QFile f(packed);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
            f.close();
            ASSERT_EQ(StdZipUnzip::ZipFile(packed, data), 0);
        }

        b.run();
        const QString events = b.recorder.events.join(u'\n');
        EXPECT_TRUE(b.recorder.events.contains(QStringLiteral("ListEndAction(") + c.failure + u')'))
            << events.toStdString();
        EXPECT_FALSE(b.exists(QStringLiteral("report.txt")));
        EXPECT_EQ(QDir(b.docs()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// Another computer's data file that takes a new file's name while its upload is under way is not replaced by it:
// the upload waits beside it until the index naming the new content is in place, as when a look before had
// found it.
TEST(HostileExchangeRun, ADataFileThatTakesTheNameDuringAnUploadStaysUntilTheIndexIsInPlace)
{
    TwoOnOneFolder two;
    RunComputer& a = two.a;
    RunComputer& b = two.b;
    const QString dataFile = two.exchange + QStringLiteral("/brief.txt");
    a.write(QStringLiteral("brief.txt"), "A's letter");
    bool planted = false;
    a.recorder.duringTransfer = [&] {
        if (std::exchange(planted, true))
            return;
        QFile other(dataFile);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        other.write("another computer's data file");
    };
    QByteArray atUploadEnd;
    a.recorder.triggerOn = QStringLiteral("upload ") + a.path(QStringLiteral("brief.txt"));
    a.recorder.triggerAtEnd = true;
    a.recorder.trigger = [&] {
        QFile file(dataFile);
        if (file.open(QIODevice::ReadOnly))
            atUploadEnd = file.readAll();
    };
    a.run();
    const QString events = a.recorder.events.join(u'\n');
    ASSERT_TRUE(planted) << events.toStdString();
    EXPECT_EQ(atUploadEnd, "another computer's data file") << events.toStdString();
    EXPECT_FALSE(reportedFailure(a)) << events.toStdString();

    b.run();
    EXPECT_EQ(b.read(QStringLiteral("brief.txt")), "A's letter") << b.recorder.events.join(u'\n').toStdString();
}

// A named pipe put in the place of the index or of a data file would hold a run in its first read for good,
// with the folder locked: the run refuses it, names it, fails, and leaves the folder unlocked.
TEST(HostileExchangeRun, ANamedPipeInThePlaceOfAFileEndsTheRunNamingItAndTheLockGoes)
{
    struct Case
    {
        const char* what;
        QString name;
    };
    const Case cases[] = {
        {"the index", QStringLiteral("index.dat")},
        {"a data file", QStringLiteral("report.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoOnOneFolder two;
        const QString& exchange = two.exchange;
        RunComputer& a = two.a;
        RunComputer& b = two.b;
        a.write(QStringLiteral("report.txt"), "first words");
        a.run();
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
        const QString pipe = exchange + u'/' + c.name;
        ASSERT_TRUE(QFile::remove(pipe));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            b.run();
            const QString events = b.recorder.events.join(u'\n');
            // A failed transfer or an error before the transfers: the run's failure (its status 1).
            EXPECT_TRUE(reportedFailure(b) || !b.recorder.errors.isEmpty()) << events.toStdString();
            EXPECT_TRUE(events.contains(pipe + QStringLiteral(": keine gewöhnliche Datei"))) << events.toStdString();
            for (const QString& result : std::as_const(b.recorder.results))
                EXPECT_FALSE(result.startsWith(QStringLiteral("erfolgreich"))) << result.toStdString();
            EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")));
            EXPECT_FALSE(b.exists(QStringLiteral("report.txt")));
        }
        EXPECT_EQ(a.read(QStringLiteral("report.txt")), "first words");
    }
}

} // namespace
