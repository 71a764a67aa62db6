/*
 * Serves FTP locations through one client, created on first use. Listing, transfer, delete and
 * existence calls go through Connect first, which reuses a matching login, and then hand the
 * client a server path cut from the location. Listings take one more step: folderListing keeps the
 * raw text of the last folder asked for, so ListItems and ListFolders on the same location parse
 * one answer. Login and transfer errors reach the caller in Message, listing errors in
 * ListingProblem.
 */
#include "transport/vuskConnector_Ftp.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "transport/FtpClient.h"
#include "transport/FtpListing.h"

#include <QDate>

namespace {

QString forwardSlashes(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

} // namespace

vuskConnector_Ftp::vuskConnector_Ftp() = default;
vuskConnector_Ftp::~vuskConnector_Ftp() = default;

FtpClient& vuskConnector_Ftp::client()
{
    if (!m_client)
        m_client = std::make_unique<FtpClient>();
    return *m_client;
}

bool vuskConnector_Ftp::Connect(const QString& url)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, true);
    // The flag is needed besides the four fields: after a failed login or a Disconnect they still
    // describe the earlier login and could match.
    if (m_loggedIn && host == m_loginHost && port == m_loginPort && user == m_loginUser && password == m_loginPassword)
        return true;

    // Unattended runs must not stop at a window, so a new login is only logged.
    StdLog::WriteLog(QStringLiteral("connect to ") + host, 3, StdLog::LogKind::Plain);
    FtpClient& ftp = client();
    ftp.Port = port;
    m_loggedIn = ftp.Connect(host, user, password);
    Message = ftp.LastError;
    // Remembered only once it worked, so a failed login is tried again by the next call.
    if (m_loggedIn) {
        m_loginHost = host;
        m_loginPort = port;
        m_loginUser = user;
        m_loginPassword = password;
    }
    return m_loggedIn;
}

void vuskConnector_Ftp::Disconnect()
{
    if (m_client)
        m_client->Disconnect();
    m_loggedIn = false;
}

QString vuskConnector_Ftp::ServerPath(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const QString afterScheme = scheme < 0 ? url : url.mid(scheme + 3);
    const qsizetype slash = afterScheme.indexOf(QLatin1Char('/'));
    return QLatin1Char('/') + (slash < 0 ? QString() : afterScheme.mid(slash + 1));
}

QString vuskConnector_Ftp::folderListing(const QString& url)
{
    if (m_listingValid && url == m_listingLocation) {
        // Set again with the cached text, so a repeated call still reports a listing that was cut
        // short.
        ListingProblem = m_listingCut;
        return m_listing;
    }
    QString path = forwardSlashes(url);
    if (path.size() > 1)
        path.chop(1);
    FtpClient& ftp = client();
    ftp.setCurDir(ServerPath(path));
    // A folder the server cannot change to has no listing; the current folder's would name other files.
    ftp.ListingProblem.clear();
    m_listing = ftp.LastCode().startsWith(QLatin1Char('2')) ? ftp.Dir() : QString();
    m_listingCut = ftp.ListingProblem;
    ListingProblem = m_listingCut;
    m_listingLocation = url;
    // An empty or cut listing is kept too; the server is asked again only after another location
    // has taken this single slot.
    m_listingValid = true;
    return m_listing;
}

QList<vuskConnectorItem> vuskConnector_Ftp::ListItems(const QString& url)
{
    QList<vuskConnectorItem> items;
    if (!Connect(url))
        return items;
    const QString folder = forwardSlashes(url);
    for (const FtpListing::Entry& entry : FtpListing::Parse(folderListing(url), QDate::currentDate())) {
        if (entry.folder)
            continue;
        vuskConnectorItem item;
        item.Name = entry.name;
        // Keeps the trailing separator, so that filename() yields a location GetItem can take.
        item.Path = folder;
        item.Datum = entry.date;
        item.length = entry.size;
        items.append(item);
    }
    return items;
}

QStringList vuskConnector_Ftp::ListFolders(const QString& url)
{
    QStringList names;
    if (!Connect(url))
        return names;
    for (const FtpListing::Entry& entry : FtpListing::Parse(folderListing(url), QDate::currentDate())) {
        if (entry.folder)
            names.append(entry.name);
    }
    return names;
}

bool vuskConnector_Ftp::GetItem(const QString& url, const QString& file)
{
    if (!Connect(url))
        return false;
    const bool ok = client().GetFile(ServerPath(forwardSlashes(url)), file);
    // Copied after success as well, so Message does not keep an older call's error.
    Message = client().LastError;
    return ok;
}

bool vuskConnector_Ftp::SetItem(QString& url, const QString& file)
{
    if (!Connect(url))
        return false;
    const bool ok = client().PutFile(file, ServerPath(forwardSlashes(url)));
    Message = client().LastError;
    return ok;
}

bool vuskConnector_Ftp::AddItem(QString& url, const QString& file)
{
    return SetItem(url, file);
}

bool vuskConnector_Ftp::DeleteItem(const QString& url)
{
    if (!Connect(url))
        return false;
    const bool ok = client().Delete(ServerPath(forwardSlashes(url)));
    Message = client().LastError;
    return ok;
}

bool vuskConnector_Ftp::Exists(const QString& url)
{
    // A failed login also gives false, so false alone does not prove the file missing.
    return Connect(url) && client().Exists(ServerPath(url));
}
