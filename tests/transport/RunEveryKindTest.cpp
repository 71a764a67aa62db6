// Two computers sharing an exchange folder of every kind (a path, FTP, WebDAV, a server script), each with
// plain data files and with data files zipped and encrypted: the stories of files travelling, deleted,
// changed on both sides, and of runs that fail half-way, read like what a user does.
#include "TwoComputers.h"

#include "base/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
const QDateTime kWednesday(QDate(2023, 3, 8), QTime(9, 30, 0));
const QString kHostile = QStringLiteral("Ordner #1/Grüße 100% für \"Ä\" & Ö.txt");
// Deletions travel both ways without a question: a file gone locally goes from the exchange folder (7th
// answer "B"), one gone from the exchange folder goes locally (2nd answer "B").
const QString kUpToDate = QStringLiteral("alle Dateien sind auf dem aktuellen Stand");

class EveryKind : public TwoComputers
{
protected:
    QStringList exchangeFiles() const { return filesBelow(server.disk()); }
    // Every file of the exchange folder with its bytes and date.
    QMap<QString, QPair<QByteArray, QDateTime>> snapshot() const
    {
        QMap<QString, QPair<QByteArray, QDateTime>> files;
        for (const QString& name : exchangeFiles()) {
            QFile in(server.disk() + name);
            in.open(QIODevice::ReadOnly);
            files.insert(name, {in.readAll(), QFileInfo(in).lastModified()});
        }
        return files;
    }
    QByteArray exchangeBytes(const QString& name) const
    {
        QFile in(server.disk() + name);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    void writeExchange(const QString& name, const QByteArray& bytes) const
    {
        QFile out(server.disk() + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    static bool ranClean(RunComputer& c) { return c.recorder.errors.isEmpty() && !endedWithError(c); }
    static bool endedWithError(RunComputer& c)
    {
        for (const QString& event : std::as_const(c.recorder.events)) {
            if (event.startsWith(QStringLiteral("ListEndAction(")) && event != QStringLiteral("ListEndAction()"))
                return true;
        }
        return false;
    }
};

// The kinds whose folder holds an index document of its own (a server script keeps its index itself).
class EveryIndexKind : public EveryKind
{
};

// The kinds behind a server that can die in the middle of a run.
class EveryServerKind : public EveryKind
{
};

} // namespace

TEST_P(EveryKind, FilesTravelBothWaysWithTheirDatesAndARunThatOnlyFetchesLeavesTheFolderAlone)
{
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->write(kHostile, "grüße", kMonday);
    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    if (GetParam().packed) {
        for (const QString& name : exchangeFiles())
            EXPECT_FALSE(name.endsWith(QStringLiteral(".txt"))) << name.toStdString() << " left unpacked";
    }

    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("report.txt")), QByteArray("first words"));
    EXPECT_EQ(b->modified(QStringLiteral("report.txt")), kMonday);
    EXPECT_EQ(b->read(kHostile), QByteArray("grüße"));
    EXPECT_EQ(b->modified(kHostile), kMonday);

    b->write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);

    // A run that only fetches (and uses the key for it) has nothing to save: the exchange folder, its index
    // and the index's backups stay byte for byte as they were.
    const auto before = snapshot();
    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(a->modified(QStringLiteral("report.txt")), kTuesday);
    EXPECT_EQ(snapshot(), before) << exchangeFiles().join(u' ').toStdString();

    // What a killed download left beside a file, named in the state note before it was made (in the form
    // of this and of older versions), is removed at the next run, never sent.
    a->write(QStringLiteral("report.txt.~03be03"), "half", kTuesday);
    a->settings().NotePartial(a->path(QStringLiteral("report.txt.~03be03")));
    a->write(QStringLiteral("report.txt~"), "half", kTuesday);
    a->write(QStringLiteral("report.txt~.~0123ab"), "half", kTuesday);
    a->settings().NotePartial(a->path(QStringLiteral("report.txt~")));
    // A damaged note that names a user's file instead: the file stays.
    a->settings().NotePartial(a->path(QStringLiteral("report.txt")));
    for (RunComputer* c : {a.get(), b.get()}) {
        c->run();
        EXPECT_TRUE(c->recorder.results.contains(kUpToDate)) << eventsOf(*c);
    }
    EXPECT_EQ(a->read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(snapshot(), before);
    // Nothing of a transfer is left beside the files.
    for (const QString& name : exchangeFiles() + filesBelow(a->docs()) + filesBelow(b->docs()))
        EXPECT_FALSE(name.endsWith(QLatin1Char('~')) || name.contains(QStringLiteral(".~"))) << name.toStdString();
}

TEST_P(EveryKind, DeletionsTravelAndAChangeWinsOverADeletionElsewhere)
{
    for (const char* name : {"gone.txt", "edited here.txt", "edited there.txt", "changed before.txt"})
        a->write(QLatin1String(name), "base", kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);

    // A plain deletion travels.
    QFile::remove(b->path(QStringLiteral("gone.txt")));
    b->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_FALSE(a->exists(QStringLiteral("gone.txt")));

    // Deleted on B, changed on A before A heard of it: A's change comes back to the exchange folder and to B.
    QFile::remove(b->path(QStringLiteral("edited here.txt")));
    b->run(kDeleteBothWays);
    a->write(QStringLiteral("edited here.txt"), "kept by a", kTuesday);
    a->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("edited here.txt")), QByteArray("kept by a"));
    b->run(kDeleteBothWays);
    EXPECT_EQ(b->read(QStringLiteral("edited here.txt")), QByteArray("kept by a"));

    // Deleted on A, changed on B: the same from the other side.
    QFile::remove(a->path(QStringLiteral("edited there.txt")));
    a->run(kDeleteBothWays);
    b->write(QStringLiteral("edited there.txt"), "kept by b", kTuesday);
    b->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    EXPECT_EQ(a->read(QStringLiteral("edited there.txt")), QByteArray("kept by b"));
    EXPECT_EQ(b->read(QStringLiteral("edited there.txt")), QByteArray("kept by b"));

    // Changed on A and sent, deleted on B that had the old one: B gets the change back instead of deleting it.
    a->write(QStringLiteral("changed before.txt"), "newer from a", kWednesday);
    a->run(kDeleteBothWays);
    QFile::remove(b->path(QStringLiteral("changed before.txt")));
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("changed before.txt")), QByteArray("newer from a"));
    a->run(kDeleteBothWays);
    EXPECT_EQ(a->read(QStringLiteral("changed before.txt")), QByteArray("newer from a"));
}

TEST_P(EveryKind, AConflictLeftWithoutAnAnswerIsCountedNotReportedAsDone)
{
    a->write(QStringLiteral("plan.txt"), "base", kMonday);
    a->run();
    b->run();
    a->write(QStringLiteral("plan.txt"), "from a", kTuesday);
    b->write(QStringLiteral("plan.txt"), "from b!", kWednesday);
    a->run();
    // Nobody answers B's question: the file stays as it is, and the result says so.
    b->run();
    EXPECT_EQ(b->read(QStringLiteral("plan.txt")), QByteArray("from b!"));
    EXPECT_FALSE(b->recorder.results.contains(kUpToDate)) << eventsOf(*b);
    EXPECT_TRUE(b->recorder.events.filter(QStringLiteral("LogResult(1 Datei: keine Aktion")).size() == 1)
        << eventsOf(*b);
    EXPECT_TRUE(b->recorder.events.filter(QStringLiteral("erfolgreich abgeschlossen")).isEmpty()) << eventsOf(*b);
    // The file is named where the user looks: as a warning in the list and in the result.
    const QString named = b->path(QStringLiteral("plan.txt")) + QStringLiteral(": ");
    EXPECT_EQ(b->recorder.warnings.filter(named).size(), 1) << eventsOf(*b);
    EXPECT_EQ(b->recorder.results.filter(named).size(), 1) << eventsOf(*b);
    a->run();
    EXPECT_EQ(a->read(QStringLiteral("plan.txt")), QByteArray("from a"));
}

TEST_P(EveryIndexKind, ARunWhoseIndexIsNotSavedTransfersAgainNextTime)
{
    a->write(QStringLiteral("old.txt"), "old", kMonday);
    a->run();
    b->run();
    const QString stateBefore = a->item(QStringLiteral("old.txt"))->ParameterVersion();

    a->write(QStringLiteral("old.txt"), "old, changed", kTuesday);
    a->write(QStringLiteral("fresh.txt"), "fresh", kTuesday);
    // The index cannot be saved: the data went out, the index did not. A folder takes the index's place
    // while the run saves, so the index it loaded is not there to be replaced.
    const QString index = server.disk() + QStringLiteral("index.dat");
    a->recorder.triggerOn = QStringLiteral("saving index");
    a->recorder.trigger = [&] {
        QFile::rename(index, index + QStringLiteral(".kept"));
        QDir().mkpath(index + QStringLiteral("/blocker"));
    };
    a->run();
    QDir(index).removeRecursively();
    QFile::rename(index + QStringLiteral(".kept"), index);
    EXPECT_FALSE(ranClean(*a)) << eventsOf(*a);
    // Neither file says "synchronised" for records the exchange folder does not hold.
    ASSERT_TRUE(a->item(QStringLiteral("fresh.txt")));
    EXPECT_EQ(a->item(QStringLiteral("fresh.txt"))->ParameterVersion(), QString());
    EXPECT_EQ(a->item(QStringLiteral("old.txt"))->ParameterVersion(), stateBefore);
    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_FALSE(b->exists(QStringLiteral("fresh.txt")));

    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("ListStartAction(upload")).size(), 2) << eventsOf(*a);
    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("fresh.txt")), QByteArray("fresh"));
    EXPECT_EQ(b->read(QStringLiteral("old.txt")), QByteArray("old, changed"));
}

TEST_P(EveryIndexKind, AMissingIndexIsTakenBackFromItsUploadOrStopsTheRunButNeverDeletes)
{
    for (int i = 1; i <= 3; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("content ") + QByteArray::number(i), kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    const QByteArray saved = exchangeBytes(QStringLiteral("index.dat"));
    ASSERT_FALSE(saved.isEmpty());

    // A save stopped between its two renames: the complete new index lies under ".upload".
    ASSERT_TRUE(
        QFile::rename(server.disk() + QStringLiteral("index.dat"), server.disk() + QStringLiteral("index.dat.upload")));
    b->write(QStringLiteral("f4.txt"), "four", kTuesday);
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(QStringLiteral("aus index.dat.upload zurückgeholt")).size(), 1) << eventsOf(*b);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(b->exists(QStringLiteral("f%1.txt").arg(i)));
    EXPECT_TRUE(QFile::exists(server.disk() + QStringLiteral("index.dat")));

    // The same with nothing to change: the run that took the index back writes it back, so the next run
    // finds it in its place.
    QFile::remove(server.disk() + QStringLiteral("index.dat.upload"));
    ASSERT_TRUE(
        QFile::rename(server.disk() + QStringLiteral("index.dat"), server.disk() + QStringLiteral("index.dat.upload")));
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(QStringLiteral("index.dat fehlt: aus")).size(), 1) << eventsOf(*b);
    EXPECT_TRUE(QFile::exists(server.disk() + QStringLiteral("index.dat")));
    b->run(kDeleteBothWays);
    EXPECT_TRUE(b->recorder.events.filter(QStringLiteral("index.dat fehlt: aus")).isEmpty()) << eventsOf(*b);
    EXPECT_TRUE(b->recorder.results.contains(kUpToDate)) << eventsOf(*b);

    // No index and nothing to take back, but B synchronised before: the run stops and deletes nothing.
    for (const QString& name : exchangeFiles()) {
        if (name.startsWith(QStringLiteral("index.dat")))
            QFile::remove(server.disk() + name);
    }
    b->run(kDeleteBothWays);
    EXPECT_FALSE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_TRUE(b->recorder.errors.join(u' ').contains(
        QStringLiteral("index.dat fehlt, obwohl das Sync-Verzeichnis schon benutzt wurde")))
        << eventsOf(*b);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(b->exists(QStringLiteral("f%1.txt").arg(i))) << i;
    EXPECT_FALSE(QFile::exists(server.disk() + QStringLiteral("index.dat")));
    EXPECT_FALSE(QFile::exists(server.disk() + QStringLiteral("index.dat.lock")));

    // Put back, everything goes on: A gets the file B added.
    writeExchange(QStringLiteral("index.dat"), saved);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(a->exists(QStringLiteral("f%1.txt").arg(i)));
}

// A save of this system's own stopped between its two renames: the new index lies under the save's own
// upload name, which its pointer names (its own, or the one earlier versions shared), and the older one under
// ".backup1". The next run takes the upload back, not the backup: the index did not go back, so no computer
// takes it for an older one (which would bring back what they deleted since). A pointer that a save stopped
// before its last steps left long ago names an upload built on an older index, and is passed over: without a
// pointer to the newest upload, the backup comes back, and nothing is lost either.
TEST_P(EveryIndexKind, AnIndexLeftUnderItsSavesOwnUploadIsTakenBackBeforeTheOlderBackup)
{
    struct Case
    {
        const char* what;
        QString pointer;
        QString takenFrom;
    };
    const QString upload = QStringLiteral("index.dat.upload~00c0de");
    const Case cases[] = {
        {"the pointer earlier versions shared", QStringLiteral("index.dat.upload~"), upload},
        {"the save's own pointer", QStringLiteral("index.dat.upload~~00c0de"), upload},
        {"no pointer but the stale one", QString(), QStringLiteral("index.dat.backup1")},
    };
    for (int i = 1; i <= 3; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("content ") + QByteArray::number(i), kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    // What a save stopped long ago left: its upload, built on the index of then, and its pointer.
    const QString stale = QStringLiteral("index.dat.upload~0a0a0a");
    writeExchange(stale, exchangeBytes(QStringLiteral("index.dat")));
    writeExchange(QStringLiteral("index.dat.upload~~0a0a0a"), stale.toUtf8());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString added = QStringLiteral("n%1.txt").arg(++round);
        b->write(added, "new", kTuesday);
        b->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
        ASSERT_TRUE(QFile::exists(server.disk() + QStringLiteral("index.dat.backup1")));

        ASSERT_TRUE(QFile::rename(server.disk() + QStringLiteral("index.dat"), server.disk() + upload));
        if (!c.pointer.isEmpty())
            writeExchange(c.pointer, upload.toUtf8());
        a->run(kDeleteBothWays);
        EXPECT_EQ(
            a->recorder.events.filter(QStringLiteral("aus ") + c.takenFrom + QStringLiteral(" zurückgeholt")).size(), 1)
            << eventsOf(*a);
        b->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
        // Only an index taken back from the backup went back; b then sends again what it lacks.
        EXPECT_EQ(b->recorder.events.filter(QStringLiteral("nicht der Stand")).isEmpty(), c.pointer != QString())
            << eventsOf(*b);
        EXPECT_TRUE(b->exists(added)) << eventsOf(*b);
        a->run(kDeleteBothWays);
        EXPECT_EQ(a->read(added), QByteArray("new")) << eventsOf(*a);
        if (!c.pointer.isEmpty())
            QFile::remove(server.disk() + c.pointer);
        QFile::remove(server.disk() + upload);
    }

    // A deletion made now travels.
    ASSERT_TRUE(QFile::remove(b->path(QStringLiteral("f2.txt"))));
    b->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_FALSE(a->exists(QStringLiteral("f2.txt"))) << eventsOf(*a);
}

TEST_P(EveryIndexKind, ADamagedIndexStopsTheRunNamingItAndDeletesNothing)
{
    for (int i = 1; i <= 3; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("content ") + QByteArray::number(i), kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    const QByteArray good = exchangeBytes(QStringLiteral("index.dat"));
    QByteArray random(good.size(), 0);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 17) % 256);
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut short inside a line", good.left(good.size() / 2)},
        {"cut short at a line end", good.left(good.lastIndexOf("\r\n", good.size() - 3) + 2)},
        {"random bytes", random},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeExchange(QStringLiteral("index.dat"), c.bytes);
        b->run(kDeleteBothWays);
        EXPECT_TRUE(b->recorder.errors.join(u' ').contains(QStringLiteral("index.dat: Index beschädigt")))
            << eventsOf(*b);
        EXPECT_FALSE(b->recorder.errors.join(u' ').contains(QStringLiteral("content"))) << eventsOf(*b);
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(b->exists(QStringLiteral("f%1.txt").arg(i)));
        EXPECT_EQ(exchangeBytes(QStringLiteral("index.dat")), c.bytes);
        EXPECT_FALSE(QFile::exists(server.disk() + QStringLiteral("index.dat.lock")));
    }
    writeExchange(QStringLiteral("index.dat"), good);
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_TRUE(b->recorder.results.contains(kUpToDate)) << eventsOf(*b);
}

TEST_P(EveryServerKind, AServerThatDiesMidRunCostsNothingAndTheNextRunCatchesUp)
{
    for (int i = 1; i <= 5; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("first ") + QByteArray::number(i), kMonday);
    a->run();
    b->run();
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);

    for (int i = 1; i <= 5; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("second ") + QByteArray::number(i), kTuesday);
    a->recorder.triggerAt = 3;
    a->recorder.trigger = [&] { server.stop(); };
    a->run();
    EXPECT_FALSE(ranClean(*a));
    a->recorder.trigger = nullptr;

    ASSERT_TRUE(server.restart()) << server.error.toStdString();
    a->setExchange(server.location());
    b->setExchange(server.location());
    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    for (int i = 1; i <= 5; ++i) {
        const QByteArray content = b->read(QStringLiteral("f%1.txt").arg(i));
        EXPECT_TRUE(content == QByteArray("first ") + QByteArray::number(i) ||
                    content == QByteArray("second ") + QByteArray::number(i))
            << content.constData();
    }
    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    b->run();
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(b->read(QStringLiteral("f%1.txt").arg(i)), QByteArray("second ") + QByteArray::number(i));
}

namespace {

// Each kind plain and packed (zipped and encrypted).
std::vector<ExchangeParam> plainAndPacked(std::initializer_list<ExchangeKind> kinds)
{
    std::vector<ExchangeParam> params;
    for (const ExchangeKind kind : kinds) {
        params.push_back({kind, false});
        params.push_back({kind, true});
    }
    return params;
}

// The same with the web folder also on nginx and rclone, plain: packing changes nothing of what a server does.
std::vector<ExchangeParam> onEveryDavServer(std::initializer_list<ExchangeKind> kinds)
{
    std::vector<ExchangeParam> params = plainAndPacked(kinds);
    params.push_back({ExchangeKind::WebDavNginx, false});
    params.push_back({ExchangeKind::WebDavRclone, false});
    return params;
}

std::string paramName(const ::testing::TestParamInfo<ExchangeParam>& info)
{
    return exchangeName(info.param);
}

} // namespace

// An rclone mount moves the last-write times of files nobody wrote once its cache has handed them on, so the
// folder a fetching run leaves alone is looked at on the test's own FUSE file system only.
INSTANTIATE_TEST_SUITE_P(Run,
                         EveryKind,
                         ::testing::ValuesIn(onEveryDavServer({ExchangeKind::Path,
                                                               ExchangeKind::Ftp,
                                                               ExchangeKind::WebDav,
                                                               ExchangeKind::Script,
                                                               ExchangeKind::LinklessFuse})),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Run,
                         EveryIndexKind,
                         ::testing::ValuesIn(onEveryDavServer({ExchangeKind::Path,
                                                               ExchangeKind::Ftp,
                                                               ExchangeKind::WebDav,
                                                               ExchangeKind::LinklessFuse,
                                                               ExchangeKind::RcloneMount})),
                         paramName);
// A folder on a path that vanishes mid-run has its own story (a pulled memory stick).
INSTANTIATE_TEST_SUITE_P(
    Run,
    EveryServerKind,
    ::testing::ValuesIn(plainAndPacked({ExchangeKind::Ftp, ExchangeKind::WebDav, ExchangeKind::Script})),
    paramName);
