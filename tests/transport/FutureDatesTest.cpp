// Files dated ahead (a camera's or a wrong clock's date, the year 2100) that are edited today: the edit is a
// change like any other and reaches the other computers, whichever way its date went.
#include "RunComputer.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

namespace {

std::string eventsOf(const RunComputer& computer)
{
    return computer.recorder.events.join(QLatin1Char('\n')).toStdString();
}

// The run ended without an error and without calling itself failed.
void expectClean(const RunComputer& computer, const char* step)
{
    EXPECT_TRUE(computer.recorder.errors.isEmpty()) << step << "\n" << eventsOf(computer);
    EXPECT_FALSE(reportedFailure(computer)) << step << "\n" << eventsOf(computer);
}

TEST(FutureDates, AnEditOfAFileDatedAheadTravelsBothWays)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);

    struct Case
    {
        const char* name;
        QDateTime dated; // the date the file had when both computers had it
        bool editedOnA;  // else on b
    };
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    const QDateTime farAhead(QDate(2100, 1, 1), QTime(12, 0));
    const Case cases[] = {
        {"far ahead, edited here.txt", farAhead, true},
        {"far ahead, edited there.txt", farAhead, false},
        {"tomorrow, edited here.jpg", tomorrow, true},
        {"tomorrow, edited there.jpg", tomorrow, false},
    };
    for (const Case& c : cases)
        a.write(QString::fromUtf8(c.name), "as the camera wrote it", c.dated);
    a.write(QStringLiteral("gone ahead.txt"), "to be deleted", farAhead);
    a.run(kDeleteBothWays);
    expectClean(a, "first upload");
    b.run(kDeleteBothWays);
    expectClean(b, "first download");
    for (const Case& c : cases)
        ASSERT_EQ(b.read(QString::fromUtf8(c.name)), QByteArray("as the camera wrote it")) << c.name;

    // Each file is saved today on one computer, which makes its date go back; a file dated ahead is deleted.
    for (const Case& c : cases)
        (c.editedOnA ? a : b).write(QString::fromUtf8(c.name), QByteArray("edited today: ") + c.name);
    ASSERT_TRUE(QFile::remove(b.path(QStringLiteral("gone ahead.txt"))));

    // Each computer sends its edits and fetches the other's; a second round changes nothing.
    for (int round = 0; round < 2; ++round) {
        a.run(kDeleteBothWays);
        expectClean(a, round == 0 ? "a sends" : "a once more");
        b.run(kDeleteBothWays);
        expectClean(b, round == 0 ? "b sends and fetches" : "b once more");
    }
    a.run(kDeleteBothWays);
    expectClean(a, "a fetches");
    for (const Case& c : cases) {
        const QByteArray edited = QByteArray("edited today: ") + c.name;
        EXPECT_EQ(a.read(QString::fromUtf8(c.name)), edited) << c.name << "\n" << eventsOf(a);
        EXPECT_EQ(b.read(QString::fromUtf8(c.name)), edited) << c.name << "\n" << eventsOf(b);
    }
    EXPECT_FALSE(a.exists(QStringLiteral("gone ahead.txt")));
    EXPECT_FALSE(b.exists(QStringLiteral("gone ahead.txt")));

    // In step now: a further run on either computer moves nothing and asks nothing.
    for (RunComputer* computer : {&a, &b}) {
        computer->run(kDeleteBothWays);
        expectClean(*computer, "in step");
        EXPECT_TRUE(computer->recorder.events.filter(QStringLiteral("ListStartAction(")).isEmpty())
            << eventsOf(*computer);
    }
}

} // namespace
