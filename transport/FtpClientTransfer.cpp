// The data connection of the FTP client (passive first, active as the fallback) and its transfers.
#include "transport/FtpClient.h"

#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/Dravik.h"
#include "transport/SocketModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

// Uploads go in blocks of this size, with one progress report and one turn of the event loop each.
constexpr qint64 UploadBlock = 1000;

} // namespace

void FtpClient::SetType(qint32 type)
{
    if (type == m_currentType)
        return;
    m_currentType = type;
    SendCommand(type == 1 ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
}

bool FtpClient::OpenDataChannel()
{
    if (m_dataPrepared) {
        m_dataPrepared = false;
        return true;
    }
    DataSocket.Disconnect();
    DataSocketServer.Disconnect();
    m_dataConnected = false;

    if (m_passiveAllowed) {
        if (CtrlSocket.state != SocketConnected && !Reconnect()) {
            LastError = StdRes::GetText(Text::ConnectionLost);
            return false;
        }
        if (OpenPassive())
            return true;
        // A new login, because the failed attempt may have left the server waiting; then active mode
        // until the next Connect.
        Reconnect();
        m_passiveAllowed = false;
    }
    if (OpenActive())
        return true;
    if (CtrlSocket.state != SocketConnected)
        LastError = StdRes::GetText(Text::ConnectionLost);
    return false;
}

bool FtpClient::OpenPassive()
{
    if (SendCommand(QStringLiteral("PASV")) != 2)
        return false;
    QString text = LastError;
    CutToken(text, QStringLiteral("("));
    int numbers[6] = {};
    for (int i = 0; i < 6; ++i)
        numbers[i] = int(std::min<qint64>(
            LeadingNumber(CutToken(text, i < 5 ? QStringLiteral(",") : QStringLiteral(")"))), 1000000));
    QString host = QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
    const qint32 port = numbers[4] * 256 + numbers[5];
    // The data connection goes to the server we are talking to, whatever address its reply names: a
    // reply must not send our connection to another host. (Through a proxy tunnel the control peer is the
    // proxy; then the named address is all we have.)
    if (Proxy.isEmpty() && !CtrlSocket.RemoteHost.isEmpty())
        host = CtrlSocket.RemoteHost;
    // Any local port: port 20 is privileged and not ours to take.
    DataSocket.LocalPort = 0;
    TraceLine(QStringLiteral("# connect ") + host + QLatin1Char(':') + QString::number(port));
    DataSocket.Connect(host, port);
    const QDeadlineTimer deadline(std::max<int>(DataSocket.timeout, 0) + ReplyTimeoutMs);
    while (DataSocket.state == SocketConnecting && !CancelFlag && !deadline.hasExpired())
        SocketModule::PumpMessage(50);
    if (DataSocket.state == SocketConnected) {
        TraceLine(QStringLiteral("# data socket opened (passiv mode)"));
        m_dataConnected = true;
        return true;
    }
    DataSocket.Disconnect();
    TraceLine(QStringLiteral("# data socket FAILED (passiv mode)"));
    return false;
}

bool FtpClient::OpenActive()
{
    DataSocket.Disconnect();
    DataSocketServer.Disconnect();
    // The address by which the server reaches us is the local end of the control connection.
    QString address = CtrlSocket.LocalIP();
    DataSocketServer.LocalPort = 0;
    DataSocketServer.Listen();
    qint32 port = DataSocketServer.LocalPort;
    TraceLine(QStringLiteral("# listen ") + address + QLatin1Char(':') + QString::number(port));
    address.replace(QLatin1Char('.'), QLatin1Char(','));
    if (port < 0)
        port += 65536;
    const qint32 c = SendCommand(QStringLiteral("PORT ") + address + QLatin1Char(',') + QString::number(port / 256) +
                                 QLatin1Char(',') + QString::number(port % 256));
    if (DataSocketServer.state == SocketListening && c == 2) {
        TraceLine(QStringLiteral("# data socket opened (activ mode)"));
        return true;
    }
    DataSocketServer.Disconnect();
    TraceLine(QStringLiteral("# data socket FAILED (activ mode)"));
    return false;
}

void FtpClient::OnConnectionRequest()
{
    DataSocket.Accept(DataSocketServer);
    // Only the server of the control connection may deliver our data.
    if (Proxy.isEmpty() && DataSocket.RemoteHost != CtrlSocket.RemoteHost) {
        TraceLine(QStringLiteral("# accept refused from ") + DataSocket.RemoteHost);
        DataSocket.Disconnect();
        return;
    }
    TraceLine(QStringLiteral("# accept"));
    m_dataConnected = true;
}

void FtpClient::OnDataClosed()
{
    TraceLine(QStringLiteral("# data socket closed"));
    if (DataSocketServer.state == SocketListening)
        DataSocketServer.Disconnect();
}

bool FtpClient::CountData(qint64 size, bool inMemory)
{
    m_dataBytes += size;
    m_quietBytes += size;
    const qint64 bound = !inMemory ? MaxDownload : m_listing ? MaxListing : MaxDocument;
    if (m_overrun || bound < 0 || m_dataBytes <= bound)
        return !m_overrun;
    StopData(!inMemory   ? QStringLiteral("Download größer als erwartet")
             : m_listing ? QStringLiteral("Verzeichnisliste des Servers größer als %1 MB").arg(MaxListing >> 20)
                         : QStringLiteral("Antwort des Servers zu groß"));
    return false;
}

void FtpClient::StopData(const QString& reason)
{
    m_overrun = true;
    m_stopReason = reason;
    LastError = reason;
    TraceLine(QStringLiteral("# ") + LastError);
    m_received.clear();
    DataSocket.Disconnect();
}

void FtpClient::OnDataArrival(const QByteArray& BinData)
{
    if (!CountData(BinData.size(), !m_localFile))
        return;
    m_bytesDone += BinData.size();
    Q_EMIT Progress(m_bytesDone, m_bytesTotal > 0 ? m_bytesTotal : m_expectedTotal);
    if (!m_localFile) {
        m_received += BinData;
        return;
    }
    if (m_transferFailed)
        return;
    QByteArray out = BinData;
    if (m_stream > 0 && dravik::bf_decrypt(m_stream, BinData, out, false) != 1) {
        TraceLine(QStringLiteral("dec_error"));
        m_transferFailed = true;
        return;
    }
    // A write that fails (a full disk) ends the transfer at once: reading on would only fill the disk.
    const QString failed = out.isEmpty() ? QString() : StdModul::WriteAll(*m_localFile, out.constData(), out.size());
    if (!failed.isEmpty()) {
        m_transferFailed = true;
        StopData(StdRes::GetText(Text::DownloadFailed) + QStringLiteral(": ") + failed);
    }
}

bool FtpClient::WaitAccepted()
{
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    while (!m_dataConnected && !CancelFlag && !deadline.hasExpired() && CtrlSocket.state == SocketConnected)
        SocketModule::PumpMessage(50);
    return m_dataConnected;
}

// The server closes the data connection when it has sent everything, and it may send its final reply
// before we have read the last bytes; so the end of the data is the end of the connection, not the reply.
bool FtpClient::WaitDataEnd()
{
    QDeadlineTimer idle(ReplyTimeoutMs);
    m_quietBytes = 0;
    for (;;) {
        if (m_overrun || CancelFlag || (CtrlSocket.state != SocketConnected && DataSocket.state != SocketConnected))
            return false;
        if (m_dataConnected && DataSocket.state != SocketConnected)
            return true;
        // An active connection that never came: the server's final (error) reply says so.
        if (!m_dataConnected && (!m_replies.isEmpty() || DataSocketServer.state != SocketListening))
            return false;
        // Data that only drips is no progress.
        if (m_quietBytes >= MinProgressBytes) {
            m_quietBytes = 0;
            idle.setRemainingTime(ReplyTimeoutMs);
        }
        if (idle.hasExpired()) {
            TraceLine(QStringLiteral("# data timeout"));
            return false;
        }
        SocketModule::PumpMessage(50);
    }
}

bool FtpClient::FinishDownload()
{
    const bool ended = WaitDataEnd();
    const QString bound = m_overrun ? LastError : QString();
    // The final reply is taken in every case, so it cannot answer a later command.
    const qint32 c = WaitReply();
    if (!bound.isEmpty())
        LastError = bound;
    // A binary transfer shorter than the size the server announced with its 150 is cut short.
    if (ended && c == 2 && m_currentType != 1 && m_bytesTotal > 0 && m_dataBytes < m_bytesTotal) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(" (") + QString::number(m_dataBytes) +
                    QStringLiteral(" / ") + QString::number(m_bytesTotal) + QLatin1Char(')');
        TraceLine(QStringLiteral("# ") + LastError);
        return false;
    }
    return ended && c == 2 && !m_overrun;
}

bool FtpClient::StartCipher(bool decrypt)
{
    m_stream = 0;
    m_decrypting = decrypt;
    if (Key.isEmpty())
        return true;
    const QByteArray key = SocketModule::KeyBytes(Key);
    const QByteArrayView iv(dravik::BlowfishIV, 8);
    m_stream = decrypt ? dravik::bf_decrypt_init(key, iv) : dravik::bf_encrypt_init(key, iv);
    if (m_stream > 0)
        return true;
    // Sending or storing the plain bytes instead would put unencrypted data where encrypted data belongs.
    m_stream = 0;
    LastError = StdRes::GetText(Text::CipherLibraryMissing);
    TraceLine(LastError);
    return false;
}

void FtpClient::EndTransfer()
{
    if (m_stream > 0)
        dravik::bf_cleanup(m_stream);
    m_stream = 0;
    if (m_localFile)
        m_localFile->close();
    m_localFile.reset();
    m_downloadRunning = false;
}

QString FtpClient::Dir()
{
    ListingProblem.clear();
    ClearReplies();
    TraceLine(QStringLiteral("Dir"));
    if (!OpenDataChannel())
        return QString();
    SetType(1);
    m_received.clear();
    EndTransfer();
    m_bytesDone = 0;
    m_dataBytes = 0;
    m_overrun = false;
    m_bytesTotal = 0;
    m_expectedTotal = 0;
    // Its data may come before the server's reply to LIST: the listing's bound holds from the first byte.
    m_listing = true;
    const bool begun = SendCommand(QStringLiteral("LIST")) == 1;
    const bool whole = begun && FinishDownload();
    m_listing = false;
    if (!begun && !m_overrun)
        return QString();
    // A listing that began and did not end as a whole is no shorter folder: it is no listing.
    if (!whole) {
        if (m_overrun)
            LastError = m_stopReason;
        ListingProblem = LastError.isEmpty() ? QStringLiteral("Verzeichnisliste abgebrochen") : LastError;
        m_received.clear();
        return QString();
    }
    // Names in the listing are in the encoding of the names the commands send.
    const QString text = DecodeBytes(m_received);
    m_received.clear();
    return text;
}

QString FtpClient::GetDocument(const QString& file)
{
    ClearReplies();
    TraceLine(QStringLiteral("GetDocument ") + file);
    if (HasLineBreak(file) || !OpenDataChannel())
        return QString();
    SetType(Transfer);
    m_received.clear();
    EndTransfer();
    m_downloadRunning = true;
    m_bytesDone = 0;
    m_dataBytes = 0;
    m_overrun = false;
    m_bytesTotal = 0;
    m_expectedTotal = 0;

    const qint32 c = SendCommand(QStringLiteral("RETR ") + file);
    bool complete = false;
    if (c == 1)
        complete = FinishDownload();
    m_downloadRunning = false;
    const QByteArray bytes = m_received;
    m_received.clear();
    if (complete) {
        LastError.clear();
        return TextFile::decode(bytes);
    }
    // Only a missing file reads as an empty document; a refused, broken or timed-out read must never
    // look like one, or the next save would replace the real document by an empty one.
    if (c == 5 && LastCode() == QLatin1String("550")) {
        LastError.clear();
        return QString();
    }
    if (LastError.isEmpty())
        LastError = StdRes::GetText(Text::DownloadFailed);
    if (CancelFlag)
        LastError = StdRes::GetText(Text::DownloadCancelled);
    return QString();
}

bool FtpClient::GetFile(const QString& file, const QString& localfile)
{
    ClearReplies();
    TraceLine(QStringLiteral("GetFile ") + file + QStringLiteral(" -> ") + localfile);
    if (HasLineBreak(file) || !OpenDataChannel())
        return false;
    SetType(Transfer);
    EndTransfer();
    m_received.clear();
    m_transferFailed = false;
    if (!localfile.isEmpty()) {
        StdModul::DeleteFile(localfile);
        m_localFile = std::make_unique<QFile>(localfile);
        // Unbuffered: a write the system refuses fails at once with its reason.
        if (!m_localFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            LastError = m_localFile->errorString();
            m_localFile.reset();
            return false;
        }
    }
    m_bytesDone = 0;
    m_dataBytes = 0;
    m_overrun = false;
    m_bytesTotal = 0;
    // Shown as the total only when the server's reply names none.
    m_expectedTotal = std::max<qint64>(ExpectedBytes, 0);
    ExpectedBytes = -1;
    m_downloadRunning = true;
    if (!StartCipher(true)) {
        EndTransfer();
        QFile::remove(localfile);
        return false;
    }

    bool result = false;
    if (SendCommand(QStringLiteral("RETR ") + file) == 1)
        result = FinishDownload();
    if (m_stream > 0) {
        QByteArray out;
        const int status = dravik::bf_decrypt(m_stream, QByteArrayView(), out, true);
        if (status == 1 && m_localFile && !out.isEmpty() && m_localFile->write(out) != out.size())
            m_transferFailed = true;
        if (status != 1) {
            m_transferFailed = true;
            // Blowfish data comes in whole blocks of 8 bytes: anything else was cut short, whatever the key.
            if (result && m_dataBytes % 8 != 0)
                LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(": ") + StdModul::FileName(file) +
                            QStringLiteral(" ist unvollständig (") + QString::number(m_dataBytes) +
                            QStringLiteral(" Bytes, keine ganzen Blöcke)");
            else if (result)
                LastError = StdRes::GetText(Text::DecryptWrongKey);
        }
    }
    if (m_transferFailed && result && LastError.isEmpty())
        LastError = StdRes::GetText(Text::DownloadFailed);
    if (m_transferFailed)
        result = false;
    if (m_localFile && !m_localFile->flush() && result) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(": ") + m_localFile->errorString();
        result = false;
    }
    EndTransfer();
    // What arrived of a failed transfer is no copy of the file.
    if (!result && !localfile.isEmpty())
        StdModul::DeleteFile(localfile);
    if (!result && CancelFlag)
        LastError = QStringLiteral("TimeOut");
    return result;
}

bool FtpClient::ReGetFile(const QString& file, const QString& localfile)
{
    ClearReplies();
    TraceLine(QStringLiteral("ReGetFile"));
    if (HasLineBreak(file) || !OpenDataChannel())
        return false;
    SetType(Transfer);
    EndTransfer();
    m_transferFailed = false;
    m_bytesDone = 0;
    m_dataBytes = 0;
    m_overrun = false;
    m_bytesTotal = 0;
    m_expectedTotal = 0;
    m_localFile = std::make_unique<QFile>(localfile);
    if (!m_localFile->open(QIODevice::ReadWrite)) {
        LastError = m_localFile->errorString();
        m_localFile.reset();
        return false;
    }
    const qint64 length = m_localFile->size();
    if (length > 0) {
        // Only a 350 promises the rest; after any other answer the server sends the whole file, which must not
        // be appended to the part already there.
        if (SendCommand(QStringLiteral("REST ") + QString::number(length)) != 3)
            m_localFile->resize(0);
    }
    m_localFile->seek(m_localFile->size());
    bool result = false;
    if (SendCommand(QStringLiteral("RETR ") + file) == 1)
        result = FinishDownload();
    if (m_transferFailed || (m_localFile && !m_localFile->flush()))
        result = false;
    EndTransfer();
    return result;
}

bool FtpClient::PutFile(const QString& localfile, const QString& file)
{
    return storeFile(QStringLiteral("STOR "), localfile, file);
}

bool FtpClient::AppendFile(const QString& localfile, const QString& file)
{
    if (localfile.isEmpty() || file.isEmpty())
        return false;
    return storeFile(QStringLiteral("APPE "), localfile, file);
}

bool FtpClient::storeFile(const QString& command, const QString& localfile, const QString& file)
{
    ClearReplies();
    m_sentBytes = 0;
    if (file.isEmpty())
        return WaitReply() == 2;
    TraceLine(QStringLiteral("PutFile ") + localfile);
    if (HasLineBreak(file))
        return false;
    // STOR replaces the remote file at once; it is sent only when there is something to put in its place.
    if (!localfile.isEmpty() && !QFileInfo(localfile).isFile()) {
        LastError = StdRes::GetText(Text::SourceFileMissing) + QLatin1Char(' ') + localfile;
        return false;
    }
    if (!OpenDataChannel())
        return false;
    SetType(Transfer);
    EndTransfer();
    if (!StartCipher(false))
        return false;
    const qint32 c = SendCommand(command + file);
    if (c != 1) {
        EndTransfer();
        return false;
    }
    if (localfile.isEmpty()) {
        EndTransfer();
        return true;
    }
    if (!WaitAccepted()) {
        EndTransfer();
        // Takes the server's answer to the STOR that got no data connection (or ends a connection that
        // has none to give), so no late reply is taken for the answer to a later command.
        WaitReply();
        return false;
    }
    m_bytesDone = 0;
    m_dataBytes = 0;
    m_overrun = false;
    m_bytesTotal = QFileInfo(localfile).size();
    m_expectedTotal = 0;
    TraceLine(QStringLiteral("PutFile sending now: ") + localfile);
    const bool sent = SendFileBlocks(localfile);
    // The end of the data connection tells the server that the file is complete.
    DataSocket.Disconnect();
    bool result = WaitReply() == 2;
    // A cut-short upload may still be stored by the server; it is no success.
    if (!sent) {
        result = false;
        if (CancelFlag)
            LastError = StdRes::GetText(Text::UploadCancelled);
    }
    TraceLine(QStringLiteral("PutFile ready, status=") + (result ? QStringLiteral("ok") : QStringLiteral("ERROR")));
    return result;
}

bool FtpClient::SendFileBlocks(const QString& localfile)
{
    QFile in(localfile);
    if (!in.open(QIODevice::ReadOnly)) {
        LastError = in.errorString();
        EndTransfer();
        return false;
    }
    bool ok = true;
    qint64 remaining = in.size();
    while (remaining > 0) {
        if (CancelFlag) {
            ok = false;
            break;
        }
        const QByteArray block = in.read(std::min(remaining, UploadBlock));
        if (block.isEmpty()) {
            LastError = in.errorString();
            ok = false;
            break;
        }
        remaining -= block.size();
        QByteArray out = block;
        if (m_stream > 0 && dravik::bf_encrypt(m_stream, block, out, remaining <= 0) != 1) {
            TraceLine(QStringLiteral("enc_error"));
            LastError = StdRes::GetText(Text::EncryptLibraryMissing);
            ok = false;
            break;
        }
        if (!out.isEmpty() && DataSocket.SendData(out, false) != out.size()) {
            LastError = StdRes::GetText(Text::ConnectionLost);
            ok = false;
            break;
        }
        m_sentBytes += out.size();
        m_bytesDone += block.size();
        Q_EMIT Progress(m_bytesDone, m_bytesTotal > 0 ? m_bytesTotal : m_expectedTotal);
        QCoreApplication::processEvents();
    }
    in.close();
    EndTransfer();
    TraceLine(QStringLiteral("ready"));
    return ok;
}
