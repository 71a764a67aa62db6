#pragma once

#include "AppFixture.h"
#include "FtpTestSupport.h"
#include "WebDavPeer.h"
#include "base/StdHttp.h"
#include "support/TempDir.h"

#include <QDir>
#include <QString>

#include <optional>

// WebDav is apache; nginx and rclone serve WebDAV as users run them, both ignoring If-Match.
enum class Road { Path, Ftp, WebDav, Nginx, Rclone };

// The exchange folder on its road, started for one case: the location a configuration names, and the folder
// on this machine's disk that holds it.
struct Exchange
{
    FtpPeer ftp;
    std::optional<WebDavServer> dav;
    // The computers' folders and homes are made as a user has them while the server lives, whatever umask
    // the server set for itself: settings in a folder others may write are refused.
    std::optional<UsersUmask> usersUmask;
    QString location;
    QString disk;

    // "" or why it did not start.
    QString start(Road road, const TempDir& root)
    {
        switch (road) {
        case Road::Path:
            location = root.file(QStringLiteral("austausch/"));
            disk = location;
            QDir().mkpath(location);
            return {};
        case Road::Ftp:
            // The server's root holds the exchange folder, as the location names it.
            disk = root.file(QStringLiteral("ftp/austausch/"));
            QDir().mkpath(disk);
            // Its log in a file: a pipe nobody reads while the computers run would stop it after a few hundred
            // commands.
            if (!ftp.start(root.file(QStringLiteral("ftp")),
                           {QStringLiteral("--log"), root.file(QStringLiteral("ftp.log"))}))
                return ftp.output();
            location = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                           .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                           .arg(ftp.port);
            return {};
        case Road::WebDav:
        case Road::Nginx:
        case Road::Rclone:
            dav.emplace(road == Road::Nginx    ? DavServer::Nginx
                        : road == Road::Rclone ? DavServer::Rclone
                                               : DavServer::Apache);
            if (!dav->start())
                return dav->error;
            disk = dav->disk() + QStringLiteral("austausch/");
            QDir().mkpath(disk);
            usersUmask.emplace();
            location = dav->url(QStringLiteral("/austausch/"));
            return {};
        }
        return QStringLiteral("no road");
    }
};
