#pragma once

#include "platform/mailstore/MailTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
    struct Listing
    {
        quint64 stamp = 0; // 0: not listed yet
        QList<Entry> entries;
        QStringList folders; // folder names on disk, sorted
        // The entry IDs of the mails that share their Message-ID with another mail of the folder, by file;
        // worked out when first asked.
        std::optional<QHash<QString, QString>> shared;
    };
    const Listing& ListingOf(const QString& dir);
    void Forget(const QString& dir);
    // The entry ID of the item the file holds. Of two mails of one folder with one Message-ID (a mail received
    // directly and again through a mailing list) the one with the lower SHA-1 of its bytes has the ID of its
    // Message-ID, the other one an ID of the Message-ID and its bytes. A mail stored under such an ID by a run
    // keeps it in its file's name (ItemKey::PinnedEntryId), so it has it whichever mails arrived before it.
    QString EntryIdOfFile(const QString& path);
    // Every file of the stores that holds the item of the entry ID (in any folder).
    QStringList FilesOf(const QString& entryId);
    void Remember(const QString& entryId, const QString& path);

private:
    explicit MailStore(const QString& root);
    QString storeDir(const QString& name) const;
    std::shared_ptr<MailItem> itemAt(const QString& path, ItemView view);
    // The file of the entry ID below the folder (directly in it when direct), "" when there is none.
    QString locate(const QString& entryId, const QString& dir, bool direct);
    QString locateIndexed(const QString& entryId, const QString& dir, bool direct);
    void indexBelow(const QString& dir);
    // The entry ID the file's own key gives.
    QString keyIdOfFile(const QString& path);
    const QHash<QString, QString>& sharedIdsOf(const QString& dir);
    QStringList storeDirs();

    QString m_root;
    QStringList m_added;
    QHash<QString, Listing> m_listings;
    QHash<QString, QStringList> m_index; // entry ID -> the files holding the item
    bool m_indexed = false;
};
