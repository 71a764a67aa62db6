#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MailFolder;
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
    // Detaches a store folder the last resolution attached.
    void Disconnect();
    // The location of the last Connect without the "*" of the recursive form, and whether it had one.
    const QString& Location() const { return location_; }
    bool Recursive() const { return recursive_; }
    // Resolves the location into fldOutlook; leaves LastError and the listing state alone.
    void OutlookSetFolder(const QString& location, bool createfolder);

    // The number of a default-folder name (exact case), 0 for any other text.
    static qint16 DefaultFolderNumber(const QString& name);
    // The folder name with the characters that mean something in a location as "%" and two hex digits.
    static QString EscapeFolderName(const QString& name);

private:
    std::shared_ptr<MailFolder> descend(std::shared_ptr<MailFolder> folder, QString rest, bool createfolder);

    std::shared_ptr<MailStore> store_;
    std::unique_ptr<MailSession> rdoSession_;
    std::shared_ptr<MailFolder> enumFolder_;
    qint32 itemIndex_ = 0;
    qint16 folderIndex_ = 0;
    QString locationRecords_;
    qint32 mailCount_ = 0;
    QString location_;
    bool recursive_ = false;
    qint32 addedStore_ = 0;
};
