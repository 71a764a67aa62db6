/*
 * Brings up a WebDAV server for a test and steers the front that misbehaves before it. Starting
 * goes in a fixed order: folders, their access rights, the password file, then for each port tried
 * a fresh configuration, the process and a check that this very process listens there. The port
 * and the TLS choice made on the way decide what the configuration and the URLs say. The front is
 * driven through small files in its folder: the test writes or removes some, and reads others as
 * the front's answers.
 */
#include "WebDavPeer.h"

#include "HttpPeers.h"

#include "support/Acl.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Module name and file for each LoadModule line. Apache does not start without an MPM, and
// mod_dav_fs registers its file storage with mod_dav, which therefore stands before it.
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

// The path in the file system's own 8-bit encoding, in quotes so that one with spaces stays a
// single argument in both apache's and nginx's configuration.
QByteArray quoted(const QString& path)
{
    return '"' + QFile::encodeName(path) + '"';
}

} // namespace

// The switch has no default, so a compiler can warn when a new enumerator lacks its case; "?" is
// left for a value outside the enumeration.
const char* davServerName(DavServer server)
{
    switch (server) {
    case DavServer::Apache:
        return "apache";
    case DavServer::Nginx:
        return "nginx";
    case DavServer::Rclone:
        return "rclone";
    }
    return "?";
}

// Ends the process before the members are destroyed, so the folder object still exists while the
// server shuts down.
WebDavServer::~WebDavServer()
{
    stop();
}

bool WebDavServer::start(const QString& cert, const QString& key)
{
    // Decided anew at each start, because apacheConfig() and url() both go by it later.
    tls_ = !cert.isEmpty();
    if (tls_ && server_ != DavServer::Apache) {
        error = QStringLiteral("the tests speak TLS only with apache");
        return false;
    }
    const QString root = dir_.path();
    // mkpath also succeeds for a folder that is already there, so a second start keeps the files
    // of the first.
    for (const char* sub : {"www", "www/secure", "lock", "run"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));

    if (server_ == DavServer::Apache && ::geteuid() == 0) {
        if (!::getpwnam("www-data")) {
            error = QStringLiteral("running as root, but there is no user www-data for apache");
            return false;
        }
        // Apache runs as www-data and must change what the test puts into its folders. A default ACL without
        // entries lets everything made in them be open to all, whatever the umask; the test's process keeps its
        // own umask, so the homes and folders it makes elsewhere are not opened to every user.
        for (const char* sub : {"", "/www", "/www/secure", "/lock", "/run"}) {
            // The empty entry is the temporary folder itself. The others were made before it got
            // its default ACL and so inherited nothing; each needs its own.
            const QString folder = root + QLatin1String(sub);
            ::chmod(QFile::encodeName(folder).constData(), 0777);
            // setfacl hands back the reason for a failure, or an empty string. With this ACL a
            // file created with mode 0666 keeps 0666, where a umask of 022 would have made it
            // 0644.
            error =
                setfacl({QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u::rwx,g::rwx,o::rwx"), folder});
            if (!error.isEmpty())
                return false;
        }
    }
    // Comes after the ACLs so that the password file gets them too: apache reads it as www-data
    // while it answers requests.
    if (!writePasswords())
        return false;

    // Runs for a candidate port and accepts it only when the listener there belongs to the process
    // just launched, not to a stranger that took the port first.
    const bool started = startOnFreePort(port_, [&](quint16 free) {
        if (launch(free, cert, key) && waitForOwnListener(process_.process(), free))
            return true;
        // launch() empties error first, so a text found here is this attempt's own reason;
        // otherwise the process's output and log have to explain it.
        if (error.isEmpty())
            error = QLatin1String(davServerName(server_)) + QStringLiteral(" did not start: ") +
                    QString::fromUtf8(process_.output()) + QString::fromUtf8(errorLog());
        process_.stop();
        return false;
    });
    if (started)
        error.clear();
    return started;
}

// Apache and nginx read "{SHA}" and the base64 of the password's SHA-1 on every platform.
bool WebDavServer::writePasswords()
{
    QFile passwords(dir_.file(QStringLiteral("htpasswd")));
    if (!passwords.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + passwords.fileName();
        return false;
    }
    // Gives "anna:{SHA}", 28 characters of base64 for the 20 bytes of the hash, and a line end: 39
    // bytes.
    passwords.write(User.toUtf8() + ":{SHA}" +
                    QCryptographicHash::hash(Password.toUtf8(), QCryptographicHash::Sha1).toBase64() + '\n');
    return true;
}

// True means only that the process was started; whether it listens is for start() to find out. The
// configuration is written again each time because it contains the port.
bool WebDavServer::launch(quint16 port, const QString& cert, const QString& key)
{
    error.clear();
    if (server_ == DavServer::Rclone) {
        const QStringList args = {QStringLiteral("serve"),
                                  QStringLiteral("webdav"),
                                  disk(),
                                  QStringLiteral("--addr"),
                                  QStringLiteral("127.0.0.1:") + QString::number(port),
                                  QStringLiteral("--config"),
                                  dir_.file(QStringLiteral("rclone.conf")),
                                  // Files the tests lay out on disk show at once.
                                  QStringLiteral("--dir-cache-time"),
                                  QStringLiteral("0s")};
        return process_.start(QStringLiteral("rclone"), args, QString());
    }
    const bool apache = server_ == DavServer::Apache;
    const QString confFile = dir_.file(apache ? QStringLiteral("httpd.conf") : QStringLiteral("nginx.conf"));
    QFile f(confFile);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + confFile;
        return false;
    }
    f.write(apache ? apacheConfig(port, cert, key) : nginxConfig(port));
    // Closing flushes the text to disk before the server reads it.
    f.close();
    // FOREGROUND keeps apache from detaching, so process_ goes on holding the server itself and
    // can check and stop it.
    if (apache)
        return process_.start(
            QStringLiteral("/usr/sbin/apache2"), {QStringLiteral("-f"), confFile, QStringLiteral("-DFOREGROUND")}, {});
    return process_.start(QStringLiteral("/usr/sbin/nginx"),
                          {QStringLiteral("-c"), confFile, QStringLiteral("-p"), dir_.path() + QLatin1Char('/')},
                          {});
}

QByteArray WebDavServer::apacheConfig(quint16 port, const QString& cert, const QString& key) const
{
    const QString root = dir_.path();
    QByteArray conf;
    conf += "ServerRoot " + quoted(root) + "\n";
    conf += "Listen 127.0.0.1:" + QByteArray::number(port) + "\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "PidFile " + quoted(root + QStringLiteral("/run/httpd.pid")) + "\n";
    conf += "DefaultRuntimeDir " + quoted(root + QStringLiteral("/run")) + "\n";
    for (const auto& module : Modules)
        conf += QByteArray("LoadModule ") + module[0] + " /usr/lib/apache2/modules/" + module[1] + "\n";
    if (tls_) {
        conf += "LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so\n";
        conf += "SSLEngine on\nSSLCertificateFile " + quoted(cert) + "\nSSLCertificateKeyFile " + quoted(key) + "\n";
    }
    // Apache can change its user only when started as root; otherwise it stays the user who
    // started it.
    if (::geteuid() == 0)
        conf += "User www-data\nGroup www-data\n";
    conf += "ErrorLog " + quoted(root + QStringLiteral("/error.log")) + "\n";
    conf += "LogLevel warn\n";
    // Method, path without the query, final status, as in "PUT /a.txt 201"; nginx's log_format
    // below writes the same shape, so accessLog() reads alike for both.
    conf += "CustomLog " + quoted(root + QStringLiteral("/access.log")) + " \"%m %U %>s\"\n";
    conf += "Timeout 30\n";
    conf += "DocumentRoot " + quoted(root + QStringLiteral("/www")) + "\n";
    // The lock database lies beside www/, not in it, so it never shows up among the served files.
    conf += "DavLockDB " + quoted(root + QStringLiteral("/lock/DavLock")) + "\n";
    conf += "<Directory " + quoted(root + QStringLiteral("/www")) +
            ">\n"
            "  Dav On\n  Options None\n  AllowOverride None\n  Require all granted\n</Directory>\n";
    // Apache applies the section of the longer path after that of /www: Dav stays on, while the
    // Require here replaces "all granted".
    conf += "<Directory " + quoted(root + QStringLiteral("/www/secure")) +
            ">\n"
            "  AuthType Basic\n  AuthName \"vusk test\"\n  AuthBasicProvider file\n"
            "  AuthUserFile " +
            quoted(root + QStringLiteral("/htpasswd")) +
            "\n"
            "  Require valid-user\n</Directory>\n";
    return conf;
}

// One process without workers, so it runs as the test's own user and the test waits for its own listener.
// Request bodies wait in run/ (on the served folder's file system) until a PUT renames them into place.
QByteArray WebDavServer::nginxConfig(quint16 port) const
{
    const QString root = dir_.path();
    QByteArray conf;
    // nginx accepts load_module only ahead of the events block.
    conf += "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n";
    conf += "daemon off;\nmaster_process off;\n";
    conf += "pid " + quoted(root + QStringLiteral("/run/nginx.pid")) + ";\n";
    conf += "error_log " + quoted(root + QStringLiteral("/error.log")) + " warn;\n";
    conf += "events { worker_connections 512; }\n";
    conf += "http {\n";
    conf += "  log_format methods '$request_method $uri $status';\n";
    conf += "  access_log " + quoted(root + QStringLiteral("/access.log")) + " methods;\n";
    // nginx sets up all of these folders at start, though nothing is proxied here; unnamed ones
    // would fall back to paths built into the binary.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + temp + "_temp_path " + quoted(root + QStringLiteral("/run/") + QLatin1String(temp)) +
                ";\n";
    conf += "  server {\n";
    conf += "    listen 127.0.0.1:" + QByteArray::number(port) + ";\n";
    conf += "    root " + quoted(root + QStringLiteral("/www")) + ";\n";
    // 0 switches the size check off; by default nginx answers 413 to a body above 1 MB.
    conf += "    client_max_body_size 0;\n";
    conf += "    dav_methods PUT DELETE MKCOL COPY MOVE;\n";
    conf += "    dav_ext_methods PROPFIND OPTIONS;\n";
    conf += "    create_full_put_path on;\n";
    conf += "    dav_access user:rw group:rw all:rw;\n";
    // Inherits root and the dav settings from the server block and adds only the login.
    conf += "    location /secure/ {\n";
    conf += "      auth_basic \"vusk test\";\n";
    conf += "      auth_basic_user_file " + quoted(root + QStringLiteral("/htpasswd")) + ";\n";
    conf += "    }\n";
    conf += "  }\n";
    conf += "}\n";
    return conf;
}

void WebDavServer::stop()
{
    process_.stop();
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

// rclone gets no log file, so its output stands in. For the others a log that cannot be opened
// reads as empty.
QByteArray WebDavServer::errorLog()
{
    if (server_ == DavServer::Rclone)
        return process_.output();
    QFile f(dir_.file(QStringLiteral("error.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray WebDavServer::accessLog() const
{
    QFile f(dir_.file(QStringLiteral("access.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lie is told by which empty file exists. Both go first, so at most one is there afterwards,
// and None leaves neither; the temporary QFile creates its file and closes it at once.
void LyingWebDavFront::lie(Lie how)
{
    const QString nothing = file(QStringLiteral("put-nothing"));
    const QString half = file(QStringLiteral("put-half"));
    QFile::remove(nothing);
    QFile::remove(half);
    if (how != Lie::None)
        QFile(how == Lie::StoreNothing ? nothing : half).open(QIODevice::WriteOnly);
}

// The number goes into the file as text, "250" for 250 ms; 0 is written as "0", the file is not
// removed.
void LyingWebDavFront::delay(int ms)
{
    QFile spec(file(QStringLiteral("delay")));
    if (spec.open(QIODevice::WriteOnly | QIODevice::Truncate))
        spec.write(QByteArray::number(ms));
}

// The front's own port, not the upstream server's, and plain http.
QString LyingWebDavFront::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + path;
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

void LyingWebDavFront::stopAfter(const QString& pattern)
{
    QFile spec(file(QStringLiteral("stop-after")));
    if (spec.open(QIODevice::WriteOnly | QIODevice::Truncate))
        spec.write(pattern.toUtf8());
}

// Nothing in this class creates the file; it is the front's sign that it is holding requests.
bool LyingWebDavFront::stopped() const
{
    return QFileInfo::exists(file(QStringLiteral("stopped")));
}

// Taking away the sign as well lets stopped() start from false at the next stopAfter().
void LyingWebDavFront::release()
{
    QFile::remove(file(QStringLiteral("stop-after")));
    QFile::remove(file(QStringLiteral("stopped")));
}

void LyingWebDavFront::holdCutUploads(bool on)
{
    setSwitch(QStringLiteral("cut-put-held"), on);
}

bool LyingWebDavFront::cutHeld() const
{
    return QFileInfo::exists(file(QStringLiteral("cut-held")));
}

void LyingWebDavFront::releaseCut()
{
    setSwitch(QStringLiteral("cut-release"), true);
}

// Trimmed, so a line end in the file does not disturb a comparison.
QString LyingWebDavFront::cutReleased() const
{
    QFile answer(file(QStringLiteral("cut-released")));
    return answer.open(QIODevice::ReadOnly) ? QString::fromUtf8(answer.readAll()).trimmed() : QString();
}
