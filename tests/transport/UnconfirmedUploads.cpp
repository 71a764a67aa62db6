/*
 * Takes two computers through a fixed sequence of runs, with the caller's callback switching the
 * server's lying on and off, and checks files and recorded events after each stage. The first
 * stage makes small.txt known to both, so a later loss could pass for a deletion.
 */
#include "UnconfirmedUploads.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

} // namespace

void unconfirmedUploadsCostNoFile(RunComputer& a,
                                  RunComputer& b,
                                  const std::function<void(bool)>& lie,
                                  const QString& named)
{
    a.write(QStringLiteral("small.txt"), "small", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    ASSERT_EQ(b.read(QStringLiteral("small.txt")), QByteArray("small")) << eventsOf(b);

    lie(true);
    a.write(QStringLiteral("big.txt"), QByteArray(20000, 'b'), kMonday);
    a.write(QStringLiteral("small.txt"), QByteArray(8000, 's'), kTuesday);
    a.run(kDeleteBothWays);
    EXPECT_TRUE(reportedFailure(a)) << eventsOf(a);
    // One failure each for big.txt and small.txt.
    EXPECT_EQ(a.recorder.events.filter(QStringLiteral("ListEndAction(")).filter(named).size(), 2) << eventsOf(a);

    // A runs between B's two runs, so a deletion wrongly noted on one side has a run to reach the
    // other.
    b.run(kDeleteBothWays);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    EXPECT_EQ(a.read(QStringLiteral("big.txt")), QByteArray(20000, 'b')) << eventsOf(a);
    EXPECT_EQ(a.read(QStringLiteral("small.txt")), QByteArray(8000, 's')) << eventsOf(a);
    // Only existence counts here: B may still hold the five-byte text.
    EXPECT_TRUE(b.exists(QStringLiteral("small.txt"))) << eventsOf(b);

    lie(false);
    a.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    b.run(kDeleteBothWays);
    EXPECT_EQ(b.read(QStringLiteral("big.txt")), QByteArray(20000, 'b')) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("small.txt")), QByteArray(8000, 's')) << eventsOf(b);
}
