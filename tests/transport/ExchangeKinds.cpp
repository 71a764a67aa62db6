/*
 * Runs one exchange folder per test on a server, a mount or a plain directory, and gives tests one
 * set of calls for slowing it, breaking it and looking inside it. start() comes first: it records
 * the root that later paths are built from and brings up the peer for the kind. Faults travel
 * either through small switch files on disk or through a front process placed before the server,
 * created on first need. Once a front exists, location() names its port instead of the server's,
 * so a location read earlier bypasses it.
 */
#include "ExchangeKinds.h"

#include "base/StdHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool isWebDav(ExchangeKind kind)
{
    return kind == ExchangeKind::WebDav || kind == ExchangeKind::WebDavNginx || kind == ExchangeKind::WebDavRclone;
}

// The constructor calls this for every kind, so the fallback also has to serve the kinds that
// aren't web folders: their dav_ is built for Apache but never started.
DavServer davServerOf(ExchangeKind kind)
{
    return kind == ExchangeKind::WebDavNginx    ? DavServer::Nginx
           : kind == ExchangeKind::WebDavRclone ? DavServer::Rclone
                                                : DavServer::Apache;
}

std::string exchangeName(const ExchangeParam& param)
{
    // Indexed by the enumerator's integer value, so the order must match ExchangeKind exactly. A
    // new kind needs its name at the same position, or the lookup gives a wrong name or reads past
    // the end.
    const char* names[] = {"Path",
                           "Ftp",
                           "WebDav",
                           "Script",
                           "WebDavNginx",
                           "WebDavRclone",
                           "LinklessFuse",
                           "RcloneMount",
                           "FtpProftpd",
                           "FtpPureftpd",
                           "FatStick"};
    return std::string(names[int(param.kind)]) + (param.packed ? "ZipAndKey" : "Plain");
}

std::string kindName(const ::testing::TestParamInfo<ExchangeKind>& info)
{
    // Builds the plain name and cuts the five letters of "Plain" off again: FatStick gives
    // "FatStickPlain", 13 characters, of which the first 8 stay. The 5 has to follow any change of
    // that suffix in exchangeName().
    const std::string name = exchangeName({info.param, false});
    return name.substr(0, name.size() - 5);
}

// The control folder named here is the one where delay(), throttle() and endSessions() put their
// files, so its path must stay the same in all of them.
QStringList ExchangeServer::ftpOptions() const
{
    return {QStringLiteral("--log"),
            root_ + QStringLiteral("/ftp-server.log"),
            QStringLiteral("--control"),
            root_ + QStringLiteral("/ftp-control")};
}

int ExchangeServer::ftpPort() const
{
    return kind_ == ExchangeKind::FtpProftpd    ? proftpd_.port
           : kind_ == ExchangeKind::FtpPureftpd ? pureftpd_.port
                                                : ftp_.port;
}

bool ExchangeServer::delay(int ms)
{
    // Has to come before the isWebDav() test below, which would otherwise report success for these
    // two servers with no delay set.
    if (kind_ == ExchangeKind::FtpProftpd || kind_ == ExchangeKind::FtpPureftpd) {
        error = QStringLiteral("only pyftpdlib has the delay of the tests");
        return false;
    }
    if (kind_ == ExchangeKind::Ftp) {
        QDir().mkpath(root_ + QStringLiteral("/ftp-control"));
        QFile file(root_ + QStringLiteral("/ftp-control/delay"));
        // WriteOnly alone truncates in QFile, so a delay of 5 after one of 250 leaves "5" and not
        // "550". A delay of 0 still writes one byte, "0", and so counts as success.
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(ms)) > 0;
    }
    // A path, a script and the mounts report success with nothing delayed, so true doesn't prove
    // that requests wait.
    if (!isWebDav(kind_))
        return true;
    // Other methods call delay(0) just to get this front running. They do so only while front_ is
    // null, because a second call would overwrite a delay already set.
    if (!front_) {
        front_ = std::make_unique<LyingWebDavFront>();
        if (!front_->start(dav_.port())) {
            error = front_->error;
            // A non-null front_ means a running front everywhere else, location() included, so a
            // failed one must not stay. Its error is copied first, as it goes away with the
            // object.
            front_.reset();
            return false;
        }
    }
    front_->delay(ms);
    return true;
}

QString ExchangeServer::switchFile(const QString& name) const
{
    if (kind_ == ExchangeKind::Ftp)
        return root_ + QStringLiteral("/ftp-control/") + name;
    // Beside the folder the FUSE mount shows, as its faults file.
    if (kind_ == ExchangeKind::LinklessFuse)
        return root_ + QStringLiteral("/fuse-folder.") + name;
    return front_ ? front_->file(name) : QString();
}

bool ExchangeServer::throttle(int bytesPerSecond)
{
    if (!isWebDav(kind_) && kind_ != ExchangeKind::Ftp && kind_ != ExchangeKind::LinklessFuse) {
        error = QStringLiteral("only pyftpdlib, the web folder's front and the linkless FUSE have the throttle of the "
                               "tests");
        return false;
    }
    // The front has to exist before switchFile() is asked, since a web folder has no switch path
    // without it.
    if (isWebDav(kind_) && !front_ && !delay(0))
        return false;
    QDir().mkpath(QFileInfo(switchFile(QStringLiteral("throttle"))).absolutePath());
    // Clears the mark of an earlier throttle, so that throttled() speaks only of the pace set now.
    QFile::remove(switchFile(QStringLiteral("throttled")));
    QFile file(switchFile(QStringLiteral("throttle")));
    // No limit is expressed by the absence of the file, so zero or less removes it, and a file
    // that was never there counts as success.
    if (bytesPerSecond <= 0)
        return !file.exists() || file.remove();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray::number(bytesPerSecond)) > 0;
}

bool ExchangeServer::throttled() const
{
    // An empty path means the kind has no switch files, or its front isn't started yet; both read
    // as not throttled.
    const QString file = switchFile(QStringLiteral("throttled"));
    return !file.isEmpty() && QFileInfo::exists(file);
}

bool ExchangeServer::ignoreIfMatch()
{
    if (!isWebDav(kind_))
        return true;
    if (!front_ && !delay(0))
        return false;
    front_->ignoreIfMatch(true);
    return true;
}

bool ExchangeServer::endSessions()
{
    if (kind_ != ExchangeKind::Ftp)
        return true;
    QDir().mkpath(root_ + QStringLiteral("/ftp-control"));
    QFile file(root_ + QStringLiteral("/ftp-control/end-sessions"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("-") == 1;
}

QStringList ExchangeServer::requests() const
{
    // At most one of the two fronts exists, because the kind is fixed at construction: front_ is
    // made only for web folders, ftpFront_ only for FTP. With neither, the list is empty.
    return front_ ? front_->requests() : ftpFront_ ? ftpFront_->requests() : QStringList();
}

bool ExchangeServer::failRequest(int n, RequestFront::Failure how, const QString& pattern)
{
    if (isWebDav(kind_)) {
        if (!front_ && !delay(0))
            return false;
        front_->failRequest(n, how, pattern);
        return true;
    }
    // Unlike ignoreIfMatch() and endSessions(), which return true for kinds they don't apply to,
    // this refuses them.
    if (!isFtp(kind_)) {
        error = QStringLiteral("only WebDAV and FTP requests go through a front");
        return false;
    }
    if (!ftpFront_) {
        // Kept in a local until it has started, so after a failure ftpFront_ stays null,
        // location() still names the server's own port, and the next call tries again. The server
        // must already be running, as the front is given its port.
        auto front = std::make_unique<RequestFront>();
        if (!front->start(QStringLiteral("ftp_front.py"), quint16(ftpPort()))) {
            error = front->error;
            return false;
        }
        ftpFront_ = std::move(front);
    }
    ftpFront_->failRequest(n, how, pattern);
    return true;
}

// Acts only on a front that already exists, so without an earlier failRequest() or, for a web
// folder, delay(), the call does nothing.
void ExchangeServer::holdFailure(const QString& signals)
{
    if (front_)
        front_->holdFailure(signals);
    if (ftpFront_)
        ftpFront_->holdFailure(signals);
}

void ExchangeServer::failNone()
{
    if (front_)
        front_->failNone();
    if (ftpFront_)
        ftpFront_->failNone();
}

QString ExchangeServer::failed() const
{
    return front_ ? front_->failed() : ftpFront_ ? ftpFront_->failed() : QString();
}

bool ExchangeServer::held() const
{
    return front_ ? front_->held() : ftpFront_ && ftpFront_->held();
}

void ExchangeServer::releaseHeld(bool drop)
{
    if (front_)
        front_->releaseHeld(drop);
    if (ftpFront_)
        ftpFront_->releaseHeld(drop);
}

QString ExchangeServer::log()
{
    if (kind_ == ExchangeKind::FtpProftpd)
        return proftpd_.output();
    if (kind_ == ExchangeKind::FtpPureftpd)
        return pureftpd_.output();
    QFile file(root_ + QStringLiteral("/ftp-server.log"));
    // The result of open() isn't needed: when there is no such log, readAll() yields nothing and
    // the text is empty.
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

bool ExchangeServer::start(const TempDir& root)
{
    root_ = root.path();
    switch (kind_) {
    // The exchange folder itself is not there yet: the first run makes it.
    case ExchangeKind::Path:
        return true;
    case ExchangeKind::Ftp:
        if (!ftp_.start(root_ + QStringLiteral("/ftp"), ftpOptions())) {
            error = ftp_.output();
            return false;
        }
        return true;
    case ExchangeKind::FtpProftpd:
        if (!proftpd_.start(root_ + QStringLiteral("/ftp"))) {
            error = proftpd_.output();
            return false;
        }
        // proftpd serves the folder as it is: the first run makes the exchange folder inside it.
        return true;
    case ExchangeKind::FtpPureftpd:
        if (!PureFtpPeer::available()) {
            // Filling skipReason as well as error makes startOrSkip() skip the test; the failed
            // start below fills error alone and so fails it.
            skipReason = error = QStringLiteral("pure-ftpd is not unpacked in /opt/pure-ftpd (scripts/setup)");
            return false;
        }
        if (!pureftpd_.start(root_ + QStringLiteral("/ftp"))) {
            error = QStringLiteral("pure-ftpd did not start: ") + pureftpd_.output();
            return false;
        }
        return true;
    case ExchangeKind::WebDav:
    case ExchangeKind::WebDavNginx:
    case ExchangeKind::WebDavRclone:
        if (!dav_.start()) {
            error = dav_.error;
            return false;
        }
        return true;
    case ExchangeKind::Script:
        if (!script_.start(root_)) {
            error = script_.error;
            return false;
        }
        return true;
    case ExchangeKind::LinklessFuse:
    case ExchangeKind::RcloneMount:
    case ExchangeKind::FatStick:
        skipReason = FuseMount::unavailable();
        // The extra tools are looked for only while FUSE itself is usable, so an earlier reason
        // isn't replaced. findExecutable() returns an empty string for a program it can't find.
        if (kind_ == ExchangeKind::FatStick && skipReason.isEmpty() &&
            (QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty() ||
             QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat")).isEmpty()))
            skipReason = QStringLiteral("no fusefat or mkfs.vfat on this machine");
        if (!skipReason.isEmpty()) {
            error = skipReason;
            return false;
        }
        // As with a path, the exchange folder itself is not there yet.
        if (!fuse_.mount(kind_ == ExchangeKind::RcloneMount ? FuseMount::Kind::Rclone
                         : kind_ == ExchangeKind::FatStick  ? FuseMount::Kind::FatStick
                                                            : FuseMount::Kind::Linkless,
                         root_ + (kind_ == ExchangeKind::FatStick ? QStringLiteral("/stick.img")
                                                                  : QStringLiteral("/fuse-folder")),
                         root_ + QStringLiteral("/fuse"))) {
            error = fuse_.error;
            return false;
        }
        return true;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // with switch warnings can point out a kind that was added but not handled.
    return false;
}

void startOrSkip(ExchangeServer& server, const TempDir& root)
{
    if (server.start(root))
        return;
    // Tested before error, because start() fills both when the kind can't run here. GTEST_SKIP and
    // FAIL return from this function only, which is why it must return void and why the test's
    // SetUp goes on afterwards.
    if (!server.skipReason.isEmpty())
        GTEST_SKIP() << server.skipReason.toStdString();
    FAIL() << server.error.toStdString();
}

// A plain path and the mounted kinds match no branch, so for them nothing stops and restart()
// simply returns true.
void ExchangeServer::stop()
{
    if (kind_ == ExchangeKind::Ftp)
        ftp_.process.stop();
    else if (kind_ == ExchangeKind::FtpProftpd)
        proftpd_.process.stop();
    else if (kind_ == ExchangeKind::FtpPureftpd)
        pureftpd_.process.stop();
    else if (isWebDav(kind_))
        dav_.stop();
    else if (kind_ == ExchangeKind::Script)
        script_.stop();
}

// Uses the root recorded by start() and the same folders below it, so the files survive. A false
// from here leaves error as it was.
bool ExchangeServer::restart()
{
    stop();
    switch (kind_) {
    case ExchangeKind::Ftp:
        return ftp_.start(root_ + QStringLiteral("/ftp"), ftpOptions());
    case ExchangeKind::FtpProftpd:
        return proftpd_.start(root_ + QStringLiteral("/ftp"));
    case ExchangeKind::FtpPureftpd:
        return pureftpd_.start(root_ + QStringLiteral("/ftp"));
    case ExchangeKind::WebDav:
    case ExchangeKind::WebDavNginx:
    case ExchangeKind::WebDavRclone:
        return dav_.start();
    case ExchangeKind::Script:
        return script_.start(root_);
    case ExchangeKind::Path:
    case ExchangeKind::LinklessFuse:
    case ExchangeKind::RcloneMount:
    case ExchangeKind::FatStick:
        return true;
    }
    return false;
}

// Ask again after restart() or after any call that may start a front, since the port in the text
// can change.
QString ExchangeServer::location() const
{
    switch (kind_) {
    case ExchangeKind::Path:
    case ExchangeKind::LinklessFuse:
    case ExchangeKind::RcloneMount:
    case ExchangeKind::FatStick:
        return disk();
    case ExchangeKind::Ftp:
    case ExchangeKind::FtpProftpd:
    case ExchangeKind::FtpPureftpd:
        // The password stored scrambled, as configurations hold it.
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
            .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
            .arg(ftpFront_ ? int(ftpFront_->port()) : ftpPort());
    case ExchangeKind::WebDav:
    case ExchangeKind::WebDavNginx:
    case ExchangeKind::WebDavRclone:
        return front_ ? front_->url(QStringLiteral("/austausch/")) : dav_.url(QStringLiteral("/austausch/"));
    case ExchangeKind::Script:
        return script_.url(QStringLiteral("/s.php?"));
    }
    return QString();
}

QString ExchangeServer::disk() const
{
    switch (kind_) {
    case ExchangeKind::Path:
        return root_ + QStringLiteral("/exchange/");
    case ExchangeKind::Ftp:
    case ExchangeKind::FtpProftpd:
    case ExchangeKind::FtpPureftpd:
        return root_ + QStringLiteral("/ftp/austausch/");
    case ExchangeKind::WebDav:
    case ExchangeKind::WebDavNginx:
    case ExchangeKind::WebDavRclone:
        // No slash is added here, so dav_.disk() must end with one; script_.root() below gets its
        // slash added instead.
        return dav_.disk() + QStringLiteral("austausch/");
    case ExchangeKind::Script:
        return script_.root() + QLatin1Char('/');
    case ExchangeKind::LinklessFuse:
    case ExchangeKind::RcloneMount:
    case ExchangeKind::FatStick:
        return root_ + QStringLiteral("/fuse/exchange/");
    }
    return QString();
}
