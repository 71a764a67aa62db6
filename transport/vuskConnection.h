#pragma once

#include "base/LocationKind.h"
#include "core/SyncConnection.h"
#include "transport/FtpClient.h"
#include "transport/HttpClient.h"
#include "transport/OffThread.h"
#include "transport/PackAhead.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class ExchangeKind;
class QFile;
struct DataFileTransfer;
class vuskConnector;
class vuskProtocolHandler;

// The one object through which the synchronisation core reaches an exchange folder named by a location
// text: whole documents (the index and its companions), single data files with zip and encryption, folder
// operations, the folder lock and the encryption key. Every member reports failure by its result and
// LastError; nothing throws. The core reaches it as its SyncConnection. What differs by the kind of a
// location is done by that kind's ExchangeKind (transport/ExchangeKind.h); the members here do what all
// kinds share and hand the rest to the kind of the location they are given.
class vuskConnection : public SyncConnection
{
    Q_OBJECT

public:
    // What a location text means, tested in this order: a web location (scheme http or https, or ftp with
    // a proxy part "!" in the host part) is a server-script location when its path holds "?", FTP through
    // an HTTP proxy when its scheme is ftp, else a WebDAV location; then "ftp://" (any case); then a
    // registered protocol handler; then any other text with "://" (reached only through the connectors in
    // CopyDocument); anything else is a local or network path.
    using LocationKind = ::LocationKind;

    explicit vuskConnection(QObject* parent = nullptr);
    ~vuskConnection() override;

    // Connected, LastError ("" = none; each member says when it clears or sets it), TmpUser, TmpPasswd,
    // TmpKey, TmpKeyTest, Proxy and the events ProgressBytes, StatusText, Closed come from SyncConnection.
    // When true, CopyDocument copies into a local destination through the shell's copy (with its own
    // progress window) instead of its block copy.
    bool showdialog = false;
    // Dispatchers through which CopyDocument reads a source / stores a destination whose name holds
    // "://" but is no web, FTP or handler location. Not owned.
    vuskConnector* connector_src = nullptr;
    vuskConnector* connector_dst = nullptr;
    // The client of FTP locations, owned for the object's whole life.
    FtpClient ftp;
    // The client of web locations (WebDAV, server scripts, FTP through a proxy), owned for the object's life.
    HttpClient http;
    // Where a protocol handler stored the last file; "" after Clear.
    QString SavedFilename;
    // Handed to a protocol handler before it stores a file.
    QString Retention;
    QString Metadata;

    // --- connection ---------------------------------------------------------------------------------
    // Remembers url and key, clears, and connects by the location's kind. Result = Connected.
    bool Connect(const QString& url, const QString& skey) override;
    void Disconnect() override;
    // Disconnect, then LastError and SavedFilename emptied. The login and the key stay.
    void Clear() override;
    bool Cancel() const { return CancelFlag; }
    // Setting true aborts a transfer in progress in either client.
    void setCancel(bool value) override;
    // Registers a component file; true only when it was registered.
    bool RegSvr(const QString& file) override;
    // Finds the handler whose name followed by "://" starts urlstr (any case); nr = its position (1-based).
    bool GetProtocolHandler(const QString& urlstr, int& nr) const;
    // Appends a handler under a protocol name; the first of equal names wins.
    void AddProtocol(const QString& pname, std::shared_ptr<vuskProtocolHandler> pobject);

    // --- whole documents ----------------------------------------------------------------------------
    // The whole document, or "" when it is missing (LastError "") or on error (LastError set).
    QString GetDocument(const QString& name) override;
    // Replaces the document; an empty text is stored as "-". Failure only in LastError; the old document
    // then stays as it was. nohttp skips the write on a server-script location.
    void SaveDocument(const QString& urlstr, const QString& data, bool nohttp) override;
    QString GetPointer(const QString& name) override;
    // The same as UTF-8 bytes; a document on a path is read and written without a UTF-16 copy.
    QByteArray GetDocumentUtf8(const QString& name) override;
    void SaveDocumentUtf8(const QString& urlstr, const QByteArray& data, bool nohttp) override;
    void
    SaveDocumentPieces(const QString& urlstr, qsizetype size, const TextFile::Pieces& pieces, bool nohttp) override;
    // Builds a new index text from the files lying below the document's folder (after asking), writes it
    // as the document and returns it; "" when not wanted or not possible.
    QString CreateDocument(const QString& name);

    // --- folder operations --------------------------------------------------------------------------
    bool DublicateDocument(const QString& url1, const QString& url2, bool onlyhttp) override;
    bool RenameDocument(const QString& url1, const QString& url2, bool nohttp) override;
    bool PutBackDocument(const QString& url1, const QString& url2) override;
    bool DeleteToRecycleBin(const QString& file) override;
    bool DeleteToFolder(const QString& file, const QString& folder) override;
    bool DeleteDocument(const QString& name, const QString& id) override;
    bool RemoveDocument(const QString& NameID) override;
    QList<FolderFile> ListSideFiles(const QString& folder) override;
    QStringList ListNames(const QString& folder, const QString& start) override;
    QDateTime DocumentDate(const QString& location) override;

    // --- single files -------------------------------------------------------------------------------
    // Copies one file between any two locations, zipping/unzipping and encrypting/decrypting as the two
    // names say (".zip", the encryption extension). A trailing "~" of namedst does not count for its form;
    // DestinationForm, when set, names the form instead.
    bool CopyDocument(const QString& namesrc,
                      const QString& namedst,
                      const QString& unzipfile,
                      bool allowzip,
                      const QString& id,
                      const QString& txt,
                      const QString& encryptext,
                      qint64& bytesuncompr,
                      qint64& bytescompr) override;
    bool WantsUploadsAhead() const override;
    void PrepareUpload(const QString& localfile) override;
    void ForgetUpload(const QString& localfile) override;
    void DropPreparedUploads() override;
    // Files packed ahead at a time; 0 packs every file when its upload comes.
    int PackAheadFiles = 8;
    // Uploads in this object's life whose archive a worker packed ahead, of them those it encrypted too, and
    // of those the ones it wrote into the exchange folder's file system.
    int PackedAhead = 0;
    int EncryptedAhead = 0;
    int WrittenAhead = 0;
    // Runs heavy work of a transfer (packing, encrypting) of `bytes` bytes on a worker thread while the window
    // keeps answering: "Abbrechen" cancels the ticket, the ticket's bytes show as the transfer's progress.
    // Work on fewer bytes than WorkAwayFrom runs at once on this thread: a thread costs more than it does.
    // "" when the work ended normally; when it ended by an exception, the failure for the user: `step` (what
    // the work does, "Verschlüsseln von a.txt"), "fehlgeschlagen" and why. What the work made then must not
    // be used.
    QString WorkAway(qint64 bytes, const QString& step, const std::function<void(WorkTicket&)>& work);
    static constexpr qint64 WorkAwayFrom = 1 << 20;
    // Copies File1 to file2 (nothing when the names are equal); with progress in 5000-byte blocks.
    // false with the system's text in error when a step failed.
    bool MyFileCopy(const QString& File1, const QString& file2, bool progress_enabled, QString* error = nullptr);
    // Copies source (read through sourceHandle where given, whose fstat sourceStat may give) into target, an
    // empty file the caller holds open (a side file), cut by a cancel as MyFileCopy is, and (with toDisk) puts
    // it on the disk; "" or the failure.
    QString CopyIntoOpen(const QString& source,
                         int target,
                         bool progress,
                         int sourceHandle = -1,
                         const struct stat* sourceStat = nullptr,
                         bool toDisk = true);

    // --- lock and key -------------------------------------------------------------------------------
    // true = locked by us (or nothing to lock); false = locked by someone else (LastError says since when)
    // or the lock could not be written.
    bool FolderLock(const QString& folder) override;
    bool TakeFolderLock(const QString& folder) override;
    // Removes the lock that this object wrote: moved aside under a name of its own, and removed only when
    // what was moved is its own text (another's goes back while the name is free).
    // A removal refused or unanswered is tried again (three tries, a new login before each on FTP).
    void FolderUnlock(const QString& folder) override;
    bool HoldsFolderLock(const QString& folder) override;
    QString LockLost(bool now) override;
    void ForgetLocks() override;
    void KeepLocks() override;
    QDateTime ExchangeNow(const QString& beside) override;
    // Makes sure TmpKey holds a key that passes the folder's key test; false = no key ("-").
    bool SetKey();

    // --- client events (connected to the clients' signals) ------------------------------------------
    void ftp_Closed();
    void ftp_Progress(qint64 bytes, qint64 bytestotal);
    void http_Closed();
    void http_Progress(qint64 bytes, qint64 bytestotal);
    // The login prompt: asked at most once while the object lives for what is "?".
    void http_GetLogin(QString& User, QString& Passwd);

    // --- helpers shared by the members --------------------------------------------------------------
    // The kind of a location without looking at registered handlers (Handler never comes back).
    static LocationKind KindOf(const QString& url);
    // The kind with this object's handlers.
    LocationKind Kind(const QString& url) const;
    static bool IsWebKind(LocationKind kind);
    // File name of a location (after the "?" for a script location), without ext when it ends with it.
    static QString LocalDataName(const QString& text, const QString& ext);
    // The address a server-script location asks: the script, "?", the command and "=" and the encoded
    // name. The command is "open" unless the name holds "=" (the text before it is the command); a data
    // file's name is always the value of "open".
    static QString ScriptRequestUrl(const QString& location, bool dataFile);
    // The key-check value of a key: what the index's "keytest" record holds for the folder's key.
    static QString KeyCheckValue(const QString& key);
    QString KeyCheck(const QString& key) const override { return KeyCheckValue(key); }
    // Only the transport's connectors can serve; any other local connector counts as none.
    void setLocalConnectors(SyncLocalConnector* source, SyncLocalConnector* destination) override;
    // MKD of every folder on the way to the last "/" of an FTP path, from the top (answers ignored);
    // true when at least one was sent ("/" sends none).
    bool MakeFtpFolders(const QString& path);

private:
    // The kinds reach the connection's state and the few helpers below.
    friend class ExchangeKind;

    void raiseProgress(qint64 bytes, qint64 bytestotal);
    void raiseStatus(const QString& text);
    QString copyBlocks(int in, int out, bool progress, const struct stat* seen = nullptr);
    // "" when the local disks a content passes through have room for it, else the refusal
    // (vuskConnectionTransfer.cpp).
    QString roomFor(qint64 bytes, const QStringList& folders);
    // The free room of each local disk a copy passed through (by device) as last asked, and the bytes the
    // copies through it took since; the device of each folder asked. Asked anew with every connection.
    struct Room
    {
        qint64 free = 0;
        qint64 taken = 0;
    };
    QHash<quint64, Room> m_room;
    QHash<QString, quint64> m_roomDevice;
    // The end of a copy whose content was unpacked straight into the caller's side file: flushed (or noted) and
    // given its rights as a copy into it is; false with LastError set.
    bool finishHeld(const DataFileTransfer& copy);
    // A path below a local exchange folder that passes a symbolic link: true with LastError set. Paths
    // elsewhere (the user's own files) and other kinds of location are never refused.
    bool refuseLink(const QString& path);
    // The implementation that serves a location: the one its Kind names.
    ExchangeKind& exchange(const QString& url);
    // The texts of the lock's ownership in a message.
    static QString lockGoneText(const QString& text);
    // A whole-document save by the kind of name, conditional while SaveOnlyOver is set
    // (vuskConnectionDocuments.cpp); "" or the failure.
    QString saveWhole(const QString& name, const std::function<QString(ExchangeKind&)>& save);
    // What a lock text may show of itself in a message.
    static QString lockStampOf(const QString& text);
    // One object per kind, indexed by LocationKind; WebDAV and FTP through a proxy share one.
    std::array<std::shared_ptr<ExchangeKind>, 7> m_kinds;

    void listFolderRecords(QString& out, const QString& folder, const QString& subpath, const QString& prefix);

    QString ConnectUrl;
    QString ConnectKey;
    // The local exchange folder of the connection, "" for other kinds of location.
    QString m_localRoot;
    bool CancelFlag = false;
    QList<std::shared_ptr<vuskProtocolHandler>> Handlers;
    QStringList HandlerNames;
    std::shared_ptr<vuskProtocolHandler> Handler;
    // Remembers a lock this object wrote as its own and as held by a run of this process.
    void take(const QString& name, const QString& stamp);
    // While true (the transfers of the folder lock) the clients' progress is not relayed.
    bool m_quietProgress = false;
    // Archives of the next uploads, made and encrypted on worker threads; set up by the first upload packed in
    // memory.
    std::unique_ptr<PackAhead> m_packAhead;
    // The bytes of TmpKey the cipher takes; empty without a usable key. Kept with the key they came from:
    // the conversion costs more than the rest of an upload's bookkeeping.
    QByteArray keyBytes();
    QString m_keyBytesOf;
    QByteArray m_keyBytes;
    // Lock texts this object wrote, by lock document, so that unlocking never removes someone else's lock.
    QHash<QString, QString> m_ownLocks;
    // Since the locks were last renewed; transferring: called from a transfer's progress, when only locks on
    // a path can be renewed (the connection of a server is busy with the transfer).
    QElapsedTimer m_leaseAge;
    void keepLocks(bool transferring);
    // The fence (LockLost): why the locks are no longer this object's, once found; since the lock was last
    // seen as its own, how long the computer had slept by then and the FTP client's logins then; a renewal
    // that failed.
    QString m_lockLost;
    QElapsedTimer m_fenceAge;
    qint64 m_fenceSleptMs = 0;
    int m_fenceLogins = 0;
    bool m_fenceDue = false;
    // A lock just taken is read once more by the read before a write, whatever other reads came between.
    bool m_takenUnread = false;
    bool fenceDue() const;
    void lockSeenOwn();
    // What the tries of one FolderUnlock learnt: the side names they moved the lock to (or may have), and
    // whether a step's outcome was not known (vuskConnectionLock.cpp).
    struct UnlockTries
    {
        QStringList sides;
        bool unsure = false;
    };
    bool unlockOnce(const QString& name, const QString& stamp, UnlockTries& state);
    // This run's lock read: a text that is only the start of its own, or bytes of nothing but zeros (a FUSE file
    // system that shows the size of a file just written before its bytes), is read again for a second before
    // it counts.
    QString readOwnLock(const QString& name, const QString& stamp);
    // The side names a take-over moved this run's lock to while it judged it (LOCKS MOVED ASIDE).
    QStringList ownLocksAside(const QString& name, const QString& stamp);
    // The entity tag a server gave with the last read of a document, with the stamp of what it read.
    struct SeenTag
    {
        QString stamp;
        QString tag;
    };
    QHash<QString, SeenTag> m_seenTags;
    // By server: whether it refuses a request with a wrong If-Match (ExchangeKind::honoursIfMatch).
    QHash<QString, bool> m_ifMatchHonoured;
};
