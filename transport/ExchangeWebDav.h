#pragma once

#include "transport/ExchangeWeb.h"

// An exchange folder in a WebDAV folder, or on an FTP server reached through an HTTP proxy, which speaks
// the same verbs. Documents keep their backups (DocumentRotation).
class ExchangeWebDav : public ExchangeWeb
{
public:
    using ExchangeWeb::ExchangeWeb;

    QString getDocument(const QString& name) override;
    QByteArray getDocumentUtf8(const QString& name) override;
    QString saveDocument(const QString& name, const QString& text, bool nohttp) override;
    bool copyDocument(const QString& from, const QString& to) override;
    bool renameDocument(const QString& from, const QString& to) override;
    bool putBack(const QString& from, const QString& to) override;
    bool deleteDocument(const QString& name, const QString& id) override;
    // The record's data file; WebDAV keeps no records of its own.
    bool removeDocument(const QString& nameId) override;
    bool fetch(DataFileTransfer& copy) override;
    // PUT, then the stored size asked back (PROPFIND): only the size that was sent confirms the upload. A
    // cancelled upload of a large file leaves nothing under a name that was free before it.
    bool store(DataFileTransfer& copy) override;
    // A WebDAV folder has the lock document a path has; FTP through a proxy has none.
    bool locksFolder() const override;
    // The save puts the new document in place with a MOVE that does not replace, after a MOVE aside of the
    // document only while it is the one the run read (If-Match on its entity tag).
    bool replacesConditionally() const override { return true; }
    // Inside a gate folder that one run at a time makes, the lock's text is written aside, then moved to the
    // lock's name without replacing one that is there.
    Lock takeLock(const QString& name, const QString& stamp, QString& heldText) override;
    // The lock written again with its text, only while its entity tag is the one of the text read (If-Match),
    // on a server seen to honour the condition; elsewhere through a move aside (renewAside).
    bool renewLock(const QString& name, const QString& stamp) override;
    bool writeProbe(const QString& name) override;
    // The modification time the server lists (PROPFIND).
    QDateTime documentDate(const QString& name) override;
    // The folder's listing (PROPFIND, depth 1).
    QStringList listNames(const QString& folder, const QString& start) override;
    // The same listing's side files, with the times the server lists.
    QList<SyncConnection::FolderFile> listSideFiles(const QString& folder) override;

    // From this size on, a store looks first whether the name is free.
    static constexpr qint64 LookBeforeUploadFrom = 1 << 20;

private:
    struct ListedFile
    {
        QString name;     // decoded
        QString modified; // as listed
    };
    // The files (not the folders) of a folder as the server lists them (PROPFIND, depth 1); false when it
    // gave no listing.
    bool listFiles(const QString& folder, QList<ListedFile>& files);
    enum class Listed { Yes, No, Unknown };
    // Whether the server lists the resource (PROPFIND, depth 0); Unknown when it does not say.
    Listed listed(const QString& url);
    // Makes the folders on the way to the file at url (MKCOL from the top; answers ignored).
    void makeFolders(const QString& url);
    // Removes what a cancelled upload left under a name that was free before it; wholeSent: every byte of
    // the file went out.
    void removeCancelledUpload(const QString& url, bool wholeSent);
    // The address of a document: the folder as the location writes it, each name below the exchange folder
    // (the file name at least) percent-encoded.
    QString davRequestUrl(const QString& location) const;
    // The answer's judgement of a copy, rename or delete: below 400 is done, else LastError.
    bool judged();
    // True once the server was seen to refuse a MOVE of a document of this run's own whose If-Match names a
    // tag nobody has (412); asked once a connection's life per server, beside the document named.
    bool ifMatchHonoured(const QString& beside);
    // The renewal of a server that ignores If-Match: the lock moved aside, judged, written fresh and moved
    // back onto the free name.
    bool renewAside(const QString& name, const QString& stamp);
    // The move of takeLock, inside the gate.
    Lock moveLockIntoPlace(const QString& name, const QString& url, const QString& stamp, QString& heldText);
    // A tenth of a second's wait for the lock, the window answering; false (LastError says so) once the user
    // cancelled.
    bool pauseForLock();
    // takeLock's end when every answer at the gate was 423: Held with the lock's text, or Failed saying
    // that the server refuses.
    Lock lockedByServer(const QString& name, QString& heldText);
    // True, with LastError saying so, once the user cancelled (a request cut short by it failed for that).
    bool cancelledLock();
    // The last answer says the folder of the request is missing (servers answer 403, 404 or 409).
    bool missingFolder() const;
    // True when the server lists the file at url with size bytes; else LastError names the destination.
    bool storedWhole(const QString& url, const QString& destination, qint64 size);
};
