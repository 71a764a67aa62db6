#pragma once

#include "FtpTestSupport.h"
#include "FuseMount.h"
#include "HttpPeers.h"
#include "WebDavPeer.h"
#include "support/TempDir.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// The kinds of exchange folder, each on its real server: the suites that tell the story of computers
// sharing a folder run against every one of them. A web folder runs on apache (WebDav), and where a road
// meets what servers do differently also on nginx and on rclone serve webdav. LinklessFuse and RcloneMount are
// paths on a FUSE mount that has neither hard links nor the flags of renameat2 (FuseMount), FatStick a path on a
// FAT disk image mounted by fusefat, as a stick is. An FTP folder runs on
// pyftpdlib (Ftp), and where a road meets what servers do differently also on proftpd (FtpProftpd) and pure-ftpd
// (FtpPureftpd).
enum class ExchangeKind {
    Path,
    Ftp,
    WebDav,
    Script,
    WebDavNginx,
    WebDavRclone,
    LinklessFuse,
    RcloneMount,
    FtpProftpd,
    FtpPureftpd,
    FatStick
};

// The kind is a web folder, on whichever server.
bool isWebDav(ExchangeKind kind);
// The kind is an FTP folder, on whichever server.
inline bool isFtp(ExchangeKind kind)
{
    return kind == ExchangeKind::Ftp || kind == ExchangeKind::FtpProftpd || kind == ExchangeKind::FtpPureftpd;
}
// The server of a web folder's kind (apache for every other kind).
DavServer davServerOf(ExchangeKind kind);

// The web folder on each of its servers.
inline auto everyDavServer()
{
    return ::testing::Values(ExchangeKind::WebDav, ExchangeKind::WebDavNginx, ExchangeKind::WebDavRclone);
}
// A path, FTP, and the web folder on each of its servers.
inline auto pathFtpAndEveryDavServer()
{
    return ::testing::Values(ExchangeKind::Path,
                             ExchangeKind::Ftp,
                             ExchangeKind::WebDav,
                             ExchangeKind::WebDavNginx,
                             ExchangeKind::WebDavRclone);
}
// The same and the folder on each FUSE mount.
inline auto pathFtpEveryDavServerAndFuse()
{
    return ::testing::Values(ExchangeKind::Path,
                             ExchangeKind::Ftp,
                             ExchangeKind::WebDav,
                             ExchangeKind::WebDavNginx,
                             ExchangeKind::WebDavRclone,
                             ExchangeKind::LinklessFuse,
                             ExchangeKind::RcloneMount);
}

// A folder of the file system, local or mounted.
inline bool isPathKind(ExchangeKind kind)
{
    return kind == ExchangeKind::Path || kind == ExchangeKind::LinklessFuse || kind == ExchangeKind::RcloneMount ||
           kind == ExchangeKind::FatStick;
}

// What one suite instance runs against: the kind, and whether the data files travel zipped and encrypted.
struct ExchangeParam
{
    ExchangeKind kind;
    bool packed;
};

std::string exchangeName(const ExchangeParam& param);
// The kind alone, as the name of a suite instance that runs plain only.
std::string kindName(const ::testing::TestParamInfo<ExchangeKind>& info);
inline void PrintTo(const ExchangeParam& param, std::ostream* os)
{
    *os << exchangeName(param);
}
inline void PrintTo(ExchangeKind kind, std::ostream* os)
{
    *os << exchangeName({kind, false});
}

// One exchange folder on its server, started for one test and stopped with it.
class ExchangeServer
{
public:
    explicit ExchangeServer(ExchangeKind kind)
        : kind_(kind)
        , dav_(davServerOf(kind))
    {}

    // Starts the server (nothing for a path; the mount for one on FUSE) with the folder below root; false with
    // the reason in error, and in skipReason too when this machine cannot run the kind at all.
    bool start(const TempDir& root);
    // The server dies; restart() brings a new one up on the same files, under a new location.
    void stop();
    bool restart();
    // The location text the configurations name.
    QString location() const;
    // The folder on disk where the server keeps the exchange folder's files, with "/" at its end.
    QString disk() const;
    ExchangeKind kind() const { return kind_; }
    // The warnings of the FTP server, for a failure's message.
    QString log();
    // Every request waits ms milliseconds before the server does it, as on a server far away (FTP and WebDAV;
    // WebDAV through a front that location() names from then on); false with the reason in error.
    bool delay(int ms);
    // FTP (pyftpdlib) and WebDAV (through the front): from now on data connections, request bodies and answers
    // carry bytesPerSecond at most, as on a slow line (0: no limit); the linkless FUSE: reads of its files, as
    // from a slow share. False with the reason in error. throttled() tells that one has gone on at that pace for
    // a second since.
    bool throttle(int bytesPerSecond);
    bool throttled() const;
    // WebDAV: requests reach the server without If-Match and If-None-Match, as on a server that ignores them
    // (through the front that delay() starts). Other kinds: nothing.
    bool ignoreIfMatch();
    // FTP: every connection open now is closed at its next command; later ones are served. Other kinds: nothing.
    bool endSessions();
    // WebDAV through the front: the first lines of the requests so far, logged as each came, before its delay.
    QStringList requests() const;
    // The front before a web folder's server that delay() started (null before).
    LyingWebDavFront* front() const { return front_.get(); }
    // WebDAV and FTP: the n-th request from now on (of those whose first line matches the pattern) fails once
    // (RequestFront::failRequest), through a front before the server that location() names from then on; false
    // with the reason in error. failed() names the request that failed ("" while none did).
    bool failRequest(int n, RequestFront::Failure how, const QString& pattern = QString());
    QString failed() const;
    // The failure asked for last waits for another computer's turn (RequestFront::holdFailure).
    void holdFailure(const QString& signals);
    void failNone();
    // The request asked to be held (RequestFront::Failure::Hold) is held now; releaseHeld() lets it go on, or with
    // drop leaves it out (RequestFront::releaseHeld).
    bool held() const;
    void releaseHeld(bool drop = false);
    // A server script keeps its index itself: there is no index document to damage or lose.
    bool keepsIndexDocument() const { return kind_ != ExchangeKind::Script; }
    QString error;
    QString skipReason;

private:
    QStringList ftpOptions() const;
    // The file of the switch name of the FTP server or the web folder's front ("" for other kinds).
    QString switchFile(const QString& name) const;
    ExchangeKind kind_;
    QString root_;
    FtpPeer ftp_;
    WebDavServer dav_;
    std::unique_ptr<LyingWebDavFront> front_;
    ProFtpPeer proftpd_;
    PureFtpPeer pureftpd_;
    // The port of the FTP server itself, whichever it is.
    int ftpPort() const;
    std::unique_ptr<RequestFront> ftpFront_;
    ScriptTestServer script_;
    FuseMount fuse_;
};

// The first line of a request that changes the exchange folder (on FTP, WebDAV or the script), as a pattern for
// failRequest: a stop before any other request leaves what a stop before the next of these leaves.
inline const QString kChangingRequest =
    QStringLiteral(R"(^(STOR|APPE|RNTO|DELE|MKD|RMD|PUT|MOVE|COPY|DELETE|MKCOL|POST) )");

// Starts the server in a test's SetUp: the test is skipped, with the reason, where this machine cannot run
// the kind, and fails when the server does not start. The caller returns when IsSkipped() or HasFailure().
void startOrSkip(ExchangeServer& server, const TempDir& root);
