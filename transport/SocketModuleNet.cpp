/*
 * Turns the system's IPv4 lookups, socket queries and waits into plain values. An address stays in
 * network byte order from the resolver to AddressText or HostNameOfAddress, so only ports are
 * converted to host order. Failures come back as ordinary values such as -1, 0, an empty string or
 * false, without an error text. Nothing is kept between calls. The name lookups and WaitWritable
 * block the calling thread, while PumpMessage waits inside the event loop.
 */
#include "transport/SocketModule.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SocketModule {

qint32 ResolveAddress(const QString& host)
{
    if (host.isEmpty())
        return -1;
    const QByteArray name = host.toUtf8();
    in_addr direct{};
    if (inet_aton(name.constData(), &direct) != 0)
        return qint32(direct.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0 || !result)
        return -1;
    const qint32 address = qint32(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return address;
}

QString HostNameOfAddress(qint32 address)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = quint32(address);
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise the dotted address would come
    // back as if it were a host name.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QString::fromUtf8(name);
}

QString ReverseLookup(const QString& host)
{
    const qint32 address = ResolveAddress(host);
    return address == -1 ? QString() : HostNameOfAddress(address);
}

QString HostAddressText(const QString& host, qint16 index)
{
    if (host.isEmpty() || index < 0)
        return {};
    const QByteArray name = host.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps each address to one entry; without it the list repeats an address per
    // type and `index` would count the repeats.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0)
        return {};
    QString text;
    int i = 0;
    for (addrinfo* p = result; p; p = p->ai_next, ++i) {
        if (i == index) {
            text = AddressText(qint32(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr));
            break;
        }
    }
    freeaddrinfo(result);
    return text;
}

QString AddressText(qint32 address)
{
    in_addr a{};
    a.s_addr = quint32(address);
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &a, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

QStringList LocalAddresses()
{
    QStringList addresses;
    QStringList loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !(p->ifa_flags & IFF_UP))
            continue;
        const QString text = AddressText(qint32(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr));
        (p->ifa_flags & IFF_LOOPBACK ? loopback : addresses).append(text);
    }
    freeifaddrs(list);
    return addresses + loopback;
}

qint16 LowWord(qint32 value)
{
    return qint16(quint16(quint32(value) & 0xFFFF));
}

qint16 HighWord(qint32 value)
{
    // The unsigned shift keeps sign bits out; the result is still signed, so a high word of 40000
    // reads as -25536.
    return qint16(quint16(quint32(value) >> 16));
}

void EnableBroadcast(int socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
}

qint16 LocalPortOf(int socket)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    // Port 50000 comes back as -15536; a caller gets the real number by casting to quint16.
    return qint16(ntohs(a.sin_port));
}

QString LocalHostName()
{
    // The zeroed buffer is offered one byte short, so the name ends in a null even if it is cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromUtf8(name);
}

QString PeerAddressOf(int socket)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getpeername(socket, reinterpret_cast<sockaddr*>(&a), &len);
    // Network order puts the first octet at the lowest address, so reading bytes gives the right
    // order on any processor. If the lookup fails, the zeroed structure supplies 0.0.0.0.
    const auto* b = reinterpret_cast<const unsigned char*>(&a.sin_addr.s_addr);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

qint32 PeerPortOf(int socket)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getpeername(socket, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Several errno values may share one number, EPIPE and ECONNRESET both giving 10054, so the
// mapping can't be reversed.
int WinsockError(int e)
{
    switch (e) {
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EWOULDBLOCK:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return e; // no Winsock counterpart: the system's own number
    }
}

bool WaitWritable(int socket, int milliseconds)
{
    pollfd p{socket, POLLOUT, 0};
    int r;
    do {
        // A negative timeout would make poll wait without limit, hence the floor of 0. A signal
        // restarts the call.
        r = poll(&p, 1, std::max(milliseconds, 0));
    } while (r < 0 && errno == EINTR);
    // An error or hang-up also ends the poll, but counts as writable only if POLLOUT is reported
    // with it.
    return r > 0 && (p.revents & POLLOUT);
}

void PumpMessage(int maxMs)
{
    // WaitForMoreEvents has no time limit of its own; this timer's expiry is the event that ends
    // an idle wait. It is destroyed on return, so no late wake-up remains.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(maxMs, 0));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace SocketModule
