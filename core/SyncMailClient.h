#pragma once

#include <QString>

// What a run's mail report needs of a mail client. The transport's SmtpClient serves behind it; the core
// cannot name that class. One object serves one report: the sender and credentials are set once, then one
// connection per recipient (Connect, SendMail, Disconnect).
class SyncMailClient
{
public:
    virtual ~SyncMailClient() = default;

    // Sender address.
    QString From;
    // "user:password" for the login; "" = none. Never logged.
    QString Authentication;
    // Reason of the last failure; the caller empties it before each recipient.
    QString LastError;

    // Connects and greets; false with LastError set.
    virtual bool Connect(const QString& server, qint16 port) = 0;
    // One plain mail; true when the server accepted it, else false with LastError set.
    virtual bool SendMail(const QString& recipient, const QString& subject, const QString& text) = 0;
    // Ends the session.
    virtual void Disconnect() = 0;
};
