#pragma once

#include "transport/ExchangeKind.h"

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// An exchange folder of the file system: a local folder, a memory stick, a network share. Documents are
// replaced in one rename, data files through a side file beside them; nothing below the folder is reached
// through a symbolic link. Nothing is ever put in place over a name another run may have taken meanwhile:
// where the file system has neither the flags of renameat2 nor hard links (FAT through FUSE, rclone mounts,
// many NAS and SMB shares) an exclusive create holds the name first (ExchangePathPlace.cpp).
class ExchangePath : public ExchangeKind
{
public:
    using ExchangeKind::ExchangeKind;
    ~ExchangePath() override;

    bool connect(const QString& url) override;
    // Lets go of the folder held open.
    void disconnect() override;
    bool remote() const override { return false; }
    bool encryptsFromMemory() const override { return true; }
    bool replacesConditionally() const override { return true; }
    QString getDocument(const QString& name) override;
    QString getPointer(const QString& name) override;
    QString saveDocument(const QString& name, const QString& text, bool nohttp) override;
    // Read and written as bytes, without a UTF-16 copy of the whole text.
    QByteArray getDocumentUtf8(const QString& name) override;
    QString saveDocumentUtf8(const QString& name, const QByteArray& data, bool nohttp) override;
    // An ASCII document is written as its pieces come.
    QString
    saveDocumentPieces(const QString& name, qsizetype size, const TextFile::Pieces& pieces, bool nohttp) override;
    bool renameDocument(const QString& from, const QString& to) override;
    bool putBack(const QString& from, const QString& to) override;
    bool deleteDocument(const QString& name, const QString& id) override;
    QList<SyncConnection::FolderFile> listSideFiles(const QString& folder) override;
    QStringList listNames(const QString& folder, const QString& start) override;
    QDateTime documentDate(const QString& name) override;
    bool fetch(DataFileTransfer& copy) override;
    bool store(DataFileTransfer& copy) override;
    // The lock file is created in one step (ExchangePathLock.cpp).
    Lock takeLock(const QString& name, const QString& stamp, QString& heldText) override;
    bool renewLock(const QString& name, const QString& stamp) override;
    bool writeProbe(const QString& name) override;

private:
    // The document's bytes; null with Missing or LastError set when there are none.
    // The document's bytes, never more than bound of them: a longer document is refused (LastError).
    QByteArray documentBytes(const QString& name, qint64 bound = DocumentBound);
    // No document of this system is larger: what is, is not read into memory.
    static constexpr qint64 DocumentBound = qint64(1) << 30;
    QString saveBytes(const QString& name, qsizetype size, const TextFile::Pieces& pieces);
    // Puts the written upload in place of the document only while that is still the one of stamp.
    QString replaceIfStill(const QString& upload, const QString& name, const QString& stamp);
    bool decrypt(DataFileTransfer& copy);
    // A data file below the exchange folder, opened through its folder held open (heldFolderOf).
    bool fetchBelow(DataFileTransfer& copy);
    // A copy into a data file below the exchange folder: written under a new side name made through its folder
    // held open, and renamed to its name there.
    bool storeBelow(const DataFileTransfer& copy);
    // Renames from to the name to in folder (a descriptor, or AT_FDCWD for paths) only while no file has that
    // name: 0, EEXIST when a file has, EISDIR for a folder, ELOOP for a link (neither replaced), or another
    // errno; anything else there is replaced. Where the file system has no create-only rename, the name is
    // looked at right before the rename.
    int placeOnFreeNameAt(int folder, const QByteArray& from, const QByteArray& to);
    // Puts a data file's complete side file in place of target: only on a free name where copy asks for it
    // (NameTaken set when the name was taken). "" or the failure.
    QString placeData(const DataFileTransfer& copy, const QString& side, const QString& target);
    // device: that of the side file where a look showed it already.
    bool storeIntoOpen(const DataFileTransfer& copy, std::optional<quint64> device = std::nullopt);
    bool storeEncrypted(const DataFileTransfer& copy);
    // An encrypted archive written ahead (copy.written) given the free name of copy.destination below the
    // exchange folder: true, false with LastError set, or nothing when the file goes the way of a side name.
    std::optional<bool> linkOntoFreeName(const DataFileTransfer& copy);
    // True, with LastError set, when the exchange folder is no longer the one Connect found.
    bool rootGone();
    // Makes the folders below the exchange folder down to folder, as private as model; false with LastError set.
    bool makeBelowRoot(const QString& folder, const QString& model = QString());
    // The text of an exchange folder that is no longer the one Connect found, set in LastError.
    void nameRootGone();
    // True when path lies below the exchange folder (the folder itself not counted).
    bool belowRoot(const QString& path) const;

    // The folder of a data file below the exchange folder, reached from the exchange folder (the one Connect
    // found) one folder at a time without following a link, and held open for the folder's next files, which
    // are opened, made and renamed through it: a folder swapped for a link after the walk is not followed, and
    // nothing names the way again. Made where make is set, as private as model. The descriptor, or -1 with
    // LastError set and failed the errno of the step (ENOENT or ENOTDIR: not there as a folder; ELOOP: a link
    // on the way, refused; ESTALE: the exchange folder is another one now).
    int heldFolderOf(const QString& file, bool make, const QString& model, int& failed);
    void releaseHeld();
    struct Held
    {
        QString folder; // the path of the folder, ending with its separator
        int fd = -1;
        // The folder has no default ACL: a file made in it has the rights it is made with, less the umask.
        // Asked once, by the first file made there.
        std::optional<bool> plainModes;
        // The folder's device, which every file made in it shares. Asked once, by the first file made there.
        std::optional<quint64> device;
        QByteArray placed; // the name of the last data file placed through it ("" while none)
    };
    Held m_held;
    // A folder this run placed data files in through its descriptor is still the one its path leads to: the same
    // entry, and its last file placed seen the same through the path (where a number follows a name, as on an
    // rclone mount, a new folder under the old name has the old one's). A folder removed meanwhile, or a file
    // gone from it, counts: its files went with a stranger's delete, as any data file may.
    bool heldStillInPlace() const;
    // True, with LastError set, when a folder this run placed data files in was renamed or moved away since:
    // those files are not under the names an index would give them, and no document is saved.
    bool writtenFolderMoved();
    // The first folder found moved away after this run wrote into it ("" while none).
    QString m_movedAway;

    // Renames from to the name to only while no entry has that name: 0, EEXIST when one has, or another
    // errno (ENOTSUP, with LastError naming it, on a file system that offers nothing create-only). A call that
    // returned an error is judged by a look at both names (0 when it was done after all); m_outcomeUnknown is
    // set when the look could not tell.
    int placeOnFreeName(const QString& from, const QString& to);
    bool m_outcomeUnknown = false;
    // Set by replaceIfStill when the upload must stay for the next run (its pointer names it).
    bool m_keepUpload = false;
    // Moves the document at name that this run looked at (its stat and stamp) aside under a new name of its own,
    // which aside receives: Done when what was moved is what the run looked at. Another document that came
    // in between goes back while the name is free (Other); Missing when none stood there; Unknown when the move
    // returned an error and no look could tell whether it was done (the document may lie under aside).
    enum class Aside { Done, Other, Missing, Failed, Unknown };
    Aside moveAsideChecked(const QString& name, const struct stat& looked, const QString& stamp, QString& aside);
    // The exclusive create that takes a lock file, written at once; 0, EEXIST or another errno (as above).
    int createLock(const QString& name, const QByteArray& bytes);
    // Creates and opens path for writing only when no entry has that name: 0 with fd, or the errno (ENOTSUP,
    // with LastError naming it, on a file system that offers nothing create-only).
    int createExclusive(const QByteArray& path, mode_t mode, int& fd);
    // The text that names a file system without anything create-only, set once in LastError.
    QString refuseNoCreateOnly();

    // What the file system of the exchange folder refused in this run, told by the errno of its first refusal:
    // it is not asked again.
    struct Refused
    {
        bool swap = false;      // renameat2 RENAME_EXCHANGE
        bool noReplace = false; // renameat2 RENAME_NOREPLACE
        bool links = false;
        bool createOnly = false; // O_CREAT|O_EXCL as well: nothing create-only at all
    };
    Refused m_refused;

    // The exchange folder Connect found, by device and inode.
    struct Root
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };
    Root m_root;
};
