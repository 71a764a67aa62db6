/*
 * Watches one descriptor with a pair of notifiers and turns their signals, and a single-shot
 * timer, into SocketWindowProc calls. watch starts with either the write side, for a pending
 * connect, or the read side; connected switches from the first to the second. The event mask
 * decides what is reported, and a disabled notifier stays silent until it is armed again.
 */
#include "transport/SocketWindow.h"

#include "transport/Socket.h"
#include "transport/SocketModule.h"

#include <cerrno>
#include <sys/socket.h>

SocketWindow::SocketWindow(Socket* owner)
    : m_owner(owner)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        SocketModule::SocketWindowProc(SocketModule::TimerMessage, m_timerId, 0);
    });
}

SocketWindow::~SocketWindow()
{
    unwatch();
}

void SocketWindow::watch(int fd, int events, bool connecting)
{
    unwatch();
    m_fd = fd;
    m_events = events;
    m_connecting = connecting;
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    QObject::connect(m_read, &QSocketNotifier::activated, this, &SocketWindow::readable);
    QObject::connect(m_write, &QSocketNotifier::activated, this, &SocketWindow::writable);
    // While a connect is pending only its completion counts; a refused connect also looks readable.
    m_read->setEnabled(!connecting);
    m_write->setEnabled(connecting);
}

// Also runs at the start of watch, so one pair at most is current. deleteLater is needed because
// this can be reached from a notifier's own signal, where deleting the sender at once would be
// fatal. The timer keeps running.
void SocketWindow::unwatch()
{
    for (QSocketNotifier* n : {m_read.data(), m_write.data()}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_read = nullptr;
    m_write = nullptr;
    m_fd = -1;
    m_connecting = false;
}

void SocketWindow::rearmRead()
{
    if (m_read)
        m_read->setEnabled(true);
}

// An idle socket is nearly always writable, so the write side is armed for one notice at a time;
// writable turns it off again.
void SocketWindow::armWrite()
{
    if (m_write && (m_events & SocketModule::EventWrite))
        m_write->setEnabled(true);
}

void SocketWindow::lookForData()
{
    // The call waits for the next pass of the event loop; by then the watch may have ended or
    // moved to another descriptor, which the comparison detects.
    const int fd = m_fd;
    QTimer::singleShot(0, this, [this, fd] {
        if (m_fd == fd && m_read && m_read->isEnabled())
            SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, fd, SocketModule::EventRead);
    });
}

void SocketWindow::startTimer(int handle, int ms)
{
    m_timerId = handle;
    m_timer.start(ms);
}

void SocketWindow::readable()
{
    if (!m_owner || m_fd < 0)
        return;
    const bool listening = m_owner->state == SocketListening && m_owner->protocol == 0;
    const int event = listening ? SocketModule::EventAccept : SocketModule::EventRead;
    // A connection request is told once, until it is accepted.
    if (listening || !(m_events & event))
        m_read->setEnabled(false);
    if (!(m_events & event))
        return;
    SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, m_fd, event);
}

void SocketWindow::writable()
{
    if (!m_owner || m_fd < 0 || !m_write)
        return;
    m_write->setEnabled(false);
    const int fd = m_fd;
    if (m_connecting) {
        connected(fd);
        return;
    }
    if (m_events & SocketModule::EventWrite)
        SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, fd, SocketModule::EventWrite);
}

void SocketWindow::connected(int fd)
{
    m_connecting = false;
    // An error already noted by the owner wins; otherwise SO_ERROR tells how the pending connect
    // ended. On an error the read side stays off.
    int error = m_owner->m_connectError;
    if (!error) {
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
    }
    if (!error && m_read)
        m_read->setEnabled(true);
    const qint32 winsock = error ? SocketModule::WinsockError(error) : 0;
    // The error travels in the high word: a refused connect sends 10061 << 16 | 16, from which
    // HighWord gives 10061 and LowWord 16.
    if (m_events & SocketModule::EventConnect)
        SocketModule::SocketWindowProc(
            SocketModule::SocketNotifyMessage, fd, SocketModule::EventConnect | (winsock << 16));
}
