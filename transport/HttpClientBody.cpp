// The body of a POST: form data as one text, the lines of a post file, and the parts of a
// multipart/form-data form.
#include "transport/HttpClient.h"

#include "base/StdHttp.h"
#include "base/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString UrlEncodeScheme = QStringLiteral("urlencode://");

QString disposition(const QString& name)
{
    return QStringLiteral("Content-Disposition: form-data; name=\"") + HttpAttachment::QuotedText(name) +
           QLatin1Char('"');
}

QString disposition(const QString& name, const QString& filename)
{
    return disposition(name) + QStringLiteral("; filename=\"") + HttpAttachment::QuotedText(filename) +
           QLatin1Char('"');
}

// The lines of a text file, each URL-encoded together with its CR LF; false when it cannot be read.
bool urlEncodedLines(const QString& file, QStringList& lines)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList text = TextFile::decode(f.readAll()).split(QLatin1Char('\n'));
    if (f.error() != QFileDevice::NoError)
        return false;
    if (text.last().isEmpty())
        text.removeLast();
    for (QString& line : text) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(StdHttp::UrlEncode(line + CrLf));
    }
    return true;
}

} // namespace

void HttpClient::ClearAttachments()
{
    AttachmentParts.clear();
}

void HttpClient::AddAttachment(const QString& name, const QString& value)
{
    HttpAttachment part;
    part.header = disposition(name) + CrLf;
    part.value = value;
    AttachmentParts.append(part);
}

void HttpClient::AddFileAttachment(const QString& name, const QString& filename, const QString& file)
{
    HttpAttachment part;
    part.header = disposition(name, filename) + CrLf + QStringLiteral("Content-Type: application/x-msdownload") + CrLf;
    part.filename = file;
    AttachmentParts.append(part);
}

void HttpClient::AddFileDataAttachment(const QString& name, const QString& filename, const QString& data)
{
    HttpAttachment part;
    part.header = disposition(name, filename) + CrLf + QStringLiteral("Content-Transfer-Encoding: binary") + CrLf +
                  QStringLiteral("Content-Type: application/octet-stream") + CrLf;
    part.value = data;
    AttachmentParts.append(part);
}

// "------" and 16 decimal digits. Drawn from the system's random source, so no content sent in a part
// can be made to hold the boundary on purpose.
QString HttpClient::NewBoundary()
{
    QString boundary = QStringLiteral("------");
    for (int i = 0; i < 16; ++i)
        boundary += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return boundary;
}

void HttpClient::SendBody(const QString& PostData, const QString& PostFile)
{
    const QString boundary = NewBoundary();
    const bool multipart = !AttachmentParts.isEmpty();

    qint64 length = PostData.size();
    for (const HttpAttachment& part : std::as_const(AttachmentParts))
        length += boundary.size() + 4 + part.length();
    if (multipart)
        length += boundary.size() + 6;

    // A post file is read once, so what is announced is exactly what is sent.
    QStringList encodedLines;
    const bool encodedFile = PostFile.startsWith(UrlEncodeScheme);
    QString plainFile;
    if (encodedFile) {
        if (!urlEncodedLines(PostFile.mid(UrlEncodeScheme.size()), encodedLines)) {
            abortBody(QStringLiteral("cannot read ") + PostFile.mid(UrlEncodeScheme.size()));
            return;
        }
        for (const QString& line : std::as_const(encodedLines))
            length += line.size();
    } else if (!PostFile.isEmpty()) {
        plainFile = PostFile;
        length += QFileInfo(plainFile).size();
    }

    if (multipart)
        SendHeader(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary);
    else if (!HasHeader(QStringLiteral("Content-Type")))
        SendHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    SendHeader(QStringLiteral("Content-Length"), QString::number(length));
    EndHeaders();

    ProgressOn = true;
    SendText(PostData, true);
    if (PostData.size() > 500)
        Trace(QStringLiteral("<..data ") + QString::number(PostData.size()) + QStringLiteral("...>"));
    else
        Trace(PostData);

    if (!PostFile.isEmpty()) {
        qint64 sent = 0;
        if (encodedFile) {
            for (const QString& line : std::as_const(encodedLines)) {
                SendText(line, true);
                sent += line.size();
            }
        } else {
            // Sent as it is: re-terminating its lines would make the body differ from its announced size.
            const qint64 size = QFileInfo(plainFile).size();
            sent = size > 0 ? Socket.SendFile(plainFile) : 0;
            if (sent != size) {
                abortBody(QStringLiteral("cannot send ") + plainFile);
                return;
            }
        }
        if (!PostData.isEmpty())
            Trace(QStringLiteral("<..file ") + QString::number(sent) + QStringLiteral("...>"));
    }

    for (const HttpAttachment& part : std::as_const(AttachmentParts)) {
        const QString delimiter = QStringLiteral("--") + boundary;
        Trace(delimiter);
        SendText(delimiter + CrLf);
        if (!part.send(Socket)) {
            abortBody(QStringLiteral("cannot send ") +
                      (part.filename.isEmpty() ? QStringLiteral("form") : part.filename));
            return;
        }
    }
    if (multipart) {
        const QString closing = QStringLiteral("--") + boundary + QStringLiteral("--");
        SendText(closing + CrLf);
        Trace(closing + CrLf);
    }
}

// A body that can no longer match its announced length must not reach the server as complete: the
// connection is closed, so the request ends without an answer.
void HttpClient::abortBody(const QString& reason)
{
    Trace(reason);
    Socket.Disconnect();
    LastError = reason;
}
