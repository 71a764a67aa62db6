#pragma once

#include "platform/mailstore/EntryIdRecord.h"
#include "platform/mailstore/MailTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class MailFolder;
class MailItem;
class MailSession;

// The store on disk in place of Outlook's namespace: a root folder ($VUSK_MAIL_ROOT, else
// $XDG_DATA_HOME/vusk/mail) whose subfolders (or symbolic links) are the stores, each named by its folder.
// The file "default" in the root names the default store, else the first by name counts. A missing root is
// made with the store "Persönliche Ordner" and its nine default folders.
//
// Mail folders are Maildirs (cur, new, tmp; subfolders nested inside), other folders hold one vCard or
// iCalendar file per item (the vdir layout). Items are known by an entry ID made from their own key (UID,
// Message-ID, else the unique file name), so it survives edits by other programs, flag renames and copies
// to another computer.
class MailStore : public std::enable_shared_from_this<MailStore>
{
public:
    // Opens the root, making it when missing. Nothing, with the reason and the system's error number, when
    // it cannot be used (a file in its place, no rights). Without create, a root that is missing or holds no
    // store is not made (a disk not mounted): nothing, ENOENT.
    static std::shared_ptr<MailStore> Open(QString* reason = nullptr, int* code = nullptr, bool create = true);
    static QString RootPath();

    // The session and the safe wrappers of the store; a test switch turns them off to reach the branches
    // that run without them.
    static void SetWrappersAvailable(bool available);
    // What tells that the program is asked to stop: a look at every folder of the store ends there (and is
    // taken again when next needed).
    static void StopWhen(std::function<bool()> stopped);
    static bool WrappersAvailable();

    // Default folders: the number, the German name a new one gets, the names an existing tree may use.
    struct DefaultFolder
    {
        int number;
        QString name;
        QStringList candidates;
        FolderType type;
    };
    static const QList<DefaultFolder>& DefaultFolders();

    QString root() const { return m_root; }

    // The namespace's top-level folders: the stores by name, then the stores attached by AddStore.
    QList<std::shared_ptr<MailFolder>> Folders(ItemView view = ItemView::Namespace);
    // Attaches a store folder by its path; it is the last top-level folder until RemoveStore.
    bool AddStore(const QString& path, QString* reason = nullptr);
    void RemoveStore(const std::shared_ptr<MailFolder>& top);
    std::shared_ptr<MailFolder> GetDefaultFolder(int number, ItemView view = ItemView::Namespace);
    // The item of the entry ID in any store, or nothing.
    std::shared_ptr<MailItem> GetItemFromID(const QString& entryId, ItemView view = ItemView::Namespace);
    // A session of the wrapper server, or nothing when the wrappers are switched off.
    std::unique_ptr<MailSession> NewSession();

    // The store names in order, the default store's name, a store's top folder.
    QStringList StoreNames();
    QString DefaultStoreName();
    std::shared_ptr<MailFolder> StoreFolder(const QString& name, ItemView view);
    // The store's default folder of the number, made under its German name when none of its names exists
    // (null instead when create is false).
    std::shared_ptr<MailFolder>
    DefaultFolderOf(const std::shared_ptr<MailFolder>& storeTop, int number, bool create = true);

    // The item of the entry ID below the folder (the folder and its subfolders, or the folder alone when
    // direct), or nothing.
    std::shared_ptr<MailItem>
    FindBelow(const std::shared_ptr<MailFolder>& folder, const QString& entryId, bool direct = false);
    // The folder object of a directory of the store; nothing outside every store.
    std::shared_ptr<MailFolder> FolderAt(const QString& dir, ItemView view);

    // Layer internals shared by folders and items.
    struct Entry
    {
        QString file; // path relative to the folder: "cur/<name>", "new/<name>" or "<name>.vcf"
        QString key;  // the Maildir unique part or the file name; orders the items
    };
    // The entry IDs of a folder's files, worked out when first asked and then kept along with the store's own
    // changes.
    struct Ids
    {
        QHash<QString, QString> ofFile;    // file -> entry ID
        QHash<QString, QStringList> files; // entry ID -> files
        QHash<QString, QString> own;       // file -> the ID its own key gives
        QHash<QString, QStringList> byKey; // the ID of a mail's own key -> the mails of that key
    };
    struct Listing
    {
        quint64 stamp = 0; // 0: not listed yet
        QList<Entry> entries;
        QStringList folders;  // folder names on disk, sorted
        bool mail = false;    // some entries are Maildir files
        bool maildir = false; // the folder is a Maildir (it has "cur")
        std::optional<Ids> ids;
    };
    const Listing& ListingOf(const QString& dir);
    // The listing with the entry IDs of its files. An ID the store gave a mail is the mail's for good: the store
    // keeps the IDs it gave in its record (see recordOf), and a mail that came later with the same Message-ID
    // takes another one. A mail that arrives in a folder the store has seen before has an ID of its Message-ID
    // and its bytes, so a mail that has not travelled never takes the ID of another computer's mail of that
    // Message-ID (a mail received directly there and through a mailing list here). In a folder seen for the
    // first time (a store an earlier version kept) a mail alone with its Message-ID has the Message-ID's ID;
    // of mails seen together the one with the lower SHA-1 of its bytes has it. Two mails of the folder with one
    // Message-ID also keep their IDs in their files' names (ItemKey::PinOf), as earlier versions read them.
    const Listing& ListingWithIds(const QString& dir);
    // The items of the folder in their order: a Maildir's IDs are settled first, as a pin renames a file.
    const Listing& ItemsOf(const QString& dir);
    void Forget(const QString& dir);
    // The entry ID of the item the file holds; "" when it cannot be read.
    QString EntryIdOfFile(const QString& path);
    // Every file of the stores that holds the item of the entry ID (in any folder).
    QStringList FilesOf(const QString& entryId);
    // The ID a mail about to be written into the folder is to keep in its file's name, "" for none: the ID it
    // is to have (wanted, or the one the file it replaces has) where its Message-ID gives another one, or any
    // ID when another mail of the folder has its Message-ID.
    QString PinFor(const QString& dir,
                   const QString& replaced,
                   const QString& key,
                   const QString& wanted,
                   const QByteArray& bytes);
    // The IDs the items of the folder travelled under, as the configuration holds them (the index's and this
    // computer's), told before the folder is listed. A store that has not seen the folder yet (an earlier version
    // kept it) reads them as given: a mail of a Message-ID that travelled keeps that ID, any other mail of the
    // folder came later and has an ID of its Message-ID and its bytes.
    static void Travelled(const QString& dir, const QStringList& ids);
    // A file of the folder has the Maildir unique part (with any flags).
    bool HoldsMaildirName(const QString& dir, const QString& unique);
    // The file of the folder that holds the item a listing named file: file itself, or the Maildir name
    // with the same unique part once a mail program changed its flags or moved it from new to cur; empty
    // when it is gone.
    QString FileNowOf(const QString& dir, const QString& file);

    // The store's own change of one folder's files. Begun before the change, it notes whether the store knows
    // the folder as the disk holds it and holds the store's record of IDs until it ends; ended after it with
    // the files removed, added or renamed (relative to the folder), the store's knowledge follows them without
    // reading the folder again: a mail program moves thousands of mails at once. A renamed file keeps its ID.
    // A folder that changed meanwhile is listed again with the files added, which get their IDs as they
    // would have in it. False, with the reason, where the ID of a file added could not be kept in the record.
    struct FolderChange
    {
        QString dir;
        quint64 stamp = 0; // the folder's stamp before, where the store knew it as it was
        QStringList removed;
        QStringList added;
        QList<QPair<QString, QString>> renamed;
        std::shared_ptr<EntryIdRecord::Lock> held;
    };
    FolderChange BeginChange(const QString& dir);
    // Keeps the ID a mail about to be written into the folder under the unique part is to have, and its bytes,
    // before the mail is there: a stop right after its link leaves a mail whose ID the record gives, not one
    // without a line that takes another. A name that keeps its ID (a pin) has its line too. A line whose mail
    // never came names no file. False, with the reason, where the ID could not be kept.
    bool KeepBeforeWrite(
        const QString& dir, const QString& unique, const QString& own, const QByteArray& bytes, QString* reason);
    bool EndChange(const FolderChange& change, QString* reason = nullptr);
    // Removes the file; false when it cannot.
    bool RemoveFile(const QString& path);
    // Moves the mail's file into another folder under a fresh name made there, keeping its flags: a name's
    // fields belong to the programs of its folder (mbsync refuses a UID it never gave there). Its ID goes with
    // it in the record, before the move. The new path; "" with the reason, and nothing changed, where it cannot.
    QString MoveMail(const QString& from, const QString& dir, QString* reason = nullptr);
    // Puts the mail's file in the place of another file of the same mail in another folder (one written for
    // it meanwhile), as MoveMail does: a mail moved elsewhere keeps its flags and ID, and the other file goes;
    // it takes the other file's date. Where the other file's bytes differ (the mail was changed on the way),
    // they stand and take this file's flags, and this file goes. The mail is in place before a file goes: a
    // stop between leaves both, never neither. False, with nothing changed, where it cannot.
    bool MoveOver(const QString& from, const QString& over);
    // A unique part for a mail delivered into a Maildir now.
    static QString NewMaildirName();
    // The file went to another name with its bytes: its key is not read again.
    static void Moved(const QString& from, const QString& to);

private:
    // The IDs the store gave to mails whose name does not keep them, by the Maildir unique part (a mail program
    // keeps it when it moves a mail or changes its flags) and Message-ID (recordKey), and the folders seen,
    // relative to the store's top; read up to date. Nothing outside every store.
    EntryIdRecord* recordOf(const QString& dir, QString* folder, bool read = true);
    // The record's lock of the folder's store, held while IDs are decided and kept.
    std::shared_ptr<EntryIdRecord::Lock> holdRecord(const QString& dir);
    bool
    keep(const QString& dir, const QList<QPair<QString, QString>>& ids, bool folderSeen, QString* reason = nullptr);
    static QString recordKey(const QString& unique, const QString& own);
    // MoveMail, the file over (another file of the mail in the folder) removed once the mail is there.
    QString moveMail(const QString& from, const QString& dir, const QString& over, QString* reason);
    static QByteArray sha1Of(const QString& path);
    // A mail of a listing read anew whose ID neither its name nor the record gave.
    struct Fresh
    {
        QString file;
        QString unique;
        QString own;
        QByteArray sha1; // empty: not read yet
        bool keyless = false;
    };
    // The fresh mails whose bytes the record knows under an ID no file of the store holds any more, or whose
    // mail left its place, take that ID: a mail program renamed or moved them. The record learns the bytes of the IDs
    // it did not know.
    void recognise(const QString& dir,
                   Listing& listing,
                   const QList<Fresh>& fresh,
                   const QStringList& unsummed,
                   QList<QPair<QString, QString>>& kept,
                   QHash<QString, QString>& pins);
    // The IDs told for the folder; nothing where none were.
    static const QSet<QString>* travelledIn(const QString& dir);
    // The ID was told for another folder of the folder's store.
    bool travelledElsewhere(const QString& dir, const QString& id);
    // Of the mails of one Message-ID, the one that travelled under its ID: the one the folder held longest.
    QString travelledOwner(const QString& dir, const QStringList& files);
    // The folders of the store that hold each ID a file of it holds, the folder being settled by its listing as
    // it stands.
    using Holders = QHash<QString, QStringList>;
    Holders holdersOf(const QString& top, const QString& dir);
    // The mail of the ID left a folder it travelled for and no other folder took it since: more folders it
    // travelled for lost it than folders it did not travel for hold it. A twin that stands where it stood,
    // whatever its Message-ID, neither counts nor keeps the ID from the moved mail; a folder not told yet
    // counts neither way, and where the folder being settled holds the ID already, it is not free.
    bool leftItsPlace(const QString& dir, const QString& id, const Holders& holders);
    // Notes the bytes of mails whose bytes the record does not know yet (at best: a record that cannot be
    // written only loses the chance to know a renamed mail by them).
    void noteSums(const QString& dir, const QList<QPair<QString, QByteArray>>& sums);

    explicit MailStore(const QString& root);
    QString storeDir(const QString& name) const;
    std::shared_ptr<MailItem> itemAt(const QString& path, ItemView view);
    // The file of the entry ID below the folder (directly in it when direct), "" when there is none.
    QString locate(const QString& entryId, const QString& dir, bool direct);
    // The files of the entry ID in the folders listed so far below dir, unchecked.
    void known(const QString& dir, const QString& entryId, QStringList& files) const;
    // The folder and every folder below it, each listed with its IDs.
    void walk(const QString& dir, const std::function<void(const QString&, const Listing&)>& visit);
    // The entry ID the file's own key gives.
    QString keyIdOfFile(const QString& path);
    // The IDs of a listing read anew; the mails that share a Message-ID get their pins.
    void settle(const QString& dir, Listing& listing);
    void pin(const QString& dir, Listing& listing, const QHash<QString, QString>& pins);
    // A file the listing holds now, one it no longer holds, and one under another name with its ID.
    // False, with the reason, where the ID of the file could not be kept.
    bool add(const QString& dir, Listing& listing, const QString& file, QString* reason = nullptr);
    void remove(Listing& listing, const QString& file);
    void rename(Listing& listing, const QString& from, const QString& to);
    QStringList storeDirs();

    QString m_root;
    QStringList m_added;
    std::unordered_map<QString, EntryIdRecord> m_records; // by store top
    QHash<QString, QString> m_tops;                       // folder -> its store's top
    // The folders whose IDs are being settled: a look at the whole store meanwhile takes them as they stand.
    QSet<QString> m_settling;
    // By folder; a listing stays where it is while others are added.
    std::unordered_map<QString, Listing> m_listings;
    // Every folder of the stores was listed once: FilesOf looks among the folders known.
    bool m_walked = false;
};
