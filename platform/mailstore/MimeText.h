#pragma once

#include <QByteArray>
#include <QString>

// Header texts of a message as the store writes and reads them. A text goes out so that it reads back as it
// was: plain ASCII where that is safe, else RFC 2047 encoded words, which keep blanks at both ends, line
// breaks, non-ASCII text and text that only looks like an encoded word.
namespace MimeText {

// A message with more header fields than this, its own and its parts' together, is not read: each field
// costs the parser far more memory than its bytes.
inline constexpr int MaxHeaderFields = 100000;

void Init();
// The header value for the text: plain, or encoded words of its UTF-8 bytes.
QByteArray Encode(const QString& text);
// The text of a raw header value (folded, with the blank after the colon): unfolded, trimmed of the blanks
// at both ends of the raw value, encoded words decoded.
QString Decode(const QByteArray& raw);
// The raw value with each run of encoded words that GMime 3.2 would read cut (a padded base64 word before
// another) written anew as words it reads whole; unchanged where there is none.
QByteArray WholeWords(const QByteArray& raw);
// Bytes of a charset as text; NUL bytes become U+FFFD. Unknown charsets are read as GMime reads 8-bit text.
QString ToUnicode(const QByteArray& bytes, const QByteArray& charset);
// A raw header value (" value;\n\tparameter..." with its line end) of the value and one parameter, the
// parameter encoded as RFC 2231 says: its UTF-8 bytes percent-encoded, in pieces on lines of their own.
QByteArray WithEncodedParameter(const QByteArray& value, const QByteArray& name, const QString& text);
// A NUL byte stands for no character of a header and would end its value early: the NUL bytes of the header
// blocks (the message's own and each part's) become U+FFFD, so a header keeps what follows it.
QByteArray WithoutNul(const QByteArray& message);
// Why a message is not read ("" when it is): more header fields than MaxHeaderFields.
QString Refusal(const QByteArray& message);

} // namespace MimeText
