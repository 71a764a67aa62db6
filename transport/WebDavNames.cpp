#include "transport/WebDavNames.h"

#include "base/TextFile.h"

#include <QStringList>
#include <QUrl>

namespace WebDavNames {

QString EncodeSegment(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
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

QString EncodePath(const QString& url)
{
    const QString server = ServerPart(url);
    if (server.isEmpty())
        return url;
    QString rest = url.mid(qMin(server.size(), url.size()));
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments = rest.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = EncodeSegment(segment);
    return server + segments.join(QLatin1Char('/'));
}

QString DecodeSegment(const QString& text)
{
    return TextFile::decodeText(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace WebDavNames
