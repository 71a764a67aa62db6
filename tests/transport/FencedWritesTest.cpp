// Every write to the exchange folder under the writer's own lock, also where the writer stood still past its
// lease. Three computers on an exchange folder on a path, and the new content of an edited file that waits beside
// its data file until the index naming it is in place. A run that stood still between its load and its clean-up
// past its lease (a laptop closed) while another computer took the lock over and saved such a content, and a
// save whose new content is gone before it takes its place: nobody's edit is lost, no computer takes the old
// bytes for the new, and a run that did not do its work says so. And the commands that write without a run.
#include "RunComputer.h"

#include "base/TextFile.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncFolderLock.h"
#include "support/ScriptedPrompter.h"
#include "transport/SyncEngineTransport.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The real connection with hooks: at the first question, once the run has loaded its index, whether it holds
// the lock, which is the run's clean-up before its item loop (the run stands still there); before each rename of a side
// file; before each read of a document; and renames of the lock refused (a lock nobody can move away).
class HookedConnection : public vuskConnection
{
public:
    // What to do when the next run asks, after loading its index, whether it holds the lock.
    void atCleanUp(std::function<void()> what)
    {
        beforeCleanUp = std::move(what);
        indexRead = false;
    }
    // Answers true to refuse the rename (as a server that will not rename over a file).
    std::function<bool(const QString& side)> beforeSideRename;
    std::function<void(const QString& name)> beforeRead;
    bool lockStays = false;

    bool HoldsFolderLock(const QString& folder) override
    {
        // The run has loaded its index: what it asks now is whether it may clean up.
        if (beforeCleanUp && indexRead)
            std::exchange(beforeCleanUp, nullptr)();
        return vuskConnection::HoldsFolderLock(folder);
    }
    bool RenameDocument(const QString& from, const QString& to, bool nohttp) override
    {
        if ((beforeSideRename && SideFiles::LooksLikeSideName(PathNames::FileName(from)) && beforeSideRename(from)) ||
            (lockStays && from.endsWith(QLatin1String(".lock")))) {
            LastError = QStringLiteral("Umbenennen abgelehnt");
            return false;
        }
        return vuskConnection::RenameDocument(from, to, nohttp);
    }
    QString GetDocument(const QString& name) override
    {
        if (beforeRead)
            beforeRead(name);
        return vuskConnection::GetDocument(name);
    }
    QByteArray GetDocumentUtf8(const QString& name) override
    {
        if (beforeRead)
            beforeRead(name);
        indexRead = indexRead || name.endsWith(QLatin1String("/index.dat"));
        return vuskConnection::GetDocumentUtf8(name);
    }

private:
    std::function<void()> beforeCleanUp;
    bool indexRead = false;
};

struct Computer
{
    HookedConnection* connection = nullptr;
    std::unique_ptr<RunComputer> local;

    Computer(const TempDir& root, const QString& name, const QString& exchange)
    {
        auto hooked = std::make_unique<HookedConnection>();
        connection = hooked.get();
        auto engine = std::make_unique<SyncEngine>(std::move(hooked), [] { return std::make_unique<vuskConnector>(); });
        SyncEngineTransport::Install(*engine);
        local = std::make_unique<RunComputer>(root, name, exchange, std::move(engine));
    }
    RunComputer* operator->() const { return local.get(); }
};

std::string eventsOf(const Computer& c)
{
    return c->recorder.events.join(u'\n').toStdString();
}

class WokenRun : public ::testing::Test
{
protected:
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange/"));
    Computer a{root, QStringLiteral("a"), exchange};
    Computer b{root, QStringLiteral("b"), exchange};
    Computer c{root, QStringLiteral("c"), exchange};
    // The file's date: 13 hours back, older than a stale side file, as an edit of a file dated yesterday is.
    const QDateTime dated = QDateTime::currentDateTime().addSecs(-13 * 3600);
    const QByteArray first = "erste Fassung";
    const QByteArray second = "zweite Fassung, von B";

    void SetUp() override
    {
        QDir().mkpath(exchange);
        a->write(QStringLiteral("Plan.txt"), first, dated.addSecs(-600));
        // The folder never empties (an empty folder is taken for a disk not mounted).
        a->write(QStringLiteral("Bleibt.txt"), "bleibt", dated.addSecs(-600));
        for (Computer* each : {&a, &b, &c}) {
            (*each)->run(kDeleteBothWays);
            ASSERT_FALSE(reportedFailure(*each->local)) << eventsOf(*each);
            ASSERT_EQ((*each)->read(QStringLiteral("Plan.txt")), first);
        }
    }

    // A file's modification time on the exchange folder set hours back.
    void age(const QString& name, int hours) const
    {
        QFile file(exchange + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name.toStdString();
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-hours * 3600), QFileDevice::FileModificationTime));
    }

    // Every computer holds what the last edit wrote; a deletion then reaches all three.
    void allHoldAndADeletionTravels(const QByteArray& content)
    {
        for (int round = 0; round < 2; ++round) {
            for (Computer* each : {&a, &b, &c}) {
                (*each)->run(kDeleteBothWays);
                EXPECT_FALSE(reportedFailure(*each->local)) << eventsOf(*each);
            }
        }
        for (Computer* each : {&a, &b, &c})
            EXPECT_EQ((*each)->read(QStringLiteral("Plan.txt")), content) << eventsOf(*each);
        ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("Plan.txt"))));
        for (Computer* each : {&c, &a, &b}) {
            (*each)->run(kDeleteBothWays);
            EXPECT_FALSE(reportedFailure(*each->local)) << eventsOf(*each);
        }
        for (Computer* each : {&a, &b, &c})
            EXPECT_FALSE((*each)->exists(QStringLiteral("Plan.txt"))) << eventsOf(*each);
    }
};

// A takes over a stale lock, loads the index, and stands still before its clean-up. Meanwhile its lock ages
// past the lease and B takes it over, saves its edit of a file dated yesterday, and its new content waits
// beside the data file (the server refused the rename). A wakes: its clean-up removes nothing of B's, and A
// says that it wrote nothing. C puts B's content in place and gets B's edit.
TEST_F(WokenRun, ItsCleanUpLeavesTheContentAnotherComputersSaveWaitsFor)
{
    // A crashed run's lock, left 13 hours ago: A takes it over and looks at the side files at once.
    {
        QFile lock(exchange + QStringLiteral("index.dat.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("kein Datum");
    }
    age(QStringLiteral("index.dat.lock"), 13);
    b->write(QStringLiteral("Plan.txt"), second, dated);
    bool bRan = false;
    a.connection->atCleanUp([&] {
        age(QStringLiteral("index.dat.lock"), 13);
        b.connection->beforeSideRename = [](const QString&) { return true; };
        b->run(kDeleteBothWays);
        b.connection->beforeSideRename = nullptr;
        bRan = true;
    });
    a->run(kDeleteBothWays);
    ASSERT_TRUE(bRan) << eventsOf(a);
    EXPECT_EQ(b->recorder.warnings.filter(QStringLiteral("Sperre übernommen")).size(), 1) << eventsOf(b);
    EXPECT_EQ(b->recorder.errors.filter(QStringLiteral("der neue Inhalt wartet daneben")).size(), 1) << eventsOf(b);
    // The woken run wrote nothing and says why.
    EXPECT_TRUE(reportedFailure(*a.local)) << eventsOf(a);
    EXPECT_EQ(a->recorder.errors.filter(QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben")).size(), 1)
        << eventsOf(a);
    const QStringList waiting =
        QDir(exchange).entryList({QStringLiteral("Plan.txt.~*")}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(waiting.size(), 1) << eventsOf(a);

    c->run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(*c.local)) << eventsOf(c);
    EXPECT_EQ(c->read(QStringLiteral("Plan.txt")), second) << eventsOf(c);
    allHoldAndADeletionTravels(second);
}

// B's new content is gone between B's save and its rename (removed by a clean-up that judged it left behind).
// B sends it again from its file, which still holds it, and says what happened; C gets B's edit. When the file
// changed meanwhile, B cannot: its run fails and names the data file, and its next run sends the file.
TEST_F(WokenRun, ASaveWhoseNewContentIsGoneSendsItAgainOrFails)
{
    struct Story
    {
        const char* name;
        bool changedMeanwhile;
    };
    int minutes = 0;
    for (const Story story : {Story{"sent again", false}, Story{"changed meanwhile", true}}) {
        SCOPED_TRACE(story.name);
        const QByteArray edit = QByteArray(second) + ' ' + story.name;
        const QByteArray later = edit + ", noch einmal geändert";
        minutes += 10;
        b->write(QStringLiteral("Plan.txt"), edit, dated.addSecs(minutes * 60));
        b.connection->beforeSideRename = [&](const QString& side) {
            EXPECT_TRUE(QFile::remove(side)) << side.toStdString();
            if (story.changedMeanwhile)
                b->write(QStringLiteral("Plan.txt"), later, dated.addSecs(minutes * 60 + 60));
            b.connection->beforeSideRename = nullptr;
            return false;
        };
        b->run(kDeleteBothWays);
        ASSERT_FALSE(b.connection->beforeSideRename) << eventsOf(b);
        if (!story.changedMeanwhile) {
            EXPECT_FALSE(reportedFailure(*b.local)) << eventsOf(b);
            EXPECT_EQ(b->recorder.warnings.filter(QStringLiteral("wurde noch einmal gesendet")).size(), 1)
                << eventsOf(b);
            c->run(kDeleteBothWays);
            EXPECT_EQ(c->read(QStringLiteral("Plan.txt")), edit) << eventsOf(c);
            continue;
        }
        EXPECT_TRUE(reportedFailure(*b.local)) << eventsOf(b);
        EXPECT_EQ(b->recorder.errors.filter(QStringLiteral("ist verschwunden")).size(), 1) << eventsOf(b);
        b->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*b.local)) << eventsOf(b);
        c->run(kDeleteBothWays);
        EXPECT_EQ(c->read(QStringLiteral("Plan.txt")), later) << eventsOf(c);
        allHoldAndADeletionTravels(later);
    }
}

// The commands that write without a run (delete all, a version's title, the document folder) write only under
// their own lock: one whose lock question was answered "Ignorieren" while the other's lock could not be moved
// away, and one whose lock another run took over while it stood still after taking it, write nothing and say
// so. The folder keeps every file, and the next run of another computer finds them all.
TEST(CommandsWithoutTheirLock, WriteNothingAndSaySo)
{
    enum class Command { DeleteAll, VersionTitle, DocumentText };
    struct Case
    {
        const char* name;
        bool ignored; // the lock question answered "Ignorieren", the other's lock stays
        Command command;
    };
    const Case cases[] = {
        {"delete all after Ignorieren", true, Command::DeleteAll},
        {"version title after Ignorieren", true, Command::VersionTitle},
        {"document folder after Ignorieren", true, Command::DocumentText},
        {"delete all whose lease ended", false, Command::DeleteAll},
        {"version title whose lease ended", false, Command::VersionTitle},
        {"document folder whose lease ended", false, Command::DocumentText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("exchange/"));
        QDir().mkpath(exchange);
        Computer a{root, QStringLiteral("a"), exchange};
        a->write(QStringLiteral("Brief.txt"), "brief");
        a->run(kDeleteBothWays);
        ASSERT_FALSE(reportedFailure(*a.local)) << eventsOf(a);
        ASSERT_TRUE(TextFile::write(exchange + QStringLiteral("index.dat.versions"),
                                    QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat|"
                                                   "DataDate=20260201100000|DataComment=1 gesamt\r\n")));
        const auto bytesOf = [&exchange](const QString& name) {
            QFile file(exchange + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray index = bytesOf(QStringLiteral("index.dat"));
        const QByteArray versions = bytesOf(QStringLiteral("index.dat.versions"));
        ASSERT_FALSE(index.isEmpty());
        const QString lock = exchange + QStringLiteral("index.dat.lock");
        const auto anothersLock = [&lock] {
            QFile file(lock);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(SyncFolderLock::Text(QDateTime::currentDateTime(), QStringLiteral("anderer-rechner"), 4242)
                               .toUtf8());
        };
        ScriptedPrompter prompter;
        if (c.ignored) {
            anothersLock();
            a.connection->lockStays = true;
            prompter.answer(Prompter::Answer::Ignore);
        } else {
            // Right after it took the lock, the command stands still until another run has taken it over.
            a.connection->beforeRead = [&](const QString& name) {
                const bool read =
                    name.endsWith(QLatin1String(".versions")) || name.endsWith(QLatin1String("index.dat"));
                if (read && a.connection->HoldsFolderLock(exchange)) {
                    anothersLock();
                    a.connection->beforeRead = nullptr;
                }
            };
            // The document folder shows its failures in a box as well.
            if (c.command == Command::DocumentText)
                prompter.answer(Prompter::Answer::Ok);
        }
        a->recorder.clear();
        switch (c.command) {
        case Command::DeleteAll:
            EXPECT_FALSE(a->engine().DeleteAllItemsInSyncFolder()) << eventsOf(a);
            break;
        case Command::VersionTitle:
            a->engine().VersionSetTitle(QStringLiteral("index.dat"), QStringLiteral("vor dem Umbau"));
            break;
        case Command::DocumentText: {
            QString text = QStringLiteral("Notiz für alle");
            QString id;
            a->engine().Brannock(QStringLiteral("uploadtxt"), text, id);
            break;
        }
        }
        a.connection->beforeRead = nullptr;
        a.connection->lockStays = false;
        EXPECT_EQ(a->recorder.errors.filter(QStringLiteral("Nichts wird ins Sync-Verzeichnis geschrieben")).size(), 1)
            << eventsOf(a);
        EXPECT_EQ(bytesOf(QStringLiteral("index.dat")), index);
        EXPECT_EQ(bytesOf(QStringLiteral("index.dat.versions")), versions);
        EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("Brief.txt")));
        // The other's lock stands as the other left it.
        EXPECT_TRUE(bytesOf(QStringLiteral("index.dat.lock")).contains("anderer-rechner"));
        QFile::remove(lock);
        RunComputer b(root, QStringLiteral("b"), exchange);
        b.run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(b)) << b.recorder.events.join(u'\n').toStdString();
        EXPECT_EQ(b.read(QStringLiteral("Brief.txt")), QByteArray("brief"));
    }
}

} // namespace
