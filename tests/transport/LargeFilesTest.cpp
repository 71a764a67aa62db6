// Files of 2 GiB, 4 GiB and more travel byte for byte and are recorded with their whole size. They are sparse
// here (a few stretches of data around the 2 GiB and 4 GiB marks, holes between), so the test needs little
// disk; it skips where the file system keeps no holes.
#include "RunComputer.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr qint64 GiB = qint64(1) << 30;

// Bytes written at these places of each file (each cut short at its end): its name at the start, marks across
// 2 GiB and 4 GiB, and its last bytes.
QList<qint64> marksOf(qint64 size)
{
    return {0, 2 * GiB - 5, 4 * GiB - 5, size - 16};
}

QByteArray markAt(const QString& name, qint64 at)
{
    return (name + QLatin1Char('@') + QString::number(at)).toUtf8();
}

// A sparse file of that size with its marks; false where the file system cannot hold it sparse.
bool writeSparse(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        return false;
    for (const qint64 at : marksOf(size)) {
        if (at < 0 || at >= size)
            continue;
        const QByteArray mark = markAt(QFileInfo(path).fileName(), at).left(size - at);
        if (!file.seek(at) || file.write(mark) != mark.size())
            return false;
    }
    file.close();
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && qint64(st.st_blocks) * 512 < 64 * 1024 * 1024;
}

// The stretches of a file that hold data, as the file system tells them.
QList<QPair<qint64, qint64>> dataOf(int fd, qint64 size)
{
    QList<QPair<qint64, qint64>> stretches;
    for (qint64 at = 0; at < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        const qint64 end = hole < 0 ? size : std::min<qint64>(hole, size);
        stretches.append({data, end});
        at = end;
    }
    return stretches;
}

// Both files have the same size and bytes: the stretches either holds data are compared, the rest are holes
// on both sides and read as zeros.
::testing::AssertionResult sameBytes(const QString& expected, const QString& actual)
{
    QFile a(expected);
    QFile b(actual);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot open " << actual.toStdString();
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << actual.toStdString() << ": " << b.size() << " bytes, not " << a.size();
    QList<QPair<qint64, qint64>> stretches = dataOf(a.handle(), a.size()) + dataOf(b.handle(), b.size());
    if (stretches.size() > 10000)
        return ::testing::AssertionFailure() << actual.toStdString() << " is no longer sparse";
    for (const auto& [start, end] : stretches) {
        for (qint64 at = start; at < end; at += 1 << 20) {
            const qint64 n = std::min<qint64>(1 << 20, end - at);
            a.seek(at);
            b.seek(at);
            if (a.read(n) != b.read(n))
                return ::testing::AssertionFailure() << actual.toStdString() << " differs at " << at;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Sizes
{
    const char* name;
    qint64 size;
};

const Sizes kSizes[] = {
    {"2.5 GB.img", 2500000000},
    {"4 GiB.img", 4 * GiB},
    {"4 GiB + 100 B.img", 4 * GiB + 100},
    {"5 GiB.img", 5 * GiB},
};

class LargeFiles : public ::testing::TestWithParam<bool>
{
};

// Plain data files carry every size; packed and encrypted ones (each byte goes through the packer) the one
// just past 4 GiB, which needs the archive's 64-bit records.
TEST_P(LargeFiles, SparseFilesOf4GiBAndMoreArriveByteForByte)
{
    const bool packed = GetParam();
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);
    if (packed) {
        for (RunComputer* c : {&a, &b}) {
            c->settings().flags = QStringLiteral("zip encrypt");
            c->settings().EncryptExtension = QStringLiteral(".bf");
            c->settings().SavedKey = QStringLiteral("Schlüssel für alle");
        }
    }
    QList<Sizes> sizes;
    for (const Sizes& s : kSizes) {
        if (!packed || s.size == 4 * GiB + 100)
            sizes << s;
    }
    for (const Sizes& s : sizes) {
        if (!writeSparse(a.path(QString::fromUtf8(s.name)), s.size))
            GTEST_SKIP() << "the file system here holds no sparse file of " << s.size << " bytes";
    }

    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(reportedFailure(a));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(reportedFailure(b));

    // The index records each whole size.
    QFile index(exchange + QStringLiteral("index.dat"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray records = index.readAll();
    for (const Sizes& s : sizes) {
        EXPECT_TRUE(records.contains(QByteArray("|DataSize=").append(QByteArray::number(s.size)))) << s.name;
        EXPECT_TRUE(sameBytes(a.path(QString::fromUtf8(s.name)), b.path(QString::fromUtf8(s.name)))) << s.name;
    }

    // Both in step: nothing moves again.
    a.run(kDeleteBothWays);
    EXPECT_TRUE(a.recorder.events.filter(QStringLiteral("ListStartAction(")).isEmpty())
        << a.recorder.events.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked,
                         LargeFiles,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ZipAndKey") : std::string("Plain");
                         });

} // namespace
