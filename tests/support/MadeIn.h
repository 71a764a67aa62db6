/*
 * Collects names from an inotify queue that fills from construction on. A names() call drains the
 * queue into a list that is never cleared, so earlier names stay in later results.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

// The names made in a folder (created or moved there) from now on, as inotify sees them.
class MadeIn
{
public:
    explicit MadeIn(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~MadeIn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MadeIn(const MadeIn&) = delete;
    MadeIn& operator=(const MadeIn&) = delete;

    bool watching() const { return m_fd >= 0; }
    QStringList names()
    {
        alignas(inotify_event) char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // The descriptor is non-blocking: an empty queue gives -1 here instead of waiting.
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    m_names << QFile::decodeName(event->name);
                // Events vary in length: a 16-byte header with a len of 16 puts the next one 32
                // bytes on.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_names;
    }

private:
    int m_fd;
    QStringList m_names;
};
