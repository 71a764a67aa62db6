/*
 * Checks the Blowfish cipher of SocketModule through its several routes: file to file on the event
 * loop, bytes in memory to an open device, text to hex, file to file on a worker, and an open
 * descriptor into memory or an unnamed file. EncryptFile is the yardstick. It is tested by round
 * trips and by decrypting its output with OpenSslBlowfishDecrypt, and the other routes must then
 * match its bytes or its input. Result codes tell a file error, bad data and a cancelled run
 * apart, and after each failure the tests also look at what became of the target.
 */
#include "platform/Dravik.h"
#include "support/OpenSslBlowfish.h"
#include "support/TempDir.h"
#include "transport/OffThread.h"
#include "transport/SocketModule.h"
#include "transport/UnnamedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString Key = QStringLiteral("geheim          "); // a user's key padded to 16 characters

// Bytes that look random but depend only on the size, since the size sets the seed (100 gives
// 301). A test can therefore call sample again with the same size to get the expected content
// instead of keeping a copy.
QByteArray sample(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(quint32(size) * 3 + 1);
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

} // namespace

TEST(SocketModuleCipher, FilesRoundTripInEverySize)
{
    TempDir dir;
    // 5000 is a whole number of 8-byte blocks, and its neighbours lie just below and above one, so
    // the sizes cover partly filled and full last blocks as well as an empty file.
    for (int size : {0, 1, 4999, 5000, 5001, 12001, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray plain = sample(size);
        const QString source = dir.write(QStringLiteral("plain.bin"), plain);
        const QString bf = dir.file(QStringLiteral("plain.bin.bf"));
        const QString back = dir.file(QStringLiteral("back.bin"));

        ASSERT_EQ(SocketModule::EncryptFile(source, bf, Key), SocketModule::CipherDone);
        const QByteArray encrypted = dir.read(QStringLiteral("plain.bin.bf"));
        // Padding adds 1 to 8 bytes, a whole block when the size already fits: 4999 gives 5000,
        // but 5000 gives 5008. An empty file is the exception and stays empty.
        EXPECT_EQ(encrypted.size(), size == 0 ? 0 : (size / 8 + 1) * 8);
        // Two empty arrays are equal, so the check for a difference makes sense only when there is
        // content.
        if (size > 0) {
            EXPECT_NE(encrypted.left(size), plain.left(size));
        }

        ASSERT_EQ(SocketModule::DecryptFile(bf, back, Key), SocketModule::CipherDone);
        EXPECT_EQ(dir.read(QStringLiteral("back.bin")), plain);
    }
}

// Bytes in memory encrypt to the same file as the file holding them, across the cipher's block boundaries.
TEST(SocketModuleCipher, BytesEncryptAsTheirFileDoes)
{
    TempDir dir;
    // The sizes around 65536 test the step from one 64 KiB block to the next, and 140001 reaches
    // into a third.
    for (int size : {0, 1, 8, 65535, 65536, 65537, 140001}) {
        SCOPED_TRACE(size);
        const QByteArray plain = sample(size);
        const QString source = dir.write(QStringLiteral("plain.bin"), plain);
        ASSERT_EQ(SocketModule::EncryptFile(source, dir.file(QStringLiteral("file.bf")), Key),
                  SocketModule::CipherDone);
        QFile out(dir.file(QStringLiteral("bytes.bf")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(SocketModule::EncryptBytes(plain, out, Key), SocketModule::CipherDone);
        // QFile buffers its writes, so the file has to be closed before it is read back by name.
        out.close();
        EXPECT_EQ(dir.read(QStringLiteral("bytes.bf")), dir.read(QStringLiteral("file.bf")));

        // Encrypted whole elsewhere (a worker) and written as they are.
        QByteArray whole;
        // Uses the same key bytes and the same 8-byte IV as the file cipher; with either one
        // different the result could not match file.bf.
        ASSERT_TRUE(
            dravik::bf_encrypt_whole(SocketModule::KeyBytes(Key), QByteArrayView(dravik::BlowfishIV, 8), plain, whole));
        QFile written(dir.file(QStringLiteral("written.bf")));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(SocketModule::WriteEncryptedBytes(whole, written), SocketModule::CipherDone);
        written.close();
        EXPECT_EQ(dir.read(QStringLiteral("written.bf")), dir.read(QStringLiteral("file.bf")));
    }
    QFile out(dir.file(QStringLiteral("nokey.bf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A missing key is refused with the code for file errors, as EncryptFile does it.
    EXPECT_EQ(SocketModule::EncryptBytes(sample(10), out, QString()), SocketModule::CipherFileError);

    // A write the device refuses is a failure with its reason, never a short file passed as done.
    QFile full(QStringLiteral("/dev/full"));
    // Linux lets this device be opened but fails each write as if the disk were full. Without the
    // buffer the failure shows at the write itself and not only at a later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QString error;
    // The bytes are plain sample data: WriteEncryptedBytes writes what it is given, so the content
    // does not matter here.
    EXPECT_EQ(SocketModule::WriteEncryptedBytes(sample(70000), full, &error), SocketModule::CipherFileError);
    EXPECT_TRUE(error.startsWith(QStringLiteral("/dev/full: "))) << error.toStdString();
}

// The target exists beforehand with other content. After bad data it must be gone altogether, so
// that neither the older file nor a partly decrypted one can be taken for the result.
TEST(SocketModuleCipher, WrongKeyGivesOneAndLeavesNoTarget)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("a.txt"), sample(12001));
    const QString bf = dir.file(QStringLiteral("a.txt.bf"));
    ASSERT_EQ(SocketModule::EncryptFile(source, bf, Key), SocketModule::CipherDone);

    const QString target = dir.write(QStringLiteral("out.txt"), "an older file");
    // This key is as long as the right one, so only the decrypted data can reveal it as wrong.
    EXPECT_EQ(SocketModule::DecryptFile(bf, target, QStringLiteral("falsch          ")), SocketModule::CipherBadData);
    EXPECT_FALSE(QFile::exists(target));

    // A damaged file (cut short) is caught the same way.
    const QString cut = dir.write(QStringLiteral("cut.bf"), dir.read(QStringLiteral("a.txt.bf")).chopped(5));
    // 12001 bytes encrypt to 12008; without the last 5 there are 12003, which is no whole number
    // of 8-byte blocks.
    EXPECT_EQ(SocketModule::DecryptFile(cut, target, Key), SocketModule::CipherBadData);
    EXPECT_FALSE(QFile::exists(target));
}

// Without a key nothing may pass for encrypted: no plain copy under an encrypted name, no key-check value.
TEST(SocketModuleCipher, EmptyKeyIsRefused)
{
    TempDir dir;
    const QByteArray plain = sample(7777);
    const QString source = dir.write(QStringLiteral("s"), plain);
    const QByteArray old = sample(20000);
    const QString target = dir.write(QStringLiteral("t"), old);
    QString error;
    EXPECT_EQ(SocketModule::EncryptFile(source, target, QString(), &error), SocketModule::CipherFileError);
    EXPECT_FALSE(error.isEmpty());
    // The source is plain data, so a decryption that got as far as reading it would report bad
    // data. The file error shows that the key is checked first.
    EXPECT_EQ(SocketModule::DecryptFile(source, target, QString()), SocketModule::CipherFileError);
    // Unlike after a wrong key, the older target keeps its content: the refusal comes before the
    // target is touched.
    EXPECT_EQ(dir.read(QStringLiteral("t")), old);
    EXPECT_EQ(SocketModule::EncryptTextToHex(QStringLiteral("pruefung"), QString()), QString());
}

TEST(SocketModuleCipher, ReplacesAnOlderTarget)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("s"), "short");
    const QString target = dir.write(QStringLiteral("t.bf"), sample(30000));
    ASSERT_EQ(SocketModule::EncryptFile(source, target, Key), SocketModule::CipherDone);
    // The 5 bytes of the source fill one padded block. A larger size would mean that the tail of
    // the older 30000 bytes was still there.
    EXPECT_EQ(QFile(target).size(), 8);
}

TEST(SocketModuleCipher, FileErrorsAreReportedWithTheirPath)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("s"), sample(100));
    // The last field is the path the message must name: the source when it cannot be read, the
    // target when the trouble lies there.
    struct Case
    {
        const char* what;
        QString source;
        QString target;
        QString key;
        QString pathInError;
    };
    const QString missing = dir.file(QStringLiteral("missing"));
    const QString noFolder = dir.file(QStringLiteral("no/such/folder/t"));
    // The same file under another name: writing it would cut the source short.
    const QString hardLink = dir.file(QStringLiteral("s-link"));
    // Two names for one file, which a comparison of the paths alone would not notice. Both lie in
    // the same folder because a hard link cannot cross file systems.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()), 0);
    const Case cases[] = {
        {"missing source", missing, dir.file(QStringLiteral("t1")), Key, missing},
        {"target folder missing", source, noFolder, Key, noFolder},
        {"source is the target", source, source, Key, source},
        {"target is a hard link of the source", source, hardLink, Key, hardLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_EQ(SocketModule::EncryptFile(c.source, c.target, c.key, &error), SocketModule::CipherFileError);
        EXPECT_TRUE(error.contains(c.pathInError)) << error.toStdString();
    }
    EXPECT_EQ(dir.read(QStringLiteral("s")), sample(100)); // the source survives its own target
}

TEST(SocketModuleCipher, EncryptionLetsTheEventLoopRun)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("s"), sample(12001));
    bool ran = false;
    // A timer of 0 ms fires only when the event loop gets to run, and nothing here runs it except
    // EncryptFile. For callers this means that other handlers may run before the call returns.
    QTimer::singleShot(0, [&ran] { ran = true; });
    ASSERT_EQ(SocketModule::EncryptFile(source, dir.file(QStringLiteral("t")), Key), SocketModule::CipherDone);
    EXPECT_TRUE(ran);
}

TEST(SocketModuleCipher, EncryptedFileOpensWithTheStandardTool)
{
    TempDir dir;
    const QByteArray plain = sample(12001);
    const QString source = dir.write(QStringLiteral("x.zip"), plain);
    const QString bf = dir.file(QStringLiteral("x.zip.bf"));
    ASSERT_EQ(SocketModule::EncryptFile(source, bf, Key), SocketModule::CipherDone);

    // The standard tool's IV is the system's own.
    ASSERT_EQ(QByteArray(dravik::BlowfishIV), QByteArray("40736295"));
    QString error;
    // Passes the key through KeyBytes, since the tool works on bytes. The result stays empty when
    // the tool fails, and the reason is then in error.
    const std::optional<QByteArray> decrypted = OpenSslBlowfishDecrypt(bf, SocketModule::KeyBytes(Key), &error);
    ASSERT_TRUE(decrypted) << error.toStdString();
    EXPECT_EQ(*decrypted, plain);
}

TEST(SocketModuleCipher, TextToHex)
{
    const QString hex = SocketModule::EncryptTextToHex(QStringLiteral("pruefung"), Key);
    // Eight bytes fill one block exactly, so padding adds a second: 16 bytes, written as two hex
    // digits each.
    EXPECT_EQ(hex.size(), 32); // eight letters and a padding block
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(hex, SocketModule::EncryptTextToHex(QStringLiteral("pruefung"), Key)); // a stable check value
    // A different key must change the value, or it could not tell whether two keys are the same.
    EXPECT_NE(hex, SocketModule::EncryptTextToHex(QStringLiteral("pruefung"), QStringLiteral("geheim2         ")));

    // The hex text is the file cipher's bytes for the same input.
    TempDir dir;
    const QString source = dir.write(QStringLiteral("w"), "pruefung");
    ASSERT_EQ(SocketModule::EncryptFile(source, dir.file(QStringLiteral("w.bf")), Key), SocketModule::CipherDone);
    // toHex writes small letters, so the file's bytes are raised to capitals before they are
    // compared.
    EXPECT_EQ(hex, QString::fromLatin1(dir.read(QStringLiteral("w.bf")).toHex().toUpper()));
}

TEST(SocketModuleCipher, KeyBytesKeepEveryCharacter)
{
    // A character within Latin-1 becomes its single byte, here FC for "ü".
    EXPECT_EQ(SocketModule::KeyBytes(QStringLiteral(u"schlüssel")), QByteArray("schl\xfcssel"));
    // Characters outside Latin-1 must still count. A plain Latin-1 conversion would put the same
    // substitute in place of each one, and two different keys of equal length would become one.
    EXPECT_NE(SocketModule::KeyBytes(QStringLiteral(u"日本")), SocketModule::KeyBytes(QStringLiteral(u"中国")));
}

// The worker's cipher gives the bytes of the event loop's in both directions, tells its bytes as it goes, and
// stops within a block once its ticket is cancelled, leaving no target; a wrong key leaves none either.
TEST(SocketModuleCipher, TheCipherOnAWorkerMatchesAndStopsWhenCancelled)
{
    TempDir dir;
    // 32 MiB, large enough that plenty of work remains when the cancelling takes effect after the
    // first progress report.
    const QByteArray plain = sample(32 << 20);
    const QString source = dir.write(QStringLiteral("s"), plain);
    const QString encrypted = dir.file(QStringLiteral("loop.bf"));
    ASSERT_EQ(SocketModule::EncryptFile(source, encrypted, Key), SocketModule::CipherDone);
    using Away = int (*)(const QString&, const QString&, const QString&, WorkTicket&, QString*);
    // Both directions share one signature, so the table can hold the function itself. The cancel
    // flag asks for a stop after the first progress report.
    struct Case
    {
        const char* what;
        Away cipher;
        QString from;
        QString key;
        bool cancel;
        int result;
        QByteArray expected; // the target's bytes; empty: no target
    };
    const QList<Case> cases{
        {"encrypt", SocketModule::EncryptFileAway, source, Key, false, SocketModule::CipherDone, dir.read("loop.bf")},
        {"encrypt, cancelled", SocketModule::EncryptFileAway, source, Key, true, SocketModule::CipherCancelled, {}},
        {"decrypt", SocketModule::DecryptFileAway, encrypted, Key, false, SocketModule::CipherDone, plain},
        {"decrypt, cancelled", SocketModule::DecryptFileAway, encrypted, Key, true, SocketModule::CipherCancelled, {}},
        {"decrypt, wrong key",
         SocketModule::DecryptFileAway,
         encrypted,
         QStringLiteral("falsch"),
         false,
         SocketModule::CipherBadData,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = dir.file(QStringLiteral("away"));
        // The cases share one target name, and some of them expect no target, so the file of the
        // case before must not remain.
        QFile::remove(target);
        // Progress counts the bytes of the input, not of the output: the encrypted file is 8 bytes
        // longer than the plain one, so the two directions have different totals.
        const qint64 total = QFileInfo(c.from).size();
        int rc = -1;
        QList<qint64> seen;
        // The first function does the work with its ticket, the second says whether to cancel, and
        // the third takes the progress. Cancelling waits until seen has an entry, so the work is
        // certain to have begun and the later check for a report holds in the cancelled cases too.
        const QString failed =
            OffThread::run([&](WorkTicket& ticket) { rc = c.cipher(c.from, target, c.key, ticket, nullptr); },
                           [&] { return c.cancel && !seen.isEmpty(); },
                           [&](qint64 done, qint64 all) {
                               EXPECT_EQ(all, total);
                               seen << done;
                           });
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(rc, c.result);
        ASSERT_FALSE(seen.isEmpty());
        // Progress may repeat a value but never go back.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of both arrays
            // as EXPECT_EQ would.
            EXPECT_TRUE(dir.read(QStringLiteral("away")) == c.expected);
            EXPECT_EQ(seen.last(), total);
        }
        if (c.cancel) {
            // A last report below the total shows that the work stopped early and was not merely
            // marked as cancelled at its end.
            EXPECT_LT(seen.last(), total);
        }
    }
}

// An open encrypted file decrypts to the bytes DecryptFile gives, in memory up to the limit and beyond it into a
// file without a name: nothing is named in the folder, the source's position stays. A wrong key and a file cut
// short give bad data and nothing of use.
TEST(SocketModuleCipher, AnOpenFileDecryptsIntoMemoryOrAnUnnamedFile)
{
    TempDir dir;
    // A folder of its own for the unnamed file. The test's other files lie outside it, so any
    // entry found in it later would come from the decryption.
    const QString folder = dir.file(QStringLiteral("temp"));
    QDir().mkpath(folder);
    struct Case
    {
        const char* what;
        int size;
        qint64 inMemory;
        int cut; // bytes cut off the encrypted file's end
        QString key;
        int result;
    };
    // The limit is compared with the encrypted size. 5000 bytes encrypt to 5008, so a limit of
    // 5008 keeps them in memory and 5007 sends them to the file. Both kinds of bad data appear on
    // either side of the limit.
    const Case cases[] = {
        {"empty", 0, 1 << 20, 0, Key, SocketModule::CipherDone},
        {"one byte", 1, 1 << 20, 0, Key, SocketModule::CipherDone},
        {"blocks", 65537, 1 << 20, 0, Key, SocketModule::CipherDone},
        {"at the limit", 5000, 5008, 0, Key, SocketModule::CipherDone},
        {"past the limit", 5000, 5007, 0, Key, SocketModule::CipherDone},
        {"large, past the limit", 200001, 1000, 0, Key, SocketModule::CipherDone},
        {"wrong key", 65537, 1 << 20, 0, QStringLiteral("falsch"), SocketModule::CipherBadData},
        {"wrong key, past the limit", 65537, 1000, 0, QStringLiteral("falsch"), SocketModule::CipherBadData},
        {"cut short", 65537, 1 << 20, 3, Key, SocketModule::CipherBadData},
        {"cut short, past the limit", 65537, 1000, 3, Key, SocketModule::CipherBadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray plain = sample(c.size);
        const QString source = dir.write(QStringLiteral("plain.bin"), plain);
        const QString bf = dir.file(QStringLiteral("plain.bin.bf"));
        ASSERT_EQ(SocketModule::EncryptFile(source, bf, Key), SocketModule::CipherDone);
        QFile encrypted(bf);
        // 65537 bytes encrypt to 65544, and cutting 3 leaves 65541, no longer a whole number of
        // blocks.
        ASSERT_TRUE(encrypted.resize(encrypted.size() - c.cut));
        ASSERT_TRUE(encrypted.open(QIODevice::ReadOnly));
        // An odd position in the middle of a block: the decryption must still take the file from
        // its start and leave this position as it found it.
        ASSERT_TRUE(encrypted.seek(3));

        // Filled beforehand, so that the later checks for an empty array prove that it was cleared
        // and not just left alone.
        QByteArray decrypted("old");
        std::shared_ptr<UnnamedFile> spilled;
        int rc = -1;
        const QString failed = OffThread::runHere([&](WorkTicket& ticket) {
            rc = SocketModule::DecryptOpenAway(
                encrypted.handle(), c.key, ticket, c.inMemory, folder, decrypted, spilled, nullptr);
        });
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(rc, c.result);
        // Moving by 0 from the current place changes nothing and returns the position of the
        // descriptor itself, not the one QFile keeps.
        EXPECT_EQ(::lseek(encrypted.handle(), 0, SEEK_CUR), 3);
        if (c.result == SocketModule::CipherDone) {
            const bool past = QFileInfo(bf).size() > c.inMemory;
            EXPECT_EQ(bool(spilled), past);
            if (spilled) {
                QFile back;
                // The QFile only borrows the descriptor. DontCloseHandle leaves closing it to the
                // UnnamedFile, which still owns it.
                ASSERT_TRUE(back.open(spilled->handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle));
                // Nothing is assumed about where writing left the position, so the reading starts
                // at the beginning explicitly.
                ASSERT_TRUE(back.seek(0));
                EXPECT_TRUE(back.readAll() == plain);
                // The result lies in one place only: once there is an unnamed file, the array must
                // be empty.
                EXPECT_TRUE(decrypted.isEmpty());
            } else {
                EXPECT_TRUE(decrypted == plain);
            }
        } else {
            EXPECT_FALSE(spilled);
            EXPECT_TRUE(decrypted.isEmpty());
        }
        // Checked while spilled still holds its file, so the file has no name even during its
        // life. Hidden entries are listed as well, or a name starting with a dot would be missed.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}
