#pragma once

#include <QByteArray>
#include <QString>

// Header texts of a message as the store writes and reads them. A text goes out so that it reads back as it
// was: plain ASCII where that is safe, else RFC 2047 encoded words, which keep blanks at both ends, line
// breaks, non-ASCII text and text that only looks like an encoded word.
namespace MimeText {

void Init();
// The header value for the text: plain, or encoded words of its UTF-8 bytes.
QByteArray Encode(const QString& text);
// The text of a raw header value (folded, with the blank after the colon): unfolded, trimmed of the blanks
// at both ends of the raw value, encoded words decoded.
QString Decode(const QByteArray& raw);
// A NUL byte stands for no character of a header and would end its value early: the NUL bytes of the header
// blocks (the message's own and each part's) become U+FFFD, so a header keeps what follows it.
QByteArray WithoutNul(const QByteArray& message);

} // namespace MimeText
