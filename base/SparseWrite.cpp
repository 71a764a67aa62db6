/*
 * Copies file contents while leaving long runs of zeros unwritten. ReadBlocks walks the source in
 * file order and hands out data and holes through two callbacks; the writing side, either the
 * QFileDevice functions or DescriptorWriter, writes data and moves its position over zeros. Moving
 * the position alone does not lengthen a file, so Finish or finish must come last. Skipped ranges
 * keep whatever the target held there, so the target has to start out empty.
 */
#include "base/SparseWrite.h"

#include "base/StdModulFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace SparseWrite {

namespace {

// Smaller runs of zeros are written: a hole holds whole blocks of the file system only.
constexpr qint64 HoleFrom = 4096;

bool allZero(const char* data, qint64 size)
{
    // Compares the block with itself shifted by one byte: if the first byte is zero and each byte
    // equals the next, all are zero. For one byte memcmp compares nothing and gives 0.
    return size > 0 && data[0] == 0 && std::memcmp(data, data + 1, size_t(size - 1)) == 0;
}

} // namespace

Stretch DataFrom(int fd, qint64 from, qint64 size)
{
    if (from >= size)
        return {size, size};
    const off_t data = ::lseek(fd, off_t(from), SEEK_DATA);
    // ENXIO means that no data follows `from`, so the rest is a hole. Any other error, such as a
    // file system without SEEK_DATA, makes the rest count as data. The seeks move the descriptor's
    // offset, which ReadBlocks does not depend on because it uses pread.
    if (data < 0)
        return errno == ENXIO ? Stretch{size, size} : Stretch{from, size};
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    const qint64 end = hole < 0 ? size : std::min<qint64>(hole, size);
    return {std::min<qint64>(data, size), end};
}

QString ReadBlocks(int fd,
                   qint64 size,
                   QByteArray& buffer,
                   const std::function<QString(const char* data, qint64 size)>& block,
                   const std::function<QString(qint64 size)>& hole,
                   bool mayHaveHoles)
{
    // With size 1 MiB and data only from 64 to 128 KiB, hole gets 65536, block gets the data, then
    // hole gets 917504, and reading goes on at 1 MiB until pread returns 0. The buffer must not be
    // empty, since a read of 0 bytes counts as the end.
    qint64 at = 0;
    for (;;) {
        // Past the size the copy began with, the rest is read to its end.
        qint64 end = std::numeric_limits<qint64>::max();
        if (at < size) {
            const Stretch data = mayHaveHoles ? DataFrom(fd, at, size) : Stretch{at, size};
            if (data.start > at) {
                const QString error = hole(data.start - at);
                if (!error.isEmpty())
                    return error;
                at = data.start;
            }
            if (at < size)
                end = data.end;
        }
        while (at < end) {
            const ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), end - at)), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return qt_error_string(errno);
            if (n == 0)
                return QString();
            const QString error = block(buffer.constData(), n);
            if (!error.isEmpty())
                return error;
            at += n;
        }
    }
}

QString Write(QFileDevice& file, const char* data, qint64 size)
{
    // Only a block of zeros throughout is skipped; one other byte in it and the whole block is
    // written.
    if (size >= HoleFrom && allZero(data, size))
        return Skip(file, size);
    return StdModul::WriteAll(file, data, size);
}

QString Skip(QFileDevice& file, qint64 size)
{
    return size <= 0 || file.seek(file.pos() + size) ? QString() : file.errorString();
}

QString Finish(QFileDevice& file)
{
    // After 8192 bytes of data and 4096 skipped, the position is 12288 and the size 8192, so the
    // file grows to 12288. It is never shortened here.
    if (file.pos() > file.size() && !file.resize(file.pos()))
        return file.errorString();
    return QString();
}

bool MayHaveHoles(const struct stat& st)
{
    // st_blocks counts units of 512 bytes whatever the file system's block size. A file of 1000000
    // bytes with 1960 units covers 1003520 bytes, so the answer is false.
    return qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

QString DescriptorWriter::write(const char* data, qint64 size)
{
    if (size >= HoleFrom && allZero(data, size))
        return skip(size);
    m_endsInHole = false;
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // tried forever.
        if (n <= 0)
            return qt_error_string(n < 0 ? errno : ENOSPC);
        done += n;
    }
    return QString();
}

QString DescriptorWriter::skip(qint64 size)
{
    if (size <= 0)
        return QString();
    if (::lseek(m_fd, off_t(size), SEEK_CUR) < 0)
        return qt_error_string(errno);
    m_endsInHole = true;
    return QString();
}

QString DescriptorWriter::finish()
{
    // When data came last, the file already reaches the position, and the system calls below are
    // spared.
    if (!m_endsInHole)
        return QString();
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    struct stat st;
    if (end < 0 || ::fstat(m_fd, &st) != 0)
        return qt_error_string(errno);
    if (end > st.st_size && ::ftruncate(m_fd, end) != 0)
        return qt_error_string(errno);
    return QString();
}

} // namespace SparseWrite
