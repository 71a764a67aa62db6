/*
 * Tests the reversible stored form of passwords: "%A", a block of hex digits, "%".
 * UnscramblePassword reads this form and plain passwords alike, ScrambleBytes and UnscrambleBytes
 * deal with the bare hex block, and ScrambleProxy applies the form to the login inside a proxy
 * address. A block carries its own length, by which a cut or lengthened one is noticed and read as
 * empty.
 */
#include "base/StdHttp.h"
#include "base/StdModulText.h"

#include <gtest/gtest.h>

using namespace StdHttp;

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(StdHttpPassword, StoredFormAndEmptyPasswords)
{
    // Outer blanks are cut before scrambling, so a password of blanks equals an empty one: both
    // markers with nothing between.
    EXPECT_EQ(ScramblePassword(""), "%A%");
    EXPECT_EQ(ScramblePassword("   "), "%A%");
    EXPECT_EQ(UnscramblePassword("%A%"), "");
    EXPECT_EQ(ScrambleBytes(""), "");

    const QString stored = ScramblePassword("secret");
    // The proxy test relies on this too: it builds its expected texts with calls of its own.
    EXPECT_EQ(stored, ScramblePassword("secret")); // always the same
    EXPECT_EQ(stored, ScramblePassword("  secret "));
    ASSERT_TRUE(stored.startsWith("%A") && stored.endsWith("%"));
    // length 7 (key byte + 6), the key byte, 6 bytes: 9 bytes, 18 lower-case hex digits
    const QString hex = stored.mid(2, stored.size() - 3);
    EXPECT_EQ(hex.size(), 18);
    EXPECT_TRUE(hex.startsWith("0007"));
    EXPECT_EQ(hex, hex.toLower());
    EXPECT_FALSE(hex.contains("secret"));
    EXPECT_EQ(UnscramblePassword(stored), "secret");
    EXPECT_EQ(UnscramblePassword(stored + "ignored"), "secret");
    EXPECT_EQ(UnscramblePassword("%A" + hex.toUpper() + "%"), "secret");
    EXPECT_EQ(UnscramblePassword("%A" + hex), "secret"); // no closing "%"
}

TEST(StdHttpPassword, PlainPasswords)
{
    struct Case
    {
        QString stored, plain;
    };
    // Without "%A" at the start the text is the password itself, trimmed and with the backslash of
    // an escape removed: a\|b reads a|b.
    const Case cases[] = {
        {"plain", "plain"},
        {"  padded  ", "padded"},
        {"a\\|b", "a|b"},
        {"%aabc%", "%aabc%"}, // lower-case a: plain
        {"p\\@w\\:x", "p@w:x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnscramblePassword(c.stored), c.plain) << c.stored.toStdString();
}

TEST(StdHttpPassword, DamagedBlocksReadAsEmpty)
{
    const QString hex = ScrambleBytes("secret");
    // The length field says 7, key byte and six data bytes, so a block one byte shorter or longer
    // doesn't fit it.
    EXPECT_EQ(UnscrambleBytes(hex.left(hex.size() - 2)), ""); // one byte missing
    EXPECT_EQ(UnscrambleBytes(hex + "00"), "");               // one byte too many
    EXPECT_EQ(UnscrambleBytes(hex.left(6)), "");              // no data byte
    EXPECT_EQ(UnscrambleBytes(hex.left(hex.size() - 1)), ""); // odd number of digits
    EXPECT_EQ(UnscrambleBytes("zz" + hex.mid(2)), "");        // not hex
    EXPECT_EQ(UnscrambleBytes(""), "");
}

TEST(StdHttpPassword, RoundTripForEveryByteValue)
{
    QString all;
    for (int code = 1; code < 256; ++code)
        all += StdModul::AnsiChar(code);
    all += StdModul::AnsiChar(0);
    const QString stored = ScramblePassword(all);
    EXPECT_EQ(UnscramblePassword(stored), all);
    for (int code = 0; code < 256; ++code) {
        // x and y shield the pair from trimming; code 32 would otherwise put a blank at the start
        // and lose it.
        const QString p = QString("x") + StdModul::AnsiChar(code) + StdModul::AnsiChar(255 - code) + "y";
        EXPECT_EQ(UnscramblePassword(ScramblePassword(p)), p) << code;
    }
}

TEST(StdHttpPassword, RoundTripKeepsCharactersOutsideTheCodePage)
{
    // Ã¼ is how the two UTF-8 bytes of ü look as Windows-1252, so the stored form has to tell the
    // two passwords apart.
    const QString passwords[] = {S(u"Łódź"), S(u"日本語🙂"), S(u"Ã¼"), S(u"ü")};
    for (const auto& p : passwords)
        EXPECT_EQ(UnscramblePassword(ScramblePassword(p)), p) << p.toStdString();
    EXPECT_NE(ScramblePassword(S(u"Ã¼")), ScramblePassword(S(u"ü")));
}

TEST(StdHttpPassword, LongPassword)
{
    // With the key byte the length field holds 32767, 0x7FFF, the largest value a signed 16-bit
    // number can take.
    const QString p(32766, QChar(u'x'));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(p)), p);
}

TEST(StdHttpPassword, Length16)
{
    EXPECT_EQ(ReadLength16(WriteLength16(0x1234)), 0x1234);
    EXPECT_EQ(ReadLength16(WriteLength16(65535)), 65535);
    // High byte first: 0x0141 is 321, stored as the characters 1 and 0x41.
    EXPECT_EQ(WriteLength16(0x0141), QString(QChar(1)) + QChar(0x41));
}

TEST(StdHttpPassword, AProxyIsStoredWithItsLoginScrambled)
{
    const QString anna = ScramblePassword("anna");
    const QString geheim = ScramblePassword("geheim");
    // Name and password are scrambled one by one. A part already in stored form stays, so storing
    // twice changes nothing, and an address without a login is left alone.
    const struct
    {
        QString proxy;
        QString stored;
    } cases[] = {
        {"anna:geheim@proxy:3128", anna + ":" + geheim + "@proxy:3128"},
        {anna + ":" + geheim + "@proxy:3128", anna + ":" + geheim + "@proxy:3128"},
        {"anna:" + geheim + "@proxy", anna + ":" + geheim + "@proxy"},
        // An escaped "@" belongs to the password, as the HTTP client reads it.
        {"anna:ge\\@heim@proxy:3128", anna + ":" + ScramblePassword("ge@heim") + "@proxy:3128"},
        {"proxy:3128", "proxy:3128"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrambleProxy(c.proxy), c.stored) << c.proxy.toStdString();
        EXPECT_FALSE(ScrambleProxy(c.proxy).contains("geheim"));
    }
}
