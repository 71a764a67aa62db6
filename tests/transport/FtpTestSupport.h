#pragma once

#include "NetTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The pyftpdlib server of tests/peers/ftp_server.py serving one folder to one user on 127.0.0.1, started
// for one test and stopped with it.
class FtpPeer
{
public:
    static inline const QString User = QStringLiteral("sync");
    // Blanks, a colon and an umlaut, as a real password may hold.
    static inline const QString Password = QStringLiteral(u"gehe: im Wäldchen");

    // Starts the server on a free port; extra are fault switches of the script (--broken-pasv ...).
    bool start(const QString& root, const QStringList& extra = {})
    {
        QDir().mkpath(root);
        const QStringList args = QStringList{peerScript(QStringLiteral("ftp_server.py")),
                                             QStringLiteral("--root"),
                                             root,
                                             QStringLiteral("--user"),
                                             User,
                                             QStringLiteral("--password"),
                                             Password} +
                                 extra;
        if (!process.start(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("READY ")))
            return false;
        const QByteArray out = process.output();
        const qsizetype at = out.indexOf("READY ");
        port = QByteArray(out.mid(at + 6)).split('\n').value(0).trimmed().toInt();
        return port > 0;
    }

    QString output() { return QString::fromUtf8(process.output()); }

    PeerProcess process;
    int port = 0;
};

// A second FTP server from Debian: proftpd as a plain process with its own small configuration in a
// temporary folder, on 127.0.0.1 and a free port, serving one folder (chrooted) to one user of its own user
// file (FtpPeer's user and password), in UTF-8 as it announces in FEAT.
class ProFtpPeer
{
public:
    bool start(const QString& root);
    QString output();

    PeerProcess process;
    int port = 0;

private:
    TempDir dir_;
};

// A third FTP server from Debian: pure-ftpd as a plain process with a virtual user of its own small database
// (FtpPeer's user and password) chrooted to one folder, on 127.0.0.1 and a free port. pure-ftpd lets no account
// with the root's number in, so its user works as nobody, who is given the folder.
class PureFtpPeer
{
public:
    static bool available();
    bool start(const QString& root);
    QString output();

    PeerProcess process;
    int port = 0;

private:
    TempDir dir_;
};
