// The names of data files in an exchange folder, told with two computers and deletions travelling both
// ways: every version of a file has a data file of its own, expiry never deletes one that the live index or
// a kept version still names, and no record takes a data file name another record has.
#include "RunComputer.h"

#include "base/StdModul.h"
#include "base/TextFile.h"
#include "support/IndexText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

// Two computers on an exchange folder on a path.
struct DataFileNames : ::testing::Test
{
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};

    void SetUp() override { QDir().mkpath(exchange); }

    QByteArray exchangeBytes(const QString& name) const
    {
        QFile in(exchange + name);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    // The DataFile of the record of a file in an index document of the exchange folder.
    QString dataFileOf(const QString& document, const QString& file) const
    {
        QString text;
        TextFile::read(exchange + document, text);
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (StdModul::GetPropertyValue(line, QStringLiteral("Text")).endsWith(file))
                return StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
        }
        return QString();
    }
};

// Both computers keep versions under the pattern an older configuration with "Flags=path version" and no
// FilePattern loads with.
struct VersionsByPath : DataFileNames
{
    void SetUp() override
    {
        DataFileNames::SetUp();
        for (RunComputer* c : {&a, &b}) {
            c->settings().flags = QStringLiteral("path version");
            c->settings().FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
        }
        for (int version = 1; version <= 3; ++version) {
            a.write(QStringLiteral("docs/report.txt"),
                    QByteArray("version ") + QByteArray::number(version),
                    kMonday.addDays(version));
            a.run(kDeleteBothWays);
            ASSERT_FALSE(reportedFailure(a)) << eventsOf(a);
        }
    }
};

} // namespace

// Each version's record names a data file of its own that holds that version's bytes; expiry down to one
// version keeps the live one, and both computers keep the file.
TEST_F(VersionsByPath, EveryVersionHasItsOwnDataFileAndExpiryKeepsTheLiveOne)
{
    const QString first = dataFileOf(QStringLiteral("index.dat.00001"), QStringLiteral("report.txt"));
    const QString second = dataFileOf(QStringLiteral("index.dat.00002"), QStringLiteral("report.txt"));
    const QString live = dataFileOf(QStringLiteral("index.dat"), QStringLiteral("report.txt"));
    EXPECT_EQ(QStringList({first, second, live}).removeDuplicates(), 0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("docs/report_{"))) << first.toStdString();
    EXPECT_EQ(exchangeBytes(first), QByteArray("version 1"));
    EXPECT_EQ(exchangeBytes(second), QByteArray("version 2"));
    EXPECT_EQ(exchangeBytes(live), QByteArray("version 3"));

    a.settings().BackupCycles = 1;
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(QFileInfo::exists(exchange + first));
    EXPECT_FALSE(QFileInfo::exists(exchange + second));
    EXPECT_EQ(exchangeBytes(live), QByteArray("version 3"));

    b.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("docs/report.txt")), QByteArray("version 3"));
    a.run(kDeleteBothWays);
    EXPECT_EQ(a.read(QStringLiteral("docs/report.txt")), QByteArray("version 3")) << eventsOf(a);
}

// A history written before versions had names of their own: all three records name one data file, which
// holds the newest bytes. Expiry deletes none of it while the live index names it, and the file stays on
// both computers.
TEST_F(VersionsByPath, ExpiryKeepsADataFileTheLiveIndexStillNames)
{
    const QString shared = QStringLiteral("docs/report.txt");
    const QString live = dataFileOf(QStringLiteral("index.dat"), QStringLiteral("report.txt"));
    if (live != shared) {
        ASSERT_TRUE(QFile::rename(exchange + live, exchange + shared));
    }
    for (const char* document : {"index.dat", "index.dat.00001", "index.dat.00002"}) {
        const QString name = QLatin1String(document);
        const QString own = dataFileOf(name, QStringLiteral("report.txt"));
        QString text;
        ASSERT_TRUE(TextFile::read(exchange + name, text));
        text.replace(QStringLiteral("DataFile=") + own, QStringLiteral("DataFile=") + shared);
        ASSERT_TRUE(TextFile::write(exchange + name, withoutSum(text)));
        if (own != live && own != shared)
            QFile::remove(exchange + own);
    }

    a.settings().BackupCycles = 1;
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("index.dat.00001"))) << eventsOf(a);
    EXPECT_EQ(exchangeBytes(shared), QByteArray("version 3")) << eventsOf(a);

    b.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("docs/report.txt")), QByteArray("version 3"));
    a.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    EXPECT_EQ(a.read(QStringLiteral("docs/report.txt")), QByteArray("version 3"));
}

// Two files whose pattern gives one name ([FILE][EXT] with x/notes.txt and y/notes.txt): the second is
// refused and named, the other computer gets each text only where it belongs, and no run deletes the
// refused file.
TEST_F(DataFileNames, ASecondRecordNeverTakesADataFileNameAnotherHas)
{
    for (RunComputer* c : {&a, &b})
        c->settings().FilePattern = QStringLiteral("[FILE][EXT]");
    a.write(QStringLiteral("x/notes.txt"), "I am x", kMonday);
    a.write(QStringLiteral("y/notes.txt"), "I am y", kMonday);
    a.run(kDeleteBothWays);
    EXPECT_TRUE(reportedFailure(a)) << eventsOf(a);
    const QStringList refused =
        a.recorder.events.filter(QStringLiteral("ListEndAction(nicht hochgeladen: die Datendatei notes.txt"));
    ASSERT_EQ(refused.size(), 1) << eventsOf(a);
    EXPECT_TRUE(refused.first().contains(QStringLiteral("x/notes.txt"))) << refused.first().toStdString();
    EXPECT_TRUE(refused.first().contains(QStringLiteral("FilePattern"))) << refused.first().toStdString();
    EXPECT_EQ(exchangeBytes(QStringLiteral("notes.txt")), QByteArray("I am x"));

    b.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(b)) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("x/notes.txt")), QByteArray("I am x"));
    EXPECT_FALSE(b.exists(QStringLiteral("y/notes.txt")));

    for (RunComputer* c : {&a, &b, &a})
        c->run(kDeleteBothWays);
    EXPECT_EQ(a.read(QStringLiteral("x/notes.txt")), QByteArray("I am x"));
    EXPECT_EQ(a.read(QStringLiteral("y/notes.txt")), QByteArray("I am y"));
    EXPECT_EQ(b.read(QStringLiteral("x/notes.txt")), QByteArray("I am x"));
    EXPECT_EQ(exchangeBytes(QStringLiteral("notes.txt")), QByteArray("I am x"));

    // With names of their own both travel.
    for (RunComputer* c : {&a, &b})
        c->settings().FilePattern = QStringLiteral("[ID][EXT]");
    a.run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
    b.run(kDeleteBothWays);
    EXPECT_EQ(b.read(QStringLiteral("y/notes.txt")), QByteArray("I am y"));
    EXPECT_EQ(b.read(QStringLiteral("x/notes.txt")), QByteArray("I am x"));
}

// Names that differ only in case are one data file on the folders that ignore case: a second file whose
// pattern gives such a name is refused and named with the file that has it, whether that file's record came
// in this run or with the index, and the data file keeps the first one's bytes.
TEST_F(DataFileNames, ANameInAnotherCaseIsTheSameDataFile)
{
    a.settings().FilePattern = QStringLiteral("[FILE][EXT]");
    a.write(QStringLiteral("x/Notes.txt"), "I am x", kMonday);
    a.write(QStringLiteral("y/NOTES.txt"), "I am y", kMonday);
    a.run(kDeleteBothWays);
    QStringList refused = a.recorder.events.filter(QStringLiteral("ListEndAction(nicht hochgeladen: die Datendatei "));
    ASSERT_EQ(refused.size(), 1) << eventsOf(a);
    EXPECT_TRUE(refused.first().contains(QStringLiteral("NOTES.txt gehört schon zu ")) &&
                refused.first().contains(QStringLiteral("x/Notes.txt")))
        << refused.first().toStdString();
    EXPECT_EQ(exchangeBytes(QStringLiteral("Notes.txt")), QByteArray("I am x"));

    // The next run finds the first one's record in the index.
    a.recorder.clear();
    a.write(QStringLiteral("z/notes.TXT"), "I am z", kMonday);
    a.run(kDeleteBothWays);
    refused = a.recorder.events.filter(QStringLiteral("ListEndAction(nicht hochgeladen: die Datendatei "));
    EXPECT_EQ(refused.size(), 2) << eventsOf(a);
    EXPECT_EQ(refused.filter(QStringLiteral("notes.TXT gehört schon zu ")).size(), 1) << eventsOf(a);
    for (const QString& row : refused)
        EXPECT_TRUE(row.contains(QStringLiteral("x/Notes.txt"))) << row.toStdString();
    EXPECT_EQ(exchangeBytes(QStringLiteral("Notes.txt")), QByteArray("I am x"));
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("notes.TXT")));
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("NOTES.txt")));
}
