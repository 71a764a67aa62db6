#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

#include <sys/stat.h>

// Copies of files whose long runs of zeros stay holes, as they often are in the source (disk images,
// preallocated videos): a copy of a sparse file of gigabytes then costs neither the disk space nor the time
// of reading and writing all its zeros.
namespace SparseWrite {

// A stretch [start, end) of a file's bytes.
struct Stretch
{
    qint64 start = 0;
    qint64 end = 0;
};

// The next stretch of the open file at or after `from` that holds data (the rest reads as zeros); start is
// `size` when none is left. A file system that tells no holes gives the whole rest.
Stretch DataFrom(int fd, qint64 from, qint64 size);

// Reads the open file (`size` bytes at the start of the copy, and whatever it grew by since) in blocks of
// the buffer's size: `block` gets the bytes read, `hole` the length of each stretch the file system keeps as
// a hole, without reading it. Stops at the first failure either returns; "" or the failure.
// With mayHaveHoles false nothing is asked of the file system: the file is read as data.
QString ReadBlocks(int fd,
                   qint64 size,
                   QByteArray& buffer,
                   const std::function<QString(const char* data, qint64 size)>& block,
                   const std::function<QString(qint64 size)>& hole,
                   bool mayHaveHoles = true);
// False for a file whose blocks cover its size: it has no hole to look for.
bool MayHaveHoles(const struct stat& st);

// Writes the block at the file's position, or moves past it when it is all zeros and large enough to hold
// a hole; "" or the failure.
QString Write(QFileDevice& file, const char* data, qint64 size);
// Moves the file's position past a stretch of zeros.
QString Skip(QFileDevice& file, qint64 size);
// Ends the copy: a file whose last blocks were skipped gets its full size. "" or the failure.
QString Finish(QFileDevice& file);

// Write, Skip and Finish for a file open under a descriptor, at its position: a copy of a file without holes
// asks the system for nothing but its writes.
class DescriptorWriter
{
public:
    explicit DescriptorWriter(int fd)
        : m_fd(fd)
    {}
    QString write(const char* data, qint64 size);
    QString skip(qint64 size);
    QString finish();

private:
    int m_fd;
    bool m_endsInHole = false;
};

} // namespace SparseWrite
