#pragma once

#include <QByteArray>
#include <QString>

// The key an item's entry ID is made from: the UID of a vCard or of the iCalendar item, the Message-ID of a
// mail, else the unique part of its file name (the Maildir name before ":", the vdir file name). The quick
// scan of a file and the item read from it take the key from the same bytes with the same decoding, so an
// item is always found by its own ID.
namespace ItemKey {

QString OfFile(const QString& path, const QByteArray& bytes);
// The Message-ID of a message's header ("" without one); the bytes may end after the header.
QString OfMessage(const QByteArray& bytes);
// A raw Message-ID header value (folded, encoded words): "<id@host> (comment)" and "id@host" give "id@host".
QString OfMessageId(const QByteArray& rawValue);
QString OfCard(const QByteArray& bytes);
QString OfCalendar(const QByteArray& bytes);
// The file name without the Maildir info (":2,FLAGS"); the whole name for other files.
QString UniquePart(const QString& path);
bool IsMaildirFile(const QString& path);
// 40 upper-case hexadecimal digits: SHA-1 of the key's UTF-8 bytes.
QString EntryId(const QString& key);
// The Maildir name part that keeps an entry ID in a mail's name (",V=" and the ID, as Dovecot adds ",S=" and
// the size), and the ID a unique part keeps ("" for none).
QString PinOf(const QString& entryId);
QString PinnedEntryId(const QString& uniquePart);

} // namespace ItemKey
