// A run with nothing to do leaves the configuration file and the copy of the index alone; a run that changed
// something writes them.
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What tells a file rewritten (replaced by a rename) from one left alone.
QPair<quint64, QDateTime> identity(const QString& path)
{
    const QFileInfo info(path);
    return {info.exists() ? info.metadataChangeTime().toMSecsSinceEpoch() : 0, info.lastModified()};
}

ino_t inode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// One computer with its exchange folder; its files carry a date long past.
class NothingRewritten : public testing::Test
{
protected:
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    TempDir root;
    const QString exchange = made(root.file(QStringLiteral("exchange/")));
    const QDateTime past{QDate(2024, 5, 6), QTime(7, 8)};
    RunComputer a{root, QStringLiteral("a"), exchange};
};

TEST_F(NothingRewritten, ARunWithNothingToDoLeavesTheConfigurationAlone)
{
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

TEST_F(NothingRewritten, TheCopyOfTheIndexIsWrittenOnlyWhenTheIndexChanged)
{
    a.write(QStringLiteral("one.txt"), "one", past);
    a.run();
    a.run();
    const QString copy = a.settings().BackupDatFile1();
    const auto readFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray index = readFile(exchange + QStringLiteral("index.dat"));
    ASSERT_FALSE(index.isEmpty());
    EXPECT_EQ(readFile(copy), index);
    const auto copyBefore = identity(copy);

    QThread::msleep(20);
    a.run();
    EXPECT_EQ(identity(copy), copyBefore);
    EXPECT_TRUE(a.recorder.errors.isEmpty());

    // The run after a change loads the new index: its copy follows.
    a.write(QStringLiteral("two.txt"), "two", past);
    a.run();
    ASSERT_NE(readFile(exchange + QStringLiteral("index.dat")), index);
    // The copy the save made is the index the next run loads: that run takes it over instead of writing it again.
    const QString savedCopy = a.settings().BackupDatFile2();
    ASSERT_EQ(readFile(savedCopy), readFile(exchange + QStringLiteral("index.dat")));
    const ino_t savedFile = inode(savedCopy);
    // Held by a second name, its number cannot pass to a file written anew.
    ASSERT_EQ(::link(QFile::encodeName(savedCopy).constData(),
                     QFile::encodeName(root.file(QStringLiteral("held.dat"))).constData()),
              0);
    a.run();
    EXPECT_EQ(readFile(copy), readFile(exchange + QStringLiteral("index.dat")));
    EXPECT_EQ(inode(copy), savedFile);
    EXPECT_FALSE(QFileInfo::exists(savedCopy));

    // A run that cannot reach the exchange folder leaves no copy of an earlier run's index.
    ASSERT_TRUE(QDir().rename(exchange, root.file(QStringLiteral("moved"))));
    QFile blocker(root.file(QStringLiteral("exchange")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    a.run();
    EXPECT_FALSE(a.recorder.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

} // namespace
