/*
 * Runs an SMTP session with blocking calls on top of an event-driven socket. SendCommand clears
 * the reply state and sends one line, then WaitForReply pumps events until OnLine or OnError sets
 * m_replyCode: 0 means still waiting, a positive value is the server's code, -1 a failure. Connect
 * greets the server and, when Authentication is set, switches to TLS and logs in; it has to
 * succeed before mail is sent. SendMail and SendAttachments then send the envelope, stream the
 * message without waiting for replies, and take their result from the answer to the final ".".
 */
#include "transport/SmtpClient.h"

#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

const QString MailBoundary = QStringLiteral("------------020103080208090607030908");

// Base64 lines of 72 characters: 54 bytes each. Files are read many lines at a time.
constexpr qint64 Base64LineBytes = 54;
// 5400 bytes. Being a multiple of 54, and so of 3, a full chunk encodes without padding, which may
// appear only at the end of the file.
constexpr qint64 FileChunk = Base64LineBytes * 100;

// Bounds of one reply: a server's reply to EHLO is a few short lines; one that talks on is cut off.
constexpr qint32 MaxReplyLine = 4096;
constexpr qsizetype MaxReplyLines = 512;
constexpr qint64 MaxReplyChars = 64 * 1024;

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Line ends of the text become CR LF, and a "." at the start of a line gets a second one, so no line of the
// text can end the message early or be read as something else by the server.
QString transparentText(QString text)
{
    // The order matters: with CR LF reduced first, a pair does not become two line ends, and the
    // dots are doubled while each line end is a single LF. "a\r\n.b" becomes "a\n.b", "a\n..b" and
    // finally "a\r\n..b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n."), QStringLiteral("\n.."));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The first line has no line end before it, so the replacement above missed it.
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('.'));
    return text;
}

QStringList headerLines(QString header)
{
    QStringList lines;
    while (!header.isEmpty()) {
        const QString line = StdModul::GetLine(header);
        // An empty line would end the header early and push the rest into the body.
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// A file name inside a quoted header parameter.
QString quoted(QString name)
{
    // Backslashes go first, or the ones added before quotes would be doubled as well.
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    name.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The number at the start of the reply line; 0 when it does not start with digits.
qint16 replyNumber(const QString& line)
{
    // Five digits at most keep toInt within range: "250-SIZE" gives 250, while 99999 exceeds
    // qint16 and gives 0.
    qsizetype n = 0;
    while (n < line.size() && n < 5 && line.at(n).isDigit())
        ++n;
    const int value = line.left(n).toInt();
    return value <= 32767 ? qint16(value) : qint16(0);
}

bool isContinuation(const QString& line)
{
    return line.size() >= 4 && replyNumber(line) > 0 && line.at(3) == QLatin1Char('-');
}

} // namespace

SmtpClient::SmtpClient(QObject* parent)
    : QObject(parent)
{
    m_socket.LineSeparator = QStringLiteral("\r\n");
    m_socket.MaxLineLength = MaxReplyLine;
    // The mail client trusts what the HTTP client trusts.
    SSLCAFile = Socket::DefaultCAFile();
    connect(&m_socket, &Socket::LineDataArrival, this, [this](const QString& line, const QString&) { OnLine(line); });
    connect(&m_socket, &Socket::Error, this, &SmtpClient::OnError);
}

SmtpClient::~SmtpClient() = default;

QString SmtpClient::SenderAddress() const
{
    // "Name <a@b>" gives "a@b"; a From without brackets is taken whole.
    const qsizetype open = From.indexOf(QLatin1Char('<'));
    if (open < 0)
        return From;
    const qsizetype close = From.indexOf(QLatin1Char('>'), open + 1);
    return close < 0 ? From.mid(open + 1) : From.mid(open + 1, close - open - 1);
}

QString SmtpClient::CutToken(QString& text, const QString& separator)
{
    return StdModul::GetToken(text, separator);
}

void SmtpClient::OnLine(const QString& line)
{
    if (m_overrun)
        return;
    m_replyBytes += line.size() + 2;
    if (m_replyLines.size() >= MaxReplyLines || m_replyBytes > MaxReplyChars) {
        // Stays set until the next Connect, so lines and errors that still come in do not replace
        // this text.
        m_overrun = true;
        LastError = QStringLiteral("Antwort des Mailservers zu lang (mehr als %1 Zeilen oder %2 KB)")
                        .arg(MaxReplyLines)
                        .arg(MaxReplyChars / 1024);
        Q_EMIT Trace(LastError);
        m_replyCode = -1;
        return;
    }
    Q_EMIT Trace(QStringLiteral("< ") + line);
    LastError = line;
    m_replyLines << line;
    // A continuation line ("250-...") is part of a longer reply: the wait goes on until its last line, so a
    // reply split over several reads never counts for the next command.
    if (isContinuation(line))
        return;
    // A line that does not start with digits is no reply: it neither ends the wait nor undoes a reply.
    if (const qint16 code = replyNumber(line); code > 0)
        m_replyCode = code;
}

void SmtpClient::OnError(qint32, const QString& description)
{
    if (m_overrun)
        return;
    LastError = description;
    m_replyCode = -1;
}

// Does not clear m_replyCode itself: callers set it to 0 before they send or connect, so a reply
// that arrives early ends the wait at once.
bool SmtpClient::WaitForReply()
{
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    while (m_replyCode == 0) {
        if (m_overrun) {
            m_replyCode = -1;
            break;
        }
        if (m_socket.state != SocketConnected) {
            LastError = QStringLiteral("Connection closed");
            m_replyCode = -1;
            break;
        }
        if (deadline.hasExpired()) {
            LastError = QStringLiteral("Timeout");
            m_replyCode = -1;
            // A late reply would otherwise be taken for the answer to the next command.
            m_socket.Disconnect();
            break;
        }
        SocketModule::PumpMessage();
        QCoreApplication::processEvents();
    }
    // Nothing more is read from a server that does not stop: it cannot answer anything after this.
    if (m_overrun)
        m_socket.Disconnect();
    return m_replyCode > 0;
}

// Returns the reply code, 0 without a connection, or -1 on failure. Callers divide by 100 or
// compare with one code, so 0 and -1 both count as refused.
qint16 SmtpClient::SendCommand(const QString& command)
{
    if (m_socket.state != SocketConnected) {
        LastError = QStringLiteral("Not Connected.");
        Q_EMIT Trace(LastError);
        return 0;
    }
    // A line break would turn one command into two, and replies would no longer match commands.
    if (hasLineBreak(command)) {
        LastError = QStringLiteral("Line break in an SMTP command");
        return -1;
    }
    // The credentials follow AUTH in plain base64, so the trace shows a placeholder.
    const bool secret = command.startsWith(QStringLiteral("AUTH "), Qt::CaseInsensitive);
    Q_EMIT Trace(QStringLiteral("> ") + (secret ? QStringLiteral("AUTH PLAIN ********") : command));
    m_replyCode = 0;
    m_replyLines.clear();
    m_replyBytes = 0;
    if (m_socket.SendData(command) < 0) {
        LastError = QStringLiteral("Send failed");
        m_replyCode = -1;
        return m_replyCode;
    }
    WaitForReply();
    return m_replyCode;
}

// Must directly follow an EHLO, because it looks for the offer in m_replyLines, which the next
// command clears. On success the session is encrypted and greeted again.
bool SmtpClient::StartTls()
{
    bool offered = false;
    // Skips code and separator: "250-STARTTLS" leaves "STARTTLS".
    for (const QString& line : m_replyLines)
        offered = offered || line.mid(4).trimmed().compare(QStringLiteral("STARTTLS"), Qt::CaseInsensitive) == 0;
    if (!offered) {
        LastError = QStringLiteral("The server offers no encrypted connection for the login");
        return false;
    }
    if (SendCommand(QStringLiteral("STARTTLS")) != 220)
        return false;
    m_socket.SSLCAFile = SSLCAFile;
    m_socket.SSLInit();
    if (m_socket.state != SocketConnected || m_socket.SSLHandle == 0) {
        LastError = m_socket.SSLCertificateRefused ? Socket::CertificateRefusedText(QString())
                                                   : QStringLiteral("STARTTLS failed");
        return false;
    }
    const QString address = SenderAddress();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // What the server announced before encryption no longer holds, so EHLO is repeated.
    return SendCommand(QStringLiteral("EHLO ") + (at < 0 ? address : address.mid(at + 1))) / 100 == 2;
}

bool SmtpClient::Connect(const QString& server, qint16 port)
{
    LastError.clear();
    if (m_socket.state == SocketConnected)
        m_socket.Disconnect();
    // Cleared before the socket connects, since the greeting may come in while the loop below
    // still waits.
    m_replyCode = 0;
    m_replyLines.clear();
    m_replyBytes = 0;
    m_overrun = false;
    if (hasLineBreak(From)) {
        LastError = QStringLiteral("Line break in a mail header or address");
        return false;
    }

    m_socket.SSLEnable = false;
    // Ports above 32767 arrive as negative numbers and the cast restores them: -25536 becomes
    // 40000.
    m_socket.Connect(server, quint16(port));
    const QDeadlineTimer connectDeadline(ReplyTimeoutMs);
    while (m_socket.state == SocketConnecting && !connectDeadline.hasExpired()) {
        SocketModule::PumpMessage();
        QCoreApplication::processEvents();
    }
    if (m_socket.state != SocketConnected) {
        m_socket.Disconnect();
        LastError = QStringLiteral("Cannot Connect");
        return false;
    }

    // Disconnect sends QUIT, whose reply would overwrite the reason of the failure.
    const auto fail = [this] {
        const QString reason = LastError;
        Disconnect();
        LastError = reason;
        return false;
    };
    // Only a positive (2xx) greeting and EHLO reply count: anything else is no usable session.
    if (!WaitForReply() || m_replyCode / 100 != 2)
        return fail();
    const QString address = SenderAddress();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (SendCommand(QStringLiteral("EHLO ") + (at < 0 ? address : address.mid(at + 1))) / 100 != 2)
        return fail();
    if (Authentication.isEmpty())
        return true;

    // The password leaves only over a verified encrypted connection.
    if (m_socket.SSLHandle == 0 && !StartTls())
        return fail();
    QString rest = Authentication;
    const QString user = CutToken(rest, QStringLiteral(":"));
    // PLAIN expects an authorization identity, here empty, then user and password, each behind a
    // NUL. Only the first colon separates, so the password may contain more.
    const QString login = QChar(0) + user + QChar(0) + rest;
    if (SendCommand(QStringLiteral("AUTH PLAIN ") + StdHttp::Base64Encode(login)) != 235)
        return fail();
    return true;
}

// Runs before the envelope, so a bad value stops the mail while nothing has been sent. A line
// break would let a value add header lines of its own.
bool SmtpClient::CheckHeaders(const QString& recipient, const QString& subject, const QStringList& more)
{
    bool broken = hasLineBreak(From) || hasLineBreak(ReplyTo) || hasLineBreak(recipient) || hasLineBreak(subject);
    for (const QString& line : more)
        broken = broken || hasLineBreak(line);
    if (broken)
        LastError = QStringLiteral("Line break in a mail header or address");
    return !broken;
}

// For lines inside DATA only: the server removes one leading dot. The closing "." goes through
// SendCommand, where it is not doubled.
bool SmtpClient::SendLine(const QString& line)
{
    return m_socket.SendData(line.startsWith(QLatin1Char('.')) ? QLatin1Char('.') + line : line) >= 0;
}

// After the 3xx reply to DATA the server reads everything as message text, so the caller has to
// finish with a "." line.
bool SmtpClient::SendEnvelope(const QString& recipient)
{
    if (SendCommand(QStringLiteral("MAIL FROM: <") + SenderAddress() + QLatin1Char('>')) / 100 != 2)
        return false;
    if (SendCommand(QStringLiteral("RCPT TO: <") + recipient + QLatin1Char('>')) / 100 != 2)
        return false;
    return SendCommand(QStringLiteral("DATA")) / 100 == 3;
}

bool SmtpClient::SendMail(const QString& Recipient, const QString& Subject, const QString& MailText)
{
    const QStringList extra = headerLines(header);
    if (!CheckHeaders(Recipient, Subject, extra) || !SendEnvelope(Recipient))
        return false;
    QStringList lines;
    lines << QStringLiteral("From: ") + From;
    if (!ReplyTo.isEmpty())
        lines << QStringLiteral("Reply-To: ") + ReplyTo;
    lines << QStringLiteral("To: ") + Recipient << QStringLiteral("Subject: ") + Subject;
    // The empty string at the end becomes the blank line that separates header from body.
    lines << extra << QString();
    for (const QString& line : lines) {
        if (!SendLine(line))
            break;
    }
    // Sent directly, since transparentText has already doubled the dots and SendLine would double
    // a leading one again.
    m_socket.SendData(transparentText(MailText));
    return SendCommand(QStringLiteral(".")) / 100 == 2;
}

bool SmtpClient::SendAttachments(const QString& Recipient,
                                 const QString& Subject,
                                 const QString& MailText,
                                 const QString& Attachments)
{
    const QStringList extra = headerLines(header);
    QStringList paths;
    QString rest = Attachments;
    while (!rest.isEmpty()) {
        const QString path = StdModul::GetLine(rest);
        if (!path.isEmpty())
            paths << path;
    }
    // The names end up in the part headers, so they go through the same line break check.
    QStringList names;
    for (const QString& path : paths)
        names << StdModul::FileName(path);
    if (!CheckHeaders(Recipient, Subject, extra + names) || !SendEnvelope(Recipient))
        return false;

    QStringList lines;
    lines << QStringLiteral("From: ") + From << QStringLiteral("To: ") + Recipient
          << QStringLiteral("Subject: ") + Subject
          << QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + MailBoundary + QLatin1Char('"');
    lines << extra << QString() << QStringLiteral("This is a multi-part message in MIME format.") << QString()
          << QStringLiteral("--") + MailBoundary << QStringLiteral("Content-Type: text/plain; charset=ISO-8859-1")
          << QStringLiteral("Content-Transfer-Encoding: 8bit") << QString();
    for (const QString& line : lines)
        SendLine(line);
    m_socket.SendData(transparentText(MailText));
    SendLine(QString());
    // A file that is missing or cannot be opened is left out and does not fail the mail.
    for (const QString& path : paths)
        SendFilePart(MailBoundary, path);
    SendLine(QStringLiteral("--") + MailBoundary + QStringLiteral("--"));
    return SendCommand(QStringLiteral(".")) / 100 == 2;
}

void SmtpClient::SendFilePart(const QString& digits, const QString& path)
{
    if (!StdModul::FileExists(path))
        return;
    // Opened before any line goes out, so an unreadable file leaves no empty part behind.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString name = quoted(StdModul::FileName(path));
    const QStringList lines = {QStringLiteral("--") + digits,
                               QStringLiteral("Content-Type: application/octet-stream; name=") + name,
                               QStringLiteral("Content-Transfer-Encoding: base64"),
                               QStringLiteral("Content-Disposition: attachment; filename=") + name,
                               QString()};
    for (const QString& line : lines)
        SendLine(line);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(FileChunk);
        if (chunk.isEmpty())
            break;
        QStringList encoded;
        for (qsizetype pos = 0; pos < chunk.size(); pos += Base64LineBytes)
            encoded << StdHttp::Base64EncodeBytes(chunk.mid(pos, Base64LineBytes));
        // Base64 holds no dots, so the lines can bypass SendLine and go out in one call.
        if (m_socket.SendData(encoded.join(QStringLiteral("\r\n"))) < 0)
            return;
    }
    SendLine(QString());
}

// When connected, waits for the answer to QUIT, up to ReplyTimeoutMs, and so replaces LastError.
void SmtpClient::Disconnect()
{
    if (m_socket.state == SocketConnected)
        SendCommand(QStringLiteral("QUIT"));
    m_socket.Disconnect();
}
