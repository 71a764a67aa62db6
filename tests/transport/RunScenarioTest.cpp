#include "RunComputer.h"

#include "core/ScriptedSyncDialogs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

// Two computers sharing one exchange folder; runs alternate between them.
struct TwoComputers : ::testing::Test
{
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};

    void SetUp() override { QDir().mkpath(exchange); }

    QStringList exchangeFiles() const { return filesBelow(exchange); }
    bool locked() const { return QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")); }
};

} // namespace

TEST_F(TwoComputers, ANewFileTravelsWithItsDateAndAChangeTravelsBack)
{
    a.write(QStringLiteral("report.txt"), "first words", kMonday);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(locked());
    EXPECT_TRUE(exchangeFiles().contains(QStringLiteral("report.txt")));

    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    ASSERT_TRUE(b.exists(QStringLiteral("report.txt")));
    EXPECT_EQ(b.read(QStringLiteral("report.txt")), QByteArray("first words"));
    EXPECT_EQ(b.modified(QStringLiteral("report.txt")), kMonday);
    EXPECT_FALSE(locked());

    b.write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(a.read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(a.modified(QStringLiteral("report.txt")), kTuesday);

    // Nothing left to do on either side.
    a.run();
    EXPECT_TRUE(a.recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
        << a.recorder.events.join(u'\n').toStdString();
}
