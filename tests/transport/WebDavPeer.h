#pragma once

#include "NetTestSupport.h"
#include "RequestFront.h"
#include "support/TempDir.h"

#include <QString>
#include <ostream>
#include <sys/types.h>

// The WebDAV servers the tests run, each as users run it: apache with mod_dav, nginx with its dav and dav_ext
// modules, and rclone serve webdav. They differ where the engine must not rely on one of them: nginx and
// rclone move and write under a wrong If-Match, rclone makes a folder that exists again (MKCOL answers 201),
// nginx has no LOCK and no PROPFIND of depth infinity.
enum class DavServer { Apache, Nginx, Rclone };

// "apache", "nginx" or "rclone".
const char* davServerName(DavServer server);
inline void PrintTo(DavServer server, std::ostream* os)
{
    *os << davServerName(server);
}

// One of those servers as a plain process of the test: its own small configuration in a temporary folder,
// 127.0.0.1 and a free port, stopped with the object. The served folder is www/ of that folder; on apache
// and nginx www/secure/ asks for Basic authentication (User / Password below), rclone serves without a
// login.
//
// Run as root, apache serves as www-data: the folder is opened to it, and the test's own files are made
// writable for it (umask 0 while the server lives), so both sides can lay out and change files. nginx and
// rclone run as the test's own user.
class WebDavServer
{
public:
    static inline const QString User = QStringLiteral("anna");
    static inline const QString Password = QStringLiteral("geheim");

    explicit WebDavServer(DavServer server = DavServer::Apache)
        : server_(server)
    {}
    ~WebDavServer();
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // False with the reason in error when the server does not come up. Started again after stop(), it serves
    // the same files on a new port. With a certificate and its key apache speaks TLS (mod_ssl) and url()
    // names https; the other servers refuse them.
    bool start(const QString& cert = QString(), const QString& key = QString());
    void stop();
    DavServer server() const { return server_; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT" (https with TLS) followed by the path (which starts with "/").
    QString url(const QString& path) const;
    // The served folder on disk, with a trailing "/".
    QString disk() const;
    // The server's error log (what it said when a request failed).
    QByteArray errorLog();
    // The requests the server answered, one line each: method, path and status (apache and nginx).
    QByteArray accessLog() const;
    QString error;

private:
    bool writePasswords();
    bool launch(quint16 port, const QString& cert, const QString& key);
    QByteArray apacheConfig(quint16 port, const QString& cert, const QString& key) const;
    QByteArray nginxConfig(quint16 port) const;

    DavServer server_;
    TempDir dir_;
    PeerProcess process_;
    quint16 port_ = 0;
    bool tls_ = false;
};

// tests/peers/dav_front.py before a real WebDAV server: passes every request on, late while asked to, and
// lies about the PUTs of data files while asked to (answers 201 and stores nothing or half of the file).
class LyingWebDavFront : public RequestFront
{
public:
    enum class Lie { None, StoreNothing, StoreHalf };

    // In front of the server on 127.0.0.1:upstream; the switches live in a folder of its own.
    bool start(quint16 upstream) { return RequestFront::start(QStringLiteral("dav_front.py"), upstream); }
    void lie(Lie how);
    // Every request waits ms milliseconds before it is passed on (0: none).
    void delay(int ms);
    // A MOVE goes on without its Overwrite header, so the server replaces its target.
    void ignoreOverwrite(bool on);
    // The first GET after each MOVE that passed is answered 500.
    void failReadAfterMove(bool on);
    // Requests go on without If-Match and If-None-Match, as nginx and rclone serve webdav ignore them.
    void ignoreIfMatch(bool on);
    // The first request whose first line matches the pattern is passed on and answered; every later one waits
    // unanswered until release(), and then ends without being passed on. stopped() tells that the front
    // holds them.
    void stopAfter(const QString& pattern);
    bool stopped() const;
    void release();
    // A PUT's body goes on as it comes. When its client goes before the end, the server is left writing it
    // until it refused a request of the same target (423, 5xx) or releaseCut(); cutHeld() tells that this
    // happened, cutReleased() the server's answer to the cut PUT once it was done with it ("" before).
    void holdCutUploads(bool on);
    bool cutHeld() const;
    void releaseCut();
    QString cutReleased() const;
    QString url(const QString& path) const;
};
