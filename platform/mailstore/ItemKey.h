#pragma once

#include <QByteArray>
#include <QString>

// The key an item's entry ID is made from, read from its file without parsing it whole: the UID of a vCard
// or of the first event, task or journal of an iCalendar file, the Message-ID of a mail, else the unique
// part of its file name (the Maildir name before ":", the vdir file name).
namespace ItemKey {

QString OfFile(const QString& path, const QByteArray& bytes);
// "<id@host> (comment)" and "id@host" both give "id@host".
QString OfMessageId(const QString& headerValue);
// The file name without the Maildir info (":2,FLAGS"); the whole name for other files.
QString UniquePart(const QString& path);
bool IsMaildirFile(const QString& path);
// 40 upper-case hexadecimal digits: SHA-1 of the key's UTF-8 bytes.
QString EntryId(const QString& key);

} // namespace ItemKey
