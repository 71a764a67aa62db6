/*
 * Runs one IPv4 endpoint whose progress comes back as notifications. Connect, Listen and Accept
 * open a descriptor and have the SocketWindow watch it; SocketWindowProc then finds the Socket by
 * that descriptor in SocketList, reads what arrived and passes it to HandleEvent, which updates
 * the fields and emits the signals. Sending goes the other way, straight from SendData to the
 * descriptor or the TLS handle, and handles the thread's events while it waits. Disconnect is the
 * common way out, also for failed set-ups. Handlers may close or delete the Socket during a
 * signal, so code that goes on after one has to check again what is left.
 */
#include "transport/Socket.h"

#include "transport/SocketWindow.h"

#include "base/ApplicationPath.h"
#include "base/StdLog.h"
#include "base/StdModulText.h"
#include "platform/Dravik.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The limit for one WaitToSend call. SendData starts a new wait before each attempt, so a slow
// peer that keeps taking some bytes can hold a long send well beyond 5 seconds.
constexpr int SendWaitMs = 5000;
// A peer that stops reading is waited for in slices this long, the thread's events handled between them.
constexpr int SendWaitSliceMs = 20;
constexpr qint64 FileBlock = 5000;

void log(const QString& text)
{
    StdLog::WriteLog(text, 3, StdLog::LogKind::Plain);
}

// One byte per character, so the lengths match and the byte counts of SendData are also character
// counts. HandleEvent relies on this pair with ansiText when it turns buffered text back into
// bytes.
QByteArray ansiBytes(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(StdModul::AnsiCode(text.at(i)));
    return bytes;
}

QString ansiText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = StdModul::AnsiChar(uchar(bytes.at(i)));
    return text;
}

} // namespace

QList<Socket*>& SocketList()
{
    static QList<Socket*> list;
    return list;
}

Socket::Socket(QObject* parent)
    : QObject(parent)
{}

Socket::~Socket()
{
    Disconnect();
    // DestroyWindow returns early when the window is already gone and then leaves the list entry
    // in place. Removing it here keeps SocketWindowProc from finding a deleted Socket.
    SocketList().removeAll(this);
    delete m_window;
}

void Socket::CreateWindow()
{
    // What starting Winsock means here: a write to a peer that has gone must fail, not end the program.
    static const bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(once);
    // DestroyWindow removes a single entry, so a Socket must not be listed twice.
    if (!SocketList().contains(this))
        SocketList().append(this);
    if (!m_window)
        m_window = new SocketWindow(this);
}

void Socket::DestroyWindow()
{
    if (!m_window)
        return;
    m_window->unwatch();
    m_window->killTimer();
    // Disconnect can run inside a handler that was reached from SocketWindowProc, so the window is
    // only marked for deletion and goes when the event loop gets to it. Clearing m_window at once
    // lets the next CreateWindow make a new one.
    m_window->deleteLater();
    m_window = nullptr;
    SocketList().removeOne(this);
}

// Switching off stops the watching before the descriptor becomes blocking; switching on makes it
// non-blocking before the watching starts. In that order no notification leads to a read that
// could block the thread.
bool Socket::Select(int events)
{
    if (SocketHandle <= 0 || !m_window)
        return false;
    const int flags = fcntl(SocketHandle, F_GETFL);
    if (flags < 0)
        return false;
    if (events == 0) {
        m_window->unwatch();
        return fcntl(SocketHandle, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    if (fcntl(SocketHandle, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    m_window->watch(SocketHandle, events, false);
    return true;
}

void Socket::Connect(const QString& Host, qint32 Port)
{
    if (SocketHandle)
        Disconnect();
    CreateWindow();

    // A fresh start for this connection. RemotePort must be 0, because HandleEvent takes any other
    // value to mean that Connected was already reported.
    SocketHandle = 0;
    SSLHandle = 0;
    RemotePort = 0;
    state = SocketConnecting;
    protocol = 0;
    BytesSent = 0;
    BytesReceived = 0;
    SSLCipher.clear();
    SSLSubject.clear();
    SSLIssuer.clear();
    SSLTrusted = false;
    SSLCertificateRefused = false;
    m_connectHost = Host;
    m_connectError = 0;

    if (Port < 0 || Port >= 65535) {
        Disconnect();
        return;
    }
    // The result is already in network byte order and goes into s_addr without htonl; -1 means
    // that the name gave no address.
    const qint32 address = SocketModule::ResolveAddress(Host);
    if (address == -1) {
        Disconnect();
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Descriptor 0 is valid for the system but means "none" in SocketHandle, so it is given back
    // and treated as a failure.
    if (fd <= 0) {
        if (fd == 0)
            ::close(fd);
        Disconnect();
        return;
    }
    SocketHandle = fd;
    if (LocalPort > 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(quint16(LocalPort));
        if (LocalPort >= 65535 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            Disconnect();
            return;
        }
    }

    if (!SSLEnable) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            Disconnect();
            return;
        }
        // Watching begins before the connect, and Connect returns while the state is still
        // SocketConnecting. The outcome comes later through SocketWindowProc as a connect
        // notification or, when the timer is first, as the error "Timeout".
        m_window->watch(fd,
                        SocketModule::EventRead | SocketModule::EventWrite | SocketModule::EventConnect |
                            SocketModule::EventClose,
                        true);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = quint32(address);
        peer.sin_port = htons(quint16(Port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS)
            m_connectError = errno; // reported by the connect notification, like any other outcome
        // timeout is a signed 16-bit field, so longer limits are stored as negative numbers and
        // read back unsigned: -5536 becomes 65536 - 5536 = 60000 ms.
        if (timeout != 0)
            m_window->startTimer(fd, timeout < 0 ? int(quint16(timeout)) : timeout);
        return;
    }

    if (!ConnectBlocking(quint32(address), quint16(Port))) {
        Disconnect();
        return;
    }
    log(QStringLiteral("connected to server (pre SSL)"));
    // Without automatic TLS the owner gets Connected on the plain connection, can exchange data
    // first and calls SSLInit itself. SSLInit then emits Connected again.
    if (SSLAutoInitialize)
        SSLInit();
    else
        StartEvents();
    log(QStringLiteral("connected to server (post SSL)"));
}

// The connect of a TLS connection happens inside Connect. It is bounded by `timeout` (when set) on a
// monotonic clock rather than left to the system's own limit.
bool Socket::ConnectBlocking(quint32 address, quint16 port)
{
    const int fd = SocketHandle;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    if (!ok && errno == EINPROGRESS) {
        const QDeadlineTimer deadline =
            timeout != 0 ? QDeadlineTimer(int(quint16(timeout))) : QDeadlineTimer(QDeadlineTimer::Forever);
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            // A deadline of Forever reports -1, which poll takes as "no limit". After an
            // interrupted poll the loop waits only for the time still left, so signals don't
            // extend the limit.
            const qint64 left = deadline.remainingTime();
            const int r = poll(&p, 1, left < 0 ? -1 : int(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r > 0) {
                // A failed connect makes the descriptor writable as well; only SO_ERROR tells
                // success from refusal. When poll times out, ok is still false from the connect
                // call.
                int error = 0;
                socklen_t len = sizeof error;
                ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
            break;
        }
    }
    // Back to blocking on success and failure alike; StartEvents makes the descriptor non-blocking
    // again, while SSLInit wants it blocking.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return ok;
}

void Socket::StartEvents()
{
    if (!Select(SocketModule::EventRead | SocketModule::EventWrite | SocketModule::EventConnect |
                SocketModule::EventClose)) {
        Disconnect();
        return;
    }
    HandleEvent(SocketEventConnected);
}

void Socket::SSLInit()
{
    // The handshake runs on a blocking descriptor with notifications off, so that SocketWindowProc
    // cannot read handshake bytes as data.
    if (!Select(0)) {
        Disconnect();
        return;
    }
    log(QStringLiteral("ssl client initializing..."));
    SSLHandle = dravik::ssl_init_client(
        SocketHandle, SSLCAFile, SSLPeerName.isEmpty() ? m_connectHost : SSLPeerName, SSLAllowUntrusted);
    // Results from -20 to 0 are errors, and other values are kept as the handle. The reason is
    // noted before Disconnect, which leaves SSLCertificateRefused alone, and the handle is zeroed
    // so that ssl_cleanup isn't called with an error code.
    if (SSLHandle >= -20 && SSLHandle <= 0) {
        log(QStringLiteral("ssl client init: ERROR ") + QString::number(SSLHandle));
        SSLCertificateRefused = SSLHandle == dravik::SslNotVerified;
        SSLHandle = 0;
        Disconnect();
        return;
    }
    log(QStringLiteral("ssl client initialized"));
    SSLTrusted = dravik::ssl_getverify(SSLHandle) == 0;
    // HandleEvent ignores a connect event while RemotePort is set. After a plain connection that
    // was upgraded later it is set, so without this reset Connected would not be emitted for the
    // TLS connection.
    RemotePort = 0;
    const qint32 handle = SocketHandle;
    HandleEvent(SocketEventConnected);
    if (SocketHandle != handle)
        return; // a Connected handler closed the Socket
    if (!Select(SocketModule::EventRead | SocketModule::EventWrite | SocketModule::EventConnect |
                SocketModule::EventClose)) {
        Disconnect();
        return;
    }
    // The TLS layer may have taken application data off the descriptor together with the end of
    // the handshake. Such data no longer makes the descriptor readable, hence this extra call once
    // notifications are on.
    m_window->lookForData();
}

void Socket::Listen()
{
    if (SocketHandle)
        Disconnect();
    CreateWindow();
    SocketHandle = 0;
    RemoteHost.clear();
    RemotePort = 0;
    if (LocalPort >= 65535 || LocalPort < 0) {
        DestroyWindow();
        return;
    }
    const int type = protocol == 1 ? SOCK_DGRAM : SOCK_STREAM;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd <= 0) {
        Disconnect();
        return;
    }
    SocketHandle = fd;
    const int yes = 1;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(quint16(LocalPort));
    // The order counts: each step runs only if the one before succeeded, and for UDP (protocol 1)
    // the last test is skipped because datagram sockets have no listen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        !Select(SocketModule::EventRead | SocketModule::EventWrite | SocketModule::EventAccept |
                SocketModule::EventClose) ||
        (protocol != 1 && ::listen(fd, 5) != 0)) {
        Disconnect();
        return;
    }
    state = SocketListening;
    // With LocalPort 0 the system picks the port at bind, so the number is read back for the
    // owner.
    LocalPort = SocketModule::LocalPortOf(fd);
}

// Called on the Socket that is to carry the new connection, with the listener as argument. It
// takes over the listener's TLS settings first, since they decide whether a handshake follows. No
// Connected signal is emitted; the caller reads the outcome from state.
void Socket::Accept(Socket& listener)
{
    SSLEnable = listener.SSLEnable;
    SSLServerCertificate = listener.SSLServerCertificate;
    SSLServerKey = listener.SSLServerKey;
    if (SocketHandle)
        Disconnect();
    CreateWindow();
    SSLHandle = 0;
    const int fd = listener.SocketHandle > 0 ? ::accept4(listener.SocketHandle, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    // Done whether or not accept4 gave a connection, so that a failed accept doesn't leave the
    // listener without its next notification.
    if (listener.m_window)
        listener.m_window->rearmRead();
    SocketHandle = fd > 0 ? fd : 0;
    if (SocketHandle <= 0) {
        Disconnect();
        return;
    }
    const int events =
        SocketModule::EventRead | SocketModule::EventWrite | SocketModule::EventAccept | SocketModule::EventClose;
    if (!SSLEnable) {
        if (!Select(events)) {
            Disconnect();
            return;
        }
    } else {
        if (!Select(0)) {
            Disconnect();
            return;
        }
        SSLHandle = dravik::ssl_init_server(SocketHandle, SSLServerCertificate, SSLServerKey);
        // Results up to 100 count as failure. The handle is zeroed first so that Disconnect
        // doesn't pass it to ssl_cleanup.
        if (SSLHandle <= 100) {
            SSLHandle = 0;
            Disconnect();
            return;
        }
        if (!Select(events)) {
            Disconnect();
            return;
        }
        ReadTlsTexts();
        m_window->lookForData();
    }
    RemoteHost = SocketModule::PeerAddressOf(SocketHandle);
    RemotePort = SocketModule::PeerPortOf(SocketHandle);
    LocalPort = SocketModule::LocalPortOf(SocketHandle);
    state = SocketConnected;
}

void Socket::ReadTlsTexts()
{
    SSLCipher = dravik::ssl_getcipher(SSLHandle);
    SSLSubject = dravik::ssl_getsubject(SSLHandle);
    SSLIssuer = dravik::ssl_getissuer(SSLHandle);
}

qint32 Socket::SendData(const QString& Data, bool ProgressEnabled)
{
    return SendData(ansiBytes(Data + LineSeparator), ProgressEnabled);
}

// Each round waits for room, sends what the peer will take and moves on by that amount. If 8000 of
// 12000 bytes went out before an error or a close, the result is -8000; if none did, it is -1. A
// caller must therefore test for a negative result, not just compare sizes.
qint32 Socket::SendData(const QByteArray& Data, bool ProgressEnabled)
{
    if (SocketHandle == 0 || Data.isEmpty())
        return 0;
    const qint32 total = qint32(Data.size());
    if (ProgressEnabled)
        Q_EMIT Progress(0, total);
    qint32 count = 0;
    // The events handled while the send waits may close this socket or delete its owner.
    const QPointer<Socket> self(this);
    while (count < total && SocketHandle != 0) {
        const bool writable = WaitToSend();
        // Once the Socket is deleted no member may be touched, so self is tested before
        // SocketHandle, here and after processEvents.
        if (!self)
            return -1;
        if (SocketHandle == 0)
            break;
        const char* rest = Data.constData() + count;
        const int restSize = total - count;
        qint64 n = 0;
        bool wouldBlock = false;
        if (SSLHandle) {
            n = dravik::ssl_send(SSLHandle, QByteArrayView(rest, restSize));
            if (n == dravik::SslWouldBlock) {
                wouldBlock = true;
                n = -1;
            }
        } else {
            n = ::send(SocketHandle, rest, size_t(restSize), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                wouldBlock = true;
        }
        if (n > 0) {
            count += qint32(n);
            BytesSent += n;
        } else if (n == 0) {
            return count;
        } else if (wouldBlock && writable) {
            if (m_window)
                m_window->armWrite();
            QCoreApplication::processEvents();
            if (!self)
                return -1;
        } else {
            // An error, or a peer that took nothing during a whole wait: the send gives up.
            return count > 0 ? -count : -1;
        }
        if (ProgressEnabled)
            Q_EMIT Progress(count, total);
    }
    // Closed before every byte went: no success.
    if (count < total)
        return count > 0 ? -count : -1;
    return count;
}

bool Socket::WaitToSend()
{
    // The window keeps answering (and its cancel can close this socket) while a peer takes nothing.
    const QDeadlineTimer giveUp(SendWaitMs);
    const QPointer<Socket> self(this);
    while (self && SocketHandle != 0) {
        // The last slice is cut to the time left, so the whole wait stays near 5000 ms. With
        // nothing left the descriptor is still looked at once before the wait gives up.
        const int slice = int(std::min<qint64>(giveUp.remainingTime(), SendWaitSliceMs));
        if (SocketModule::WaitWritable(SocketHandle, slice))
            return true;
        if (giveUp.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return false;
}

qint64 Socket::SendFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 total = file.size();
    qint64 remaining = total;
    qint64 count = 0;
    // A 12000-byte file goes out as 5000, 5000 and 2000 bytes. If the connection closes between
    // blocks or the file turns out shorter than its size, the loop ends and the result is below
    // the file size but not negative.
    while (remaining > 0 && state == SocketConnected) {
        QCoreApplication::processEvents();
        const QByteArray block = file.read(std::min(remaining, FileBlock));
        if (block.isEmpty())
            break;
        remaining -= block.size();
        // Progress is off here because SendData would report positions within the block; the
        // signal below reports positions within the file.
        const qint32 sent = SendData(block, false);
        // The negative result covers this block only: with 5000 bytes sent before and 3000 of this
        // block, it is -3000.
        if (sent < 0)
            return sent;
        count += sent;
        Q_EMIT Progress(total - remaining, total);
    }
    return count;
}

// Returns 0 whether or not anything was sent; BytesSent grows by what went out. The descriptor
// lasts for this call only. Empty data sends no datagram.
qint32 Socket::SendDataTo(const QByteArray& Data, const QString& Host, qint32 Port)
{
    protocol = 1;
    CreateWindow();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd <= 0) {
        DestroyWindow();
        return 0;
    }
    SocketHandle = fd;
    SocketModule::EnableBroadcast(fd);
    const qint32 address = SocketModule::ResolveAddress(Host);
    if (address != -1 && Port > 0 && Port < 65536) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = quint32(address);
        peer.sin_port = htons(quint16(Port));
        qsizetype pos = 0;
        while (pos < Data.size()) {
            const qint64 n = ::sendto(fd,
                                      Data.constData() + pos,
                                      size_t(Data.size() - pos),
                                      MSG_NOSIGNAL,
                                      reinterpret_cast<sockaddr*>(&peer),
                                      sizeof peer);
            if (n <= 0)
                break;
            pos += n;
            BytesSent += n;
        }
    }
    Disconnect();
    return 0;
}

// Emits no signal itself: Closed comes from HandleEvent, so an owner that calls this directly
// isn't told. A second call finds no handle and no window and does nothing more.
void Socket::Disconnect()
{
    if (state != SocketClosed)
        log(QStringLiteral("disconnected"));
    state = SocketClosed;
    LocalPort = 0;
    if (SocketHandle) {
        // TLS is ended while its descriptor is still open, and the watching stops before the
        // close, because the system may give the same number to the next descriptor opened.
        if (SSLHandle)
            dravik::ssl_cleanup(SSLHandle);
        SSLHandle = 0;
        if (m_window) {
            m_window->killTimer();
            m_window->unwatch();
        }
        ::close(SocketHandle);
        SocketHandle = 0;
    }
    DestroyWindow();
}

void Socket::HandleEvent(SocketEventKind kind, const QVariant& value)
{
    // Every signal below may run a handler that deletes this Socket; self turns null then, and no
    // member may be used afterwards.
    const QPointer<Socket> self(this);
    switch (kind) {
    case SocketEventError:
        Q_EMIT Error(0, value.toString());
        if (self)
            Disconnect();
        break;
    case SocketEventData: {
        const QByteArray bytes = value.toByteArray();
        BytesReceived += bytes.size();
        if (LineSeparator.isEmpty()) {
            Q_EMIT DataArrival(bytes, RemoteHost);
            break;
        }
        m_lineBuffer += ansiText(bytes);
        // Handlers may change the separator or close the Socket: look again before every line.
        for (;;) {
            if (!self || LineSeparator.isEmpty())
                break;
            const qsizetype at = m_lineBuffer.indexOf(LineSeparator);
            if (at < 0)
                break;
            const QString line = m_lineBuffer.left(at);
            // The line leaves the buffer before the signal, so a handler that runs the event loop
            // doesn't meet it again. With the separator ";" and the buffer "A;B", "A" is emitted
            // and "B" stays for the next data.
            m_lineBuffer.remove(0, at + LineSeparator.size());
            Q_EMIT LineDataArrival(line, RemoteHost);
        }
        // A handler that empties LineSeparator switches to raw data in the middle of a piece. What
        // followed its line is turned back into bytes and delivered at once, not held until more
        // arrives.
        if (self && LineSeparator.isEmpty() && !m_lineBuffer.isEmpty()) {
            const QByteArray rest = ansiBytes(m_lineBuffer);
            m_lineBuffer.clear();
            Q_EMIT DataArrival(rest, RemoteHost);
        }
        // Measured after the complete lines were taken out, so only an unfinished line counts. The
        // buffer is emptied first; otherwise the close event would deliver it as a last line.
        if (self && m_lineBuffer.size() > MaxLineLength) {
            m_lineBuffer.clear();
            Q_EMIT Error(0, QStringLiteral("Zeile der Gegenstelle zu lang"));
            if (self)
                HandleEvent(SocketEventClosed);
        }
        break;
    }
    case SocketEventWritable:
        Q_EMIT SendComplete();
        break;
    case SocketEventConnectionRequest:
        Q_EMIT ConnectionRequest();
        break;
    case SocketEventConnected:
        // A set RemotePort marks the connection as already reported, so a repeated connect
        // notification does nothing.
        if (RemotePort != 0)
            break;
        RemoteHost = SocketModule::PeerAddressOf(SocketHandle);
        RemotePort = SocketModule::PeerPortOf(SocketHandle);
        if (SSLHandle > 0)
            ReadTlsTexts();
        LocalPort = SocketModule::LocalPortOf(SocketHandle);
        // Set before the signal, so that a handler can already use SendFile, which requires this
        // state.
        state = SocketConnected;
        Q_EMIT Connected();
        break;
    case SocketEventClosed:
        // Text after the last separator is still delivered before Closed, so a peer that ends
        // without a final separator loses nothing.
        if (!m_lineBuffer.isEmpty()) {
            const QString rest = m_lineBuffer;
            m_lineBuffer.clear();
            if (!LineSeparator.isEmpty())
                Q_EMIT LineDataArrival(rest, RemoteHost);
            else
                Q_EMIT DataArrival(ansiBytes(rest), RemoteHost);
        }
        if (self)
            Q_EMIT Closed();
        if (self)
            Disconnect();
        break;
    }
}

QString Socket::CertificateRefusedText(const QString& where)
{
    return QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig") +
           (where.isEmpty() ? QString() : QStringLiteral(" (") + where + QLatin1Char(')')) +
           QStringLiteral(": die ausstellende Stelle als dravik.crt neben das Programm legen oder in SSL_CERT_FILE "
                          "nennen");
}

QString Socket::DefaultCAFile()
{
    return StdModul::ApplicationDirPath() + QStringLiteral("/dravik.crt");
}

QString Socket::LocalIP() const
{
    if (SocketHandle > 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        // A socket bound to any interface reports address 0, which is of no use to a caller, so
        // MyIP answers instead.
        if (getsockname(SocketHandle, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_addr.s_addr != 0)
            return SocketModule::AddressText(qint32(local.sin_addr.s_addr));
    }
    return MyIP();
}

QString Socket::GetIP(const QString& hostname, qint16 adapter) const
{
    return SocketModule::HostAddressText(hostname, adapter);
}

QString Socket::GetDNS(const QString& address) const
{
    return SocketModule::ReverseLookup(address);
}

QString Socket::MyName() const
{
    return SocketModule::LocalHostName();
}

QString Socket::MyIP() const
{
    return ChooseMyIP(SocketModule::LocalAddresses());
}

QString Socket::ChooseMyIP(const QStringList& addresses)
{
    QString privateCandidate;
    for (const QString& address : addresses) {
        // An empty entry ends the list; addresses after it are not looked at.
        if (address.isEmpty())
            break;
        if (!IsPrivateIP(address))
            return address;
        if (privateCandidate.isEmpty())
            privateCandidate = address;
    }
    return privateCandidate;
}

// Missing or non-numeric parts count as 0. For 172 the second number decides: 20 is private, 32 is
// not. Loopback counts as private when its second number is 0.
bool Socket::IsPrivateIP(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    const int a = parts.value(0).trimmed().toInt();
    const int b = parts.value(1).trimmed().toInt();
    return a == 10 || (a == 127 && b == 0) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

qint32 SocketModule::SocketWindowProc(int message, qint32 first, qint32 second)
{
    // Sockets without a connection all have handle 0, so a notification for 0 would reach an
    // unrelated one.
    if (first == 0)
        return 0;
    Socket* found = nullptr;
    for (Socket* s : SocketList()) {
        if (s->SocketHandle == first)
            found = s;
    }
    if (!found)
        return 0;
    const QPointer<Socket> socket(found);

    if (message == TimerMessage) {
        if (socket->m_window)
            socket->m_window->killTimer();
        // The timer limits only the connecting phase; if it fires after the state has changed, it
        // is just stopped.
        if (socket->state == SocketConnecting)
            socket->HandleEvent(SocketEventError, QStringLiteral("Timeout"));
        return 0;
    }
    if (message != SocketNotifyMessage)
        return 0;

    // The event is in the low word and the error in the high word: 7274512 = 111 * 65536 + 16 is
    // the connect event with error 111.
    const int event = LowWord(second);
    const int error = quint16(HighWord(second));
    switch (event) {
    case EventRead: {
        // Drain what has arrived, 2000 bytes at a time, each piece delivered at once. The end of the data
        // stream shows here too: it becomes the close notification.
        bool closed = false;
        for (;;) {
            const qint32 fd = socket->SocketHandle;
            // Checked before every read, because the handler of the previous piece may have closed
            // the Socket or connected it anew; the next bytes would then belong to another
            // connection.
            if (fd != first)
                return 0; // closed or replaced by a handler
            QByteArray buffer(2000, Qt::Uninitialized);
            qint64 n = 0;
            if (socket->protocol == 1) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                n = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n > 0) {
                    socket->RemoteHost = AddressText(qint32(from.sin_addr.s_addr));
                    socket->RemotePort = ntohs(from.sin_port);
                }
            } else if (socket->SSLHandle) {
                n = dravik::ssl_recv(socket->SSLHandle, buffer.data(), int(buffer.size()));
                closed = n == dravik::SslClosed;
            } else {
                n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
                // recv gives 0 when the peer has ended its side. Errors that only mean "nothing
                // now" or "interrupted" end the loop but keep the connection; any other error
                // counts as closed.
                closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            if (n <= 0)
                break;
            // Cut to what was read: 4500 waiting bytes are delivered as 2000, 2000 and 500, and
            // the read after that ends the loop.
            buffer.resize(n);
            socket->HandleEvent(SocketEventData, buffer);
            if (!socket)
                return 0;
        }
        if (closed && socket && socket->SocketHandle == first)
            socket->HandleEvent(SocketEventClosed);
        break;
    }
    case EventWrite:
        socket->HandleEvent(SocketEventWritable);
        break;
    case EventConnect:
        if (error)
            socket->HandleEvent(SocketEventError, QString(QStringLiteral("Winsock-Error ") + QString::number(error)));
        else
            socket->HandleEvent(SocketEventConnected);
        break;
    case EventAccept:
        socket->HandleEvent(SocketEventConnectionRequest);
        break;
    case EventClose:
        socket->HandleEvent(SocketEventClosed);
        break;
    default:
        break;
    }
    return 0;
}
