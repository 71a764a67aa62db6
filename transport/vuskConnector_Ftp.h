#pragma once

#include "transport/vuskConnectorBackend.h"

#include <memory>

class FtpClient;

// The connector of "ftp://" locations, with an FTP client of its own. It logs in once per host, port, user
// and password, and reads each folder's listing once: listings stay as first read for the life of the
// connector, also after a store or delete. Items carry the listing's local DateText. It describes no
// single item and sets no dates (SelectItem, SetDateTime keep the contract's defaults).
class vuskConnector_Ftp : public vuskConnectorBackend
{
public:
    vuskConnector_Ftp();
    ~vuskConnector_Ftp() override;

    // Logs in unless the last successful login was to the same host, port, user and password.
    bool Connect(const QString& url) override;
    // Logs out; the next Connect logs in again.
    void Disconnect() override;
    QList<vuskConnectorItem> ListItems(const QString& url) override;
    QStringList ListFolders(const QString& url) override;
    bool GetItem(const QString& url, const QString& file) override;
    // Creates no remote folder.
    bool SetItem(QString& url, const QString& file) override;
    bool AddItem(QString& url, const QString& file) override;
    bool DeleteItem(const QString& url) override;
    // The server tells a modification time of the file (MDTM).
    bool Exists(const QString& url) override;

    // The path on the server of a location: "/" and what follows the host part ("/" when nothing does).
    static QString ServerPath(const QString& url);

private:
    FtpClient& client();
    // The listing of the folder, read once per exact location text.
    QString folderListing(const QString& url);

    std::unique_ptr<FtpClient> m_client;
    bool m_loggedIn = false;
    QString m_loginHost;
    qint32 m_loginPort = 0;
    QString m_loginUser;
    QString m_loginPassword;
    bool m_listingValid = false;
    QString m_listingLocation;
    QString m_listing;
    QString m_listingCut; // why m_listing is not whole
};
