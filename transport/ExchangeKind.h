#pragma once

#include "core/ScopedTempFile.h"
#include "core/SyncConnection.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>
#include <optional>
#include <sys/stat.h>

class UnnamedFile;

class QFile;
class vuskConnection;
class vuskProtocolHandler;

// One data file on its way through CopyDocument: what the two names say about its form, what the index
// says about its size, and what the fetch found out that the store needs.
struct DataFileTransfer
{
    QString source;
    // As the caller named it; a trailing "~" stays part of the name, not of the form.
    QString destination;
    QString encryptext;
    // The index record's id and text, which a server script stores beside the data.
    QString id;
    QString text;
    // What its form is read from: the destination without one trailing "~", or the name the caller gave.
    QString destinationForm;
    // True when the destination is a side file made empty for this copy: it is written in place.
    bool intoSide = false;
    // The destination's side file open for this copy (-1 = none): written through it, never by its name.
    int destinationHandle = -1;
    // True when destinationHandle is the caller's own file (SyncConnection::DestinationHandle): the caller
    // dates it and takes it to the disk once it is complete.
    bool heldByCaller = false;
    // True when the side file was made with the rights the copy gets: nothing to set afterwards.
    bool modeGiven = false;
    // The local source opened and judged by the caller (-1 = none): read through it, never by its name.
    int sourceHandle = -1;
    // Put in place only while no entry has the destination's name (SyncConnection::PlaceOnFreeName).
    bool onFreeName = false;
    // The entry of a packed source to unpack ("" = its only one).
    QString entry;
    bool sourceZipped = false;
    bool destinationZipped = false;
    bool sourceEncrypted = false;
    bool destinationEncrypted = false;
    // The index's size of the content (-1 = unknown), and the most bytes a download of the source may bring.
    qint64 expected = -1;
    qint64 bound = -1;
    // The caller's bound on a source of unknown size (-1 = none); bound holds it too.
    qint64 maxSize = -1;

    // The local file holding the content so far: the source itself, or a temporary that `own` deletes on
    // every way out of the call, so a failed transfer leaves no plain copy of the data behind.
    QString content;
    ScopedTempFile own;
    // The source opened once by the fetch (its descriptor, closed with the last holder), which content then
    // names through its descriptor: named only for a step that reads by name (nameContent), else "".
    std::shared_ptr<const int> opened;
    static std::shared_ptr<const int> hold(int fd);
    // True while content names the source through a descriptor (sourceHandle or opened): a path that does not
    // carry the file's name.
    bool contentOpened = false;
    // What the descriptor content names through showed when it was opened and judged (contentLooked): its
    // size, date and mode, asked of no name again.
    struct stat contentStat = {};
    bool contentLooked = false;
    // The content as fetched, before any change of form: its date, size and access rights.
    QString date;
    qint64 size = 0;
    QFileDevice::Permissions permissions;
    // True when this call packed the content (the source was no archive).
    bool zippedHere = false;
    // Set when the content is packed on its way to a destination that encrypts from memory: the archive is
    // then made in `packed` (no temporary archive file), and stands for the content.
    bool packInMemory = false;
    QByteArray packed;
    // True when `packed` is an archive a worker made ahead of this call from the unchanged content.
    bool packedAhead = false;
    // `packed` as the worker encrypted it under the connection's present key; null when the store encrypts.
    QByteArray encrypted;
    // `encrypted` as the worker wrote it into an unnamed file of the exchange folder's file system; null when
    // the store writes the bytes.
    std::shared_ptr<UnnamedFile> written;
    // True when the fetch came over the connection's own clients, which showed their progress already.
    bool fetchedRemotely = false;

    // A packed source on its way into a side file the caller holds (destinationHandle) is unpacked straight into
    // it: no unpacked file of its own, and no copy after.
    bool unpacksIntoHeld() const
    {
        return destinationHandle >= 0 && sourceZipped && !destinationZipped && !destinationEncrypted;
    }
    // The descriptor content names (contentOpened), else -1.
    int contentHandle() const;
    // Gives a content read through its descriptor and not named yet the system's name of the open file, for a
    // step that reads by name; false (error says why) when that name cannot be proven to lead to the file.
    bool nameContent(QString& error);
    // An encrypted archive that unpacks into the held side file is decrypted on the way without a file of its own:
    // in memory up to this many bytes, else into an unnamed file. decryptedOnTheWay then says that `decrypted`,
    // or `decryptedFile` where it is set, holds the archive, and content names nothing.
    static constexpr qint64 DecryptInMemory = 16 << 20;
    bool decryptedOnTheWay = false;
    QByteArray decrypted;
    std::shared_ptr<UnnamedFile> decryptedFile;
    // True once the side file holds the content, unpacked into it (`unpacked` bytes).
    bool storedInto = false;
    qint64 unpacked = 0;
};

// THE CONTRACT OF AN EXCHANGE KIND
//
// Each kind of location (a path of the file system, FTP, WebDAV, a server script, a protocol handler, a
// connector) is one implementation of this class. vuskConnection owns one object of each and hands every
// call to the one its location's kind names; a kind object keeps no state of its own, everything a call
// changes lives in the connection.
//
// Every operation reports failure in the connection's LastError (and says when it sets Missing) and never
// throws. The connection clears LastError and Missing before the whole-document calls. Names passed in are
// locations of this kind; names from an index are checked by the caller before they get here.
class ExchangeKind
{
public:
    explicit ExchangeKind(vuskConnection& connection);
    virtual ~ExchangeKind();
    ExchangeKind(const ExchangeKind&) = delete;
    ExchangeKind& operator=(const ExchangeKind&) = delete;

    // --- the folder ---------------------------------------------------------------------------------
    // Opens the exchange folder of url; the result is the connection's Connected, LastError says why not.
    virtual bool connect(const QString& url) = 0;
    // Closes what connect opened; nothing by default.
    virtual void disconnect() {}
    // Opens again what connect opened, after a request that may have ended it (FTP logs in anew); false with
    // LastError set when it could not. Nothing by default: the other kinds open each request afresh.
    virtual bool reconnect() { return true; }
    // True for a folder on a server reached by the connection's own FTP or web client: it holds no files
    // of this computer to build a first index from, and its transfers report their own progress.
    virtual bool remote() const = 0;
    // False for a folder shared without the lock document (web folders).
    virtual bool locksFolder() const { return true; }
    // True for a kind whose save honours the connection's SaveOnlyOver in its own last step; the others save
    // such a document under the lock.
    virtual bool replacesConditionally() const { return false; }
    // False where an index records its own measure of an item instead of a count of bytes (connectors).
    virtual bool sizeInBytes() const { return true; }
    // True for a kind whose store encrypts a content packed in memory (DataFileTransfer::packed) straight
    // into its file.
    virtual bool encryptsFromMemory() const { return false; }

    // --- whole documents (the index and its companions) ---------------------------------------------
    // The document's text; "" when it is missing (Missing set, LastError "") or on error (LastError set),
    // so that an unreadable index is never taken for an empty one.
    virtual QString getDocument(const QString& name) = 0;
    // Replaces the document with text; "" on success, else the reason, and the old document then stays
    // whole under its name. nohttp: a server script leaves the document to the script and succeeds.
    virtual QString saveDocument(const QString& name, const QString& text, bool nohttp) = 0;
    // A save's pointer (SyncConnection::GetPointer): by default the document as the clients read it, stopped
    // at the pointer's bound.
    virtual QString getPointer(const QString& name);
    // The same two with the text as UTF-8 bytes, for large documents; the defaults convert.
    virtual QByteArray getDocumentUtf8(const QString& name) { return getDocument(name).toUtf8(); }
    virtual QString saveDocumentUtf8(const QString& name, const QByteArray& data, bool nohttp)
    {
        return saveDocument(name, QString::fromUtf8(data), nohttp);
    }
    // The same with the size UTF-8 bytes given in pieces; the default joins them.
    virtual QString saveDocumentPieces(const QString& name, qsizetype size, const TextFile::Pieces& pieces, bool nohttp)
    {
        return saveDocumentUtf8(name, TextFile::joinPieces(size, pieces), nohttp);
    }
    // Copies a document inside the folder; kinds that keep no server-side copies succeed doing nothing.
    virtual bool copyDocument(const QString& from, const QString& to);
    // Renames a document or data file; a missing one is no failure where the kind can tell.
    virtual bool renameDocument(const QString& from, const QString& to) = 0;
    // Renames only onto a free name: what another run put there meanwhile stays. False with LastError empty
    // when the name is taken, with LastError set when the rename failed. By default a look, then the rename.
    virtual bool putBack(const QString& from, const QString& to);
    // Deletes a document or data file; id is the index record a server script deletes the data file by.
    virtual bool deleteDocument(const QString& name, const QString& id) = 0;
    // Removes a record and its data file on the server; kinds without it fail with "not supported".
    virtual bool removeDocument(const QString& nameId);

    // --- data files ---------------------------------------------------------------------------------
    // Sets copy.content to a local file holding the source's content, decrypted when the source is
    // encrypted (copy.own holds any temporary made). false with LastError, and Missing when the source is
    // not there; nothing of the data is then left behind.
    virtual bool fetch(DataFileTransfer& copy) = 0;
    // Stores copy.content (already in the destination's packed form) as copy.destination, encrypted when
    // the destination's name says so. An existing destination is replaced only by a complete file.
    // false with LastError.
    virtual bool store(DataFileTransfer& copy) = 0;

    // The side-file names of one folder with their times (SyncConnection::ListSideFiles); none by default.
    virtual QList<SyncConnection::FolderFile> listSideFiles(const QString& folder);
    // The file names of one folder that begin with start (SyncConnection::ListNames); none by default.
    virtual QStringList listNames(const QString& folder, const QString& start);
    // The modification time (UTC) of a document; invalid by default.
    virtual QDateTime documentDate(const QString& name);

    // --- the folder lock ----------------------------------------------------------------------------
    enum class Lock { Taken, Held, Failed };
    // Writes stamp as the lock document name, unless someone holds it: Held with the holder's text in
    // heldText; Failed with LastError when the lock could not be read or written. By default the document
    // is read and, when free ("" or "-"), saved.
    virtual Lock takeLock(const QString& name, const QString& stamp, QString& heldText);
    // takeLock, and after a failure a look at what stands there: this run's text first is the lock taken,
    // another's is Held. unknown: not even the look could read it, so the lock may stand with stamp.
    Lock takeLockLooking(const QString& name, const QString& stamp, QString& heldText, bool& unknown);
    // Makes the modification time of the lock fresh while it still holds stamp; never touches another's
    // lock. False where the kind cannot (or the lock is no longer this one).
    virtual bool renewLock(const QString& name, const QString& stamp);
    // Writes a small new document of that name (for its modification time); false when it could not.
    virtual bool writeProbe(const QString& name);

    // The failure of a content whose size is not the index's.
    static QString sizeMismatch(qint64 size, qint64 expected);
    // The text of a source larger than the bound its caller set.
    static QString tooLarge(qint64 size, qint64 bound);

protected:
    // The lock document read: true when nobody holds it, else outcome says Held (heldText) or Failed.
    bool lockFree(const QString& name, Lock& outcome, QString& heldText);
    // A new temporary named after the source's data file, held by copy.own; the fetch's target.
    QString fetchTarget(DataFileTransfer& copy, const QString& fileName);
    // The copy's content encrypted under the connection's key into target; "" on success, else the message for
    // LastError.
    QString encryptInto(const DataFileTransfer& copy, const QString& target);
    // The same for bytes in memory, written into an open file.
    QString encryptInto(const QByteArray& plain, QFile& target);
    // The content packed in memory encrypted into an open file: as a worker encrypted it, when it did.
    QString encryptPackedInto(const DataFileTransfer& copy, QFile& target);
    // The file a kind that sends finished files sends for copy: the content itself, or, when the destination's
    // name says encrypted, the content encrypted into a new temporary that `encrypted` owns and deletes on
    // every way out of the caller. "" with LastError set when the encryption failed.
    QString fileToSend(const DataFileTransfer& copy, ScopedTempFile& encrypted);

    // What the kinds use of the connection beyond its public members.
    void progress(qint64 bytes, qint64 bytestotal);
    void status(const QString& text);
    bool refuseLink(const QString& path);
    void setLocalRoot(const QString& folder);
    const QString& localRoot() const;
    const QString& connectUrl() const;
    // The entity tag of the last read of name when that read found the document of stamp; "" otherwise.
    void rememberTag(const QString& name, const QString& stamp, const QString& tag);
    QString tagOf(const QString& name, const QString& stamp) const;
    // Whether the server (scheme, host and port) was seen to refuse a request whose If-Match names no tag
    // it has; nullopt before anyone looked.
    std::optional<bool> honoursIfMatch(const QString& server) const;
    void noteIfMatch(const QString& server, bool honoured);
    // The handler registered for the location's protocol, remembered as the connection's current one.
    vuskProtocolHandler& handlerFor(const QString& location);

    vuskConnection& c;
};
