#pragma once

#include <QString>

// What an index needs of the connection to its exchange folder: whole text documents in and out.
// The connection of the transport layer implements it; the core sees nothing else of it here.
class SyncDocumentTransport
{
public:
    virtual ~SyncDocumentTransport() = default;

    // The whole text of one document, exactly as stored (an empty document stored as "-" reads "-").
    // Empties LastError first. A document that does not exist gives "" with LastError ""; any other
    // failure gives "" with LastError set.
    virtual QString GetDocument(const QString& location) = 0;

    // Writes one whole text document, empty data as the single character "-". Empties LastError first
    // and sets it on failure: callers judge success by LastError being "" afterwards. With nohttp a
    // server-script location is not written.
    virtual void SaveDocument(const QString& location, const QString& data, bool nohttp) = 0;

    // "" = no error; read after every call above.
    QString LastError;
};
