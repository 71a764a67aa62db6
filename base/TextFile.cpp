#include "base/TextFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFile {

namespace {

bool isUtf8WithMultiByte(const QByteArray& bytes)
{
    bool high = false;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            high = true;
            break;
        }
    }
    if (!high)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isAscii(const QByteArray& bytes)
{
    return QtPrivate::isAscii(QLatin1StringView(bytes));
}

} // namespace

QString decode(const QByteArray& bytes)
{
    // ASCII reads the same in both encodings; most of the system's files are nothing else.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (isUtf8WithMultiByte(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString fromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

QString decodeText(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8() ? fromUtf8(bytes) : decode(bytes);
}

bool fitsAnsi(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError();
}

QByteArray encode(const QString& text)
{
    if (QtPrivate::isAscii(QStringView(text)))
        return text.toLatin1();
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return text.toUtf8();
    // Windows-1252 only where it reads back as the same text: "Ã¤" or "ß°" in that code page are bytes of
    // valid UTF-8 and would read back as other characters.
    if (!isAscii(bytes) && decode(bytes) != text)
        return text.toUtf8();
    return bytes;
}

QByteArray encodeUtf8(const QByteArray& utf8)
{
    if (isAscii(utf8))
        return utf8;
    return encode(QString::fromUtf8(utf8));
}

bool read(const QString& path, QString& text)
{
    text.clear();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = decode(file.readAll());
    return true;
}

namespace {

bool writeFile(const QString& path, const Pieces& pieces, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the mode before the first byte, so the secret is never readable by others.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const bool written =
        pieces([&file](QByteArrayView piece) { return file.write(piece.data(), piece.size()) == piece.size(); });
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

Pieces whole(const QByteArray& bytes)
{
    return [&bytes](const std::function<bool(QByteArrayView)>& write) { return write(bytes); };
}

} // namespace

bool holdsBytes(const QString& path, const QByteArray& bytes)
{
    return holdsPieces(path, bytes.size(), whole(bytes));
}

bool holdsPieces(const QString& path, qsizetype size, const Pieces& pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    // Compared a buffer at a time: a large file is never held twice.
    constexpr qsizetype chunk = 1 << 16;
    QByteArray buffer(std::min<qsizetype>(chunk, size), Qt::Uninitialized);
    qsizetype filled = 0; // bytes of the buffer read from the file
    qsizetype used = 0;   // of them, compared already
    qsizetype done = 0;   // of the file, read
    const bool same = pieces([&](QByteArrayView piece) {
        while (!piece.isEmpty()) {
            if (used == filled) {
                if (done == size)
                    return false; // longer than the file
                const qint64 read = file.read(buffer.data(), std::min<qsizetype>(chunk, size - done));
                if (read <= 0)
                    return false;
                done += read;
                filled = read;
                used = 0;
            }
            const qsizetype n = std::min(piece.size(), filled - used);
            if (piece.first(n) != QByteArrayView(buffer.constData() + used, n))
                return false;
            used += n;
            piece = piece.sliced(n);
        }
        return true;
    });
    return same && used == filled && done == size && file.atEnd();
}

bool piecesAscii(const Pieces& pieces)
{
    return pieces([](QByteArrayView piece) { return QtPrivate::isAscii(QLatin1StringView(piece)); });
}

QByteArray joinPieces(qsizetype size, const Pieces& pieces)
{
    QByteArray bytes;
    bytes.reserve(size);
    pieces([&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

bool write(const QString& path, const QString& text)
{
    return writeFile(path, whole(encode(text)), false);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    return writeFile(path, whole(bytes), false);
}

bool writePrivate(const QString& path, const QString& text)
{
    return writeFile(path, whole(encode(text)), true);
}

bool writePrivateBytes(const QString& path, const QByteArray& bytes)
{
    return writeFile(path, whole(bytes), true);
}

bool writePrivatePieces(const QString& path, const Pieces& pieces)
{
    return writeFile(path, pieces, true);
}

bool writePrivateCopyPieces(const QString& path, const Pieces& pieces)
{
    // A temporary file is made for its owner only; the rename replaces the name, never what a link there leads to.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    const bool written =
        pieces([&file](QByteArrayView piece) { return file.write(piece.data(), piece.size()) == piece.size(); });
    if (!written || !file.flush() ||
        ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

namespace {

// What an append learnt about a file's encoding, and how to tell that the file is still the one it learnt it
// from: its size, date and inode, and the bytes it ended with. A file replaced by another of the same size
// and date still differs in the last bytes an append wrote.
struct Known
{
    qint64 size;
    QDateTime modified;
    quint64 inode;
    QByteArray tail;
    bool utf8;
    bool ascii;
};

constexpr qsizetype KnownTail = 64;

quint64 inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

QByteArray lastBytes(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, size - KnownTail)))
        return QByteArray();
    return file.read(KnownTail);
}

bool stillKnown(const QString& path, const QFileInfo& info, const Known& known)
{
    return known.size == info.size() && known.modified == info.lastModified() && known.inode == inodeOf(path) &&
           lastBytes(path, info.size()) == known.tail;
}

Known learnt(const QString& path, bool utf8, bool ascii)
{
    const QFileInfo after(path);
    return Known{after.size(), after.lastModified(), inodeOf(path), lastBytes(path, after.size()), utf8, ascii};
}

// The file's own lock, held while an append judges the file and writes what that judgement decided. Another
// process's append (a run in the window and a timed one write one log) may have replaced the file meanwhile,
// converted to UTF-8: then the file now under the name is locked instead.
class AppendLock
{
public:
    explicit AppendLock(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // A name replaced again and again is appended to unguarded after a while rather than never.
        for (int tries = 0;; ++tries) {
            m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0)
                return;
            int locked;
            while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            // A file system without locks appends as before, unguarded.
            if (locked != 0)
                return;
            struct stat held
            {
            };
            struct stat named
            {
            };
            if (tries == 100 || (::fstat(m_fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
                                 held.st_dev == named.st_dev && held.st_ino == named.st_ino))
                return;
            ::close(m_fd);
        }
    }
    ~AppendLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

bool append(const QString& path, const QString& text)
{
    // Logs append line by line: the file's encoding is remembered from the last append, so a long file is
    // not read again unless somebody else changed or replaced it since.
    static QHash<QString, Known> known;

    const AppendLock lock(path);
    if (!lock)
        return false;

    const bool textIsAscii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QFileInfo info(path);
    const auto it = known.constFind(path);
    const bool cached = it != known.constEnd() && stillKnown(path, info, *it);
    if (textIsAscii) {
        // ASCII reads the same in both encodings and changes no file's judgement.
        QFile file(path);
        const QByteArray bytes = text.toLatin1();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        if (cached)
            known.insert(path, learnt(path, it->utf8, it->ascii));
        else
            known.remove(path);
        return true;
    }
    bool fileIsUtf8 = false;
    bool fileIsAscii = true;
    if (info.exists() && info.size() > 0) {
        if (cached) {
            fileIsUtf8 = it->utf8;
            fileIsAscii = it->ascii;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray existing = file.readAll();
            fileIsUtf8 = isUtf8WithMultiByte(existing);
            fileIsAscii = isAscii(existing);
        }
    }

    // The file must read back as its old text followed by the new one, in one encoding:
    //   empty or ASCII  the text as a file of its own would be written (ASCII changes no judgement);
    //   UTF-8           UTF-8 (complete sequences keep the whole valid);
    //   Windows-1252    Windows-1252 when the text fits and the bytes do not complete a UTF-8 sequence that
    //                   the file happens to end with; otherwise the whole file is written again.
    QByteArray bytes;
    bool rewrite = false;
    if (fileIsAscii)
        bytes = encode(text);
    else if (fileIsUtf8)
        bytes = text.toUtf8();
    else if (!fitsAnsi(text))
        rewrite = true;
    else {
        QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
        bytes = encoder.encode(text);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, file.size() - 3)))
            return false;
        if (!isAscii(file.read(3))) {
            file.seek(0);
            rewrite = isUtf8WithMultiByte(file.readAll() + bytes);
        }
    }
    if (rewrite) {
        QString existing;
        if (!read(path, existing) || !write(path, existing + text))
            return false;
        known.remove(path);
        return true;
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const bool nowUtf8 = fileIsUtf8 || (fileIsAscii && isUtf8WithMultiByte(bytes));
    known.insert(path, learnt(path, nowUtf8, false));
    return true;
}

} // namespace TextFile
