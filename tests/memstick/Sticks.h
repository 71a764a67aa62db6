#pragma once

#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// Drives the watcher sees (the drive table file it is pointed at) and sticks whose program records the
// folder it was started in.
inline void setDrives(const TempDir& dir, const QStringList& lines)
{
    // Renamed into place, so that a watcher never reads half a table.
    dir.write("drives.txt.part", lines.join('\n').toUtf8() + '\n');
    QFile::remove(dir.file("drives.txt"));
    QFile::rename(dir.file("drives.txt.part"), dir.file("drives.txt"));
}

// The reads of the drive table by a watcher in another process, seen through inotify: the ready signal that
// the watcher has looked at the drives since they changed, instead of sleeping for a few of its checks.
class DriveTableReads
{
public:
    explicit DriveTableReads(const TempDir& dir)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, QFile::encodeName(dir.path()).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~DriveTableReads()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DriveTableReads(const DriveTableReads&) = delete;
    DriveTableReads& operator=(const DriveTableReads&) = delete;

    // Forgets the reads seen so far.
    void clear()
    {
        take();
        opened_ = 0;
        read_ = 0;
    }

    // True once count whole reads (opened after clear() and closed) were seen; false after 30 s without (a
    // busy machine may take that long to start the program).
    bool waitFor(int count)
    {
        QDeadlineTimer deadline(30000);
        while (read_ < count) {
            pollfd p{fd_, POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            if (fd_ < 0 || left == 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            take();
        }
        return true;
    }

private:
    void take()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && qstrcmp(event->name, "drives.txt") == 0) {
                    if (event->mask & IN_OPEN)
                        ++opened_;
                    else if ((event->mask & IN_CLOSE_NOWRITE) && opened_ > read_)
                        ++read_;
                }
                at += qsizetype(sizeof(inotify_event)) + event->len;
            }
        }
    }

    int fd_;
    int opened_ = 0;
    int read_ = 0;
};

// A stick folder whose sync/sync appends its working folder to the stick's file "marker".
inline QString makeStick(const TempDir& dir, const QString& name)
{
    const QString stick = dir.file(name);
    const QString script = dir.write(name + "/sync/sync", "#!/bin/sh\npwd >> \"" + stick.toUtf8() + "/marker\"\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    return stick;
}

// The lines of a text file; none when it cannot be read.
inline QStringList fileLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The lines of a file that a started program writes, once at least count of them are there (at most 30 s,
// for a busy machine).
inline QStringList waitForLines(const QString& file, int count)
{
    QDeadlineTimer deadline(30000);
    while (fileLines(file).size() < count && !deadline.hasExpired())
        QThread::msleep(20);
    return fileLines(file);
}
