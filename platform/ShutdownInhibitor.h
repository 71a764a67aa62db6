#pragma once

#include <QDBusUnixFileDescriptor>
#include <QString>

// A logind "block" inhibitor lock on "shutdown" (org.freedesktop.login1 on the system bus): while it is
// held, shutdowns and restarts that do not ask the desktop's session manager first are refused. The lock
// is the file descriptor logind hands out; closing it releases the lock.
class ShutdownInhibitor
{
public:
    ShutdownInhibitor() = default;
    ~ShutdownInhibitor() = default;
    ShutdownInhibitor(const ShutdownInhibitor&) = delete;
    ShutdownInhibitor& operator=(const ShutdownInhibitor&) = delete;

    // Takes the lock unless it is held already; false when logind refuses or cannot be reached.
    bool hold(const QString& who, const QString& why);
    void release();
    bool holding() const { return m_lock.isValid(); }

private:
    QDBusUnixFileDescriptor m_lock;
};
