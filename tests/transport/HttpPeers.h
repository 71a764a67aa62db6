#pragma once

#include "NetTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The test HTTP server of tests/peers/http_server.py: records every request's bytes in a folder.
class HttpTestServer
{
public:
    // Starts on a free port; with cert and key it speaks TLS. False (with the output in `error`) when the
    // server does not come up in time.
    bool start(const QString& folder, const QString& cert = QString(), const QString& key = QString());
    quint16 port() const { return port_; }
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    // The recorded requests in order of arrival.
    QList<QByteArray> requests() const;
    QString error;

private:
    PeerProcess process_;
    QString records_;
    quint16 port_ = 0;
};

// The test server script of an exchange folder (tests/peers/script_server.py): keeps the folder in
// root(), records every request's bytes.
class ScriptTestServer
{
public:
    bool start(const QString& folder);
    quint16 port() const { return port_; }
    // The folder the script serves.
    QString root() const { return root_; }
    // The location of a script, e.g. "/s.php?" for the folder itself.
    QString url(const QString& pathAndQuery) const;
    QList<QByteArray> requests() const;
    // Where the script keeps its records ("records.json") and reads its switches ("fail-uploads").
    QString recordsFolder() const { return records_; }
    // The request lines ("GET /s.php?open=a HTTP/1.1") in order of arrival.
    QList<QByteArray> requestLines() const;
    // The script stops answering; start it again (on a new port) to go on with the same folder.
    void stop() { process_.stop(); }
    QString error;

private:
    PeerProcess process_;
    QString root_;
    QString records_;
    quint16 port_ = 0;
};

// tinyproxy on a free port with its own small configuration, optionally with Basic authentication.
class TinyProxy
{
public:
    bool start(const QString& folder, const QString& user = QString(), const QString& password = QString());
    quint16 port() const { return port_; }
    QString error;

private:
    PeerProcess process_;
    quint16 port_ = 0;
};
