#pragma once

#include "transport/Socket.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QQueue>
#include <QString>

#include <memory>

// The system's FTP client: one control connection and one data connection over three Sockets (control,
// data, listening data socket). Every wait runs the event loop, is bounded on a monotonic clock and ends
// when Cancel is set. Results are true/false (or a text, "" on failure) with the reason in LastError.
//
// A reply class is the reply code divided by 100 (150 -> 1, 226 -> 2, 331 -> 3, 530 -> 5); 0 means that
// no reply came. A name holding CR, LF or NUL is refused before anything is sent, so no name can ever
// start a command of its own.
//
// One encoding serves the whole connection, for command lines, replies and listings alike: UTF-8 when the
// server announces UTF8 in its FEAT answer (then "OPTS UTF8 ON" is sent), else Windows-1252; a name that
// Windows-1252 cannot carry then fails with a clear error instead of reaching the server in another
// encoding than its folder. A reply line, a listing or document held in memory and a download each have a
// bound; a data connection that moves fewer than MinProgressBytes within ReplyTimeoutMs counts as stalled.
class FtpClient : public QObject
{
    Q_OBJECT

public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    qint32 Port = 21;
    // Text of the last final reply (after the code), or an error text.
    QString LastError;
    // Blowfish key of file transfers; "" = no encryption.
    QString Key;
    // HTTP proxy (user:password@server:port) through which the control connection is tunnelled; "" = direct.
    QString Proxy;
    // 1 = ASCII transfers ("TYPE A"), anything else binary ("TYPE I").
    qint32 Transfer = 0;
    // Limit of every wait for a reply, for the server's data connection, and for a data connection on
    // which nothing moves.
    int ReplyTimeoutMs = 10000;
    // Fewer bytes than this on a data connection within ReplyTimeoutMs is no progress.
    qint32 MinProgressBytes = 1024;
    // The size the caller knows of the next file fetched, for a server whose reply to RETR names none (-1 =
    // unknown); used by that one transfer only.
    qint64 ExpectedBytes = -1;
    // Longest listing or document held in memory, in bytes.
    qint64 MaxDocument = qint64(256) << 20;
    qint64 MaxListing = qint64(16) << 20;
    // Longest download GetFile writes (before decryption); -1 = no bound. The caller sets it per download.
    qint64 MaxDownload = -1;

    // Logs in. A server text ending in "#nopasv" makes every data connection active.
    bool Connect(const QString& server, const QString& User, const QString& Password);
    // The server refused the last login for good (a 5xx to USER or PASS): the same user and password will not
    // do on another try.
    bool LoginRefused = false;
    // Nobody answered at the server's address on the last Connect: another try may find it.
    bool Unreached = false;
    // Connect with the arguments of the last Connect.
    bool Reconnect();
    // QUIT, then all three sockets closed; raises no Closed.
    void Disconnect();
    // The server's current folder, "" on failure.
    QString CurDir();
    void setCurDir(const QString& d);
    bool MkDir(const QString& d);
    bool RmDir(const QString& d);
    bool Rename(const QString& f1, const QString& f2);
    bool Delete(const QString& file);
    bool ChMod(const QString& file, qint16 rights);
    // True when the server reports a modification time for the file (MDTM).
    bool Exists(const QString& file);
    // That time (UTC); invalid when the server tells none.
    QDateTime ModifiedTime(const QString& file);
    // The file's size in bytes as the server tells it (SIZE, in binary mode); -1 when it tells none
    // (LastCode then says why: "550" for a file that is not there).
    qint64 Size(const QString& file);
    // PASV: the text between "(" and ")" of its reply, "" on failure. The next transfer then uses this
    // channel as it is (the caller connects it).
    QString DataChannel();
    // PORT d; the next transfer uses this channel as it is.
    void setDataChannel(const QString& d);
    bool Cancel() const { return CancelFlag; }
    // The code of the last final reply taken from the queue ("" when none came).
    QString LastCode() const { return m_lastCode; }
    // Logins so far, the client's own after a lost connection among them: a new one is a new session.
    int Logins() const { return m_logins; }
    // Setting true ends the running wait; during a download it also closes all three sockets at once.
    void setCancel(bool value);
    // The connection speaks UTF-8 (the server announced it); false = Windows-1252.
    bool Utf8() const { return m_utf8; }

    // ---- transfers (FtpClientTransfer.cpp) -----------------------------------------------------------
    // Listing of the current folder ("LIST", ASCII), "" on failure. ListingProblem says why a listing that
    // was begun is not whole (cut off, past MaxListing); "" when it is, or when the server refused LIST.
    QString Dir();
    QString ListingProblem;
    // The remote file as text; "" when it is missing ("550", LastError "") or on failure (LastError set).
    QString GetDocument(const QString& file);
    // The remote file into the local file, decrypted when Key is set. A failed transfer leaves no local file.
    bool GetFile(const QString& file, const QString& localfile);
    // The remote file appended to the part already in the local file (REST).
    bool ReGetFile(const QString& file, const QString& localfile);
    // The local file sent as the remote file, encrypted when Key is set.
    bool PutFile(const QString& localfile, const QString& file);
    // The data bytes the last PutFile or AppendFile sent (after encryption): what the server should hold.
    qint64 SentBytes() const { return m_sentBytes; }
    // The local file appended to the remote file (APPE), which the server creates when it is missing.
    bool AppendFile(const QString& localfile, const QString& file);

Q_SIGNALS:
    // The server closed the control connection (or it was lost).
    void Closed();
    void Progress(qint64 bytes, qint64 bytestotal);
    // One line of the network trace; a password never shows.
    void Trace(const QString& msg);

private:
    // STOR or APPE ("STOR " / "APPE ") of a local file; an empty localfile sends only the command.
    bool storeFile(const QString& command, const QString& localfile, const QString& file);
    void ClearReplies();
    qint32 SendCommand(const QString& text);
    qint32 WaitReply();
    void TraceLine(const QString& text);
    void SetType(qint32 type);
    QString CutToken(QString& text, const QString& separator);

    bool OpenDataChannel();
    bool OpenPassive();
    bool OpenActive();
    bool WaitAccepted();
    // Waits until the server has sent all data and closed the data connection; false when it did not.
    bool WaitDataEnd();
    // WaitDataEnd, then the final reply; true when all data came and the reply is of class 2.
    bool FinishDownload();
    // The decimal digits at the start of the text (leading blanks skipped); 0 when there are none.
    static qint64 LeadingNumber(const QString& text);
    bool SendFileBlocks(const QString& localfile);
    // Starts the Blowfish stream of a file transfer; false (LastError set) when Key is set and it cannot.
    bool StartCipher(bool decrypt);
    void EndTransfer();
    void CloseAll();
    bool HasLineBreak(const QString& text);
    // The line in the connection's encoding; false (LastError set) when Windows-1252 cannot carry it.
    bool EncodeLine(const QString& text, QByteArray& bytes);
    // Bytes of the server (a reply, a listing) as text in the connection's encoding.
    QString DecodeBytes(const QByteArray& bytes) const;
    // FEAT, and the switch to UTF-8 when the server offers it.
    void ChooseEncoding();
    // Counts received data bytes against the bounds; false when the transfer broke one (it then ends).
    bool CountData(qint64 size, bool inMemory);
    // Ends the running transfer early for reason: the data connection goes, and the download fails with it.
    void StopData(const QString& reason);

    void OnCtrlLine(const QString& LineData);
    void OnCtrlClosed();
    void OnCtrlError(qint32 number, const QString& Description);
    void OnDataArrival(const QByteArray& BinData);
    void OnDataClosed();
    void OnConnectionRequest();

    Socket CtrlSocket;
    Socket DataSocket;
    Socket DataSocketServer;

    QQueue<QString> m_replies;
    qint16 m_pendingCode = 0;
    QStringList m_replyLines; // the inner lines of the last multi-line reply
    bool m_utf8 = false;
    qint32 m_currentType = 0;
    QString m_server;
    QString m_user;
    QString m_password;
    bool m_disconnectRequested = false;
    bool m_passiveAllowed = true;
    bool CancelFlag = false;
    bool m_downloadRunning = false;
    QString m_lastCode;
    int m_logins = 0;

    // Transfer state.
    QByteArray m_received;
    std::unique_ptr<QFile> m_localFile;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_expectedTotal = 0;
    qint32 m_stream = 0;
    bool m_decrypting = false;
    bool m_dataConnected = false;
    bool m_dataPrepared = false;
    // A received block could not be decrypted or written.
    bool m_transferFailed = false;
    qint64 m_dataBytes = 0;  // data bytes of the running transfer, for the bounds
    qint64 m_quietBytes = 0; // data bytes since the transfer last made progress
    qint64 m_sentBytes = 0;  // data bytes the last store sent
    bool m_overrun = false;  // the running transfer was stopped early (a bound broken, a write failed)
    QString m_stopReason;    // why, kept beside LastError, which a later reply overwrites
    bool m_listing = false;  // the running transfer is a listing (bound MaxListing)
};
