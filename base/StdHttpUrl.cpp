#include "base/StdHttp.h"
#include "base/StdModulText.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace StdHttp {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "{...}" at the front of the host part: the options, and the host part after them.
void takeOptions(QString& hostPart, QString& options)
{
    const qsizetype close = hostPart.indexOf(u'}');
    if (close < 0) {
        options = hostPart.mid(1);
        hostPart.clear();
    } else {
        options = hostPart.mid(1, close - 1);
        hostPart = hostPart.mid(close + 1);
    }
}

// Replaces every "=%A...%" value of an option list by its plain text.
QString unscrambleOptions(const QString& options)
{
    QString result = options;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = result.indexOf(QStringLiteral("=%A"), from);
        if (start < 0)
            break;
        const qsizetype close = result.indexOf(u'%', start + 3);
        if (close < 0)
            break;
        const QString plain = UnscramblePassword(result.mid(start + 1, close - start));
        result.replace(start + 1, close - start, plain);
        from = start + 1 + plain.size();
    }
    return result;
}

// The scheme (text before "://") and what follows "://"; false without "://".
bool splitScheme(const QString& location, QString& scheme, QString& rest)
{
    const qsizetype p = location.indexOf(QStringLiteral("://"));
    if (p < 0)
        return false;
    scheme = location.left(p);
    rest = location.mid(p + 3);
    return true;
}

bool isHttpScheme(const QString& scheme)
{
    const QString lower = scheme.toLower();
    return lower == QStringLiteral("http") || lower == QStringLiteral("https");
}

// One escaped byte of a run of "%XX" escapes, and whether it may be part of a character's UTF-8 bytes: an
// escape written with lower-case hex letters always stands for one code-page character.
struct EscapedByte
{
    uchar value;
    bool mayJoin;
};

// The character(s) without a code-page code whose UTF-8 bytes begin at bytes[at] (a lone surrogate in its
// three-byte form included), with the count of bytes they take; 0 when there is none.
qsizetype multiByteAt(const QList<EscapedByte>& bytes, qsizetype at, QString& decoded)
{
    const uchar lead = bytes.at(at).value;
    qsizetype n = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4;
    if (n == 0 || at + n > bytes.size())
        return 0;
    QByteArray sequence;
    for (qsizetype k = at; k < at + n; ++k) {
        if (!bytes.at(k).mayJoin)
            return 0;
        sequence += static_cast<char>(bytes.at(k).value);
    }
    const uchar second = static_cast<uchar>(sequence.at(1));
    const uchar third = static_cast<uchar>(sequence.at(2 % n));
    if (n == 3 && lead == 0xED && second >= 0xA0 && second <= 0xBF && third >= 0x80 && third <= 0xBF) {
        decoded = QChar(char16_t(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F)));
        return n;
    }
    // U+FEFF is a character here, not a byte-order mark to be dropped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    decoded = decoder.decode(sequence);
    if (decoder.hasError() || decoded.isEmpty() || StdModul::HasAnsiCode(decoded.at(0)))
        return 0;
    return n;
}

// Turns the bytes of a run of "%XX" escapes into text: code-page characters, except that the UTF-8 bytes of a
// character without a code-page code become that character.
void appendEscapedBytes(QString& result, const QList<EscapedByte>& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        QString decoded;
        const qsizetype n = multiByteAt(bytes, i, decoded);
        if (n > 0) {
            result += decoded;
            i += n;
            continue;
        }
        result += StdModul::AnsiChar(bytes.at(i).value);
        ++i;
    }
}

QString escape(uchar value, bool lower)
{
    const QString hex = StdModul::HexPadded(static_cast<qint16>(value), 2);
    return u'%' + (lower ? hex.toLower() : hex);
}

} // namespace

qint32 DefaultPort(const QString& scheme)
{
    if (scheme == QStringLiteral("http"))
        return 80;
    if (scheme == QStringLiteral("https"))
        return 443;
    if (scheme == QStringLiteral("ftp"))
        return 21;
    if (scheme == QStringLiteral("quesmar"))
        return 7000;
    return 80;
}

void ParseUrl(const QString& location,
              QString& scheme,
              QString& host,
              qint32& port,
              QString& options,
              QString& user,
              QString& password,
              QString& proxy,
              QString& path,
              bool wantDefaultPort)
{
    QString rest = location;
    rest.replace(u'\\', u'/');
    options.clear();
    user.clear();
    password.clear();
    proxy.clear();

    const qsizetype p = rest.indexOf(QStringLiteral("://"));
    if (p < 0) {
        scheme = rest;
        rest.clear();
    } else {
        scheme = rest.left(p);
        rest = rest.mid(p + 3);
    }

    QString hostPart = StdModul::GetToken(rest, QStringLiteral("/"));
    if (hostPart.startsWith(u'{'))
        takeOptions(hostPart, options);
    const qsizetype bang = hostPart.indexOf(u'!');
    if (bang >= 0) {
        proxy = hostPart.left(bang);
        hostPart = hostPart.mid(bang + 1);
    }
    if (hostPart.startsWith(u'{'))
        takeOptions(hostPart, options);
    options = unscrambleOptions(options);

    const qsizetype at = hostPart.indexOf(u'@');
    if (at >= 0) {
        QString credentials = hostPart.left(at);
        hostPart = hostPart.mid(at + 1);
        const QString rawUser = StdModul::GetToken(credentials, QStringLiteral(":"));
        user = UnscramblePassword(rawUser);
        password = UnscramblePassword(credentials);
        RememberSecret(password);
    }

    port = wantDefaultPort ? DefaultPort(scheme) : 0;
    const qsizetype colon = hostPart.indexOf(u':');
    if (colon >= 0) {
        host = hostPart.left(colon);
        qint64 value = 0;
        for (qsizetype i = colon + 1; i < hostPart.size() && hostPart.at(i) >= u'0' && hostPart.at(i) <= u'9'; ++i) {
            value = value * 10 + (hostPart.at(i).unicode() - u'0');
            if (value > std::numeric_limits<qint32>::max()) {
                value = 0; // no port of any use
                break;
            }
        }
        port = static_cast<qint32>(value);
    } else {
        host = hostPart;
    }
    path = u'/' + rest;
}

bool IsWebUrl(const QString& location)
{
    QString scheme;
    QString rest;
    if (!splitScheme(location, scheme, rest))
        return false;
    if (isHttpScheme(scheme))
        return true;
    return scheme.toLower() == QStringLiteral("ftp") && StdModul::TextBefore(rest, QStringLiteral("/")).contains(u'!');
}

bool IsFtpUrl(const QString& location)
{
    return location.left(6).toLower() == QStringLiteral("ftp://");
}

QString SplitUrlQuery(QString& location)
{
    QString scheme;
    QString rest;
    if (!splitScheme(location, scheme, rest)) {
        const QString whole = location;
        location.clear();
        return whole;
    }
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) {
        location.clear();
        return scheme + QStringLiteral("://") + rest;
    }
    const QString host = rest.left(slash);
    QString r = rest.mid(slash + 1);
    const QString beforeQuery = StdModul::GetToken(r, QStringLiteral("?"));
    location = r;
    return scheme + QStringLiteral("://") + host + u'/' + beforeQuery;
}

bool HasUrlQuery(const QString& location)
{
    QString scheme;
    QString rest;
    if (!splitScheme(location, scheme, rest))
        return false;
    const qsizetype slash = rest.indexOf(u'/');
    return slash >= 0 && rest.indexOf(u'?', slash + 1) >= 0;
}

bool IsHttpQueryUrl(const QString& location)
{
    QString scheme;
    QString rest;
    if (!splitScheme(location, scheme, rest) || !isHttpScheme(scheme))
        return false;
    const qsizetype slash = rest.indexOf(u'/');
    return slash >= 0 && rest.indexOf(u'?', slash) >= 0;
}

bool IsQueryStub(const QString& text)
{
    return text.endsWith(u'?') && !text.contains(QStringLiteral("://"));
}

QString ResolveUrl(const QString& link, const QString& baseUrl)
{
    if (link.isEmpty())
        return QString();
    if (baseUrl.isEmpty())
        return link;
    static const QStringList absoluteSchemes = {QStringLiteral("https"),
                                                QStringLiteral("http"),
                                                QStringLiteral("ftp"),
                                                QStringLiteral("mailto"),
                                                QStringLiteral("javascript")};
    if (absoluteSchemes.contains(StdModul::TextBefore(link, QStringLiteral(":")).toLower()))
        return link;

    QString baseRest = baseUrl;
    const QString scheme = StdModul::GetToken(baseRest, QStringLiteral("://"));
    const QString host = StdModul::GetToken(baseRest, QStringLiteral("/"));
    QString result;
    if (link.startsWith(QStringLiteral("//"))) {
        result = scheme.toLower() + u':' + link;
    } else if (link.startsWith(u'/')) {
        result = scheme + QStringLiteral("://") + host + link;
    } else {
        const qsizetype lastSlash = baseRest.lastIndexOf(u'/');
        const QString folders = lastSlash < 0 ? QString() : baseRest.left(lastSlash + 1);
        result = scheme + QStringLiteral("://") + host + u'/' + folders + link;
    }

    for (qsizetype up = result.indexOf(QStringLiteral("/../")); up >= 0; up = result.indexOf(QStringLiteral("/../"))) {
        const qsizetype before = up > 0 ? result.lastIndexOf(u'/', up - 1) : -1;
        result = result.left(before + 1) + result.mid(up + 4);
    }
    return result;
}

void ParseAttribute(QString& tagText, QString& name, QString& value)
{
    const qsizetype blank = tagText.indexOf(u' ');
    const qsizetype equals = tagText.indexOf(u'=');
    QString valueText;
    if (blank < 0 || (equals >= 0 && equals < blank)) {
        name = StdModul::GetToken(tagText, QStringLiteral("="));
        valueText = tagText;
    } else {
        name = tagText.left(blank);
        tagText = StdModul::TrimWhite(tagText.mid(blank + 1));
        if (!tagText.startsWith(u'=')) {
            value.clear();
            return;
        }
        valueText = tagText.mid(1);
    }
    valueText = StdModul::TrimWhite(valueText);
    value = StdModul::TrimWhite(StdModul::GetQuotedToken(valueText));
    tagText = StdModul::TrimWhite(valueText);
}

QString GetHtmlAttribute(const QString& tagText, const QString& attributeName)
{
    QString rest = StdModul::TrimValue(tagText);
    const QString wanted = attributeName.toLower();
    while (!rest.isEmpty()) {
        QString name;
        QString value;
        ParseAttribute(rest, name, value);
        if (name.toLower() == wanted)
            return value;
    }
    return QString();
}

QStringList ListHtmlLinks(const QString& html, const QString& baseUrl)
{
    QStringList links;
    qsizetype pos = 0;
    const qsizetype n = html.size();
    while (pos < n) {
        const qsizetype open = html.indexOf(u'<', pos);
        if (open < 0)
            break;
        pos = open + 1;
        if (QStringView(html).mid(pos).startsWith(u"!--")) {
            const qsizetype end = html.indexOf(QStringLiteral("-->"), pos);
            pos = end < 0 ? n : end + 3;
            continue;
        }
        const qsizetype close = html.indexOf(u'>', pos);
        QString tag = html.mid(pos, (close < 0 ? n : close) - pos);
        pos = close < 0 ? n : close + 1;

        const QString tagName = StdModul::GetWord(tag).toUpper();
        QString attribute;
        if (tagName == QStringLiteral("IMG") || tagName == QStringLiteral("SCRIPT"))
            attribute = QStringLiteral("src");
        else if (tagName == QStringLiteral("LINK"))
            attribute = QStringLiteral("href");
        else if (tagName == QStringLiteral("BODY"))
            attribute = QStringLiteral("background");
        else if (tagName == QStringLiteral("INPUT") &&
                 GetHtmlAttribute(tag, QStringLiteral("type")).toLower() == QStringLiteral("image"))
            attribute = QStringLiteral("src");
        if (attribute.isEmpty())
            continue;

        const QString link = ResolveUrl(GetHtmlAttribute(tag, attribute), baseUrl);
        if (link.isEmpty() || link.left(11).toLower() == QStringLiteral("javascript:") ||
            link.left(7).toLower() == QStringLiteral("mailto:"))
            continue;
        if (!links.contains(link))
            links.append(link);
    }
    return links;
}

QString UrlEncode(const QString& text)
{
    static const QString special = QStringLiteral("+%/:&=#\\*?<>|\"");
    // Each character as it stands (an empty list) or as its escaped bytes: its code-page code, or the UTF-8
    // bytes of a character without one (a lone surrogate in its three-byte form, so it is never lost).
    QList<QList<EscapedByte>> escaped;
    QList<qsizetype> literal;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QList<EscapedByte> bytes;
        if (!StdModul::HasAnsiCode(c)) {
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            QByteArray utf8;
            if (c.isSurrogate() && !pair) {
                utf8.append(char(0xED));
                utf8.append(char(0xA0 | ((c.unicode() >> 6) & 0x1F)));
                utf8.append(char(0x80 | (c.unicode() & 0x3F)));
            } else {
                utf8 = text.mid(i, pair ? 2 : 1).toUtf8();
            }
            for (const char b : std::as_const(utf8))
                bytes.append({static_cast<uchar>(b), true});
            escaped.append(bytes);
            literal.append(i);
            i += pair ? 1 : 0;
            continue;
        }
        const int code = StdModul::AnsiCode(c);
        if (special.contains(c) || code > 122 || code <= 32)
            bytes.append({static_cast<uchar>(code), false});
        escaped.append(bytes);
        literal.append(i);
    }

    QString result;
    result.reserve(text.size() * 3 / 2);
    for (qsizetype k = 0; k < escaped.size(); ++k) {
        const QList<EscapedByte>& bytes = escaped.at(k);
        if (bytes.isEmpty()) {
            result += text.at(literal.at(k));
            continue;
        }
        if (bytes.size() > 1 || bytes.first().mayJoin) {
            for (const EscapedByte& b : bytes)
                result += escape(b.value, false);
            continue;
        }
        // A code-page character whose code and the escapes after it would read back as the UTF-8 bytes of
        // another character is written in lower-case hex, which the decoder never joins.
        QList<EscapedByte> run{{bytes.first().value, true}};
        for (qsizetype next = k + 1; next < escaped.size() && !escaped.at(next).isEmpty() && run.size() < 4; ++next) {
            for (const EscapedByte& b : escaped.at(next))
                run.append({b.value, true});
        }
        QString decoded;
        result += escape(bytes.first().value, multiByteAt(run, 0, decoded) > 0);
    }
    return result;
}

QString UrlDecode(const QString& input)
{
    QString text = input;
    text.replace(u'+', u' ');
    QString result;
    result.reserve(text.size());
    QList<EscapedByte> pending; // bytes of consecutive escapes
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'%') {
            if (!pending.isEmpty()) {
                appendEscapedBytes(result, pending);
                pending.clear();
            }
            result += text.at(i);
            ++i;
            continue;
        }
        int value = 0;
        bool lower = false;
        qsizetype k = i + 1;
        for (; k < qMin(i + 3, text.size()) && hexDigit(text.at(k)) >= 0; ++k) {
            value = value * 16 + hexDigit(text.at(k));
            lower = lower || (text.at(k) >= u'a' && text.at(k) <= u'f');
        }
        pending.append({static_cast<uchar>(value), !lower});
        i = qMin(i + 3, text.size());
    }
    if (!pending.isEmpty())
        appendEscapedBytes(result, pending);
    return result;
}

QString HexPadded(qint16 number, int width)
{
    return StdModul::HexPadded(number, width);
}

namespace {

bool isPathSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// The option values of a "{...}" block masked; the braces and names stay.
QString maskOptionBlock(const QString& block, const QString& mask)
{
    QString out;
    bool inValue = false;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block.at(i);
        if (inValue && (c == u',' || c == u';' || c == u'&' || (c == u'}' && i == block.size() - 1)))
            inValue = false;
        if (inValue)
            continue;
        out += c;
        if (c == u'=' && i > 0) {
            inValue = true;
            out += mask;
        }
    }
    return out;
}

// "user:password@rest" with the password masked: from the first ":" to the last "@" before the next path
// separator, which covers what the parser reads as the password (up to the first "@") and a password that
// holds "@" itself; when no "@" comes before that separator, the password holds it, and ends at the next "@".
QString maskLogin(const QString& part, const QString& mask)
{
    const qsizetype colon = part.indexOf(u':');
    if (colon < 0)
        return part;
    qsizetype separator = colon + 1;
    while (separator < part.size() && !isPathSeparator(part.at(separator)))
        ++separator;
    qsizetype at = part.lastIndexOf(u'@', separator - 1);
    if (at <= colon)
        at = part.indexOf(u'@', colon);
    if (at < 0)
        return part;
    return part.left(colon + 1) + mask + part.mid(at);
}

// Masks one host part (the text between "://" and the path), cut as ParseUrl cuts it: options in braces
// at its head, a proxy part up to the first "!", options again, then the credentials. Every password the
// parser reads there is masked, also one that holds "{", "}" or "@", and the option values.
QString maskHostPart(const QString& hostPart, const QString& mask)
{
    QString rest = hostPart;
    QString out;
    const auto takeOptions = [&] {
        if (!rest.startsWith(u'{'))
            return;
        const qsizetype close = rest.indexOf(u'}');
        const QString block = close < 0 ? rest : rest.left(close + 1);
        out += maskOptionBlock(block, mask);
        rest = rest.mid(block.size());
    };
    takeOptions();
    const qsizetype bang = rest.indexOf(u'!');
    if (bang >= 0) {
        const QString proxy = rest.left(bang);
        rest = rest.mid(bang + 1);
        const qsizetype at = rest.lastIndexOf(u'@');
        // "user:pa!ss@host": the "!" was part of a password, not the end of a proxy part.
        if (!proxy.contains(u'@') && proxy.contains(u':') && at >= 0 && !rest.left(at).contains(u':')) {
            out += proxy.left(proxy.indexOf(u':') + 1) + mask + rest.mid(at);
            return out;
        }
        out += maskLogin(proxy, mask) + u'!';
    }
    takeOptions();
    return out + maskLogin(rest, mask);
}

} // namespace

namespace {

// The stored form of one password as ParseUrl reads it back; what needs no scrambling stays.
QString storedPassword(const QString& password)
{
    if (password.isEmpty() || password == QStringLiteral("?") || password.startsWith(QStringLiteral("%A")))
        return password;
    const QString plain = UnscramblePassword(password);
    return plain.isEmpty() ? password : ScramblePassword(plain);
}

// "user:password" with the password stored.
QString storedCredentials(const QString& credentials)
{
    const qsizetype colon = credentials.indexOf(u':');
    if (colon < 0)
        return credentials;
    return credentials.left(colon + 1) + storedPassword(credentials.mid(colon + 1));
}

// The options between braces with every value of a name holding "pass" stored.
QString storedOptions(const QString& options)
{
    static const QRegularExpression entry(QStringLiteral("([^=;,&]*)=([^;,&]*)"));
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = entry.globalMatch(options); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += options.mid(from, m.capturedStart(2) - from);
        const QString value = m.captured(2);
        out += m.captured(1).contains(QStringLiteral("pass"), Qt::CaseInsensitive) ? storedPassword(value) : value;
        from = m.capturedEnd(2);
    }
    return out + options.mid(from);
}

// A leading "{...}" of the text, and the rest.
QString storedLeadingOptions(QString& rest)
{
    if (!rest.startsWith(u'{'))
        return QString();
    const qsizetype close = rest.indexOf(u'}');
    if (close < 0) {
        const QString all = u'{' + storedOptions(rest.mid(1));
        rest.clear();
        return all;
    }
    const QString part = u'{' + storedOptions(rest.mid(1, close - 1)) + u'}';
    rest = rest.mid(close + 1);
    return part;
}

} // namespace

// The host part is cut as ParseUrl cuts it: options, a proxy part up to the first "!", options again,
// credentials up to the first "@".
QString ScrambleLocation(const QString& location)
{
    const qsizetype scheme = location.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return location;
    const qsizetype hostStart = scheme + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < location.size() && !isPathSeparator(location.at(hostEnd)))
        ++hostEnd;
    QString rest = location.mid(hostStart, hostEnd - hostStart);
    QString out = location.left(hostStart);
    out += storedLeadingOptions(rest);
    const qsizetype bang = rest.indexOf(u'!');
    if (bang >= 0) {
        const QString proxy = rest.left(bang);
        const qsizetype at = proxy.indexOf(u'@');
        out += (at < 0 ? proxy : storedCredentials(proxy.left(at)) + proxy.mid(at)) + u'!';
        rest = rest.mid(bang + 1);
    }
    out += storedLeadingOptions(rest);
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        out += storedCredentials(rest.left(at));
        rest = rest.mid(at);
    }
    return out + rest + location.mid(hostEnd);
}

namespace {

QStringList& secrets()
{
    static QStringList known;
    return known;
}

} // namespace

QString MaskCredentials(const QString& text, const QString& mask)
{
    QString result;
    qsizetype start = 0;
    for (;;) {
        // A scheme ends in ":" and two separators; ParseUrl reads "\\" as "/" there too.
        qsizetype scheme = text.indexOf(u':', start);
        while (scheme >= 0 && !(scheme + 2 < text.size() && isPathSeparator(text.at(scheme + 1)) &&
                                isPathSeparator(text.at(scheme + 2))))
            scheme = text.indexOf(u':', scheme + 1);
        if (scheme < 0)
            return result + text.mid(start);
        const qsizetype hostStart = scheme + 3;
        qsizetype wordEnd = hostStart;
        while (wordEnd < text.size() && !text.at(wordEnd).isSpace())
            ++wordEnd;
        qsizetype hostEnd = hostStart;
        while (hostEnd < wordEnd && !isPathSeparator(text.at(hostEnd)))
            ++hostEnd;
        // A plain password holding "/" ends the host part early; the last "@" of the word still closes the
        // credentials, so nothing of them shows.
        const qsizetype lastAt = text.lastIndexOf(u'@', wordEnd - 1);
        if (lastAt >= hostEnd && lastAt < wordEnd) {
            hostEnd = lastAt;
            while (hostEnd < wordEnd && !isPathSeparator(text.at(hostEnd)))
                ++hostEnd;
        }
        // A plain password holding blanks runs past the end of the word: an "@" after a ":" and before the
        // next separator (on the same line) still closes the credentials.
        if (hostEnd == wordEnd && lastAt < hostStart) {
            qsizetype lineEnd = wordEnd;
            while (lineEnd < text.size() && !isPathSeparator(text.at(lineEnd)) && text.at(lineEnd) != u'\n' &&
                   text.at(lineEnd) != u'\r')
                ++lineEnd;
            const qsizetype at = text.lastIndexOf(u'@', lineEnd - 1);
            const qsizetype colon = text.indexOf(u':', hostStart);
            if (at >= wordEnd && colon >= 0 && colon < at) {
                hostEnd = at;
                while (hostEnd < text.size() && !isPathSeparator(text.at(hostEnd)) && !text.at(hostEnd).isSpace())
                    ++hostEnd;
            }
        }
        result += text.mid(start, hostStart - start) + maskHostPart(text.mid(hostStart, hostEnd - hostStart), mask);
        start = hostEnd;
    }
}

QString MaskSecrets(const QString& text)
{
    QString result = MaskCredentials(text);
    for (const QString& secret : std::as_const(secrets()))
        result.replace(secret, QStringLiteral("***"));
    return result;
}

void RememberSecret(const QString& secret)
{
    // Shorter ones would mask ordinary words; the locations that carry them are masked all the same.
    if (secret.size() < 4 || secrets().contains(secret))
        return;
    if (secrets().size() >= 64)
        secrets().removeFirst();
    secrets().append(secret);
}

} // namespace StdHttp
