/*
 * Builds and reads the text that marks an exchange folder as locked, and judges whether the run
 * behind such a text is over. Claim keeps a run's text in a set shared by the whole process and in
 * a note file on disk; Unclaim takes it out of the set and Release removes the file. HolderGone
 * first asks for the note and then leaves the decision to ProcessGone, which compares the computer
 * and process found by Parse with this machine.
 */
#include "core/SyncFolderLock.h"

#include "core/UserPlaces.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

namespace SyncFolderLock {

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString kUtcFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
// Notes of locks older than this are dropped: such a lock is stale for everyone anyway.
constexpr qint64 kNoteDays = 30;

QString notesFolder()
{
    return UserPlaces::NotesFolder() + QStringLiteral("folder-locks/");
}

// The hash turns any lock text, with its colons, blanks and parentheses, into a plain file name.
QString noteOf(const QString& text)
{
    return notesFolder() +
           QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void dropOldNotes()
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-kNoteDays);
    const QFileInfoList notes = QDir(notesFolder()).entryInfoList(QDir::Files);
    for (const QFileInfo& note : notes) {
        if (note.lastModified() < limit)
            QFile::remove(note.filePath());
    }
}

} // namespace

QString Text(const QDateTime& since, const QString& computer, qint64 process)
{
    return since.toLocalTime().toString(kDateFormat) + QStringLiteral(" (") + computer + QStringLiteral(", ") +
           QString::number(process) + QStringLiteral(") ") + since.toUTC().toString(kUtcFormat);
}

QString OwnText()
{
    return Text(QDateTime::currentDateTime(), ThisComputer(), QCoreApplication::applicationPid());
}

Holder Parse(const QString& text)
{
    // Everything after the first date is optional, so a text with the date alone gives an empty
    // computer and process 0. The end is not anchored, which keeps trailing text out of the stamp.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)(?: \((.+?), (\d+)\)(?: (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ))?)?)"));
    Holder holder;
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return holder;
    // The local time of the computer that wrote it, unless the text says the moment in UTC.
    holder.since = QDateTime::fromString(match.captured(4), Qt::ISODate);
    if (!holder.since.isValid())
        holder.since = QDateTime::fromString(match.captured(1), kDateFormat);
    holder.computer = match.captured(2);
    holder.process = match.captured(3).toLongLong();
    holder.stamp = match.captured(0).trimmed();
    return holder;
}

QString ThisComputer()
{
    return QSysInfo::machineHostName();
}

QSet<QString>& claimed()
{
    static QSet<QString> texts;
    return texts;
}

void Claim(const QString& text)
{
    claimed().insert(text);
    Note(text);
}

bool Note(const QString& text)
{
    QDir().mkpath(notesFolder());
    dropOldNotes();
    QFile note(noteOf(text));
    // NewOnly makes the open fail when the note exists, which is how a second call with the same
    // text returns false.
    if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    note.write(text.toUtf8());
    return true;
}

void Unclaim(const QString& text)
{
    claimed().remove(text);
}

void Release(const QString& text)
{
    QFile::remove(noteOf(text));
}

bool HolderGone(const QString& text)
{
    // The note is looked up by the stamp, so text added behind the lock does not hide it.
    return QFile::exists(noteOf(Parse(text).stamp)) && ProcessGone(text);
}

bool ProcessGone(const QString& text)
{
    const Holder holder = Parse(text);
    if (holder.computer.isEmpty() || holder.process <= 0 ||
        holder.computer.compare(ThisComputer(), Qt::CaseInsensitive) != 0)
        return false;
    // The process is plainly running, so the set of claimed texts decides; a text left by an ended
    // process that had the same number is not in it.
    if (holder.process == QCoreApplication::applicationPid())
        return !claimed().contains(holder.stamp);
    // "pid (name) S ...": the state follows the last ")"; a zombie has ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(holder.process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name may itself contain ")", as in "12 (a) b) S", so the last one counts; two characters
    // on is the state.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace SyncFolderLock
