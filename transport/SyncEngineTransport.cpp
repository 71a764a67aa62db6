#include "transport/SyncEngineTransport.h"

#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "transport/HttpClient.h"
#include "transport/SmtpClient.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QSaveFile>

SmtpMailClient::SmtpMailClient()
    : m_client(std::make_unique<SmtpClient>())
{}

SmtpMailClient::~SmtpMailClient() = default;

bool SmtpMailClient::Connect(const QString& server, qint16 port)
{
    m_client->From = From;
    m_client->Authentication = Authentication;
    m_client->LastError.clear();
    const bool ok = m_client->Connect(server, port);
    LastError = m_client->LastError;
    return ok;
}

bool SmtpMailClient::SendMail(const QString& recipient, const QString& subject, const QString& text)
{
    m_client->LastError.clear();
    const bool ok = m_client->SendMail(recipient, subject, text);
    LastError = m_client->LastError;
    return ok;
}

void SmtpMailClient::Disconnect()
{
    m_client->Disconnect();
}

HttpWebClient::HttpWebClient()
    : m_client(std::make_unique<HttpClient>())
{}

HttpWebClient::~HttpWebClient() = default;

void HttpWebClient::GetDocument(const QString& url)
{
    // Credentials come from each location alone: a login of one page never goes to the next address
    // (a redirection the engine follows may lead to another server).
    m_client->User.clear();
    m_client->Password.clear();
    m_client->Cookie.clear();
    m_client->AuthType = 0;
    m_client->GetDocument(url);
    Returnvalue = m_client->Returnvalue;
    Document = m_client->Document;
    LastError = m_client->LastError;
    // Part of a page or file is no page or file.
    if (Returnvalue != 0 && !m_client->Complete()) {
        Returnvalue = 0;
        Document.clear();
        if (LastError.isEmpty())
            LastError = StdRes::GetText(Text::DownloadFailed);
    }
}

void HttpWebClient::GetFile(const QString& url, const QString& file)
{
    GetDocument(url);
    Document.clear();
    if (Returnvalue != 200)
        return;
    // The client holds the body as one character per byte; the file gets the bytes back.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(StdModul::ToAnsiBytes(m_client->Document)) < 0 || !out.commit())
        LastError = out.errorString();
}

QString HttpWebClient::HeaderField(const QString& name) const
{
    return m_client->HeaderField(name);
}

namespace SyncEngineTransport {

void Install(SyncEngine& engine)
{
    engine.setMailClientFactory([] { return std::make_unique<SmtpMailClient>(); });
    engine.setWebClientFactory([] { return std::make_unique<HttpWebClient>(); });
}

std::unique_ptr<SyncEngine> NewEngine()
{
    auto engine = std::make_unique<SyncEngine>(std::make_unique<vuskConnection>(),
                                               [] { return std::make_unique<vuskConnector>(); });
    Install(*engine);
    return engine;
}

} // namespace SyncEngineTransport
