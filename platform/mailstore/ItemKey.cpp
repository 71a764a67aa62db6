#include "platform/mailstore/ItemKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QList>

namespace ItemKey {

namespace {

QString headerValue(const QByteArray& bytes, const QByteArray& name)
{
    // Headers end at the first empty line; continuation lines start with a blank.
    const QList<QByteArray> lines = bytes.split('\n');
    QByteArray value;
    bool inside = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (inside && (line.startsWith(' ') || line.startsWith('\t'))) {
            value += ' ' + line.trimmed();
            continue;
        }
        if (inside)
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            value = line.mid(colon + 1).trimmed();
            inside = true;
        }
    }
    return QString::fromUtf8(value);
}

QString calendarUid(const QByteArray& bytes, bool vcard)
{
    // Unfolds the lines and takes the first UID inside the card or the first event, task or journal.
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    bool inside = vcard;
    for (const QByteArray& line : lines) {
        const QByteArray upper = line.toUpper();
        if (!vcard && (upper == "BEGIN:VEVENT" || upper == "BEGIN:VTODO" || upper == "BEGIN:VJOURNAL"))
            inside = true;
        if (!vcard && inside && upper.startsWith("END:V") && !upper.startsWith("END:VALARM"))
            break;
        if (!inside)
            continue;
        QByteArray name = upper.left(upper.indexOf(':'));
        name = name.left(name.indexOf(';') < 0 ? name.size() : name.indexOf(';'));
        if (name.contains('.'))
            name = name.mid(name.lastIndexOf('.') + 1);
        if (name == "UID") {
            QString value = QString::fromUtf8(line.mid(line.indexOf(':') + 1));
            value.replace(QLatin1String("\\,"), QLatin1String(",")).replace(QLatin1String("\\;"), QLatin1String(";"));
            return value.trimmed();
        }
    }
    return {};
}

} // namespace

bool IsMaildirFile(const QString& path)
{
    const QString folder = QFileInfo(path).dir().dirName();
    return folder == QLatin1String("cur") || folder == QLatin1String("new");
}

QString UniquePart(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!IsMaildirFile(path))
        return name;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

QString OfMessageId(const QString& headerValue)
{
    const qsizetype open = headerValue.indexOf(QLatin1Char('<'));
    const qsizetype close = open < 0 ? -1 : headerValue.indexOf(QLatin1Char('>'), open);
    if (open >= 0 && close > open)
        return headerValue.mid(open + 1, close - open - 1).trimmed();
    return headerValue.trimmed();
}

QString OfFile(const QString& path, const QByteArray& bytes)
{
    QString key;
    if (IsMaildirFile(path))
        key = OfMessageId(headerValue(bytes, "message-id"));
    else if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
        key = calendarUid(bytes, true);
    else if (path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive))
        key = calendarUid(bytes, false);
    return key.isEmpty() ? UniquePart(path) : key;
}

QString EntryId(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

} // namespace ItemKey
