#include "base/TextFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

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
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    if (isUtf8WithMultiByte(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

bool fitsAnsi(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError();
}

QByteArray encode(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return text.toUtf8();
    return bytes;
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

bool writeFile(const QString& path, const QString& text, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the mode before the first byte, so the secret is never readable by others.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = encode(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool write(const QString& path, const QString& text)
{
    return writeFile(path, text, false);
}

bool writePrivate(const QString& path, const QString& text)
{
    return writeFile(path, text, true);
}

bool append(const QString& path, const QString& text)
{
    // Logs append line by line: the file's encoding is remembered from the last append, so a long file is
    // not read again unless somebody else changed it since.
    struct Known
    {
        qint64 size;
        QDateTime modified;
        bool utf8;
        bool ascii;
    };
    static QHash<QString, Known> known;

    const bool textIsAscii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QFileInfo info(path);
    bool fileIsUtf8 = false;
    bool fileIsAscii = true;
    if (info.exists() && !textIsAscii) {
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->size == info.size() && it->modified == info.lastModified()) {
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
    const bool textFits = textIsAscii || fitsAnsi(text);
    if (!textFits && !fileIsUtf8 && !fileIsAscii) {
        // Mixed encodings would garble the older lines: convert the whole file to UTF-8.
        QString existing;
        if (!read(path, existing) || !write(path, existing + text))
            return false;
        known.insert(path, Known{QFileInfo(path).size(), QFileInfo(path).lastModified(), true, false});
        return true;
    }
    const bool asUtf8 = fileIsUtf8 || !textFits;
    const QByteArray bytes = asUtf8 ? text.toUtf8() : encode(text);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const QFileInfo after(path);
    const bool nowAscii = fileIsAscii && textIsAscii;
    known.insert(path, Known{after.size(), after.lastModified(), fileIsUtf8 || (asUtf8 && !textIsAscii), nowAscii});
    return true;
}

} // namespace TextFile
