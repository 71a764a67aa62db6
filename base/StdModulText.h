#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// StdModul: tokens, record texts, escaping.
//
// Positions are 1-based, 0 means "not found". Functions taking a QString& shorten or rewrite the caller's
// text; all others leave their arguments alone. None of them fails: unusable input gives the stated result.
namespace StdModul {

// Character codes of the Windows ANSI code page (Windows-1252) that peers use for "%XX" and "\ddd".
// AnsiCode gives 63 ("?") for a character the code page lacks; AnsiChar maps a code 0..255 back.
int AnsiCode(QChar c);
QChar AnsiChar(int code);
// True when the character has a code in the ANSI code page.
bool HasAnsiCode(QChar c);
// One byte per character (AnsiCode) and back.
QByteArray ToAnsiBytes(const QString& text);
QString FromAnsiBytes(const QByteArray& bytes);

// text.toLower(); an ASCII text is lowered without Unicode's case tables (file names are lowered per file).
QString LowerCase(const QString& text);

// Token splitters: return the head and leave the rest in text.
// Text before the first separator; text keeps what follows it. Without the separator: all of it, text "".
QString GetToken(QString& text, const QString& separator);
// GetToken with the separator searched ignoring case.
QString GetTokenNoCase(QString& text, const QString& separator);
// Text before the first separator, or the whole text.
QString TextBefore(const QString& text, const QString& separator);
// The n-th (1-based) field; "" for n < 1 or past the last field.
QString NthField(const QString& text, const QString& separator, qint32 n);
// GetToken, then head and rest trimmed of spaces (only blanks).
QString GetTrimmedToken(QString& text, const QString& separator);
// GetToken at LF with one trailing CR removed from the line.
QString GetLine(QString& text);
// How a double quote stands inside a double-quoted token: doubled ("a""b", the main program and the
// uninstaller) or after a backslash ("a\"b" with "\\" for a backslash, the startup runner and the watcher).
enum class QuoteRule { Doubled, Backslash };
// Next token of a command-line-like text: "double quoted", 'single quoted', or up to the next blank.
// Leading characters at or below space are removed from the rest.
QString GetQuotedToken(QString& text, QuoteRule rule = QuoteRule::Doubled);
// Text before the first character at or below space; the rest loses its leading such characters.
QString GetWord(QString& text);
// GetToken skipping separators preceded by an odd number of backslashes; the head keeps its escapes.
QString GetEscapedToken(QString& text, const QString& separator);
// First separator preceded by an even number (zero included) of backslashes; 0 when none.
qint32 FindUnescaped(const QString& text, const QString& separator);

// Record text "key=value|key=value" with escaped values.
// Unescaped value of the first entry with exactly this key; "" when none.
QString GetPropertyValue(const QString& record, const QString& key);
// Sets every entry of the key to the escaped value (appends it when missing); an empty value removes the
// key. Empty entries and entries with empty values vanish from the record. Every other value reads back
// as it read before, also one that ended the record in a lone backslash.
void SetPropertyValue(QString& record, const QString& key, const QString& value);
// "\" -> "\\", "|" -> "\|", CR LF -> "\n", a lone CR -> "\013", a lone LF -> "\010", then each extra character
// c -> "\c" (or "\ddd" below 32). Every text reads back unchanged by UnescapeText.
QString EscapeText(const QString& text, const QString& extraCharacters = QString());
// "\n" -> CR LF, "\ddd" -> the character of that code (kept when above 255), "\c" -> c; a final "\" stays.
QString UnescapeText(const QString& text);

// Replaces every occurrence from left to right; the search continues behind each inserted replacement.
void ReplaceText(
    QString& text, const QString& search, const QString& replacement, bool ignoreCase = false, bool wholeWord = false);
// First occurrence at or after start that is not part of a longer word; 0 when none.
qint32 FindWholeWord(qint32 start, const QString& text, const QString& word);
// "A".."Z", "a".."z" and "_".
bool IsWordChar(QChar c);
// Characters that may not stand in a file name become "%XX" (ANSI code). Characters without an ANSI code
// are kept as they are: "%3F" for each of them would merge different names.
QString EncodeFileName(const QString& text, const QString& extraCharacters = QString());
// A path or word as one word of a shell's command line: as it is when it holds only plain characters, else
// in single quotes.
QString ShellWord(const QString& word);
// Upper-case hex, left-padded with "0" to width; a negative value gives its 16-bit two's complement.
QString HexPadded(qint16 value, int width);
// Removes all characters at or below space from both ends.
QString TrimWhite(const QString& text);
// Removes blanks (only " ") from both ends.
QString TrimBlanks(const QString& text);
// True when every character has a Windows-1252 code.
bool AllAnsi(const QString& text);
bool EndsWith(const QString& text, const QString& ending);
// Removes the last n characters and returns the shortened text.
QString CutRight(QString& text, int n);
// The value as text, trimmed of blanks.
QString TrimValue(const QVariant& value);
// The number a text begins with: blanks and tabs skipped, optional sign, digits, optional "." and digits;
// 0 when it begins with none.
double LeadingNumber(const QString& text);
// Reads a number written with "." or "," as decimal sign ("1.234,5", "12,5%"); empty when out of range.
std::optional<double> ParseNumber(const QString& text);

} // namespace StdModul
