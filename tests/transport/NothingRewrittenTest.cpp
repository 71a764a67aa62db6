// A run with nothing to do leaves the configuration file alone; a run that changed something writes it.
#include "RunComputer.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// What tells a file rewritten (replaced by a rename) from one left alone.
QPair<quint64, QDateTime> identity(const QString& path)
{
    const QFileInfo info(path);
    return {info.exists() ? info.metadataChangeTime().toMSecsSinceEpoch() : 0, info.lastModified()};
}

TEST(NothingRewritten, ARunWithNothingToDoLeavesTheConfigurationAlone)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    const QDateTime past(QDate(2024, 5, 6), QTime(7, 8));
    a.write(QStringLiteral("one.txt"), "one", past);
    a.write(QStringLiteral("sub/two.txt"), "two", past);
    a.run();
    ASSERT_TRUE(a.settings().Save());
    const QString config = a.settings().filename();
    a.run();
    ASSERT_TRUE(a.settings().Save());
    const auto configBefore = identity(config);
    const QByteArray configBytes = root.read(QDir(root.path()).relativeFilePath(config));

    QThread::msleep(20);
    a.run();
    ASSERT_TRUE(a.settings().Save());
    EXPECT_EQ(identity(config), configBefore);
    EXPECT_TRUE(a.recorder.errors.isEmpty());

    // A new file: its item and state go into the configuration.
    a.write(QStringLiteral("three.txt"), "three", past);
    a.run();
    ASSERT_TRUE(a.settings().Save());
    EXPECT_NE(root.read(QDir(root.path()).relativeFilePath(config)), configBytes);
    EXPECT_NE(identity(config), configBefore);
}

} // namespace
