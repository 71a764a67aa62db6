#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MailFolder;
class QIODevice;
class MailItem;
class MailSession;
class MailStore;

// Opens "outlook://" locations of the mail store and hands out its folders and items, as records and as
// files, for the Outlook connector. One object per connector; everything runs on the program's thread.
//
// Locations: "outlook://" alone is the root (the stores); "outlook:///" + a default-folder name
// ("calendar", "contacts", "notes", "tasks", "inbox", "delitems", "drafts", "outbox", "sent") opens that
// folder of the default store, "outlook://mailbox@server/" + a default-folder name the folder of the store
// named like the mailbox, "outlook://" + store name a store; folder names follow, each ended by "/" and
// escaped by EscapeFolderName. A text that does not start with "outlook://" begins with the path of a store
// folder on disk, which is attached for the time of the connection. A final "/*" asks for the recursive
// listing.
class OutlookClass
{
public:
    // The owner's description of the location, for the mail walk's "Owner" and "Source" fields.
    struct LocationOwner
    {
        QString User;
        QString Name;
    };

    OutlookClass();
    ~OutlookClass();
    OutlookClass(const OutlookClass&) = delete;
    OutlookClass& operator=(const OutlookClass&) = delete;

    QString LastError;
    std::optional<LocationOwner> LocObject;
    std::shared_ptr<MailItem> currentItem;
    std::shared_ptr<MailFolder> fldOutlook;

    // true when the location is the root or names a folder (made along the way with createfolder).
    // LastError: "" on success, "No Outlook: " + reason + " " + hex error number when the store cannot be
    // opened (the next Connect tries again), else "Verbindung nicht möglich".
    bool Connect(const QString& location, bool createfolder = false);
    // Whether Connect may make the store's root and its default store when there is none. A run never does:
    // a store on a disk that is not mounted must not be replaced by an empty one.
    bool MayCreateStore = true;
    // Detaches a store folder the last resolution attached.
    void Disconnect();
    // The location of the last Connect without the "*" of the recursive form, and whether it had one.
    const QString& Location() const { return m_location; }
    bool Recursive() const { return m_recursive; }
    // The location records a recursive EnumInit made, each ended by a line feed, not yet taken.
    const QString& LocationRecords() const { return m_locationRecords; }
    // Resolves the location into fldOutlook; leaves LastError and the listing state alone.
    void OutlookSetFolder(const QString& location, bool createfolder);

    // Starts a listing of the open folder (items and subfolders; the stores at the root). In recursive mode
    // it makes one location record per folder instead. true when there is something to list.
    bool EnumInit();
    // The next subfolder's name escaped by EscapeFolderName, "" after the last (then the first again).
    QString GetNextFolder();
    // The entry ID of the next item, which becomes currentItem; "" after the last (and at the root).
    QString GetNextItem();
    // Looks for the item in the open folder, then (unless FolderOnly) in every store of the session; it
    // becomes currentItem.
    bool FindItem(const QString& entryId);
    // Items are looked for in the open folder alone: an item kept in two folders is in each of them, and one
    // in another folder is not in this one.
    bool FolderOnly = false;
    // Deletes currentItem from its folder: into the deleted items, unless the store keeps the same item (the
    // same text) in a folder outside them, as after a move or copy into that folder, or received it in
    // another folder in this connection, changed or not (a move on another computer): then this file alone
    // goes, its flags with the received one, and the deleted items get no copy of an item that is still there.
    bool DeleteFromFolder();
    // Removes the copies of currentItem with the same text that lie among the deleted items: an item moved
    // on another computer may arrive in its new folder after its old place was deleted here.
    void DropDeletedCopies();
    // Notes currentItem's file as received by this connection: a mail removed from another folder that holds
    // it (a move on another computer) takes its place, with its own flags.
    void NoteReceived();
    // Brings a copy of the item with the file's text back from the deleted items into the open folder with its
    // flags, dated as given first: the item was moved into this folder on another computer after its old place
    // was deleted here. A copy this connection put among the deleted items comes back with another text too
    // (the mail was changed on the way), and *changed says that the file's text is still to be written into it.
    // It becomes currentItem; false when there is none.
    bool TakeDeletedCopy(const QString& entryId, const QString& file, std::optional<qint64> date, bool* changed);
    // The record of currentItem; keywords gets the listed folder's path ("Store,Ordner,Unter").
    QString GetData(bool SaveAttachments, QString& keywords);
    const std::shared_ptr<MailItem>& Item() const { return currentItem; }

    // Writes the item of the entry ID as its standard text (vCard, iCalendar, RFC 5322) to the file; false
    // when no store holds it or the file cannot be written (LastError).
    bool SaveItem(const QString& entryId, const QString& file);
    // A file ending ".msg" (any case) replaces content and identity of currentItem; any other file becomes an
    // attachment named by the location's last part, which is also the subject. false with LastError when the
    // file cannot be taken; no copy is left behind.
    bool ImportItem(const QString& location, const QString& file);
    // A new saved item of the open folder, which becomes currentItem; its entry ID. At the root a new GUID
    // and nothing made. Neither argument is used.
    QString Addnew(qint32 kind, const QString& identifier);
    // A new item of the open folder that is not written yet, which becomes currentItem: the import that fills
    // it writes it whole. false at the root (currentItem then empty).
    bool AddUnwritten();
    // Sets one field of the item of the entry ID by a key ("Subject", "Text", "Etc", "DueDate", "DateStart",
    // "DateEnd", "KeywordAdd", "KeywordRemove", "Keywords", "Log", else a field of the field map or a
    // property) and saves it where the key asks for it.
    void SetItem(const QString& entryId, const QString& key, const QString& wert);
    bool DeleteItem(const QString& entryId);
    // Deletes currentItem; the listing goes on with the item after it.
    bool Delete();

    // The mail walk, started by EnumInit: the items of the open folder, then of its subfolders depth-first,
    // never the open folder's siblings. EnumCount: the items of the open folder and all its subfolders (the
    // pending location records in recursive mode).
    qint32 EnumCount() const;
    // The next item's record ("ID=" entry ID, the record of GetData, "Keywords", "Owner", "Log", "Source");
    // in recursive mode the next location record. false after the last one and when there is nothing to walk.
    bool GetNextMail(QString& record, bool SaveAttachments);
    // For a record made with SaveAttachments: writes each attachment it names into the attachment folder,
    // dated as the item, and removes the entries of those that could not be written; then exports
    // currentItem to each further file the record names, without the attachments written on their own.
    void SourceSaveAttachments(QString& srcitm);
    // A file of the item of the entry ID in the attachment folder: "FileAttach" + n + "_" + attachment name
    // for an attachment, any other name starting with "File" for an export chosen by its ending. Written when
    // loadit; the path, or "" for a name or item that gives none.
    QString GetFile(const QString& fileName, const QString& entryId, bool loadit);
    // "dd.mm.yyyy hh:mm:ss" as an RFC 5322 date without zone ("Fri, 05 Jan 2007 12:34:56").
    static QString FormatDateEML(const QString& date);

    // The field map of an item's kind: entries "key=Property" joined by ",".
    static QString FieldMap(const std::shared_ptr<MailItem>& item);
    // The folder where files named by records are put when attachments are saved: private to the user
    // (mode 0700) and the same in every run, so records do not change; with a trailing "/".
    static QString AttachmentFolder();
    // Forgets the records kept of unchanged items (for measuring a first listing).
    static void ForgetRecords();
    // A name from outside made one plain file name: "/", "\", control characters and ".." become "_".
    static QString PlainFileName(const QString& name);

    // The number of a default-folder name (exact case), 0 for any other text.
    static qint16 DefaultFolderNumber(const QString& name);
    // The folder name with the characters that mean something in a location as "%" and two hex digits.
    static QString EscapeFolderName(const QString& name);

private:
    // The tests reach the record helpers below through it.
    friend struct OutlookClassProbe;

    // Writes the item as the target's ending says (".txt", ".eml", ".msg", "html"), the message forms without
    // the attachments the keep list ("#2 #5 ") does not name; the item itself is not changed. true when the
    // file exists afterwards.
    bool ExportItem(const std::shared_ptr<MailItem>& item, const QString& target, const QString& keepList);
    static void
    AppendMapiField(QString& record, const QString& key, const std::shared_ptr<MailItem>& object, quint32 tag);
    static std::shared_ptr<MailFolder> NextSiblingFolder(const std::shared_ptr<MailFolder>& folder);
    static QString NextDay(const QString& date);
    static QString PreviousDay(const QString& date);
    // currentItem's attachments as base64 sections "[FileAttach<n>]", CR LF line ends.
    void WriteAttachmentsAsText(QIODevice& file) const;
    // "Name=value" lines (escaped values, LF ends) of the properties outside the field map and the user
    // properties ("#Name=value"), as SetItem "Etc" reads them back.
    QString ExtraProperties(const std::shared_ptr<MailItem>& item);
    static bool IsMappedProperty(const std::shared_ptr<MailItem>& item, const QString& name);
    const QStringList& KindPropertyNames(const std::shared_ptr<MailItem>& item);
    static QString RecipientList(const std::shared_ptr<MailItem>& item);
    static QString AppointmentDates(const std::shared_ptr<MailItem>& item);

    bool SetMappedField(const std::shared_ptr<MailItem>& item, const QString& key, const QString& value);
    void AddLocationRecord(const QString& displayName, const QString& relativeLocation);
    static QString RelativeLocation(const std::shared_ptr<MailFolder>& folder);
    QString ReadFields(const std::shared_ptr<MailItem>& item, bool SaveAttachments, bool withText, bool withBody);
    static QString FileField(const std::shared_ptr<MailItem>& item,
                             bool SaveAttachments,
                             const QString& key,
                             const QString& extension);
    static QString FileReference(const QString& key, const QString& suffix, const std::shared_ptr<MailItem>& item);
    static QString AttachmentFields(const std::shared_ptr<MailItem>& item, bool SaveAttachments);
    static QString BodyWithAttachmentMarkers(const std::shared_ptr<MailItem>& item);
    QString record(const std::shared_ptr<MailItem>& item, bool SaveAttachments);
    QList<std::shared_ptr<MailFolder>> topFolders() const;

    std::shared_ptr<MailFolder> descend(std::shared_ptr<MailFolder> folder, QString rest, bool createfolder);

    // True when the file lies in its store's deleted items (or a folder below them).
    bool inDeletedItems(const QString& path) const;
    // The other files of the store that hold currentItem with the same text.
    QStringList sameItemFiles() const;
    std::shared_ptr<MailStore> m_store;
    std::unique_ptr<MailSession> m_rdoSession;
    // The items of m_enumFolder as the walk's first look at it found them: a mail program's changes during
    // the walk neither repeat an item nor skip one.
    int walkCount();
    std::shared_ptr<MailItem> walkItem(int position);
    std::shared_ptr<MailFolder> m_enumFolder;
    qint32 m_itemIndex = 0;
    QString m_walkDir; // the folder m_walkFiles lists; empty before the look
    QStringList m_walkFiles;
    qint16 m_folderIndex = 0;
    QString m_locationRecords;
    qint32 m_mailCount = 0;
    QString m_location;
    bool m_recursive = false;
    qint32 m_addedStore = 0;
    QHash<int, QStringList> m_kindLists;
    QSet<QString> m_received;
    // The files this connection moved into the deleted items.
    QSet<QString> m_deletedNow;
};
