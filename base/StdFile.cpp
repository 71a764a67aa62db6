/*
 * Finds version numbers in program files and computes CRC-32 sums. FileVersion answers for the
 * running program from a constant and otherwise picks a reader by the file's first bytes:
 * peVersion follows the headers and resource tree of a Windows file, markedVersion searches a
 * Linux file for the mark that this code puts into each program linking it. Both give an empty
 * text when something does not fit. The CRC functions use zlib and work in pieces, so that neither
 * a large file nor a large view is handed over at once.
 */
#include "base/StdFile.h"

#include "base/ApplicationPath.h"
#include "base/StdModulFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cerrno>
#include <unistd.h>

#include <array>

namespace StdFile {

namespace {

// Version of this system's program files: major, minor, 0, revision of the program version 3.0.4.
#define VUSK_FILE_VERSION "3.0.0.4"

// Linux programs have no version resource. Every program that links this file carries this mark, which
// FileVersion finds again in the program file.
[[gnu::used]] const char kVersionMark[] = "\n@(#)vusk-file-version=" VUSK_FILE_VERSION "\n";
// Must match the start of kVersionMark byte for byte, or markedVersion no longer finds the mark.
const QByteArray kMarkPrefix = QByteArrayLiteral("\n@(#)vusk-file-version=");

constexpr qint64 kBlockSize = 64 * 1024;

// Little-endian, so the bytes 0B 01 give 0x010B. The casts to quint8 keep bytes from 0x80 up from
// being sign-extended. Neither this nor u32 checks the range: callers make sure that the bytes are
// there.
quint16 u16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

// Reads exactly count bytes at offset; empty when the file is shorter.
QByteArray readAt(QFile& file, qint64 offset, qint64 count)
{
    // Offsets and counts come out of the file being read, so both are checked before anything is
    // allocated. A count of 0 also gives an empty result, which callers treat as a failure.
    if (offset < 0 || count <= 0 || count > 16 * 1024 * 1024 || offset + count > file.size() || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(count);
    return bytes.size() == count ? bytes : QByteArray();
}

QString versionText(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

// The fixed file information of a PE file's version resource; every offset is checked against the file,
// since the file may come from anywhere.
QString peVersion(QFile& file)
{
    const QByteArray dos = readAt(file, 0, 64);
    if (dos.isEmpty() || dos[0] != 'M' || dos[1] != 'Z')
        return {};
    // The 32-bit offset is held in 64 bits, so the sums made from it below cannot wrap around.
    const qint64 pe = u32(dos, 0x3C);
    // 4 bytes of signature and the 20-byte COFF header, which is why the section count is at 6 and
    // the size of the optional header at 20.
    const QByteArray coff = readAt(file, pe, 24);
    if (coff.isEmpty() || !coff.startsWith(QByteArrayLiteral("PE\0\0")))
        return {};
    const int sectionCount = u16(coff, 6);
    const int optionalSize = u16(coff, 20);
    const qint64 optionalAt = pe + 24;
    const QByteArray optional = readAt(file, optionalAt, optionalSize);
    if (optional.size() < 2)
        return {};
    const quint16 magic = u16(optional, 0);
    // The 64-bit format (0x20b) has wider fields before the directory count than the 32-bit one
    // (0x10b). Directories take 8 bytes each and the resources are the third, so their entry is at
    // 128 or at 112.
    const qsizetype countAt = magic == 0x20b ? 108 : 92;
    const qsizetype directoriesAt = countAt + 4;
    if (magic != 0x10b && magic != 0x20b)
        return {};
    if (optional.size() < directoriesAt + 3 * 8 || u32(optional, countAt) < 3)
        return {};
    const quint32 resourceRva = u32(optional, directoriesAt + 2 * 8);
    if (resourceRva == 0)
        return {};

    const QByteArray sections = readAt(file, optionalAt + optionalSize, qint64(sectionCount) * 40);
    if (sections.isEmpty())
        return {};
    // Turns an address in the loaded image into a file offset: with a section at address 0x3000
    // stored at 0x1800, 0x3010 gives 0x1810. Subtracting before the comparison avoids an overflow
    // of address plus size. The result -1 is refused by readAt, and so is an offset beyond the
    // file.
    auto fileOffset = [&](quint32 rva) -> qint64 {
        for (int i = 0; i < sectionCount; ++i) {
            const qsizetype s = qsizetype(i) * 40;
            const quint32 virtualAddress = u32(sections, s + 12);
            const quint32 size = std::max(u32(sections, s + 8), u32(sections, s + 16));
            if (rva >= virtualAddress && rva - virtualAddress < size)
                return qint64(u32(sections, s + 20)) + (rva - virtualAddress);
        }
        return -1;
    };
    const qint64 root = fileOffset(resourceRva);
    if (root < 0)
        return {};

    // Resource tree: type (16 = version) -> first name -> first language -> data entry.
    auto entryOf = [&](qint64 directory, int wantedId, quint32& target) -> bool {
        // A directory is a 16-byte head with the counts of named and numbered entries, then 8
        // bytes per entry. A wantedId of -1 takes the first entry. A named entry has the top bit
        // set in its name field and so cannot match 16.
        const QByteArray head = readAt(file, directory, 16);
        if (head.isEmpty())
            return false;
        const int entries = u16(head, 12) + u16(head, 14);
        const QByteArray list = readAt(file, directory + 16, qint64(entries) * 8);
        if (list.isEmpty())
            return false;
        for (int i = 0; i < entries; ++i) {
            const quint32 name = u32(list, qsizetype(i) * 8);
            if (wantedId >= 0 && name != quint32(wantedId))
                continue;
            target = u32(list, qsizetype(i) * 8 + 4);
            return true;
        }
        return false;
    };
    quint32 next = 0;
    // The top bit of target tells a subdirectory from a data entry, and the other bits are an
    // offset from root. The first two levels must lead to subdirectories and the third to data.
    // The fixed depth also means that offsets pointing back cannot cause an endless walk.
    if (!entryOf(root, 16, next) || !(next & 0x80000000u))
        return {};
    if (!entryOf(root + (next & 0x7FFFFFFF), -1, next) || !(next & 0x80000000u))
        return {};
    if (!entryOf(root + (next & 0x7FFFFFFF), -1, next) || (next & 0x80000000u))
        return {};
    const QByteArray dataEntry = readAt(file, root + next, 16);
    if (dataEntry.isEmpty())
        return {};
    // Unlike the offsets inside the tree, this is an image address and needs fileOffset again.
    const qint64 dataAt = fileOffset(u32(dataEntry, 0));
    const qint64 dataSize = std::min<qint64>(u32(dataEntry, 4), 4096);
    const QByteArray data = readAt(file, dataAt, dataSize);
    // VS_VERSIONINFO: the fixed file information follows the key "VS_VERSION_INFO", 32-bit aligned.
    for (qsizetype at = 0; at + 16 <= data.size(); at += 4) {
        // The signature is followed by a structure version, then the two halves of the file
        // version at 8 and 12. The loop condition keeps all 16 bytes within data.
        if (u32(data, at) == 0xFEEF04BDu)
            return versionText(u32(data, at + 8), u32(data, at + 12));
    }
    return {};
}

// The version mark in one of this system's Linux program files: the prefix, digits and dots, a line feed.
QString markedVersion(QFile& file)
{
    // FileVersion has already read the first four bytes.
    if (!file.seek(0))
        return {};
    constexpr qsizetype kTail = 32;
    QByteArray carry;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kBlockSize);
        if (chunk.isEmpty())
            break;
        const QByteArray block = carry + chunk;
        for (qsizetype at = block.indexOf(kMarkPrefix); at >= 0; at = block.indexOf(kMarkPrefix, at + 1)) {
            qsizetype end = at + kMarkPrefix.size();
            while (end < block.size() && ((block[end] >= '0' && block[end] <= '9') || block[end] == '.'))
                ++end;
            // A prefix without digits, or digits running up to the end of the block, is no find.
            // In the second case the mark is seen again, whole, with the next block.
            if (end < block.size() && block[end] == '\n' && end > at + kMarkPrefix.size())
                return QString::fromLatin1(block.mid(at + kMarkPrefix.size(), end - at - kMarkPrefix.size()));
        }
        carry = block.right(kMarkPrefix.size() + kTail);
    }
    return {};
}

} // namespace

QString OwnFileVersion()
{
    return QStringLiteral(VUSK_FILE_VERSION);
}

QString FileVersion(const QString& path)
{
    if (!StdModul::FileExists(path))
        return {};
    const QString application = StdModul::ApplicationFilePath();
    // Canonical paths are compared, so the running program is also recognised through a link.
    if (!application.isEmpty() && QFileInfo(path).canonicalFilePath() == QFileInfo(application).canonicalFilePath())
        return OwnFileVersion();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray magic = file.read(4);
    if (magic.startsWith("MZ"))
        return peVersion(file);
    // The literal is split because "E" is a hex digit and would otherwise become part of the
    // escape.
    if (magic == QByteArrayLiteral("\x7f"
                                   "ELF"))
        return markedVersion(file);
    return {};
}

qint32 FileCrc32(const QString& path, bool* ok)
{
    // Set first, so a missing file returns 0 with ok true. Only ok tells a failed read from a sum
    // of 0.
    if (ok)
        *ok = true;
    if (!StdModul::FileExists(path))
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return 0;
    }
    // file stays open until the other overload has returned, which keeps the descriptor valid.
    return FileCrc32(int(file.handle()), ok);
}

qint32 FileCrc32(int fd, bool* ok)
{
    if (ok)
        *ok = true;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::array<char, kBlockSize> buffer;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (ok)
                *ok = false;
            return 0;
        }
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
        at += n;
    }
    // Keeps the 32 bits and reads them as signed: the bytes "123456789" have the CRC 0xCBF43926,
    // returned as -873187034.
    return qint32(quint32(crc));
}

quint32 Crc32(QByteArrayView bytes, quint32 crc)
{
    // zlib counts in uInt: a view larger than that goes in pieces.
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    // A view of 2.5 GiB goes in as 1, 1 and 0.5 GiB, each piece continuing from the sum before it.
    // In the same way Crc32(b, Crc32(a)) equals the CRC of a followed by b, and an empty view
    // returns crc unchanged.
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const QByteArrayView piece = bytes.sliced(at, qMin(kPiece, bytes.size() - at));
        crc = quint32(crc32(uLong(crc), reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size())));
    }
    return crc;
}

} // namespace StdFile
