#include "base/StdLog.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class StdLogTest : public ::testing::Test
{
protected:
    void TearDown() override { StdLog::OpenLog(QString(), 0); }

    // The lines of the log with their date and time stamp checked and cut off; "" entries stand for the
    // separator's empty line, "-" lines stay as they are.
    QStringList bodies(const QString& relative) const
    {
        const QByteArray bytes = dir.read(relative);
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
        QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast();
        static const QRegularExpression stamp(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  )"));
        QStringList result;
        for (const QString& line : lines) {
            if (line.isEmpty() || line == QString(60, QLatin1Char('-'))) {
                result << line;
                continue;
            }
            const auto match = stamp.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            result << line.mid(match.capturedLength());
        }
        return result;
    }

    TempDir dir;
};

const QString separator(60, QLatin1Char('-'));

} // namespace

TEST_F(StdLogTest, NewFileInMissingFolderGetsNoSeparator)
{
    const QString path = dir.file("a/b/run.log");
    StdLog::OpenLog(path, 2);
    EXPECT_TRUE(QFile::exists(dir.file("a/b")));
    EXPECT_FALSE(QFile::exists(path)); // created by the first line
    StdLog::WriteLog(QStringLiteral("first"));
    EXPECT_EQ(bodies("a/b/run.log"), QStringList{QStringLiteral("first")});
    EXPECT_EQ(StdLog::LogPath(), path);
    EXPECT_EQ(StdLog::LogLevel(), 2);
}

TEST_F(StdLogTest, EachOpeningOfAnExistingFileAppendsASeparator)
{
    const QString path = dir.write("run.log", "old\r\n");
    StdLog::OpenLog(path, 0);
    StdLog::OpenLog(path, 0);
    EXPECT_EQ(dir.read("run.log"), "old\r\n\r\n" + separator.toLatin1() + "\r\n\r\n" + separator.toLatin1() + "\r\n");
}

TEST_F(StdLogTest, ALogThatOthersCouldReadBecomesTheOwnersAlone)
{
    const QString path = dir.write("run.log", "old\r\n");
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(path, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    StdLog::OpenLog(path, 0);
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);

    // A new one is the owner's from its first line.
    StdLog::OpenLog(dir.file("new.log"), 0);
    StdLog::WriteLog(QStringLiteral("first"));
    EXPECT_EQ(QFile::permissions(dir.file("new.log")) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
}

TEST_F(StdLogTest, LineLayoutByLevelAndKind)
{
    struct Case
    {
        QString text;
        qint16 level;
        qint16 kind;
        QStringList lines;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), 0, 0, {QStringLiteral("plain")}},
        {QStringLiteral("\r\n"), 0, 0, {QString()}},
        {QStringLiteral("warn"), 1, 1, {QStringLiteral("   WARNING: warn")}},
        {QStringLiteral("one\ntwo"), 1, 2, {QStringLiteral("   ERROR: one"), QStringLiteral("   ERROR: two")}},
        {QStringLiteral("a\r\n\r\nb\n"),
         2,
         0,
         {QStringLiteral("      a"), QStringLiteral("      "), QStringLiteral("      b")}},
        {QStringLiteral("odd kind"), 0, 7, {QStringLiteral("odd kind")}},
        {QStringLiteral("cr\r\r\n"), 0, 0, {QStringLiteral("cr\r")}}, // only one CR is removed
        {QStringLiteral("deep"), 3, 0, {QStringLiteral("         deep")}},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.file("run.log"));
        StdLog::OpenLog(dir.file("run.log"), 99);
        StdLog::WriteLog(c.text, c.level, c.kind);
        EXPECT_EQ(bodies("run.log"), c.lines) << c.text.toStdString();
    }
}

TEST_F(StdLogTest, LevelDecidesWhatIsWritten)
{
    struct Case
    {
        qint16 logLevel;
        qint16 lineLevel;
        bool written;
    };
    const Case cases[] = {{2, 3, false}, {99, 3, true}, {2, 2, true}, {0, 0, true}, {-1, 0, false}};
    for (const auto& c : cases) {
        QFile::remove(dir.file("run.log"));
        StdLog::OpenLog(dir.file("run.log"), c.logLevel);
        StdLog::WriteLog(QStringLiteral("x"), c.lineLevel);
        EXPECT_EQ(QFile::exists(dir.file("run.log")), c.written) << c.logLevel << " " << c.lineLevel;
    }
}

TEST_F(StdLogTest, NothingWrittenForEmptyTextOrWithoutLog)
{
    StdLog::OpenLog(dir.file("run.log"), 3);
    StdLog::WriteLog(QString());
    EXPECT_FALSE(QFile::exists(dir.file("run.log")));
    StdLog::OpenLog(QString(), 3);
    StdLog::WriteLog(QStringLiteral("lost"));
    EXPECT_TRUE(dir.read("run.log").isEmpty());
}

TEST_F(StdLogTest, ReadOnlyFileSwitchesLoggingOffAndStaysUnchanged)
{
    const QString path = dir.write("run.log", "kept\r\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    StdLog::OpenLog(path, 2);
    EXPECT_EQ(StdLog::LogPath(), QString());
    StdLog::WriteLog(QStringLiteral("lost"));
    EXPECT_EQ(dir.read("run.log"), "kept\r\n");
}

TEST_F(StdLogTest, FileMadeReadOnlyAfterOpeningLosesLinesSilently)
{
    const QString path = dir.file("run.log");
    StdLog::OpenLog(path, 2);
    StdLog::WriteLog(QStringLiteral("one"));
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    StdLog::WriteLog(QStringLiteral("two"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    StdLog::WriteLog(QStringLiteral("three"));
    EXPECT_EQ(bodies("run.log"), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
}

TEST_F(StdLogTest, TextOutsideTheCodePageIsKept)
{
    StdLog::OpenLog(dir.file("run.log"), 0);
    StdLog::WriteLog(QStringLiteral(u"Müller"));
    EXPECT_TRUE(dir.read("run.log").endsWith("  M\xfcller\r\n"));
    StdLog::WriteLog(QStringLiteral(u"Łódź"));
    EXPECT_TRUE(dir.read("run.log").endsWith(QStringLiteral(u"  Łódź\r\n").toUtf8()));
}
