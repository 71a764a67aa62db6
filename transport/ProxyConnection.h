#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QString>

class Socket;

// Opens a TCP tunnel through an HTTP proxy with CONNECT, on a Socket that the caller owns and keeps: after
// success the Socket is connected through the proxy to the target, and the caller speaks its own protocol
// on it. The FTP client uses it for its control connection.
//
// One object serves one Connect. The outcome is LastError: "" when the tunnel is open, else the failure
// text (nothing is shown to the user; the failure is logged at level 3). The proxy's credentials never
// reach the log.
class ProxyConnection
{
public:
    explicit ProxyConnection(::Socket& socket);
    ~ProxyConnection();
    ProxyConnection(const ProxyConnection&) = delete;
    ProxyConnection& operator=(const ProxyConnection&) = delete;

    QString LastError;
    // The proxy's answer header, each line followed by CR LF; "" after success.
    QString header;
    // Status code of the proxy's answer; 0 before an answer and after success.
    qint16 Returnvalue = 0;
    // The tunnel's socket (the caller's). Its LineSeparator is empty during Connect and restored after.
    ::Socket& Socket;
    // Limit of the wait for the proxy's answer; a proxy that neither answers nor closes fails after it.
    int AnswerTimeoutMs = 10000;
    // Longest line of the proxy's answer, and its whole header, in bytes.
    qint32 MaxAnswerLine = 16384;
    qint32 MaxAnswerHeader = 262144;

    // Tunnels to host:port through the proxy given as a ProxyText ([user:password@]server[:port]).
    // Bytes the target sent right behind the proxy's answer are handed on to the Socket's owner as if they
    // had just arrived, once the Socket's separator is back.
    void Connect(const QString& host, qint32 port, const QString& proxy);

private:
    void OnDataArrival(const QByteArray& bytes);
    void fail();

    // 0 status line expected, 1 header lines, 2 empty line seen.
    int m_answerState = 0;
    QByteArray m_answerBuffer;
    QString m_reason;
    QByteArray m_rest;
    QMetaObject::Connection m_arrival;
};
