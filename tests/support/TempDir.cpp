/*
 * Lays out and reads back files below a temporary folder, whose lifetime is that of the
 * QTemporaryDir member. Relative names go through file(), and the helpers that create something
 * make its parent folders first. An empty result of read() can mean an empty file or one that did
 * not open.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TempDir::TempDir() = default;

QString TempDir::file(const QString& relative) const
{
    return dir_.filePath(relative);
}

QString TempDir::write(const QString& relative, const QByteArray& bytes) const
{
    const QString full = file(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return full;
}

QByteArray TempDir::read(const QString& relative) const
{
    QFile f(file(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TempDir::unopenable(const QString& relative) const
{
    const QString full = file(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    const QByteArray native = QFile::encodeName(full);
    sockaddr_un address{};
    // The path has to leave room for a closing NUL, which the zeroed struct supplies: with Linux's
    // 108 bytes, 107 is the longest that fits.
    if (native.size() >= qsizetype(sizeof(address.sun_path)))
        return QString();
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return QString();
    // The node stays after the socket is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound ? full : QString();
}
