/*
 * Runs the peers of the transport tests as child processes: two Python servers and tinyproxy. A
 * server's start() passes it folders, then reads the port from the child's output and keeps it for
 * url(), so url() is of use only after a start that returned true. Requests come back through the
 * file system: requests() reads the .req files in the records folder anew on each call. The proxy
 * works the other way round: it is told its port through a configuration file. A start that fails
 * returns false and leaves the reason in error.
 */
#include "HttpPeers.h"

#include <QDir>
#include <QFile>

bool HttpTestServer::start(const QString& folder, const QString& cert, const QString& key)
{
    records_ = folder + QStringLiteral("/records");
    QDir().mkpath(records_);
    QStringList args = {peerScript(QStringLiteral("http_server.py")), records_};
    // An empty cert means plain HTTP; a key given without one is ignored.
    if (!cert.isEmpty())
        args << QStringLiteral("--tls") << cert << key;
    if (!process_.start(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("READY "))) {
        error = QStringLiteral("the test HTTP server did not start: ") + QString::fromUtf8(process_.output());
        return false;
    }
    // The mark can arrive before the rest of its line, so the port is parsed only after waiting
    // for a line end.
    process_.waitForOutput("\n", 30000);
    const QByteArray out = process_.output();
    // From "READY 40123\n" the text after the mark is cut at the line end and gives 40123. Text
    // that is no number gives 0, which counts as a failed start.
    port_ = quint16(out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toUInt());
    if (port_ == 0) {
        error = QStringLiteral("no port from the test HTTP server: ") + QString::fromUtf8(process_.output());
        return false;
    }
    return true;
}

QString HttpTestServer::url(const QString& path, const QString& host) const
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port_) + path;
}

QList<QByteArray> HttpTestServer::requests() const
{
    QList<QByteArray> result;
    // The order is that of the file names, so it is the order of arrival only while the names sort
    // that way.
    const QStringList names = QDir(records_).entryList({QStringLiteral("*.req")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile f(records_ + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            result.append(f.readAll());
    }
    return result;
}

bool ScriptTestServer::start(const QString& folder)
{
    // Both paths depend on the folder alone, so another start with the same folder finds the files
    // of the one before.
    root_ = folder + QStringLiteral("/served");
    records_ = folder + QStringLiteral("/script-records");
    QDir().mkpath(root_);
    QDir().mkpath(records_);
    const QStringList args = {peerScript(QStringLiteral("script_server.py")), root_, records_};
    if (!process_.start(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("READY "))) {
        error = QStringLiteral("the test script server did not start: ") + QString::fromUtf8(process_.output());
        return false;
    }
    process_.waitForOutput("\n", 30000);
    const QByteArray out = process_.output();
    port_ = quint16(out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toUInt());
    if (port_ == 0) {
        error = QStringLiteral("no port from the test script server: ") + QString::fromUtf8(process_.output());
        return false;
    }
    return true;
}

QString ScriptTestServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + pathAndQuery;
}

QList<QByteArray> ScriptTestServer::requests() const
{
    QList<QByteArray> result;
    const QStringList names = QDir(records_).entryList({QStringLiteral("*.req")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile f(records_ + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            result.append(f.readAll());
    }
    return result;
}

QList<QByteArray> ScriptTestServer::requestLines() const
{
    QList<QByteArray> lines;
    // A request without a line end adds an empty line, so the entries still match those of
    // requests() by position.
    for (const QByteArray& request : requests())
        lines.append(request.left(request.indexOf("\r\n")));
    return lines;
}

bool TinyProxy::start(const QString& folder, const QString& user, const QString& password)
{
    const bool started = startOnFreePort(port_, [&](quint16 free) {
        const QString config = folder + QStringLiteral("/tinyproxy.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + config;
            return false;
        }
        QByteArray text = "Port " + QByteArray::number(free) +
                          "\n"
                          "Listen 127.0.0.1\n"
                          "Timeout 20\n"
                          "MaxClients 20\n"
                          "LogLevel Info\n"
                          "DisableViaHeader Yes\n"
                          "LogFile \"" +
                          QFile::encodeName(folder) + "/tinyproxy.log\"\n";
        if (!user.isEmpty())
            text += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
        f.write(text);
        // Closing writes out the buffered text before tinyproxy reads the file.
        f.close();
        // No ready text is given here; the listener on the port shows that the proxy is up.
        if (process_.start(
                QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config}, QString()) &&
            waitForOwnListener(process_.process(), free))
            return true;
        error = QStringLiteral("tinyproxy did not start: ") + QString::fromUtf8(process_.output());
        process_.stop();
        return false;
    });
    // An attempt that failed before the successful one may have left its message.
    if (started)
        error.clear();
    return started;
}
