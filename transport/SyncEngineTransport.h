#pragma once

#include "core/SyncEngine.h"
#include "core/SyncMailClient.h"
#include "core/SyncWebClient.h"

#include <memory>

class HttpClient;
class SmtpClient;

// The transport's clients behind the core's seams, and an engine wired to them: the program and the
// tests make their engines here.

// A mail report's client on the transport's SmtpClient.
class SmtpMailClient : public SyncMailClient
{
public:
    SmtpMailClient();
    ~SmtpMailClient() override;

    bool Connect(const QString& server, qint16 port) override;
    bool SendMail(const QString& recipient, const QString& subject, const QString& text) override;
    void Disconnect() override;

    // The client itself, for settings the core does not know (a CA file, the reply timeout).
    SmtpClient& client() { return *m_client; }

private:
    std::unique_ptr<SmtpClient> m_client;
};

// Web pages and files on a fresh HttpClient: no proxy, no proxy prompt, no key.
class HttpWebClient : public SyncWebClient
{
public:
    HttpWebClient();
    ~HttpWebClient() override;

    void GetDocument(const QString& url) override;
    void GetFile(const QString& url, const QString& file) override;
    QString HeaderField(const QString& name) const override;

private:
    std::unique_ptr<HttpClient> m_client;
};

namespace SyncEngineTransport {

// Installs the transport's mail and web clients in an engine.
void Install(SyncEngine& engine);
// An engine on a new vuskConnection with the transport's local connector and clients.
std::unique_ptr<SyncEngine> NewEngine();

} // namespace SyncEngineTransport
