// Three computers on an exchange folder of the file system, whose runs read and write the files of a subfolder
// through that subfolder held open: a data file that cannot be fetched, an index taken back that names a data
// file gone, a file saved while its new version is placed, the subfolder renamed away while a run writes into
// it, and the stick pulled out lazily in the middle of a run. On none of them does a run report success for
// what it did not do, nor does any computer delete a file that nobody deleted.
#include "FuseMount.h"
#include "RecoveryFixture.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace recovery;

namespace {

QString inFolder(int i)
{
    return QStringLiteral("mappe/f%1.txt").arg(i);
}

QByteArray textOf(int i)
{
    return "Inhalt " + QByteArray::number(i);
}

// The texts of the actions that ended with an error, each as its ListStartAction line.
QStringList failedActions(const RunComputer& c)
{
    QStringList failed;
    QString started;
    for (const QString& event : c.recorder.events) {
        if (event.startsWith(QStringLiteral("ListStartAction(")))
            started = event;
        else if (event.startsWith(QStringLiteral("ListEndAction(")) && event != QStringLiteral("ListEndAction()"))
            failed << started;
    }
    return failed;
}

class HeldFolder : public Recovery
{
protected:
    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), server.location());
        c = std::make_unique<RunComputer>(root, QStringLiteral("c"), server.location());
    }
    // Runs of B, C and A in turn until a round of all three finds nothing to do (at most four rounds: a holder
    // sends again what a failed run left, and the others fetch it); none of them deletes anything.
    void settleWithoutDeletes()
    {
        std::string runs;
        for (int round = 0; round < 4; ++round) {
            bool quiet = true;
            for (RunComputer* each : {b.get(), c.get(), a.get()}) {
                each->run(kDeleteBothWays);
                runs += eventsOf(*each) + "\n--\n";
                EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
                quiet = quiet && each->recorder.results.contains(kUpToDate);
            }
            if (quiet)
                return;
        }
        ADD_FAILURE() << "never in step:\n" << runs;
    }
    // The files f1..f<count> of "mappe", made on A, on all three computers.
    void allThreeHave(int count)
    {
        for (int i = 1; i <= count; ++i)
            a->write(inFolder(i), textOf(i), kMonday);
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            ASSERT_TRUE(ranClean(*each)) << eventsOf(*each);
        }
    }
};

// How a data file fails B's fetch after B's run listed the index: on kinds where it can.
struct FetchFault
{
    const char* name;
    // Done to the data file's path on the exchange folder; false when the kind cannot have it.
    bool (*apply)(const QString& dataFile, const TempDir& root, ExchangeKind kind);
};

const FetchFault kFetchFaults[] = {
    {"vanished", [](const QString& file, const TempDir&, ExchangeKind) { return QFile::remove(file); }},
    // What no read can take: a named pipe in its place (a read of it would wait for good).
    {"pipe",
     [](const QString& file, const TempDir&, ExchangeKind) {
         const QString pipe = file + QStringLiteral(".pipe");
         return ::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0 && QFile::remove(file) &&
                QFile::rename(pipe, file);
     }},
    // A disk's read error on its open (the FUSE mount's fault switch).
    {"unreadable",
     [](const QString& file, const TempDir& root, ExchangeKind kind) {
         if (kind != ExchangeKind::LinklessFuse)
             return false;
         QFile faults(FuseMount::faultsOf(root.file(QStringLiteral("fuse-folder"))));
         return faults.open(QIODevice::WriteOnly) &&
                faults.write("open-eio " + QFile::encodeName(QFileInfo(file).fileName()) + '\n') > 0;
     }},
};

} // namespace

// B's run has listed the index and fetches the files of "mappe" one after another through the folder it holds;
// f3's data file fails between the listing and its fetch. B's run names f3 and does not call itself a success;
// it fetches the others, and no computer deletes anything. Once the data file is good again (a holder uploads
// it anew where it vanished), all three end in step.
TEST_P(HeldFolder, AFetchThatFailsAfterTheListingDeletesNothingAndNamesTheFile)
{
    for (const FetchFault& fault : kFetchFaults) {
        SCOPED_TRACE(fault.name);
        // A fresh folder for each case: the three computers join it anew.
        const QString folder = QStringLiteral("mappe-") + QString::fromLatin1(fault.name);
        // Names of their own: the fault switch of the FUSE mount knows a file by its name alone.
        const auto name = [&folder, &fault](int i) {
            return QString(folder + QStringLiteral("/%1-f%2.txt").arg(QString::fromLatin1(fault.name)).arg(i));
        };
        for (int i = 1; i <= 4; ++i)
            a->write(name(i), textOf(i), kMonday);
        a->run(kDeleteBothWays);
        c->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);
        ASSERT_EQ(c->read(name(3)), textOf(3)) << eventsOf(*c);

        bool applied = true;
        b->recorder.triggerOn = QStringLiteral("download");
        b->recorder.trigger = [&] { applied = fault.apply(onServer(name(3)), root, GetParam()); };
        b->run(kDeleteBothWays);
        ASSERT_FALSE(b->recorder.trigger) << "never downloaded\n" << eventsOf(*b);
        if (!applied) {
            // This kind cannot have the fault: B's run simply fetched all.
            EXPECT_EQ(b->read(name(3)), textOf(3)) << eventsOf(*b);
            continue;
        }
        EXPECT_TRUE(reportedFailure(*b)) << eventsOf(*b);
        EXPECT_EQ(failedActions(*b).size(), 1) << eventsOf(*b);
        EXPECT_EQ(failedActions(*b).filter(name(3)).size(), 1) << eventsOf(*b);
        EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
        EXPECT_FALSE(b->exists(name(3))) << eventsOf(*b);
        for (int i : {1, 2, 4})
            EXPECT_EQ(b->read(name(i)), textOf(i)) << eventsOf(*b);
        EXPECT_TRUE(index().contains(name(3).toUtf8().replace('/', '\\')) || index().contains(name(3).toUtf8()))
            << index().toStdString();

        // A pipe stays what it is until somebody removes it; a data file gone is uploaded anew by a holder.
        if (QFileInfo(onServer(name(3))).exists() && !QFileInfo(onServer(name(3))).isFile()) {
            ASSERT_TRUE(QFile::remove(onServer(name(3))));
        }
        settleWithoutDeletes();
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(each->read(name(i)), textOf(i)) << eventsOf(*each);
        }
    }
}

// B deleted mappe/f2, and its save removed f2's data file; then the index is lost, and C's run takes the index
// back from ".backup1", which still names f2 with its data file gone. No computer deletes a file nobody deleted,
// no run fetches f2 from nowhere or reports it fetched, and all three end in step, the new file of C included.
TEST_P(HeldFolder, AnIndexTakenBackThatNamesADataFileGoneDeletesNothingMore)
{
    allThreeHave(3);
    ASSERT_TRUE(QFile::remove(b->path(inFolder(2))));
    b->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
    ASSERT_FALSE(QFileInfo::exists(onServer(inFolder(2))));
    c->write(QStringLiteral("mappe/neu.txt"), "von C", kTuesday);
    ASSERT_TRUE(QFile::remove(onServer(QStringLiteral("index.dat"))));

    c->run(kDeleteBothWays);
    EXPECT_EQ(c->recorder.events.filter(QStringLiteral("aus index.dat.backup1 zurückgeholt")).size(), 1)
        << eventsOf(*c);
    bool first = true;
    for (RunComputer* each : {c.get(), a.get(), b.get(), c.get(), a.get(), b.get()}) {
        if (!std::exchange(first, false))
            each->run(kDeleteBothWays);
        // Only f2, which B deleted, may go anywhere.
        for (const QString& deleted : deletes(*each))
            EXPECT_TRUE(deleted.contains(QStringLiteral("f2.txt"))) << eventsOf(*each);
        // Nothing claims a fetch of f2 that did not come.
        if (!QFileInfo::exists(onServer(inFolder(2)))) {
            EXPECT_TRUE(
                each->recorder.events.filter(QStringLiteral("ListStartAction(download")).filter("f2.txt").isEmpty() ||
                reportedFailure(*each))
                << eventsOf(*each);
        }
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
        EXPECT_EQ(each->read(inFolder(1)), textOf(1)) << eventsOf(*each);
        EXPECT_EQ(each->read(inFolder(3)), textOf(3)) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("mappe/neu.txt")), QByteArray("von C")) << eventsOf(*each);
        // f2 is the same everywhere: gone with B's deletion, or back with its old text.
        EXPECT_EQ(each->exists(inFolder(2)), a->exists(inFolder(2))) << eventsOf(*each);
        if (each->exists(inFolder(2))) {
            EXPECT_EQ(each->read(inFolder(2)), textOf(2)) << eventsOf(*each);
        }
    }
}

// A sent new versions of files of "mappe"; B's user saves one of them (or a file under the name of one new to B)
// in the moment B's run begins to fetch it. The user's save stays on B and is named, A's version stays on A and
// in the exchange folder, C gets A's version, and no computer deletes anything.
TEST_P(HeldFolder, ASaveWhileTheRunPlacesTheFileKeepsBothVersions)
{
    allThreeHave(2);
    struct Case
    {
        const char* name;
        QString file;
    };
    const Case cases[] = {{"changed on A", inFolder(1)}, {"new from A", QStringLiteral("mappe/neu.txt")}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QByteArray fromA = QByteArray("neu von A, ") + each.name;
        const QByteArray saved = "gespeichert auf B";
        a->write(each.file, fromA, kTuesday);
        a->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);

        b->recorder.triggerOn = QStringLiteral("download");
        b->recorder.trigger = [&] { b->write(each.file, saved); };
        b->run(kDeleteBothWays);
        ASSERT_FALSE(b->recorder.trigger) << "never downloaded\n" << eventsOf(*b);
        EXPECT_EQ(b->read(each.file), saved) << eventsOf(*b);
        EXPECT_TRUE(reportedFailure(*b)) << eventsOf(*b);
        EXPECT_EQ(b->recorder.events.filter(each.file + QStringLiteral(": während des Herunterladens geändert")).size(),
                  1)
            << eventsOf(*b);
        EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
        EXPECT_TRUE(QDir(b->path(QStringLiteral("mappe"))).entryList({QStringLiteral("*.~*")}, QDir::Files).isEmpty())
            << eventsOf(*b);

        c->run(kDeleteBothWays);
        EXPECT_EQ(c->read(each.file), fromA) << eventsOf(*c);
        EXPECT_TRUE(deletes(*c).isEmpty()) << eventsOf(*c);
        // B's next run finds both sides changed: neither text is lost.
        b->run(kDeleteBothWays);
        EXPECT_EQ(b->read(each.file), saved) << eventsOf(*b);
        EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
        a->run(kDeleteBothWays);
        EXPECT_EQ(a->read(each.file), fromA) << eventsOf(*a);
        EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
        // B's user decides for A's version: the file goes, the next run brings A's.
        ASSERT_TRUE(QFile::remove(b->path(each.file)));
        b->run(kTheirsComesDown);
        if (!b->exists(each.file))
            b->run(kTheirsComesDown);
        EXPECT_EQ(b->read(each.file), fromA) << eventsOf(*b);
        EXPECT_EQ(a->read(each.file), fromA) << eventsOf(*a);
    }
}

// While A's run writes the files of a folder through the descriptor it holds, a stranger renames the folder away
// and makes a new, empty one of the same name; A's run goes on with that folder's files and then saves its index,
// or first goes on to another folder. A's run must not report success nor save an index naming files that went
// into the folder renamed away; no computer deletes anything because of it, and the next runs bring all three in
// step.
TEST_P(HeldFolder, AFolderRenamedAwayWhileARunWritesIntoItIsNoSuccessAndDeletesNothing)
{
    struct Case
    {
        const char* name;
        QString folder;
        QString later; // a file of a folder A's run writes after the renamed one ("" for none)
    };
    const Case cases[] = {{"saved next", QStringLiteral("erste"), QString()},
                          {"another folder next", QStringLiteral("mappe"), QStringLiteral("zweite/g.txt")}};
    QMap<QString, QByteArray> all;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto name = [&each](int i) { return QString(each.folder + QStringLiteral("/f%1.txt").arg(i)); };
        a->write(name(1), textOf(1), kMonday);
        for (RunComputer* computer : {a.get(), b.get(), c.get()})
            computer->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*c)) << eventsOf(*c);
        all.insert(name(1), textOf(1));
        for (int i = 2; i <= 5; ++i) {
            a->write(name(i), textOf(i), kTuesday);
            all.insert(name(i), textOf(i));
        }
        if (!each.later.isEmpty()) {
            a->write(each.later, "später", kTuesday);
            all.insert(each.later, "später");
        }
        const QString away = each.folder + QStringLiteral("-weg");
        a->recorder.triggerOn = QStringLiteral("upload");
        a->recorder.triggerAtEnd = true;
        a->recorder.trigger = [&] {
            ASSERT_TRUE(QDir(server.disk()).rename(each.folder, away));
            ASSERT_TRUE(QDir(server.disk()).mkdir(each.folder));
        };
        a->run(kDeleteBothWays);
        ASSERT_FALSE(a->recorder.trigger) << "never uploaded\n" << eventsOf(*a);
        const QStringList uploaded = a->recorder.events.filter(QStringLiteral("ListStartAction(upload"));
        ASSERT_TRUE(uploaded.first().endsWith(QLatin1Char('/') + name(2) + QLatin1Char(')'))) << eventsOf(*a);
        ASSERT_TRUE(QFileInfo::exists(onServer(away + QStringLiteral("/f3.txt"))))
            << filesBelow(server.disk()).join(u' ').toStdString();

        // f1, and f2 sent before the rename, went along with the folder: a stranger's doing after their upload.
        // Any other file of this run the index names must stand where it names it, unless the run names it as
        // failed. (The folder of the case before still lacks its f1 and f2, as here.)
        EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
        QStringList unexplained;
        for (const QString& file : dataFilesNamedBy(index())) {
            const bool thisRun = file.startsWith(each.folder + QLatin1Char('/')) || file == each.later;
            if (thisRun && !QFileInfo::exists(onServer(file)) && file != name(1) && file != name(2) &&
                failedActions(*a).filter(file).isEmpty())
                unexplained << file;
        }
        EXPECT_TRUE(unexplained.isEmpty()) << unexplained.join(u' ').toStdString() << "\n" << eventsOf(*a);

        settleWithoutDeletes();
        EXPECT_TRUE(QDir(onServer(away)).exists());
        expectInStep(all);
    }
}

// A stranger removes the folder A's run writes into, with the file A sent first: the run makes the folder anew
// for the files after it, and whatever it reports, every file it sent since stands where the index names it.
// No computer deletes anything, and all three end in step (a holder sends the removed file again).
TEST_P(HeldFolder, AFolderRemovedWhileARunWritesIntoItIsMadeAnewAndDeletesNothing)
{
    allThreeHave(1);
    QMap<QString, QByteArray> all{{inFolder(1), textOf(1)}};
    for (int i = 2; i <= 5; ++i) {
        a->write(inFolder(i), textOf(i), kTuesday);
        all.insert(inFolder(i), textOf(i));
    }
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.triggerAtEnd = true;
    // A FUSE mount may refuse to remove a folder a process holds open (EBUSY): its files go all the same.
    a->recorder.trigger = [this] { QDir(onServer(QStringLiteral("mappe"))).removeRecursively(); };
    a->run(kDeleteBothWays);
    ASSERT_FALSE(a->recorder.trigger) << "never uploaded\n" << eventsOf(*a);
    for (int i = 3; i <= 5; ++i) {
        if (dataFilesNamedBy(index()).contains(inFolder(i))) {
            EXPECT_EQ(fileBytes(onServer(inFolder(i))), textOf(i)) << eventsOf(*a);
        }
    }
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);

    settleWithoutDeletes();
    expectInStep(all);
}

// A stranger renames the folder A's run writes into away and puts a file of his own under the name of one A then
// writes: the run takes back what it sent, but the stranger's file under that name is not the run's and stays.
TEST_P(HeldFolder, AStrangersFileUnderTheNameOfADataFileSentIntoAFolderRenamedAwayStays)
{
    allThreeHave(1);
    for (int i = 2; i <= 5; ++i)
        a->write(inFolder(i), textOf(i), kTuesday);
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.triggerAtEnd = true;
    a->recorder.trigger = [this] {
        ASSERT_TRUE(QDir(server.disk()).rename(QStringLiteral("mappe"), QStringLiteral("mappe-weg")));
        ASSERT_TRUE(QDir(server.disk()).mkdir(QStringLiteral("mappe")));
        QFile stranger(onServer(inFolder(4)));
        ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
        stranger.write("fremd");
    };
    a->run(kDeleteBothWays);
    ASSERT_FALSE(a->recorder.trigger) << "never uploaded\n" << eventsOf(*a);
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_EQ(fileBytes(onServer(inFolder(4))), "fremd") << eventsOf(*a);
}

INSTANTIATE_TEST_SUITE_P(Run,
                         HeldFolder,
                         ::testing::Values(ExchangeKind::Path,
                                           ExchangeKind::LinklessFuse,
                                           ExchangeKind::RcloneMount,
                                           ExchangeKind::FatStick),
                         kindName);

namespace {

// Three computers on an exchange folder on a stick: a folder bound at the stick's mount point (root only, as the
// tests run here and in CI), which a test detaches lazily (umount -l) while a run writes there, and binds again
// as a stick plugged in again.
class LazyDetachedStick : public ::testing::Test
{
protected:
    TempDir root;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    std::unique_ptr<RunComputer> c;
    bool mounted = false;

    void SetUp() override
    {
        QDir().mkpath(device());
        QDir().mkpath(mountPoint());
        if (!plugIn())
            GTEST_SKIP() << "no bind mount here (mount: " << std::strerror(errno) << ")";
        const QString exchange = mountPoint() + QStringLiteral("/austausch");
        ASSERT_TRUE(QDir().mkpath(exchange));
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), exchange);
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), exchange);
        c = std::make_unique<RunComputer>(root, QStringLiteral("c"), exchange);
    }
    void TearDown() override { pullOut(); }
    QString device() const { return root.file(QStringLiteral("stick-data")); }
    QString mountPoint() const { return root.file(QStringLiteral("stick")); }
    bool plugIn()
    {
        mounted = ::mount(QFile::encodeName(device()).constData(),
                          QFile::encodeName(mountPoint()).constData(),
                          nullptr,
                          MS_BIND,
                          nullptr) == 0;
        return mounted;
    }
    bool pullOut()
    {
        if (!mounted)
            return true;
        mounted = ::umount2(QFile::encodeName(mountPoint()).constData(), MNT_DETACH) != 0;
        return !mounted;
    }
};

} // namespace

// The stick is pulled out (unmounted lazily) while A's run writes the files of "mappe" through the folder it
// holds. A's run does not report success and saves no index naming files it wrote there, and nothing is made on
// the mount point left behind; with the stick back, no computer deletes anything and all three end in step.
TEST_F(LazyDetachedStick, AStickPulledOutWhileARunWritesIsNoSuccessAndDeletesNothing)
{
    for (int i = 1; i <= 2; ++i)
        a->write(inFolder(i), textOf(i), kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*each)) << eventsOf(*each);
    }
    for (int i = 3; i <= 6; ++i)
        a->write(inFolder(i), textOf(i), kTuesday);
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.triggerAtEnd = true;
    a->recorder.trigger = [this] { ASSERT_TRUE(pullOut()) << std::strerror(errno); };
    a->run(kDeleteBothWays);
    ASSERT_FALSE(a->recorder.trigger) << "never uploaded\n" << eventsOf(*a);
    // The run ends at the stick gone: its errors say so, and no result calls it a success.
    EXPECT_FALSE(ranClean(*a)) << eventsOf(*a);
    EXPECT_TRUE(a->recorder.results.filter(QRegularExpression(QStringLiteral("^erfolgreich"))).isEmpty())
        << eventsOf(*a);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    EXPECT_TRUE(QDir(mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();

    ASSERT_TRUE(plugIn());
    const QByteArray index = fileBytes(mountPoint() + QStringLiteral("/austausch/index.dat"));
    EXPECT_EQ(dataFilesNamedBy(index), QStringList({inFolder(1), inFolder(2)})) << index.toStdString();
    for (RunComputer* each : {b.get(), c.get(), a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(each->read(inFolder(i)), textOf(i)) << eventsOf(*each);
    }
}
