#include "WebDavPeer.h"

#include "HttpPeers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Modules[][2] = {
    {"mpm_event_module", "mod_mpm_event.so"},
    {"authz_core_module", "mod_authz_core.so"},
    {"authn_core_module", "mod_authn_core.so"},
    {"authn_file_module", "mod_authn_file.so"},
    {"auth_basic_module", "mod_auth_basic.so"},
    {"authz_user_module", "mod_authz_user.so"},
    {"dav_module", "mod_dav.so"},
    {"dav_fs_module", "mod_dav_fs.so"},
};

QByteArray quoted(const QString& path)
{
    return '"' + QFile::encodeName(path) + '"';
}

} // namespace

WebDavServer::~WebDavServer()
{
    stop();
}

bool WebDavServer::start(const QString& cert, const QString& key)
{
    tls_ = !cert.isEmpty();
    const QString root = dir_.path();
    for (const char* sub : {"www", "www/secure", "lock", "run"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));

    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        if (!::getpwnam("www-data")) {
            error = QStringLiteral("running as root, but there is no user www-data for apache");
            return false;
        }
        for (const char* sub : {"", "/www", "/www/secure", "/lock", "/run"})
            ::chmod(QFile::encodeName(root + QLatin1String(sub)).constData(), 0777);
        oldUmask_ = ::umask(0);
        umaskSet_ = true;
    }

    // Apache reads "{SHA}" and the base64 of the password's SHA-1 on every platform.
    QFile passwords(root + QStringLiteral("/htpasswd"));
    if (!passwords.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + passwords.fileName();
        return false;
    }
    passwords.write(User.toUtf8() + ":{SHA}" +
                    QCryptographicHash::hash(Password.toUtf8(), QCryptographicHash::Sha1).toBase64() + '\n');
    passwords.close();

    const bool started = startOnFreePort(port_, [&](quint16 free) {
        QByteArray conf;
        conf += "ServerRoot " + quoted(root) + "\n";
        conf += "Listen 127.0.0.1:" + QByteArray::number(free) + "\n";
        conf += "ServerName 127.0.0.1\n";
        conf += "PidFile " + quoted(root + QStringLiteral("/run/httpd.pid")) + "\n";
        conf += "DefaultRuntimeDir " + quoted(root + QStringLiteral("/run")) + "\n";
        for (const auto& module : Modules)
            conf += QByteArray("LoadModule ") + module[0] + " /usr/lib/apache2/modules/" + module[1] + "\n";
        if (tls_) {
            conf += "LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so\n";
            conf +=
                "SSLEngine on\nSSLCertificateFile " + quoted(cert) + "\nSSLCertificateKeyFile " + quoted(key) + "\n";
        }
        if (asRoot)
            conf += "User www-data\nGroup www-data\n";
        conf += "ErrorLog " + quoted(root + QStringLiteral("/error.log")) + "\n";
        conf += "LogLevel warn\n";
        conf += "CustomLog " + quoted(root + QStringLiteral("/access.log")) + " \"%m %U %>s\"\n";
        conf += "Timeout 30\n";
        conf += "DocumentRoot " + quoted(root + QStringLiteral("/www")) + "\n";
        conf += "DavLockDB " + quoted(root + QStringLiteral("/lock/DavLock")) + "\n";
        conf += "<Directory " + quoted(root + QStringLiteral("/www")) +
                ">\n"
                "  Dav On\n  Options None\n  AllowOverride None\n  Require all granted\n</Directory>\n";
        conf += "<Directory " + quoted(root + QStringLiteral("/www/secure")) +
                ">\n"
                "  AuthType Basic\n  AuthName \"vusk test\"\n  AuthBasicProvider file\n"
                "  AuthUserFile " +
                quoted(root + QStringLiteral("/htpasswd")) +
                "\n"
                "  Require valid-user\n</Directory>\n";
        const QString confFile = root + QStringLiteral("/httpd.conf");
        QFile f(confFile);
        if (!f.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + confFile;
            return false;
        }
        f.write(conf);
        f.close();

        if (process_.start(QStringLiteral("/usr/sbin/apache2"),
                           {QStringLiteral("-f"), confFile, QStringLiteral("-DFOREGROUND")},
                           QString()) &&
            waitForOwnListener(process_.process(), free))
            return true;
        error = QStringLiteral("apache2 did not start: ") + QString::fromUtf8(process_.output()) +
                QString::fromUtf8(errorLog());
        process_.stop();
        return false;
    });
    if (started)
        error.clear();
    return started;
}

void WebDavServer::stop()
{
    process_.stop();
    if (umaskSet_) {
        ::umask(oldUmask_);
        umaskSet_ = false;
    }
}

QString WebDavServer::url(const QString& path) const
{
    return (tls_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port_) + path;
}

QString WebDavServer::disk() const
{
    return dir_.path() + QStringLiteral("/www/");
}

QByteArray WebDavServer::errorLog() const
{
    QFile f(dir_.path() + QStringLiteral("/error.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray WebDavServer::accessLog() const
{
    QFile f(dir_.path() + QStringLiteral("/access.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool RcloneWebDavServer::start()
{
    QDir().mkpath(disk());
    const bool started = startOnFreePort(port_, [&](quint16 free) {
        const QStringList args = {QStringLiteral("serve"),
                                  QStringLiteral("webdav"),
                                  disk(),
                                  QStringLiteral("--addr"),
                                  QStringLiteral("127.0.0.1:") + QString::number(free),
                                  QStringLiteral("--config"),
                                  dir_.path() + QStringLiteral("/rclone.conf"),
                                  // Files the tests lay out on disk show at once.
                                  QStringLiteral("--dir-cache-time"),
                                  QStringLiteral("0s")};
        if (process_.start(QStringLiteral("rclone"), args, QString()) && waitForOwnListener(process_.process(), free))
            return true;
        error = QStringLiteral("rclone did not start: ") + QString::fromUtf8(process_.output());
        process_.stop();
        return false;
    });
    if (started)
        error.clear();
    return started;
}

QString RcloneWebDavServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path;
}

QString RcloneWebDavServer::disk() const
{
    return dir_.path() + QStringLiteral("/www/");
}

bool LyingWebDavFront::start(quint16 upstream)
{
    const QStringList args = {peerScript(QStringLiteral("dav_front.py")), QString::number(upstream), dir_.path()};
    if (!process_.start(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("READY "))) {
        error = QStringLiteral("the lying WebDAV front did not start: ") + QString::fromUtf8(process_.output());
        return false;
    }
    process_.waitForOutput("\n", 30000);
    const QByteArray out = process_.output();
    port_ = quint16(out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toUInt());
    return port_ > 0;
}

void LyingWebDavFront::lie(Lie how)
{
    const QString nothing = dir_.file(QStringLiteral("put-nothing"));
    const QString half = dir_.file(QStringLiteral("put-half"));
    QFile::remove(nothing);
    QFile::remove(half);
    if (how != Lie::None)
        QFile(how == Lie::StoreNothing ? nothing : half).open(QIODevice::WriteOnly);
}

void LyingWebDavFront::delay(int ms)
{
    QFile file(dir_.file(QStringLiteral("delay")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(ms));
}

QStringList LyingWebDavFront::requests() const
{
    QFile log(dir_.file(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString LyingWebDavFront::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path;
}

void LyingWebDavFront::ignoreOverwrite(bool on)
{
    setSwitch(QStringLiteral("overwrite-ignored"), on);
}

void LyingWebDavFront::failReadAfterMove(bool on)
{
    setSwitch(QStringLiteral("read-after-move-fails"), on);
}

void LyingWebDavFront::ignoreIfMatch(bool on)
{
    setSwitch(QStringLiteral("if-match-ignored"), on);
}

void LyingWebDavFront::setSwitch(const QString& name, bool on)
{
    if (on)
        QFile(dir_.file(name)).open(QIODevice::WriteOnly);
    else
        QFile::remove(dir_.file(name));
}
