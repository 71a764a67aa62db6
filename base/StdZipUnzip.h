#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct stat;

// Standard ZIP archives with deflated entries stored under their bare file names (no folders), as the
// exchange folders and the problem report carry them.
namespace StdZipUnzip {

// Result codes; 0 is success. The numbers are those of the zip and unzip tools.
constexpr int ZipNothingToDo = 12;
constexpr int ZipWriteError = 14;
constexpr int ZipCreateError = 15;
constexpr int ZipDuplicateName = 16;
constexpr int ZipOpenError = 18;
constexpr int UnzipError = 2;
constexpr int UnzipNotAnArchive = 9;
constexpr int UnzipNotFound = 11;
constexpr int UnzipDiskError = 50;
constexpr int UnzipEncrypted = 82;
// Not one of the tools': an entry unpacked past the size the caller allowed.
constexpr int UnzipTooLarge = 100;
// Not one of the tools' either: the caller stopped the packing or unpacking; no archive or target is left.
constexpr int ZipCancelled = 101;

// For a packing or unpacking on a worker thread: `progress` gets the share done (0 to 1) as it goes, and
// `cancelled` is asked as often; true stops it. Both run on the working thread.
struct ZipWatch
{
    std::function<void(double share)> progress;
    std::function<bool()> cancelled;
};

// The last line reported by a zip or unzip call; callers preset it and show it after a failure.
QString LastMessage();
void SetLastMessage(const QString& text);

// Packs the file into a new archive (an existing one is replaced) as one entry under its bare name (or entry,
// when given: the name of a file read through another path), and gives the archive the file's modification time.
int ZipFile(const QString& file, const QString& archive, const ZipWatch* watch = nullptr, const QString& entry = {});
// The same archive as ZipFile's, made in memory instead of a file (for a caller that transforms it further).
int ZipFileToBytes(const QString& file,
                   QByteArray& archive,
                   const ZipWatch* watch = nullptr,
                   const QString& entry = {});
// The same archive of a regular file open under the descriptor fd, read from its start (its position stays), with
// the date and mode of its status st and the entry name `entry`.
int ZipOpenFileToBytes(int fd, const struct stat& st, const QString& entry, QByteArray& archive);
// Packs the files into a new archive, each under its bare name; two files of the same name fail.
int ZipFiles(const QStringList& files, const QString& archive);
// Unpacks the entry whose bare name is member (or the target's own name when member is empty) and
// leaves it as the target file, replacing it. Only that entry is written, through a private folder
// beside the target; nothing else in the target's folder is touched. Folder names inside the archive
// are ignored; links and entries named "." or ".." are never unpacked. An entry that unpacks to more than
// maxSize bytes (when maxSize is 0 or more) fails with UnzipTooLarge and leaves no target: an archive of a few
// bytes can unpack to gigabytes.
int UnzipFile(const QString& archive,
              const QString& target,
              const QString& member,
              qint64 maxSize = -1,
              const ZipWatch* watch = nullptr);

// Unpacks the entry whose bare name is member, as UnzipFile finds it, of the archive in memory into the open file
// `target`, written from its position on (runs of zeros as holes): no file is made, named or dated. The same
// checks and codes as UnzipFile (maxSize, a checksum that does not match, links and "." or ".." never taken);
// `unpacked` gets the bytes written. After a failure the target holds a part, which the caller discards.
int UnzipInto(const QByteArray& archive,
              int target,
              const QString& member,
              qint64 maxSize,
              qint64& unpacked,
              const ZipWatch* watch = nullptr);
// The same for an archive open under the descriptor `archive`, read from its start; the descriptor stays open and
// its position moves.
int UnzipInto(
    int archive, int target, const QString& member, qint64 maxSize, qint64& unpacked, const ZipWatch* watch = nullptr);

} // namespace StdZipUnzip
