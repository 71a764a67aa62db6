#pragma once

#include "NetTestSupport.h"
#include "support/TempDir.h"

#include <QString>
#include <QStringList>

// A front of tests/peers before a real server on 127.0.0.1 (dav_front.py, ftp_front.py): passes every request
// on, logs its first line, and fails one request as a real network does, while asked to.
class RequestFront
{
public:
    enum class Failure {
        // Passed on and done by the server; the connection closes before its answer comes back.
        LoseAnswer,
        // Answered by the front with the server's error (HTTP 503, FTP 451) and not passed on.
        ServerError,
        // The connection closes before the request is passed on.
        Cut,
        // Held, unanswered, until releaseHeld(); then passed on as any other (its client may be gone by then).
        Hold,
    };

    // The front of the script before the server on 127.0.0.1:upstream; its switches live in a folder of its own.
    bool start(const QString& script, quint16 upstream);
    quint16 port() const { return port_; }
    // The n-th request from now on (1-based), of those whose first line matches the pattern ("" = every one),
    // fails once, as how says; an earlier ask that has not failed yet is dropped.
    void failRequest(int n, Failure how, const QString& pattern = QString());
    // The failure asked for last (after failRequest) reaches the client only once another computer had its turn:
    // the front makes a file "go" in the folder signals and waits for a file "held" or "refused" there.
    void holdFailure(const QString& signals);
    // No request fails (any more).
    void failNone();
    // The first line of the request that failed since the last failRequest; "" while none did.
    QString failed() const;
    // A request asked to be held is held now; releaseHeld() lets it go on, or with drop closes its connection
    // without it (as when its client died before it left).
    bool held() const;
    void releaseHeld(bool drop = false);
    // The first lines of the requests that came so far ("MKCOL /path HTTP/1.1", "RNTO /austausch/index.dat").
    QStringList requests() const;
    QString error;
    // A file of the front's switch folder.
    QString file(const QString& name) const { return dir_.file(name); }

protected:
    void setSwitch(const QString& name, bool on);

private:
    TempDir dir_;
    PeerProcess process_;
    quint16 port_ = 0;
};
