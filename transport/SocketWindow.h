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
    void killTimer() { timer_.stop(); }
    bool timerActive() const { return timer_.isActive(); }

private:
    void readable();
    void writable();
    // The pending connect has completed: tell its outcome.
    void connected(int fd);

    QPointer<Socket> owner_;
    QPointer<QSocketNotifier> read_;
    QPointer<QSocketNotifier> write_;
    QTimer timer_;
    int timerId_ = 0;
    int fd_ = -1;
    int events_ = 0;
    bool connecting_ = false;
};
