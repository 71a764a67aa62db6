/*
 * Tests the CRC-32 and the version number that StdFile reads from files. Sums are compared with
 * known values and with a slow reference; versions come from a small PE file built byte by byte,
 * which is then cut or damaged, and from the test program itself. A file that can't be opened
 * gives the sum 0 with ok false, and one without a readable version gives an empty text.
 */
#include "base/StdFile.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Bit-by-bit CRC-32 as a reference independent of the library routine.
qint32 referenceCrc(const QByteArray& bytes)
{
    // Reflected CRC-32: low bit first, starting from all ones and inverted at the end. The quint8
    // cast keeps a negative char from flipping the upper bits.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // Signed like FileCrc32's result, so sums from 0x80000000 up are negative: "ab" gives
    // 0x9E83486D, which is -1635563411.
    return qint32(~crc);
}

TEST(StdFile, Crc32KnownValues)
{
    TempDir dir;
    const std::pair<QByteArray, qint32> cases[] = {
        {"abc", 891568578},
        {"ab", -1635563411},
        {"a", -390611389},
        {"123456789", qint32(0xCBF43926u)},
        {"", 0},
    };
    for (const auto& [bytes, crc] : cases) {
        bool ok = false;
        EXPECT_EQ(StdFile::FileCrc32(dir.write(QStringLiteral("f"), bytes), &ok), crc) << bytes.constData();
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    // A missing file and a folder give 0 just as an empty file does, so the sum alone doesn't tell
    // them apart. For the missing file ok is still true.
    EXPECT_EQ(StdFile::FileCrc32(dir.file(QStringLiteral("missing")), &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StdFile::FileCrc32(dir.path()), 0);
}

TEST(StdFile, Crc32AcrossBlockBoundaries)
{
    TempDir dir;
    for (int size : {4095, 4096, 4097, 65535, 65536, 65537, 300001}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // i * 7 alone repeats after 256 bytes and would make the blocks alike; i / 251 shifts
        // them, so a block skipped, repeated or swapped shows in the sum.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xFF);
        EXPECT_EQ(StdFile::FileCrc32(dir.write(QStringLiteral("f%1").arg(size), bytes)), referenceCrc(bytes)) << size;
    }
}

TEST(StdFile, Crc32OfAnUnreadableFileFails)
{
    TempDir dir;
    // An entry nobody can open, so that the failure is seen with any rights.
    const QString unopenable = dir.unopenable(QStringLiteral("socket"));
    ASSERT_FALSE(unopenable.isEmpty());
    bool ok = true;
    EXPECT_EQ(StdFile::FileCrc32(unopenable, &ok), 0);
    EXPECT_FALSE(ok);

    // A file without read rights fails the same way where the rights count (not for root).
    const QString locked = dir.write(QStringLiteral("locked"), "abc");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (::geteuid() == 0)
        return;
    ok = true;
    EXPECT_EQ(StdFile::FileCrc32(locked, &ok), 0);
    EXPECT_FALSE(ok);
}

// PE fields are little-endian. The caller must keep at + 1 inside the array.
void put16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray& b, int at, quint32 v)
{
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}

// A minimal PE32 file with one section holding a version resource.
QByteArray peFile(quint32 versionMs, quint32 versionLs)
{
    QByteArray b(1024, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 64);
    b.replace(64, 4, QByteArray("PE\0\0", 4));
    put16(b, 68, 0x14c); // machine
    put16(b, 70, 1);     // sections
    put16(b, 84, 224);   // optional header size
    const int opt = 88;
    put16(b, opt, 0x10b);
    // In a PE32 header the directories start at offset 96 and take 8 bytes each; resources are
    // entry 2, hence 96 + 16.
    put32(b, opt + 92, 16);          // data directories
    put32(b, opt + 96 + 16, 0x1000); // resource directory RVA
    put32(b, opt + 96 + 20, 256);
    const int section = opt + 224;
    b.replace(section, 5, ".rsrc");
    // Maps address 0x1000 to file offset 512, so an RVA r is found at r - 0x1000 + 512.
    put32(b, section + 8, 512);
    put32(b, section + 12, 0x1000);
    put32(b, section + 16, 512);
    put32(b, section + 20, 512);
    const int root = 512;
    // Three directory levels: type 16 (version), name 1, language 0x409. Each has a 16-byte head
    // with the entry count at 14, then one 8-byte entry; the high bit marks an offset to a further
    // directory. These offsets count from the section's start, while the data entry at 72 holds an
    // RVA.
    put16(b, root + 14, 1);
    put32(b, root + 16, 16);
    put32(b, root + 20, 0x80000000u | 24);
    put16(b, root + 24 + 14, 1);
    put32(b, root + 40, 1);
    put32(b, root + 44, 0x80000000u | 48);
    put16(b, root + 48 + 14, 1);
    put32(b, root + 64, 0x409);
    put32(b, root + 68, 72);
    put32(b, root + 72, 0x1000 + 88); // data RVA
    put32(b, root + 76, 92);
    const int info = root + 88;
    // 92 bytes in all: 6 of head, 32 for the key with its final zero, 2 of padding up to 40, then
    // the 52-byte fixed version block.
    put16(b, info, 92);
    put16(b, info + 2, 52);
    const QString key = QStringLiteral("VS_VERSION_INFO");
    for (int i = 0; i < key.size(); ++i)
        put16(b, info + 6 + 2 * i, key[i].unicode());
    put32(b, info + 40, 0xFEEF04BDu);
    put32(b, info + 44, 0x00010000u);
    put32(b, info + 48, versionMs);
    put32(b, info + 52, versionLs);
    return b;
}

TEST(StdFile, FileVersionOfWindowsProgramFiles)
{
    TempDir dir;
    // Each 32-bit word holds two parts, the upper half first. 40000 and 65535 would turn negative
    // if read as signed 16-bit values.
    const QByteArray pe = peFile((2u << 16) | 40000u, (65535u << 16) | 7u);
    EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("prog.exe"), pe)), QStringLiteral("2.40000.65535.7"));

    // Damaged files give "" and never read outside the file.
    for (int cut : {2, 63, 100, 300, 520, 560, 600, 620})
        EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("cut.exe"), pe.left(cut))), QString()) << cut;
    QByteArray wild = pe;
    put32(wild, 0x3C, 0x7FFFFFF0u);
    EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("wild.exe"), wild)), QString());
    wild = pe;
    // Still marked as a subdirectory, but its offset is near 2^31, where adding to a signed 32-bit
    // value overflows.
    put32(wild, 512 + 20, 0x80000000u | 0x7FFFFFF0u);
    EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("wild.exe"), wild)), QString());
    wild = pe;
    put32(wild, 512 + 16, 3); // no version resource
    EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("wild.exe"), wild)), QString());
}

TEST(StdFile, FileVersionOfOtherFiles)
{
    TempDir dir;
    EXPECT_EQ(StdFile::FileVersion(dir.write(QStringLiteral("a.txt"), "just text")), QString());
    EXPECT_EQ(StdFile::FileVersion(dir.file(QStringLiteral("missing"))), QString());
    EXPECT_EQ(StdFile::FileVersion(dir.path()), QString());

    // This system's own programs carry their version, also as a copy elsewhere.
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(StdFile::FileVersion(self), StdFile::OwnFileVersion());
    const QString copy = dir.file(QStringLiteral("copy"));
    ASSERT_TRUE(QFile::copy(self, copy));
    EXPECT_EQ(StdFile::FileVersion(copy), StdFile::OwnFileVersion());
    // Two empty texts would also be equal above; four parts rule that out.
    EXPECT_EQ(StdFile::OwnFileVersion().split(QLatin1Char('.')).size(), 4);
}

} // namespace
