#pragma once

#include "NetTestSupport.h"
#include "support/TempDir.h"

#include <QString>
#include <sys/types.h>

// apache2 with mod_dav and mod_dav_fs as a plain process of the test: its own small configuration in a
// temporary folder, 127.0.0.1 and a free port, stopped with the object. The served folder is www/ of that
// folder; www/secure/ asks for Basic authentication (User / Password below).
//
// Run as root, apache serves as www-data: the folder is opened to it, and the test's own files are made
// writable for it (umask 0 while the server lives), so both sides can lay out and change files.
class WebDavServer
{
public:
    static inline const QString User = QStringLiteral("anna");
    static inline const QString Password = QStringLiteral("geheim");

    WebDavServer() = default;
    ~WebDavServer();
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // False with the reason in error when apache does not come up. With a certificate and its key it speaks
    // TLS (mod_ssl) and url() names https.
    bool start(const QString& cert = QString(), const QString& key = QString());
    void stop();
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT" (https with TLS) followed by the path (which starts with "/").
    QString url(const QString& path) const;
    // The served folder on disk, with a trailing "/".
    QString disk() const;
    // The server's error log (what apache said when a request failed).
    QByteArray errorLog() const;
    // The requests the server answered, one line each: method, path and status.
    QByteArray accessLog() const;
    QString error;

private:
    TempDir dir_;
    PeerProcess process_;
    quint16 port_ = 0;
    bool tls_ = false;
    bool umaskSet_ = false;
    mode_t oldUmask_ = 0;
};

// A second, independent WebDAV server: rclone serving a temporary folder on 127.0.0.1 and a free port, so
// listings are proven against two servers' ways of writing them.
class RcloneWebDavServer
{
public:
    bool start();
    QString url(const QString& path) const;
    // The served folder on disk, with a trailing "/".
    QString disk() const;
    QString error;

private:
    TempDir dir_;
    PeerProcess process_;
    quint16 port_ = 0;
};

// tests/peers/dav_front.py before a real WebDAV server: passes every request on, late while asked to, and
// lies about the PUTs of data files while asked to (answers 201 and stores nothing or half of the file).
class LyingWebDavFront
{
public:
    enum class Lie { None, StoreNothing, StoreHalf };

    // In front of the server on 127.0.0.1:upstream; the switches live in a folder of its own.
    bool start(quint16 upstream);
    void lie(Lie how);
    // Every request waits ms milliseconds before it is passed on (0: none).
    void delay(int ms);
    // A MOVE goes on without its Overwrite header, so the server replaces its target.
    void ignoreOverwrite(bool on);
    // The first GET after each MOVE that passed is answered 500.
    void failReadAfterMove(bool on);
    // Requests go on without If-Match and If-None-Match, as nginx and rclone serve webdav ignore them.
    void ignoreIfMatch(bool on);
    // The first lines of the requests that came so far ("MKCOL /path HTTP/1.1").
    QStringList requests() const;
    QString url(const QString& path) const;
    QString error;

private:
    void setSwitch(const QString& name, bool on);

    TempDir dir_;
    PeerProcess process_;
    quint16 port_ = 0;
};
