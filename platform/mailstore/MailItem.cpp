#include "platform/mailstore/MailItem.h"

#include "platform/mailstore/CalendarItem.h"
#include "platform/mailstore/ContactItem.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/ItemText.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailStore.h"
#include "platform/mailstore/MessageItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Members of the object model that are objects, not values: no text form.
const QSet<QString>& objectMembers()
{
    static const QSet<QString> names = {
        QStringLiteral("Application"),
        QStringLiteral("Session"),
        QStringLiteral("Parent"),
        QStringLiteral("GetInspector"),
        QStringLiteral("Actions"),
        QStringLiteral("Links"),
        QStringLiteral("Attachments"),
        QStringLiteral("Recipients"),
        QStringLiteral("UserProperties"),
        QStringLiteral("ItemProperties"),
        QStringLiteral("Conflicts"),
        QStringLiteral("FormDescription"),
        QStringLiteral("ReplyRecipients"),
        QStringLiteral("Journal"),
        QStringLiteral("UserCertificate"),
    };
    return names;
}

// Values the store keeps itself; they cannot be written.
const QSet<QString>& fixedValues()
{
    static const QSet<QString> names = {
        QStringLiteral("EntryID"),
        QStringLiteral("Size"),
        QStringLiteral("CreationTime"),
        QStringLiteral("LastModificationTime"),
        QStringLiteral("Class"),
        QStringLiteral("MessageClass"),
        QStringLiteral("Saved"),
        QStringLiteral("DownloadState"),
        QStringLiteral("IsConflict"),
        QStringLiteral("AutoResolvedWinner"),
        QStringLiteral("OutlookInternalVersion"),
        QStringLiteral("OutlookVersion"),
        QStringLiteral("Sent"),
        QStringLiteral("Submitted"),
        QStringLiteral("ConversationIndex"),
        QStringLiteral("MarkForDownload"),
    };
    return names;
}

QString messageClass(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Contact:
        return QStringLiteral("IPM.Contact");
    case ItemKind::Task:
        return QStringLiteral("IPM.Task");
    case ItemKind::Appointment:
        return QStringLiteral("IPM.Appointment");
    case ItemKind::Note:
        return QStringLiteral("IPM.StickyNote");
    case ItemKind::Mail:
        return QStringLiteral("IPM.Note");
    case ItemKind::Meeting:
        return QStringLiteral("IPM.Schedule.Meeting.Request");
    case ItemKind::Report:
        return QStringLiteral("REPORT.IPM.Note.NDR");
    case ItemKind::TaskRequest:
        return QStringLiteral("IPM.TaskRequest");
    case ItemKind::Post:
        return QStringLiteral("IPM.Post");
    case ItemKind::DistList:
        return QStringLiteral("IPM.DistList");
    }
    return {};
}

// Gives the file (the open one, else the one of the path) the access and change time.
bool setTimes(int fd, qint64 secsSinceEpoch, const QString& path = QString())
{
    struct timespec times[2];
    times[0].tv_sec = time_t(secsSinceEpoch);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return (fd >= 0 ? ::futimens(fd, times) : ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0)) ==
           0;
}

// A Maildir's folder and its parts tmp and cur, held open: a mail is written whole into the folder they
// are, even where the folder is renamed meanwhile, and never half here and half there.
struct Maildir
{
    explicit Maildir(const QString& dir)
        : folder(::open(QFile::encodeName(dir).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC))
        , tmp(folder < 0 ? -1 : ::openat(folder, "tmp", O_DIRECTORY | O_RDONLY | O_CLOEXEC))
        , cur(folder < 0 ? -1 : ::openat(folder, "cur", O_DIRECTORY | O_RDONLY | O_CLOEXEC))
    {}
    ~Maildir()
    {
        for (int fd : {cur, tmp, folder})
            if (fd >= 0)
                ::close(fd);
    }
    Maildir(const Maildir&) = delete;
    Maildir& operator=(const Maildir&) = delete;

    bool open() const { return folder >= 0 && tmp >= 0 && cur >= 0; }

    // Where the folder is now; "" when that cannot be told.
    QString whereNow() const
    {
        const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QString::number(folder));
        return path.isEmpty() ? QString() : QDir::cleanPath(path);
    }

    // Writes the bytes as cur/name, whole or not at all: into an unnamed file of tmp, synced, and linked into
    // cur in one step (a mail that replaces one of the same name goes through a name in tmp and is renamed
    // over it). A failure leaves nothing in tmp, and neither does a process killed midway, where the file
    // system has unnamed files; where it has none the file is written as tmp/temporary.
    bool put(const QString& temporary,
             const QString& name,
             bool replace,
             const QByteArray& bytes,
             std::optional<qint64> date,
             QString* error) const
    {
        const QByteArray tmpName = QFile::encodeName(temporary);
        const QByteArray curName = QFile::encodeName(name);
        int fd = ::openat(tmp, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        bool named = false;
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            fd = ::openat(tmp, tmpName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            named = true;
        }
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const auto fail = [&] {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            if (named)
                ::unlinkat(tmp, tmpName.constData(), 0);
            ::close(fd);
            return false;
        };
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail();
            done += n;
        }
        // The date too is the mail's before it is there: a stop after the link leaves nothing to decide.
        if (date && !setTimes(fd, *date))
            return fail();
        if (::fsync(fd) != 0)
            return fail();
        if (MailItem::BeforePutInPlace && !MailItem::BeforePutInPlace(name, bytes)) {
            errno = EIO;
            return fail();
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (!named && !replace) {
            if (::linkat(AT_FDCWD, self.constData(), cur, curName.constData(), AT_SYMLINK_FOLLOW) != 0)
                return fail();
            ::close(fd);
            return true;
        }
        if (!named && ::linkat(AT_FDCWD, self.constData(), tmp, tmpName.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail();
        named = true;
        if (::renameat(tmp, tmpName.constData(), cur, curName.constData()) != 0)
            return fail();
        ::close(fd);
        return true;
    }

    int folder;
    int tmp;
    int cur;
};

} // namespace

std::function<bool(const QString&, const QByteArray&)> MailItem::BeforePutInPlace;

MailItem::MailItem(ItemKind kind, std::shared_ptr<MailFolder> folder, QString path)
    : m_kind(kind)
    , m_folder(std::move(folder))
    , m_path(std::move(path))
{}

MailItem::~MailItem() = default;

std::shared_ptr<MailItem> MailItem::Load(const std::shared_ptr<MailFolder>& folder, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    std::shared_ptr<MailItem> item;
    if (ItemKey::IsMaildirFile(path))
        item.reset(new MessageItem(folder, path));
    else if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
        item.reset(new ContactItem(folder, path));
    else
        item.reset(new CalendarItem(ItemKind::Appointment, folder, path));
    return item;
}

void MailItem::ensure() const
{
    if (m_loaded || m_path.isEmpty())
        return;
    auto* self = const_cast<MailItem*>(this);
    self->m_loaded = true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        self->m_broken = true;
        return;
    }
    if (readLimit() >= 0 && file.size() > readLimit()) {
        self->m_broken = true;
        self->LastError =
            refused(QStringLiteral("gelesen"), QStringLiteral("größer als %1 MB").arg(readLimit() / (1024 * 1024)));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (isMail()) {
        const QString name = QFileInfo(m_path).fileName();
        const qsizetype info = name.indexOf(QLatin1String(":2,"));
        self->m_flags = info < 0 ? QString() : name.mid(info + 3);
        self->m_unread = !m_flags.contains(QLatin1Char('S'));
    }
    self->m_broken = !self->adopt(bytes);
    if (!isMail())
        self->m_unread = ItemText::ParseBool(extra(QStringLiteral("UnRead")));
}

std::shared_ptr<MailItem> MailItem::New(const std::shared_ptr<MailFolder>& folder)
{
    std::shared_ptr<MailItem> item;
    switch (folder->Type()) {
    case FolderType::Mail:
        item.reset(new MessageItem(folder, QString()));
        break;
    case FolderType::Contact:
        item.reset(new ContactItem(folder, QString()));
        break;
    case FolderType::Appointment:
        item.reset(new CalendarItem(ItemKind::Appointment, folder, QString()));
        break;
    case FolderType::Task:
        item.reset(new CalendarItem(ItemKind::Task, folder, QString()));
        break;
    case FolderType::Note:
        item.reset(new CalendarItem(ItemKind::Note, folder, QString()));
        break;
    }
    item->makeKey();
    item->m_key = item->keyOf(item->serialize());
    item->m_changed = true;
    item->m_loaded = true;
    return item;
}

bool MailItem::adopt(const QByteArray& bytes)
{
    m_key = keyOf(bytes);
    m_bytes = QByteArray();
    if (const QString reason = refusal(bytes); !reason.isEmpty()) {
        LastError = refused(QStringLiteral("gelesen"), reason);
        return false;
    }
    if (!parse(bytes))
        return false;
    if (isMail())
        m_bytes = bytes;
    return true;
}

QString MailItem::refused(const QString& action, const QString& reason) const
{
    QString item = QStringLiteral("Die Nachricht");
    if (!isMail()) {
        switch (m_folder->Type()) {
        case FolderType::Contact:
            item = QStringLiteral("Der Kontakt");
            break;
        case FolderType::Task:
            item = QStringLiteral("Die Aufgabe");
            break;
        case FolderType::Note:
            item = QStringLiteral("Die Notiz");
            break;
        default:
            item = QStringLiteral("Der Termin");
        }
    }
    if (!m_path.isEmpty())
        item += QStringLiteral(" „%1“").arg(QFileInfo(m_path).fileName());
    return item + QStringLiteral(" wird nicht ") + action + QStringLiteral(": ") + reason;
}

QString MailItem::TypeName() const
{
    ensure();
    return ItemTypeName(m_kind, m_folder->view());
}

std::shared_ptr<MailItem> MailItem::As(ItemView view)
{
    if (view == m_folder->view())
        return shared_from_this();
    if (m_path.isEmpty())
        return nullptr;
    return Load(m_folder->As(view), m_path);
}

QString MailItem::uniqueKey() const
{
    return m_path.isEmpty() ? QString() : ItemKey::UniquePart(m_path);
}

QString MailItem::EntryID() const
{
    // A file not read yet gives the ID its key scan gives, which the store keeps by size and time. A mail as
    // its file holds it has the ID the store gives it among the mails of its folder (two may share a key).
    if (!m_path.isEmpty() && (!m_loaded || (isMail() && !m_changed)))
        if (const QString id = m_folder->store()->EntryIdOfFile(m_path); !id.isEmpty())
            return id;
    return ItemKey::EntryId(m_key.isEmpty() ? uniqueKey() : m_key);
}

std::optional<QString> MailItem::Get(const QString& name) const
{
    if (objectMembers().contains(name))
        return std::nullopt;
    if (name == QLatin1String("EntryID"))
        return EntryID();
    if (name == QLatin1String("LastModificationTime"))
        return ItemText::Date(LastModificationTime());
    ensure();
    if (name == QLatin1String("CreationTime"))
        return ItemText::Date(CreationTime());
    if (name == QLatin1String("Size"))
        return QString::number(m_path.isEmpty() ? serialize().size() : QFileInfo(m_path).size());
    if (name == QLatin1String("UnRead"))
        return ItemText::Bool(m_unread);
    if (name == QLatin1String("MessageClass"))
        return messageClass(m_kind);
    if (m_broken)
        return std::nullopt;
    if (const auto value = read(name))
        return value;
    const QString value = extra(name);
    if (value.isEmpty() && name == QLatin1String("Importance"))
        return QStringLiteral("1");
    if (value.isEmpty() && name == QLatin1String("Sensitivity"))
        return QStringLiteral("0");
    return value;
}

bool MailItem::Set(const QString& name, const QString& value)
{
    ensure();
    // Names are the object model's: a name of other characters could not stand as a property of the file.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9]+$"));
    if (m_broken || objectMembers().contains(name) || fixedValues().contains(name) || !plainName.match(name).hasMatch())
        return false;
    if (name == QLatin1String("UnRead")) {
        m_unread = ItemText::ParseBool(value);
        // A mail keeps the flag in its file name: its content stays as it is.
        if (isMail()) {
            m_flags.remove(QLatin1Char('S'));
            if (!m_unread) {
                m_flags += QLatin1Char('S');
                std::sort(m_flags.begin(), m_flags.end());
            }
        } else {
            setUnRead(m_unread);
            edited();
        }
        return true;
    }
    const std::optional<bool> written = write(name, value);
    if (written.has_value() && !*written)
        return false;
    if (!written.has_value())
        setExtra(name, value);
    edited();
    return true;
}

QList<QPair<QString, QString>> MailItem::UserProperties() const
{
    ensure();
    return m_broken ? QList<QPair<QString, QString>>() : userProperties();
}

bool MailItem::AddUserProperty(const QString& name)
{
    ensure();
    if (m_broken)
        return false;
    auto properties = userProperties();
    for (const auto& property : properties)
        if (property.first == name)
            return true;
    properties.append({name, QString()});
    setUserProperties(properties);
    edited();
    return true;
}

bool MailItem::SetUserProperty(const QString& name, const QString& value)
{
    ensure();
    auto properties = userProperties();
    for (auto& property : properties) {
        if (property.first == name) {
            property.second = value;
            setUserProperties(properties);
            edited();
            return true;
        }
    }
    return false;
}

bool MailItem::RemoveUserProperty(int position)
{
    ensure();
    auto properties = userProperties();
    if (m_broken || position < 1 || position > properties.size())
        return false;
    properties.removeAt(position - 1);
    setUserProperties(properties);
    edited();
    return true;
}

bool MailItem::AddAttachment(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LastError = file.errorString();
        return false;
    }
    return AddAttachment(QFileInfo(path).fileName(), file.readAll());
}

bool MailItem::AddAttachment(const QString& fileName, const QByteArray& data)
{
    ensure();
    if (m_broken || !addAttachment(fileName, data))
        return false;
    edited();
    return true;
}

bool MailItem::DeleteAttachment(int position)
{
    ensure();
    if (m_broken || !deleteAttachment(position))
        return false;
    edited();
    return true;
}

QList<ItemRecipient> MailItem::Recipients() const
{
    ensure();
    return m_broken ? QList<ItemRecipient>() : recipients();
}

QList<ItemAttachment> MailItem::Attachments() const
{
    ensure();
    return m_broken ? QList<ItemAttachment>() : attachments();
}

void MailItem::edited()
{
    m_changed = true;
    m_bytes = QByteArray();
}

QByteArray MailItem::Text() const
{
    ensure();
    return isMail() && !m_bytes.isNull() ? m_bytes : serialize();
}

namespace {

// The line before a travelling mail's header that names the Maildir file it is known by; no header of the
// store's own ("X-Vusk-" and a property name) is called so.
const QByteArray TravelName = "X-Vusk-Maildir-Name: ";

// A Maildir name from another computer is used only as one plain file name.
bool plainMaildirName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[^/:\\x00-\\x1f\\x7f]{1,200}$"));
    return !name.startsWith(QLatin1Char('.')) && plain.match(name).hasMatch();
}

} // namespace

QByteArray MailItem::TravelText() const
{
    ensure();
    if (!m_key.isEmpty() || m_path.isEmpty() || m_broken)
        return Text();
    const QString key = uniqueKey();
    if (isMail())
        return plainMaildirName(key) ? TravelName + key.toUtf8() + "\r\n" + Text() : Text();
    // The copy carries the key as its UID where it reads back as the same key.
    const auto copy = Copy();
    if (!copy->setOwnKey(key))
        return Text();
    const QByteArray text = copy->serialize();
    return keyOf(text) == key ? text : Text();
}

QByteArray MailItem::MessageText() const
{
    ensure();
    if (isMail())
        return Text();
    std::shared_ptr<MailItem> message(new MessageItem(m_folder, QString()));
    message->makeKey();
    message->m_loaded = true;
    message->write(QStringLiteral("Subject"), Get(QStringLiteral("Subject")).value_or(QString()));
    message->write(QStringLiteral("Body"), Get(QStringLiteral("Body")).value_or(QString()));
    const bool card = m_kind == ItemKind::Contact || m_kind == ItemKind::DistList;
    message->addAttachment(card ? QStringLiteral("item.vcf") : QStringLiteral("item.ics"), serialize());
    return message->serialize();
}

std::shared_ptr<MailItem> MailItem::Copy() const
{
    ensure();
    std::shared_ptr<MailItem> copy;
    if (isMail())
        copy.reset(new MessageItem(m_folder, QString()));
    else if (m_kind == ItemKind::Contact || m_kind == ItemKind::DistList)
        copy.reset(new ContactItem(m_folder, QString()));
    else
        copy.reset(new CalendarItem(m_kind, m_folder, QString()));
    copy->m_loaded = true;
    copy->m_broken = m_broken || !copy->adopt(Text());
    copy->m_kind = m_kind;
    copy->m_unread = m_unread;
    copy->m_flags = m_flags;
    return copy;
}

bool MailItem::IsBroken() const
{
    ensure();
    return m_broken;
}

QString MailItem::FileStamp() const
{
    struct stat st;
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return QString::number(qint64(st.st_size)) + QLatin1Char(':') + QString::number(qint64(st.st_mtim.tv_sec)) +
           QLatin1Char('.') + QString::number(qint64(st.st_mtim.tv_nsec));
}

bool MailItem::UnRead() const
{
    ensure();
    return m_unread;
}

QDateTime MailItem::CreationTime() const
{
    ensure();
    // Only a time the item carries itself: a time of the file would differ on every computer the item is
    // copied to, and with it the item's record.
    return ownCreationTime();
}

QDateTime MailItem::LastModificationTime() const
{
    if (m_path.isEmpty())
        return QDateTime::currentDateTime();
    return QFileInfo(m_path).lastModified();
}

bool MailItem::Import(const QByteArray& text)
{
    ensure();
    LastError.clear();
    if (text.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        LastError = QStringLiteral("Eine Outlook-Nachrichtendatei im Windows-Format wird nicht gelesen");
        return false;
    }
    const QByteArray head = text.left(4096).trimmed().toUpper();
    const bool vcard = head.startsWith("BEGIN:VCARD");
    const bool calendar = head.startsWith("BEGIN:VCALENDAR");
    const bool fits = isMail()                                                        ? (!vcard && !calendar)
                      : (m_kind == ItemKind::Contact || m_kind == ItemKind::DistList) ? vcard
                                                                                      : calendar;
    if (!fits) {
        LastError = QStringLiteral("Die Datei ist kein Element dieser Art");
        return false;
    }
    // A mail without a Message-ID comes with the name it is known by elsewhere.
    QByteArray content = text;
    m_travelledName.clear();
    if (isMail() && content.startsWith(TravelName)) {
        const qsizetype end = content.indexOf('\n');
        const QString name = QString::fromUtf8(content.mid(TravelName.size(), end - TravelName.size())).trimmed();
        content = end < 0 ? QByteArray() : content.mid(end + 1);
        if (plainMaildirName(name))
            m_travelledName = name;
    }
    const QString key = m_key;
    if (!adopt(content)) {
        m_key = key;
        m_travelledName.clear();
        if (LastError.isEmpty())
            LastError = QStringLiteral("Die Datei ist kein Element dieser Art");
        return false;
    }
    m_broken = false;
    if (!isMail())
        m_unread = ItemText::ParseBool(extra(QStringLiteral("UnRead")));
    m_changed = true;
    return true;
}

void MailItem::PinEntryId(const QString& entryId)
{
    m_pinnedId = ItemKey::PinnedEntryId(ItemKey::PinOf(entryId)) == entryId ? entryId : QString();
}

bool MailItem::Save()
{
    ensure();
    if (m_broken) {
        LastError = QStringLiteral("Das Element kann nicht gelesen werden");
        return false;
    }
    return saveFile();
}

// A save never leaves the item half written: the new text goes to a file of its own (the Maildir's tmp, or
// a hidden file beside a vCard or iCalendar file) and is renamed into place; only then is an old file of
// another name removed. A failure leaves the old file as it was. A mail whose flags alone changed is only
// renamed: its message is never written again for a flag. The item then reads its content and key from
// what it wrote, so it says what the file says.
bool MailItem::saveFile()
{
    const QString dir = m_folder->dir();
    const auto store = m_folder->store();
    const auto relative = [&](const QString& path) { return path.mid(dir.size() + 1); };
    QString target;
    const bool flagsOnly = isMail() && !m_changed && !m_path.isEmpty();
    // What the store could not read again is not written. A mail goes to disk as it came while nobody edits
    // it.
    const QByteArray bytes = flagsOnly ? QByteArray() : Text();
    if (const QString reason = flagsOnly ? QString() : refusal(bytes); !reason.isEmpty()) {
        LastError = refused(QStringLiteral("gespeichert"), reason);
        return false;
    }
    if (flagsOnly) {
        QDir().mkpath(dir + QLatin1String("/cur"));
        target = dir + QLatin1String("/cur/") + uniqueKey() + QLatin1String(":2,") + m_flags;
        MailStore::FolderChange change = store->BeginChange(dir);
        if (m_dateOnSave)
            setTimes(-1, *m_dateOnSave, m_path);
        if (target != m_path &&
            ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0) {
            LastError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (target != m_path) {
            MailStore::Moved(m_path, target);
            change.renamed.append({relative(m_path), relative(target)});
        }
        store->EndChange(change);
    } else if (isMail()) {
        QString unique = uniqueKey();
        // A mail without a Message-ID takes the name it travelled under, unless a file of that name is here.
        if (m_key.isEmpty() && !m_travelledName.isEmpty() && m_travelledName != unique &&
            !store->HoldsMaildirName(dir, m_travelledName))
            unique = m_travelledName;
        // One whose name could not come along (a name no plain file takes here, or one a file here has) keeps
        // the ID it is to have in the name it gets.
        const QString pinned = ItemKey::PinnedEntryId(unique);
        if (m_key.isEmpty() && !m_pinnedId.isEmpty() &&
            (pinned.isEmpty() ? ItemKey::EntryId(unique) : pinned) != m_pinnedId)
            unique = MailStore::NewMaildirName() + ItemKey::PinOf(m_pinnedId);
        // A mail that is to have an ID its Message-ID does not give, or whose Message-ID another mail here has,
        // keeps its ID in its name.
        const QString pin =
            m_key.isEmpty()
                ? QString()
                : store->PinFor(
                      dir, m_path.isEmpty() ? QString() : relative(m_path), ItemKey::EntryId(m_key), m_pinnedId, bytes);
        if (!pin.isEmpty() && ItemKey::PinnedEntryId(unique) != pin)
            unique = MailStore::NewMaildirName() + ItemKey::PinOf(pin);
        if (unique.isEmpty())
            unique = MailStore::NewMaildirName();
        QDir().mkpath(dir + QLatin1String("/tmp"));
        QDir().mkpath(dir + QLatin1String("/cur"));
        const Maildir maildir(dir);
        if (!maildir.open()) {
            LastError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const QString name = unique + QLatin1String(":2,") + m_flags;
        const bool same = !m_path.isEmpty() && relative(m_path) == QLatin1String("cur/") + name;
        MailStore::FolderChange change = store->BeginChange(dir);
        if (QString reason;
            !m_key.isEmpty() && !store->KeepBeforeWrite(dir, unique, ItemKey::EntryId(m_key), bytes, &reason)) {
            LastError = QStringLiteral("Die Kennung des Elements konnte nicht festgehalten werden: ") + reason;
            return false;
        }
        if (!maildir.put(MailStore::NewMaildirName(), name, same, bytes, m_dateOnSave, &LastError)) {
            store->Forget(dir);
            return false;
        }
        const bool replaced =
            !m_path.isEmpty() &&
            (same || ::unlinkat(maildir.folder, QFile::encodeName(relative(m_path)).constData(), 0) == 0);
        // A folder renamed meanwhile (an archiving rule that makes it anew) holds the mail where it went.
        const QString now = maildir.whereNow();
        if (now.isEmpty() || now == dir) {
            if (replaced)
                change.removed.append(relative(m_path));
            change.added.append(QLatin1String("cur/") + name);
            // A mail counts as written only with its ID kept: a new one whose ID could not be is taken back, so
            // the next run writes it again instead of finding it under another ID.
            QString reason;
            if (!store->EndChange(change, &reason)) {
                if (m_path.isEmpty())
                    ::unlinkat(maildir.cur, QFile::encodeName(name).constData(), 0);
                store->Forget(dir);
                LastError = QStringLiteral("Die Kennung des Elements konnte nicht festgehalten werden: ") + reason;
                return false;
            }
        } else {
            store->Forget(dir);
            store->Forget(now);
            if (const auto moved = store->FolderAt(now, m_folder->view()))
                m_folder = moved;
        }
        target = (now.isEmpty() ? dir : now) + QLatin1String("/cur/") + name;
        adopt(bytes);
    } else {
        target = m_path;
        if (target.isEmpty()) {
            // A new file is named by the item's key where that makes a plain file name.
            QString base = m_key;
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@._+-]{1,120}$"));
            if (!plain.match(base).hasMatch() || base.startsWith(QLatin1Char('.')))
                base = ItemKey::EntryId(base).toLower();
            const QString ext = m_kind == ItemKind::Contact || m_kind == ItemKind::DistList ? QStringLiteral(".vcf")
                                                                                            : QStringLiteral(".ics");
            target = dir + QLatin1Char('/') + base + ext;
            for (int n = 2; QFileInfo::exists(target); ++n)
                target = dir + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) + ext;
        }
        MailStore::FolderChange change = store->BeginChange(dir);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
            (m_dateOnSave && !setTimes(file.handle(), *m_dateOnSave)) || !file.commit()) {
            LastError = file.errorString();
            store->Forget(dir);
            return false;
        }
        if (!m_path.isEmpty())
            change.removed.append(relative(target));
        change.added.append(relative(target));
        store->EndChange(change);
        adopt(bytes);
    }
    m_path = target;
    m_changed = false;
    m_travelledName.clear();
    m_pinnedId.clear();
    m_dateOnSave.reset();
    return true;
}

bool MailItem::moveTo(const std::shared_ptr<MailFolder>& target)
{
    const auto store = m_folder->store();
    if (isMail()) {
        const QString moved = store->MoveMail(m_path, target->dir());
        if (moved.isEmpty()) {
            LastError = QStringLiteral("Das Element konnte nicht verschoben werden");
            return false;
        }
        m_folder = target->As(m_folder->view());
        m_path = moved;
        // The flags the new name kept.
        if (m_loaded)
            m_flags = moved.mid(moved.lastIndexOf(QLatin1String(":2,")) + 3);
        return true;
    }
    const QString name = QFileInfo(m_path).fileName();
    QString destination = target->dir() + QLatin1Char('/') + name;
    const QString base = QFileInfo(name).completeBaseName();
    const QString ext = QLatin1Char('.') + QFileInfo(name).suffix();
    for (int n = 2; QFileInfo::exists(destination); ++n)
        destination = target->dir() + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) + ext;
    MailStore::FolderChange from = store->BeginChange(m_folder->dir());
    MailStore::FolderChange to = store->BeginChange(target->dir());
    if (QFile::rename(m_path, destination)) {
        MailStore::Moved(m_path, destination);
    } else if (!QFile::copy(m_path, destination) || !QFile::remove(m_path)) {
        LastError = QStringLiteral("Das Element konnte nicht verschoben werden");
        store->Forget(m_folder->dir());
        store->Forget(target->dir());
        return false;
    }
    from.removed.append(m_path.mid(m_folder->dir().size() + 1));
    to.added.append(destination.mid(target->dir().size() + 1));
    store->EndChange(from);
    store->EndChange(to);
    m_folder = target->As(m_folder->view());
    m_path = destination;
    return true;
}

bool MailItem::Delete()
{
    if (m_path.isEmpty()) {
        LastError = QStringLiteral("Das Element ist nicht gespeichert");
        return false;
    }
    const auto store = m_folder->store();
    const auto top = store->FolderAt(m_folder->storeDir(), m_folder->view());
    const auto deleted = store->DefaultFolderOf(top, 3);
    if (!deleted) {
        LastError = QStringLiteral("Kein Ordner für gelöschte Objekte");
        return false;
    }
    // An item already among the deleted items is removed for good, as Outlook does.
    if (m_folder->dir() == deleted->dir() || m_folder->dir().startsWith(deleted->dir() + QLatin1Char('/'))) {
        if (!store->RemoveFile(m_path)) {
            LastError = QStringLiteral("Das Element konnte nicht gelöscht werden");
            return false;
        }
        m_path.clear();
        return true;
    }
    return moveTo(deleted);
}
