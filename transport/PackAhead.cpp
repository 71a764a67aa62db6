// Archives made on worker threads ahead of their upload, handed out only for an unchanged file.
#include "transport/PackAhead.h"

#include "base/StdZipUnzip.h"
#include "platform/Dravik.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool identify(const struct stat& st, PackAhead::Identity& id)
{
    if (!S_ISREG(st.st_mode))
        return false;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mode = quint32(st.st_mode);
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// The file system stamps a change with a clock that runs up to a tick behind the real time: a file changed
// this long before its read began can be told from any change after that by its change time alone.
constexpr qint64 ChangeMarginNs = 100'000'000;

qint64 nowNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The archive of the file, kept only when the file looked the same before and after it was read (a write
// changes its change time, a replacement its inode) and was last changed well before the read began, so that
// every later change shows in its change time. A file changed just before is left to the caller.
PackAhead::Packed pack(const QString& file,
                       const QByteArray& key,
                       const QString& writeFolder,
                       qint64 largest,
                       const std::atomic<bool>& dropped)
{
    PackAhead::Packed packed;
    PackAhead::Identity before;
    const qint64 began = nowNs();
    if (dropped)
        return packed;
    // Read through one descriptor, never through a link in the file's place: the caller takes the archive only
    // for the file it judged itself.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return packed;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !identify(st, before) || before.size > largest ||
        before.changed > began - ChangeMarginNs)
        return packed;
    // Read through the descriptor the look was made on. Whether the file stayed as it was while it was read is
    // asked when the archive is taken: that look comes after the read and is the caller's own.
    if (StdZipUnzip::ZipOpenFileToBytes(fd, st, QFileInfo(file).fileName(), packed.archive) != 0) {
        packed.archive.clear();
        return packed;
    }
    packed.read = before;
    packed.ok = true;
    // The archive alone is still of use when the encryption fails: the caller then encrypts it.
    if (!key.isEmpty() && !dropped &&
        !dravik::bf_encrypt_whole(key, QByteArrayView(dravik::BlowfishIV, 8), packed.archive, packed.encrypted))
        packed.encrypted = QByteArray();
    // Without the unnamed file the caller writes the encrypted bytes itself.
    if (!packed.encrypted.isNull() && !writeFolder.isEmpty() && !dropped)
        packed.written = UnnamedFile::write(writeFolder, packed.encrypted);
    return packed;
}

} // namespace

PackAhead::PackAhead(int files, qint64 largest)
    : m_files(std::max(files, 0))
    , m_largest(largest)
{
    // One core stays with the caller's thread.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
}

PackAhead::~PackAhead()
{
    drop();
    m_pool.waitForDone();
}

void PackAhead::prepare(const QString& file, const QByteArray& key)
{
    if (full() || std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.file == file; }))
        return;
    auto promise = std::make_shared<QPromise<Packed>>();
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    Entry entry{file, key, promise->future(), dropped};
    promise->start();
    m_pool.start([promise, dropped, file, key, folder = m_writeFolder, largest = m_largest] {
        // An exception on a pool thread would end the program: the file is then left to the caller, whose
        // own packing names what failed; the result is always finished, so the caller never waits for good.
        const auto finished = qScopeGuard([&promise] { promise->finish(); });
        try {
            promise->addResult(pack(file, key, folder, largest, *dropped));
        } catch (...) {
            promise->addResult(PackAhead::Packed());
        }
    });
    m_entries.push_back(std::move(entry));
}

bool PackAhead::take(const QString& file,
                     QByteArray& archive,
                     const QByteArray& key,
                     QByteArray* encrypted,
                     std::shared_ptr<UnnamedFile>* written,
                     const struct stat* judged,
                     int judgedHandle,
                     struct stat* afterRead)
{
    if (encrypted)
        *encrypted = QByteArray();
    if (written)
        written->reset();
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.file == file; });
    if (at == m_entries.end())
        return false;
    for (auto it = m_entries.begin(); it != at; ++it)
        *it->dropped = true;
    Entry entry = std::move(*at);
    m_entries.erase(m_entries.begin(), at + 1);
    const Packed packed = entry.result.result();
    if (!packed.ok)
        return false;
    // The caller's look at its own file shows the file the worker read; one look now, after the read, shows that
    // it did not change meanwhile: any change since the read began shows in the change time.
    Identity looked;
    if (judged && (!identify(*judged, looked) || !(looked == packed.read)))
        return false;
    struct stat now = {};
    const bool asked = judged && judgedHandle >= 0 ? ::fstat(judgedHandle, &now) == 0
                                                   : ::stat(QFile::encodeName(file).constData(), &now) == 0;
    Identity unchanged;
    if (!asked || !identify(now, unchanged) || !(unchanged == packed.read))
        return false;
    if (afterRead)
        *afterRead = now;
    archive = packed.archive;
    if (encrypted && !key.isEmpty() && entry.key == key) {
        *encrypted = packed.encrypted;
        if (written && !encrypted->isNull())
            *written = packed.written;
    }
    return true;
}

void PackAhead::forget(const QString& file)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.file == file; });
    if (at == m_entries.end())
        return;
    for (auto it = m_entries.begin(); it != at + 1; ++it)
        *it->dropped = true;
    m_entries.erase(m_entries.begin(), at + 1);
}

void PackAhead::wait()
{
    for (Entry& entry : m_entries)
        entry.result.waitForFinished();
}

void PackAhead::drop()
{
    for (Entry& entry : m_entries)
        *entry.dropped = true;
    m_entries.clear();
}
