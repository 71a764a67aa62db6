#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// StdHttp: text functions around locations and web content: location texts, URLs and HTML links,
// URL encoding, base64, hex, UTF-8 and HTTP dates, and the password scrambler.
//
// Peers speak 8-bit texts in Windows-1252. A character that code page lacks is never turned into "?" where
// that would lose it: such texts travel as UTF-8 bytes instead (see each function).
namespace StdHttp {

// ---- Locations

// Cuts a location text into its pieces:
//   scheme://[{options}][proxy!][{options}][user:password@]host[:port]/path
// Every "\" counts as "/". Scrambled passwords (user, password, option values) come back plain. port is the
// number after ":" in the host part, else the scheme's default when wantDefaultPort, else 0. path begins "/".
void ParseUrl(const QString& location,
              QString& scheme,
              QString& host,
              qint32& port,
              QString& options,
              QString& user,
              QString& password,
              QString& proxy,
              QString& path,
              bool wantDefaultPort);
// The text with the secrets of every location it holds replaced by the mask: the password of each
// "user:password@" in a host part (the proxy's too) and the values of the options in braces. For log lines
// and messages that show a location.
QString MaskCredentials(const QString& text, const QString& mask = QStringLiteral("***"));
// MaskCredentials, and every remembered secret replaced by "***" wherever it stands. For every text a run
// logs, shows or sends.
QString MaskSecrets(const QString& text);
// Remembers a password the program uses, for MaskSecrets (ParseUrl remembers each password it reads).
// Passwords of fewer than four characters are not remembered: they would mask ordinary words.
void RememberSecret(const QString& secret);
// The location text as it is stored: the password of each "user:password@" in the host part (the proxy
// part's too) and the values of options whose name holds "pass" scrambled as ScramblePassword does, so that
// no saved file holds them readable; ParseUrl reads them back. What is scrambled already, an empty password
// and "?" (asked for when used) stay; a text without "://" stays as it is.
QString ScrambleLocation(const QString& location);
// "http" 80, "https" 443, "ftp" 21, "quesmar" 7000, any other scheme 80 (compared case-sensitively).
qint32 DefaultPort(const QString& scheme);

// http or https, or ftp through a proxy ("!" in the host part).
bool IsWebUrl(const QString& location);
bool IsFtpUrl(const QString& location);
// Returns the location without its query and leaves the query (after "?") in the argument.
QString SplitUrlQuery(QString& location);
bool HasUrlQuery(const QString& location);
// An HTTP server script: http(s) with "?" behind the host part.
bool IsHttpQueryUrl(const QString& location);
// Ends with "?" and holds no "://".
bool IsQueryStub(const QString& text);

// ---- HTML

// The distinct absolute URLs of a page's pictures, scripts, style sheets, body background and image buttons.
QStringList ListHtmlLinks(const QString& html, const QString& baseUrl);
QString ResolveUrl(const QString& link, const QString& baseUrl);
// The value of an attribute of a tag's attribute text (names compared ignoring case); "" when absent.
QString GetHtmlAttribute(const QString& tagText, const QString& attributeName);
// Takes the next attribute off the front of tagText.
void ParseAttribute(QString& tagText, QString& name, QString& value);

// ---- URL encoding

// "+%/:&=#\*?<>|", the double quote, codes above "z" and at or below space become "%XX" of the ANSI code.
// A character without an ANSI code becomes "%XX" of each of its UTF-8 bytes (a lone surrogate of its three-byte
// form). A code whose escape would, with the escapes after it, read back as the UTF-8 bytes of such a character
// is written in lower-case hex, so UrlDecode(UrlEncode(x)) is x for every text.
QString UrlEncode(const QString& text);
// "+" becomes a blank, "%XX" the character of that ANSI code; a run of "%XX" in upper-case hex forming the
// UTF-8 bytes of a character without an ANSI code (or of a lone surrogate) becomes that character.
QString UrlDecode(const QString& text);
QString HexPadded(qint16 number, int width);

// ---- Encodings

// Base64 (RFC 4648, "=" padding, no line breaks) of the text's ANSI codes; a text with a character that
// has no ANSI code is taken as UTF-8.
QString Base64Encode(const QString& text);
QString Base64EncodeBytes(const QByteArray& bytes);
// Lower-case hex digits of the text's ANSI codes, two per character.
QString TextToHex(const QString& text);
// Characters of the ANSI codes given as hex digit pairs (either case). A non-hex digit counts as 0 and a
// final single digit is ignored.
QString HexToText(const QString& hex);
// Decodes the UTF-8 sequences of a text of 8-bit characters (codes 0..255, Latin-1 or Windows-1252 decoded).
QString Utf8ToAnsi(const QString& text);
// A date of an HTTP header or server listing (RFC 1123, RFC 850, asctime, year-month-day, with "/") as
// "dd.mm.yyyy hh:mm:ss", the time as written (no zone conversion).
QString ParseHttpDate(const QString& dateText);

// ---- Password scrambler

// "%A" + hex of the scrambled block + "%"; the password is trimmed of blanks first.
QString ScramblePassword(const QString& password);
// The plain password of a scrambled text; any text not starting "%A" is a plain password (trimmed, unescaped).
QString UnscramblePassword(const QString& stored);
// A proxy text ([user ":" password "@"] server [":" port]) as it is stored: user and password scrambled as
// the proxy dialogs store them; what is scrambled already stays, a text without credentials stays.
QString ScrambleProxy(const QString& proxy);
// Hex digits of the scrambled block; "" for an empty password.
QString ScrambleBytes(const QString& password);
// The password of a block given as hex digits; "" when the block is not valid.
QString UnscrambleBytes(const QString& hex);
// Two characters: number / 256 and number % 256.
QString WriteLength16(qint32 number);
int ReadLength16(const QString& twoCharacters);

} // namespace StdHttp
