#pragma once

#include <QString>

class QFile;
struct stat;

// A local exchange folder is shared: other computers and other people put files into it. A symbolic link
// placed there must not lead a read or a write of the connection to a file outside it: a data file linked
// to a private file would be copied into the user's folder, a linked data folder would receive uploads
// elsewhere, and a linked document would be overwritten through the link. So every path the connection uses
// below the folder is checked for links, files are opened without following one, and new files are created
// exclusively.
namespace ExchangeLinks {

// "" when no part of path below root (root itself not counted) is a symbolic link; else the failure's
// text, which names the link. Parts that do not exist yet are no links. A path that is not below root is
// not checked, nor is any path when root is "".
QString Check(const QString& root, const QString& path);

// The failure of a path that is no regular file (a named pipe, a device, a socket).
QString NotRegularFile(const QString& path);

// Opens an existing regular file for reading, without waiting; a symbolic link as its last part and
// anything but a regular file are refused. false with the reason in error; seen, where given, gets the open
// file's fstat.
bool OpenForReading(QFile& file, const QString& path, QString& error, struct stat* seen = nullptr);
// The same for a path below root, opened from root one folder at a time without following a link: a folder
// swapped for a link after the look that Check took is not followed either. A path not below root is opened
// as OpenForReading opens it.
bool OpenBelow(QFile& file, const QString& root, const QString& path, QString& error, struct stat* seen = nullptr);

} // namespace ExchangeLinks
