#pragma once

#include "base/TextFile.h"

#include <QByteArray>
#include <QString>

// What an index needs of the connection to its exchange folder: whole text documents in and out.
// The connection of the transport layer implements it; the core sees nothing else of it here.
class SyncDocumentTransport
{
public:
    virtual ~SyncDocumentTransport() = default;

    // The whole text of one document, exactly as stored (an empty document stored as "-" reads "-").
    // Empties LastError first. A document that does not exist gives "" with LastError "" and Missing
    // true; any other failure gives "" with LastError set. Missing is false after every other answer.
    virtual QString GetDocument(const QString& location) = 0;

    // Writes one whole text document, empty data as the single character "-". Empties LastError first
    // and sets it on failure: callers judge success by LastError being "" afterwards. With nohttp a
    // server-script location is not written.
    virtual void SaveDocument(const QString& location, const QString& data, bool nohttp) = 0;

    // The same two with the text as UTF-8 bytes, for large documents: a transport that stores bytes can
    // pass them on without a UTF-16 copy of the whole text. The defaults convert.
    virtual QByteArray GetDocumentUtf8(const QString& location) { return GetDocument(location).toUtf8(); }
    virtual void SaveDocumentUtf8(const QString& location, const QByteArray& data, bool nohttp)
    {
        SaveDocument(location, QString::fromUtf8(data), nohttp);
    }
    // The same with the size UTF-8 bytes given in pieces, so that a large document is never copied whole where
    // the transport can write it as it comes. The default joins the pieces.
    virtual void
    SaveDocumentPieces(const QString& location, qsizetype size, const TextFile::Pieces& pieces, bool nohttp)
    {
        SaveDocumentUtf8(location, TextFile::joinPieces(size, pieces), nohttp);
    }

    // "" = no error; read after every call above.
    QString LastError;
    // The document GetDocument was asked for (or the source a copy was to read) does not exist: a value,
    // so that no caller has to judge the wording of an error.
    bool Missing = false;
};
