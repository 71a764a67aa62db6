#include "base/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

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
    QFile file(path);
    QByteArray existing;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        existing = file.readAll();
        file.close();
    }
    const bool fileIsUtf8 = isUtf8WithMultiByte(existing);
    const bool textFits = fitsAnsi(text);
    if (!textFits && !fileIsUtf8 && !isAscii(existing)) {
        // Mixed encodings would garble the older lines: convert the whole file to UTF-8.
        return write(path, decode(existing) + text);
    }
    const QByteArray bytes = (fileIsUtf8 || !textFits) ? text.toUtf8() : encode(text);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace TextFile
