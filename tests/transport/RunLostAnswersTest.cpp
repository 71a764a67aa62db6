// A save whose index was moved aside and whose read-back of it then failed (the answer lost, or the server's
// 503), on the servers that ignore If-Match and so need that read-back: the index goes back and the save is
// left out, and the run says so and ends "nicht erfolgreich"; no file takes a state of a save that did not
// happen, so the file deleted meanwhile stays deleted once the next run saves.
#include "TwoComputers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// The two computers reach the server through the front from the start.
class UnreadSaves : public TwoComputers
{
protected:
    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(server.delay(0)) << server.error.toStdString();
        a = computer(QStringLiteral("a"));
        b = computer(QStringLiteral("b"));
    }

    QByteArray index() const
    {
        QFile file(server.disk() + QStringLiteral("index.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_P(UnreadSaves, AReadBackThatFailedAfterTheMoveAsideIsNeverASave)
{
    for (const char* name : {"f.txt", "g.txt", "h.txt"})
        a->write(QString::fromLatin1(name), name, kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    ASSERT_TRUE(b->exists(QStringLiteral("g.txt"))) << eventsOf(*b);

    const struct
    {
        RequestFront::Failure how;
        const char* name;
    } failures[] = {{RequestFront::Failure::ServerError, "503"}, {RequestFront::Failure::LoseAnswer, "answer lost"}};
    const QString readBack = QStringLiteral(R"(^GET \S*/index\.dat\.backup1 )");
    const QString gone = QStringLiteral("g.txt");
    ASSERT_TRUE(QFile::remove(b->path(gone)));
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        ASSERT_TRUE(server.failRequest(1, failure.how, readBack)) << server.error.toStdString();
        b->run(kDeleteBothWays);
        ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(*b);
        EXPECT_TRUE(reportedFailure(*b)) << eventsOf(*b);
        // One verdict that names the step and the answer.
        EXPECT_EQ(b->recorder.events
                      .filter(QStringLiteral("ListEndAction(index.dat nach index.dat.backup1 verschieben: "
                                             "index.dat.backup1 ließ sich nicht zurücklesen ("))
                      .size(),
                  1)
            << eventsOf(*b);
        EXPECT_TRUE(index().contains("g.txt")) << "the save happened after all";
        // A's next run keeps its file: the index still names it.
        a->run(kDeleteBothWays);
        EXPECT_TRUE(a->exists(gone)) << eventsOf(*a);
    }
    server.failNone();
    b->run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(*b)) << eventsOf(*b);
    EXPECT_FALSE(index().contains("g.txt"));
    for (RunComputer* each : {a.get(), b.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(each->exists(gone)) << eventsOf(*each);
        EXPECT_TRUE(each->exists(QStringLiteral("h.txt"))) << eventsOf(*each);
    }
}

INSTANTIATE_TEST_SUITE_P(Run,
                         UnreadSaves,
                         ::testing::Values(ExchangeParam{ExchangeKind::WebDavNginx, false},
                                           ExchangeParam{ExchangeKind::WebDavRclone, false}),
                         [](const ::testing::TestParamInfo<ExchangeParam>& info) { return exchangeName(info.param); });
