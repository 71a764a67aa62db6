#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// A file written in a folder's file system without a name: nobody sees it, and it goes with its descriptor,
// until it is given a name once complete. A content written ahead of its turn on a worker thus leaves nothing
// behind when the run drops it, ends or is killed.
class UnnamedFile
{
public:
    ~UnnamedFile();
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;

    // The bytes in a new unnamed file on the file system of `folder`; null when that file system makes no
    // unnamed files or a write fails (nothing is then left).
    static std::unique_ptr<UnnamedFile> write(const QString& folder, QByteArrayView bytes);
    // A new empty file in `folder`, open for reading and writing, for content that is never named: unnamed where
    // the file system makes such files, else made under a new name of its own and unnamed at once. Null (errno
    // set) when neither can be made.
    static std::unique_ptr<UnnamedFile> create(const QString& folder);

    int handle() const { return m_fd; }
    // Gives the file the name `path` (which must not exist yet: a link or file planted there is never
    // written through); 0 or the system's error number.
    int link(const QString& path) const;
    // The same for the entry `name` of the folder open as `folder` (AT_FDCWD: a path).
    int linkAt(int folder, const QByteArray& name) const;

private:
    explicit UnnamedFile(int fd)
        : m_fd(fd)
    {}
    int m_fd = -1;
};
