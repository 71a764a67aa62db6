// The control connection of the FTP client: login, commands, the reply parser and its bounded waits.
#include "transport/FtpClient.h"

#include "base/StdLog.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/Dravik.h"
#include "transport/ProxyConnection.h"
#include "transport/SocketModule.h"

#include <QDeadlineTimer>
#include <QTimeZone>

namespace {

const QString NoPassiveMarker = QStringLiteral("#nopasv");

} // namespace

qint64 FtpClient::LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > 100000000000000000)
            break;
    }
    return value;
}

FtpClient::FtpClient(QObject* parent)
    : QObject(parent)
{
    CtrlSocket.LineSeparator = QStringLiteral("\n");
    connect(
        &CtrlSocket, &Socket::LineDataArrival, this, [this](const QString& line, const QString&) { OnCtrlLine(line); });
    connect(&CtrlSocket, &Socket::Closed, this, &FtpClient::OnCtrlClosed);
    connect(&CtrlSocket, &Socket::Error, this, &FtpClient::OnCtrlError);
    connect(&DataSocket, &Socket::DataArrival, this, [this](const QByteArray& bytes, const QString&) {
        OnDataArrival(bytes);
    });
    connect(&DataSocket, &Socket::Closed, this, &FtpClient::OnDataClosed);
    connect(&DataSocketServer, &Socket::ConnectionRequest, this, &FtpClient::OnConnectionRequest);
}

FtpClient::~FtpClient()
{
    m_disconnectRequested = true;
    EndTransfer();
    CloseAll();
}

void FtpClient::CloseAll()
{
    CtrlSocket.Disconnect();
    DataSocket.Disconnect();
    DataSocketServer.Disconnect();
}

QString FtpClient::CutToken(QString& text, const QString& separator)
{
    return StdModul::GetToken(text, separator);
}

void FtpClient::TraceLine(const QString& text)
{
    StdLog::WriteLog(text, 3, StdLog::LogKind::Plain);
    Q_EMIT Trace(text);
}

void FtpClient::ClearReplies()
{
    CancelFlag = false;
    while (!m_replies.isEmpty())
        TraceLine(QStringLiteral("#? ") + m_replies.dequeue());
}

bool FtpClient::HasLineBreak(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0)))
        return false;
    LastError = QStringLiteral("Line break in an FTP command refused");
    TraceLine(QStringLiteral("# ") + LastError);
    return true;
}

qint32 FtpClient::SendCommand(const QString& text)
{
    // A CR or LF would end the command early and make the rest of the name a command of its own.
    if (HasLineBreak(text))
        return 0;
    const bool secret = text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive);
    QByteArray bytes;
    if (!EncodeLine(text, bytes))
        return 0;
    TraceLine(QStringLiteral("< ") + (secret ? QStringLiteral("PASS ********") : text));
    CtrlSocket.SendData(bytes + QByteArrayLiteral("\r\n"), false);
    return WaitReply();
}

bool FtpClient::EncodeLine(const QString& text, QByteArray& bytes)
{
    if (m_utf8) {
        bytes = text.toUtf8();
        return true;
    }
    // A line in another encoding would name another file or folder than the rest of the connection does.
    if (!TextFile::fitsAnsi(text)) {
        const bool secret = text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive);
        LastError = QStringLiteral("Der Server kennt kein UTF-8, und der Name passt nicht in Windows-1252: ") +
                    (secret ? QStringLiteral("PASS ********") : text);
        TraceLine(QStringLiteral("# ") + LastError);
        return false;
    }
    bytes = StdModul::ToAnsiBytes(text);
    return true;
}

QString FtpClient::DecodeBytes(const QByteArray& bytes) const
{
    return m_utf8 ? QString::fromUtf8(bytes) : StdModul::FromAnsiBytes(bytes);
}

void FtpClient::ChooseEncoding()
{
    m_utf8 = false;
    m_replyLines.clear();
    if (SendCommand(QStringLiteral("FEAT")) != 2)
        return;
    for (const QString& feature : std::as_const(m_replyLines)) {
        if (feature.trimmed().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0) {
            // Servers that speak UTF-8 by RFC 2640 alone refuse the OPTS; the FEAT line is what counts.
            SendCommand(QStringLiteral("OPTS UTF8 ON"));
            m_utf8 = true;
            TraceLine(QStringLiteral("# UTF-8"));
            return;
        }
    }
}

qint32 FtpClient::WaitReply()
{
    m_lastCode.clear();
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    while (m_replies.isEmpty() && !CancelFlag && CtrlSocket.state == SocketConnected && !deadline.hasExpired())
        SocketModule::PumpMessage(50);
    if (!m_replies.isEmpty()) {
        m_lastCode = m_replies.dequeue();
        return int(LeadingNumber(m_lastCode) / 100);
    }
    TraceLine(QStringLiteral("# timeout"));
    LastError = QStringLiteral("TimeOut");
    // A reply that comes after this would be taken for the answer to the next command: the connection is
    // out of step, so it ends here and the owner hears of it.
    if (CtrlSocket.state == SocketConnected) {
        CloseAll();
        if (!m_disconnectRequested)
            Q_EMIT Closed();
    }
    return 0;
}

void FtpClient::OnCtrlLine(const QString& LineData)
{
    // The socket hands over one character per byte; the connection's encoding makes text of them.
    QString line = m_utf8 ? DecodeBytes(StdModul::ToAnsiBytes(LineData)) : LineData;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    TraceLine(QStringLiteral("> ") + line);
    const int number = int(LeadingNumber(line.left(3)));
    if (m_pendingCode != 0) {
        if (number >= 100 && line.left(4) == QString::number(m_pendingCode) + QLatin1Char(' ')) {
            m_pendingCode = 0;
            m_replies.enqueue(line.left(3));
            LastError = line.mid(4);
        } else if (m_replyLines.size() < 1000) {
            m_replyLines.append(line);
        }
        return;
    }
    if (line.size() >= 4 && line.at(3) == QLatin1Char('-')) {
        // Only a real code opens a multi-line reply; anything else could never be closed again.
        m_pendingCode = number >= 100 ? qint16(number) : qint16(0);
        m_replyLines.clear();
        return;
    }
    if (number >= 100 && (line.size() == 3 || line.at(3) == QLatin1Char(' '))) {
        m_replies.enqueue(line.left(3));
        LastError = line.mid(4);
        if (line.left(3) == QLatin1String("150")) {
            const qsizetype open = line.indexOf(QLatin1Char('('));
            m_bytesTotal = open < 0 ? 0 : LeadingNumber(line.mid(open + 1));
        }
    }
}

void FtpClient::OnCtrlClosed()
{
    StdLog::WriteLog(QStringLiteral("CONTROL SOCKET CLOSED"), 3, StdLog::LogKind::Plain);
    if (!m_disconnectRequested)
        Q_EMIT Closed();
    DataSocket.Disconnect();
    DataSocketServer.Disconnect();
}

void FtpClient::OnCtrlError(qint32, const QString& Description)
{
    LastError = Description;
}

bool FtpClient::Connect(const QString& server, const QString& User, const QString& Password)
{
    LoginRefused = false;
    Unreached = false;
    ClearReplies();
    m_disconnectRequested = false;
    m_server = server;
    m_user = User;
    m_password = Password;

    QString host = server;
    m_passiveAllowed = !server.endsWith(NoPassiveMarker, Qt::CaseSensitive);
    if (!m_passiveAllowed)
        host.chop(NoPassiveMarker.size());

    // Closing our own sockets here is no loss of the connection the owner should hear about.
    m_disconnectRequested = true;
    EndTransfer();
    CloseAll();
    m_disconnectRequested = false;
    m_pendingCode = 0;
    m_replies.clear();
    m_dataPrepared = false;
    m_currentType = 0;
    m_utf8 = false;

    if (HasLineBreak(host) || HasLineBreak(User) || HasLineBreak(Password))
        return false;
    StdLog::WriteLog(QStringLiteral("# connecting ") + host, 3, StdLog::LogKind::Plain);

    if (!Proxy.isEmpty()) {
        // The control connection runs through the proxy's tunnel on the control socket itself. The proxy
        // closing on a refusal is no loss of an FTP connection the owner should hear about.
        m_disconnectRequested = true;
        ProxyConnection tunnel(CtrlSocket);
        tunnel.AnswerTimeoutMs = ReplyTimeoutMs;
        tunnel.Connect(host, Port, Proxy);
        if (!tunnel.LastError.isEmpty())
            CtrlSocket.Disconnect();
        m_disconnectRequested = false;
        if (!tunnel.LastError.isEmpty()) {
            LastError = tunnel.LastError;
            return false;
        }
    } else {
        CtrlSocket.Connect(host, Port);
        // The socket's own connect timer (5 s) ends a connect that hangs; ours only guards against none.
        const QDeadlineTimer deadline(std::max<int>(CtrlSocket.timeout, 0) + ReplyTimeoutMs);
        while (CtrlSocket.state == SocketConnecting && !CancelFlag && !deadline.hasExpired())
            SocketModule::PumpMessage(50);
    }
    if (CtrlSocket.state != SocketConnected) {
        m_disconnectRequested = true;
        CtrlSocket.Disconnect();
        m_disconnectRequested = false;
        // The user sees which address did not answer: a mistyped host or port is found at once.
        Unreached = !CancelFlag;
        LastError = StdRes::GetText(Text::ServerUnreachable) + QStringLiteral(" (%1:%2)").arg(host).arg(Port);
        return false;
    }

    if (WaitReply() != 2) {
        LastError = StdRes::GetText(Text::NoServerAnswer);
        return false;
    }
    // The encoding is settled before the login, so user name and password travel in it too; a server that
    // answers FEAT only after a login is asked again then.
    ChooseEncoding();
    const bool featLater = LastCode() == QLatin1String("530");
    if (CtrlSocket.state != SocketConnected) {
        LastError = StdRes::GetText(Text::NoServerAnswer);
        return false;
    }
    if (!m_utf8 && (!TextFile::fitsAnsi(User) || !TextFile::fitsAnsi(Password))) {
        LastError = QStringLiteral("Der Server kennt kein UTF-8, und Benutzername oder Kennwort passen nicht in "
                                   "Windows-1252");
        return false;
    }
    // Logged in only on a positive answer: 230 to USER, or 331 to USER and then 2xx to PASS.
    const qint32 userClass = SendCommand(QStringLiteral("USER ") + User);
    qint32 result = userClass;
    if (userClass == 3)
        result = SendCommand(QStringLiteral("PASS ") + Password);
    if (result == 2) {
        ++m_logins;
        m_currentType = 1;
        if (featLater)
            ChooseEncoding();
        return true;
    }
    LastError = result == 0 ? StdRes::GetText(Text::NoServerAnswer) : StdRes::GetText(Text::AuthenticationFailed);
    LoginRefused = result == 5;
    return false;
}

bool FtpClient::Reconnect()
{
    return Connect(m_server, m_user, m_password);
}

void FtpClient::Disconnect()
{
    ClearReplies();
    m_disconnectRequested = true;
    if (CtrlSocket.state == SocketConnected)
        SendCommand(QStringLiteral("QUIT"));
    EndTransfer();
    CloseAll();
}

QString FtpClient::CurDir()
{
    ClearReplies();
    if (SendCommand(QStringLiteral("PWD")) != 2)
        return QString();
    QString path = LastError.mid(1);
    const qsizetype end = path.indexOf(QLatin1String("\" "));
    if (end >= 0)
        path = path.left(end);
    path.replace(QLatin1String("\"\""), QLatin1String("\""));
    LastError.clear();
    return path;
}

void FtpClient::setCurDir(const QString& d)
{
    ClearReplies();
    SendCommand(QStringLiteral("CWD ") + d);
}

// A missing reply (class 0) is no success: the server may never have seen the command.
bool FtpClient::MkDir(const QString& d)
{
    ClearReplies();
    const qint32 c = SendCommand(QStringLiteral("MKD ") + d);
    return c >= 1 && c < 4;
}

bool FtpClient::RmDir(const QString& d)
{
    ClearReplies();
    const qint32 c = SendCommand(QStringLiteral("RMD ") + d);
    return c >= 1 && c < 4;
}

bool FtpClient::Rename(const QString& f1, const QString& f2)
{
    ClearReplies();
    if (HasLineBreak(f2))
        return false;
    const qint32 from = SendCommand(QStringLiteral("RNFR ") + f1);
    if (from < 1 || from > 3)
        return false;
    const qint32 to = SendCommand(QStringLiteral("RNTO ") + f2);
    return to >= 1 && to < 4;
}

bool FtpClient::Delete(const QString& file)
{
    ClearReplies();
    const qint32 c = SendCommand(QStringLiteral("DELE ") + file);
    return c >= 1 && c < 4;
}

bool FtpClient::ChMod(const QString& file, qint16 rights)
{
    ClearReplies();
    const qint32 c = SendCommand(QStringLiteral("SITE CHMOD ") + QString::number(rights) + QLatin1Char(' ') + file);
    return c >= 1 && c < 4;
}

bool FtpClient::Exists(const QString& file)
{
    ClearReplies();
    TraceLine(QStringLiteral("MDTM ") + file);
    return SendCommand(QStringLiteral("MDTM ") + file) == 2;
}

QDateTime FtpClient::ModifiedTime(const QString& file)
{
    if (!Exists(file))
        return {};
    // "YYYYMMDDHHMMSS", perhaps with a fraction of a second, always in UTC.
    QDateTime time = QDateTime::fromString(LastError.trimmed().left(14), QStringLiteral("yyyyMMddHHmmss"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

qint64 FtpClient::Size(const QString& file)
{
    ClearReplies();
    // Only a binary size is the count of the file's bytes.
    SetType(0);
    if (SendCommand(QStringLiteral("SIZE ") + file) != 2)
        return -1;
    bool ok = false;
    const qint64 size = LastError.trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

QString FtpClient::DataChannel()
{
    QString result;
    if (SendCommand(QStringLiteral("PASV")) == 2) {
        const qsizetype open = LastError.indexOf(QLatin1Char('('));
        const qsizetype close = open < 0 ? -1 : LastError.indexOf(QLatin1Char(')'), open + 1);
        if (open >= 0)
            result = close < 0 ? LastError.mid(open + 1) : LastError.mid(open + 1, close - open - 1);
    }
    m_dataPrepared = true;
    return result;
}

void FtpClient::setDataChannel(const QString& d)
{
    SendCommand(QStringLiteral("PORT ") + d);
    m_dataPrepared = true;
}

void FtpClient::setCancel(bool value)
{
    CancelFlag = value;
    if (value && m_downloadRunning)
        CloseAll();
}
