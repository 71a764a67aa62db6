#pragma once

// Ports of the peers the tests start on 127.0.0.1. A port found free can be bound by a test running beside
// this one before the peer binds it: the peer then fails to start, and a peer waited for by its port seems
// ready because the other test's server answers there. So a peer starts through startOnFreePort, which
// tries again on another port, and is waited for until it listens there itself.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port on 127.0.0.1 that was free a moment ago.
inline quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A port on 127.0.0.1 where every connect is refused, for tests of a closed port: bound without listening
// while this lives, so no server of a test running beside this one can take it in the meantime, as it
// could take a port that was merely free a moment ago.
class ClosedPort
{
public:
    ClosedPort()
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ClosedPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    quint16 port() const { return port_; }

private:
    int fd_;
    quint16 port_ = 0;
};

// Runs start with a free port until it succeeds, at most `attempts` times; port is the one tried last.
// start must leave nothing running when it fails.
inline bool startOnFreePort(quint16& port, const std::function<bool(quint16)>& start, int attempts = 5)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        port = freePort();
        if (start(port))
            return true;
    }
    return false;
}

// True once the process itself holds a socket listening on the IPv4 port; false as soon as it ends, or
// when the time is up (a limit for a busy machine, where a server may take seconds to start).
inline bool waitForOwnListener(QProcess& process, quint16 port, int ms = 30000)
{
    const auto listening = [port] {
        // /proc/net/tcp: "sl local_address rem_address st ... inode", the address as hex "0100007F:1F90",
        // state 0A = listening.
        QSet<QString> inodes;
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return inodes;
        const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 9 && fields.at(3) == "0A" && QString::fromLatin1(fields.at(1)).endsWith(wanted))
                inodes.insert(QStringLiteral("socket:[") + QString::fromLatin1(fields.at(9)) + QLatin1Char(']'));
        }
        return inodes;
    };
    const QDeadlineTimer deadline(ms);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process.processId()));
    while (process.state() == QProcess::Running) {
        const QSet<QString> sockets = listening();
        if (!sockets.isEmpty()) {
            for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
                // The link's own text: it names no file ("socket:[1234]").
                char target[64] = {};
                const ssize_t size =
                    ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
                if (size > 0 && sockets.contains(QString::fromLatin1(target, size)))
                    return true;
            }
        }
        if (deadline.hasExpired())
            return false;
        process.waitForFinished(20);
    }
    return false;
}
