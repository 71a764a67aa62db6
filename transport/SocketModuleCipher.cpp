#include "transport/SocketModule.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "platform/Dravik.h"
#include "transport/OffThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <functional>

#include <sys/stat.h>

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

// The content runs through the stream block by block (`next` gives the next block of at most the size asked
// for, empty on a read failure); the final flag goes with the block that leaves no bytes after it, and an
// empty content makes no call at all. A decryption counts as good only when its last call said so. Returns
// the result, or -1 when a block could not be read, -2 when the output could not be written, -3 when
// `between` stopped the run.
template <typename NextBlock>
int runBlocks(qint64 remaining, NextBlock next, QFile& out, const Step& step, bool decrypting, const Between& between)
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
        if (!output.isEmpty() && !StdModul::WriteAll(out, output).isEmpty())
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
    const int result = runBlocks(in.size(), next, out, step, decrypting, between);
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
        target,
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
