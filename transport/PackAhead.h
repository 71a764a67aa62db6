#pragma once

#include "transport/UnnamedFile.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <memory>
#include <sys/stat.h>

// Packs the files a run will upload next into archives in memory on worker threads, while the run still
// writes the ones before, and encrypts each archive under the key it was queued with. The workers read,
// deflate (what StdZipUnzip::ZipFileToBytes does), encrypt (dravik::bf_encrypt_whole) and, given a write
// folder, write the encrypted archive into an unnamed file of that folder's file system, which nobody sees;
// names, decisions, messages and every named file stay with the caller's thread, which takes each archive
// when it comes to the file. An archive is handed out only when the file is still the one that was read (same inode,
// size, mode, modification and change time), so it is byte for byte the archive the caller would make itself now.
// Anything else (a file not prepared, too large, changed, removed, unreadable) leaves the caller to pack the
// file itself.
class PackAhead
{
public:
    // At most `files` files are prepared or held at a time; larger files than `largest` bytes are not.
    explicit PackAhead(int files = 8, qint64 largest = 1 << 20);
    PackAhead(const PackAhead&) = delete;
    PackAhead& operator=(const PackAhead&) = delete;
    // Drops what is held and waits for the workers.
    ~PackAhead();

    // Encrypted archives of the files queued from now on are also written into unnamed files on the file
    // system of this folder ("" writes none).
    void setWriteFolder(const QString& folder) { m_writeFolder = folder; }
    // Queues the file behind the ones queued; nothing when the queue is full or the file is queued already.
    // With key bytes, the archive is encrypted too.
    void prepare(const QString& file, const QByteArray& key = {});
    // True with the archive of the file when one is ready for it and the file is unchanged since; the
    // entries queued before it are dropped, unused. False when none is (the file's entry is dropped too).
    // `encrypted` gets the encrypted archive only when it was queued under these very key bytes, else it is
    // left null: the caller encrypts the archive itself. `written` gets the unnamed file holding exactly the
    // encrypted archive when `encrypted` is set and a worker wrote one, else null.
    // judged, when given, is what the caller's look at its own open file (judgedHandle) read: the archive is
    // handed out only for that very file, not for whatever the name holds now, and the file is asked again
    // through that descriptor, not by its name. afterRead gets that last look, made after the read.
    bool take(const QString& file,
              QByteArray& archive,
              const QByteArray& key = {},
              QByteArray* encrypted = nullptr,
              std::shared_ptr<UnnamedFile>* written = nullptr,
              const struct stat* judged = nullptr,
              int judgedHandle = -1,
              struct stat* afterRead = nullptr);
    // Drops the file's entry, when queued, and the entries before it, without waiting for them.
    void forget(const QString& file);
    // Drops every entry; workers still reading finish on their own and their results are thrown away.
    void drop();
    // Waits until the workers have packed (or refused) every queued file.
    void wait();
    // Entries queued or held.
    int queued() const { return int(m_entries.size()); }
    bool full() const { return queued() >= m_files; }

    // What a worker read: the file as it was when its read began.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        quint32 mode = 0;
        qint64 modified = 0; // nanoseconds since the epoch
        qint64 changed = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Packed
    {
        bool ok = false;
        QByteArray archive;
        // The archive encrypted under the entry's key; null without one.
        QByteArray encrypted;
        // The encrypted archive in an unnamed file of the write folder's file system; null without one.
        std::shared_ptr<UnnamedFile> written;
        Identity read;
    };

private:
    struct Entry
    {
        QString file;
        QByteArray key;
        QFuture<Packed> result;
        std::shared_ptr<std::atomic<bool>> dropped;
    };

    int m_files;
    qint64 m_largest;
    QString m_writeFolder;
    std::deque<Entry> m_entries;
    QThreadPool m_pool;
};
