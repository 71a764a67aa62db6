#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "transport/SocketModule.h"

class SocketWindow;

// Values of Socket::state.
enum SocketState : qint32 {
    SocketClosed = 1,
    SocketListening = 2,
    SocketConnecting = 3,
    SocketConnected = 4,
};

// What Socket::HandleEvent is told about; the numbers are the notification events, 0 an error text.
enum SocketEventKind : qint32 {
    SocketEventError = 0,
    SocketEventData = 1,
    SocketEventWritable = 2,
    SocketEventConnectionRequest = 8,
    SocketEventConnected = 16,
    SocketEventClosed = 32,
};

// The system's one network endpoint: a non-blocking IPv4 socket (TCP, UDP for SendDataTo and a UDP
// Listen) whose readiness arrives through the thread's event loop, with optional TLS.
//
// Owners set the public fields, call Connect, Listen or Accept, send with SendData or SendFile, and receive
// everything else as signals, which are emitted while the owner's waits run the event loop
// (SocketModule::PumpMessage). Only a send waiting for room (at most 5 seconds per attempt) and the TLS
// set-up inside Connect block the thread.
class Socket : public QObject
{
    Q_OBJECT

public:
    explicit Socket(QObject* parent = nullptr);
    ~Socket() override;

    qint32 SocketHandle = 0; // 0 = none; also the key by which notifications find the Socket
    qint32 state = SocketClosed;
    // Before Connect or Listen: the local port to bind (0 = any). Afterwards the bound port as a signed
    // 16-bit value (above 32767 it reads as the port minus 65536).
    qint32 LocalPort = 0;
    QString RemoteHost;
    qint32 RemotePort = 0;
    // When set, received data arrives as lines split at it, and it is appended to every text sent.
    QString LineSeparator;
    // Longest line kept while waiting for its separator; a peer that sends more without one is cut off
    // (Error, then Closed).
    qint32 MaxLineLength = 65536;
    qint16 timeout = 5000; // limit in ms for establishing a connection; 0 = none of our own
    qint32 protocol = 0;   // 0 TCP, 1 UDP
    qint64 BytesSent = 0;
    qint64 BytesReceived = 0;
    bool SSLEnable = false;
    QString SSLCipher;
    QString SSLSubject;
    QString SSLIssuer;
    QString SSLServerCertificate;
    QString SSLServerKey;
    bool SSLTrusted = false;
    // The last TLS set-up ended because the peer's certificate did not verify (set until the next Connect).
    bool SSLCertificateRefused = false;
    // CA certificates trusted besides the system's store (used when the file exists). The system's store is
    // the one OpenSSL finds, so SSL_CERT_FILE and SSL_CERT_DIR name it as they do for other programs.
    QString SSLCAFile;
    // The CA file every client of the program trusts: "dravik.crt" beside the program.
    static QString DefaultCAFile();
    // What a client says when SSLCertificateRefused ends its connection; `where` is "host:port" or "". It names
    // the remedies: the CA as "dravik.crt" beside the program, or a bundle in SSL_CERT_FILE.
    static QString CertificateRefusedText(const QString& where);
    qint32 SSLHandle = 0;
    bool SSLAutoInitialize = true;
    // A peer certificate that does not verify ends the connection unless this is set; SSLTrusted then
    // tells whether it verified.
    bool SSLAllowUntrusted = false;
    // The name the peer's certificate must carry; "" = the host given to Connect. A tunnel through a proxy
    // connects to the proxy but must check the certificate of the host behind it.
    QString SSLPeerName;

    // Outcome in `state` and the signals: a plain connection returns in state 3 (or 1 when refused at once);
    // a TLS connection returns in state 4 with Connected emitted, or in state 1.
    void Connect(const QString& Host, qint32 Port);
    // Starts TLS on the connected socket (Connect does it when SSLAutoInitialize is set).
    void SSLInit();
    void Listen();
    // The socket's local address, or MyIP when it has none of its own.
    QString LocalIP() const;
    // Bytes sent, or minus the bytes sent before an error (-1 when none were). A text goes out as Windows-1252
    // with LineSeparator appended.
    qint32 SendData(const QString& Data, bool ProgressEnabled = false);
    qint32 SendData(const QByteArray& Data, bool ProgressEnabled = false);
    qint32 SendDataTo(const QByteArray& Data, const QString& Host, qint32 Port);
    void Disconnect();
    // Takes over the pending connection of a listening Socket.
    void Accept(Socket& listener);
    // The file in 5000-byte blocks; bytes sent or a negative SendData result; 0 for a missing file.
    qint64 SendFile(const QString& path);
    QString GetIP(const QString& hostname, qint16 adapter) const;
    QString GetDNS(const QString& address) const;
    QString MyIP() const;
    QString MyName() const;
    static bool IsPrivateIP(const QString& address);
    // Of the given addresses: the first public one, else the first private one, else "".
    static QString ChooseMyIP(const QStringList& addresses);

    // Called by the notification procedure and by the Socket itself.
    void HandleEvent(SocketEventKind kind, const QVariant& value = {});

Q_SIGNALS:
    void Connected();
    void Closed();
    void SendComplete();
    void DataArrival(const QByteArray& BinData, const QString& RemoteHostIP);
    void LineDataArrival(const QString& LineData, const QString& RemoteHostIP);
    void Error(qint32 number, const QString& Description);
    void ConnectionRequest();
    void Progress(qint64 bytes, qint64 bytestotal);

private:
    friend qint32 SocketModule::SocketWindowProc(int, qint32, qint32);
    friend class SocketWindow;

    void CreateWindow();
    void DestroyWindow();
    void StartEvents();
    // Asks for notifications of `events` (SocketModule::SocketEvent bits), which makes the socket
    // non-blocking; 0 switches them off and makes it blocking again.
    bool Select(int events);
    void ReadTlsTexts();
    bool ConnectBlocking(quint32 address, quint16 port);
    // Until the socket can take data, at most 5 s, handling the thread's events meanwhile; false when it
    // cannot, or when it was closed meanwhile.
    bool WaitToSend();

    QString m_lineBuffer;
    QPointer<SocketWindow> m_window;
    QString m_connectHost;
    int m_connectError = 0;
};

// The process-wide list of registered Sockets, by which notifications find their Socket.
QList<Socket*>& SocketList();
