#include "transport/SocketModule.h"

#include "base/Prompter.h"
#include "base/SparseWrite.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "platform/Dravik.h"
#include "transport/OffThread.h"
#include "transport/UnnamedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace SocketModule {

namespace {

// Large enough that the pass through the event loop between blocks costs little beside the work.
constexpr qint64 BlockSize = 64 * 1024;

// One block through the stream: the block, the output, the final flag; 1 on success.
using Step = std::function<int(QByteArrayView, QByteArray&, bool)>;
// Between two blocks: false stops the run.
using Between = std::function<bool(qint64 done)>;

// Once per block, the events of the programs' thread.
bool handleEvents(qint64)
{
    QCoreApplication::processEvents();
    return true;
}

void setError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// One file under both names, a hard link too: writing the target would cut the source short. Two looks, where
// comparing the names made whole asked the system once for each folder on both ways.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The output of runBlocks into an open file, at its end.
auto writeTo(QFile& out)
{
    return [&out](const QByteArray& output) { return StdModul::WriteAll(out, output).isEmpty(); };
}

// The content runs through the stream block by block (`next` gives the next block of at most the size asked
// for, empty on a read failure); the final flag goes with the block that leaves no bytes after it, and an
// empty content makes no call at all. A decryption counts as good only when its last call said so. Returns
// the result, or -1 when a block could not be read, -2 when the output could not be written, -3 when
// `between` stopped the run.
template <typename NextBlock, typename Write>
int runBlocks(qint64 remaining, NextBlock next, Write write, const Step& step, bool decrypting, const Between& between)
{
    int result = CipherDone;
    QByteArray output;
    qint64 done = 0;
    while (remaining > 0) {
        if (!between(done))
            return -3;
        bool atEnd = false;
        const QByteArray block = next(std::min(remaining, BlockSize), atEnd);
        if (block.isEmpty())
            return -1;
        remaining -= block.size();
        done += block.size();
        const bool final = remaining <= 0 || atEnd;
        const int ok = step(block, output, final);
        // An encryption step that fails must not leave a short file that looks complete.
        if (!decrypting && ok != 1)
            return CipherFileError;
        result = (decrypting && ok != 1) ? CipherBadData : CipherDone;
        if (!output.isEmpty() && !write(output))
            return -2;
        if (final)
            break;
    }
    between(done);
    return result;
}

// The source through the stream into the target. Returns the result; on any failure no target is left
// (a decryption that found bad data included).
int runFile(const QString& source,
            const QString& target,
            QString* errorText,
            const Step& step,
            bool decrypting,
            const Between& between)
{
    QFile::remove(target);
    QFile in(source);
    QFile out(target);
    const auto fail = [&](QFile& file, const QString& path) {
        setError(errorText, path + QStringLiteral(": ") + file.errorString());
        in.close();
        out.close();
        QFile::remove(target);
        return int(CipherFileError);
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in, source);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(out, target);

    const auto next = [&in](qint64 size, bool& atEnd) {
        QByteArray block = in.read(size);
        atEnd = in.atEnd();
        return block;
    };
    const int result = runBlocks(in.size(), next, writeTo(out), step, decrypting, between);
    if (result == -1)
        return fail(in, source);
    if (result == -2)
        return fail(out, target);
    if (result == -3 || result == CipherFileError) {
        setError(errorText,
                 target + (result == -3 ? QStringLiteral(": abgebrochen") : QStringLiteral(": encryption failed")));
        in.close();
        out.close();
        QFile::remove(target);
        return result == -3 ? CipherCancelled : CipherFileError;
    }
    const bool flushed = out.flush();
    in.close();
    out.close();
    if (!flushed) {
        setError(errorText, target + QStringLiteral(": ") + out.errorString());
        QFile::remove(target);
        return CipherFileError;
    }
    if (result == CipherBadData)
        QFile::remove(target);
    return result;
}

// Without a key nothing is encrypted: a plain copy under an encrypted name would pass for protected data.
bool usable(const QString& source, const QString& target, const QString& key, QString* errorText)
{
    if (key.isEmpty()) {
        setError(errorText, QStringLiteral("kein Schlüssel"));
        return false;
    }
    if (sameFile(source, target)) {
        setError(errorText, target + QStringLiteral(": source and target are the same file"));
        return false;
    }
    return true;
}

// A file through a Blowfish stream of its own. `between` runs once per block: on the programs' thread it
// handles the window's events, on a worker it reports the bytes into the ticket and stops once the ticket is
// cancelled.
int cipherFile(const QString& source,
               const QString& target,
               const QString& key,
               QString* errorText,
               bool decrypting,
               const Between& between)
{
    if (!usable(source, target, key, errorText))
        return CipherFileError;
    dravik::BfStream stream(KeyBytes(key), QByteArrayView(dravik::BlowfishIV, 8), !decrypting);
    if (!stream.valid())
        return CipherNoLibrary;
    return runFile(
        source,
        target,
        errorText,
        [&stream](QByteArrayView block, QByteArray& output, bool final) { return stream.update(block, output, final); },
        decrypting,
        between);
}

// The worker's pass between two blocks: no events, the bytes into the ticket, a stop once it is cancelled.
Between ticketBetween(WorkTicket& ticket, const QString& source)
{
    const qint64 total = QFileInfo(source).size();
    return [&ticket, total](qint64 done) {
        ticket.progress(done, total);
        return !ticket.cancelled();
    };
}

} // namespace

QByteArray KeyBytes(const QString& key)
{
    // Every installation must derive the same bytes from a key, or data encrypted elsewhere stays shut:
    // Windows-1252 when every character has a code there, else UTF-8, whatever the bytes look like.
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(key);
    return encoder.hasError() ? key.toUtf8() : bytes;
}

int EncryptFile(const QString& source, const QString& target, const QString& key, QString* errorText)
{
    return cipherFile(source, target, key, errorText, false, handleEvents);
}

int EncryptFileAway(
    const QString& source, const QString& target, const QString& key, WorkTicket& ticket, QString* errorText)
{
    return cipherFile(source, target, key, errorText, false, ticketBetween(ticket, source));
}

int EncryptBytes(const QByteArray& plain, QFile& target, const QString& key, QString* errorText)
{
    if (key.isEmpty()) {
        setError(errorText, QStringLiteral("kein Schlüssel"));
        return CipherFileError;
    }
    const int handle = dravik::bf_encrypt_init(KeyBytes(key), QByteArrayView(dravik::BlowfishIV, 8));
    if (handle <= 0)
        return CipherNoLibrary;
    qsizetype offset = 0;
    const auto next = [&plain, &offset](qint64 size, bool& atEnd) {
        const QByteArray block = plain.mid(offset, size);
        offset += block.size();
        atEnd = offset >= plain.size();
        return block;
    };
    const int result = runBlocks(
        plain.size(),
        next,
        writeTo(target),
        [handle](QByteArrayView block, QByteArray& output, bool final) {
            return dravik::bf_encrypt(handle, block, output, final);
        },
        false,
        handleEvents);
    dravik::bf_cleanup(handle);
    if (result == -2 || !target.flush()) {
        setError(errorText, target.fileName() + QStringLiteral(": ") + target.errorString());
        return CipherFileError;
    }
    if (result != CipherDone) {
        setError(errorText, target.fileName() + QStringLiteral(": encryption failed"));
        return CipherFileError;
    }
    return CipherDone;
}

int WriteEncryptedBytes(const QByteArray& encrypted, QFile& target, QString* errorText)
{
    for (qsizetype offset = 0; offset < encrypted.size(); offset += BlockSize) {
        QCoreApplication::processEvents();
        const QString error = StdModul::WriteAll(
            target, encrypted.constData() + offset, std::min<qint64>(encrypted.size() - offset, BlockSize));
        if (!error.isEmpty()) {
            setError(errorText, target.fileName() + QStringLiteral(": ") + target.errorString());
            return CipherFileError;
        }
    }
    if (!target.flush()) {
        setError(errorText, target.fileName() + QStringLiteral(": ") + target.errorString());
        return CipherFileError;
    }
    return CipherDone;
}

int DecryptFile(const QString& source, const QString& target, const QString& key, QString* errorText)
{
    return cipherFile(source, target, key, errorText, true, handleEvents);
}

int DecryptFileAway(
    const QString& source, const QString& target, const QString& key, WorkTicket& ticket, QString* errorText)
{
    return cipherFile(source, target, key, errorText, true, ticketBetween(ticket, source));
}

namespace {

// Up to `limit` bytes of the open file from its start, and one more when there are more; empty on a read failure
// (read is then false).
QByteArray readFromStart(int fd, qint64 limit, bool& read)
{
    QByteArray bytes(qsizetype(std::min<qint64>(limit + 1, BlockSize)), Qt::Uninitialized);
    qsizetype filled = 0;
    read = true;
    while (filled <= limit) {
        if (filled == bytes.size())
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(bytes.size()) * 2)));
        const ssize_t n = ::pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read = false;
            return {};
        }
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

int DecryptOpenAway(int source,
                    const QString& key,
                    WorkTicket& ticket,
                    qint64 inMemory,
                    const QString& folder,
                    QByteArray& plain,
                    std::shared_ptr<UnnamedFile>& spilled,
                    QString* errorText)
{
    plain = QByteArray();
    spilled.reset();
    if (key.isEmpty()) {
        setError(errorText, QStringLiteral("kein Schlüssel"));
        return CipherFileError;
    }
    dravik::BfStream stream(KeyBytes(key), QByteArrayView(dravik::BlowfishIV, 8), false);
    if (!stream.valid())
        return CipherNoLibrary;
    const Step step = [&stream](QByteArrayView block, QByteArray& output, bool final) {
        return stream.update(block, output, final);
    };
    const auto readFailed = [&] {
        setError(errorText, qt_error_string(errno));
        return int(CipherFileError);
    };
    bool read = false;
    const QByteArray whole = readFromStart(source, inMemory, read);
    if (!read)
        return readFailed();
    int result = CipherDone;
    if (whole.size() <= inMemory) {
        // Read whole at once: the blocks come from memory and go to memory.
        qsizetype offset = 0;
        const auto next = [&whole, &offset](qint64 size, bool& atEnd) {
            const QByteArray block = whole.mid(offset, qsizetype(size));
            offset += block.size();
            atEnd = offset >= whole.size();
            return block;
        };
        const qint64 total = whole.size();
        plain.reserve(whole.size());
        result = runBlocks(
            total,
            next,
            [&plain](const QByteArray& output) {
                plain += output;
                return true;
            },
            step,
            true,
            [&ticket, total](qint64 done) {
                ticket.progress(done, total);
                return !ticket.cancelled();
            });
    } else {
        // Too large for memory: read block by block, into a file nobody else sees.
        struct stat st;
        if (::fstat(source, &st) != 0)
            return readFailed();
        std::shared_ptr<UnnamedFile> file = UnnamedFile::create(folder);
        if (!file) {
            setError(errorText, folder + QStringLiteral(": ") + qt_error_string(errno));
            return CipherFileError;
        }
        const qint64 total = st.st_size;
        qint64 offset = 0;
        bool failedRead = false;
        const auto next = [&](qint64 size, bool& atEnd) {
            QByteArray block(qsizetype(size), Qt::Uninitialized);
            qsizetype filled = 0;
            while (filled < block.size()) {
                const ssize_t n = ::pread(source, block.data() + filled, size_t(block.size() - filled), off_t(offset));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    failedRead = n < 0;
                    break;
                }
                filled += n;
                offset += n;
            }
            block.truncate(filled);
            atEnd = filled < size;
            return block;
        };
        SparseWrite::DescriptorWriter out(file->handle());
        result = runBlocks(
            total,
            next,
            [&out](const QByteArray& output) { return out.write(output.constData(), output.size()).isEmpty(); },
            step,
            true,
            [&ticket, total](qint64 done) {
                ticket.progress(done, total);
                return !ticket.cancelled();
            });
        if (result == -1 && failedRead)
            return readFailed();
        if (result == CipherDone)
            spilled = std::move(file);
    }
    if (result == -1) {
        setError(errorText, QStringLiteral("Datenende unerwartet"));
        return CipherFileError;
    }
    if (result == -2) {
        setError(errorText, folder + QStringLiteral(": ") + qt_error_string(errno));
        return CipherFileError;
    }
    if (result == -3) {
        setError(errorText, QStringLiteral("abgebrochen"));
        return CipherCancelled;
    }
    if (result != CipherDone)
        plain = QByteArray();
    return result;
}

QString EncryptTextToHex(const QString& text, const QString& key)
{
    if (key.isEmpty())
        return QString();
    const int handle = dravik::bf_encrypt_init(KeyBytes(key), QByteArrayView(dravik::BlowfishIV, 8));
    if (handle <= 0) {
        Prompter::MsgBox(StdRes::GetText(Text::CipherLibraryMissing),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         StdRes::GetText(Text::Encrypt));
        return text;
    }
    QByteArray output;
    dravik::bf_encrypt(handle, KeyBytes(text), output, true);
    dravik::bf_cleanup(handle);
    return QString::fromLatin1(output.toHex().toUpper());
}

} // namespace SocketModule
