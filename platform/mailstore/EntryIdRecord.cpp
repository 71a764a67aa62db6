#include "platform/mailstore/EntryIdRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record's locks this process holds, by file: a process that holds one takes it again without waiting for
// itself.
struct Held
{
    int fd = -1;
    int depth = 0;
    int error = 0; // why the lock could not be had (the file system offers none: ENOLCK), 0 when it is held
};
QHash<QString, Held>& held()
{
    static QHash<QString, Held> locks;
    return locks;
}

bool isId(const QByteArray& word)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{40}$"));
    return form.match(QString::fromLatin1(word)).hasMatch();
}

bool isSum(const QByteArray& word)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{40}$"));
    return form.match(QString::fromLatin1(word)).hasMatch();
}

bool isStoreName(const QByteArray& word)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(QString::fromLatin1(word)).hasMatch();
}

// A name as the record writes it, or nothing: any other spelling of it (a character lost, a digit changed in a
// percent sign's pair, bytes that are no UTF-8) names no mail or folder.
std::optional<QString> nameOf(const QByteArray& word)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(word);
    const QString name = QString::fromUtf8(bytes);
    if (word.isEmpty() || bytes.toPercentEncoding() != word || name.toUtf8() != bytes)
        return std::nullopt;
    return name;
}

QByteArray check(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(8).toUpper();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

class EntryIdRecord::Lock
{
public:
    explicit Lock(const QString& path)
        : m_path(path)
    {
        Held& lock = held()[path];
        if (lock.depth++ > 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        lock.fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock.fd < 0)
            lock.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (lock.fd < 0)
            return;
        while (::flock(lock.fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                lock.error = errno;
                break;
            }
    }
    // Why the lock is not held; 0 when it is (or no file could be opened: nothing can be written then either).
    int error() const { return held().value(m_path).error; }
    ~Lock()
    {
        const auto it = held().find(m_path);
        if (--it->depth > 0)
            return;
        if (it->fd >= 0)
            ::close(it->fd);
        held().erase(it);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    QString m_path;
};

EntryIdRecord::EntryIdRecord(const QString& top)
    : m_top(top)
    , m_path(top + QLatin1String("/entryids"))
{}

std::shared_ptr<EntryIdRecord::Lock> EntryIdRecord::Hold() const
{
    return std::make_shared<Lock>(m_path);
}

QByteArray EntryIdRecord::Line(const QByteArray& text)
{
    return text + ' ' + check(text) + '\n';
}

void EntryIdRecord::clear()
{
    m_read = 0;
    m_inode = 0;
    m_section = Section::Unnamed;
    m_ids.clear();
    m_byMessageId.reset();
    m_folders.clear();
    m_sums.clear();
    m_bySum.clear();
    m_unnamedIds.clear();
    m_unnamedFolders.clear();
    m_unnamedSums.clear();
}

void EntryIdRecord::Refresh()
{
    // A store that got its name after lines were read has them read again: they may be its own.
    if (m_store.isEmpty() && !storeId(false, nullptr).isEmpty())
        m_read = -1;
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0) {
        clear();
        return;
    }
    if (m_read < 0 || quint64(st.st_ino) != m_inode || st.st_size < m_read) {
        clear();
        m_inode = quint64(st.st_ino);
    }
    if (st.st_size == m_read)
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
        return;
    const QByteArray bytes = file.readAll();
    // A last line without its line feed is torn or still being written: it is read once it is whole.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    for (qsizetype from = 0; from < end;) {
        const qsizetype feed = bytes.indexOf('\n', from);
        read(bytes.mid(from, feed - from));
        from = feed + 1;
    }
    m_read += end;
}

void EntryIdRecord::read(const QByteArray& line)
{
    QList<QByteArray> words = line.split(' ');
    const bool checked = words.size() > 1 && words.last() == check(line.left(line.size() - words.last().size() - 1));
    if (checked)
        words.removeLast();
    if (words.first() == "s") {
        if (!checked || words.size() != 2 || !isStoreName(words[1]))
            return;
        const bool own = !m_store.isEmpty() && words[1] == m_store.toLatin1();
        if (m_section == Section::Unnamed) {
            if (!own) {
                for (const QString& key : std::as_const(m_unnamedIds))
                    m_ids.remove(key);
                m_byMessageId.reset();
                for (const QString& folder : std::as_const(m_unnamedFolders))
                    m_folders.remove(folder);
                for (const QString& id : std::as_const(m_unnamedSums))
                    m_bySum[m_sums.take(id)].removeOne(id);
            }
            m_unnamedIds.clear();
            m_unnamedFolders.clear();
            m_unnamedSums.clear();
        }
        m_section = own ? Section::Own : Section::Foreign;
        return;
    }
    // Lines before the first "s" line were written without a check.
    if (m_section == Section::Foreign || (m_section == Section::Own && !checked))
        return;
    if (words.first() == "f" && words.size() == 2) {
        const std::optional<QString> folder = nameOf(words[1]);
        if (!folder || m_folders.contains(*folder))
            return;
        m_folders.insert(*folder);
        if (m_section == Section::Unnamed)
            m_unnamedFolders.append(*folder);
    } else if (words.first() == "m" && words.size() == 4 && isId(words[2]) && isId(words[3])) {
        const std::optional<QString> unique = nameOf(words[1]);
        if (!unique)
            return;
        const QString key = *unique + QLatin1Char('\n') + QString::fromLatin1(words[2]);
        if (m_ids.contains(key))
            return;
        m_ids.insert(key, QString::fromLatin1(words[3]));
        m_byMessageId.reset();
        if (m_section == Section::Unnamed)
            m_unnamedIds.append(key);
    } else if (words.first() == "c" && words.size() == 3 && isId(words[1]) && isSum(words[2])) {
        const QString id = QString::fromLatin1(words[1]);
        if (m_sums.contains(id))
            return;
        m_sums.insert(id, words[2]);
        m_bySum[words[2]].append(id);
        if (m_section == Section::Unnamed)
            m_unnamedSums.append(id);
    }
}

QStringList EntryIdRecord::IdsOfMessageId(const QString& own) const
{
    if (!m_byMessageId) {
        m_byMessageId.emplace();
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            (*m_byMessageId)[it.key().mid(it.key().lastIndexOf(QLatin1Char('\n')) + 1)].append(it.value());
    }
    return m_byMessageId->value(own);
}

// The store's name is made with its record's first line of its own and never changes: a record copied in from
// another store names another one.
QString EntryIdRecord::storeId(bool make, QString* error)
{
    if (!m_store.isEmpty())
        return m_store;
    const QString path = m_top + QLatin1String("/.vusk-store");
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray name = in.read(64).trimmed();
        if (isStoreName(name))
            return m_store = QString::fromLatin1(name);
    }
    if (!make)
        return {};
    QSaveFile out(path);
    const QByteArray name = QUuid::createUuid().toByteArray(QUuid::Id128);
    if (!out.open(QIODevice::WriteOnly) || out.write(name + '\n') != name.size() + 1 || !out.commit()) {
        if (error)
            *error = out.errorString();
        return {};
    }
    return m_store = QString::fromLatin1(name);
}

bool EntryIdRecord::Add(const QList<QPair<QString, QString>>& ids, const QString& seenFolder, QString* error)
{
    const auto lock = Hold();
    if (!locked(*lock, error))
        return false;
    Refresh();
    QByteArray lines;
    if (!seenFolder.isEmpty() && !m_folders.contains(seenFolder))
        lines += Line("f " + seenFolder.toUtf8().toPercentEncoding());
    QSet<QString> written;
    for (const auto& [key, id] : ids) {
        if (m_ids.contains(key) || written.contains(key))
            continue;
        written.insert(key);
        const qsizetype cut = key.lastIndexOf(QLatin1Char('\n'));
        lines += Line("m " + key.left(cut).toUtf8().toPercentEncoding() + ' ' + key.mid(cut + 1).toLatin1() + ' ' +
                      id.toLatin1());
    }
    return write(lines, error);
}

bool EntryIdRecord::AddSums(const QList<QPair<QString, QByteArray>>& sums, QString* error)
{
    const auto lock = Hold();
    if (!locked(*lock, error))
        return false;
    Refresh();
    QByteArray lines;
    QSet<QString> written;
    for (const auto& [id, sha1] : sums) {
        if (m_sums.contains(id) || written.contains(id))
            continue;
        written.insert(id);
        lines += Line("c " + id.toLatin1() + ' ' + sha1);
    }
    return write(lines, error);
}

// Two processes that decide IDs without the lock could give one mail two IDs: nothing is written then.
bool EntryIdRecord::locked(const Lock& lock, QString* error) const
{
    if (lock.error() == 0)
        return true;
    if (error)
        *error = m_path + QStringLiteral(" lässt sich nicht sperren: ") + errorText(lock.error());
    return false;
}

bool EntryIdRecord::write(QByteArray lines, QString* error)
{
    if (lines.isEmpty())
        return true;
    if (m_section != Section::Own) {
        const QString store = storeId(true, error);
        if (store.isEmpty())
            return false;
        lines.prepend(Line("s " + store.toLatin1()));
    }
    const QByteArray name = QFile::encodeName(m_path);
    struct stat before;
    const bool existed = ::stat(name.constData(), &before) == 0;
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = errorText(errno);
        return false;
    }
    // Where the record ends: a failed append cuts it back there, so without it nothing is appended.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        if (error)
            *error = errorText(errno);
        ::close(fd);
        return false;
    }
    const off_t size = st.st_size;
    // A torn last line ends before the new lines begin.
    if (size > m_read && m_read >= 0)
        lines.prepend('\n');
    bool whole = true;
    for (qsizetype done = 0; done < lines.size();) {
        const ssize_t n = ::write(fd, lines.constData() + done, size_t(lines.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        done += n;
    }
    if (!whole || ::fdatasync(fd) != 0) {
        const int failure = errno == 0 ? EIO : errno;
        // The record stays as it was: no torn line of this process is left for the next one to read.
        if (::ftruncate(fd, size) == 0)
            ::fdatasync(fd);
        ::close(fd);
        if (error)
            *error = errorText(failure);
        return false;
    }
    ::close(fd);
    if (!existed) {
        const int dir = ::open(QFile::encodeName(m_top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    Refresh();
    return true;
}
