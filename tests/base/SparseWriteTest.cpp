#include "base/SparseWrite.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1 << 20;

// A file of `size` bytes holding `data` at each of `at`, holes (where the file system keeps them) between.
QString writeFile(const TempDir& dir, const QString& name, qint64 size, const QList<qint64>& at)
{
    const QString path = dir.file(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray data(70000, 'x');
    for (qint64 offset : at)
        EXPECT_EQ(::pwrite(fd, data.constData(), size_t(data.size()), off_t(offset)), data.size());
    EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
    return path;
}

// What a copy through a descriptor writer gives; false where the copy failed.
bool copyThroughDescriptor(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    struct stat st;
    QString failure = ::fstat(in, &st) == 0 ? QString() : QStringLiteral("fstat");
    SparseWrite::DescriptorWriter writer(out);
    QByteArray buffer(kMiB, Qt::Uninitialized);
    if (failure.isEmpty())
        failure = SparseWrite::ReadBlocks(
            in,
            st.st_size,
            buffer,
            [&writer](const char* data, qint64 n) { return writer.write(data, n); },
            [&writer](qint64 n) { return writer.skip(n); },
            SparseWrite::MayHaveHoles(st));
    if (failure.isEmpty())
        failure = writer.finish();
    ::close(in);
    ::close(out);
    EXPECT_EQ(failure, QString());
    return failure.isEmpty();
}

// A copy written through a descriptor has the source's bytes and size, wherever its data and holes lie: a
// trailing hole too, which no write reaches.
TEST(SparseWrite, DescriptorCopyKeepsBytesAndSize)
{
    struct Case
    {
        const char* name;
        qint64 size;
        QList<qint64> data;
    };
    const Case cases[] = {
        {"dense", 70000, {0}},
        {"empty", 0, {}},
        {"hole at the end", 8 * kMiB, {0}},
        {"hole at the start", 8 * kMiB, {8 * kMiB - 70000}},
        {"holes around data", 8 * kMiB, {3 * kMiB}},
        {"only a hole", 4 * kMiB, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const QString source = writeFile(dir, name, c.size, c.data);
        const QString copy = dir.file(name + QStringLiteral(".copy"));
        ASSERT_TRUE(copyThroughDescriptor(source, copy));
        EXPECT_EQ(QFileInfo(copy).size(), c.size);
        EXPECT_TRUE(dir.read(name + QStringLiteral(".copy")) == dir.read(name));
    }
}

// A file whose blocks cover its size is read as data without asking for holes; one with holes is not.
TEST(SparseWrite, OnlyAFileWithFewerBlocksThanBytesMayHaveHoles)
{
    TempDir dir;
    struct stat dense;
    ASSERT_EQ(::stat(QFile::encodeName(writeFile(dir, QStringLiteral("dense"), 70000, {0})).constData(), &dense), 0);
    EXPECT_FALSE(SparseWrite::MayHaveHoles(dense));
    struct stat sparse;
    ASSERT_EQ(::stat(QFile::encodeName(writeFile(dir, QStringLiteral("sparse"), 8 * kMiB, {0})).constData(), &sparse),
              0);
    if (qint64(sparse.st_blocks) * 512 >= sparse.st_size)
        GTEST_SKIP() << "the file system here keeps no holes";
    EXPECT_TRUE(SparseWrite::MayHaveHoles(sparse));
}

} // namespace
