// Dates have whole seconds: an edit that keeps a file's size and falls in the second of the run before it
// still travels.
#include "NetTestSupport.h"
#include "RunComputer.h"

#include "platform/FileSystem.h"
#include "transport/WrittenSecond.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sys/xattr.h>

#include <gtest/gtest.h>

namespace {

// Deletions travel both ways and nothing is asked.
const QString kAnswers = QStringLiteral("scanadd ?=ABaaaABABbC");

// Waits for the start of a new second, so that what follows falls within one second where it can.
void startOfSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(2);
}

TEST(SameSecondEdit, AnEditOfTheSameSizeInTheSecondOfTheRunBeforeTravels)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);
    a.write(QStringLiteral("old.txt"), "written long ago", QDateTime(QDate(2024, 1, 2), QTime(3, 4)));

    // Each write keeps the size and, where the runs are quick, falls in the second of the run before it.
    const QList<QByteArray> versions{"version 1", "version 2", "version 3"};
    startOfSecond();
    a.write(QStringLiteral("note.txt"), versions.at(0));
    a.run();
    for (qsizetype i = 1; i < versions.size(); ++i) {
        a.write(QStringLiteral("note.txt"), versions.at(i));
        a.run();
        b.run();
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), versions.at(i));
    }
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b.read(QStringLiteral("old.txt")), QByteArray("written long ago"));
}

// FAT keeps dates in steps of two seconds: a write a second after the last one still has its date, so the
// wait lasts until that step is over.
TEST(SameSecondEdit, TheWaitLastsTheFileSystemsDateStep)
{
    // Dates from the second of the call on. Each try starts in the middle of a second, away from the tenth of a
    // second the wait allows around a step's end; a busy machine may still reach it before the call looks, so a
    // wrong answer is tried again: one that the code gives at any moment stays wrong.
    struct Case
    {
        qint64 modifiedFromNow;
        qint64 step;
        bool waits;
    };
    const Case cases[] = {{-3, 2, false}, {-1, 1, false}, {5, 2, false}, {-1, 2, true}};
    for (const Case& c : cases) {
        bool waited = false;
        qint64 modified = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            while (QDateTime::currentMSecsSinceEpoch() % 1000 < 300 || QDateTime::currentMSecsSinceEpoch() % 1000 > 600)
                QThread::msleep(10);
            const qint64 second = QDateTime::currentSecsSinceEpoch();
            modified = second + c.modifiedFromNow;
            waited = WaitOutWrittenSecond(modified, c.step);
            if (waited == c.waits)
                break;
        }
        EXPECT_EQ(waited, c.waits) << c.modifiedFromNow << " " << c.step;
        if (c.waits) {
            EXPECT_GT(QDateTime::currentMSecsSinceEpoch(), (modified + c.step) * 1000);
        }
    }

    TempDir root;
    EXPECT_EQ(FileSystem::dateStepSeconds(root.path()), 1);
}

// `first` is written at the start of a second and a run starts at once; `then` replaces it 300 ms later, in
// the second of the run's look at the file (the run's waits keep the event loop going). On a busy machine the
// run may end before the rewrite, which tests nothing: that run's next one takes the rewrite as an ordinary
// change, and the case is tried again.
void rewriteWhileTheRunLooks(RunComputer& computer,
                             const QString& name,
                             const QByteArray& first,
                             const QByteArray& then)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        startOfSecond();
        computer.write(name, first);
        bool running = true;
        bool duringRun = false;
        QTimer::singleShot(300, [&] {
            computer.write(name, then);
            duringRun = running;
        });
        computer.run(kAnswers);
        running = false;
        ASSERT_TRUE(waitUntil([&] { return computer.read(name) == then; }));
        if (duringRun)
            return;
        computer.run(kAnswers);
    }
    FAIL() << "the rewrite never came while the run was looking";
}

QStringList actionsOn(const RunComputer& computer, const QString& name)
{
    return computer.recorder.events.filter(QStringLiteral("ListStartAction(")).filter(name);
}

std::string eventsOf(const RunComputer& computer)
{
    return computer.recorder.events.join(QLatin1Char('\n')).toStdString();
}

class DatesOfTheLook : public testing::Test
{
protected:
    TempDir root;
    const QString exchange = [this] {
        QDir().mkpath(root.file(QStringLiteral("exchange/")));
        return root.file(QStringLiteral("exchange/"));
    }();
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};
};

// A rewrite in the second the run looked at the file (of the same size or another) reaches the other
// computer, and so does an edit that computer makes in the second it downloaded the file.
TEST_F(DatesOfTheLook, AWriteInTheSecondOfTheLookTravels)
{
    struct Case
    {
        const char* what;
        QByteArray first;
        QByteArray then;
    };
    const Case cases[] = {
        {"the same size", "version 1", "version 2"},
        {"another size", "version 3", "version four, longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rewriteWhileTheRunLooks(a, QStringLiteral("note.txt"), c.first, c.then);
        b.run(kAnswers);
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), c.then);
        a.run(kAnswers);
        EXPECT_TRUE(actionsOn(a, QStringLiteral("note.txt")).isEmpty()) << eventsOf(a);
    }

    // B edits the file in the second its run downloaded it, keeping the size.
    a.write(QStringLiteral("other.txt"), "from a");
    a.run(kAnswers);
    b.run(kAnswers);
    ASSERT_EQ(b.read(QStringLiteral("other.txt")), QByteArray("from a"));
    b.write(QStringLiteral("other.txt"), "from b");
    b.run(kAnswers);
    a.run(kAnswers);
    EXPECT_EQ(a.read(QStringLiteral("other.txt")), QByteArray("from b"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << eventsOf(b);
}

// With three computers: A's rewrite in the second its run looked reaches B and C, no run deletes anything,
// and afterwards a deletion on C still travels to A and B.
TEST_F(DatesOfTheLook, AWriteInTheSecondOfTheLookTravelsToTwoOthersAndDeletionsStillTravel)
{
    RunComputer c{root, QStringLiteral("c"), exchange};
    const QDateTime old(QDate(2024, 1, 2), QTime(3, 4, 5));
    a.write(QStringLiteral("old.txt"), "written long ago", old);
    for (RunComputer* each : {&a, &b, &c})
        each->run(kAnswers);
    ASSERT_EQ(c.read(QStringLiteral("old.txt")), QByteArray("written long ago")) << eventsOf(c);

    rewriteWhileTheRunLooks(a, QStringLiteral("note.txt"), "version 1", "version 2");
    const auto noDeletes = [](const RunComputer& computer) {
        return computer.recorder.events.filter(QStringLiteral("ListStartAction(delete")).isEmpty();
    };
    EXPECT_TRUE(noDeletes(a)) << eventsOf(a);
    for (RunComputer* each : {&b, &c, &a, &b, &c}) {
        each->run(kAnswers);
        EXPECT_TRUE(noDeletes(*each)) << eventsOf(*each);
        EXPECT_TRUE(each->recorder.errors.isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {&a, &b, &c}) {
        EXPECT_EQ(each->read(QStringLiteral("note.txt")), QByteArray("version 2")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("old.txt")), QByteArray("written long ago")) << eventsOf(*each);
    }
    // The last runs of B and C found A's rewrite already there.
    EXPECT_TRUE(actionsOn(c, QStringLiteral("note.txt")).isEmpty()) << eventsOf(c);

    ASSERT_TRUE(QFile::remove(c.path(QStringLiteral("note.txt"))));
    for (RunComputer* each : {&c, &a, &b})
        each->run(kAnswers);
    for (RunComputer* each : {&a, &b, &c}) {
        EXPECT_FALSE(each->exists(QStringLiteral("note.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("old.txt")), QByteArray("written long ago")) << eventsOf(*each);
    }
}

// Only a file dated in the last seconds makes a run wait; files dated long ago or in the future (a clock
// set wrong) do not, and nobody's dates are changed.
TEST_F(DatesOfTheLook, OnlyAFileWrittenInTheLastSecondsMakesTheRunWait)
{
    const QDateTime old(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
    a.write(QStringLiteral("old.txt"), "written long ago", old);
    a.write(QStringLiteral("ahead.txt"), "dated tomorrow", ahead);
    const quint64 waits = WrittenStepWaits();
    a.run(kAnswers);
    b.run(kAnswers);
    a.run(kAnswers);
    EXPECT_EQ(WrittenStepWaits(), waits);
    for (RunComputer* computer : {&a, &b}) {
        EXPECT_EQ(computer->modified(QStringLiteral("old.txt")).toSecsSinceEpoch(), old.toSecsSinceEpoch());
        EXPECT_EQ(computer->modified(QStringLiteral("ahead.txt")).toSecsSinceEpoch(), ahead.toSecsSinceEpoch());
    }
    EXPECT_EQ(b.read(QStringLiteral("ahead.txt")), QByteArray("dated tomorrow"));
    EXPECT_TRUE(actionsOn(a, QStringLiteral(".txt")).isEmpty()) << eventsOf(a);
}

// Earlier versions kept finer dates of local files in a record beside the configuration and marked its
// folder with an extended attribute. Whatever state such a record is in, a run removes it and the mark,
// changes no date, uploads nothing again and misses no edit.
TEST_F(DatesOfTheLook, ARecordOfFinerDatesLeftByEarlierVersionsIsRemovedAndChangesNothing)
{
    const QString record = root.file(QStringLiteral("a/a.dates"));
    const QByteArray folder = QFile::encodeName(root.file(QStringLiteral("a")));
    const QByteArray mark = "user.vusk.dates.0123456789abcdef";
    // A line of the record: the first 8 hex digits of the MD5 of the fields, and the fields.
    const auto checked = [](const QByteArrayList& fields) {
        const QByteArray body = fields.join('\t');
        QByteArray line = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().left(8);
        line.append('\t').append(body).append('\n');
        return line;
    };
    const QDateTime old(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
    a.write(QStringLiteral("old.txt"), "written long ago", old);
    a.write(QStringLiteral("ahead.txt"), "dated tomorrow", ahead);
    a.write(QStringLiteral("note.txt"), "version 0", old);
    a.run(kAnswers);
    b.run(kAnswers);
    const FileSystem::Status note = FileSystem::status(a.path(QStringLiteral("note.txt")));
    const QByteArray second = QByteArray::number(note.modified);
    const QByteArray header = checked({"dates", "1", second, "0"});
    const QByteArray entry = checked({second,
                                      "9",
                                      "123456789",
                                      second + "123456789",
                                      "42",
                                      QUrl::toPercentEncoding(a.path(QStringLiteral("note.txt")), "/")});

    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool readable;
    };
    const Case cases[] = {
        {"whole", header + entry, true},
        {"emptied", "", true},
        {"header only", header, true},
        {"cut short", header + entry.left(entry.size() / 2), true},
        {"damaged", header + entry.left(12) + 'x' + entry.mid(13), true},
        {"unreadable", header + entry, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile out(record);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        if (!c.readable)
            out.setPermissions(QFileDevice::Permissions());
        // Where the file system keeps no user attributes, there is no mark to remove.
        const bool marked = ::setxattr(folder.constData(), mark.constData(), "1700000000", 10, 0) == 0;

        const quint64 waits = WrittenStepWaits();
        a.run(kAnswers);
        EXPECT_EQ(WrittenStepWaits(), waits);
        EXPECT_TRUE(actionsOn(a, QStringLiteral(".txt")).isEmpty()) << eventsOf(a);
        EXPECT_FALSE(QFileInfo::exists(record));
        if (marked) {
            char value[32];
            EXPECT_LT(::getxattr(folder.constData(), mark.constData(), value, sizeof value), 0);
        }
        EXPECT_EQ(a.modified(QStringLiteral("old.txt")).toSecsSinceEpoch(), old.toSecsSinceEpoch());
        EXPECT_EQ(a.modified(QStringLiteral("ahead.txt")).toSecsSinceEpoch(), ahead.toSecsSinceEpoch());

        const QByteArray then = "version " + QByteArray::number(++round);
        rewriteWhileTheRunLooks(a, QStringLiteral("note.txt"), "version x", then);
        b.run(kAnswers);
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), then);
        EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    }
}

} // namespace
