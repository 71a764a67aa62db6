// The request members beyond GetDocument: downloads into files (decrypted on the way), the WebDAV listing,
// uploads, copy, move, delete and folder creation.
#include "transport/HttpClient.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "platform/Dravik.h"
#include "transport/SocketModule.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// The property request of a listing, four lines each ended by CR LF.
const QByteArray PropfindBody = "<?xml version=\"1.0\"?>\r\n"
                                "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                "<D:allprop/>\r\n"
                                "</D:propfind>\r\n";

// The Destination of COPY and MOVE: scheme, host, the port always written, and the path; options,
// credentials and a proxy part of dest stay behind.
QString destinationOf(const QString& dest)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(dest, scheme, host, port, options, user, password, proxy, path, true);
    path.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port) + path;
}

} // namespace

bool HttpClient::StartDecryption()
{
    CipherHandle = 0;
    if (Key.isEmpty())
        return true;
    CipherHandle = dravik::bf_decrypt_init(SocketModule::KeyBytes(Key), QByteArrayView(dravik::BlowfishIV, 8));
    if (CipherHandle > 0)
        return true;
    CipherHandle = 0;
    return false;
}

// The last block of the stream; true when the whole body decrypted (the padding checks out).
bool HttpClient::FinishDecryption()
{
    if (CipherHandle <= 0)
        return true;
    QByteArray plain;
    const bool good = dravik::bf_decrypt(CipherHandle, QByteArrayView(), plain, true) == 1;
    if (good && !StoreFailed && OutFile && !plain.isEmpty() && OutFile->write(plain) != plain.size())
        StoreFailed = true;
    dravik::bf_cleanup(CipherHandle);
    CipherHandle = 0;
    return good;
}

void HttpClient::GetFile(const QString& location, const QString& file, const QString& PostData, const QString& PostFile)
{
    const bool post = !PostData.isEmpty() || !PostFile.isEmpty() || !AttachmentParts.isEmpty();
    SetUrl(location);
    // A key without a cipher would store the encrypted bytes as if they were the file: nothing is fetched.
    if (!Key.isEmpty()) {
        if (!StartDecryption()) {
            LastError = StdRes::GetText(Text::CipherLibraryMissing);
            Trace(LastError);
            Prompter::MsgBox(
                LastError, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, StdRes::GetText(Text::PreviewUpdate));
            return;
        }
        dravik::bf_cleanup(CipherHandle);
        CipherHandle = 0;
    }
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        StdModul::DeleteFile(file);
        QFile out(file);
        // Unbuffered: a write the system refuses fails at once with its reason.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            LastError = out.errorString();
            Trace(LastError);
            Socket.Disconnect();
            return;
        }
        StoreFailed = false;
        if (!StartDecryption()) {
            LastError = StdRes::GetText(Text::CipherLibraryMissing);
            out.close();
            QFile::remove(file);
            Socket.Disconnect();
            return;
        }
        OutFile = &out;

        SendGetOrPost(QStringLiteral("GetFile"), post, location, PostData, PostFile);
        WaitResponse();

        const bool decrypted = FinishDecryption();
        // A body cut short (the connection ended before the announced length or the last chunk) is no copy
        // of the document, whatever the status said.
        const bool complete = Complete();
        if (!out.flush())
            StoreFailed = true;
        out.close();
        OutFile = nullptr;
        if (!decrypted || StoreFailed || !complete) {
            QFile::remove(file);
            // A bound or the timeout already named the reason; a cipher cut off by it is no wrong key.
            if (Overran || TimedOut)
                Trace(QStringLiteral("(download ended early)"));
            else if (!decrypted)
                LastError = StdRes::GetText(Text::DecryptWrongKey);
            else if (StoreFailed)
                LastError = out.errorString();
            else if (ParseState == 2 && !Cancelled)
                LastError = StdRes::GetText(Text::DownloadFailed);
            Trace(LastError);
        }
        if (Returnvalue > 200)
            LogBody(file);
    }
}

void HttpClient::GetDirectory(const QString& location, int depth)
{
    SetUrl(location);
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        SendRequestLine(QStringLiteral("PROPFIND"));
        SendRequestHeaders(location);
        SendHeader(QStringLiteral("Content-Length"), QString::number(PropfindBody.size()));
        SendHeader(QStringLiteral("Depth"), QString::number(depth));
        SendHeader(QStringLiteral("Content-type"), QStringLiteral("text/xml"));
        EndHeaders();
        Socket.SendData(PropfindBody, false);
        WaitResponse();
        if (Returnvalue > 200)
            LogBody(QString());
    }
}

void HttpClient::PutDocument(const QString& location, const QString& PutData)
{
    SetUrl(location);
    // The text goes out from a file, as every upload does, so its progress reads like a file's.
    QTemporaryFile data;
    if (!data.open() || data.write(StdModul::ToAnsiBytes(PutData)) != PutData.size() || !data.flush()) {
        LastError = data.errorString();
        Trace(LastError);
        return;
    }
    data.close();
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        SendRequestLine(QStringLiteral("PUT"));
        SendRequestHeaders(location);
        SendHeader(QStringLiteral("Content-Length"), QString::number(QFileInfo(data.fileName()).size()));
        EndHeaders();
        ProgressOn = true;
        const qint64 sent = Socket.SendFile(data.fileName());
        Trace(QStringLiteral("(data send: ") + QString::number(sent) + QStringLiteral(" Bytes)"));
        WaitResponse();
        if (Returnvalue > 200)
            LogBody(QString());
    }
}

void HttpClient::PutFile(const QString& location, const QString& file)
{
    SetUrl(location);
    const QFileInfo info(file);
    if (!info.isFile()) {
        LastError = StdRes::GetText(Text::FileMissing) + QStringLiteral(": ") + file;
        Trace(LastError);
        return;
    }
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        SendRequestLine(QStringLiteral("PUT"));
        SendRequestHeaders(location);
        // Every attempt carries the whole file: a server that wants no login must not get an empty PUT.
        SendHeader(QStringLiteral("Content-Length"), QString::number(QFileInfo(file).size()));
        EndHeaders();
        ProgressOn = true;
        const qint64 sent = Socket.SendFile(file);
        Trace(QStringLiteral("(file send: ") + QString::number(sent) + QStringLiteral(" Bytes)"));
        WaitResponse();
        if (Returnvalue > 200)
            LogBody(QString());
    }
}

void HttpClient::CopyDocument(const QString& location, const QString& dest)
{
    SimpleRequest(QStringLiteral("COPY"), location, {QStringLiteral("Destination:") + destinationOf(dest)}, false);
}

void HttpClient::RenameDocument(const QString& location, const QString& dest, bool overwrite, const QString& ifMatch)
{
    QStringList headers{QStringLiteral("Destination:") + destinationOf(dest)};
    if (!overwrite)
        headers << QStringLiteral("Overwrite:F");
    if (!ifMatch.isEmpty())
        headers << QStringLiteral("If-Match:") + ifMatch;
    SimpleRequest(QStringLiteral("MOVE"), location, headers, true);
}

void HttpClient::DeleteDocument(const QString& location)
{
    SimpleRequest(QStringLiteral("DELETE"), location, {}, true);
}

void HttpClient::MakePath(const QString& location)
{
    SimpleRequest(QStringLiteral("MKCOL"), location, {}, false);
}

void HttpClient::SimpleRequest(const QString& verb,
                               const QString& location,
                               const QStringList& headers,
                               bool traceError)
{
    SetUrl(location);
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        SendRequestLine(verb);
        SendRequestHeaders(location);
        for (const QString& line : headers) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            SendHeader(line.left(colon), line.mid(colon + 1));
        }
        EndHeaders();
        WaitResponse();
        if (traceError && Returnvalue > 200)
            LogBody(QString());
    }
}
