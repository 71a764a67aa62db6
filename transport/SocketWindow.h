#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

class Socket;

// Stands for the hidden window of a Socket: it watches the socket handle on the thread's event loop and
// turns readiness into the notifications Winsock would post, and it carries the connect timer.
class SocketWindow : public QObject
{
public:
    explicit SocketWindow(Socket* owner);
    ~SocketWindow() override;

    // Watches fd for the events asked for (SocketModule::Event*); while connecting, only the connect's
    // completion.
    void watch(int fd, int events, bool connecting);
    void unwatch();
    void rearmRead();
    // A send found no room: tell the owner once when there is room again.
    void armWrite();
    // Data may wait inside the TLS layer without the socket being readable: look once from the loop.
    void lookForData();
    void startTimer(int handle, int ms);
    void killTimer() { m_timer.stop(); }
    bool timerActive() const { return m_timer.isActive(); }

private:
    void readable();
    void writable();
    // The pending connect has completed: tell its outcome.
    void connected(int fd);

    QPointer<Socket> m_owner;
    QPointer<QSocketNotifier> m_read;
    QPointer<QSocketNotifier> m_write;
    QTimer m_timer;
    int m_timerId = 0;
    int m_fd = -1;
    int m_events = 0;
    bool m_connecting = false;
};
