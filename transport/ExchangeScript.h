#pragma once

#include "transport/ExchangeWeb.h"

// An exchange folder behind a server script: the location is the script's address, "?" and the name of a
// document or data file. Documents and data files are read with "open", copied, deleted and removed with
// GET requests, and stored with multipart POSTs; the script keeps its own records, so renames are its
// business and succeed here doing nothing.
class ExchangeScript : public ExchangeWeb
{
public:
    using ExchangeWeb::ExchangeWeb;

    QString getDocument(const QString& name) override;
    QByteArray getDocumentUtf8(const QString& name) override;
    QString saveDocument(const QString& name, const QString& text, bool nohttp) override;
    bool copyDocument(const QString& from, const QString& to) override;
    bool renameDocument(const QString& from, const QString& to) override;
    bool deleteDocument(const QString& name, const QString& id) override;
    bool removeDocument(const QString& nameId) override;
    bool fetch(DataFileTransfer& copy) override;
    // Posts the data file with its record's parts (id, name, text, date, size).
    bool store(DataFileTransfer& copy) override;

private:
    // address = the script's address, query = the name after the "?"; false (LastError set) for no name or
    // a name reaching outside the folder.
    bool splitScriptLocation(const QString& location, QString& address, QString& query);
    // GET (into file when given), with one redirect followed when followRedirect, then the proxy warning.
    void scriptRequest(const QString& url, const QString& file = QString(), bool followRedirect = true);
    // A GET of address "?" query judged by ScriptReplyFailed; false when it failed.
    bool scriptCommand(const QString& address, const QString& query);
    // After a command: a status of 400 or more fails with errorText (the HTTP error when empty).
    bool commandAccepted(const QString& errorText = QString());
};
