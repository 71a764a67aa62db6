#pragma once

#include "platform/mailstore/MailTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MailFolder;
class MailStore;

// One item of the store, read from its file. Properties are read and written by the object model's names as
// text (see ItemText for the forms); a name the item's format does not map is kept as an "X-VUSK-" property
// of the file. Nothing changes on disk before Save; reading never rewrites a file.
//
// Writes are atomic: a vCard or iCalendar file is written beside the old one and renamed over it; a mail is
// written into the Maildir's tmp and renamed into place, and the old file is removed.
class MailItem : public std::enable_shared_from_this<MailItem>
{
public:
    virtual ~MailItem();

    // Loads the file at path (in a Maildir "cur" or "new", or a vCard or iCalendar file); nothing when it
    // cannot be read.
    static std::shared_ptr<MailItem> Load(const std::shared_ptr<MailFolder>& folder, const QString& path);
    static std::shared_ptr<MailItem> New(const std::shared_ptr<MailFolder>& folder);

    ItemKind Kind() const
    {
        ensure();
        return m_kind;
    }
    QString TypeName() const;
    std::shared_ptr<MailFolder> Parent() const { return m_folder; }
    // The same item reached the other way.
    std::shared_ptr<MailItem> As(ItemView view);
    QString EntryID() const;
    QString FilePath() const { return m_path; }

    // The property's value as text; nothing for a name that has no text form here (object-model members
    // such as Application, Parent, Attachments) or when the item cannot be read.
    std::optional<QString> Get(const QString& name) const;
    // false when the property cannot be written (the entry ID, sizes and times, object members) or the
    // text does not fit its type.
    bool Set(const QString& name, const QString& value);

    QList<QPair<QString, QString>> UserProperties() const;
    // Adds a text property when none of the name exists; false when it cannot.
    bool AddUserProperty(const QString& name);
    bool SetUserProperty(const QString& name, const QString& value);
    bool RemoveUserProperty(int position);

    QList<ItemRecipient> Recipients() const;
    QList<ItemAttachment> Attachments() const;
    // Adds the file's content as an attachment under the file's name.
    bool AddAttachment(const QString& path);
    bool AddAttachment(const QString& fileName, const QByteArray& data);
    // Position from 1 among the attachments.
    bool DeleteAttachment(int position);

    // Writes the item to its file. false with the reason in LastError.
    bool Save();
    // Moves the item into its store's deleted-items folder; from there it is removed.
    bool Delete();
    // Moves the item's file into the folder as it is (a mail under a fresh name there, with its flags).
    bool Move(const std::shared_ptr<MailFolder>& target) { return moveTo(target); }
    // The item's own standard text: RFC 5322, vCard 3.0 or iCalendar. A mail nobody changed since it was read
    // or imported gives the bytes it was read from.
    QByteArray Text() const;
    // The text that carries the item to another computer: an item without a key of its own (no UID, no
    // Message-ID) brings the key it is known by here, so that its copy there has the same entry ID. A card or
    // calendar item gets it as its UID, a mail as a line before its header that Import takes off again. The
    // item's own file stays as it is.
    QByteArray TravelText() const;
    // The item as an RFC 5322 message: a mail as it is, any other kind as a message of its subject and body
    // with its standard text attached ("item.vcf", "item.ics").
    QByteArray MessageText() const;
    // A copy of the item that belongs to no file: changing it leaves the item alone (a Save would store it
    // as a new item of the folder).
    std::shared_ptr<MailItem> Copy() const;
    // Replaces content and identity by a standard text (a message, a vCard, an iCalendar file, or a travel
    // text of one); false, with the reason in LastError, for anything else (an Outlook compound file among
    // them). A mail is saved with the bytes it came in.
    bool Import(const QByteArray& text);
    // The entry ID a new mail is to have: where its Message-ID gives another one (one of two mails of a
    // folder with one Message-ID, as it came from another computer), or where it has no Message-ID and the
    // name it travelled under cannot be its name here, the next save keeps the ID in the file's name.
    void PinEntryId(const QString& entryId);
    // The change time (seconds since 1970, UTC) the next save gives the file before it is in place: an item
    // received is there with the date it travelled with, or not at all.
    void DateOnSave(qint64 secsSinceEpoch) { m_dateOnSave = secsSinceEpoch; }
    // A mail read or unread (the Maildir "S" flag); other kinds are read unless marked.
    bool UnRead() const;

    // The time the item carries (a mail's delivery, CREATED, DTSTAMP); none without one.
    QDateTime CreationTime() const;
    QDateTime LastModificationTime() const;
    bool IsBroken() const;
    // The size and change time of the file, "" before the first save: what a cache of the item keys on.
    QString FileStamp() const;
    QString LastError;

    // Called with the mail's file name and bytes once they are written and before they are put in place;
    // false fails the save there (a test stops or fails a write at that point).
    static std::function<bool(const QString&, const QByteArray&)> BeforePutInPlace;

protected:
    MailItem(ItemKind kind, std::shared_ptr<MailFolder> folder, QString path);

    virtual QList<ItemRecipient> recipients() const { return {}; }
    virtual QList<ItemAttachment> attachments() const = 0;
    virtual bool addAttachment(const QString& fileName, const QByteArray& data) = 0;
    virtual bool deleteAttachment(int position) = 0;
    // The format's own key (UID, Message-ID) in a text of the format; "" when it has none. The key is taken
    // from the bytes an item is read from or written to, as the store's quick scan of the file takes it.
    virtual QString keyOf(const QByteArray& bytes) const = 0;
    // A file larger than this is not read (-1: any size).
    virtual qint64 readLimit() const { return -1; }
    // Why a text of the format is neither read nor written ("" when it is): it passes a limit that keeps the
    // work and memory of reading it in proportion.
    virtual QString refusal(const QByteArray& bytes) const = 0;
    virtual std::optional<QString> read(const QString& name) const = 0;
    // nullopt: the name is not mapped here (it is kept as an "X-VUSK-" property); false: refused.
    virtual std::optional<bool> write(const QString& name, const QString& value) = 0;
    virtual QString extra(const QString& name) const = 0;
    virtual void setExtra(const QString& name, const QString& value) = 0;
    virtual QList<QPair<QString, QString>> userProperties() const = 0;
    virtual void setUserProperties(const QList<QPair<QString, QString>>& properties) = 0;
    virtual QByteArray serialize() const = 0;
    virtual bool parse(const QByteArray& bytes) = 0;
    virtual QDateTime ownCreationTime() const = 0;
    virtual bool isMail() const { return false; }
    virtual void setUnRead(bool unread)
    {
        setExtra(QStringLiteral("UnRead"), unread ? QStringLiteral("Wahr") : QString());
    }
    // A new item's own key (a new UID or Message-ID).
    virtual void makeKey() = 0;
    // Writes the key into the item as its own (a UID); false where the format keeps no key it could carry.
    virtual bool setOwnKey(const QString& key)
    {
        Q_UNUSED(key);
        return false;
    }

    ItemKind m_kind;
    QString m_key;
    bool m_broken = false;
    bool m_unread = false;
    QString m_flags; // Maildir flags

private:
    // Items are read from their file on first use, so listing a folder reads no file.
    void ensure() const;
    // Takes the item's content and key from a text of its format; false when it cannot be read.
    bool adopt(const QByteArray& bytes);
    bool saveFile();
    // The content changed: a mail is written anew from what it holds.
    void edited();
    bool moveTo(const std::shared_ptr<MailFolder>& target);
    QString uniqueKey() const;
    // "Der Kontakt „name.vcf“ wird nicht gelesen: " and the reason; the file's name where the item has one.
    QString refused(const QString& action, const QString& reason) const;

    std::shared_ptr<MailFolder> m_folder;
    QString m_path;
    // The content changed since the file was read or written; a mail whose flags alone changed is renamed.
    bool m_changed = false;
    bool m_loaded = false;
    // The bytes the content was read or imported from; null once it is edited. A mail keeps them as it came:
    // a message written anew from its parts would not be the message received (its signatures would fail).
    QByteArray m_bytes;
    // The Maildir name a mail without a Message-ID travelled under: its copy here takes it, and with it the ID.
    QString m_travelledName;
    QString m_pinnedId;
    std::optional<qint64> m_dateOnSave;
};
