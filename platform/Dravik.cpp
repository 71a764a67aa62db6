/*
 * Runs Blowfish-CBC encryption and TLS connections on OpenSSL, mostly behind integer handles. An
 * init function builds a context, stores it in a table and returns its handle; later calls look it
 * up there until the cleanup function removes it. Blowfish streams start as copies of a prepared
 * context and pass their data through streamUpdate(), while bf_encrypt_whole() does the whole job
 * in one call. TLS connections enter their table after a completed handshake. The OpenSSL error
 * queue belongs to the thread and is shared by all these calls, so it is emptied around them.
 */
#include "platform/Dravik.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <poll.h>

namespace dravik {

struct BlowfishStream
{
    // Owned by this struct, which is held through smart pointers; a plain copy of the struct would
    // free the context twice.
    EVP_CIPHER_CTX* ctx = nullptr;
    bool encrypt = true;
    bool sawInput = false;
    bool finished = false;
    ~BlowfishStream() { EVP_CIPHER_CTX_free(ctx); }
};

namespace {

// The programs run on one thread (see the design of the event loop), so the tables need no lock; only
// bf_encrypt_whole and BfStream are used from other threads, and they use none of them.

struct TlsConnection
{
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    ~TlsConnection()
    {
        // Both calls accept null, so a half-built connection can be dropped at any early return.
        // The socket stays open, since SSL_set_fd() does not hand over its ownership.
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
};

// One counter for both kinds, starting above 100 so every handle is valid for every caller's test.
int nextHandle = 101;

int takeHandle()
{
    // Wrapping before the increment avoids signed overflow; the largest int itself is not handed
    // out.
    if (nextHandle == std::numeric_limits<int>::max())
        nextHandle = 101;
    return nextHandle++;
}

// An unknown handle makes value() return an empty pointer, which callers test instead of asking
// contains() first.
QHash<int, std::shared_ptr<BlowfishStream>>& streams()
{
    static QHash<int, std::shared_ptr<BlowfishStream>> table;
    return table;
}

// Lookups copy the shared pointer, so a connection stays alive until the call using it returns.
QHash<int, std::shared_ptr<TlsConnection>>& connections()
{
    static QHash<int, std::shared_ptr<TlsConnection>> table;
    return table;
}

// Blowfish lives in OpenSSL's legacy provider. It is loaded into a library context of its own so the
// TLS side keeps the default configuration.
struct BlowfishLibrary
{
    OSSL_LIB_CTX* libctx = nullptr;
    EVP_CIPHER* cipher = nullptr;

    BlowfishLibrary()
    {
        libctx = OSSL_LIB_CTX_new();
        if (!libctx)
            return;
        // Loading one provider explicitly turns off OpenSSL's automatic loading of the default
        // provider, so both are named. A failure leaves cipher null, which bf_available() and
        // readyStream() test.
        if (!OSSL_PROVIDER_load(libctx, "legacy") || !OSSL_PROVIDER_load(libctx, "default")) {
            ERR_clear_error();
            return;
        }
        cipher = EVP_CIPHER_fetch(libctx, "BF-CBC", nullptr);
        ERR_clear_error();
    }
};

const BlowfishLibrary& blowfish()
{
    // C++ initialises a local static once even when several threads arrive together, so workers
    // may be the first callers.
    static const BlowfishLibrary library;
    return library;
}

// Setting up a Blowfish key costs as much as encrypting about 4 KB. A run encrypts every file under one key,
// so the stream last set up is kept and every new stream under the same key, vector and direction starts as
// a copy of it.
struct PreparedStream
{
    // Key, vector and direction record what ctx was set up for. No data is run through ctx itself;
    // it is only copied, so it stays at the start of a stream.
    QByteArray key;
    QByteArray iv;
    bool encrypt = true;
    EVP_CIPHER_CTX* ctx = nullptr;
    ~PreparedStream() { EVP_CIPHER_CTX_free(ctx); }
};

PreparedStream& prepared()
{
    // Shared by the handle-based functions, which run on one thread; the others keep a
    // thread_local one.
    static PreparedStream stream;
    return stream;
}

EVP_CIPHER_CTX* newStream(const EVP_CIPHER* cipher, QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const int enc = encrypt ? 1 : 0;
    // Blowfish keys vary in length, so the cipher is chosen first, then the length set, and only
    // then the key given. With a 5-byte key and no length set, OpenSSL would read its default of
    // 16 bytes, past the end of the key.
    if (!ctx || !EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, enc, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) ||
        !EVP_CipherInit_ex2(ctx,
                            nullptr,
                            reinterpret_cast<const unsigned char*>(key.data()),
                            reinterpret_cast<const unsigned char*>(iv.data()),
                            enc,
                            nullptr)) {
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

// The kept stream of `ready` set up for key, vector and direction, made anew when any differs; null when the
// key or vector cannot be used.
const EVP_CIPHER_CTX* readyStream(PreparedStream& ready, QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    const EVP_CIPHER* cipher = blowfish().cipher;
    // Blowfish takes keys of up to 56 bytes (448 bits), and the CBC vector is one block of 8
    // bytes.
    if (!cipher || key.isEmpty() || key.size() > 56 || iv.size() != 8)
        return nullptr;
    if (!ready.ctx || ready.encrypt != encrypt || QByteArrayView(ready.key) != key || QByteArrayView(ready.iv) != iv) {
        // The new context is built before the old one is freed, so a failure leaves the former
        // set-up usable and its key, vector and direction still matching.
        EVP_CIPHER_CTX* ctx = newStream(cipher, key, iv, encrypt);
        if (!ctx) {
            ERR_clear_error();
            return nullptr;
        }
        EVP_CIPHER_CTX_free(ready.ctx);
        ready.ctx = ctx;
        ready.key = key.toByteArray();
        ready.iv = iv.toByteArray();
        ready.encrypt = encrypt;
    }
    return ready.ctx;
}

int bfInit(QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    // A return of 0 means failure and cannot be mistaken for a handle, as those start at 101.
    const EVP_CIPHER_CTX* ready = readyStream(prepared(), key, iv, encrypt);
    if (!ready)
        return 0;
    auto stream = std::make_shared<BlowfishStream>();
    stream->encrypt = encrypt;
    stream->ctx = EVP_CIPHER_CTX_new();
    // The copy carries the expanded key and the starting vector, and from here on is independent
    // of the prepared context.
    if (!stream->ctx || !EVP_CIPHER_CTX_copy(stream->ctx, ready)) {
        ERR_clear_error();
        return 0;
    }
    const int handle = takeHandle();
    streams().insert(handle, stream);
    return handle;
}

int streamUpdate(BlowfishStream* stream, QByteArrayView input, QByteArray& output, bool final, bool encrypt)
{
    // Cleared before input is read, so input must not be a view of output's own bytes. A null
    // stream, the wrong direction or a finished stream gives 0 and empty output.
    output.clear();
    if (!stream || stream->encrypt != encrypt || stream->finished)
        return 0;
    // Room for the input, a held-back block and a padding block.
    output.resize(input.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int total = 0;
    if (!input.isEmpty()) {
        // Remembered for the final call: finalising without any input would yield 8 bytes of
        // padding when encrypting and an error when decrypting.
        stream->sawInput = true;
        int len = 0;
        if (!EVP_CipherUpdate(
                stream->ctx, out, &len, reinterpret_cast<const unsigned char*>(input.data()), int(input.size()))) {
            ERR_clear_error();
            output.clear();
            return 0;
        }
        // Can be less than the input. Encrypting 20 bytes yields 16 here and holds back 4, which
        // the final call pads to 8, 24 in all. Decrypting holds back the last full block, as it
        // may be padding.
        total = len;
    }
    if (final) {
        // Set before the attempt, so a stream whose final step fails is over as well.
        stream->finished = true;
        // An empty stream stays empty in both directions, whatever the call pattern.
        if (stream->sawInput) {
            int len = 0;
            // Fails when decrypting if the total length is not a multiple of 8 or the padding is
            // wrong. This call's bytes are then discarded, but those of earlier calls are already
            // with the caller.
            if (!EVP_CipherFinal_ex(stream->ctx, out + total, &len)) {
                ERR_clear_error();
                output.clear();
                return 0;
            }
            total += len;
        }
    }
    output.resize(total);
    return 1;
}

int bfUpdate(int handle, QByteArrayView input, QByteArray& output, bool final, bool encrypt)
{
    const auto stream = streams().value(handle);
    return streamUpdate(stream.get(), input, output, final, encrypt);
}

bool isAddress(const QString& name)
{
    // Characters outside Latin-1 turn into "?", which no address contains, so such names count as
    // host names. The 16-byte buffer fits the longer IPv6 form.
    const QByteArray text = name.toLatin1();
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

// Runs a handshake step until it is done, failed or the deadline passed; the socket is non-blocking
// meanwhile and gets its old mode back afterwards.
bool handshake(SSL* ssl, int socket, int handshakeMs, bool client)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0)
        return false;
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    const QDeadlineTimer deadline{std::chrono::milliseconds(handshakeMs)};
    bool done = false;
    for (;;) {
        // SSL_get_error() also looks at this thread's error queue, so a leftover entry would make
        // a mere "want read" look like a failure.
        ERR_clear_error();
        const int r = client ? SSL_connect(ssl) : SSL_accept(ssl);
        if (r == 1) {
            done = true;
            break;
        }
        const int err = SSL_get_error(ssl, r);
        // These two results mean the step can be repeated once the socket is ready; anything else
        // ends the handshake.
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
            break;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            break;
        pollfd p{socket, short(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        // Waits at most a second at a time, then tries the step again: 2500 ms left allows waits
        // of 1000, 1000 and 500. A negative remainder means a deadline without end. A signal that
        // interrupts poll() just leads to another round.
        const int waited = poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1000)));
        if (waited < 0 && errno != EINTR)
            break;
    }
    ERR_clear_error();
    fcntl(socket, F_SETFL, flags);
    return done;
}

void ignoreBrokenPipes()
{
    // A peer that closed while we write must give an error, not end the process.
    static const bool done = [] {
        // Holds for the whole process; writing to a closed connection then returns an error that
        // ssl_send() can report. The static initialiser makes it run once.
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

// Called after a successful handshake only, so the table holds no half-open connections.
int storeConnection(std::shared_ptr<TlsConnection> connection)
{
    const int handle = takeHandle();
    connections().insert(handle, std::move(connection));
    return handle;
}

QString nameText(const X509_NAME* name)
{
    if (!name)
        return {};
    char buffer[1000];
    // Gives the one-line form such as "/O=Example/CN=host"; a name longer than the buffer is cut
    // off.
    if (!X509_NAME_oneline(name, buffer, sizeof buffer))
        return {};
    return QString::fromUtf8(buffer);
}

} // namespace

bool bf_available()
{
    // The first call loads the providers, so it can take longer than later ones.
    return blowfish().cipher != nullptr;
}

int bf_encrypt_init(QByteArrayView key, QByteArrayView iv)
{
    return bfInit(key, iv, true);
}

int bf_decrypt_init(QByteArrayView key, QByteArrayView iv)
{
    return bfInit(key, iv, false);
}

int bf_encrypt(int handle, QByteArrayView input, QByteArray& output, bool final)
{
    return bfUpdate(handle, input, output, final, true);
}

int bf_decrypt(int handle, QByteArrayView input, QByteArray& output, bool final)
{
    return bfUpdate(handle, input, output, final, false);
}

// Frees the key material's context along with the stream; a held-back block that was not finalised
// is lost. An unknown handle is ignored.
void bf_cleanup(int handle)
{
    streams().remove(handle);
}

bool bf_encrypt_whole(QByteArrayView key, QByteArrayView iv, QByteArrayView input, QByteArray& output)
{
    output.clear();
    // Each thread keeps its own key set-up, so workers never share a stream or the handle table.
    thread_local PreparedStream ready;
    // Checked before the empty-input case, so an unusable key gives false even when there is
    // nothing to encrypt.
    const EVP_CIPHER_CTX* kept = readyStream(ready, key, iv, true);
    if (!kept)
        return false;
    if (input.isEmpty())
        return true;
    // Padding adds 1 to 8 bytes, and the padded length must still fit OpenSSL's int.
    if (input.size() > std::numeric_limits<int>::max() - 8)
        return false;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    // Enough for the worst case: 20 bytes become 24, while 24 become 32 because a full block of
    // padding is added.
    output.resize(input.size() + 8);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int len = 0;
    int last = 0;
    if (!ctx || !EVP_CIPHER_CTX_copy(ctx.get(), kept) ||
        !EVP_CipherUpdate(
            ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), out + len, &last)) {
        ERR_clear_error();
        output.clear();
        return false;
    }
    output.resize(len + last);
    return true;
}

BfStream::BfStream(QByteArrayView key, QByteArrayView iv, bool encrypt)
    : m_encrypt(encrypt)
{
    // Each thread keeps its own key set-up, as for bf_encrypt_whole.
    thread_local PreparedStream ready;
    const EVP_CIPHER_CTX* kept = readyStream(ready, key, iv, encrypt);
    // A constructor cannot return a failure, so m_stream stays empty and update() then returns 0.
    if (!kept)
        return;
    auto stream = std::make_unique<BlowfishStream>();
    stream->encrypt = encrypt;
    stream->ctx = EVP_CIPHER_CTX_new();
    if (!stream->ctx || !EVP_CIPHER_CTX_copy(stream->ctx, kept)) {
        ERR_clear_error();
        return;
    }
    m_stream = std::move(stream);
}

// Defined here, where BlowfishStream is complete, so that its destructor can run and free the
// context.
BfStream::~BfStream() = default;

int BfStream::update(QByteArrayView input, QByteArray& output, bool final)
{
    return streamUpdate(m_stream.get(), input, output, final, m_encrypt);
}

// Returns a handle, or one of the Ssl codes. The socket stays the caller's in both cases and must
// outlive the handle.
int ssl_init_client(int socket, const QString& caFile, const QString& peerName, bool allowUnverified, int handshakeMs)
{
    ignoreBrokenPipes();
    auto c = std::make_shared<TlsConnection>();
    c->ctx = SSL_CTX_new(TLS_client_method());
    if (!c->ctx)
        return SslNoContext;
    SSL_CTX_set_min_proto_version(c->ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(c->ctx);
    // The file adds to the system's certificate authorities and does not replace them. A path that
    // does not exist is skipped; an existing file that cannot be loaded is an error.
    if (!caFile.isEmpty() && QFile::exists(caFile) &&
        !SSL_CTX_load_verify_locations(c->ctx, QFile::encodeName(caFile).constData(), nullptr)) {
        ERR_clear_error();
        return SslBadCaFile;
    }
    // With SSL_VERIFY_NONE the handshake goes on despite a bad certificate, but the result is
    // still recorded for ssl_getverify().
    SSL_CTX_set_verify(c->ctx, allowUnverified ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
    c->ssl = SSL_new(c->ctx);
    if (!c->ssl || !SSL_set_fd(c->ssl, socket))
        return SslNoContext;
    // Partial writes let ssl_send() return after part of the data. The moving buffer lets a
    // repeated send pass the same bytes from another place in memory.
    SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!peerName.isEmpty()) {
        const QByteArray name = peerName.toUtf8();
        // Has to be set before the handshake, which does the comparing. An address is matched
        // against the certificate's IP entries and not sent as server name, since that TLS
        // extension carries host names only. An empty peerName means no name check.
        if (isAddress(peerName)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c->ssl), name.constData());
        } else {
            SSL_set_tlsext_host_name(c->ssl, name.constData());
            SSL_set1_host(c->ssl, name.constData());
        }
    }
    if (!handshake(c->ssl, socket, handshakeMs, true)) {
        // The verify result lives in the SSL object and so survives the clearing of the error
        // queue. It is still X509_V_OK when the handshake broke off before any certificate was
        // checked, as on a timeout.
        const bool unverified = !allowUnverified && SSL_get_verify_result(c->ssl) != X509_V_OK;
        return unverified ? SslNotVerified : SslHandshakeFailed;
    }
    return storeConnection(std::move(c));
}

int ssl_init_server(int socket, const QString& certificateFile, const QString& keyFile, int handshakeMs)
{
    ignoreBrokenPipes();
    auto c = std::make_shared<TlsConnection>();
    c->ctx = SSL_CTX_new(TLS_server_method());
    if (!c->ctx)
        return SslNoContext;
    SSL_CTX_set_min_proto_version(c->ctx, TLS1_2_VERSION);
    // The chain file is PEM with the server's own certificate first. The key comes second because
    // it is compared with the certificate already loaded.
    if (SSL_CTX_use_certificate_chain_file(c->ctx, QFile::encodeName(certificateFile).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(c->ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(c->ctx) != 1) {
        ERR_clear_error();
        return SslBadCertificate;
    }
    c->ssl = SSL_new(c->ctx);
    if (!c->ssl || !SSL_set_fd(c->ssl, socket))
        return SslNoContext;
    SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // No client certificate is requested, so for these handles ssl_getsubject() and
    // ssl_getissuer() return empty text and ssl_getverify() returns -1.
    if (!handshake(c->ssl, socket, handshakeMs, false))
        return SslHandshakeFailed;
    return storeConnection(std::move(c));
}

QString ssl_getcipher(int handle)
{
    const auto c = connections().value(handle);
    if (!c)
        return {};
    const char* name = SSL_get_cipher_name(c->ssl);
    return name ? QString::fromLatin1(name) : QString();
}

QString ssl_getsubject(int handle)
{
    const auto c = connections().value(handle);
    // A borrowed pointer that must not be freed; it is valid while c keeps the connection alive,
    // and nameText() copies the text out.
    const X509* peer = c ? SSL_get0_peer_certificate(c->ssl) : nullptr;
    return peer ? nameText(X509_get_subject_name(peer)) : QString();
}

QString ssl_getissuer(int handle)
{
    const auto c = connections().value(handle);
    const X509* peer = c ? SSL_get0_peer_certificate(c->ssl) : nullptr;
    return peer ? nameText(X509_get_issuer_name(peer)) : QString();
}

int ssl_getverify(int handle)
{
    const auto c = connections().value(handle);
    // Without a certificate OpenSSL reports success; nothing was verified then.
    if (!c || !SSL_get0_peer_certificate(c->ssl))
        return -1;
    // 0 (X509_V_OK) means the certificate passed; other values are OpenSSL's reason codes. They
    // can occur on a working connection opened with allowUnverified.
    return int(SSL_get_verify_result(c->ssl));
}

int ssl_send(int handle, QByteArrayView bytes)
{
    const auto c = connections().value(handle);
    if (!c)
        return SslFailed;
    if (bytes.isEmpty())
        return 0;
    ERR_clear_error();
    // SSL_write() takes an int, so one call offers at most 1 GiB. The count returned may be
    // smaller than the input, and the caller sends the rest.
    const int n = SSL_write(c->ssl, bytes.data(), int(std::min<qsizetype>(bytes.size(), 1 << 30)));
    if (n > 0)
        return n;
    const int err = SSL_get_error(c->ssl, n);
    ERR_clear_error();
    // Writing can also wait for incoming data, as TLS may have protocol messages to handle first.
    // The caller has to repeat the send with the same bytes.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        return SslWouldBlock;
    if (err == SSL_ERROR_ZERO_RETURN)
        return 0;
    return SslFailed;
}

int ssl_recv(int handle, char* buffer, int room)
{
    const auto c = connections().value(handle);
    if (!c || room <= 0)
        return SslClosed;
    ERR_clear_error();
    // A record may hold more than room; the remainder waits inside the SSL object, where polling
    // the socket does not show it. Read on until 0 comes back.
    const int n = SSL_read(c->ssl, buffer, room);
    if (n > 0)
        return n;
    const int err = SSL_get_error(c->ssl, n);
    ERR_clear_error();
    // Here 0 means "nothing yet", unlike a plain recv(); the end of the connection and errors are
    // both SslClosed.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        return 0;
    return SslClosed;
}

void ssl_cleanup(int handle)
{
    // Taken out of the table first, so the handle is invalid at once and the connection is freed
    // when c goes out of scope.
    const auto c = connections().take(handle);
    if (!c)
        return;
    // Only a polite close notification; the socket is closed right after, so no answer is awaited.
    const int fd = SSL_get_fd(c->ssl);
    // Non-blocking for the moment, so that a full send buffer cannot stall the cleanup. The
    // descriptor is used here, so the socket must still be open.
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (!(SSL_get_shutdown(c->ssl) & SSL_SENT_SHUTDOWN))
        SSL_shutdown(c->ssl);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags);
    ERR_clear_error();
}

} // namespace dravik
