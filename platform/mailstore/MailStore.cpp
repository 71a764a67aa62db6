#include "platform/mailstore/MailStore.h"

#include "platform/mailstore/CalendarText.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/VCard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool wrappersAvailable = true;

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

} // namespace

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
    return true;
}

void MailStore::RemoveStore(const std::shared_ptr<MailFolder>& top)
{
    if (top)
        m_added.removeOne(top->storeDir());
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
    for (const char* part : {"cur", "new"}) {
        const QDir maildir(dir + QLatin1Char('/') + QLatin1String(part));
        for (const QString& name : maildir.entryList(QDir::Files, QDir::Name)) {
            const QString file = QLatin1String(part) + QLatin1Char('/') + name;
            listing.entries.append({file, ItemKey::UniquePart(dir + QLatin1Char('/') + file)});
        }
    }
    for (const QString& name :
         folder.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
        listing.entries.append({name, name});
    std::stable_sort(
        listing.entries.begin(), listing.entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return listing;
}

void MailStore::Forget(const QString& dir)
{
    m_listings.remove(dir);
}

QString MailStore::EntryIdOfFile(const QString& path)
{
    const QString own = keyIdOfFile(path);
    if (own.isEmpty() || !ItemKey::IsMaildirFile(path))
        return own;
    const QString dir = parentFolderOf(path);
    return sharedIdsOf(dir).value(path.mid(dir.size() + 1), own);
}

const QHash<QString, QString>& MailStore::sharedIdsOf(const QString& dir)
{
    ListingOf(dir);
    Listing& listing = m_listings[dir];
    if (listing.shared)
        return *listing.shared;
    listing.shared.emplace();
    struct Member
    {
        QString file;
        QString pinned;
    };
    QHash<QString, QList<Member>> byId;
    for (const Entry& entry : listing.entries) {
        const QString path = dir + QLatin1Char('/') + entry.file;
        if (ItemKey::IsMaildirFile(path))
            byId[keyIdOfFile(path)].append({entry.file, ItemKey::PinnedEntryId(entry.key)});
    }
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const QList<Member>& group = it.value();
        if (group.size() < 2 && group.first().pinned.isEmpty())
            continue;
        QSet<QString> given;
        const auto give = [&](const QString& file, QString id) {
            while (given.contains(id))
                id = ItemKey::EntryId(id + QLatin1Char('\n'));
            given.insert(id);
            listing.shared->insert(file, id);
        };
        // A mail stored under an ID of its own keeps it; the others are ordered by their bytes, which travel
        // unchanged (copies alike by name, as either stands for the other).
        QList<QPair<QByteArray, QString>> others;
        for (const Member& member : group) {
            if (!member.pinned.isEmpty()) {
                give(member.file, member.pinned);
                continue;
            }
            QFile in(dir + QLatin1Char('/') + member.file);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (in.open(QIODevice::ReadOnly))
                hash.addData(&in);
            others.append({hash.result().toHex(), member.file});
        }
        std::sort(others.begin(), others.end());
        for (qsizetype n = 0; n < others.size(); ++n)
            give(others.at(n).second,
                 n == 0 ? it.key()
                        : ItemKey::EntryId(it.key() + QLatin1Char('\n') + QString::fromLatin1(others.at(n).first)));
    }
    return *listing.shared;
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

void MailStore::Remember(const QString& entryId, const QString& path)
{
    QStringList& paths = m_index[entryId];
    if (!paths.contains(path))
        paths.append(path);
}

void MailStore::indexBelow(const QString& dir)
{
    const Listing listing = ListingOf(dir);
    const QHash<QString, QString> shared = sharedIdsOf(dir);
    for (const Entry& entry : listing.entries) {
        const QString path = dir + QLatin1Char('/') + entry.file;
        const QString id = shared.value(entry.file, keyIdOfFile(path));
        if (!id.isEmpty())
            m_index[id].append(path);
    }
    for (const QString& name : listing.folders)
        indexBelow(dir + QLatin1Char('/') + name);
}

QString MailStore::locateIndexed(const QString& entryId, const QString& dir, bool direct)
{
    const QStringList paths = m_index.value(entryId);
    for (const QString& path : paths) {
        if (!isBelow(path, dir) || (direct && parentFolderOf(path) != dir))
            continue;
        if (EntryIdOfFile(path) == entryId)
            return path;
    }
    return {};
}

QStringList MailStore::FilesOf(const QString& entryId)
{
    if (!m_indexed)
        locate(entryId, QString(), false);
    QStringList files;
    for (const QString& path : m_index.value(entryId))
        if (!files.contains(path) && EntryIdOfFile(path) == entryId)
            files.append(path);
    return files;
}

QString MailStore::locate(const QString& entryId, const QString& dir, bool direct)
{
    // The index is built once and kept by the saves of this process; files that other programs changed,
    // renamed or added are found by one new walk when a look-up misses.
    if (entryId.isEmpty())
        return {};
    if (m_indexed) {
        const QString path = locateIndexed(entryId, dir, direct);
        if (!path.isEmpty())
            return path;
    }
    m_index.clear();
    for (const QString& store : storeDirs())
        indexBelow(store);
    m_indexed = true;
    return locateIndexed(entryId, dir, direct);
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
