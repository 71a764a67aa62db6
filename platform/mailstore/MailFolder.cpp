/*
 * Stands for one directory of a mail store, by its path and a shared pointer to the store. The
 * folder keeps no listing itself: counts and positions come from MailStore at each call, and
 * moving to a parent, a subfolder or another view makes a new object on the same store. Names are
 * escaped by DiskName on the way to the disk and turned back by DisplayName. After a change, or
 * when a listed file does not load, Forget has the directory read again.
 */
#include "platform/mailstore/MailFolder.h"

#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

MailFolder::MailFolder(
    std::shared_ptr<MailStore> store, QString dir, QString storeDir, QString storeName, ItemView view)
    : m_store(std::move(store))
    , m_dir(std::move(dir))
    , m_storeDir(std::move(storeDir))
    , m_storeName(std::move(storeName))
    , m_view(view)
{}

QString MailFolder::DisplayName(const QString& diskName)
{
    // Undoes just the three escapes DiskName writes, in either case; other percent signs stay as
    // they are. One pass from left to right never decodes its own result, so "%252F" gives "%2F"
    // and not a slash.
    QString name;
    for (qsizetype i = 0; i < diskName.size(); ++i) {
        const QStringView code = QStringView(diskName).mid(i + 1, 2);
        if (diskName.at(i) == QLatin1Char('%') && code.size() == 2) {
            const QString upper = code.toString().toUpper();
            if (upper == QLatin1String("2F") || upper == QLatin1String("25") || upper == QLatin1String("2E")) {
                name += QChar(upper.toInt(nullptr, 16));
                i += 2;
                continue;
            }
        }
        name += diskName.at(i);
    }
    return name;
}

QString MailFolder::DiskName(const QString& displayName)
{
    QString name = displayName;
    // The percent sign goes first, or the ones added for slashes would be escaped again: "a/b%"
    // becomes "a%2Fb%25".
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    name.replace(QLatin1Char('/'), QLatin1String("%2F"));
    // Only a leading dot is escaped, which keeps the directory from being hidden and "." from
    // meaning the parent's own directory.
    if (name.startsWith(QLatin1Char('.')))
        name = QLatin1String("%2E") + name.mid(1);
    return name;
}

bool MailFolder::MakeFolder(const QString& dir, FolderType type)
{
    if (!QDir().mkpath(dir))
        return false;
    if (type == FolderType::Mail) {
        for (const char* part : {"/cur", "/new", "/tmp"})
            if (!QDir().mkpath(dir + QLatin1String(part)))
                return false;
    }
    // Written last and put in place only by commit, so a failure on the way leaves no half-written
    // type file. A failed write also shows up there, as commit then returns false.
    QSaveFile file(dir + QLatin1String("/itemtype"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(FolderTypeWord(type).toUtf8() + '\n');
    return file.commit();
}

QString MailFolder::Name() const
{
    return IsStoreTop() ? m_storeName : DisplayName(QFileInfo(m_dir).fileName());
}

QString MailFolder::FolderPath() const
{
    QString path = QLatin1String("\\\\") + m_storeName;
    // Cuts by length, so m_dir has to begin with m_storeDir exactly as spelled there; the extra 1
    // drops the slash. With "/s" and "/s/A/B" this leaves "A/B", and the path ends in "\A\B".
    const QString below = m_dir.mid(m_storeDir.size() + 1);
    if (!IsStoreTop()) {
        for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            path += QLatin1Char('\\') + DisplayName(part);
    }
    return path;
}

std::shared_ptr<MailFolder> MailFolder::Parent() const
{
    if (IsStoreTop())
        return nullptr;
    // The store's top has no parent, which is what ends the climb in Type.
    return std::make_shared<MailFolder>(m_store, QFileInfo(m_dir).path(), m_storeDir, m_storeName, m_view);
}

std::shared_ptr<MailFolder> MailFolder::As(ItemView view) const
{
    return std::make_shared<MailFolder>(m_store, m_dir, m_storeDir, m_storeName, view);
}

int MailFolder::FolderCount() const
{
    return int(m_store->ListingOf(m_dir).folders.size());
}

std::shared_ptr<MailFolder> MailFolder::Folder(int position) const
{
    const QStringList& folders = m_store->ListingOf(m_dir).folders;
    // Positions count from 1: with three folders, 3 reads index 2, while 0 and 4 give null.
    if (position < 1 || position > folders.size())
        return nullptr;
    // The listing holds names as they are on disk, so they are appended without DiskName; escaping
    // them again would point to another directory.
    return std::make_shared<MailFolder>(
        m_store, m_dir + QLatin1Char('/') + folders.at(position - 1), m_storeDir, m_storeName, m_view);
}

std::shared_ptr<MailFolder> MailFolder::AddFolder(const QString& name)
{
    // A name that would be no folder of its own, or a Maildir's own part, cannot be made.
    if (name.isEmpty() || name.contains(QChar(0)) || name == QLatin1String("..") ||
        (Type() == FolderType::Mail &&
         (name == QLatin1String("cur") || name == QLatin1String("new") || name == QLatin1String("tmp"))) ||
        name == QLatin1String("itemtype"))
        return nullptr;
    const QString dir = m_dir + QLatin1Char('/') + DiskName(name);
    // A directory that is already there is handed out as it is, its type file untouched; a new one
    // takes the type of this folder.
    if (!QFileInfo(dir).isDir() && !MakeFolder(dir, Type()))
        return nullptr;
    m_store->Forget(m_dir);
    return std::make_shared<MailFolder>(m_store, dir, m_storeDir, m_storeName, m_view);
}

int MailFolder::ItemCount() const
{
    return int(m_store->ItemsOf(m_dir).entries.size());
}

std::shared_ptr<MailItem> MailFolder::Item(int position) const
{
    // A file another program renamed or removed since the folder was listed has the folder read again.
    for (int round = 0; round < 2; ++round) {
        // Asked anew in each round, since after Forget the position may stand for another file or
        // lie past the end.
        const auto& entries = m_store->ItemsOf(m_dir).entries;
        if (position < 1 || position > entries.size())
            return nullptr;
        const QString path = m_dir + QLatin1Char('/') + entries.at(position - 1).file;
        // The folder must already be owned by a shared_ptr, or shared_from_this throws. In a const
        // method it yields a pointer to const, hence the cast.
        if (auto item = MailItem::Load(std::const_pointer_cast<MailFolder>(shared_from_this()), path))
            return item;
        m_store->Forget(m_dir);
    }
    return nullptr;
}

QStringList MailFolder::ItemFiles() const
{
    QStringList files;
    for (const MailStore::Entry& entry : m_store->ItemsOf(m_dir).entries)
        files.append(entry.file);
    return files;
}

std::shared_ptr<MailItem> MailFolder::ItemOfFile(const QString& file) const
{
    // Renamed between the look and the load: the folder is read again once.
    for (int round = 0; round < 2; ++round) {
        // An empty name ends the search at once; the second round is only for a name that was
        // found but did not load.
        const QString now = m_store->FileNowOf(m_dir, file);
        if (now.isEmpty())
            return nullptr;
        if (auto item =
                MailItem::Load(std::const_pointer_cast<MailFolder>(shared_from_this()), m_dir + QLatin1Char('/') + now))
            return item;
        m_store->Forget(m_dir);
    }
    return nullptr;
}

std::shared_ptr<MailItem> MailFolder::AddItem()
{
    return MailItem::New(shared_from_this());
}

std::shared_ptr<MailItem> MailFolder::FindItem(const QString& entryId) const
{
    return m_store->FindBelow(std::const_pointer_cast<MailFolder>(shared_from_this()), entryId, true);
}

FolderType MailFolder::Type() const
{
    // Nothing is remembered between calls: the type is worked out from the disk each time, and the
    // type file outranks every guess below.
    QFile file(m_dir + QLatin1String("/itemtype"));
    if (file.open(QIODevice::ReadOnly))
        return FolderTypeOf(QString::fromUtf8(file.readLine()), FolderType::Mail);
    if (QFileInfo(m_dir + QLatin1String("/cur")).isDir())
        return FolderType::Mail;
    // A linked-in tree without the file: a default folder by its name, else what its files are.
    if (QFileInfo(m_dir).path() == m_storeDir) {
        const QString name = Name();
        for (const auto& folder : MailStore::DefaultFolders())
            if (folder.candidates.contains(name))
                return folder.type;
    }
    const QDir dir(m_dir);
    // Cards are looked for before calendar files, so a directory with both is a contact folder.
    if (!dir.entryList({QStringLiteral("*.vcf")}, QDir::Files).isEmpty())
        return FolderType::Contact;
    if (!dir.entryList({QStringLiteral("*.ics")}, QDir::Files).isEmpty())
        return FolderType::Appointment;
    // With nothing to go by, the parent decides by the same steps, and so on upwards; a store top
    // that gives no hint either counts as mail.
    const auto parent = Parent();
    return parent ? parent->Type() : FolderType::Mail;
}
