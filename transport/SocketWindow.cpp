#include "transport/SocketWindow.h"

#include "transport/Socket.h"
#include "transport/SocketModule.h"

#include <cerrno>
#include <sys/socket.h>

SocketWindow::SocketWindow(Socket* owner)
    : owner_(owner)
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        SocketModule::SocketWindowProc(SocketModule::TimerMessage, timerId_, 0);
    });
}

SocketWindow::~SocketWindow()
{
    unwatch();
}

void SocketWindow::watch(int fd, int events, bool connecting)
{
    unwatch();
    fd_ = fd;
    events_ = events;
    connecting_ = connecting;
    read_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    write_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    QObject::connect(read_, &QSocketNotifier::activated, this, &SocketWindow::readable);
    QObject::connect(write_, &QSocketNotifier::activated, this, &SocketWindow::writable);
    // While a connect is pending only its completion counts; a refused connect also looks readable.
    read_->setEnabled(!connecting);
    write_->setEnabled(connecting);
}

void SocketWindow::unwatch()
{
    for (QSocketNotifier* n : {read_.data(), write_.data()}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    read_ = nullptr;
    write_ = nullptr;
    fd_ = -1;
    connecting_ = false;
}

void SocketWindow::rearmRead()
{
    if (read_)
        read_->setEnabled(true);
}

void SocketWindow::armWrite()
{
    if (write_ && (events_ & SocketModule::EventWrite))
        write_->setEnabled(true);
}

void SocketWindow::lookForData()
{
    const int fd = fd_;
    QTimer::singleShot(0, this, [this, fd] {
        if (fd_ == fd && read_ && read_->isEnabled())
            SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, fd, SocketModule::EventRead);
    });
}

void SocketWindow::startTimer(int handle, int ms)
{
    timerId_ = handle;
    timer_.start(ms);
}

void SocketWindow::readable()
{
    if (!owner_ || fd_ < 0)
        return;
    const bool listening = owner_->state == SocketListening && owner_->protocol == 0;
    const int event = listening ? SocketModule::EventAccept : SocketModule::EventRead;
    // A connection request is told once, until it is accepted.
    if (listening || !(events_ & event))
        read_->setEnabled(false);
    if (!(events_ & event))
        return;
    SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, fd_, event);
}

void SocketWindow::writable()
{
    if (!owner_ || fd_ < 0 || !write_)
        return;
    write_->setEnabled(false);
    const int fd = fd_;
    if (connecting_) {
        connected(fd);
        return;
    }
    if (events_ & SocketModule::EventWrite)
        SocketModule::SocketWindowProc(SocketModule::SocketNotifyMessage, fd, SocketModule::EventWrite);
}

void SocketWindow::connected(int fd)
{
    connecting_ = false;
    int error = owner_->connectError_;
    if (!error) {
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
    }
    if (!error && read_)
        read_->setEnabled(true);
    const qint32 winsock = error ? SocketModule::WinsockError(error) : 0;
    if (events_ & SocketModule::EventConnect)
        SocketModule::SocketWindowProc(
            SocketModule::SocketNotifyMessage, fd, SocketModule::EventConnect | (winsock << 16));
}
