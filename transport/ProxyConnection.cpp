/*
 * Turns a caller's Socket into a tunnel by sending an HTTP CONNECT request and reading the proxy's
 * answer. Connect runs the whole exchange in one blocking call: it borrows the Socket by clearing
 * its separator and hooking its DataArrival signal, then pumps messages until the answer is in,
 * the connection ends or a limit expires. Meanwhile OnDataArrival cuts the bytes into lines and
 * leaves status, reason and surplus bytes in members that Connect evaluates. Before surplus bytes
 * are passed on, the hook is gone and the separator is back.
 */
#include "transport/ProxyConnection.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "transport/ProxyText.h"
#include "transport/Socket.h"

#include <QDeadlineTimer>

namespace {

void log(const QString& text)
{
    StdLog::WriteLog(text, 3, StdLog::LogKind::Plain);
}

// A host name is one word; anything at or below a blank could end the request line early.
bool isPlainHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

ProxyConnection::ProxyConnection(::Socket& socket)
    : Socket(socket)
{}

ProxyConnection::~ProxyConnection()
{
    // The Socket outlives this object, and the handler captures this, so a connection left in
    // place could call into a destroyed object.
    QObject::disconnect(m_arrival);
}

void ProxyConnection::Connect(const QString& host, qint32 port, const QString& proxy)
{
    LastError.clear();
    header.clear();
    Returnvalue = 0;
    m_answerState = 0;
    m_answerBuffer.clear();
    m_reason.clear();
    m_rest.clear();

    const ProxyText proxyText = ProxyText::Parse(proxy);
    // Checked before the Socket is touched, so a refused name leaves its separator and connection
    // as they were. An empty proxy text also ends here, because its Server is empty.
    if (!isPlainHost(host) || !isPlainHost(proxyText.Server)) {
        LastError = StdRes::GetText(Text::ProxyUnreachable);
        fail();
        return;
    }

    const QString separator = Socket.LineSeparator;
    Socket.LineSeparator.clear();
    QObject::disconnect(m_arrival);
    m_arrival = QObject::connect(
        &Socket, &Socket::DataArrival, [this](const QByteArray& bytes, const QString&) { OnDataArrival(bytes); });
    // Has to run on each way out from here on, otherwise the caller's Socket stays without its
    // separator.
    auto finish = [&] {
        QObject::disconnect(m_arrival);
        Socket.LineSeparator = separator;
    };

    Socket.Connect(proxyText.Server, proxyText.Port);
    log(StdRes::GetText(Text::EstablishingConnection) + QLatin1Char(' ') + proxyText.Server + QLatin1Char(':') +
        QString::number(proxyText.Port) + QStringLiteral("..."));
    // The Socket's connect timer ends this wait; the deadline only guards against a Socket without one.
    const QDeadlineTimer connectLimit(std::max<int>(Socket.timeout, 0) + AnswerTimeoutMs);
    while (Socket.state == SocketConnecting && !connectLimit.hasExpired())
        SocketModule::PumpMessage(50);
    if (Socket.state != SocketConnected) {
        LastError = StdRes::GetText(Text::ProxyUnreachable);
        finish();
        fail();
        return;
    }

    const QString requestLine =
        QStringLiteral("CONNECT ") + host + QLatin1Char(':') + QString::number(port) + QStringLiteral(" HTTP/1.0");
    QString request = requestLine + QStringLiteral("\r\n");
    if (proxyText.HasCredentials)
        request += QStringLiteral("Proxy-Authorization: ") + proxyText.BasicCredentials() + QStringLiteral("\r\n");
    Socket.SendData(request);
    Socket.SendData(QStringLiteral("\r\n"));
    // Only the request line: the credentials line must never reach the log.
    log(requestLine);

    const QDeadlineTimer answerLimit(AnswerTimeoutMs);
    while (m_answerState < 2 && Socket.state == SocketConnected && !answerLimit.hasExpired())
        SocketModule::PumpMessage(50);
    log(header + QStringLiteral("-----"));

    // Integer division lets 200 to 299 through; 407 gives 4, and 0, which stands for an unreadable
    // status, fails as well.
    if (Returnvalue / 100 != 2) {
        LastError = StdRes::GetText(Text::ProxyError) + QLatin1Char(' ') + QString::number(Returnvalue) +
                    QStringLiteral(": ") + m_reason;
        finish();
        fail();
        return;
    }
    if (Socket.state != SocketConnected) {
        LastError = StdRes::GetText(Text::ProxyConnectionLost);
        finish();
        fail();
        return;
    }

    m_answerState = 0;
    header.clear();
    Returnvalue = 0;
    LastError.clear();
    // Comes before the surplus bytes are handed on: with the hook still in place, OnDataArrival
    // would take them for a new status line.
    finish();
    if (!m_rest.isEmpty()) {
        // What the target said first (an FTP server's greeting) may share a read with the proxy's answer.
        const QByteArray rest = m_rest;
        m_rest.clear();
        // These bytes were counted on arrival and go through HandleEvent a second time, so they
        // are taken off the count first.
        Socket.BytesReceived -= rest.size();
        Socket.HandleEvent(SocketEventData, rest);
    }
}

void ProxyConnection::fail()
{
    // The Socket stays as it is: a proxy that refused keeps its connection until it closes it.
    log(LastError);
}

void ProxyConnection::OnDataArrival(const QByteArray& bytes)
{
    if (m_answerState > 1) {
        m_rest += bytes;
        return;
    }
    m_answerBuffer += bytes;
    for (;;) {
        const qsizetype lf = m_answerBuffer.indexOf('\n');
        // An answer line or header without end is no answer: the wait ends here, not when memory does.
        if ((lf < 0 ? m_answerBuffer.size() : lf) > MaxAnswerLine || header.size() > MaxAnswerHeader) {
            // Cleared even if the status line said 200, so that Connect reports a failure.
            Returnvalue = 0;
            m_reason = QStringLiteral("Antwort des Proxys zu groß");
            m_answerBuffer.clear();
            Socket.Disconnect();
            return;
        }
        if (lf < 0)
            break;
        QByteArray raw = m_answerBuffer.left(lf);
        m_answerBuffer.remove(0, lf + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty()) {
            m_answerState = 2;
            m_rest = m_answerBuffer;
            m_answerBuffer.clear();
            return;
        }
        const QString line = StdModul::FromAnsiBytes(raw);
        header += line + QStringLiteral("\r\n");
        if (m_answerState == 0) {
            // For "HTTP/1.0 407 Proxy Authentication Required" the first cut drops the version,
            // the second yields 407, and the remainder becomes the reason. A code that is no
            // number, or beyond 32767, counts as 0.
            QString rest = line;
            StdModul::GetToken(rest, QStringLiteral(" "));
            if (Returnvalue == 0) {
                bool ok = false;
                const qint16 code = StdModul::GetToken(rest, QStringLiteral(" ")).toShort(&ok);
                Returnvalue = ok ? code : 0;
                m_reason = rest;
            }
            m_answerState = 1;
        }
    }
}
