#include "platform/mailstore/MimeText.h"

#include <QLocale>
#include <QSet>

#include <cctype>

#include <gmime/gmime.h>

namespace MimeText {

namespace {

// GMime's writer folds plain text at its blanks and leaves it alone otherwise; text it would trim, fold
// into something else or take for encoded words is not plain.
bool isPlain(const QString& text)
{
    if (text.contains(QLatin1String("=?")) || text.contains(QLatin1String("?=")))
        return false;
    qsizetype word = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u' ') {
            if (i == 0 || i == text.size() - 1 || text.at(i - 1) == QLatin1Char(' '))
                return false;
            word = 0;
        } else if (c < 0x21 || c > 0x7E || ++word > 70) {
            return false;
        }
    }
    return true;
}

// Blanks between words; a folded header also has its line breaks there.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray utf8Of(const QString& text)
{
    // A NUL would end the text where it is read: it goes out as U+FFFD, as a NUL of a header is read.
    return QString(text).replace(QChar(0), QChar(0xFFFD)).toUtf8();
}

// The length of the UTF-8 sequence that starts with the byte (1 for a stray continuation byte).
qsizetype sequenceLength(uchar lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

QString textOf8bit(const QByteArray& bytes)
{
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr))
        return QString::fromUtf8(bytes);
    char* text = g_mime_utils_decode_8bit(nullptr, bytes.constData(), size_t(bytes.size()));
    const QString value = QString::fromUtf8(text ? text : "");
    g_free(text);
    return value;
}

struct EncodedWord
{
    QByteArray charset;
    QByteArray bytes;
    bool base64 = false;
    bool padded = false; // base64 with padding
    qsizetype end = -1;  // after the closing "?="; -1 when the text at the position is no encoded word
};

// The encoded word "=?charset?B|Q?payload?=" at the position: its charset (lower case, without an RFC 2231
// language) and its payload decoded on its own, so that the padding of one word never ends the next.
EncodedWord encodedWordAt(const QByteArray& text, qsizetype at)
{
    EncodedWord word;
    const qsizetype charsetEnd = text.indexOf('?', at + 2);
    if (charsetEnd < 0 || charsetEnd == at + 2 || charsetEnd + 2 >= text.size() || text.at(charsetEnd + 2) != '?')
        return word;
    const char method = char(text.at(charsetEnd + 1) | 0x20);
    if (method != 'b' && method != 'q')
        return word;
    const qsizetype payloadEnd = text.indexOf('?', charsetEnd + 3);
    if (payloadEnd < 0 || payloadEnd + 1 >= text.size() || text.at(payloadEnd + 1) != '=')
        return word;
    for (qsizetype i = at + 2; i < payloadEnd; ++i)
        if (isBlank(text.at(i)))
            return word;
    word.charset = text.mid(at + 2, charsetEnd - at - 2).toLower();
    if (const qsizetype star = word.charset.indexOf('*'); star >= 0)
        word.charset.truncate(star);
    const QByteArray payload = text.mid(charsetEnd + 3, payloadEnd - charsetEnd - 3);
    if (method == 'b') {
        word.bytes = QByteArray::fromBase64(payload);
        word.base64 = true;
        word.padded = payload.endsWith('=');
    } else {
        word.bytes.reserve(payload.size());
        for (qsizetype i = 0; i < payload.size(); ++i) {
            const char c = payload.at(i);
            if (c == '=' && i + 2 < payload.size() && isxdigit(uchar(payload.at(i + 1))) &&
                isxdigit(uchar(payload.at(i + 2)))) {
                word.bytes += char(QByteArray::fromHex(payload.mid(i + 1, 2)).at(0));
                i += 2;
            } else {
                word.bytes += c == '_' ? ' ' : c;
            }
        }
    }
    word.end = payloadEnd + 2;
    return word;
}

// A stretch of a header value: plain text, or a run of neighbouring encoded words of one charset with the
// blanks between them, which are no text.
struct Segment
{
    qsizetype begin = 0;
    qsizetype end = 0;
    bool encoded = false;
    QByteArray charset;
    // The plain text, or the bytes of the words, each word decoded on its own: the bytes of a character split
    // between two words are read together.
    QByteArray bytes;
    // GMime 3.2 reads the bytes of neighbouring base64 words together and stops at the padding of one that is
    // not the last: it would read this run cut.
    bool cut = false;
};

// Encoded words are found wherever they stand, as GMime finds them.
QList<Segment> segments(const QByteArray& text)
{
    QList<Segment> parts;
    qsizetype plain = 0;
    bool afterPadded = false;
    for (qsizetype at = text.indexOf("=?"); at >= 0; at = text.indexOf("=?", at + 1)) {
        const EncodedWord word = encodedWordAt(text, at);
        if (word.end < 0)
            continue;
        const bool onlyBlanks = std::all_of(text.begin() + plain, text.begin() + at, isBlank);
        const bool afterWord = !parts.isEmpty() && parts.last().encoded && parts.last().end == plain;
        if (afterWord && onlyBlanks && parts.last().charset == word.charset) {
            Segment& run = parts.last();
            run.bytes += word.bytes;
            run.cut = run.cut || (afterPadded && word.base64);
            run.end = word.end;
        } else {
            if (at > plain && !(afterWord && onlyBlanks))
                parts.append({plain, at, false, {}, text.mid(plain, at - plain), false});
            parts.append({at, word.end, true, word.charset, word.bytes, false});
        }
        afterPadded = word.padded;
        plain = word.end;
        at = word.end - 1;
    }
    if (plain < text.size())
        parts.append({plain, text.size(), false, {}, text.mid(plain), false});
    return parts;
}

// The text as quoted-printable encoded words of its UTF-8 bytes, each word of at most 75 characters holding
// whole characters. Such words carry no padding, and they stand as words of a display name too.
QByteArray encodedWords(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    constexpr qsizetype payloadSize = 75 - 12; // "=?utf-8?q?" and "?="
    QByteArray out;
    QByteArray word;
    const auto close = [&] {
        if (!out.isEmpty())
            out += ' ';
        out += "=?utf-8?q?" + word + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = std::min(sequenceLength(uchar(bytes.at(i))), bytes.size() - i);
        QByteArray encoded;
        for (qsizetype k = i; k < i + length; ++k) {
            const uchar c = uchar(bytes.at(k));
            if (c == ' ') {
                encoded += '_';
            } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                       c == '*' || c == '+' || c == '-' || c == '/') {
                encoded += char(c);
            } else {
                encoded += '=';
                encoded += hex[c >> 4];
                encoded += hex[c & 15];
            }
        }
        if (word.size() + encoded.size() > payloadSize)
            close();
        word += encoded;
        i += length;
    }
    if (!word.isEmpty() || out.isEmpty())
        close();
    return out;
}

} // namespace

void Init()
{
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(done);
}

QByteArray Encode(const QString& text)
{
    if (isPlain(text))
        return text.toLatin1();
    // Quoted-printable words: GMime 3.2's reader stops at the padding of a base64 word that is not the last.
    return encodedWords(utf8Of(text));
}

QString ToUnicode(const QByteArray& bytes, const QByteArray& charset)
{
    Init();
    const QByteArray name = charset.toLower();
    QString text;
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
        text = QString::fromUtf8(bytes);
    } else if (name == "iso-8859-1" || name == "latin1") {
        text = QString::fromLatin1(bytes);
    } else {
        gsize written = 0;
        GError* error = nullptr;
        gchar* converted = g_convert(bytes.constData(),
                                     bytes.size(),
                                     "UTF-8",
                                     g_mime_charset_iconv_name(charset.constData()),
                                     nullptr,
                                     &written,
                                     &error);
        if (converted) {
            text = QString::fromUtf8(converted, qsizetype(written));
            g_free(converted);
        } else {
            g_clear_error(&error);
            text = textOf8bit(QByteArray(bytes).replace('\0', "\xEF\xBF\xBD"));
        }
    }
    return text.replace(QChar(0), QChar(0xFFFD));
}

QString Decode(const QByteArray& raw)
{
    Init();
    QByteArray text;
    text.reserve(raw.size());
    for (const char c : raw) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '\0')
            text += "\xEF\xBF\xBD";
        else
            text += c;
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    text = text.mid(begin, end - begin);

    QString value;
    for (const Segment& part : segments(text))
        value += part.encoded ? ToUnicode(part.bytes, part.charset) : textOf8bit(part.bytes);
    return value;
}

QByteArray WholeWords(const QByteArray& raw)
{
    const QList<Segment> parts = segments(raw);
    if (std::none_of(parts.begin(), parts.end(), [](const Segment& part) { return part.cut; }))
        return raw;
    QByteArray out;
    qsizetype at = 0;
    for (const Segment& part : parts) {
        if (!part.cut)
            continue;
        out += raw.mid(at, part.begin - at);
        out += encodedWords(ToUnicode(part.bytes, part.charset).toUtf8());
        at = part.end;
    }
    return out + raw.mid(at);
}

QByteArray WithEncodedParameter(const QByteArray& value, const QByteArray& name, const QString& text)
{
    // attr-char of RFC 2231 stays as it is; everything else, line breaks first, is percent-encoded.
    const QByteArray encoded = utf8Of(text).toPercentEncoding("!#$&+^`|~");
    QByteArray out = ' ' + value;
    constexpr qsizetype pieceSize = 60;
    const bool single = encoded.size() <= pieceSize;
    qsizetype start = 0;
    for (int n = 0; start < encoded.size() || n == 0; ++n) {
        qsizetype end = std::min(start + pieceSize, encoded.size());
        // A "%XX" stays in one piece.
        if (end < encoded.size() && encoded.at(end - 1) == '%')
            end -= 1;
        else if (end < encoded.size() && end >= 2 && encoded.at(end - 2) == '%')
            end -= 2;
        out += ";\n\t" + name + (single ? QByteArray("*") : '*' + QByteArray::number(n) + '*') + '=';
        if (n == 0)
            out += "utf-8''";
        out += encoded.mid(start, end - start);
        start = end;
    }
    return out + '\n';
}

QByteArray WithoutNul(const QByteArray& message)
{
    if (!message.contains('\0'))
        return message;
    QByteArray out;
    out.reserve(message.size() + 16);
    bool header = true;
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        end = end < 0 ? message.size() : end + 1;
        const QByteArray line = message.mid(start, end - start);
        if (line.startsWith("--"))
            header = true;
        else if (line == "\n" || line == "\r\n")
            header = false;
        if (header)
            out += QByteArray(line).replace(QByteArray(1, '\0'), "\xEF\xBF\xBD");
        else
            out += line;
        start = end;
    }
    return out;
}

QString Refusal(const QByteArray& message)
{
    Init();
    // The header blocks are found as the parser finds them: the message's own at the start, a part's after
    // a delimiter line of a boundary that a multipart header named, and an attached message's right after
    // the header block of its part.
    QSet<QByteArray> boundaries;
    int fields = 0;
    bool header = true;
    QByteArray contentType;
    bool inContentType = false;
    const auto endOfField = [&] {
        if (!inContentType)
            return;
        inContentType = false;
        GMimeContentType* type = g_mime_content_type_parse(nullptr, contentType.constData());
        if (!type)
            return;
        if (g_mime_content_type_is_type(type, "multipart", "*")) {
            if (const char* boundary = g_mime_content_type_get_parameter(type, "boundary"))
                boundaries.insert(boundary);
        }
        g_object_unref(type);
    };
    bool messageFollows = false;
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        end = end < 0 ? message.size() : end;
        QByteArrayView line(message.constData() + start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (header) {
            if (line.isEmpty()) {
                endOfField();
                header = messageFollows;
                messageFollows = false;
                continue;
            }
            if (isBlank(line.front())) {
                if (inContentType)
                    contentType += line;
                continue;
            }
            endOfField();
            if (++fields > MaxHeaderFields)
                return QStringLiteral("mehr als %1 Kopfzeilen").arg(QLocale(QLocale::German).toString(MaxHeaderFields));
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare("content-type", Qt::CaseInsensitive) == 0) {
                inContentType = true;
                contentType = line.sliced(colon + 1).toByteArray();
                const QByteArray type = contentType.trimmed().toLower();
                messageFollows = type.startsWith("message/rfc822") || type.startsWith("message/news") ||
                                 type.startsWith("message/global");
            }
            continue;
        }
        if (boundaries.isEmpty() || !line.startsWith("--"))
            continue;
        QByteArrayView delimiter = line.sliced(2);
        while (!delimiter.isEmpty() && isBlank(delimiter.back()))
            delimiter.chop(1);
        if (boundaries.contains(delimiter.toByteArray()))
            header = true;
    }
    return {};
}

} // namespace MimeText
