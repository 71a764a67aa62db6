#include "platform/mailstore/MimeText.h"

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
    // Encoded words of at most 45 bytes (75 characters written), each holding whole characters. A NUL would
    // end the decoded text: it is written as U+FFFD, as a NUL of a header is read.
    const QByteArray bytes = QString(text).replace(QChar(0), QChar(0xFFFD)).toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(start + 45, bytes.size());
        while (end < bytes.size() && end > start + 1 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += ' ';
        out += "=?utf-8?b?" + bytes.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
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
    while (begin < end && (text.at(begin) == ' ' || text.at(begin) == '\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t'))
        --end;
    text = text.mid(begin, end - begin);
    char* decoded = g_mime_utils_header_decode_text(nullptr, text.constData());
    const QString value = QString::fromUtf8(decoded ? decoded : "");
    g_free(decoded);
    return value;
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

} // namespace MimeText
