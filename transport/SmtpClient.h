#pragma once

#include "transport/Socket.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Sends mail over SMTP through its own Socket: one connection per recipient as the caller drives it
// (Connect, SendMail or SendAttachments, Disconnect). Results are true/false with the reason in LastError.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    explicit SmtpClient(QObject* parent = nullptr);
    ~SmtpClient() override;

    QString From;           // "Name <address>" or the address alone
    QString LastError;      // the last reply line or error text
    QString Authentication; // "user:password" for AUTH PLAIN; "" = none
    QString header;         // extra header lines added to every mail, one per line
    QString ReplyTo;        // "" = no Reply-To line
    // CA certificates trusted besides the system's store (and SSL_CERT_FILE) for the encrypted connection
    // that a login needs; at first the file beside the program that the HTTP client trusts too.
    QString SSLCAFile;
    // Limit for every wait for a reply (greeting, commands), on a monotonic clock.
    int ReplyTimeoutMs = 60000;

    bool Connect(const QString& server, qint16 port);
    bool SendMail(const QString& Recipient, const QString& Subject, const QString& MailText);
    void Disconnect();
    // As SendMail, as a MIME multipart message with the files of `Attachments` (one path per line).
    bool SendAttachments(const QString& Recipient,
                         const QString& Subject,
                         const QString& MailText,
                         const QString& Attachments);

Q_SIGNALS:
    // "> " and each command sent (a login masked), "< " and each reply line, "Not Connected.".
    void Trace(const QString& text);

private:
    qint16 SendCommand(const QString& command);
    QString CutToken(QString& text, const QString& separator);
    void SendFilePart(const QString& digits, const QString& path);

    bool WaitForReply();
    void OnLine(const QString& line);
    void OnError(qint32 number, const QString& description);
    bool StartTls();
    bool CheckHeaders(const QString& recipient, const QString& subject, const QStringList& more);
    bool SendLine(const QString& line);
    bool SendEnvelope(const QString& recipient);
    QString SenderAddress() const;

    Socket m_socket;
    qint16 m_replyCode = 0;
    QStringList m_replyLines; // lines of the reply being read, continuation lines included
    qint64 m_replyBytes = 0;  // their characters
    bool m_overrun = false;   // the reply passed its bound: the connection is given up
};
