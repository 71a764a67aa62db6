#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The IDs a store gave to mails whose name does not keep them, and the folders it has seen: one file per store
// ("entryids" in its top folder), lines only ever added, so the store keeps an ID it gave for good.
//
// A line is "s <store>", "f <folder>", "m <unique part> <ID of the Message-ID> <ID>" or "c <ID> <SHA-1 of the
// mail's bytes when the store first gave it that ID>", names percent-encoded,
// each followed by a check of the line (the first eight digits of its SHA-1): a line torn by a full disk or a
// crash, or changed by hand, is no line. The lines after an "s" line belong to the store it names; the store
// keeps its own name in a file ".vusk-store" beside the record, so a record copied in from another store names
// no ID here. Lines before the first "s" line (written before the record named its store) have no check and
// count as long as that line is this store's. Of several lines of a mail the first one that counts holds.
//
// Two processes on one store read each other's lines before they decide on an ID: a process decides and
// writes while it holds the record's lock.
class EntryIdRecord
{
public:
    explicit EntryIdRecord(const QString& top);

    // The record's lock, held until the last one of the process is released; nothing blocks a process on a
    // store it may only read.
    class Lock;
    std::shared_ptr<Lock> Hold() const;

    // Reads the lines added since the last look, everything again when the file was cut or replaced.
    void Refresh();
    QString IdOf(const QString& key) const { return m_ids.value(key); }
    bool Holds(const QString& key) const { return m_ids.contains(key); }
    bool Seen(const QString& folder) const { return m_folders.contains(folder); }
    // The bytes of a mail the record knows, by its ID and the other way round: a mail a program renamed or
    // moved is known by them.
    bool HasSum(const QString& id) const { return m_sums.contains(id); }
    QStringList IdsWithSum(const QByteArray& sha1) const { return m_bySum.value(sha1); }
    // The IDs the lines of the mails of a Message-ID (the ID of it) give, whatever their names.
    QStringList IdsOfMessageId(const QString& own) const;

    // Adds the IDs not held yet (key: the unique part, a line feed and the ID of the Message-ID) and the folder
    // as seen where it is not empty, written and synced when it returns true; false with the system's reason
    // where they could not be, and the record is as it was. Reads the lines of other processes first, under
    // the lock.
    bool Add(const QList<QPair<QString, QString>>& ids, const QString& seenFolder, QString* error = nullptr);
    // Adds the bytes of IDs whose bytes are not held yet, as Add does.
    bool AddSums(const QList<QPair<QString, QByteArray>>& sums, QString* error = nullptr);

    // One line of the record as it is written, with its check.
    static QByteArray Line(const QByteArray& text);

private:
    void clear();
    void read(const QByteArray& line);
    QString storeId(bool make, QString* error);
    // The lock is held; else false with the reason.
    bool locked(const Lock& lock, QString* error) const;
    // Writes the lines at the end, under the lock held by the caller.
    bool write(QByteArray lines, QString* error);

    QString m_top;
    QString m_path;
    qint64 m_read = -1; // bytes read, up to the end of the last whole line; -1: nothing read yet
    quint64 m_inode = 0;
    QString m_store; // this store's name as ".vusk-store" holds it, "" while it has none
    // Where the lines read so far stand: before any "s" line, after one of this store, after another's.
    enum class Section {
        Unnamed,
        Own,
        Foreign,
    } m_section = Section::Unnamed;
    QHash<QString, QString> m_ids;
    // m_ids by the ID of the Message-ID, made when asked after m_ids changed.
    mutable std::optional<QHash<QString, QStringList>> m_byMessageId;
    QSet<QString> m_folders;
    QHash<QString, QByteArray> m_sums;
    QHash<QByteArray, QStringList> m_bySum;
    // What the lines before the first "s" line gave; they are taken back when that line names another store.
    QList<QString> m_unnamedIds;
    QList<QString> m_unnamedFolders;
    QList<QString> m_unnamedSums;
};
