#pragma once

#include <QByteArrayView>
#include <QString>

// Version number and CRC-32 of a file on disk.
namespace StdFile {

// The file version "a.b.c.d" (major, minor, build, revision) of a Windows program or library file from its
// version resource, or of one of this system's own programs (which carry a version mark, see StdFile.cpp);
// "" for any other file and for a missing one.
QString FileVersion(const QString& path);

// CRC-32 (IEEE 802.3, as ZIP and PNG use it) of the file's bytes as a signed 32-bit number; 0 for a missing
// or empty file. Reads in blocks, never the whole file. ok (when given) is false when the file exists but
// cannot be read; the answer is then 0.
qint32 FileCrc32(const QString& path, bool* ok = nullptr);
// The same of the file open under the descriptor fd, read from its start without moving its offset.
qint32 FileCrc32(int fd, bool* ok = nullptr);
// The same over bytes in memory, going on from the CRC of the bytes before them (0 at the start).
quint32 Crc32(QByteArrayView bytes, quint32 crc = 0);

// The version this program's files carry.
QString OwnFileVersion();

} // namespace StdFile
