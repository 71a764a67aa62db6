/*
 * Turns names into percent-encoded address segments and back, byte for byte. EncodePath keeps what
 * ServerPart returns and passes the rest, segment by segment, through EncodeSegment, which takes
 * its bytes from nameBytes. DecodeSegment goes the other way.
 */
#include "transport/WebDavNames.h"

#include "platform/FileSystem.h"

#include <QStringList>

namespace WebDavNames {

namespace {

// The bytes of a name as decodeName read them: UTF-8, and each byte it kept apart as that byte.
QByteArray nameBytes(const QString& name)
{
    if (!FileSystem::hasUndecodedBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A low surrogate with no high one before it stands for a kept byte: 0xDCFC - 0xDC00 gives
        // 0xFC. After a high surrogate it is half of a normal pair.
        const bool kept = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name.at(i - 1).isHighSurrogate());
        if (kept)
            bytes += char(c - 0xDC00);
        else if (name.at(i).isHighSurrogate() && i + 1 < name.size())
            bytes += name.mid(i++, 2).toUtf8();
        else
            bytes += QString(name.at(i)).toUtf8();
    }
    return bytes;
}

} // namespace

QString EncodeSegment(const QString& name)
{
    return QString::fromLatin1(nameBytes(name).toPercentEncoding());
}

QString ServerPart(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return QString();
    qsizetype slash = -1;
    for (qsizetype i = scheme + 3; i < url.size(); ++i) {
        if (url.at(i) == QLatin1Char('/') || url.at(i) == QLatin1Char('\\')) {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return url + QLatin1Char('/');
    return url.left(slash) + QLatin1Char('/');
}

// Expects names not yet encoded: "%" is encoded as well, so "%20" becomes "%2520".
QString EncodePath(const QString& url)
{
    const QString server = ServerPart(url);
    if (server.isEmpty())
        return url;
    // Without a path ServerPart is one character longer than the address, hence the cap; rest is
    // then empty.
    QString rest = url.mid(qMin(server.size(), url.size()));
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments = rest.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = EncodeSegment(segment);
    return server + segments.join(QLatin1Char('/'));
}

QString DecodeSegment(const QString& text)
{
    return FileSystem::decodeName(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace WebDavNames
