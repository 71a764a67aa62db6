// A file written in the second a run looks at it: the run keeps the file's nanosecond date instead of waiting
// that second out, and a later write within that second at the same size still travels.
#include "RunComputer.h"

#include "platform/FileSystem.h"
#include "transport/WrittenSecond.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

void startOfSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(2);
}

// Until the second `second` lies well behind the clock, so that no look at a file of that date waits.
void pastSecond(qint64 second)
{
    while (QDateTime::currentMSecsSinceEpoch() < (second + 2) * 1000 + 200)
        QThread::msleep(10);
}

void setDate(const QString& path, qint64 second, qint64 ns)
{
    const struct timespec times[2] = {{second, ns}, {second, ns}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class SubSecondDates : public testing::Test
{
protected:
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    QStringList uploadsOf(RunComputer& computer) const
    {
        return computer.recorder.events.filter(QStringLiteral("ListStartAction(")).filter(QStringLiteral("note.txt"));
    }

    // Version 1 written and looked at by a run within its second; then version 2, of the same size, dated in
    // that same second (as a write right after the look would be) but at another nanosecond.
    FileSystem::Status lookWithinSecondThenWriteAgain()
    {
        startOfSecond();
        a.write(QStringLiteral("note.txt"), "version 1");
        const quint64 waits = WrittenStepWaits();
        a.run();
        EXPECT_EQ(WrittenStepWaits(), waits);
        EXPECT_TRUE(QFile::exists(dates)) << "the look did not fall within the second of the date";
        const FileSystem::Status looked = FileSystem::status(note);
        a.write(QStringLiteral("note.txt"), "version 2");
        setDate(note, looked.modified, looked.modifiedNs == 123456789 ? 987654321 : 123456789);
        pastSecond(looked.modified + 1);
        return looked;
    }

    TempDir root;
    const QString exchange = made(root.file(QStringLiteral("exchange/")));
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};
    const QString note = a.path(QStringLiteral("note.txt"));
    const QString dates = root.file(QStringLiteral("a/a.dates"));
};

TEST_F(SubSecondDates, AWriteWithinTheSecondOfTheLookTravelsWithoutAWaitAndOnlyOnce)
{
    const FileSystem::Status looked = lookWithinSecondThenWriteAgain();

    a.recorder.clear();
    const quint64 waits = WrittenStepWaits();
    a.run();
    EXPECT_EQ(WrittenStepWaits(), waits);
    EXPECT_EQ(uploadsOf(a).size(), 1) << a.recorder.events.join(QLatin1Char('\n')).toStdString();
    // The other computers know the file by date and size: it travels with the next second as its date.
    EXPECT_EQ(FileSystem::status(note).modified, looked.modified + 1);
    b.run();
    EXPECT_EQ(b.read(QStringLiteral("note.txt")), QByteArray("version 2"));
    EXPECT_EQ(b.modified(QStringLiteral("note.txt")).toSecsSinceEpoch(), looked.modified + 1);

    // Nothing is left to do on either side, and nothing is kept any longer.
    a.recorder.clear();
    b.recorder.clear();
    a.run();
    b.run();
    EXPECT_TRUE(uploadsOf(a).isEmpty()) << a.recorder.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(uploadsOf(b).isEmpty()) << b.recorder.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(dates));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.errors.join(QLatin1Char('\n')).toStdString();
}

// Where nothing finer than the second can be kept, the run waits that second out as before: a date of whole
// seconds (a file system that keeps no more), or a record that cannot be written.
TEST_F(SubSecondDates, TheRunWaitsWhereNothingFinerCanBeKept)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        quint64 waits;
    };
    const Case cases[] = {
        {"nanoseconds kept", [] {}, 0},
        {"a date of whole seconds", [this] { setDate(note, FileSystem::status(note).modified, 0); }, 1},
        {"the record cannot be written", [this] { QFile::link(root.file(QStringLiteral("gone/a.dates")), dates); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOfSecond();
        a.write(QStringLiteral("note.txt"), QByteArray("written ") + c.what);
        c.prepare();
        const quint64 waits = WrittenStepWaits();
        a.run();
        EXPECT_EQ(WrittenStepWaits() - waits, c.waits);
        b.run();
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), QByteArray("written ") + c.what);
        if (QFileInfo(dates).isSymLink())
            QFile::remove(dates);
    }
}

// A damaged or deleted record never hides a write: what it may have held counts as changed (one needless
// upload at worst), and the run after finds nothing to do. A line cut short by a run that died is no damage.
TEST_F(SubSecondDates, ADamagedOrDeletedRecordHidesNoWrite)
{
    const auto edited = [](const std::function<void(QByteArray&)>& edit) {
        return [edit](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            edit(bytes);
            file.resize(0);
            file.write(bytes);
        };
    };
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> damage;
    };
    const Case cases[] = {
        {"an entry damaged", edited([](QByteArray& bytes) { bytes[bytes.lastIndexOf('\t') - 1] ^= 1; })},
        {"the first line damaged", edited([](QByteArray& bytes) { bytes[10] ^= 1; })},
        {"a last line cut short", edited([](QByteArray& bytes) { bytes += "0123abcd\t17"; })},
        {"the record deleted", [](const QString& path) { QFile::remove(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lookWithinSecondThenWriteAgain();
        c.damage(dates);

        a.recorder.clear();
        a.run();
        EXPECT_EQ(uploadsOf(a).size(), 1) << a.recorder.events.join(QLatin1Char('\n')).toStdString();
        b.run();
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), QByteArray("version 2"));
        a.recorder.clear();
        a.run();
        EXPECT_TRUE(uploadsOf(a).isEmpty()) << a.recorder.events.join(QLatin1Char('\n')).toStdString();
        // The record is whole again: nothing is kept once the runs have confirmed the file.
        EXPECT_FALSE(QFile::exists(dates));
        QFile::remove(dates);
        a.write(QStringLiteral("note.txt"), "version 0");
        a.run();
        b.run();
    }
}

} // namespace
