/*
 * Checks packing into ZIP archives and unpacking from them, on real files in a temporary folder.
 * What the packing calls produce is listed through libzip directly, unpacked again, or compared
 * byte for byte with the archive another packing call makes of the same file. Archives with
 * unusual entries are laid out by makeArchive instead. A failure is judged by its return code, by
 * the text in LastMessage, which outlives the call that set it, and by what is left on disk. Each
 * test makes its own TempDir, so no test sees the files of another.
 */
#include "base/StdZipUnzip.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace StdZipUnzip;

namespace {

struct EntryInfo
{
    QString name;
    quint16 method;
};

// Reads the archive through libzip rather than through the functions under test, so a mistake made
// alike in zipping and unzipping still shows. An archive that cannot be opened gives an empty
// list; callers therefore assert the size before they index into it.
QList<EntryInfo> entries(const QString& archive)
{
    QList<EntryInfo> result;
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!za)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        // With flags 0 libzip hands the name out as UTF-8, whatever encoding the entry is stored
        // in, which is why fromUtf8 fits below.
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        result.append({QString::fromUtf8(st.name), st.comp_method});
    }
    // Closes without writing anything. The names belong to the archive handle, so they have to be
    // copied into QStrings before this point.
    zip_discard(za);
    return result;
}

// An archive laid out by hand, for names and kinds of entries our own zipping never makes.
struct RawEntry
{
    const char* name;
    QByteArray data;
    // For a link the data is the path it points to, as Unix zip tools store it.
    bool link = false;
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8; // how the name's bytes are marked
};

// Entries keep the order of the list, and names go in unchanged, with their slashes, backslashes
// and dots. An archive already at the path is replaced because of ZIP_TRUNCATE.
QString makeArchive(const TempDir& dir, const QString& name, const QList<RawEntry>& list)
{
    const QString path = dir.file(name);
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const RawEntry& e : list) {
        // libzip reads the buffer only in zip_close, long after this loop step, so each entry
        // needs a copy that lives on. It must come from malloc because libzip releases it with
        // free. The extra byte keeps the request above zero for empty data.
        auto* copy = static_cast<char*>(malloc(size_t(e.data.size()) + 1));
        memcpy(copy, e.data.constData(), size_t(e.data.size()));
        // The last argument 1 hands the copy over to libzip, so it must not be freed here.
        zip_source_t* source = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
        const zip_int64_t index = zip_file_add(za, e.name, source, e.encoding);
        // For Unix entries the file mode sits in the upper 16 bits of the external attributes:
        // S_IFLNK | 0777 is 0xA1FF, giving 0xA1FF0000. This mode alone marks the entry as a link.
        if (e.link)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    // The file is written here; before this call the entries are only noted in memory.
    zip_close(za);
    return path;
}

// Gives the same 14484 bytes on each call, so a test can call it again for the expected value
// instead of keeping a copy. The repeating numbers compress well.
QByteArray sample()
{
    QByteArray bytes;
    // The separator is a line feed when i is a multiple of 11 and a blank otherwise: "0\n1 2 ...
    // 10 11\n12 ".
    for (int i = 0; i < 5000; ++i)
        bytes += QByteArray::number(i % 97) + (i % 11 ? ' ' : '\n');
    // A NUL, a byte that is not valid UTF-8 and a CR LF would each suffer if the content were
    // handled as text. The length 4 must be given, since the literal starts with its NUL and would
    // otherwise count as empty.
    bytes += QByteArray("\x00\xff\r\n", 4);
    return bytes;
}

} // namespace

// Goes one full round: date the file, pack it, look at the archive, unpack it under another name.
// The entry's name must keep its brackets, blank and umlaut and lose the folder "sub".
TEST(StdZipUnzip, ZipFileHoldsOneDeflatedEntryUnderTheBareNameAndCarriesTheFileDate)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("sub/Bericht [2] Müller.txt"), sample());
    // The seconds are even on purpose: the classic ZIP time field counts in steps of two seconds,
    // so 05:06:08 fits it exactly while 05:06:07 would not.
    const QDateTime date = QDateTime::fromString(QStringLiteral("2021-03-04T05:06:08"), Qt::ISODate);
    QFile f(file);
    // The time can be set only on an open file, and ReadWrite opens it without emptying it as
    // WriteOnly would.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(date, QFileDevice::FileModificationTime);
    f.close();
    // An existing archive is replaced, never appended to.
    const QString archive = dir.write(QStringLiteral("out/a.zip"), "old");

    ASSERT_EQ(ZipFile(file, archive), 0);
    const QList<EntryInfo> list = entries(archive);
    // An assertion, because the next lines read list[0].
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, QStringLiteral("Bericht [2] Müller.txt"));
    EXPECT_EQ(list[0].method, ZIP_CM_DEFLATE);
    // The archive file itself takes the date of the file packed into it.
    EXPECT_EQ(QFileInfo(archive).lastModified(), date);

    // Unpacked under any target name with the bare name as member: same bytes and date.
    const QString target = dir.file(QStringLiteral("down/x.tmp"));
    ASSERT_EQ(UnzipFile(archive, target, QStringLiteral("Bericht [2] Müller.txt")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("down/x.tmp")), sample());
    EXPECT_EQ(QFileInfo(target).lastModified(), date);
    // Hidden files are listed too, so a temporary file left beside the target would be noticed.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("down"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("x.tmp")});
}

// The two files come from different folders, and the entries must follow the order of the list.
// The second file is empty, which must still give an entry and, unpacked, a file.
TEST(StdZipUnzip, ZipFilesPacksEachUnderItsBareName)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("one/a.log"), "a");
    const QString b = dir.write(QStringLiteral("two/b.ini"), "");
    const QString archive = dir.file(QStringLiteral("report.zip"));
    ASSERT_EQ(ZipFiles({a, b}, archive), 0);
    const QList<EntryInfo> list = entries(archive);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("a.log"));
    EXPECT_EQ(list[1].name, QStringLiteral("b.ini"));
    ASSERT_EQ(UnzipFile(archive, dir.file(QStringLiteral("b.ini")), QStringLiteral("b.ini")), 0);
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("b.ini"))).isFile());
}

// Runs each failure against the same archive path. The old archive is there for the first case,
// and that failure must remove it; the later cases start with none and must not make one.
TEST(StdZipUnzip, ZipFailuresLeaveNoArchive)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("one/a.txt"), "a");
    const QString a2 = dir.write(QStringLiteral("two/a.txt"), "b");
    const QString archive = dir.write(QStringLiteral("x.zip"), "old");
    struct Case
    {
        QStringList files;
        int expected;
    };
    // A folder counts as a file that cannot be opened. The last case collides because entries
    // carry bare names: one/a.txt and two/a.txt would both become "a.txt".
    const Case cases[] = {
        {{}, ZipNothingToDo},
        {{dir.file(QStringLiteral("missing.txt"))}, ZipOpenError},
        {{dir.path()}, ZipOpenError},
        {{a, a2}, ZipDuplicateName},
    };
    for (const Case& c : cases) {
        // Emptied before each call, so that the check below sees a message of this call and not
        // one left by the case before.
        SetLastMessage(QString());
        EXPECT_EQ(ZipFiles(c.files, archive), c.expected) << c.files.join(u',').toStdString();
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_FALSE(LastMessage().isEmpty());
    }
    // Packing does not make the missing folders of the archive's path, whereas unpacking makes
    // those of its target.
    EXPECT_EQ(ZipFile(a, dir.file(QStringLiteral("no/such/folder/x.zip"))), ZipCreateError);
}

// The wanted entry lies two folders deep in the archive, and a file named like the other entry
// already lies beside the target, so a call that unpacked too much would overwrite it.
TEST(StdZipUnzip, UnzipTakesTheEntryByBareNameAndReplacesTheTarget)
{
    TempDir dir;
    const QString archive =
        makeArchive(dir, QStringLiteral("in.zip"), {{"folder/deep/data.bin", "payload"}, {"other.txt", "other"}});
    const QString target = dir.write(QStringLiteral("t/data.bin"), "old contents");
    const QString sibling = dir.write(QStringLiteral("t/other.txt"), "mine");

    // The member named by the caller, replacing the target without asking; the folder name is ignored.
    ASSERT_EQ(UnzipFile(archive, target, QStringLiteral("data.bin")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("t/data.bin")), QByteArray("payload"));
    // The other entry never lands beside the target.
    EXPECT_EQ(dir.read(QStringLiteral("t/other.txt")), QByteArray("mine"));

    // Without a member the entry must bear the target's name; letter case does not matter.
    ASSERT_EQ(UnzipFile(archive, dir.file(QStringLiteral("t/DATA.BIN")), QString()), 0);
    // On a file system that tells letter case apart this is a second file beside data.bin, which
    // the count of three below relies on: data.bin, other.txt and DATA.BIN.
    EXPECT_EQ(dir.read(QStringLiteral("t/DATA.BIN")), QByteArray("payload"));
    EXPECT_EQ(UnzipFile(archive, dir.file(QStringLiteral("t/unknown.bin")), QString()), UnzipNotFound);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("t/unknown.bin"))));
    EXPECT_EQ(
        QDir(dir.file(QStringLiteral("t"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
        3);
}

// Names with a blank at either end, a control character or a leading U+FEFF come back as they went in; a name
// another tool wrote in code page 437 is still found by its characters.
TEST(StdZipUnzip, EveryNameComesBackAsItWentIn)
{
    TempDir dir;
    const QString names[] = {QStringLiteral(" vorn.txt"),
                             QStringLiteral("hinten.txt "),
                             QStringLiteral("Glocke\a.txt"),
                             QStringLiteral("\tTab\x1f.txt"),
                             QStringLiteral(u"\ufeffvorn.txt"),
                             QStringLiteral(u"Grüße ä.txt")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Each file holds its own name as content, so bytes from a wrong entry cannot pass for the
        // right ones.
        const QString file = dir.write(QStringLiteral("in/") + name, name.toUtf8());
        const QString archive = dir.file(QStringLiteral("out.zip"));
        ASSERT_EQ(ZipFile(file, archive), 0) << LastMessage().toStdString();
        // The target keeps one plain name, so that only the entry's name in the archive and the
        // member asked for are put to the test.
        const QString target = dir.file(QStringLiteral("out/target"));
        ASSERT_EQ(UnzipFile(archive, target, name), 0) << LastMessage().toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("out/target")), name.toUtf8());
        // The same round again with the archive made in memory, written over the one made as a
        // file.
        QByteArray packed;
        ASSERT_EQ(ZipFileToBytes(file, packed), 0);
        QFile written(archive);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(packed);
        // Closing flushes what QFile still buffers; UnzipFile opens the archive by its path and
        // would otherwise find it cut short.
        written.close();
        ASSERT_EQ(UnzipFile(archive, target, name), 0) << LastMessage().toStdString();
    }

    // Byte 0x84 is "ä" in code page 437 but a low quotation mark in Windows-1252, and alone it is
    // not valid UTF-8, so the name matches only if it is read in the right code page.
    const QString other =
        makeArchive(dir, QStringLiteral("other.zip"), {{"\x84rger.txt", "cp437", false, ZIP_FL_ENC_CP437}});
    ASSERT_EQ(UnzipFile(other, dir.file(QStringLiteral("out/t2")), QStringLiteral(u"ärger.txt")), 0)
        << LastMessage().toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("out/t2")), QByteArray("cp437"));
}

// Entry names are reduced to what follows the last slash or backslash: "C:\Windows\win.txt" is
// found as "win.txt". The calls share one target, so each success also replaces the bytes of the
// one before.
TEST(StdZipUnzip, HostileEntriesNeverWriteOutsideTheTarget)
{
    TempDir dir;
    const QString archive = makeArchive(dir,
                                        QStringLiteral("evil.zip"),
                                        {{"../../escaped.txt", "a"},
                                         {"/tmp/absolute.txt", "b"},
                                         {"..", "c"},
                                         {"link.txt", "/etc/passwd", true},
                                         {"C:\\Windows\\win.txt", "d"}});
    // Two folders deep, so that "../../escaped.txt" taken literally from a/b would land in the
    // temporary folder itself, where the check below looks for it.
    const QString target = dir.file(QStringLiteral("a/b/t.txt"));
    // A ".." entry only ever gives its bare name.
    ASSERT_EQ(UnzipFile(archive, target, QStringLiteral("escaped.txt")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("a/b/t.txt")), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("escaped.txt"))));
    ASSERT_EQ(UnzipFile(archive, target, QStringLiteral("absolute.txt")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("a/b/t.txt")), QByteArray("b"));
    ASSERT_EQ(UnzipFile(archive, target, QStringLiteral("win.txt")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("a/b/t.txt")), QByteArray("d"));
    // Links and dot names are never unpacked.
    EXPECT_EQ(UnzipFile(archive, target, QStringLiteral("link.txt")), UnzipNotFound);
    // The target still held "d" from the call before; a failed unpacking removes it rather than
    // leave old bytes that look like a result.
    EXPECT_FALSE(QFileInfo::exists(target));
    // The archive does hold an entry named "..", yet asking for it by that very name finds
    // nothing.
    EXPECT_EQ(UnzipFile(archive, target, QStringLiteral("..")), UnzipNotFound);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("a/b"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

// A failure must also take away a target that was there before. The old file meets the first call;
// the later ones must not make a new one.
TEST(StdZipUnzip, UnzipOfAMissingOrDamagedArchiveFailsWithoutATarget)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("t.txt"), "old");
    EXPECT_EQ(UnzipFile(dir.file(QStringLiteral("missing.zip")), target, QStringLiteral("t.txt")), UnzipNotAnArchive);
    EXPECT_FALSE(QFile::exists(target));
    // Begins with the signature of a ZIP entry, so a look at the first bytes alone would take it
    // for an archive. It has no central directory.
    const QString junk = dir.write(QStringLiteral("junk.zip"), "PK\x03\x04 this is no archive");
    EXPECT_EQ(UnzipFile(junk, target, QStringLiteral("t.txt")), UnzipNotAnArchive);

    // A flipped byte in the deflated data fails the check instead of giving other bytes.
    const QString source = dir.write(QStringLiteral("s.txt"), sample());
    const QString archive = dir.file(QStringLiteral("s.zip"));
    ASSERT_EQ(ZipFile(source, archive), 0);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The headers are small beside the compressed data of sample(), so the middle byte lies inside
    // that data. XOR with a value other than zero is sure to change the byte.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    // readAll left the position at the end; without going back, the changed bytes would be
    // appended instead of replacing the old ones.
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_NE(UnzipFile(archive, target, QStringLiteral("s.txt")), 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(LastMessage().isEmpty());
}

// The archive made in memory is byte for byte the one made as a file, whatever the content does to deflate,
// whatever the file's mode, date and name.
TEST(StdZipUnzip, ArchiveInMemoryIsTheArchiveFile)
{
    TempDir dir;
    // Computed from the index, so the bytes look irregular but are the same in each run.
    QByteArray random(70000, Qt::Uninitialized);
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + (i >> 3) * 104729) >> 5);
    const struct
    {
        QByteArray content;
        const char* name;
        mode_t mode;
        // An invalid date leaves the file with the time it was written. The others sit at edges:
        // the turn of a century, the hour Central European clocks skip in spring, a moment past
        // the range of signed 32-bit seconds, and the first day the classic ZIP date field can
        // hold.
        QDateTime modified;
    } cases[] = {
        {QByteArray(), "Bericht Müller.txt", 0644, {}},
        {QByteArray("x"), "a[1].txt", 0600, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))},
        {sample(), "Liste.csv", 0755, QDateTime(QDate(2026, 3, 29), QTime(2, 30))},
        {random, "zufall.bin", 0444, QDateTime(QDate(2038, 1, 20), QTime(4, 0, 1), Qt::UTC)},
        {sample().repeated(40), "groß.log", 0640, QDateTime(QDate(1980, 1, 1), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.write(QString::fromUtf8(c.name), c.content);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        if (c.modified.isValid()) {
            QFile dated(file);
            ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
            ASSERT_TRUE(dated.setFileTime(c.modified, QFileDevice::FileModificationTime));
        }
        const QString archive = dir.file(QStringLiteral("file.zip"));
        ASSERT_EQ(ZipFile(file, archive), 0);
        QByteArray bytes;
        ASSERT_EQ(ZipFileToBytes(file, bytes), 0);
        // Compares the whole archive, thus the recorded name, date and mode as well as the
        // compressed data.
        EXPECT_EQ(bytes, dir.read(QStringLiteral("file.zip")));
        QFile::remove(file);
    }
    QByteArray none;
    for (const QString& missing : {dir.file(QStringLiteral("missing.txt")), dir.path()}) {
        EXPECT_EQ(ZipFileToBytes(missing, none), ZipOpenError);
        EXPECT_TRUE(none.isEmpty());
        // The message is pinned to the letter and must name the path that could not be opened, for
        // a missing file and for a folder alike.
        EXPECT_EQ(LastMessage(), QStringLiteral("zip error: Could not open file to read (") + missing + u')');
    }
}

// A watched packing reports its share as it goes and ends at the whole; a stop asked for ends it early and
// leaves no archive, in a file or in memory. Watching changes no byte of the archive.
TEST(StdZipUnzip, AWatchFollowsThePackingAndItsStopLeavesNoArchive)
{
    TempDir dir;
    // Grows to at least 6 MiB, enough for more than ten reports and for a stop at 0.3 to fall well
    // before the end.
    QByteArray content;
    for (int i = 0; content.size() < (6 << 20); ++i)
        content += QByteArray::number(i * 7919 % 100003) + (i % 13 == 0 ? "\n" : " ");
    const QString file = dir.write(QStringLiteral("gross.txt"), content);
    // Packed without a watch, as the reference for the watched archives and later as the source
    // for unpacking.
    const QString plainArchive = dir.file(QStringLiteral("plain.zip"));
    ASSERT_EQ(ZipFile(file, plainArchive), 0);
    struct Case
    {
        const char* name;
        bool inMemory;
        double stopAt; // share after which the watch asks to stop; above 1 never
    };
    // With a limit of 2 the share, which ends at 1.0, never reaches it. With 0 the first question
    // is already answered with a stop, since the share counts as 0.0 before any report.
    for (const Case& c : {Case{"datei", false, 2},
                          Case{"speicher", true, 2},
                          Case{"datei-gestoppt", false, 0.3},
                          Case{"speicher-gestoppt", true, 0.3},
                          Case{"sofort-gestoppt", false, 0}}) {
        SCOPED_TRACE(c.name);
        QList<double> shares;
        int asked = 0;
        // The first function receives the share done, the second returns true to stop. Both
        // capture local variables by reference, which outlive the call they are passed to.
        const ZipWatch watch{[&](double share) { shares << share; },
                             [&] {
                                 ++asked;
                                 return (shares.isEmpty() ? 0.0 : shares.last()) >= c.stopAt;
                             }};
        const QString archive = dir.file(QStringLiteral("watched.zip"));
        QByteArray bytes;
        const int rc = c.inMemory ? ZipFileToBytes(file, bytes, &watch) : ZipFile(file, archive, &watch);
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        if (c.stopAt > 1) {
            ASSERT_EQ(rc, 0) << LastMessage().toStdString();
            EXPECT_GT(asked, 10);
            EXPECT_GT(shares.size(), 10);
            EXPECT_DOUBLE_EQ(shares.last(), 1.0);
            EXPECT_EQ(c.inMemory ? bytes : dir.read(QStringLiteral("watched.zip")),
                      dir.read(QStringLiteral("plain.zip")));
        } else {
            EXPECT_EQ(rc, ZipCancelled);
            // The stop has to take effect soon: with a limit of 0.3 the last share must stay below
            // 0.4, so less than a tenth of the work may follow.
            EXPECT_LT(shares.isEmpty() ? 0.0 : shares.last(), c.stopAt + 0.1);
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(archive));
            // Nor a temporary of the library beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2)
                << QDir(dir.path()).entryList().join(u' ').toStdString();
        }
        // Cleared after each case, so a stopped case is judged by its own leftovers only:
        // gross.txt and plain.zip are then the two files expected in the folder.
        QFile::remove(archive);
    }
    // Unpacking: the same reports, and a stop leaves no target and no private folder beside it.
    for (const double stopAt : {2.0, 0.3}) {
        SCOPED_TRACE(stopAt);
        QList<double> shares;
        const ZipWatch watch{[&](double share) { shares << share; },
                             [&] { return !shares.isEmpty() && shares.last() >= stopAt; }};
        const QString target = dir.file(QStringLiteral("back/gross.txt"));
        // Without a member the entry is found by the target's name, gross.txt; -1 sets no size
        // limit.
        const int rc = UnzipFile(plainArchive, target, QString(), -1, &watch);
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        if (stopAt > 1) {
            ASSERT_EQ(rc, 0) << LastMessage().toStdString();
            EXPECT_GT(shares.size(), 10);
            EXPECT_DOUBLE_EQ(shares.last(), 1.0);
            EXPECT_EQ(dir.read(QStringLiteral("back/gross.txt")), content);
            // Removed so that the stopped run after it starts with an empty folder, and whatever
            // is found there then comes from that run.
            QFile::remove(target);
        } else {
            EXPECT_EQ(rc, ZipCancelled);
            EXPECT_LT(shares.last(), 0.4);
            EXPECT_TRUE(
                QDir(dir.file(QStringLiteral("back"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }
    }
}

// Unpacked into an open file, from an archive in memory or behind a descriptor, an entry gives the bytes
// UnzipFile gives, holes where zeros run long, and fails as UnzipFile fails: too large, missing, a link, a
// damaged entry, no archive. The caller's descriptor stays open and nothing is made beside it.
TEST(StdZipUnzip, UnzipIntoAnOpenFileGivesUnzipFilesBytesAndFailures)
{
    TempDir dir;
    // 6 + 3145728 + 4 = 3145738 bytes, with text at both ends, so the hole lies between real data
    // and the file's end must still come out right.
    QByteArray sparse = QByteArray("anfang") + QByteArray(3 << 20, '\0') + QByteArray("ende");
    const QString plain = dir.write(QStringLiteral("in/Bericht.txt"), sample());
    const QString zeros = dir.write(QStringLiteral("in/leer.img"), sparse);
    const QString text = dir.file(QStringLiteral("text.zip"));
    const QString image = dir.file(QStringLiteral("image.zip"));
    ASSERT_EQ(ZipFile(plain, text), 0);
    ASSERT_EQ(ZipFile(zeros, image), 0);
    QByteArray damaged = dir.read(QStringLiteral("text.zip"));
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    dir.write(QStringLiteral("damaged.zip"), damaged);
    makeArchive(dir, QStringLiteral("link.zip"), {{"Bericht.txt", "/etc/passwd", true}});
    dir.write(QStringLiteral("junk.zip"), "PK\x03\x04 this is no archive");

    struct Case
    {
        const char* what;
        const char* archive;
        QString member;
        // The limit is inclusive: an entry of just sample().size() bytes passes, while 3145738
        // bytes against a limit of 1000 give UnzipTooLarge. -1 means no limit.
        qint64 maxSize;
        int result;
        QByteArray bytes; // the target's, when unpacked
    };
    const Case cases[] = {
        {"as recorded", "text.zip", QStringLiteral("Bericht.txt"), sample().size(), 0, sample()},
        {"no limit", "text.zip", QStringLiteral("bericht.TXT"), -1, 0, sample()},
        {"zeros", "image.zip", QStringLiteral("leer.img"), sparse.size(), 0, sparse},
        {"larger than recorded", "image.zip", QStringLiteral("leer.img"), 1000, UnzipTooLarge, {}},
        {"another entry", "text.zip", QStringLiteral("anders.txt"), -1, UnzipNotFound, {}},
        {"a link", "link.zip", QStringLiteral("Bericht.txt"), -1, UnzipNotFound, {}},
        {"damaged", "damaged.zip", QStringLiteral("Bericht.txt"), -1, UnzipError, {}},
        {"no archive", "junk.zip", QStringLiteral("Bericht.txt"), -1, UnzipNotAnArchive, {}},
    };
    for (const Case& c : cases) {
        for (const bool inMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (inMemory ? ", in memory" : ", open"));
            const QString target = dir.write(QStringLiteral("out/target"), QByteArray());
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::ReadWrite));
            QFile in(dir.file(QString::fromLatin1(c.archive)));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            // Moves the descriptor off the start, so unpacking succeeds only if it reads the
            // archive from its beginning wherever the descriptor stands.
            ASSERT_TRUE(in.seek(7));
            // No size can be -1, so the comparison below holds only if the call has set the value.
            qint64 unpacked = -1;
            const int rc =
                inMemory
                    ? UnzipInto(dir.read(QString::fromLatin1(c.archive)), out.handle(), c.member, c.maxSize, unpacked)
                    : UnzipInto(in.handle(), out.handle(), c.member, c.maxSize, unpacked);
            EXPECT_EQ(rc, c.result) << LastMessage().toStdString();
            // The caller's descriptors are still its own.
            EXPECT_NE(::fcntl(in.handle(), F_GETFD), -1);
            // F_GETFD fails with -1 on a closed descriptor, which makes it a cheap test that
            // UnzipInto has not closed what it was lent.
            EXPECT_NE(::fcntl(out.handle(), F_GETFD), -1);
            out.close();
            if (c.result == 0) {
                EXPECT_EQ(unpacked, c.bytes.size());
                // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of bytes.
                EXPECT_TRUE(dir.read(QStringLiteral("out/target")) == c.bytes);
                struct stat st;
                ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
                // Only the case with the long run of zeros is above 1 MiB. st_blocks counts units
                // of 512 bytes; the 3145738 bytes must occupy less than 1572869 on disk, which
                // they can only if the zeros were skipped and not written.
                if (c.bytes.size() > (1 << 20)) {
                    EXPECT_LT(qint64(st.st_blocks) * 512, c.bytes.size() / 2) << "the zeros stay a hole";
                }
            } else {
                EXPECT_FALSE(LastMessage().isEmpty());
            }
            EXPECT_EQ(
                QDir(dir.file(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList{QStringLiteral("target")});
        }
    }
}

// A file packed through its open descriptor gives the archive ZipFile makes of it by name.
TEST(StdZipUnzip, AnOpenFilePacksAsItsName)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("Liste ä.csv"), sample().repeated(3));
    // Set before both packings, since the archive records the file's mode and the two archives
    // must agree in each byte.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString archive = dir.file(QStringLiteral("file.zip"));
    ASSERT_EQ(ZipFile(file, archive), 0);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Packing has to cover the file from byte 0 although the descriptor stands at 100, and must
    // leave it there, as the last check confirms.
    ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    QByteArray bytes;
    // A descriptor carries no name, so the entry's name is passed along, together with what fstat
    // reported about the file.
    ASSERT_EQ(ZipOpenFileToBytes(fd, st, QStringLiteral("Liste ä.csv"), bytes), 0);
    EXPECT_TRUE(bytes == dir.read(QStringLiteral("file.zip")));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100) << "the position stays";
    ::close(fd);
}
