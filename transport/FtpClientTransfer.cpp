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

namespace {

// Uploads go in blocks of this size, with one progress report and one turn of the event loop each.
constexpr qint64 UploadBlock = 1000;

} // namespace

void FtpClient::SetType(qint32 type)
{
    if (type == currentType_)
        return;
    currentType_ = type;
    SendCommand(type == 1 ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
}

bool FtpClient::OpenDataChannel()
{
    if (dataPrepared_) {
        dataPrepared_ = false;
        return true;
    }
    DataSocket.Disconnect();
    DataSocketServer.Disconnect();
    dataConnected_ = false;

    if (passiveAllowed_) {
        if (CtrlSocket.state != SocketConnected && !Reconnect()) {
            LastError = StdRes::GetText(Text::ConnectionLost);
            return false;
        }
        if (OpenPassive())
            return true;
        // A new login, because the failed attempt may have left the server waiting; then active mode
        // until the next Connect.
        Reconnect();
        passiveAllowed_ = false;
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
        numbers[i] = LeadingNumber(CutToken(text, i < 5 ? QStringLiteral(",") : QStringLiteral(")")));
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
        dataConnected_ = true;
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
    dataConnected_ = true;
}

void FtpClient::OnDataClosed()
{
    TraceLine(QStringLiteral("# data socket closed"));
    if (DataSocketServer.state == SocketListening)
        DataSocketServer.Disconnect();
}

bool FtpClient::CountData(qint64 size, bool inMemory)
{
    dataBytes_ += size;
    quietBytes_ += size;
    const qint64 bound = inMemory ? MaxDocument : MaxDownload;
    if (overrun_ || bound < 0 || dataBytes_ <= bound)
        return !overrun_;
    overrun_ = true;
    LastError =
        inMemory ? QStringLiteral("Antwort des Servers zu groß") : QStringLiteral("Download größer als erwartet");
    TraceLine(QStringLiteral("# ") + LastError);
    received_.clear();
    DataSocket.Disconnect();
    return false;
}

void FtpClient::OnDataArrival(const QByteArray& BinData)
{
    if (!CountData(BinData.size(), !localFile_))
        return;
    bytesDone_ += qint32(BinData.size());
    Q_EMIT Progress(bytesDone_, bytesTotal_);
    if (!localFile_) {
        received_ += BinData;
        return;
    }
    if (transferFailed_)
        return;
    QByteArray out = BinData;
    if (stream_ > 0 && dravik::bf_decrypt(stream_, BinData, out, false) != 1) {
        TraceLine(QStringLiteral("dec_error"));
        transferFailed_ = true;
        return;
    }
    if (!out.isEmpty() && localFile_->write(out) != out.size()) {
        TraceLine(QStringLiteral("write error ") + localFile_->errorString());
        transferFailed_ = true;
    }
}

bool FtpClient::WaitAccepted()
{
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    while (!dataConnected_ && !CancelFlag && !deadline.hasExpired() && CtrlSocket.state == SocketConnected)
        SocketModule::PumpMessage(50);
    return dataConnected_;
}

// The server closes the data connection when it has sent everything, and it may send its final reply
// before we have read the last bytes; so the end of the data is the end of the connection, not the reply.
bool FtpClient::WaitDataEnd()
{
    QDeadlineTimer idle(ReplyTimeoutMs);
    quietBytes_ = 0;
    for (;;) {
        if (overrun_ || CancelFlag || (CtrlSocket.state != SocketConnected && DataSocket.state != SocketConnected))
            return false;
        if (dataConnected_ && DataSocket.state != SocketConnected)
            return true;
        // An active connection that never came: the server's final (error) reply says so.
        if (!dataConnected_ && (!replies_.isEmpty() || DataSocketServer.state != SocketListening))
            return false;
        // Data that only drips is no progress.
        if (quietBytes_ >= MinProgressBytes) {
            quietBytes_ = 0;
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
    const QString bound = overrun_ ? LastError : QString();
    // The final reply is taken in every case, so it cannot answer a later command.
    const qint32 c = WaitReply();
    if (!bound.isEmpty())
        LastError = bound;
    // A binary transfer shorter than the size the server announced with its 150 is cut short.
    if (ended && c == 2 && currentType_ != 1 && bytesTotal_ > 0 && dataBytes_ < bytesTotal_) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(" (") + QString::number(dataBytes_) +
                    QStringLiteral(" / ") + QString::number(bytesTotal_) + QLatin1Char(')');
        TraceLine(QStringLiteral("# ") + LastError);
        return false;
    }
    return ended && c == 2 && !overrun_;
}

bool FtpClient::StartCipher(bool decrypt)
{
    stream_ = 0;
    decrypting_ = decrypt;
    if (Key.isEmpty())
        return true;
    const QByteArray key = SocketModule::KeyBytes(Key);
    const QByteArrayView iv(dravik::BlowfishIV, 8);
    stream_ = decrypt ? dravik::bf_decrypt_init(key, iv) : dravik::bf_encrypt_init(key, iv);
    if (stream_ > 0)
        return true;
    // Sending or storing the plain bytes instead would put unencrypted data where encrypted data belongs.
    stream_ = 0;
    LastError = StdRes::GetText(Text::CipherLibraryMissing);
    TraceLine(LastError);
    return false;
}

void FtpClient::EndTransfer()
{
    if (stream_ > 0)
        dravik::bf_cleanup(stream_);
    stream_ = 0;
    if (localFile_)
        localFile_->close();
    localFile_.reset();
    downloadRunning_ = false;
}

QString FtpClient::Dir()
{
    ClearReplies();
    TraceLine(QStringLiteral("Dir"));
    if (!OpenDataChannel())
        return QString();
    SetType(1);
    received_.clear();
    EndTransfer();
    bytesDone_ = 0;
    dataBytes_ = 0;
    overrun_ = false;
    bytesTotal_ = 0;
    if (SendCommand(QStringLiteral("LIST")) != 1)
        return QString();
    if (!FinishDownload() && overrun_)
        return QString();
    // Names in the listing are in the encoding of the names the commands send.
    const QString text = DecodeBytes(received_);
    received_.clear();
    return text;
}

QString FtpClient::GetDocument(const QString& file)
{
    ClearReplies();
    TraceLine(QStringLiteral("GetDocument ") + file);
    if (HasLineBreak(file) || !OpenDataChannel())
        return QString();
    SetType(Transfer);
    received_.clear();
    EndTransfer();
    downloadRunning_ = true;
    bytesDone_ = 0;
    dataBytes_ = 0;
    overrun_ = false;
    bytesTotal_ = 0;

    const qint32 c = SendCommand(QStringLiteral("RETR ") + file);
    bool complete = false;
    if (c == 1)
        complete = FinishDownload();
    downloadRunning_ = false;
    const QByteArray bytes = received_;
    received_.clear();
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
    received_.clear();
    transferFailed_ = false;
    if (!localfile.isEmpty()) {
        StdModul::DeleteFile(localfile);
        localFile_ = std::make_unique<QFile>(localfile);
        if (!localFile_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            LastError = localFile_->errorString();
            localFile_.reset();
            return false;
        }
    }
    bytesDone_ = 0;
    dataBytes_ = 0;
    overrun_ = false;
    bytesTotal_ = 0;
    downloadRunning_ = true;
    if (!StartCipher(true)) {
        EndTransfer();
        QFile::remove(localfile);
        return false;
    }

    bool result = false;
    if (SendCommand(QStringLiteral("RETR ") + file) == 1)
        result = FinishDownload();
    if (stream_ > 0) {
        QByteArray out;
        const int status = dravik::bf_decrypt(stream_, QByteArrayView(), out, true);
        if (status == 1 && localFile_ && !out.isEmpty() && localFile_->write(out) != out.size())
            transferFailed_ = true;
        if (status != 1) {
            transferFailed_ = true;
            if (result)
                LastError = StdRes::GetText(Text::DecryptWrongKey);
        }
    }
    if (transferFailed_ && result && LastError.isEmpty())
        LastError = StdRes::GetText(Text::DownloadFailed);
    if (transferFailed_)
        result = false;
    if (localFile_ && !localFile_->flush())
        result = false;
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
    transferFailed_ = false;
    bytesDone_ = 0;
    dataBytes_ = 0;
    overrun_ = false;
    bytesTotal_ = 0;
    localFile_ = std::make_unique<QFile>(localfile);
    if (!localFile_->open(QIODevice::ReadWrite)) {
        LastError = localFile_->errorString();
        localFile_.reset();
        return false;
    }
    const qint64 length = localFile_->size();
    if (length > 0) {
        // Only a 350 promises the rest; after any other answer the server sends the whole file, which must not
        // be appended to the part already there.
        if (SendCommand(QStringLiteral("REST ") + QString::number(length)) != 3)
            localFile_->resize(0);
    }
    localFile_->seek(localFile_->size());
    bool result = false;
    if (SendCommand(QStringLiteral("RETR ") + file) == 1)
        result = FinishDownload();
    if (transferFailed_ || (localFile_ && !localFile_->flush()))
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
    bytesDone_ = 0;
    dataBytes_ = 0;
    overrun_ = false;
    bytesTotal_ = qint32(QFileInfo(localfile).size());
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
        if (stream_ > 0 && dravik::bf_encrypt(stream_, block, out, remaining <= 0) != 1) {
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
        bytesDone_ += qint32(block.size());
        Q_EMIT Progress(bytesDone_, bytesTotal_);
        QCoreApplication::processEvents();
    }
    in.close();
    EndTransfer();
    TraceLine(QStringLiteral("ready"));
    return ok;
}
