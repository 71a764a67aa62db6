#include "core/SubSecondDates.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray checkOf(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().left(8);
}

QByteArray checkedLine(const QByteArray& body)
{
    return checkOf(body) + '\t' + body + '\n';
}

// The body of a line whose check holds; empty otherwise.
QByteArray checkedBody(const QByteArray& line)
{
    const qsizetype tab = line.indexOf('\t');
    if (tab != 8)
        return {};
    const QByteArray body = line.mid(tab + 1);
    return checkOf(body) == line.left(tab) ? body : QByteArray();
}

QByteArray headerBody(qint64 since, bool damaged)
{
    return QByteArrayLiteral("dates\t1\t") + QByteArray::number(since) + '\t' + (damaged ? '1' : '0');
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray folderOf(const QString& file)
{
    return QFile::encodeName(file.left(file.lastIndexOf(QLatin1Char('/')) + 1));
}

// The folder's entry of a file just made must be on the disk too, or the file may be gone after a crash.
void syncFolderOf(const QString& file)
{
    const int fd = ::open(folderOf(file).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// While a record exists, its folder carries a mark with the record's start (an extended attribute named after
// the record): a record deleted by hand is told from one never written. Without such attributes there is no
// mark.
QByteArray markName(const QString& file)
{
    return "user.vusk.dates." +
           QCryptographicHash::hash(QFile::encodeName(file), QCryptographicHash::Md5).toHex().left(16);
}

void setMark(const QString& file, qint64 since)
{
    const QByteArray value = QByteArray::number(since);
    ::setxattr(folderOf(file).constData(), markName(file).constData(), value.constData(), size_t(value.size()), 0);
}

// The start of the record that the mark names; -1 without a mark.
qint64 markOf(const QString& file)
{
    char buffer[32];
    const ssize_t n = ::getxattr(folderOf(file).constData(), markName(file).constData(), buffer, sizeof buffer);
    bool ok = false;
    const qint64 since = n > 0 ? QByteArray(buffer, qsizetype(n)).toLongLong(&ok) : -1;
    return ok ? since : -1;
}

void removeMark(const QString& file)
{
    ::removexattr(folderOf(file).constData(), markName(file).constData());
}

} // namespace

SubSecondDates::SubSecondDates(QString file)
    : m_file(std::move(file))
{}

QByteArray SubSecondDates::entryLine(const QByteArray& encodedPath, const Stamp& s)
{
    return checkedLine(QByteArray::number(s.second) + '\t' + QByteArray::number(s.size) + '\t' +
                       QByteArray::number(s.modifiedNs) + '\t' + QByteArray::number(s.changedNs) + '\t' +
                       QByteArray::number(s.inode) + '\t' + encodedPath);
}

SubSecondDates::Stamp SubSecondDates::stampOf(const FileSystem::Status& st)
{
    return {st.modified, st.size, st.modifiedNs, st.changedNs, st.inode};
}

void SubSecondDates::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_entries.clear();
    m_damaged = false;
    m_badLines = false;
    m_since = 0;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        // There but unreadable, or gone while its mark says it was written: nothing it held can be trusted.
        struct stat st;
        m_damaged = ::stat(QFile::encodeName(m_file).constData(), &st) == 0;
        if (const qint64 since = m_damaged ? -1 : markOf(m_file); since >= 0) {
            m_damaged = true;
            m_since = since;
        }
        m_badLines = m_damaged;
        return;
    }
    const QByteArray all = file.readAll();
    // A last line without its end is a write that its run did not live through: that run never went on
    // without waiting, so the line is not needed.
    QList<QByteArray> lines = all.split('\n');
    lines.removeLast();
    bool header = false;
    for (const QByteArray& line : std::as_const(lines)) {
        const QByteArray body = checkedBody(line);
        const QList<QByteArray> fields = body.split('\t');
        if (!header) {
            header = true;
            if (fields.size() == 4 && fields.at(0) == "dates" && fields.at(1) == "1") {
                m_since = fields.at(2).toLongLong();
                m_damaged = fields.at(3) == "1";
                continue;
            }
        } else if (fields.size() == 6) {
            Stamp s;
            bool ok[5] = {};
            s.second = fields.at(0).toLongLong(&ok[0]);
            s.size = fields.at(1).toLongLong(&ok[1]);
            s.modifiedNs = fields.at(2).toLongLong(&ok[2]);
            s.changedNs = fields.at(3).toLongLong(&ok[3]);
            s.inode = fields.at(4).toULongLong(&ok[4]);
            if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && !fields.at(5).isEmpty()) {
                QList<Stamp>& list = m_entries[QUrl::fromPercentEncoding(fields.at(5))];
                if (!list.contains(s))
                    list.append(s);
                continue;
            }
        }
        // A damaged line names no file for sure: from the time the record began, every file counts as changed
        // unless an entry confirms it (the header's time; all time when the header itself is damaged).
        m_badLines = true;
        m_damaged = true;
    }
}

bool SubSecondDates::note(const QString& path, const FileSystem::Status& st)
{
    load();
    const Stamp stamp = stampOf(st);
    QList<Stamp>& list = m_entries[path];
    if (!list.contains(stamp)) {
        QByteArray bytes = entryLine(QUrl::toPercentEncoding(path, "/"), stamp);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (list.isEmpty())
                m_entries.remove(path);
            return false;
        }
        // A new record starts with its header; one whose last line lacks its end (a run that died while it
        // wrote) gets that end first, so that this line stays whole.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        char last = '\n';
        if (size > 0 && ::pread(fd, &last, 1, size - 1) != 1)
            last = 0;
        const bool created = size == 0;
        if (created) {
            if (!m_damaged)
                m_since = std::min(stamp.second, QDateTime::currentSecsSinceEpoch());
            bytes.prepend(checkedLine(headerBody(m_since, m_damaged)));
            setMark(m_file, m_since);
        } else if (last != '\n') {
            bytes.prepend('\n');
        }
        const bool written = writeAll(fd, bytes) && ::fdatasync(fd) == 0;
        ::close(fd);
        if (written && created)
            syncFolderOf(m_file);
        if (!written) {
            if (list.isEmpty())
                m_entries.remove(path);
            return false;
        }
        list.append(stamp);
    }
    m_noted.insert(path);
    m_looks.insert(path, stamp);
    return true;
}

bool SubSecondDates::changed(const QString& path, const FileSystem::Status& st)
{
    if (!st.exists || st.folder)
        return false;
    load();
    const auto entries = m_entries.constFind(path);
    if (entries == m_entries.constEnd() && !m_damaged)
        return false;
    const Stamp now = stampOf(st);
    bool matched = false;
    bool differs = false;
    if (entries != m_entries.constEnd()) {
        for (const Stamp& kept : *entries) {
            if (kept.second == now.second && kept.size == now.size) {
                matched = true;
                differs = differs || kept != now;
            }
        }
    }
    // Under a damaged record only an entry of an earlier run confirms a file: one noted by this run's look
    // says nothing about the look that the configuration's state came from.
    if (m_damaged && (!matched || m_noted.contains(path)) && now.second >= m_since) {
        differs = true;
        m_unconfirmed.insert(path);
    }
    if (matched || differs || m_noted.contains(path))
        m_looks.insert(path, now);
    return differs;
}

void SubSecondDates::recorded(const QString& path, bool fromLook)
{
    if (!tracks(path))
        return;
    m_recorded.insert(path, fromLook);
}

void SubSecondDates::settle(const QString& statesFile, bool everyFile)
{
    if (!m_loaded)
        return;
    bool change = m_badLines;
    for (auto look = m_looks.cbegin(); look != m_looks.cend(); ++look) {
        // Looked at after the second of its date, and as kept: no later write can bear that second.
        const QString& path = look.key();
        if (m_damaged || m_noted.contains(path) || m_recorded.contains(path))
            continue;
        const auto entries = m_entries.find(path);
        if (entries == m_entries.end())
            continue;
        if (entries->removeAll(look.value()) > 0)
            change = true;
        if (entries->isEmpty())
            m_entries.erase(entries);
    }
    // The states that make entries needless must be on the disk before the entries go; where the note of
    // states cannot be flushed, the entries stay (a needless upload at worst).
    QFile states(statesFile);
    const bool statesKept = !m_recorded.isEmpty() && !statesFile.isEmpty() && states.open(QIODevice::ReadOnly) &&
                            ::fdatasync(states.handle()) == 0;
    for (auto state = m_recorded.cbegin(); statesKept && state != m_recorded.cend(); ++state) {
        // The configuration's state now comes from this run's look: only that look's entry can still be
        // needed, and only when the look fell within the second of the date (or the record is damaged).
        const QString& path = state.key();
        QList<Stamp> next;
        const auto look = m_looks.constFind(path);
        if (state.value() && look != m_looks.constEnd() &&
            (m_noted.contains(path) || (m_damaged && look->second >= m_since)))
            next.append(*look);
        if (m_entries.value(path) == next)
            continue;
        change = true;
        if (next.isEmpty())
            m_entries.remove(path);
        else
            m_entries.insert(path, next);
    }
    if (m_damaged && everyFile) {
        // Every file was looked at: the ones the damage made count as changed and that the run did not record
        // keep that on their own, with a mark that no state of a file equals; the record is whole again.
        for (const QString& path : std::as_const(m_unconfirmed)) {
            if (statesKept && m_recorded.contains(path))
                continue;
            Stamp mark = m_looks.value(path);
            mark.changedNs = -1;
            m_entries.insert(path, {mark});
        }
        m_damaged = false;
        change = true;
    }
    m_looks.clear();
    m_noted.clear();
    m_recorded.clear();
    m_unconfirmed.clear();
    if (!change)
        return;
    rewrite();
    // Read anew when next needed, so that a failed rewrite leaves nothing believed that the disk lacks.
    m_loaded = false;
}

bool SubSecondDates::rewrite()
{
    if (m_entries.isEmpty() && !m_damaged) {
        if (!QFile::remove(m_file) && QFile::exists(m_file))
            return false;
        removeMark(m_file);
        return true;
    }
    qint64 since = m_damaged ? m_since : QDateTime::currentSecsSinceEpoch();
    QByteArray lines;
    for (auto entries = m_entries.cbegin(); entries != m_entries.cend(); ++entries) {
        const QByteArray name = QUrl::toPercentEncoding(entries.key(), "/");
        for (const Stamp& s : *entries) {
            if (!m_damaged)
                since = std::min(since, s.second);
            lines += entryLine(name, s);
        }
    }
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(checkedLine(headerBody(since, m_damaged)) + lines);
    if (!file.commit())
        return false;
    setMark(m_file, since);
    return true;
}
