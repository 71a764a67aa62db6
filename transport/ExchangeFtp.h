#pragma once

#include "transport/ExchangeKind.h"

// An exchange folder on an FTP server, reached by the connection's FTP client. Documents keep their
// backups (DocumentRotation); data files are encrypted and decrypted by the client while they move.
class ExchangeFtp : public ExchangeKind
{
public:
    using ExchangeKind::ExchangeKind;

    bool connect(const QString& url) override;
    void disconnect() override;
    bool reconnect() override;
    bool remote() const override { return true; }
    QString getDocument(const QString& name) override;
    QString saveDocument(const QString& name, const QString& text, bool nohttp) override;
    bool renameDocument(const QString& from, const QString& to) override;
    bool putBack(const QString& from, const QString& to) override;
    bool deleteDocument(const QString& name, const QString& id) override;
    QList<SyncConnection::FolderFile> listSideFiles(const QString& folder) override;
    QStringList listNames(const QString& folder, const QString& start) override;
    QDateTime documentDate(const QString& name) override;
    bool fetch(DataFileTransfer& copy) override;
    bool store(DataFileTransfer& copy) override;
    // Our text is appended to the lock document (a missing one is created); the lock is ours when the
    // document, read back, begins with it.
    Lock takeLock(const QString& name, const QString& stamp, QString& heldText) override;
    // A line break appended to the lock while it is this run's: a run that took the lock over meanwhile has
    // its text first, and a line break behind it changes nothing of it.
    bool renewLock(const QString& name, const QString& stamp) override;
    bool writeProbe(const QString& name) override;

private:
    // The server path of a location: "/" and the text after the host.
    static QString ftpPath(const QString& url);
    // True when the server holds the file with the bytes sent, or cannot tell (no SIZE, ASCII mode); else
    // false with error naming the data file (shown) and both sizes.
    bool storedWhole(const QString& file, const QString& shown, qint64 sent, QString& error);
    // After a SIZE without a size: the server does not know the command (500, 502, 504).
    bool sizeUnknown() const;
    // The rename of side over path for a server that refuses to replace a file: the old one moved aside
    // first, deleted once the new one holds the bytes sent, else put back. false with error when not done.
    bool replaceAside(const QString& side, const QString& path, qint64 sent, QString& error);
    // Appends text to the document, creating it (and missing folders); false with LastError set.
    bool appendDocument(const QString& name, const QString& text);
};
