#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// The TLS and Blowfish library the transport layer calls by name, built on OpenSSL 3.
//
// Handles are small positive numbers from a process-wide table; 0 or a negative value is no handle.
// Every function accepts any handle value: an unknown or released handle does nothing and fails.
// Functions with handles belong to the programs' one thread.
namespace dravik {

// ---- Blowfish streams ------------------------------------------------------------------------------
//
// Blowfish in CBC mode with PKCS#7 padding (what `openssl enc -bf-cbc` reads and writes), so a stream made
// here decrypts with the standard tools given the key bytes and the initialisation vector.
// Two call patterns give the same bytes: blocks with `final` set on the last block only, or chunks with
// `final` false followed by one call without input and `final` true. Decryption holds back the last block
// until the final call, which checks the padding. An empty stream encrypts to no bytes at all, and no
// bytes decrypt as a good empty stream (also when the only call is the final one).

// The initialisation vector every caller of the system passes.
inline constexpr char BlowfishIV[] = "40736295";

// True when this build can run Blowfish (OpenSSL's legacy provider loads).
bool bf_available();

// Returns a stream handle above 0, or 0 when Blowfish is not available or the key (1 to 56 bytes) or the
// initialisation vector (8 bytes) is unusable.
int bf_encrypt_init(QByteArrayView key, QByteArrayView iv);
int bf_decrypt_init(QByteArrayView key, QByteArrayView iv);

// Feeds `input` into the stream and sets `output` to the bytes the call produces (never more than the
// input length plus 8). Returns 1 on success, 0 on failure. For decryption, 1 from the final call means the
// data was good; anything else means a wrong key or damaged data.
int bf_encrypt(int handle, QByteArrayView input, QByteArray& output, bool final);
int bf_decrypt(int handle, QByteArrayView input, QByteArray& output, bool final);

void bf_cleanup(int handle);

// A whole content encrypted in one call, the bytes a stream would give for it (none for an empty content).
// Outside the handle table and safe to call from several threads at once; false when Blowfish is not
// available or the key or vector is unusable.
bool bf_encrypt_whole(QByteArrayView key, QByteArrayView iv, QByteArrayView input, QByteArray& output);

struct BlowfishStream;

// A stream its caller owns, outside the handle table: a worker thread runs it while the programs' thread
// uses the table. The same bytes and the same call patterns as a handle's stream of the same direction.
class BfStream
{
public:
    BfStream(QByteArrayView key, QByteArrayView iv, bool encrypt);
    ~BfStream();
    BfStream(const BfStream&) = delete;
    BfStream& operator=(const BfStream&) = delete;
    // False when Blowfish is not available or the key or vector is unusable.
    bool valid() const { return m_stream != nullptr; }
    // As bf_encrypt or bf_decrypt.
    int update(QByteArrayView input, QByteArray& output, bool final);

private:
    std::unique_ptr<BlowfishStream> m_stream;
    bool m_encrypt;
};

// ---- TLS over a connected socket ---------------------------------------------------------------------
//
// The socket may be blocking or not: the handshake waits for it itself, bounded by `handshakeMs` on a
// monotonic clock. After the handshake, ssl_send and ssl_recv never block.

inline constexpr int DefaultHandshakeMs = 20000;

// Failure results of ssl_init_client (-20 to 0) and ssl_init_server (100 and below).
enum SslInitError {
    SslNoContext = -1,       // the library could not set up a context
    SslBadCaFile = -2,       // the CA file is given and exists but cannot be read
    SslHandshakeFailed = -3, // handshake failed, timed out or the peer closed
    SslNotVerified = -4,     // the peer's certificate did not verify and that was not allowed
    SslBadCertificate = -5,  // server certificate or key file cannot be used
};

// Client side. The peer's certificate is checked against the system's CA store plus `caFile` (when the
// file exists) and against `peerName` (host name or dotted address; "" skips the name check). Unless
// `allowUnverified` is true, a certificate that does not verify ends the handshake with SslNotVerified.
// Returns a handle above 100, or a value from -20 to 0.
int ssl_init_client(int socket,
                    const QString& caFile,
                    const QString& peerName,
                    bool allowUnverified = false,
                    int handshakeMs = DefaultHandshakeMs);

// Server side with a PEM certificate (chain) file and a PEM key file. Returns a handle above 100, or a
// failure value (100 and below).
int ssl_init_server(int socket,
                    const QString& certificateFile,
                    const QString& keyFile,
                    int handshakeMs = DefaultHandshakeMs);

QString ssl_getcipher(int handle);
QString ssl_getsubject(int handle);
QString ssl_getissuer(int handle);

// 0 when the peer's certificate verified; otherwise OpenSSL's verification code (or -1 without one).
int ssl_getverify(int handle);

// Send results: bytes taken (above 0), 0 when the connection is closed, SslWouldBlock when nothing can be
// taken right now, SslFailed on an error.
// Receive results: bytes read (above 0), 0 when nothing is there now, SslClosed when the peer closed the
// connection or it failed.
inline constexpr int SslWouldBlock = -2;
inline constexpr int SslFailed = -1;
inline constexpr int SslClosed = -1;

int ssl_send(int handle, QByteArrayView bytes);
int ssl_recv(int handle, char* buffer, int room);

// Sends the close notification when it can without blocking and frees the handle; call before closing
// the socket.
void ssl_cleanup(int handle);

} // namespace dravik
