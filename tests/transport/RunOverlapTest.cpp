// Two runs on one exchange folder at the same time, for real: B's whole run lies inside A's (the user
// answered B's lock question with "ignore"). Whichever saves second must not replace the index the other
// saved, or the first computer's next run deletes its own new file. Afterwards three computers come into step
// and deletions travel among them as before.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include "support/ScriptedPrompter.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

QStringList deletes(const RunComputer& c)
{
    return c.recorder.events.filter(QStringLiteral("ListStartAction(delete"));
}

class Overlap : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    std::unique_ptr<RunComputer> c;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(root)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), server.location());
        c = std::make_unique<RunComputer>(root, QStringLiteral("c"), server.location());
    }
};

} // namespace

TEST_P(Overlap, TheLaterSaveNeverReplacesTheOtherRunsIndexAndNoComputerDeletesItsNewFile)
{
    a->write(QStringLiteral("alt.txt"), "alt", kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    ASSERT_EQ(c->read(QStringLiteral("alt.txt")), QByteArray("alt")) << eventsOf(*c);

    a->write(QStringLiteral("a-neu.txt"), "von A", kTuesday);
    b->write(QStringLiteral("b-neu.txt"), "von B", kTuesday);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ignore);
    // B runs whole while A uploads its new file: A has loaded the index, B saves a newer one.
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.trigger = [this] { b->run(kDeleteBothWays); };
    a->run(kDeleteBothWays);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().text.startsWith(QStringLiteral("Verzeichnis gesperrt seit")));
    EXPECT_FALSE(reportedFailure(*b)) << eventsOf(*b);
    // A says that it left the save out, and fails.
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")).size(), 1)
        << eventsOf(*a);

    // B's next run keeps its new file; A's brings its own up again and fetches B's.
    b->run(kDeleteBothWays);
    EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("b-neu.txt")), QByteArray("von B"));
    a->run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("a-neu.txt")), QByteArray("von A"));
    EXPECT_EQ(a->read(QStringLiteral("b-neu.txt")), QByteArray("von B"));
    for (RunComputer* each : {b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("a-neu.txt")), QByteArray("von A")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*each);
    }

    // Deletions travel among all three afterwards.
    ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("alt.txt"))));
    ASSERT_TRUE(QFile::remove(a->path(QStringLiteral("b-neu.txt"))));
    for (RunComputer* each : {c.get(), a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_FALSE(each->exists(QStringLiteral("alt.txt"))) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("b-neu.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("a-neu.txt")), QByteArray("von A")) << eventsOf(*each);
    }
}

INSTANTIATE_TEST_SUITE_P(Run,
                         Overlap,
                         ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::WebDav),
                         kindName);
