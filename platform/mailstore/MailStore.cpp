#include "platform/mailstore/MailStore.h"

#include "platform/mailstore/CalendarText.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/VCard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

bool wrappersAvailable = true;

std::function<bool()>& stopped()
{
    static std::function<bool()> asked;
    return asked;
}

bool stopAsked()
{
    return stopped() && stopped()();
}

// Entry IDs of files by path, size and change time, for the whole process: listing a folder again reads
// no unchanged file.
struct FileId
{
    qint64 size;
    qint64 mtime;
    QString id;
};
QHash<QString, FileId>& fileIds()
{
    static QHash<QString, FileId> ids;
    return ids;
}

const QString DefaultStore = QStringLiteral("Persönliche Ordner");

// A stamp of a folder's listing: the change times of the folder and of its Maildir parts, mixed in
// unsigned arithmetic, which wraps instead of overflowing.
quint64 folderStamp(const QString& dir)
{
    quint64 stamp = 0;
    for (const char* part : {"", "/cur", "/new"}) {
        struct stat st;
        if (::stat(QFile::encodeName(dir + QLatin1String(part)).constData(), &st) == 0)
            stamp = stamp * 31 + quint64(st.st_mtim.tv_sec) * 1000000000u + quint64(st.st_mtim.tv_nsec);
    }
    return stamp;
}

QString parentFolderOf(const QString& file)
{
    const QString parent = QFileInfo(file).path();
    return ItemKey::IsMaildirFile(file) ? QFileInfo(parent).path() : parent;
}

bool isBelow(const QString& path, const QString& dir)
{
    return dir.isEmpty() || path.startsWith(dir + QLatin1Char('/'));
}

// A file of a folder's listing ("cur/<name>", "new/<name>") is a mail.
bool isMaildirEntry(const QString& file)
{
    return file.startsWith(QLatin1String("cur/")) || file.startsWith(QLatin1String("new/"));
}

// A Maildir name without its info (":2,FLAGS").
QString uniquePartOf(const QString& name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

// The flags of a Maildir name that hold in any folder: Dovecot's lower-case letters name keywords of the
// folder's own list.
QString flagsOf(const QString& name)
{
    const qsizetype info = name.indexOf(QLatin1String(":2,"));
    QString flags;
    for (const QChar flag : info < 0 ? QString() : name.mid(info + 3))
        if (flag >= QLatin1Char('A') && flag <= QLatin1Char('Z'))
            flags += flag;
    return flags;
}

bool byKey(const MailStore::Entry& a, const MailStore::Entry& b)
{
    return a.key < b.key;
}

void give(MailStore::Ids& ids, const QString& file, const QString& id)
{
    ids.ofFile.insert(file, id);
    ids.files[id].append(file);
}

// The ID of a mail whose Message-ID another mail may have, here or on another computer: of the Message-ID and
// its bytes.
QString derivedId(const QString& keyId, const QByteArray& sha1)
{
    return ItemKey::EntryId(keyId + QLatin1Char('\n') + QString::fromLatin1(sha1));
}

// A rename that never replaces a file; where the file system refuses the flag (many FUSE mounts), a name that
// is taken is looked for first.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    return ::lstat(target.constData(), &st) != 0 && errno == ENOENT &&
           ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

QByteArray MailStore::sha1Of(const QString& path)
{
    QFile in(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (in.open(QIODevice::ReadOnly))
        hash.addData(&in);
    return hash.result().toHex();
}

// A mail in the store's record: its Maildir unique part before any field a mail program adds (",U=" of mbsync,
// ",S=" and ",W=" of Dovecot, a pin), and the ID of its Message-ID. A file written again under its name with
// another Message-ID is another mail.
QString MailStore::recordKey(const QString& unique, const QString& own)
{
    const qsizetype comma = unique.indexOf(QLatin1Char(','));
    return (comma > 0 ? unique.left(comma) : unique) + QLatin1Char('\n') + own;
}

MailStore::MailStore(const QString& root)
    : m_root(root)
{}

QString MailStore::RootPath()
{
    const QString root = qEnvironmentVariable("VUSK_MAIL_ROOT");
    if (!root.isEmpty())
        return QDir::cleanPath(root);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QLatin1String("/vusk/mail"));
}

void MailStore::SetWrappersAvailable(bool available)
{
    wrappersAvailable = available;
}

void MailStore::StopWhen(std::function<bool()> asked)
{
    stopped() = std::move(asked);
}

bool MailStore::WrappersAvailable()
{
    return wrappersAvailable;
}

const QList<MailStore::DefaultFolder>& MailStore::DefaultFolders()
{
    static const QList<DefaultFolder> folders = {
        {9,
         QStringLiteral("Kalender"),
         {QStringLiteral("Kalender"), QStringLiteral("Calendar"), QStringLiteral("calendar")},
         FolderType::Appointment},
        {10,
         QStringLiteral("Kontakte"),
         {QStringLiteral("Kontakte"), QStringLiteral("Contacts"), QStringLiteral("contacts")},
         FolderType::Contact},
        {12,
         QStringLiteral("Notizen"),
         {QStringLiteral("Notizen"), QStringLiteral("Notes"), QStringLiteral("Journal")},
         FolderType::Note},
        {13,
         QStringLiteral("Aufgaben"),
         {QStringLiteral("Aufgaben"), QStringLiteral("Tasks"), QStringLiteral("tasks")},
         FolderType::Task},
        {6,
         QStringLiteral("Posteingang"),
         {QStringLiteral("Posteingang"), QStringLiteral("INBOX"), QStringLiteral("Inbox")},
         FolderType::Mail},
        {3,
         QStringLiteral("Gelöschte Objekte"),
         {QStringLiteral("Gelöschte Objekte"), QStringLiteral("Deleted Items"), QStringLiteral("Trash")},
         FolderType::Mail},
        {16, QStringLiteral("Entwürfe"), {QStringLiteral("Entwürfe"), QStringLiteral("Drafts")}, FolderType::Mail},
        {4, QStringLiteral("Postausgang"), {QStringLiteral("Postausgang"), QStringLiteral("Outbox")}, FolderType::Mail},
        {5,
         QStringLiteral("Gesendete Objekte"),
         {QStringLiteral("Gesendete Objekte"), QStringLiteral("Sent Items"), QStringLiteral("Sent")},
         FolderType::Mail},
    };
    return folders;
}

std::shared_ptr<MailStore> MailStore::Open(QString* reason, int* code, bool create)
{
    const QString root = RootPath();
    auto fail = [&](int error) -> std::shared_ptr<MailStore> {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(error));
        if (code)
            *code = error;
        return nullptr;
    };
    const QFileInfo info(root);
    if (info.exists() && !info.isDir())
        return fail(ENOTDIR);
    if (!create && !info.exists())
        return fail(ENOENT);
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(root).toStdString(), ec);
    if (ec)
        return fail(ec.value());
    if (!info.exists() || !QFileInfo(root).isReadable() || !QFileInfo(root).isExecutable()) {
        if (!QFileInfo(root).isReadable() || !QFileInfo(root).isExecutable())
            return fail(EACCES);
    }
    std::shared_ptr<MailStore> store(new MailStore(root));
    if (store->StoreNames().isEmpty() && !create)
        return fail(ENOENT);
    if (store->StoreNames().isEmpty()) {
        const QString top = root + QLatin1Char('/') + MailFolder::DiskName(DefaultStore);
        if (!QDir().mkpath(top))
            return fail(EACCES);
        for (const DefaultFolder& folder : DefaultFolders())
            MailFolder::MakeFolder(top + QLatin1Char('/') + MailFolder::DiskName(folder.name), folder.type);
    }
    return store;
}

QStringList MailStore::StoreNames()
{
    QStringList names;
    const QStringList disk = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : disk)
        names.append(MailFolder::DisplayName(entry));
    return names;
}

QString MailStore::DefaultStoreName()
{
    const QStringList names = StoreNames();
    QFile file(m_root + QLatin1String("/default"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString named = QString::fromUtf8(file.readLine()).trimmed();
        if (names.contains(named))
            return named;
    }
    return names.isEmpty() ? QString() : names.first();
}

QString MailStore::storeDir(const QString& name) const
{
    return m_root + QLatin1Char('/') + MailFolder::DiskName(name);
}

QStringList MailStore::storeDirs()
{
    QStringList dirs;
    for (const QString& name : StoreNames())
        dirs.append(storeDir(name));
    return dirs + m_added;
}

std::shared_ptr<MailFolder> MailStore::StoreFolder(const QString& name, ItemView view)
{
    if (name.isEmpty() || !StoreNames().contains(name))
        return nullptr;
    return std::make_shared<MailFolder>(shared_from_this(), storeDir(name), storeDir(name), name, view);
}

QList<std::shared_ptr<MailFolder>> MailStore::Folders(ItemView view)
{
    QList<std::shared_ptr<MailFolder>> folders;
    for (const QString& name : StoreNames())
        folders.append(std::make_shared<MailFolder>(shared_from_this(), storeDir(name), storeDir(name), name, view));
    for (const QString& dir : m_added) {
        if (QFileInfo(dir).isDir()) {
            const QString name = MailFolder::DisplayName(QFileInfo(dir).fileName());
            folders.append(std::make_shared<MailFolder>(shared_from_this(), dir, dir, name, view));
        }
    }
    return folders;
}

bool MailStore::AddStore(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir()) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(info.exists() ? ENOTDIR : ENOENT));
        return false;
    }
    m_added.append(QDir::cleanPath(info.absoluteFilePath()));
    m_tops.clear();
    return true;
}

void MailStore::RemoveStore(const std::shared_ptr<MailFolder>& top)
{
    if (top)
        m_added.removeOne(top->storeDir());
    m_tops.clear();
}

std::shared_ptr<MailFolder>
MailStore::DefaultFolderOf(const std::shared_ptr<MailFolder>& storeTop, int number, bool create)
{
    if (!storeTop)
        return nullptr;
    for (const DefaultFolder& folder : DefaultFolders()) {
        if (folder.number != number)
            continue;
        for (const QString& candidate : folder.candidates) {
            const QString dir = storeTop->storeDir() + QLatin1Char('/') + MailFolder::DiskName(candidate);
            if (QFileInfo(dir).isDir())
                return std::make_shared<MailFolder>(
                    shared_from_this(), dir, storeTop->storeDir(), storeTop->storeName(), storeTop->view());
        }
        if (!create)
            return nullptr;
        const QString dir = storeTop->storeDir() + QLatin1Char('/') + MailFolder::DiskName(folder.name);
        if (!MailFolder::MakeFolder(dir, folder.type))
            return nullptr;
        // A look for an item's files among the folders known goes there too (a mail deleted now and received
        // back later in the run).
        if (const auto top = m_listings.find(storeTop->storeDir()); top != m_listings.end()) {
            QStringList& folders = top->second.folders;
            const QString name = QFileInfo(dir).fileName();
            if (!folders.contains(name))
                folders.insert(std::lower_bound(folders.begin(), folders.end(), name), name);
        }
        return std::make_shared<MailFolder>(
            shared_from_this(), dir, storeTop->storeDir(), storeTop->storeName(), storeTop->view());
    }
    return nullptr;
}

std::shared_ptr<MailFolder> MailStore::GetDefaultFolder(int number, ItemView view)
{
    return DefaultFolderOf(StoreFolder(DefaultStoreName(), view), number);
}

std::unique_ptr<MailSession> MailStore::NewSession()
{
    if (!wrappersAvailable)
        return nullptr;
    return std::make_unique<MailSession>(shared_from_this());
}

const MailStore::Listing& MailStore::ListingOf(const QString& dir)
{
    Listing& listing = m_listings[dir];
    const quint64 stamp = folderStamp(dir);
    if (listing.stamp == stamp && stamp != 0)
        return listing;
    listing = Listing();
    listing.stamp = stamp;
    const QDir folder(dir);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name == QLatin1String("cur") || name == QLatin1String("new") || name == QLatin1String("tmp"))
            continue;
        listing.folders.append(name);
    }
    listing.maildir = QFileInfo(dir + QLatin1String("/cur")).isDir();
    for (const char* part : {"cur", "new"}) {
        const QDir maildir(dir + QLatin1Char('/') + QLatin1String(part));
        for (const QString& name : maildir.entryList(QDir::Files, QDir::Name)) {
            listing.entries.append({QLatin1String(part) + QLatin1Char('/') + name, uniquePartOf(name)});
            listing.mail = true;
        }
    }
    for (const QString& name :
         folder.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
        listing.entries.append({name, name});
    std::stable_sort(listing.entries.begin(), listing.entries.end(), byKey);
    return listing;
}

const MailStore::Listing& MailStore::ListingWithIds(const QString& dir)
{
    ListingOf(dir);
    Listing& listing = m_listings[dir];
    if (!listing.ids) {
        m_settling.insert(dir);
        settle(dir, listing);
        m_settling.remove(dir);
    }
    return listing;
}

const MailStore::Listing& MailStore::ItemsOf(const QString& dir)
{
    const Listing& listing = ListingOf(dir);
    return listing.mail || listing.maildir ? ListingWithIds(dir) : listing;
}

void MailStore::Forget(const QString& dir)
{
    m_listings.erase(dir);
}

void MailStore::settle(const QString& dir, Listing& listing)
{
    Ids& ids = listing.ids.emplace();
    // Another process on the store may be writing a mail and its line: its lines are read before deciding.
    const auto held = holdRecord(dir);
    QString folder;
    const EntryIdRecord* record = recordOf(dir, &folder);
    const bool seen = record && record->Seen(folder);
    const QSet<QString>* travelled = seen ? nullptr : travelledIn(dir);
    // In a folder seen before, the IDs the store's items travelled under: the one mail of a Message-ID without a
    // line takes an ID of that Message-ID that travelled for the folder or another of the store and whose mail
    // left its place (its line went with a record cut short; a mail program wrote it anew under another name,
    // or moved it and changed it on the way, as mbsync adds its header to a mail it fetches), instead of a new
    // one that would make the old one a deletion. A twin elsewhere with that ID keeps it too: mailing lists,
    // sent copies and labels give one Message-ID to several mails.
    const QSet<QString>* travelledHere = seen ? travelledIn(dir) : nullptr;
    std::optional<Holders> heldInStore;
    const auto travelledId = [&](const QString& own) {
        QStringList candidates{own};
        for (const QString& id : record->IdsOfMessageId(own))
            if (!candidates.contains(id))
                candidates.append(id);
        candidates.removeIf([&](const QString& id) {
            return !(travelledHere && travelledHere->contains(id)) && !travelledElsewhere(dir, id);
        });
        if (!candidates.isEmpty() && !heldInStore)
            heldInStore = holdersOf(m_tops.value(dir), dir);
        candidates.removeIf(
            [&](const QString& id) { return heldInStore->contains(id) && !leftItsPlace(dir, id, *heldInStore); });
        return candidates.size() == 1 ? candidates.first() : QString();
    };
    struct Member
    {
        QString file;
        QString unique;
        QString given;         // the ID the name keeps or the record holds
        bool recorded = false; // given by the record
    };
    QHash<QString, QList<Member>> groups;
    for (const Entry& entry : std::as_const(listing.entries)) {
        const QString own = keyIdOfFile(dir + QLatin1Char('/') + entry.file);
        if (own.isEmpty())
            continue;
        ids.own.insert(entry.file, own);
        if (!isMaildirEntry(entry.file)) {
            give(ids, entry.file, own);
            continue;
        }
        QString given = ItemKey::PinnedEntryId(entry.key);
        const bool recorded = given.isEmpty() && record && record->Holds(recordKey(entry.key, own));
        if (recorded)
            given = record->IdOf(recordKey(entry.key, own));
        groups[own].append({entry.file, entry.key, given, recorded});
    }
    // A record line that names an ID another mail of the folder holds too (a line changed by hand, or another
    // mail's copied) gives it to neither, unless the mail's own key gives it: each mail then comes as one
    // without a line.
    QHash<QString, QSet<QString>> holders;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        for (const Member& member : it.value())
            holders[member.given.isEmpty() ? it.key() : member.given].insert(recordKey(member.unique, it.key()));
    for (auto it = groups.begin(); it != groups.end(); ++it)
        for (Member& member : *it)
            if (member.recorded && member.given != it.key() && holders.value(member.given).size() > 1)
                member.given.clear();
    QHash<QString, QString> pins;
    QList<QPair<QString, QString>> kept;
    QList<Fresh> fresh;
    QStringList unsummed;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QList<Member>& group = it.value();
        for (const Member& member : group)
            ids.byKey[it.key()].append(member.file);
        // A mail without a Message-ID is known by its name.
        const bool keyless = it.key() == ItemKey::EntryId(group.first().unique);
        if (group.size() < 2 && group.first().given.isEmpty() && keyless) {
            give(ids, group.first().file, it.key());
            fresh.append({group.first().file, group.first().unique, it.key(), {}, true});
            continue;
        }
        QSet<QString> given;
        const auto giveOnce = [&](const QString& file, QString id) {
            while (given.contains(id))
                id = ItemKey::EntryId(id + QLatin1Char('\n'));
            given.insert(id);
            give(ids, file, id);
            return id;
        };
        // A mail that has an ID keeps it; the others are ordered by their bytes, which travel unchanged (copies
        // alike by name, as either stands for the other).
        QList<std::tuple<QByteArray, QString, QString>> others;
        for (const Member& member : group) {
            if (!member.given.isEmpty()) {
                const QString id = giveOnce(member.file, member.given);
                if (group.size() > 1 && ItemKey::PinnedEntryId(member.unique).isEmpty())
                    pins.insert(member.file, id);
                // A pin an earlier version wrote alone goes with the name a mail program gives the mail anew.
                if (!member.recorded && !keyless && record && !record->Holds(recordKey(member.unique, it.key())))
                    kept.append({recordKey(member.unique, it.key()), id});
                unsummed.append(member.file);
            } else {
                others.append({sha1Of(dir + QLatin1Char('/') + member.file), member.file, member.unique});
            }
        }
        std::sort(others.begin(), others.end());
        QString owner;
        if (travelled && !keyless && travelled->contains(it.key())) {
            QStringList files;
            for (const auto& other : std::as_const(others))
                files.append(std::get<1>(other));
            owner = travelledOwner(dir, files);
        }
        for (const auto& [sha1, file, unique] : std::as_const(others)) {
            // A mail that travelled from another folder of the store was moved here.
            const bool later = !keyless && file != owner && (seen || (travelled && !travelledElsewhere(dir, it.key())));
            const QString earlier = later && seen && group.size() == 1 ? travelledId(it.key()) : QString();
            const QString id = giveOnce(file,
                                        !earlier.isEmpty()                  ? earlier
                                        : later || given.contains(it.key()) ? derivedId(it.key(), sha1)
                                                                            : it.key());
            if (!keyless)
                kept.append({recordKey(unique, it.key()), id});
            if (group.size() > 1)
                pins.insert(file, id);
            fresh.append({file, unique, it.key(), sha1, keyless});
        }
    }
    if (record)
        recognise(dir, listing, fresh, unsummed, kept, pins);
    if (record && (!kept.isEmpty() || (!seen && listing.maildir)))
        keep(dir, kept, !seen && listing.maildir);
    if (!pins.isEmpty())
        pin(dir, listing, pins);
}

EntryIdRecord* MailStore::recordOf(const QString& dir, QString* folder, bool read)
{
    auto known = m_tops.find(dir);
    if (known == m_tops.end()) {
        QString top;
        for (const QString& store : storeDirs())
            if (dir == store || isBelow(dir, store))
                top = store;
        known = m_tops.insert(dir, top);
    }
    const QString top = *known;
    if (top.isEmpty())
        return nullptr;
    *folder = dir == top ? QStringLiteral(".") : dir.mid(top.size() + 1);
    EntryIdRecord& record = m_records.try_emplace(top, top).first->second;
    if (read)
        record.Refresh();
    return &record;
}

std::shared_ptr<EntryIdRecord::Lock> MailStore::holdRecord(const QString& dir)
{
    QString folder;
    EntryIdRecord* record = recordOf(dir, &folder, false);
    return record ? record->Hold() : nullptr;
}

// Lines are added at the end, never changed, under the record's lock after the lines of other processes are
// read. Where the record cannot be written (a store that may only be read, a full disk) the IDs are worked out
// again alike when next asked; a mail the store writes fails instead.
bool MailStore::keep(const QString& dir, const QList<QPair<QString, QString>>& ids, bool folderSeen, QString* reason)
{
    QString folder;
    EntryIdRecord* record = recordOf(dir, &folder, false);
    return !record || record->Add(ids, folderSeen ? folder : QString(), reason);
}

// The pins go into the names while the folder is as it was listed; a folder that changes meanwhile gets them
// when it is listed again. A name that is taken is never replaced.
void MailStore::pin(const QString& dir, Listing& listing, const QHash<QString, QString>& pins)
{
    if (folderStamp(dir) != listing.stamp)
        return;
    bool renamed = false;
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) {
        const QString& file = it.key();
        const qsizetype slash = file.indexOf(QLatin1Char('/'));
        const qsizetype colon = file.indexOf(QLatin1Char(':'), slash);
        const QString target = (colon < 0 ? file : file.left(colon)) + ItemKey::PinOf(it.value()) +
                               (colon < 0 ? QString() : file.mid(colon));
        if (!renameNoReplace(dir + QLatin1Char('/') + file, dir + QLatin1Char('/') + target))
            continue;
        Moved(dir + QLatin1Char('/') + file, dir + QLatin1Char('/') + target);
        rename(listing, file, target);
        renamed = true;
    }
    if (renamed)
        listing.stamp = folderStamp(dir);
}

bool MailStore::add(const QString& dir, Listing& listing, const QString& file, QString* reason)
{
    const QString key = isMaildirEntry(file) ? uniquePartOf(file.mid(file.indexOf(QLatin1Char('/')) + 1)) : file;
    listing.entries.insert(std::upper_bound(listing.entries.begin(), listing.entries.end(), Entry{file, key}, byKey),
                           Entry{file, key});
    listing.mail = listing.mail || isMaildirEntry(file);
    if (!listing.ids)
        return true;
    Ids& ids = *listing.ids;
    const QString path = dir + QLatin1Char('/') + file;
    const QString own = keyIdOfFile(path);
    if (own.isEmpty())
        return true;
    ids.own.insert(file, own);
    if (!isMaildirEntry(file)) {
        give(ids, file, own);
        return true;
    }
    // The mails already here keep their IDs: a new one takes its pin, else the ID of its Message-ID where no
    // other mail has it.
    QStringList& group = ids.byKey[own];
    const auto held = [&](const QString& id) {
        return std::any_of(group.cbegin(), group.cend(), [&](const QString& f) { return ids.ofFile.value(f) == id; });
    };
    QString id = ItemKey::PinnedEntryId(key);
    const bool pinned = !id.isEmpty();
    QString folder;
    const EntryIdRecord* record = pinned ? nullptr : recordOf(dir, &folder);
    if (record)
        id = record->IdOf(recordKey(key, own));
    const bool known = !id.isEmpty();
    if (id.isEmpty())
        id = held(own) ? derivedId(own, sha1Of(path)) : own;
    while (held(id))
        id = ItemKey::EntryId(id + QLatin1Char('\n'));
    group.append(file);
    give(ids, file, id);
    // The ID holds for the next run too, where the name does not keep it.
    if (record && !known && own != ItemKey::EntryId(key))
        if (!keep(dir, {{recordKey(key, own), id}}, false, reason))
            return false;
    // Its bytes too, before a mail program renames it.
    if (const EntryIdRecord* now = recordOf(dir, &folder, false); now && !now->HasSum(id))
        noteSums(dir, {{id, sha1Of(path)}});
    return true;
}

void MailStore::remove(Listing& listing, const QString& file)
{
    const QString key = isMaildirEntry(file) ? uniquePartOf(file.mid(file.indexOf(QLatin1Char('/')) + 1)) : file;
    auto it = std::lower_bound(listing.entries.begin(), listing.entries.end(), Entry{file, key}, byKey);
    while (it != listing.entries.end() && it->key == key && it->file != file)
        ++it;
    if (it != listing.entries.end() && it->file == file)
        listing.entries.erase(it);
    if (!listing.ids)
        return;
    Ids& ids = *listing.ids;
    const QString id = ids.ofFile.take(file);
    if (auto files = ids.files.find(id); files != ids.files.end() && files->removeOne(file) && files->isEmpty())
        ids.files.erase(files);
    const QString own = ids.own.take(file);
    if (auto group = ids.byKey.find(own); group != ids.byKey.end() && group->removeOne(file) && group->isEmpty())
        ids.byKey.erase(group);
}

void MailStore::rename(Listing& listing, const QString& from, const QString& to)
{
    const std::optional<QString> id = listing.ids && listing.ids->ofFile.contains(from)
                                          ? std::optional(listing.ids->ofFile.value(from))
                                          : std::nullopt;
    const QString own = listing.ids ? listing.ids->own.value(from) : QString();
    remove(listing, from);
    const QString key = isMaildirEntry(to) ? uniquePartOf(to.mid(to.indexOf(QLatin1Char('/')) + 1)) : to;
    listing.entries.insert(std::upper_bound(listing.entries.begin(), listing.entries.end(), Entry{to, key}, byKey),
                           Entry{to, key});
    if (!listing.ids || !id)
        return;
    listing.ids->own.insert(to, own);
    if (isMaildirEntry(to))
        listing.ids->byKey[own].append(to);
    give(*listing.ids, to, *id);
}

MailStore::FolderChange MailStore::BeginChange(const QString& dir)
{
    FolderChange change;
    change.dir = dir;
    change.held = holdRecord(dir);
    const auto it = m_listings.find(dir);
    if (it != m_listings.end() && it->second.stamp != 0 && it->second.stamp == folderStamp(dir))
        change.stamp = it->second.stamp;
    return change;
}

bool MailStore::KeepBeforeWrite(
    const QString& dir, const QString& unique, const QString& own, const QByteArray& bytes, QString* reason)
{
    QString folder;
    EntryIdRecord* record = recordOf(dir, &folder);
    if (!record)
        return true;
    // A pinned name keeps its ID in the record too: a mail program that writes the mail anew under another name
    // drops the pin.
    const QString key = recordKey(unique, own);
    QString id = ItemKey::PinnedEntryId(unique);
    if (id.isEmpty())
        id = record->IdOf(key);
    if (id.isEmpty())
        id = own;
    if (!record->Holds(key) && !record->Add({{key, id}}, QString(), reason))
        return false;
    // Without its sum the mail could not be told from another of its ID later: not written either.
    return record->HasSum(id) ||
           record->AddSums({{id, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()}}, reason);
}

bool MailStore::EndChange(const FolderChange& change, QString* reason)
{
    bool kept = true;
    const auto it = m_listings.find(change.dir);
    if (it != m_listings.end() && change.stamp != 0 && it->second.stamp == change.stamp) {
        Listing& listing = it->second;
        for (const QString& file : change.removed)
            remove(listing, file);
        for (const auto& [from, to] : change.renamed)
            rename(listing, from, to);
        for (const QString& file : change.added)
            kept = add(change.dir, listing, file, reason) && kept;
        listing.stamp = folderStamp(change.dir);
        return kept;
    }
    // The folder changed meanwhile (a mail program delivered), or the store did not know it as it was: it is
    // listed again, the mails the store added left out, which then come in as they would have come into the
    // folder as it was: they keep the IDs they were written for, not those of mails delivered by others.
    Forget(change.dir);
    if (std::none_of(change.added.cbegin(), change.added.cend(), isMaildirEntry))
        return true;
    ListingOf(change.dir);
    Listing& listing = m_listings[change.dir];
    QStringList added;
    for (const QString& file : change.added) {
        const qsizetype before = listing.entries.size();
        remove(listing, file);
        if (listing.entries.size() < before)
            added.append(file);
    }
    settle(change.dir, listing);
    for (const QString& file : std::as_const(added))
        kept = add(change.dir, listing, file, reason) && kept;
    return kept;
}

bool MailStore::RemoveFile(const QString& path)
{
    const QString dir = parentFolderOf(path);
    FolderChange change = BeginChange(dir);
    if (!QFile::remove(path))
        return false;
    change.removed.append(path.mid(dir.size() + 1));
    EndChange(change);
    return true;
}

QString MailStore::NewMaildirName()
{
    static int counter = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1String("\\057")).replace(QLatin1Char(':'), QLatin1String("\\072"));
    return QStringLiteral("%1.M%2P%3Q%4.%5")
        .arg(now / 1000)
        .arg((now % 1000) * 1000)
        .arg(::getpid())
        .arg(++counter)
        .arg(host);
}

QString MailStore::MoveMail(const QString& from, const QString& dir, QString* reason)
{
    return moveMail(from, dir, QString(), reason);
}

QString MailStore::moveMail(const QString& from, const QString& dir, const QString& over, QString* reason)
{
    const auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    const QString source = parentFolderOf(from);
    if (!ItemKey::IsMaildirFile(from) || source == dir)
        return fail(QString::fromLocal8Bit(std::strerror(EINVAL)));
    const QString id = EntryIdOfFile(from);
    const QString own = keyIdOfFile(from);
    QFile file(from);
    if (id.isEmpty() || own.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    // The name is made as for a mail the store delivers there with that ID: a mail without a Message-ID, or
    // one whose Message-ID gives another ID or that another mail of the folder has, keeps it in its name.
    const bool keyless = own == ItemKey::EntryId(ItemKey::UniquePart(from));
    const QString pin = keyless ? id : PinFor(dir, over.mid(dir.size() + 1), own, id, bytes);
    const QString unique = NewMaildirName() + (pin.isEmpty() ? QString() : ItemKey::PinOf(pin));
    const QString placed =
        dir + QLatin1String("/cur/") + unique + QLatin1String(":2,") + flagsOf(QFileInfo(from).fileName());
    for (const char* part : {"/cur", "/new", "/tmp"})
        QDir().mkpath(dir + QLatin1String(part));
    FolderChange out = BeginChange(source);
    FolderChange in = BeginChange(dir);
    if (QString why; !keyless && !KeepBeforeWrite(dir, unique, own, bytes, &why))
        return fail(why);
    if (!renameNoReplace(from, placed)) {
        // Another file system below the store: a copy that is whole before the mail goes.
        if (errno != EXDEV || !QFile::copy(from, placed))
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (!QFile::remove(from)) {
            QFile::remove(placed);
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    Moved(from, placed);
    out.removed.append(from.mid(source.size() + 1));
    if (!over.isEmpty() && QFile::remove(over))
        in.removed.append(over.mid(dir.size() + 1));
    in.added.append(placed.mid(dir.size() + 1));
    EndChange(out);
    EndChange(in);
    return placed;
}

bool MailStore::MoveOver(const QString& from, const QString& over)
{
    if (!ItemKey::IsMaildirFile(from) || !ItemKey::IsMaildirFile(over) || parentFolderOf(from) == parentFolderOf(over))
        return false;
    // Changed on the way: the bytes received stand, with this computer's flags.
    if (sha1Of(from) != sha1Of(over)) {
        const QString target = parentFolderOf(over);
        const QString name = QFileInfo(over).fileName();
        const QString flagged = target + QLatin1String("/cur/") + name.section(QLatin1Char(':'), 0, 0) +
                                QLatin1String(":2,") + flagsOf(QFileInfo(from).fileName());
        if (flagged != over) {
            FolderChange change = BeginChange(target);
            if (::rename(QFile::encodeName(over).constData(), QFile::encodeName(flagged).constData()) != 0)
                return false;
            Moved(over, flagged);
            change.renamed.append({over.mid(target.size() + 1), flagged.mid(target.size() + 1)});
            EndChange(change);
        }
        return RemoveFile(from);
    }
    struct stat received = {};
    struct stat own = {};
    const QByteArray fromName = QFile::encodeName(from);
    if (::stat(QFile::encodeName(over).constData(), &received) != 0 || ::stat(fromName.constData(), &own) != 0)
        return false;
    // The item's date is its file's: the file takes the date the other one was written with, the one the item
    // travelled with, or it would read as put back older. Set before the move, so that a date that cannot be
    // set leaves everything as it was.
    const struct timespec times[2] = {received.st_atim, received.st_mtim};
    if (::utimensat(AT_FDCWD, fromName.constData(), times, 0) != 0)
        return false;
    if (!moveMail(from, parentFolderOf(over), over, nullptr).isEmpty())
        return true;
    const struct timespec ownTimes[2] = {own.st_atim, own.st_mtim};
    ::utimensat(AT_FDCWD, fromName.constData(), ownTimes, 0);
    return false;
}

void MailStore::Moved(const QString& from, const QString& to)
{
    const auto it = fileIds().constFind(from);
    if (it == fileIds().constEnd())
        return;
    const FileId id = *it;
    fileIds().erase(it);
    fileIds().insert(to, id);
}

QString MailStore::EntryIdOfFile(const QString& path)
{
    if (!ItemKey::IsMaildirFile(path))
        return keyIdOfFile(path);
    const QString dir = parentFolderOf(path);
    const QString file = path.mid(dir.size() + 1);
    for (int round = 0; round < 2; ++round) {
        const Listing& listing = ListingWithIds(dir);
        const auto id = listing.ids->ofFile.constFind(file);
        if (id != listing.ids->ofFile.constEnd())
            return *id;
        // A file made within the tick of the folder's clock that the listing saw is read with the folder again.
        const QString key = uniquePartOf(QFileInfo(file).fileName());
        const auto at = std::lower_bound(listing.entries.cbegin(), listing.entries.cend(), Entry{file, key}, byKey);
        const bool listed =
            std::any_of(at,
                        std::find_if(at, listing.entries.cend(), [&](const Entry& e) { return e.key != key; }),
                        [&](const Entry& e) { return e.file == file; });
        if (round > 0 || listed || !QFileInfo::exists(path))
            break;
        Forget(dir);
    }
    return keyIdOfFile(path);
}

QString MailStore::PinFor(
    const QString& dir, const QString& replaced, const QString& key, const QString& wanted, const QByteArray& bytes)
{
    const Ids& ids = *ListingWithIds(dir).ids;
    QStringList others = ids.byKey.value(key);
    const bool replacing = others.removeAll(replaced) > 0;
    QString id = wanted;
    // A mail written anew keeps the ID it has.
    if (id.isEmpty() && replacing)
        id = ids.ofFile.value(replaced);
    if (others.isEmpty())
        return id != key ? id : QString();
    if (id.isEmpty()) {
        const bool held = std::any_of(
            others.cbegin(), others.cend(), [&](const QString& file) { return ids.ofFile.value(file) == key; });
        id = held ? derivedId(key, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) : key;
    }
    return id;
}

bool MailStore::HoldsMaildirName(const QString& dir, const QString& unique)
{
    const Listing& listing = ListingOf(dir);
    for (auto it = std::lower_bound(listing.entries.cbegin(), listing.entries.cend(), Entry{QString(), unique}, byKey);
         it != listing.entries.cend() && it->key == unique;
         ++it)
        if (isMaildirEntry(it->file))
            return true;
    return false;
}

QString MailStore::FileNowOf(const QString& dir, const QString& file)
{
    if (QFileInfo(dir + QLatin1Char('/') + file).isFile())
        return file;
    if (!isMaildirEntry(file))
        return {};
    const QString unique = uniquePartOf(file.mid(file.indexOf(QLatin1Char('/')) + 1));
    const Listing& listing = ListingOf(dir);
    for (auto it = std::lower_bound(listing.entries.cbegin(), listing.entries.cend(), Entry{QString(), unique}, byKey);
         it != listing.entries.cend() && it->key == unique;
         ++it)
        if (isMaildirEntry(it->file) && QFileInfo(dir + QLatin1Char('/') + it->file).isFile())
            return it->file;
    return {};
}

QString MailStore::keyIdOfFile(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto it = fileIds().constFind(path);
    if (it != fileIds().constEnd() && it->size == st.st_size && it->mtime == mtime)
        return it->id;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A mail's key stands in its header: the body is not read. A calendar or vCard file too large to be read
    // as an item has no key of its own either.
    QByteArray bytes;
    if (ItemKey::IsMaildirFile(path)) {
        while (!file.atEnd()) {
            const qsizetype from = std::max<qsizetype>(0, bytes.size() - 2);
            bytes += file.read(64 * 1024);
            if (bytes.indexOf("\n\n", from) >= 0 || bytes.indexOf("\n\r\n", from) >= 0)
                break;
        }
    } else if (st.st_size <= std::max<qint64>(CalendarText::MaxBytes, VCard::MaxBytes)) {
        bytes = file.readAll();
    }
    const QString id = ItemKey::EntryId(ItemKey::OfFile(path, bytes));
    fileIds().insert(path, {qint64(st.st_size), mtime, id});
    return id;
}

void MailStore::walk(const QString& dir, const std::function<void(const QString&, const Listing&)>& visit)
{
    if (stopAsked())
        return;
    visit(dir, ListingWithIds(dir));
    const QStringList folders = ListingOf(dir).folders;
    for (const QString& name : folders)
        walk(dir + QLatin1Char('/') + name, visit);
}

void MailStore::known(const QString& dir, const QString& entryId, QStringList& files) const
{
    const auto it = m_listings.find(dir);
    if (it == m_listings.end())
        return;
    if (it->second.ids)
        for (const QString& file : it->second.ids->files.value(entryId))
            files.append(dir + QLatin1Char('/') + file);
    for (const QString& name : it->second.folders)
        known(dir + QLatin1Char('/') + name, entryId, files);
}

QStringList MailStore::FilesOf(const QString& entryId)
{
    // Every folder is listed once; then the files known are checked, and the store's own changes are known.
    // A file another program added after the walk is not among them.
    const QStringList stores = storeDirs();
    if (!m_walked) {
        for (const QString& store : stores)
            walk(store, [](const QString&, const Listing&) {});
        m_walked = !stopAsked();
    }
    QStringList candidates;
    for (const QString& store : stores)
        known(store, entryId, candidates);
    QStringList files;
    for (const QString& path : std::as_const(candidates))
        if (!files.contains(path) && EntryIdOfFile(path) == entryId)
            files.append(path);
    return files;
}

QString MailStore::locate(const QString& entryId, const QString& dir, bool direct)
{
    if (entryId.isEmpty())
        return {};
    if (direct) {
        // The folder alone: its listing is checked against the disk, and a file it names that is gone has it
        // read again.
        for (int round = 0; round < 2; ++round) {
            bool gone = false;
            for (const QString& file : ListingWithIds(dir).ids->files.value(entryId)) {
                const QString path = dir + QLatin1Char('/') + file;
                if (QFileInfo::exists(path))
                    return path;
                gone = true;
            }
            if (!gone)
                break;
            Forget(dir);
        }
        return {};
    }
    // The folders known first; a miss walks every folder, each listed again where it changed.
    QStringList candidates;
    for (const QString& top : dir.isEmpty() ? storeDirs() : QStringList{dir})
        known(top, entryId, candidates);
    for (const QString& path : std::as_const(candidates))
        if (EntryIdOfFile(path) == entryId)
            return path;
    QString found;
    const auto visit = [&](const QString& folder, const Listing& listing) {
        const QStringList files = listing.ids->files.value(entryId);
        if (found.isEmpty() && !files.isEmpty())
            found = folder + QLatin1Char('/') + files.first();
    };
    for (const QString& top : dir.isEmpty() ? storeDirs() : QStringList{dir})
        walk(top, visit);
    if (dir.isEmpty())
        m_walked = !stopAsked();
    return found;
}

std::shared_ptr<MailFolder> MailStore::FolderAt(const QString& dir, ItemView view)
{
    for (const QString& name : StoreNames()) {
        const QString top = storeDir(name);
        if (dir == top || isBelow(dir, top))
            return std::make_shared<MailFolder>(shared_from_this(), dir, top, name, view);
    }
    for (const QString& top : m_added) {
        if (dir == top || isBelow(dir, top))
            return std::make_shared<MailFolder>(
                shared_from_this(), dir, top, MailFolder::DisplayName(QFileInfo(top).fileName()), view);
    }
    return nullptr;
}

std::shared_ptr<MailItem> MailStore::itemAt(const QString& path, ItemView view)
{
    if (path.isEmpty())
        return nullptr;
    const auto folder = FolderAt(parentFolderOf(path), view);
    return folder ? MailItem::Load(folder, path) : nullptr;
}

std::shared_ptr<MailItem> MailStore::GetItemFromID(const QString& entryId, ItemView view)
{
    return itemAt(locate(entryId, QString(), false), view);
}

std::shared_ptr<MailItem>
MailStore::FindBelow(const std::shared_ptr<MailFolder>& folder, const QString& entryId, bool direct)
{
    if (!folder)
        return nullptr;
    const QString path = locate(entryId, folder->dir(), direct);
    return path.isEmpty()
               ? nullptr
               : MailItem::Load(folder->dir() == parentFolderOf(path) ? folder
                                                                      : FolderAt(parentFolderOf(path), folder->view()),
                                path);
}
