/*
 * Checks Blowfish in CBC mode behind integer handles: an init call gives a handle above 0, data
 * calls pass pieces through it, one call carries the final flag, and cleanup ends it. The helpers
 * blocks and chunks drive the same stream in two call patterns, whose bytes must agree with each
 * other and with the openssl command. Further tests cover damaged input, refused arguments,
 * streams running side by side and the one-call form on several threads. Key and IV are shared by
 * nearly all of them, so results from different helpers can be compared directly.
 */
#include "platform/Dravik.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QByteArray Key = "0123456789abcdef";
const QByteArrayView IV(dravik::BlowfishIV, 8);

// The view points into bytes, which must outlive it. The size is cut at the end of the data, and
// pos may equal the length, which gives an empty view, but must not exceed it.
QByteArrayView part(const QByteArray& bytes, qsizetype pos, qsizetype size)
{
    return QByteArrayView(bytes).sliced(pos, std::min(size, bytes.size() - pos));
}

// The seed depends on the size alone, so two calls with the same size give the same bytes and a
// failure can be repeated.
QByteArray sample(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(quint32(size) + 7);
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// Files and texts: consecutive blocks, the final flag on the last one only; no call for no input.
QByteArray blocks(bool encrypt, const QByteArray& input, int blockSize, int* lastResult = nullptr)
{
    const int h = encrypt ? dravik::bf_encrypt_init(Key, IV) : dravik::bf_decrypt_init(Key, IV);
    EXPECT_GT(h, 0);
    QByteArray result;
    // Stays 1 when the input is empty, since the loop then makes no call.
    int status = 1;
    for (qsizetype pos = 0; pos < input.size(); pos += blockSize) {
        const QByteArrayView block = part(input, pos, blockSize);
        // With 12001 bytes in blocks of 5000 the calls start at 0, 5000 and 10000, and the third
        // is final because 15000 reaches past the end. An input of exactly 5000 bytes is final on
        // its first call, with no empty call after it.
        const bool final = pos + blockSize >= input.size();
        QByteArray out;
        status = encrypt ? dravik::bf_encrypt(h, block, out, final) : dravik::bf_decrypt(h, block, out, final);
        // Padding, or a block held back by an earlier call, can make the output longer than the
        // input, but by one 8-byte block at most.
        EXPECT_LE(out.size(), block.size() + 8);
        result += out;
    }
    dravik::bf_cleanup(h);
    if (lastResult)
        *lastResult = status;
    return result;
}

// Downloads: chunks without the final flag, then one empty call with it, whose output fits in 9 bytes.
QByteArray chunks(bool encrypt, const QByteArray& input, int chunkSize, int* lastResult = nullptr)
{
    const int h = encrypt ? dravik::bf_encrypt_init(Key, IV) : dravik::bf_decrypt_init(Key, IV);
    EXPECT_GT(h, 0);
    QByteArray result;
    QByteArray out;
    for (qsizetype pos = 0; pos < input.size(); pos += chunkSize) {
        const QByteArrayView chunk = part(input, pos, chunkSize);
        EXPECT_EQ(encrypt ? dravik::bf_encrypt(h, chunk, out, false) : dravik::bf_decrypt(h, chunk, out, false), 1);
        EXPECT_LE(out.size(), chunk.size() + 8);
        result += out;
    }
    // The closing call has no input: encrypting, it delivers the rest with its padding;
    // decrypting, it checks the padding, and its status tells whether the data was whole.
    const int status = encrypt ? dravik::bf_encrypt(h, {}, out, true) : dravik::bf_decrypt(h, {}, out, true);
    EXPECT_LE(out.size(), 9);
    result += out;
    dravik::bf_cleanup(h);
    if (lastResult)
        *lastResult = status;
    return result;
}

// Feeds input to openssl and returns true only if it exits normally with code 0. Each wait has a
// limit, so a hanging tool makes the test fail instead of blocking it.
bool runTool(const QStringList& args, const QByteArray& input, QByteArray& output)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    // openssl reads up to the end of its input, so without closing the channel it would keep
    // waiting for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Blowfish sits in OpenSSL's legacy provider, and naming one provider stops the default one from
// loading by itself, so both are named. -K and -iv take the raw bytes in hex, with no password
// derivation and no salt header, so the tool's output is the bare cipher stream.
QStringList toolArgs(bool decrypt)
{
    QStringList args = {QStringLiteral("enc"),
                        decrypt ? QStringLiteral("-d") : QStringLiteral("-e"),
                        QStringLiteral("-bf-cbc"),
                        QStringLiteral("-provider"),
                        QStringLiteral("legacy"),
                        QStringLiteral("-provider"),
                        QStringLiteral("default"),
                        QStringLiteral("-K"),
                        QString::fromLatin1(Key.toHex()),
                        QStringLiteral("-iv"),
                        QString::fromLatin1(IV.toByteArray().toHex())};
    return args;
}

} // namespace

TEST(DravikBlowfish, IsAvailable)
{
    ASSERT_TRUE(dravik::bf_available());
}

TEST(DravikBlowfish, EveryCallPatternGivesTheSameBytesAndRestoresThem)
{
    for (int size : {0, 1, 7, 8, 9, 999, 1000, 1001, 4999, 5000, 5001, 12001}) {
        SCOPED_TRACE(size);
        const QByteArray plain = sample(size);
        const QByteArray encrypted = blocks(true, plain, 5000);
        EXPECT_EQ(chunks(true, plain, 2000), encrypted);
        EXPECT_EQ(blocks(true, plain, 1000), encrypted);
        // Padding fills up to the next multiple of 8 and adds a full block when the size already
        // is one: 7 gives 8, 8 gives 16, 5001 gives 5008. Empty input is the exception and stays
        // empty, even when chunks makes its final call.
        EXPECT_EQ(encrypted.size(), size == 0 ? 0 : (size / 8 + 1) * 8);

        // Pieces of 1 byte keep splitting a cipher block across calls; pieces of 8 end each call
        // exactly on a block boundary.
        for (int piece : {1, 8, 2000, 5000}) {
            int status = 0;
            EXPECT_EQ(blocks(false, encrypted, piece, &status), plain);
            if (size > 0) {
                EXPECT_EQ(status, 1);
            }
            EXPECT_EQ(chunks(false, encrypted, piece, &status), plain);
            EXPECT_EQ(status, 1);
        }
    }
}

TEST(DravikBlowfish, DecryptionHoldsBackTheLastBlockUntilTheFinalCall)
{
    const QByteArray encrypted = blocks(true, "exactly sixteen!", 100); // 16 bytes plus a padding block
    ASSERT_EQ(encrypted.size(), 24);
    const int h = dravik::bf_decrypt_init(Key, IV);
    QByteArray out;
    // All 24 bytes are handed in, but only 16 come out: the last block may be padding, which can't
    // be decided before the final call.
    ASSERT_EQ(dravik::bf_decrypt(h, encrypted, out, false), 1);
    EXPECT_EQ(out, QByteArray("exactly sixteen!"));
    ASSERT_EQ(dravik::bf_decrypt(h, {}, out, true), 1);
    EXPECT_TRUE(out.isEmpty());
    dravik::bf_cleanup(h);
}

TEST(DravikBlowfish, WrongKeyAndDamagedDataFailOnTheFinalCall)
{
    const QByteArray plain = "Inhalt einer Datei, die verschlüsselt wurde.";
    const QByteArray encrypted = blocks(true, plain, 5000);

    struct Case
    {
        const char* what;
        QByteArray key;
        QByteArray data;
    };
    // The plain text has 45 bytes, so the encrypted form has 48. Cutting 3 leaves a broken block;
    // cutting 8 leaves whole blocks, but the last then ends in text where padding is expected.
    const Case cases[] = {
        {"wrong key", "fedcba9876543210", encrypted},
        {"cut inside a block", Key, encrypted.left(encrypted.size() - 3)},
        {"last block missing", Key, encrypted.left(encrypted.size() - 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int h = dravik::bf_decrypt_init(c.key, IV);
        QByteArray out;
        // The first call still succeeds and may already deliver bytes, so a caller must not treat
        // the output as good until the final call returns 1.
        EXPECT_EQ(dravik::bf_decrypt(h, c.data, out, false), 1);
        EXPECT_EQ(dravik::bf_decrypt(h, {}, out, true), 0);
        EXPECT_TRUE(out.isEmpty());
        dravik::bf_cleanup(h);
    }
}

TEST(DravikBlowfish, RefusesUnusableKeysIvsAndHandles)
{
    // Keys may have 1 to 56 bytes, so the empty one and the one of 57 are refused; the IV needs 8
    // bytes. A refusal is 0, which is never a valid handle.
    EXPECT_EQ(dravik::bf_encrypt_init({}, IV), 0);
    EXPECT_EQ(dravik::bf_encrypt_init(QByteArray(57, 'k'), IV), 0);
    EXPECT_EQ(dravik::bf_decrypt_init(Key, "1234567"), 0);
    EXPECT_GT(dravik::bf_encrypt_init(QByteArray(56, 'k'), IV), 0);

    // Filled beforehand to show that a refused call empties the output, leaving no old bytes for
    // the caller to take as a result.
    QByteArray out = "left over";
    EXPECT_EQ(dravik::bf_encrypt(0, "x", out, true), 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(dravik::bf_decrypt(-21, "x", out, true), 0);

    const int enc = dravik::bf_encrypt_init(Key, IV);
    // The refusal leaves the encryption stream usable, as the next call shows.
    EXPECT_EQ(dravik::bf_decrypt(enc, "12345678", out, true), 0); // not a decryption stream
    ASSERT_EQ(dravik::bf_encrypt(enc, "abc", out, true), 1);
    EXPECT_EQ(dravik::bf_encrypt(enc, "more", out, true), 0); // nothing after the final call
    dravik::bf_cleanup(enc);
    EXPECT_EQ(dravik::bf_encrypt(enc, "abc", out, false), 0);
    dravik::bf_cleanup(enc); // twice is harmless
}

TEST(DravikBlowfish, StreamsInterleaveIndependently)
{
    const QByteArray a = sample(3000);
    const QByteArray b = sample(4000);
    const int ha = dravik::bf_encrypt_init(Key, IV);
    const int hb = dravik::bf_encrypt_init("another key 1234", IV);
    ASSERT_NE(ha, hb);
    QByteArray outA, outB, partA, partB;
    // a ends after 3000 bytes, so its fourth turn passes an empty view without the final flag,
    // which must not disturb the stream.
    for (int pos = 0; pos < 4000; pos += 1000) {
        dravik::bf_encrypt(ha, part(a, pos, 1000), partA, false);
        dravik::bf_encrypt(hb, part(b, pos, 1000), partB, false);
        outA += partA;
        outB += partB;
    }
    dravik::bf_encrypt(ha, {}, partA, true);
    dravik::bf_encrypt(hb, {}, partB, true);
    outA += partA;
    outB += partB;
    dravik::bf_cleanup(ha);
    dravik::bf_cleanup(hb);
    // The bytes equal those of a encrypted alone, so the calls for b under the other key in
    // between left no trace in this stream.
    EXPECT_EQ(outA, blocks(true, a, 5000));
    EXPECT_EQ(chunks(false, outA, 777), a);
}

TEST(DravikBlowfish, StandardToolReadsAndWritesTheSameStreams)
{
    // One byte, exactly one block, and a longer content that ends inside a block; each goes
    // through the tool in both directions.
    for (int size : {1, 8, 5001}) {
        SCOPED_TRACE(size);
        const QByteArray plain = sample(size);
        QByteArray decrypted;
        ASSERT_TRUE(runTool(toolArgs(true), blocks(true, plain, 5000), decrypted));
        EXPECT_EQ(decrypted, plain);

        QByteArray encrypted;
        ASSERT_TRUE(runTool(toolArgs(false), plain, encrypted));
        EXPECT_EQ(chunks(false, encrypted, 1000), plain);
    }
}

// A stream under the key of an earlier one starts from that key's prepared state, never from where a stream
// under it stands: streams of one key in turn, in parallel and after another key give the tool's bytes.
TEST(DravikBlowfish, StreamsUnderOneKeyStartAfresh)
{
    const QByteArray a = sample(5001);
    const QByteArray b = sample(17);
    QByteArray expectedA, expectedB;
    ASSERT_TRUE(runTool(toolArgs(false), a, expectedA));
    ASSERT_TRUE(runTool(toolArgs(false), b, expectedB));

    const int first = dravik::bf_encrypt_init(Key, IV);
    QByteArray outFirst, piece;
    dravik::bf_encrypt(first, part(a, 0, 2000), outFirst, false);
    // The second stream opens while the first stands 2000 bytes into its content. It must start
    // from the IV again, and the first must then carry on with its remaining 3001 bytes as if
    // alone.
    const int second = dravik::bf_encrypt_init(Key, IV);
    dravik::bf_encrypt(second, b, piece, true);
    EXPECT_EQ(piece, expectedB);
    dravik::bf_encrypt(first, part(a, 2000, 3001), piece, true);
    outFirst += piece;
    EXPECT_EQ(outFirst, expectedA);
    dravik::bf_cleanup(first);
    dravik::bf_cleanup(second);

    EXPECT_EQ(chunks(false, expectedA, 5000), a);
    EXPECT_EQ(blocks(true, b, 5000), expectedB);
    // Setting up another key in between must not leave its state behind for the next stream under
    // Key.
    const int other = dravik::bf_encrypt_init("another key 1234", IV);
    dravik::bf_cleanup(other);
    EXPECT_EQ(blocks(true, a, 5000), expectedA);
}

// A whole content in one call gives the stream's bytes, also on several threads at once under different keys
// while the program's own thread sets up streams of its own.
TEST(DravikBlowfish, WholeContentsOnManyThreadsGiveTheStreamsBytes)
{
    const QByteArray otherKey = "another key 1234";
    QByteArray out;
    EXPECT_TRUE(dravik::bf_encrypt_whole(Key, IV, {}, out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(dravik::bf_encrypt_whole({}, IV, "x", out));
    EXPECT_FALSE(dravik::bf_encrypt_whole(Key, "1234567", "x", out));

    const QList<QByteArray> inputs = {sample(1), sample(8), sample(5001), sample(70000)};
    QList<QByteArray> expected;
    QByteArray tool;
    for (const QByteArray& input : inputs) {
        expected << blocks(true, input, 5000);
        ASSERT_TRUE(runTool(toolArgs(false), input, tool));
        EXPECT_EQ(expected.last(), tool);
    }
    // The threads just count mismatches here; the total is checked once they have ended.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Each thread starts at a different input. Even rounds use Key and odd ones the
                // other key, and as t shifts the index, all four inputs meet both keys across the
                // threads.
                const qsizetype i = (t + round) % inputs.size();
                QByteArray whole;
                // Every other call under another key: the thread's kept key set-up changes between calls.
                if (round % 2 && (!dravik::bf_encrypt_whole(otherKey, IV, inputs[i], whole) || whole == expected[i] ||
                                  whole.size() != expected[i].size()))
                    ++wrong;
                if (!(round % 2) && (!dravik::bf_encrypt_whole(Key, IV, inputs[i], whole) || whole != expected[i]))
                    ++wrong;
            }
        });
    }
    // Runs while the threads are at work. They read inputs and expected by reference, so neither
    // list may change before the joins.
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(blocks(true, inputs[round % inputs.size()], 5000), expected[round % inputs.size()]);
    // Joining comes before the count is read and the lists go out of scope; destroying a thread
    // that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
