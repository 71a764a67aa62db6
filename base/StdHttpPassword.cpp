#include "base/StdHttp.h"

#include "base/StdModulText.h"

namespace StdHttp {

namespace {

// The scramble constants. Stored passwords depend on them: never change them.
// The key byte travels in every block; a password with characters outside Windows-1252 is scrambled as
// UTF-8 and marked by the second key byte, so the reader knows how to turn the bytes back into text.
constexpr uchar KeyByte = 0xA7;
constexpr uchar KeyByteUtf8 = 0xA6;
constexpr uchar MixByte = 0x5C;

bool isHexText(const QString& hex)
{
    if (hex.size() % 2 != 0)
        return false;
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QString WriteLength16(qint32 number)
{
    QString text;
    text += StdModul::AnsiChar((number / 256) & 0xFF);
    text += StdModul::AnsiChar((number % 256) & 0xFF);
    return text;
}

int ReadLength16(const QString& twoCharacters)
{
    if (twoCharacters.size() < 2)
        return 0;
    return StdModul::AnsiCode(twoCharacters.at(0)) * 256 + StdModul::AnsiCode(twoCharacters.at(1));
}

QString ScrambleBytes(const QString& password)
{
    if (password.isEmpty())
        return QString();
    const bool ansi = StdModul::AllAnsi(password);
    const QByteArray plain = ansi ? StdModul::ToAnsiBytes(password) : password.toUtf8();
    const uchar key = ansi ? KeyByte : KeyByteUtf8;
    const qsizetype n = plain.size();

    QByteArray block;
    block.reserve(n + 3);
    block += static_cast<char>(((n + 1) >> 8) & 0xFF);
    block += static_cast<char>((n + 1) & 0xFF);
    block += static_cast<char>(key);
    uchar previous = static_cast<uchar>(plain.at(0)) ^ (key | MixByte);
    block += static_cast<char>(previous);
    for (qsizetype i = 1; i < n; ++i) {
        previous = previous ^ static_cast<uchar>(plain.at(i)) ^ key;
        block += static_cast<char>(previous);
    }
    return QString::fromLatin1(block.toHex());
}

QString UnscrambleBytes(const QString& hex)
{
    if (!isHexText(hex))
        return QString();
    QByteArray block = QByteArray::fromHex(hex.toLatin1());
    if (block.size() <= 3)
        return QString();
    const int length = static_cast<uchar>(block.at(0)) * 256 + static_cast<uchar>(block.at(1));
    if (block.size() != length + 2)
        return QString();
    const uchar key = static_cast<uchar>(block.at(2));
    QByteArray data = block.mid(3);
    for (qsizetype i = data.size() - 1; i >= 1; --i)
        data[i] = static_cast<char>(static_cast<uchar>(data.at(i - 1)) ^ static_cast<uchar>(data.at(i)) ^ key);
    data[0] = static_cast<char>(static_cast<uchar>(data.at(0)) ^ (key | MixByte));
    return key == KeyByteUtf8 ? QString::fromUtf8(data) : StdModul::FromAnsiBytes(data);
}

QString ScramblePassword(const QString& password)
{
    return QStringLiteral("%A") + ScrambleBytes(StdModul::TrimBlanks(password)) + u'%';
}

QString UnscramblePassword(const QString& stored)
{
    if (!stored.startsWith(QStringLiteral("%A")))
        return StdModul::UnescapeText(StdModul::TrimBlanks(stored));
    QString rest = stored.mid(2);
    return UnscrambleBytes(StdModul::TextBefore(rest, QStringLiteral("%")));
}

QString ScrambleProxy(const QString& proxy)
{
    // The credentials are cut as the HTTP client reads a proxy text: up to the first unescaped "@", the
    // user up to the first unescaped ":" in them.
    const qint32 at = StdModul::FindUnescaped(proxy, QStringLiteral("@"));
    if (at <= 0)
        return proxy;
    QString credentials = proxy.left(at - 1);
    const QString user = StdModul::GetEscapedToken(credentials, QStringLiteral(":"));
    const auto stored = [](const QString& text) {
        return text.startsWith(QStringLiteral("%A")) ? text : ScramblePassword(UnscramblePassword(text));
    };
    return stored(user) + u':' + stored(credentials) + u'@' + proxy.mid(at);
}

} // namespace StdHttp
