#include "base/StdZipUnzip.h"

#include "base/SparseWrite.h"
#include "base/StdModulFiles.h"
#include "base/TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>

namespace StdZipUnzip {

namespace {

// Per thread: archives are also made on worker threads.
QString& lastMessage()
{
    thread_local QString text;
    return text;
}

// The "extended timestamp" extra field keeps the modification time in UTC seconds, exact and free of
// the local-time reading of the DOS date every entry has as well.
constexpr zip_uint16_t ExtendedTimestamp = 0x5455;

QByteArray path8(const QString& path)
{
    return QFile::encodeName(path);
}

QString zipErrorText(zip_t* za)
{
    return QString::fromLocal8Bit(zip_strerror(za));
}

void setModificationTime(zip_t* za, zip_uint64_t index, qint64 secsSinceEpoch)
{
    zip_uint8_t field[5];
    field[0] = 1; // modification time present
    qToLittleEndian<quint32>(quint32(secsSinceEpoch), field + 1);
    zip_file_extra_field_set(za, index, ExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field, sizeof field, ZIP_FL_LOCAL);
    zip_file_extra_field_set(za, index, ExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field, sizeof field, ZIP_FL_CENTRAL);
}

QDateTime modificationTime(zip_t* za, zip_uint64_t index, const zip_stat_t& st)
{
    for (zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
        zip_uint16_t length = 0;
        const zip_uint8_t* field = zip_file_extra_field_get_by_id(za, index, ExtendedTimestamp, 0, &length, where);
        if (field && length >= 5 && (field[0] & 1))
            return QDateTime::fromSecsSinceEpoch(qFromLittleEndian<quint32>(field + 1));
    }
    if (st.valid & ZIP_STAT_MTIME)
        return QDateTime::fromSecsSinceEpoch(st.mtime);
    return QDateTime();
}

// Lets the watch follow and stop the library's writing of the archive.
void registerWatch(zip_t* za, const ZipWatch* watch)
{
    if (!watch)
        return;
    auto* state = const_cast<ZipWatch*>(watch);
    if (watch->progress)
        zip_register_progress_callback_with_state(
            za,
            0.005,
            [](zip_t*, double share, void* ud) { static_cast<ZipWatch*>(ud)->progress(share); },
            nullptr,
            state);
    if (watch->cancelled)
        zip_register_cancel_callback_with_state(
            za, [](zip_t*, void* ud) { return static_cast<ZipWatch*>(ud)->cancelled() ? 1 : 0; }, nullptr, state);
}

// The code and message of a zip_close that failed on a watched archive: a stop asked for is no write error.
int closeFailure(zip_t* za, int otherwise, const QString& where)
{
    if (zip_error_code_zip(zip_get_error(za)) == ZIP_ER_CANCELLED) {
        SetLastMessage(QStringLiteral("zip: abgebrochen (") + where + u')');
        return ZipCancelled;
    }
    SetLastMessage(QStringLiteral("zip error: ") + zipErrorText(za) + QStringLiteral(" (") + where + u')');
    return otherwise;
}

// Adds the source as a deflated entry of that name; its index, or -1 with the message set, the source freed
// and the archive discarded.
zip_int64_t addDeflated(zip_t* za, zip_source_t* source, const QString& name, const QString& file)
{
    const zip_int64_t index =
        source ? zip_file_add(za, name.toUtf8().constData(), source, ZIP_FL_ENC_GUESS) : zip_int64_t(-1);
    if (index < 0) {
        if (source)
            zip_source_free(source);
        SetLastMessage(QStringLiteral("zip error: ") + zipErrorText(za) + QStringLiteral(" (") + file + u')');
        zip_discard(za);
        return -1;
    }
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    return index;
}

// Adds the files to an open archive, each under its bare name; 0 or the tool's code (the archive is then
// discarded).
int addEntries(zip_t* za, const QStringList& files, const QString& entry = {})
{
    QSet<QString> names;
    for (const QString& file : files) {
        const QFileInfo info(file);
        QFile readable(file);
        if (!info.isFile() || !readable.open(QIODevice::ReadOnly)) {
            SetLastMessage(QStringLiteral("zip error: Could not open file to read (") + file + u')');
            zip_discard(za);
            return ZipOpenError;
        }
        readable.close();
        const QString name = entry.isEmpty() ? info.fileName() : entry;
        if (names.contains(name)) {
            SetLastMessage(QStringLiteral("zip error: Invalid command arguments (cannot repeat names in zip file: ") +
                           name + u')');
            zip_discard(za);
            return ZipDuplicateName;
        }
        names.insert(name);
        const zip_int64_t index = addDeflated(za, zip_source_file(za, path8(file).constData(), 0, 0), name, file);
        if (index < 0)
            return ZipOpenError;
        setModificationTime(za, zip_uint64_t(index), info.lastModified().toSecsSinceEpoch());
    }
    return 0;
}

int zipEntries(const QStringList& files,
               const QString& archive,
               const ZipWatch* watch = nullptr,
               const QString& entry = {})
{
    QFile::remove(archive);
    if (files.isEmpty()) {
        SetLastMessage(QStringLiteral("zip error: Nothing to do! (") + archive + u')');
        return ZipNothingToDo;
    }
    int error = 0;
    zip_t* za = zip_open(path8(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        SetLastMessage(QStringLiteral("zip error: Could not create output file (") + archive + u')');
        return ZipCreateError;
    }
    if (const int rc = addEntries(za, files, entry); rc != 0)
        return rc;
    registerWatch(za, watch);
    // The archive file itself is only made here, from a temporary file beside it.
    if (zip_close(za) != 0) {
        const int code = zip_error_code_zip(zip_get_error(za));
        const int rc =
            closeFailure(za, code == ZIP_ER_TMPOPEN || code == ZIP_ER_OPEN ? ZipCreateError : ZipWriteError, archive);
        zip_discard(za);
        QFile::remove(archive);
        return rc;
    }
    SetLastMessage(QString());
    return 0;
}

QString bareName(const QString& entryName)
{
    const qsizetype cut = std::max(entryName.lastIndexOf(u'/'), entryName.lastIndexOf(u'\\'));
    return entryName.mid(cut + 1);
}

bool isLink(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The bare name of an entry, read as the wanted name where one reading gives it. An entry without the UTF-8
// mark is read by a guess, which takes a name holding a control character for code page 437 and turns that
// character into a symbol; the name this system wrote is its UTF-8 bytes as they stand.
QString entryName(zip_t* za, zip_uint64_t index, const QString& wanted)
{
    const char* guessed = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    const QString name = guessed ? bareName(TextFile::fromUtf8(guessed)) : QString();
    if (name.compare(wanted, Qt::CaseInsensitive) == 0)
        return name;
    const QByteArray raw(zip_get_name(za, index, ZIP_FL_ENC_RAW));
    const QString asStored = raw.isValidUtf8() ? bareName(TextFile::fromUtf8(raw)) : QString();
    return asStored.compare(wanted, Qt::CaseInsensitive) == 0 ? asStored : name;
}

// The last entry of the wanted bare name (later entries replace earlier ones when all are unpacked),
// an exact match before one that differs in case only; -1 when none.
zip_int64_t findEntry(zip_t* za, const QString& wanted, bool& skippedLink)
{
    zip_int64_t exact = -1;
    zip_int64_t similar = -1;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = entryName(za, zip_uint64_t(i), wanted);
        if (name.isEmpty() || name == u"." || name == u"..")
            continue;
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (isLink(za, zip_uint64_t(i))) {
            skippedLink = true;
            continue;
        }
        if (name == wanted)
            exact = i;
        else
            similar = i;
    }
    return exact >= 0 ? exact : similar;
}

// Streams the entry's bytes into write (a block at a time; "" or the failure) with the checks every unpacking
// makes: never more than maxSize bytes (when 0 or more), the checksum at the end, a stop the watch asks for. 0 or
// the tool's code, with the message naming `path`; `written` gets the bytes written.
int unpackEntry(zip_t* za,
                zip_uint64_t index,
                const zip_stat_t& st,
                const QString& path,
                qint64 maxSize,
                const ZipWatch* watch,
                const std::function<QString(const char*, qint64)>& write,
                qint64& written)
{
    written = 0;
    const QString tooLarge = QStringLiteral("unzip: entry larger than expected (") + QString::number(maxSize) +
                             QStringLiteral(" bytes) ") + path;
    if (maxSize >= 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxSize)) {
        SetLastMessage(tooLarge);
        return UnzipTooLarge;
    }
    zip_file_t* entry = zip_fopen_index(za, index, 0);
    if (!entry) {
        const bool encrypted = zip_error_code_zip(zip_get_error(za)) == ZIP_ER_NOPASSWD;
        SetLastMessage(QStringLiteral("unzip: ") + zipErrorText(za));
        return encrypted ? UnzipEncrypted : UnzipError;
    }
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            SetLastMessage(QStringLiteral("unzip: ") + QString::fromLocal8Bit(zip_file_strerror(entry)));
            zip_fclose(entry);
            return UnzipError;
        }
        if (n == 0)
            break;
        // The size the archive declares is the archive's word; what unpacks is counted.
        written += n;
        if (maxSize >= 0 && written > maxSize) {
            SetLastMessage(tooLarge);
            zip_fclose(entry);
            return UnzipTooLarge;
        }
        if (!write(buffer, n).isEmpty()) {
            SetLastMessage(QStringLiteral("unzip: write error (disk full?) ") + path);
            zip_fclose(entry);
            return UnzipDiskError;
        }
        if (watch && watch->progress && (st.valid & ZIP_STAT_SIZE) && st.size > 0)
            watch->progress(std::min(1.0, double(written) / double(st.size)));
        if (watch && watch->cancelled && watch->cancelled()) {
            SetLastMessage(QStringLiteral("unzip: abgebrochen (") + path + u')');
            zip_fclose(entry);
            return ZipCancelled;
        }
    }
    // Closing reports a checksum that does not match.
    if (zip_fclose(entry) != 0) {
        SetLastMessage(QStringLiteral("unzip: bad CRC ") + path);
        return UnzipError;
    }
    return 0;
}

int extract(zip_t* za, zip_uint64_t index, const QString& path, qint64 maxSize, const ZipWatch* watch)
{
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, index, 0, &st);
    // Made in the caller's private folder, which goes with whatever a failure leaves in it.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        SetLastMessage(QStringLiteral("unzip: cannot create ") + path);
        return UnzipDiskError;
    }
    qint64 written = 0;
    // Runs of zeros stay holes: a disk image unpacks without writing its empty gigabytes.
    const int rc = unpackEntry(
        za,
        index,
        st,
        path,
        maxSize,
        watch,
        [&out](const char* data, qint64 n) { return SparseWrite::Write(out, data, n); },
        written);
    if (rc != 0)
        return rc;
    if (!SparseWrite::Finish(out).isEmpty() || !out.flush()) {
        SetLastMessage(QStringLiteral("unzip: write error (disk full?) ") + path);
        return UnzipDiskError;
    }
    const QDateTime time = modificationTime(za, index, st);
    if (time.isValid())
        out.setFileTime(time, QFileDevice::FileModificationTime);
    out.close();
    return 0;
}

// The entry UnzipFile takes for the wanted bare name, its message set when there is none: its index, or -1.
zip_int64_t wantedEntry(zip_t* za, const QString& wanted)
{
    bool skippedLink = false;
    const zip_int64_t index = findEntry(za, wanted, skippedLink);
    if (index < 0)
        SetLastMessage(skippedLink ? QStringLiteral("unzip: skipping link ") + wanted
                                   : QStringLiteral("caution: filename not matched:  ") + wanted);
    return index;
}

// The wanted entry of an open archive (discarded here) into the open file `target` at its position.
int unpackInto(zip_t* za, int target, const QString& member, qint64 maxSize, const ZipWatch* watch, qint64& unpacked)
{
    unpacked = 0;
    const auto discard = qScopeGuard([za] { zip_discard(za); });
    const zip_int64_t index = wantedEntry(za, member);
    if (index < 0)
        return UnzipNotFound;
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, zip_uint64_t(index), 0, &st);
    SparseWrite::DescriptorWriter out(target);
    const int rc = unpackEntry(
        za,
        zip_uint64_t(index),
        st,
        member,
        maxSize,
        watch,
        [&out](const char* data, qint64 n) { return out.write(data, n); },
        unpacked);
    if (rc != 0)
        return rc;
    if (!out.finish().isEmpty()) {
        SetLastMessage(QStringLiteral("unzip: write error (disk full?) ") + member);
        return UnzipDiskError;
    }
    SetLastMessage(QString());
    return 0;
}

} // namespace

QString LastMessage()
{
    return lastMessage();
}

void SetLastMessage(const QString& text)
{
    lastMessage() = text;
}

int ZipFile(const QString& file, const QString& archive, const ZipWatch* watch, const QString& entry)
{
    const int result = zipEntries({file}, archive, watch, entry);
    if (result == 0) {
        const QDateTime time = QFileInfo(file).lastModified();
        QFile zip(archive);
        if (time.isValid() && zip.open(QIODevice::ReadWrite))
            zip.setFileTime(time, QFileDevice::FileModificationTime);
    }
    return result;
}

namespace {

// The open file's bytes from its start (its position stays), the size it had when it was looked at (st) and
// whatever it grew by until the end is read; false when it cannot be read.
bool readOpen(int fd, const struct stat& st, QByteArray& content)
{
    content.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = ::pread(fd, content.data() + filled, size_t(content.size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += n;
    }
    content.resize(filled);
    return true;
}

// The file's bytes, date and mode from one open file; false when it cannot be read as a file.
bool readWhole(const QString& file, QByteArray& content, struct stat& st)
{
    const int fd = ::open(path8(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readOpen(fd, st, content);
}

// The archive of one entry `name` holding content, dated and moded as st says, made in memory; a failure names
// `file`.
int zipToBytes(const QByteArray& content,
               const struct stat& st,
               const QString& name,
               const QString& file,
               QByteArray& archive,
               const ZipWatch* watch)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = buffer ? zip_open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!za) {
        SetLastMessage(QStringLiteral("zip error: ") + QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        if (buffer)
            zip_source_free(buffer);
        return ZipCreateError;
    }
    zip_error_fini(&error);
    // The archive hands the buffer back on close; kept, its bytes can still be read afterwards.
    zip_source_keep(buffer);
    const auto release = qScopeGuard([buffer] { zip_source_free(buffer); });
    const zip_int64_t index =
        addDeflated(za, zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0), name, file);
    if (index < 0)
        return ZipOpenError;
    zip_file_set_mtime(za, zip_uint64_t(index), st.st_mtime, 0);
    // The mode in the upper half, and the DOS read-only bit for a file its owner cannot write.
    const zip_uint32_t attributes = (zip_uint32_t(st.st_mode) << 16) | ((st.st_mode & S_IWUSR) ? 0 : 1);
    zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes);
    setModificationTime(za, zip_uint64_t(index), st.st_mtime);
    registerWatch(za, watch);
    if (zip_close(za) != 0) {
        const int rc = closeFailure(za, ZipWriteError, file);
        zip_discard(za);
        return rc;
    }
    zip_stat_t zst;
    zip_stat_init(&zst);
    if (zip_source_stat(buffer, &zst) != 0 || !(zst.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0) {
        SetLastMessage(QStringLiteral("zip error: archive not readable"));
        return ZipWriteError;
    }
    archive.resize(qsizetype(zst.size));
    const zip_int64_t read = zip_source_read(buffer, archive.data(), zst.size);
    zip_source_close(buffer);
    if (read != zip_int64_t(zst.size)) {
        archive.clear();
        SetLastMessage(QStringLiteral("zip error: archive not readable"));
        return ZipWriteError;
    }
    SetLastMessage(QString());
    return 0;
}

} // namespace

int ZipFileToBytes(const QString& file, QByteArray& archive, const ZipWatch* watch, const QString& entry)
{
    archive.clear();
    // The file is read here at once and handed to the library as a buffer, with the date and the mode the
    // library takes from a file it reads itself: the archive is byte for byte ZipFile's, in a handful of
    // system calls instead of a score. It is written into a buffer too: no archive file, no temporary of the
    // library beside it, no rename.
    QByteArray content;
    struct stat st = {};
    if (!readWhole(file, content, st)) {
        SetLastMessage(QStringLiteral("zip error: Could not open file to read (") + file + u')');
        return ZipOpenError;
    }
    return zipToBytes(content, st, entry.isEmpty() ? QFileInfo(file).fileName() : entry, file, archive, watch);
}

int ZipOpenFileToBytes(int fd, const struct stat& st, const QString& entry, QByteArray& archive)
{
    archive.clear();
    QByteArray content;
    if (!S_ISREG(st.st_mode) || !readOpen(fd, st, content)) {
        SetLastMessage(QStringLiteral("zip error: Could not open file to read (") + entry + u')');
        return ZipOpenError;
    }
    return zipToBytes(content, st, entry, entry, archive, nullptr);
}

int ZipFiles(const QStringList& files, const QString& archive)
{
    return zipEntries(files, archive);
}

int UnzipFile(
    const QString& archive, const QString& target, const QString& member, qint64 maxSize, const ZipWatch* watch)
{
    QFile::remove(target);
    const QString folder = QFileInfo(target).absolutePath();
    StdModul::MakePath(folder);

    int error = 0;
    zip_t* za = zip_open(path8(archive).constData(), ZIP_RDONLY, &error);
    if (!za) {
        SetLastMessage(QStringLiteral("unzip: cannot find or open ") + archive);
        return UnzipNotAnArchive;
    }
    const QString wanted = member.isEmpty() ? QFileInfo(target).fileName() : member;
    const zip_int64_t index = wantedEntry(za, wanted);
    if (index < 0) {
        zip_discard(za);
        return UnzipNotFound;
    }
    // A private folder beside the target: the entry never lands on another file of that folder, and
    // the final rename stays on one file system.
    QTemporaryDir privateFolder(QDir(folder).filePath(QStringLiteral(".unzip-XXXXXX")));
    if (!privateFolder.isValid()) {
        SetLastMessage(QStringLiteral("unzip: cannot create a folder in ") + folder);
        zip_discard(za);
        return UnzipDiskError;
    }
    const QString unpacked = privateFolder.filePath(QStringLiteral("entry"));
    const int result = extract(za, zip_uint64_t(index), unpacked, maxSize, watch);
    zip_discard(za);
    if (result != 0)
        return result;
    if (std::rename(path8(unpacked).constData(), path8(target).constData()) != 0) {
        SetLastMessage(QStringLiteral("unzip: cannot create ") + target);
        return UnzipDiskError;
    }
    SetLastMessage(QString());
    return 0;
}

int UnzipInto(const QByteArray& archive,
              int target,
              const QString& member,
              qint64 maxSize,
              qint64& unpacked,
              const ZipWatch* watch)
{
    unpacked = 0;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!za) {
        if (source)
            zip_source_free(source);
        SetLastMessage(QStringLiteral("unzip: cannot find or open ") + member);
        return UnzipNotAnArchive;
    }
    return unpackInto(za, target, member, maxSize, watch, unpacked);
}

int UnzipInto(int archive, int target, const QString& member, qint64 maxSize, qint64& unpacked, const ZipWatch* watch)
{
    unpacked = 0;
    // The library reads through a descriptor of its own, which it closes; the caller's stays open.
    const int own = ::fcntl(archive, F_DUPFD_CLOEXEC, 0);
    int error = 0;
    zip_t* za = own >= 0 ? zip_fdopen(own, 0, &error) : nullptr;
    if (!za) {
        if (own >= 0)
            ::close(own);
        SetLastMessage(QStringLiteral("unzip: cannot find or open ") + member);
        return UnzipNotAnArchive;
    }
    return unpackInto(za, target, member, maxSize, watch, unpacked);
}

} // namespace StdZipUnzip
