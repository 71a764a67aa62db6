#pragma once

#include "transport/HttpAttachment.h"
#include "transport/Socket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QTemporaryFile>

#include <functional>
#include <memory>

class QFile;

// The system's own HTTP/1.0 and 1.1 client on one Socket, directly, through an HTTP proxy (absolute
// request targets) or through a CONNECT tunnel with TLS.
//
// Used synchronously: a request member returns when the response is complete, which is when the server
// closes the connection (or on cancel); its waits run the event loop. The outcome is in Returnvalue,
// LastError, header, Document and HeaderField. Redirections are not followed by the requests themselves:
// callers hand a 3xx answer to FollowRedirect.
//
// Nothing a server sends can hold the client without bound: a header line, the header block, a body kept in
// Document and a body written to a file each have a limit, and a peer that sends less than MinProgressBytes
// within ResponseTimeout counts as silent. An answer that breaks a bound ends the connection; Returnvalue is
// then 0 and LastError says which bound it broke.
//
// Received bytes become characters one per byte through the ANSI code page, and go back to the same bytes.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QString Referer;
    QString UserAgent;         // the product name at creation; sent when not empty, always in a tunnel request
    qint16 AuthType = 0;       // 0 none, 1 Basic, 2 Digest; learnt from the server's challenge
    QString User;              // "?" asks through GetLogin
    QString Password;          // "?" asks through GetLogin
    QString Proxy;             // proxy text (see ProxyText); "" connects directly
    QString Key;               // Blowfish key for downloads into files; "" none
    qint16 Offline = 0;        // above 0 lets the proxy dialog offer offline work; 2 after the user chose it
    QString url;               // the URL of the current request as the caller gave it
    QString Document;          // body of the last response when it was not written to a file
    QString header;            // status line and header lines of the last response, each with CR LF
    qint16 Returnvalue = 0;    // status of the last response; 0 when no status line arrived
    QString Cookie;            // value of the header "Cookie"; taken from the options part of a URL
    QString LastError;         // reason phrase, or the connection or socket error text
    bool NotConnected = false; // the last request found nobody at the address: nothing of it was sent
    QString HTTPVersion = QStringLiteral("1.1");
    bool ProxyAsk = false; // a failed connection (0, 403, 407) offers the proxy dialog
    QString ProxyCaption;  // caption of the proxy dialog
    // Longest wait in ms for the next sign of the peer (data, a send's progress) during a response or a
    // tunnel answer; then the connection is closed and LastError is "Timeout". 0 waits without limit.
    qint32 ResponseTimeout = 120000;
    // Fewer bytes than this within ResponseTimeout is no progress (a peer dripping its answer).
    qint32 MinProgressBytes = 1024;
    // Longest status or header line, and all of them together, in bytes.
    qint32 MaxHeaderLine = 16384;
    qint32 MaxHeaderBytes = 262144;
    // Longest body kept in Document, in bytes.
    qint64 MaxDocument = qint64(256) << 20;
    // Longest body GetFile writes (before decryption); -1 = no bound. The caller sets it for each download.
    qint64 MaxDownload = -1;

    // Form parts of the next POSTs, in the order added; they stay until ClearAttachments.
    QList<HttpAttachment> AttachmentParts;

    // GET, or POST when PostData is not empty or form parts are present (PostFile alone makes no POST).
    // The body of the answer goes to Document. PostFile "urlencode://" and a path sends that text file's
    // lines URL-encoded; any other PostFile is sent as it is.
    void GetDocument(const QString& url, const QString& PostData = QString(), const QString& PostFile = QString());

    // Form parts; a request with parts posts a multipart/form-data body.
    void ClearAttachments();
    // A text part.
    void AddAttachment(const QString& name, const QString& value);
    // A part whose content is the bytes of file, announced under filename.
    void AddFileAttachment(const QString& name, const QString& filename, const QString& file);
    // A part whose content is data, announced under filename.
    void AddFileDataAttachment(const QString& name, const QString& filename, const QString& data);

    // ---- files and WebDAV (HttpClientWebDAV.cpp)
    // GET (POST when PostData or PostFile is not empty or form parts are present) into the file, which is replaced;
    // whatever the status, the body lands there, an error page too. With Key set the body is decrypted on the way;
    // a body that does not decrypt, or a key without a usable cipher, leaves no file (LastError says why).
    void GetFile(const QString& url,
                 const QString& file,
                 const QString& PostData = QString(),
                 const QString& PostFile = QString());
    // PROPFIND with Depth 1 (the folder and what it holds; 0: the resource alone) and an allprop request;
    // the multi-status answer lands in Document.
    void GetDirectory(const QString& url, int depth = 1);
    // PUT of the text's bytes (one byte per character, as Document holds them).
    void PutDocument(const QString& url, const QString& PutData);
    // PUT of the file's bytes. A missing file sends nothing: LastError says so and Returnvalue stays 0.
    void PutFile(const QString& url, const QString& file);
    // COPY and MOVE to dest (scheme, host and path of dest; the port always written).
    void CopyDocument(const QString& url, const QString& dest);
    // overwrite false: the server refuses (412) when dest exists.
    // ifMatch: moved only while the source's entity tag is this one (412 otherwise).
    void RenameDocument(const QString& url, const QString& dest, bool overwrite = true, const QString& ifMatch = {});
    void DeleteDocument(const QString& url);
    // MKCOL: creates the folder.
    void MakePath(const QString& url);

    // After a 3xx answer to the request of `from`: sends the same request (through `request`, given the
    // target) to the answer's Location, resolved against from. A target on another scheme, host or port
    // gets no login, no cookie and no proxy credentials of from. Not followed (false, the 3xx answer stays,
    // LastError says why) without a Location, from https to http, or to a target whose host part carries a
    // proxy, options or credentials of its own.
    bool FollowRedirect(const QString& from, const std::function<void(const QString&)>& request);

    // The last response arrived whole: its body ended as announced (length, last chunk, or the close of a
    // body without either), with no timeout, cancel or broken bound on the way.
    bool Complete() const;
    // The last response broke a bound (MaxDownload, MaxDocument) and was stopped; LastError says which.
    bool BrokeBound() const { return Overran; }
    // The header of the last response, names compared ignoring case; "" when absent. The first of several
    // headers of one name counts.
    QString HeaderField(const QString& name) const;
    // "SSLCipher=...\n\nSSLIssuer=...\n\nSSLSubject=...\n\nSSLTrusted=True|False"
    QString GetSSLInfo() const;

    bool Cancel() const { return Cancelled; }
    // true closes the connection, which ends any wait of the client.
    void setCancel(bool value);

    // Extra header lines for every later request until ClearHeaders.
    void AddHeader(const QString& name, const QString& text);
    void ClearHeaders();
    // Opens the process's log file at level 99, so every trace line is written.
    void setLogFilename(const QString& file);

    // The value of one parameter of an authentication challenge ("" when absent). Quoted values may hold
    // blanks, commas and quotes; an unquoted value ends at a blank or comma.
    static QString ChallengeParameter(const QString& challenge, const QString& name);
    // The digest in lower-case hex: "MD2", "MD4", "SHA1" (any case) select those, anything else MD5.
    static QString DigestHash(const QString& text, const QString& algorithm);

Q_SIGNALS:
    // Raised when User or Password is "?" (or the cookie's "user" or "passwd" entry is): the handler,
    // connected directly, writes the answers into the two texts.
    void GetLogin(QString& User, QString& Passwd);
    void Progress(qint64 bytes, qint64 bytestotal);
    void Closed();

private:
    // ---- request cycle (HttpClient.cpp)
    void SetUrl(const QString& url);
    void ResetRequest();
    bool OpenConnection();
    bool OpenTunnel();
    void SendRequestLine(const QString& verb);
    QString RequestTarget(bool forTrace) const;
    void SendRequestHeaders(const QString& url);
    // "host", with ":port" when the port is not the scheme's default (the Host header of HTTP/1.1).
    QString HostAndPort() const;
    // Ends the answer because it broke a bound: connection closed, Returnvalue 0, LastError = reason.
    void Overrun(const QString& reason);
    void SendHeader(const QString& name, const QString& value);
    void SendText(const QString& text, bool progress = false);
    void EndHeaders();
    // The request of GetDocument and GetFile (named by call in the trace): a POST with the whole body when
    // post, else a GET.
    void SendGetOrPost(
        const QString& call, bool post, const QString& location, const QString& PostData, const QString& PostFile);
    // ---- POST bodies (HttpClientBody.cpp)
    void SendBody(const QString& PostData, const QString& PostFile);
    static QString NewBoundary();
    void abortBody(const QString& reason);
    bool WaitForPeer(const std::function<bool()>& waiting);
    void WaitResponse();
    void StoreBody(const QByteArray& bytes);
    void StoreHeader(const QString& name, const QString& value);
    void LogBody(const QString& file);
    bool HasHeader(const QString& name) const;
    void Trace(const QString& text, qint16 level = 3) const;
    // One request without a body of its own (HttpClientWebDAV.cpp): request line, common headers, extra
    // header lines, the empty line, the wait; LogBody when traceError and the status is above 200.
    void SimpleRequest(const QString& verb, const QString& url, const QStringList& headers, bool traceError);
    bool StartDecryption();
    bool FinishDecryption();

    // ---- response parser
    void ParseResponse(const QByteArray& piece);
    void ParseLine(const QString& line);
    void ParseChunks();

    // ---- socket events
    void Socket_Closed();
    void Socket_DataArrival(const QByteArray& data, const QString& remoteHost);
    void Socket_Error(qint32 number, const QString& description);
    void Socket_Progress(qint64 bytes, qint64 bytestotal);

    // ---- authentication and proxies (HttpClientAuth.cpp)
    void ResolveLogin();
    bool NextAttempt();
    bool ProxyDialog();
    QString OriginTarget() const;
    QString BasicCredentials() const;
    QString DigestCredentials() const;
    bool AuthorizationReady() const;

    struct AttemptRecord
    {
        qint16 AuthType = 0;
        QString Challenge;
    };

    enum ChunkPhase { ChunkSize, ChunkData, ChunkDataEnd, ChunkDone };

    qint16 Attempted = 0;
    QStringList ExtraHeaders;
    bool HasExtraHeaders = false;
    QString Challenge;
    QHash<QString, QString> ResponseHeaders; // keyed by the lower-case name
    qint16 ParseState = 0;                   // 0 status line, 1 header lines, 2 body
    QByteArray Pending;
    QFile* OutFile = nullptr; // the open download file (not owned); nullptr sends the body to Document
    // A long body meant for Document waits in a temporary file until it is complete: a body without end
    // so takes no more memory than a short one, and only a whole answer within the bound is read in.
    std::unique_ptr<QTemporaryFile> DocumentSpill;
    void SpillDocument(const QByteArray& bytes);
    void TakeSpilledDocument();
    bool Cancelled = false;
    qint64 Received = 0;
    qint64 BodyBytes = 0;   // body bytes of the current answer, for the bounds
    qint64 HeaderBytes = 0; // status and header bytes of the current answer
    qint64 QuietBytes = 0;  // bytes since the peer last made progress
    bool Overran = false;   // the current answer broke a bound
    qint64 ContentLength = 0;
    QString Scheme;
    QString Host;
    qint32 Port = 0;
    QString Path;
    bool ProgressOn = false;
    bool Chunked = false;
    qint64 ChunkLeft = 0;
    ChunkPhase Chunk = ChunkSize;
    QString Method;
    QString RequestVersion;   // the version the last request line wrote
    int CipherHandle = 0;     // decryption stream of the running download, 0 none
    bool StoreFailed = false; // a piece of the download could not be decrypted or written
    ::Socket Socket;
    AttemptRecord LastAttempt;
    QElapsedTimer PeerSilence; // since the last sign of the peer
    bool TimedOut = false;
};
