// A save of the index that must replace only the index its run loaded: on every kind of exchange folder, an
// index another run saved in between stays, and the save says it lost; over the loaded one it goes through
// and the loaded one becomes the first backup.
#include "FtpTestSupport.h"
#include "FuseMount.h"
#include "WebDavPeer.h"

#include "base/StdHttp.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

// An index as this system writes it: its first line names its stamp.
QByteArray index(const QString& stamp)
{
    return "ID=" + stamp.toUtf8() +
           "|Type=indexbegin|Text={E}\r\nID={f}|Type=file|Text=a.txt\r\nID={E}|Type=indexend|Text=" + stamp.toUtf8() +
           "\r\n";
}

QByteArray onDisk(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A web folder on each of the servers users run. LinklessFuse and RcloneMount: a path on a FUSE mount without
// hard links and without the flags of renameat2.
enum class Where { Path, Ftp, WebDav, WebDavNginx, WebDavRclone, LinklessFuse, RcloneMount };
const char* const kWhereNames[] = {
    "Path", "Ftp", "WebDav", "WebDavNginx", "WebDavRclone", "LinklessFuse", "RcloneMount"};
void PrintTo(Where where, std::ostream* os)
{
    *os << kWhereNames[int(where)];
}

// One exchange folder on its server: its location and where its files lie on disk.
struct Folder
{
    TempDir root;
    FtpPeer ftp;
    std::unique_ptr<WebDavServer> dav;
    FuseMount fuse;
    QString location;
    QString disk;

    bool start(Where where)
    {
        switch (where) {
        case Where::Path:
            disk = location = root.file(QStringLiteral("exchange/"));
            break;
        case Where::Ftp:
            if (!ftp.start(root.file(QStringLiteral("ftp"))))
                return false;
            disk = root.file(QStringLiteral("ftp/austausch/"));
            location = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                           .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                           .arg(ftp.port);
            break;
        case Where::WebDav:
        case Where::WebDavNginx:
        case Where::WebDavRclone:
            dav = std::make_unique<WebDavServer>(where == Where::WebDav        ? DavServer::Apache
                                                 : where == Where::WebDavNginx ? DavServer::Nginx
                                                                               : DavServer::Rclone);
            if (!dav->start())
                return false;
            disk = dav->disk() + QStringLiteral("austausch/");
            location = dav->url(QStringLiteral("/austausch/"));
            break;
        case Where::LinklessFuse:
        case Where::RcloneMount:
            if (!fuse.mount(where == Where::RcloneMount ? FuseMount::Kind::Rclone : FuseMount::Kind::Linkless,
                            root.file(QStringLiteral("folder")),
                            root.file(QStringLiteral("fuse"))))
                return false;
            disk = location = root.file(QStringLiteral("fuse/exchange/"));
            break;
        }
        return QDir().mkpath(disk);
    }
};

class ConditionalSave : public ::testing::TestWithParam<Where>
{
protected:
    Folder server;
    vuskConnection run;
    vuskConnection other;
    QString name;

    void SetUp() override
    {
        if (onFuse() && !FuseMount::unavailable().isEmpty())
            GTEST_SKIP() << FuseMount::unavailable().toStdString();
        ASSERT_TRUE(server.start(GetParam())) << server.fuse.error.toStdString();
        ASSERT_TRUE(run.Connect(server.location, QString())) << run.LastError.toStdString();
        ASSERT_TRUE(other.Connect(server.location, QString())) << other.LastError.toStdString();
        name = server.location + QStringLiteral("index.dat");
    }

    // Saves as a run that loaded the index of stamp; true when the save went through.
    bool saveOver(const std::optional<QString>& loaded, const QString& stamp)
    {
        run.SaveOnlyOver = loaded;
        run.SaveDocumentUtf8(name, index(stamp), true);
        EXPECT_FALSE(run.SaveOnlyOver.has_value());
        EXPECT_EQ(run.SaveLost, !run.LastError.isEmpty()) << run.LastError.toStdString();
        return run.LastError.isEmpty();
    }

    QByteArray exchange(const QString& file) { return onDisk(server.disk + file); }
    bool onFuse() const { return GetParam() == Where::LinklessFuse || GetParam() == Where::RcloneMount; }
};

} // namespace

TEST_P(ConditionalSave, OnlyTheLoadedIndexIsReplacedAndAnotherRunsSaveStays)
{
    other.SaveDocumentUtf8(name, index(QStringLiteral("{one}")), true);
    ASSERT_EQ(other.LastError, QString());
    // The run loads {one}; another run saves {two} meanwhile.
    EXPECT_EQ(run.GetDocumentUtf8(name), index(QStringLiteral("{one}")));
    other.SaveDocumentUtf8(name, index(QStringLiteral("{two}")), true);
    ASSERT_EQ(other.LastError, QString());

    struct Case
    {
        const char* what;
        std::optional<QString> loaded;
        bool goesThrough;
    };
    const Case cases[] = {
        {"over the index loaded before the other's save", QStringLiteral("{one}"), false},
        {"as onto a folder without an index", QString(), false},
        {"over the index there now", QStringLiteral("{two}"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = exchange(QStringLiteral("index.dat"));
        EXPECT_EQ(saveOver(c.loaded, QStringLiteral("{mine}")), c.goesThrough);
        if (c.goesThrough) {
            EXPECT_EQ(exchange(QStringLiteral("index.dat")), index(QStringLiteral("{mine}")));
            EXPECT_EQ(exchange(QStringLiteral("index.dat.backup1")), before);
        } else {
            EXPECT_EQ(exchange(QStringLiteral("index.dat")), before);
            EXPECT_TRUE(run.LastError.contains(QStringLiteral("ein anderer Lauf"))) << run.LastError.toStdString();
        }
    }
    // The loaded index is gone when the save comes. On a server the name stands empty while another save is
    // between its last two steps (perhaps over a newer index): what stood there last is unknown, and nothing
    // goes in its place. On a path a save never leaves the name empty: the index was removed, and the save
    // puts its own there.
    ASSERT_TRUE(QFile::rename(server.disk + QStringLiteral("index.dat"), server.disk + QStringLiteral("index.dat.x")));
    const QByteArray backup = exchange(QStringLiteral("index.dat.backup1"));
    const bool onPath = GetParam() == Where::Path || onFuse();
    EXPECT_EQ(saveOver(QStringLiteral("{mine}"), QStringLiteral("{later}")), onPath);
    if (onPath) {
        EXPECT_EQ(exchange(QStringLiteral("index.dat")), index(QStringLiteral("{later}")));
    } else {
        EXPECT_TRUE(run.LastError.contains(QStringLiteral("ein anderer Lauf"))) << run.LastError.toStdString();
        EXPECT_EQ(exchange(QStringLiteral("index.dat")), QByteArray("(missing)"));
    }
    EXPECT_EQ(exchange(QStringLiteral("index.dat.backup1")), backup);
    QFile::remove(server.disk + QStringLiteral("index.dat"));
    ASSERT_TRUE(QFile::rename(server.disk + QStringLiteral("index.dat.x"), server.disk + QStringLiteral("index.dat")));
    // A save of a document that is not there yet goes through once, then finds the first one there.
    const QString fresh = server.location + QStringLiteral("zweiter.dat");
    run.SaveOnlyOver = QString();
    run.SaveDocumentUtf8(fresh, index(QStringLiteral("{first}")), true);
    EXPECT_EQ(run.LastError, QString());
    run.SaveOnlyOver = QString();
    run.SaveDocumentUtf8(fresh, index(QStringLiteral("{second}")), true);
    EXPECT_TRUE(run.SaveLost);
    EXPECT_EQ(exchange(QStringLiteral("zweiter.dat")), index(QStringLiteral("{first}")));
    // No upload, pointer or document set aside is left behind.
    for (const QString& file : QDir(server.disk).entryList(QDir::Files))
        EXPECT_TRUE(file == QLatin1String("index.dat") || file == QLatin1String("zweiter.dat") ||
                    file.startsWith(QLatin1String("index.dat.backup")))
            << file.toStdString();
}

// A lock put back (by an unlock or a take-over that moved another run's lock aside) goes only onto a free name:
// a lock another run took meanwhile stays, and what was to go back stays where it was.
TEST_P(ConditionalSave, APutBackGoesOnlyOntoAFreeName)
{
    const auto put = [this](const QString& file, const QByteArray& bytes) {
        QFile f(server.disk + file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const QString lock = QStringLiteral("index.dat.lock");
    const QString aside = QStringLiteral("index.dat.lock.~a1b2c3");
    ASSERT_TRUE(put(aside, "alt"));
    ASSERT_TRUE(put(lock, "neu"));
    EXPECT_FALSE(run.PutBackDocument(server.location + aside, server.location + lock));
    EXPECT_EQ(run.LastError, QString());
    EXPECT_EQ(exchange(lock), QByteArray("neu"));
    EXPECT_EQ(exchange(aside), QByteArray("alt"));

    ASSERT_TRUE(QFile::remove(server.disk + lock));
    EXPECT_TRUE(run.PutBackDocument(server.location + aside, server.location + lock)) << run.LastError.toStdString();
    EXPECT_EQ(exchange(lock), QByteArray("alt"));
    EXPECT_EQ(exchange(aside), QByteArray("(missing)"));
}

// FTP has no conditional step: a run without the lock takes it for its save, and while another run holds the
// lock the save is left out.
TEST(ConditionalSaveFtp, ASaveWithoutTheRunsLockLosesToTheHolderAndTakesTheLockOnceFree)
{
    Folder server;
    ASSERT_TRUE(server.start(Where::Ftp));
    vuskConnection run;
    vuskConnection holder;
    ASSERT_TRUE(run.Connect(server.location, QString()));
    ASSERT_TRUE(holder.Connect(server.location, QString()));
    const QString name = server.location + QStringLiteral("index.dat");
    holder.SaveDocumentUtf8(name, index(QStringLiteral("{one}")), true);
    ASSERT_TRUE(holder.FolderLock(server.location)) << holder.LastError.toStdString();

    run.SaveOnlyOver = QStringLiteral("{one}");
    run.SaveDocumentUtf8(name, index(QStringLiteral("{mine}")), true);
    EXPECT_TRUE(run.SaveLost);
    EXPECT_TRUE(run.LastError.contains(QStringLiteral("hält die Sperre"))) << run.LastError.toStdString();
    EXPECT_EQ(onDisk(server.disk + QStringLiteral("index.dat")), index(QStringLiteral("{one}")));

    // Once the holder is gone the save takes the lock for itself, saves and leaves no lock behind.
    holder.FolderUnlock(server.location);
    run.SaveOnlyOver = QStringLiteral("{one}");
    run.SaveDocumentUtf8(name, index(QStringLiteral("{mine}")), true);
    EXPECT_EQ(run.LastError, QString());
    EXPECT_EQ(onDisk(server.disk + QStringLiteral("index.dat")), index(QStringLiteral("{mine}")));
    EXPECT_FALSE(QFile::exists(server.disk + QStringLiteral("index.dat.lock")));
}

std::string whereName(const ::testing::TestParamInfo<Where>& info)
{
    return kWhereNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         ConditionalSave,
                         ::testing::Values(Where::Path,
                                           Where::Ftp,
                                           Where::WebDav,
                                           Where::WebDavNginx,
                                           Where::WebDavRclone,
                                           Where::LinklessFuse,
                                           Where::RcloneMount),
                         whereName);
