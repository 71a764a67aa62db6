/*
 * Finds the text that identifies a mail, card or calendar item and hashes it into an entry ID.
 * OfFile picks the reader by the directory's name first and the extension second, and takes the
 * file name where the content gives no key. The digits EntryId makes can also travel in a Maildir
 * name, written by PinOf and read back by PinnedEntryId.
 */
#include "platform/mailstore/ItemKey.h"

#include "platform/mailstore/CalendarText.h"
#include "platform/mailstore/MimeText.h"
#include "platform/mailstore/VCard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ItemKey {

namespace {

// The raw value of the first header of the name (lower case) with its continuation lines; null without one.
// The header ends at the first empty line.
QByteArray rawHeader(const QByteArray& bytes, const QByteArray& name)
{
    QByteArray value;
    bool inside = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // A last line without a line feed runs to the end of the bytes, so a buffer that stops
        // within the header is still read.
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(start, end - start);
        start = end;
        if (line == "\n" || line == "\r\n")
            break;
        // Once the header is found, the first line that is not indented ends the loop, so a second
        // header of that name never replaces the first.
        if (inside) {
            if (!line.startsWith(' ') && !line.startsWith('\t'))
                break;
            value += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            value = line.mid(colon + 1);
            inside = true;
        }
    }
    return value;
}

} // namespace

bool IsMaildirFile(const QString& path)
{
    // Looks only at the name of the directory right above the file; the disk is not asked.
    const QString folder = QFileInfo(path).dir().dirName();
    return folder == QLatin1String("cur") || folder == QLatin1String("new");
}

QString UniquePart(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!IsMaildirFile(path))
        return name;
    // A changed flag alters only what follows the colon: "12.host:2," and "12.host:2,S" both give
    // "12.host".
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

QString OfMessageId(const QByteArray& rawValue)
{
    const QString value = MimeText::Decode(rawValue);
    const qsizetype open = value.indexOf(QLatin1Char('<'));
    const qsizetype close = open < 0 ? -1 : value.indexOf(QLatin1Char('>'), open);
    // Without a complete pair the whole trimmed text is the key, so "<id@host" keeps its bracket.
    if (open >= 0 && close > open)
        return value.mid(open + 1, close - open - 1).trimmed();
    return value.trimmed();
}

QString OfMessage(const QByteArray& bytes)
{
    return OfMessageId(rawHeader(MimeText::WithoutNul(bytes), "message-id"));
}

QString OfCard(const QByteArray& bytes)
{
    const auto card = VCard::parse(bytes);
    return card ? card->text(QStringLiteral("UID")).trimmed() : QString();
}

QString OfCalendar(const QByteArray& bytes)
{
    return CalendarText::Uid(bytes);
}

QString OfFile(const QString& path, const QByteArray& bytes)
{
    QString key;
    if (IsMaildirFile(path))
        key = OfMessage(bytes);
    else if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
        key = OfCard(bytes);
    else if (path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive))
        key = OfCalendar(bytes);
    return key.isEmpty() ? UniquePart(path) : key;
}

QString EntryId(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

QString PinOf(const QString& entryId)
{
    return QLatin1String(",V=") + entryId;
}

QString PinnedEntryId(const QString& uniquePart)
{
    // The digits must end at a comma or at the end of the name, so 41 digits in a row are no pin,
    // nor are lower-case ones.
    static const QRegularExpression pin(QStringLiteral(",V=([0-9A-F]{40})(,|$)"));
    const QRegularExpressionMatch match = pin.match(uniquePart);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace ItemKey
