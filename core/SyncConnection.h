#pragma once

#include "core/SyncDocumentTransport.h"

class SyncLocalConnector;

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <sys/stat.h>

// Everything the engine needs of its connection to an exchange folder. The transport layer's connection
// implements it (the core cannot name that class); tests use a scripted one. Every member reports failure
// by its result and LastError (inherited, "" = no error); nothing throws.
class SyncConnection : public QObject, public SyncDocumentTransport
{
    Q_OBJECT

public:
    using QObject::QObject;

    // true after a successful Connect; false after Disconnect, Clear and a closed server connection.
    bool Connected = false;
    // The last Connect (or, where connecting sends nothing, the request that failed) failed because the server
    // refused the login for good: trying again with the same login is of no use. Set by Connect and by a
    // failed request.
    bool LoginRefused = false;
    // The last Connect, or the request that failed, found nobody at the server's address: nothing reached it,
    // so another try may. Set as LoginRefused is.
    bool Unreached = false;
    // Whether Connect may make a local exchange folder that is not there. A run allows it only for a new
    // configuration: a folder that is gone mid-run, or whose disk is not mounted, is never made again.
    bool MayCreateFolder = true;
    // Proxy text handed to the HTTP client at Connect.
    QString Proxy;
    // Login and key that earlier prompts gave; the engine empties them before each run.
    QString TmpUser;
    QString TmpPasswd;
    // Key in use: "" = not asked yet, "-" = refused.
    QString TmpKey;
    // The folder's key-check value from the index; "" = nothing to test against.
    QString TmpKeyTest;
    // The text of the lock that made the last FolderLock fail; "" after any other outcome.
    QString LockText;
    // The size the index records for the content the next CopyDocument brings from the exchange folder (its
    // "DataSize"); -1 when none is known. CopyDocument stops a transfer that grows past what that content can
    // take and fails when the content that arrives, decrypted and unpacked, has another size. Every
    // CopyDocument sets it back to -1.
    qint64 ExpectedSize = -1;
    // The most bytes the next CopyDocument takes from its source when no size is recorded for it (a small
    // document of the exchange folder, such as an update's manifest); -1 = no bound. A larger source fails
    // before its bytes arrive, or when they grow past it. Every CopyDocument sets it back to -1.
    qint64 MaxSize = -1;
    // Set for a fetch from the exchange folder: the rights the index records for the content the next
    // CopyDocument brings (its "DataRights", read, write and execute bits), -1 when it records none. The copy
    // then gets the recorded rights less the umask; without them, the data file's own mode where nobody but
    // the user could have set it (a file of the user's on a path), else read and write for the user alone.
    // A data file that others may replace, or a temporary that held it decrypted, says nothing of its
    // sender's file. Unset, the copy takes the rights its source shows (an upload). Every CopyDocument
    // empties it.
    std::optional<int> FetchedRights;
    // The name whose endings (".zip", the encryption extension) decide the form of the next CopyDocument's
    // destination; "" = the destination without one trailing "~". A user's file may end in "~", so the
    // engine always names the form. When it differs from the destination, the destination is a side file
    // made for the copy and is written in place. Every CopyDocument empties it.
    QString DestinationForm;
    // An open side file (its descriptor) that the next CopyDocument writes the content into, from its start,
    // and gives its rights: its destination is then only the name the texts use. A name in a folder another
    // user may change may lead elsewhere by then. -1 = none. Every CopyDocument sets it back to -1; the caller
    // keeps and closes the file.
    int DestinationHandle = -1;
    // The local file the next CopyDocument sends, opened and judged by the caller (its descriptor): it is read
    // from there, never from its name, which stays the name the texts and the packed entry use. -1 = none.
    // Every CopyDocument sets it back to -1; the caller closes the file.
    int SourceHandle = -1;
    // Set for an upload of a data file under a new name: the next CopyDocument puts it in place only while no
    // entry has that name (a path exchange folder; the other kinds leave the look to the caller), and sets
    // NameTaken when one had it: nothing was put in place then. Every CopyDocument sets it back to false.
    bool PlaceOnFreeName = false;
    bool NameTaken = false;
    // What the caller's fstat of SourceHandle showed when it judged the file, so the copy asks nothing again;
    // unset: the copy looks itself. Every CopyDocument empties it.
    std::optional<struct stat> SourceStat;
    // Set by a CopyDocument that read SourceHandle's file for good before it returned: what a look at the
    // descriptor after that read showed. Unset: the caller looks itself.
    std::optional<struct stat> SourceReadAs;
    // When set, the next whole-document save replaces the document only while it is still the one whose
    // SyncDatabase::Stamp this is ("" = only while there is none): the step that puts the new document in
    // place is itself conditional, so a save of another run in between is never replaced. A save that finds
    // another document sets SaveLost, with the reason in LastError, and leaves everything of the other's as
    // it was. Every save empties it.
    std::optional<QString> SaveOnlyOver;
    bool SaveLost = false;

    // Remembers location and key, clears, connects. The result equals Connected.
    virtual bool Connect(const QString& url, const QString& skey) = 0;
    // Ends an FTP login; Connected becomes false. Never fails.
    virtual void Disconnect() = 0;
    // Disconnect, then LastError and the name of the last saved file emptied.
    virtual void Clear() = 0;
    // Setting true stops a transfer under way in either client.
    virtual void setCancel(bool value) = 0;

    // Copies one file between a local path (or a connector location) and the exchange folder, packing or
    // unpacking ".zip" when allowzip and encrypting or decrypting names that end in encryptext. Sets the
    // bytes before compression and the bytes moved. Missing is true after it when the source does not exist.
    virtual bool CopyDocument(const QString& namesrc,
                              const QString& namedst,
                              const QString& unzipfile,
                              bool allowzip,
                              const QString& id,
                              const QString& txt,
                              const QString& encryptext,
                              qint64& bytesuncompr,
                              qint64& bytescompr) = 0;
    // Uploads packed ahead: while a run writes one file, the files it will probably upload next can be
    // packed on worker threads. True when the connection takes more names now (it does after an upload it
    // packed from a local file into memory, until enough are queued). The run names the local files in the
    // order it will come to them; CopyDocument uses a prepared archive only for an unchanged file, so the
    // bytes written are the same either way. ForgetUpload drops the file's entry and those before it once
    // the run has passed the file; DropPreparedUploads drops every entry (end of the item loop, a cancel).
    virtual bool WantsUploadsAhead() const { return false; }
    virtual void PrepareUpload(const QString& localfile) { Q_UNUSED(localfile); }
    virtual void ForgetUpload(const QString& localfile) { Q_UNUSED(localfile); }
    virtual void DropPreparedUploads() {}
    // Copies a document inside the exchange folder where the location kind can; true elsewhere.
    virtual bool DublicateDocument(const QString& url1, const QString& url2, bool onlyhttp) = 0;
    // A rename whose source is not there fails with Missing set (as the servers of the exchange folder
    // answer it where they tell it): a caller that expected it there has lost what it moved.
    virtual bool RenameDocument(const QString& url1, const QString& url2, bool nohttp) = 0;
    // Renames only onto a free name (a lock put back): what another run put there meanwhile stays. False with
    // LastError empty when the name is taken, with LastError set when the rename failed.
    virtual bool PutBackDocument(const QString& url1, const QString& url2) = 0;
    // Deletes one document; a server script deletes by id when one is given.
    virtual bool DeleteDocument(const QString& name, const QString& id) = 0;
    // Web locations only; false with LastError "not supported" elsewhere.
    virtual bool RemoveDocument(const QString& NameID) = 0;
    virtual bool DeleteToRecycleBin(const QString& file) = 0;
    virtual bool DeleteToFolder(const QString& file, const QString& folder) = 0;

    // true = locked by us or nothing to lock; false = locked by someone else (LastError says since when,
    // LockText holds the lock's own text) or the lock could not be written (LockText "").
    // FolderLock leaves the folder alone in a run started with -nolock; TakeFolderLock takes the lock also
    // then: a run writes to the exchange folder only while it holds it.
    virtual bool FolderLock(const QString& folder) = 0;
    virtual bool TakeFolderLock(const QString& folder) { return FolderLock(folder); }
    // Removes the lock this connection took, only while it is still its own; LastError says why when the
    // lock stays (it could not be removed, or it was another run's by then).
    virtual void FolderUnlock(const QString& folder) = 0;
    // True while this connection holds the folder's lock as far as it knows, and for a folder without a lock.
    virtual bool HoldsFolderLock(const QString& folder)
    {
        Q_UNUSED(folder);
        return true;
    }
    // A lock is a lease that a run may lose while it stands still (a computer asleep, a process stopped): the
    // fence. "" while the locks this connection holds are still its own; otherwise why it may write nothing
    // more. The lock is read again when now, or when something says the lease may have ended meanwhile (a new
    // login, the computer slept, longer than a renewal's interval passed since the lock was last seen);
    // otherwise the answer is what the connection knows. A lock found lost is no longer this connection's.
    virtual QString LockLost(bool now)
    {
        Q_UNUSED(now);
        return {};
    }
    // The run that took this connection's locks is over: a lock it could not remove (the connection was
    // lost) is held by nobody any more, and a later run takes it over.
    virtual void ForgetLocks() {}
    // A lock is a lease: a run that works renews the locks it holds every few minutes (their modification
    // time on the exchange folder becomes fresh), so nobody takes a working run's lock for stale. Called
    // often; renews only when it is time.
    virtual void KeepLocks() {}
    // A held lock is renewed at least this often.
    static constexpr qint64 LeaseRenewMs = 3 * 60 * 1000;
    // The exchange folder's own clock: the modification time of a small document written now beside the
    // given one (and removed); invalid when the kind cannot tell. Never this computer's clock.
    virtual QDateTime ExchangeNow(const QString& beside)
    {
        Q_UNUSED(beside);
        return {};
    }
    // Registers a component file; true only when it was registered.
    virtual bool RegSvr(const QString& file) = 0;

    // The key-check value of a key: what the index's "keytest" record holds for the folder's key; "" from
    // a connection that cannot encrypt.
    virtual QString KeyCheck(const QString& key) const
    {
        Q_UNUSED(key);
        return {};
    }
    // A file of the exchange folder and its modification time (UTC; invalid when unknown).
    struct FolderFile
    {
        QString name;
        QDateTime modified;
    };
    // The files of one folder of the exchange folder (folder ends with its separator, no subfolders) whose
    // names have the form of a side file (core/SideFiles.h); none where the kind keeps no side files.
    virtual QList<FolderFile> ListSideFiles(const QString& folder)
    {
        Q_UNUSED(folder);
        return {};
    }
    // A save's pointer to its upload (one line naming it), as GetDocument gives it, but never more than
    // PointerBound bytes of it: a longer one is no pointer, and LastError says so.
    static constexpr qint64 PointerBound = 4096;
    virtual QString GetPointer(const QString& name) { return GetDocument(name); }
    // The names of the files of one folder of the exchange folder (folder ends with its separator, no
    // subfolders) that begin with start; none where the kind cannot list a folder.
    virtual QStringList ListNames(const QString& folder, const QString& start)
    {
        Q_UNUSED(folder);
        Q_UNUSED(start);
        return {};
    }
    // The modification time (UTC) of a document; invalid when it is unknown.
    virtual QDateTime DocumentDate(const QString& location)
    {
        Q_UNUSED(location);
        return {};
    }

    // The local connector through which CopyDocument reads a source / stores a destination that is a
    // connector location ("://" but no web or FTP location). Not owned; null = none.
    virtual void setLocalConnectors(SyncLocalConnector* source, SyncLocalConnector* destination)
    {
        Q_UNUSED(source);
        Q_UNUSED(destination);
    }

Q_SIGNALS:
    void ProgressBytes(qint64& bytes, qint64& bytestotal);
    void StatusText(QString& txt);
    // The server ended the connection; raised after Connected has been cleared.
    void Closed();
};
