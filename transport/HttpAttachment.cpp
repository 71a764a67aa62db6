/*
 * Measures and sends one part of a multipart body. length() adds up header, content and line ends
 * and remembers the size of a file; send() writes the same bytes in the same order and gives up
 * when the file's size is no longer the remembered one. Calling length() first therefore ties the
 * bytes sent to the length announced; without that call send() measures the file itself.
 */
#include "transport/HttpAttachment.h"

#include "base/StdLog.h"
#include "base/TextFile.h"
#include "transport/Socket.h"

#include <QFileInfo>
#include <QStringList>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");

void trace(const QString& text)
{
    if (StdLog::LogLevel() < 3)
        return;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line feed splits into a last empty piece, which would show up as an empty
    // log line.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        StdLog::WriteLog(line, 3);
    }
}

} // namespace

QString HttpAttachment::QuotedText(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("%22"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return quoted;
}

QByteArray HttpAttachment::headerBytes() const
{
    return TextFile::encode(header);
}

QByteArray HttpAttachment::valueBytes() const
{
    return TextFile::encode(value);
}

qint64 HttpAttachment::fileSize() const
{
    const QFileInfo info(filename);
    return info.isFile() ? info.size() : 0;
}

qint64 HttpAttachment::length() const
{
    qint64 content = 0;
    if (filename.isEmpty()) {
        content = valueBytes().size();
    } else {
        m_measured = fileSize();
        content = m_measured;
    }
    // The 4 are two CR LF pairs, the empty line after the header and the break after the content:
    // a header of 50 bytes and a value of 10 make 64.
    return headerBytes().size() + content + 4;
}

bool HttpAttachment::send(Socket& socket) const
{
    const QByteArray head = headerBytes() + CrLf;
    if (socket.SendData(head) != head.size())
        return false;
    bool complete = true;
    if (filename.isEmpty()) {
        const QByteArray content = valueBytes();
        complete = content.isEmpty() || socket.SendData(content) == content.size();
    } else {
        if (m_measured < 0)
            m_measured = fileSize();
        // A file that grew or shrank since it was measured would make the body disagree with its length.
        complete = fileSize() == m_measured && (m_measured == 0 || socket.SendFile(filename) == m_measured);
    }
    if (!complete)
        return false;
    if (socket.SendData(CrLf) != CrLf.size())
        return false;
    trace(header);
    if (filename.isEmpty())
        trace(value);
    else
        StdLog::WriteLog(QStringLiteral("<...") + QString::number(m_measured) + QStringLiteral(" Bytes...>"), 3);
    return true;
}
