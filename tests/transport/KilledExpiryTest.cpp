// The expiry of backup sets killed at each of its requests that change the folder, as a shutdown or a crash
// would kill it: the process dies while the request is on its way, before the server has it. Whatever it left (a
// version list missing between its two renames, a set the list no longer names with its files still there), the next
// expiry takes the list back and finishes the work, and the next backup goes on from the history: no set keeps an index
// another set's number was given to, and no data file a remaining set needs is gone.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include "base/StdModul.h"
#include "base/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// The records of a document of the exchange folder as lines ("" when it is not there).
QStringList recordsOf(const QString& file)
{
    QString text;
    TextFile::read(file, text);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString field(const QString& record, const char* name)
{
    return StdModul::GetPropertyValue(record, QString::fromLatin1(name));
}

// The DataFile of each version record of the list in the folder, oldest first.
QStringList setsListedIn(const QString& folder)
{
    QStringList sets;
    for (const QString& record : recordsOf(folder + QStringLiteral("index.dat.versions")))
        if (field(record, "Type") == QLatin1String("version"))
            sets << field(record, "DataFile");
    return sets;
}

class KilledExpiry : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};
    std::unique_ptr<TempDir> computers;
    std::unique_ptr<RunComputer> a;
    // The server's folder and the computer's after the history's backups.
    std::unique_ptr<TempDir> history;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        // The front goes before the server from the start: the configurations name it.
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, QStringLiteral("keine Anfrage")))
            << server.error.toStdString();
        server.failNone();
    }

    QString disk(const QString& name) const { return server.disk() + name; }

    // A new history: four backups, each changing a.txt and adding a file, the third deleting one; two sets are
    // kept, so the expiry removes the two oldest. Built once; each later kill starts from a copy of the server's
    // folder and the computer's folder as they stood then (dates and owners kept).
    void buildHistory()
    {
        a.reset();
        server.failNone();
        for (const QString& name : QDir(server.disk()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(disk(name));
        if (history) {
            // The same folder: the configuration names its files by their paths.
            ASSERT_TRUE(QDir(computers->path()).removeRecursively());
            ASSERT_TRUE(copyInto(history->file(QStringLiteral("server")), server.disk()));
            ASSERT_TRUE(copyInto(history->file(QStringLiteral("computers")), computers->path()));
            a = std::make_unique<RunComputer>(*computers, QStringLiteral("a"), server.location());
            a->settings().Load(a->settings().filename());
            ASSERT_EQ(listedSets().size(), 4);
            return;
        }
        computers = std::make_unique<TempDir>();
        a = std::make_unique<RunComputer>(*computers, QStringLiteral("a"), server.location());
        a->settings().typ = QStringLiteral("galdern");
        a->settings().FilePattern = QStringLiteral("[ID][EXT]");
        a->settings().BackupCycles = 2;
        for (int n = 1; n <= 4; ++n) {
            a->write(QStringLiteral("a.txt"), "Stand " + QByteArray::number(n), kMonday.addDays(n));
            a->write(QStringLiteral("neu %1.txt").arg(n), "neu " + QByteArray::number(n), kMonday.addDays(n));
            if (n == 3)
                QFile::remove(a->path(QStringLiteral("neu 1.txt")));
            a->recorder.clear();
            a->engine().Galdern(QStringLiteral("scanadd version"), QString());
            ASSERT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
        }
        ASSERT_TRUE(a->settings().Save()) << a->settings().LastError.toStdString();
        ASSERT_EQ(listedSets().size(), 4);
        history = std::make_unique<TempDir>();
        ASSERT_TRUE(copyInto(server.disk(), history->file(QStringLiteral("server"))));
        ASSERT_TRUE(copyInto(computers->path(), history->file(QStringLiteral("computers"))));
    }

    // Copies what the folder holds into another, made when missing, as cp -a does.
    static bool copyInto(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to}) == 0;
    }

    QStringList listedSets() const { return setsListedIn(server.disk()); }

    // The old indexes of numbered sets on the server.
    QStringList oldIndexesOnDisk() const
    {
        QStringList sets = QDir(server.disk()).entryList({QStringLiteral("index.dat.[0-9][0-9][0-9][0-9][0-9]")});
        sets.removeAll(QStringLiteral("index.dat.00000"));
        return sets;
    }

    // The data files of the server's folder (everything that is no document of the index's).
    QSet<QString> dataFilesOnDisk() const
    {
        QSet<QString> files;
        for (const QString& name : QDir(server.disk()).entryList(QDir::Files))
            if (!name.startsWith(QLatin1String("index.dat")))
                files.insert(name);
        return files;
    }

    // The data files the documents that stay name: the live index and the old index of every set listed.
    QSet<QString> namedDataFiles() const
    {
        QStringList documents{QStringLiteral("index.dat"), QStringLiteral("index.dat.00000")};
        const QStringList sets = listedSets();
        documents << sets.first(std::max<qsizetype>(0, sets.size() - 1));
        QSet<QString> named;
        for (const QString& document : std::as_const(documents))
            for (const QString& record : recordsOf(disk(document)))
                if (field(record, "Type") == QLatin1String("file") && !field(record, "DataFile").isEmpty())
                    named.insert(field(record, "DataFile"));
        return named;
    }

    // The history as it must stand after an expiry that finished: two sets listed, each one's index there,
    // nothing unlisted below them, every data file they need there and none that nobody needs.
    void historyWhole(int listed, const std::string& at)
    {
        const QStringList sets = listedSets();
        ASSERT_EQ(sets.size(), listed) << at << "\n" << sets.join(u' ').toStdString();
        for (const QString& set : sets.first(sets.size() - 1))
            EXPECT_TRUE(QFileInfo::exists(disk(set)))
                << at << ": " << set.toStdString() << " is listed, its index gone";
        const QString oldest = sets.first().right(5);
        for (const QString& set : oldIndexesOnDisk())
            EXPECT_GE(set.right(5), oldest) << at << ": " << set.toStdString() << " below the oldest set, unlisted";
        const QSet<QString> named = namedDataFiles();
        const QSet<QString> there = dataFilesOnDisk();
        for (const QString& file : named)
            EXPECT_TRUE(there.contains(file)) << at << ": " << file.toStdString() << " is needed and gone";
        for (const QString& file : there)
            EXPECT_TRUE(named.contains(file)) << at << ": " << file.toStdString() << " is left, nobody needs it";
    }

    // Kills the expiry at each of its requests that change the folder, in turn, each time on a new history, and
    // checks what the next expiry and the next backup make of what it left.
    void killAtEveryRequest();

    // The expiry in a process of its own, killed while its n-th request that changes the folder is on its
    // way; false when it ended before it made n of them.
    bool expiryKilledAt(int n, QString& output)
    {
        if (!server.failRequest(n, RequestFront::Failure::Hold, kChangingRequest)) {
            ADD_FAILURE() << server.error.toStdString();
            return false;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(root.file(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SYNC_COMPUTER), {a->settings().filename(), QStringLiteral("--expire")});
        output.clear();
        while (!server.held() && !process.waitForFinished(10)) {
        }
        const bool held = server.held();
        if (held) {
            output = server.failed() + QLatin1Char('\n');
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(-1);
            server.releaseHeld(true);
            while (server.held())
                QThread::msleep(10);
        }
        server.failNone();
        output += QString::fromUtf8(process.readAll());
        return held;
    }
};

} // namespace

// Each kind in an entry of its own: a run of kills takes minutes on a busy machine.
class KilledExpiryOnFtp : public KilledExpiry
{
};

void KilledExpiry::killAtEveryRequest()
{
    int kills = 0;
    for (int n = 1;; ++n) {
        buildHistory();
        ASSERT_FALSE(HasFailure());
        QString output;
        if (!expiryKilledAt(n, output))
            break;
        ASSERT_FALSE(HasFailure());
        ++kills;
        const std::string at = "killed at request " + std::to_string(n) + "\n" + output.toStdString();

        a->recorder.clear();
        a->engine().DeleteVersions(QStringLiteral("*"));
        EXPECT_TRUE(a->recorder.errors.isEmpty()) << at << "\n" << eventsOf(*a);
        historyWhole(2, at);

        const QStringList before = oldIndexesOnDisk();
        const QString newest = listedSets().last().right(5);
        a->write(QStringLiteral("danach.txt"), "danach", kMonday.addDays(9));
        a->recorder.clear();
        a->engine().Galdern(QStringLiteral("scanadd version"), QString());
        EXPECT_TRUE(a->recorder.errors.isEmpty()) << at << "\n" << eventsOf(*a);
        const QString added = listedSets().last().right(5);
        EXPECT_EQ(added.toInt(), newest.toInt() + 1) << at;
        for (const QString& set : before)
            EXPECT_LT(set.right(5), added) << at << ": " << set.toStdString() << " given again";
        historyWhole(3, at);
        if (HasFailure())
            return;
    }
    EXPECT_GT(kills, 0);
}

TEST_P(KilledExpiry, TheNextExpiryFinishesTheWorkAndTheNextBackupGoesOnFromTheHistory)
{
    killAtEveryRequest();
}

TEST_P(KilledExpiryOnFtp, TheNextExpiryFinishesTheWorkAndTheNextBackupGoesOnFromTheHistory)
{
    killAtEveryRequest();
}

INSTANTIATE_TEST_SUITE_P(Apache, KilledExpiry, ::testing::Values(ExchangeKind::WebDav), kindName);
INSTANTIATE_TEST_SUITE_P(Proftpd, KilledExpiryOnFtp, ::testing::Values(ExchangeKind::FtpProftpd), kindName);

namespace {

// A history of three backups on a folder of the file system, for what a backup does with a list that is gone.
class LostVersionList : public ::testing::Test
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::Path};
    std::unique_ptr<RunComputer> a;
    int days = 0;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        a->settings().typ = QStringLiteral("galdern");
        a->settings().FilePattern = QStringLiteral("[ID][EXT]");
        for (int n = 1; n <= 3; ++n)
            ASSERT_NO_FATAL_FAILURE(backup("Stand " + QByteArray::number(n), true));
    }

    void backup(const QByteArray& content, bool succeeds)
    {
        a->write(QStringLiteral("a.txt"), content, kMonday.addDays(++days));
        a->recorder.clear();
        a->engine().Galdern(QStringLiteral("scanadd version"), QString());
        if (succeeds)
            ASSERT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
        else
            ASSERT_FALSE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    }

    QString disk(const QString& name) const { return server.disk() + name; }

    QByteArray bytesOf(const QString& name) const
    {
        QFile in(disk(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QStringList listedSets() const { return setsListedIn(server.disk()); }
};

} // namespace

// A list that names no set while the sets are there: no backup starts a new list over them, and the message names
// the way back, which works: without the list, the next backup lists the sets again from their own indexes.
TEST_F(LostVersionList, ABackupDoesNotStartANewListOverTheSetsOfALostOne)
{
    const QByteArray first = bytesOf(QStringLiteral("index.dat.00001"));
    ASSERT_FALSE(first.isEmpty());
    for (const char* gone : {"index.dat.versions.backup1", "index.dat.versions.backup2", "index.dat.versions.backup3"})
        QFile::remove(disk(QString::fromLatin1(gone)));
    ASSERT_TRUE(TextFile::write(disk(QStringLiteral("index.dat.versions")), QStringLiteral("-")));
    ASSERT_NO_FATAL_FAILURE(backup("Stand 4", false));
    EXPECT_FALSE(a->recorder.errors
                     .filter(QStringLiteral("index.dat.versions nennt keine Version, die Versionen index.dat.00001, "
                                            "index.dat.00002 sind aber da"))
                     .filter(QStringLiteral("index.dat.versions entfernen: dann nimmt der nächste Lauf die Versionen "
                                            "aus ihren eigenen Indexen wieder auf"))
                     .isEmpty())
        << eventsOf(*a);
    EXPECT_EQ(bytesOf(QStringLiteral("index.dat.00001")), first);
    EXPECT_FALSE(QFileInfo::exists(disk(QStringLiteral("index.dat.lock"))));

    ASSERT_TRUE(QFile::remove(disk(QStringLiteral("index.dat.versions"))));
    ASSERT_NO_FATAL_FAILURE(backup("Stand 4", true));
    EXPECT_EQ(a->recorder.warnings
                  .filter(QStringLiteral("index.dat.versions fehlt mit allen Sicherungen: index.dat.00001, "
                                         "index.dat.00002, index.dat.00003 aus ihren eigenen Indexen"))
                  .size(),
              1)
        << eventsOf(*a);
    EXPECT_EQ(listedSets(),
              (QStringList{QStringLiteral("index.dat.00001"),
                           QStringLiteral("index.dat.00002"),
                           QStringLiteral("index.dat.00003"),
                           QStringLiteral("index.dat.00004")}));
    EXPECT_EQ(bytesOf(QStringLiteral("index.dat.00001")), first);
}

// A number whose old index is on the disk (a set of a list lost before) is not given again.
TEST_F(LostVersionList, ANewSetSkipsANumberWhoseIndexIsThere)
{
    ASSERT_EQ(listedSets().last(), QStringLiteral("index.dat.00003"));
    ASSERT_TRUE(QFile::copy(disk(QStringLiteral("index.dat.00001")), disk(QStringLiteral("index.dat.00004"))));
    const QByteArray kept = bytesOf(QStringLiteral("index.dat.00004"));
    ASSERT_NO_FATAL_FAILURE(backup("Stand 4", true));
    ASSERT_NO_FATAL_FAILURE(backup("Stand 5", true));
    EXPECT_EQ(listedSets().mid(2),
              (QStringList{QStringLiteral("index.dat.00003"),
                           QStringLiteral("index.dat.00005"),
                           QStringLiteral("index.dat.00006")}));
    EXPECT_EQ(bytesOf(QStringLiteral("index.dat.00004")), kept);
}
