#pragma once

#include <QString>

// What the core needs of an HTTP client: web pages for the scan of "Url" items, and the files of "Url"
// items for the run. The transport's HttpClient serves behind it; a fresh client has no proxy and never
// asks the user anything. Redirections are not followed: the caller reads the "Location" header.
class SyncWebClient
{
public:
    virtual ~SyncWebClient() = default;

    // Status of the last response, 0 when no answer arrived.
    qint16 Returnvalue = 0;
    // Body of the last GetDocument.
    QString Document;
    // Reason of the last failure.
    QString LastError;

    // GET of the location into Document.
    virtual void GetDocument(const QString& url) = 0;
    // GET of the location into the local file (written whole, replacing it).
    virtual void GetFile(const QString& url, const QString& file) = 0;
    // A header of the last response, names compared ignoring case; "" when absent.
    virtual QString HeaderField(const QString& name) const = 0;
};
