#pragma once

#include "transport/vuskConnectorBackend.h"

#include <QByteArray>
#include <memory>

class HttpClient;

// The connector of web folders ("http://"): lists the documents and sub-folders of a folder and describes
// one item, each through one PROPFIND of Depth 1. It only reads; fetching, storing and deleting are not
// offered. Locations are written with plain names ("http://h/Grüße 1/"); the names are encoded on the way.
// Its own HTTP client has no proxy and asks nobody for a login: credentials come only from the location.
class vuskConnector_WebDAV : public vuskConnectorBackend
{
public:
    // One resource of a multi-status answer, read by the DAV: namespace whatever prefix the server uses.
    struct Resource
    {
        QString href;
        QString displayname;
        bool collection = false;
        QString getlastmodified;
        QString getcontentlength;
        // The last segment of href, decoded: the name the server holds, blanks at its ends included. A
        // display name only where the href has none, or where the server wrote the name's bytes into the href
        // in Windows-1252 and says in the display name what they are (IIS).
        QString name() const;
    };

    vuskConnector_WebDAV();
    ~vuskConnector_WebDAV() override;

    // The resources of a multi-status answer in document order; an answer that is not well-formed gives
    // the resources complete before the fault. Bytes no UTF-8 answer may hold (nginx writes a name's own
    // bytes into its display name) are read as U+FFFD: they cost no resource.
    static QList<Resource> ParseMultiStatus(const QByteArray& xml);
    // The URL with each path segment encoded as StdHttp::UrlEncode does (an encoded URL is encoded again):
    // what a failed Exists shows.
    static QString EncodeUrlPath(const QString& url);

    // Always true: nothing is sent; the listings show whether the server answers.
    bool Connect(const QString& url) override;
    void Disconnect() override;
    // The documents of the folder (not the folder itself, no sub-folders).
    QList<vuskConnectorItem> ListItems(const QString& url) override;
    // The names of the sub-folders (not the folder itself).
    QStringList ListFolders(const QString& url) override;
    // false when the server gave no answer or a status of 400 or more; the latter is shown with the
    // server's text.
    bool Exists(const QString& url) override;
    // The first resource the URL lists (for a folder URL the folder itself).
    std::optional<vuskConnectorItem> SelectItem(const QString& url) override;
    // Changes nothing on the server: the item's date there, or dat when there is no item.
    QString SetDateTime(const QString& url, const QString& dat) override;

private:
    HttpClient& client();
    // PROPFIND of the URL; false for no answer or a status outside 200..299.
    bool list(const QString& url, QList<Resource>& resources);
    static vuskConnectorItem MakeItem(const Resource& resource, const QString& url);

    std::unique_ptr<HttpClient> m_http;
};
