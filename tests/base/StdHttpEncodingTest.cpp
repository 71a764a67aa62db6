#include "base/StdHttp.h"
#include "base/StdModulText.h"

#include <gtest/gtest.h>

using namespace StdHttp;

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A text of 8-bit characters as a peer sends it (bytes decoded as Latin-1).
QString bytes(const QByteArray& raw)
{
    return QString::fromLatin1(raw);
}

} // namespace

TEST(StdHttpEncoding, Base64PaddingAndBytes)
{
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("user:pass"), "dXNlcjpwYXNz");
    EXPECT_EQ(Base64Encode(S(u"ä€")), "5IA=");                // Windows-1252 codes E4 80
    EXPECT_EQ(Base64Encode(S(u"Ł")), "xYE=");                 // no code there: UTF-8 C5 81
    EXPECT_EQ(Base64Encode(QString(QChar(0)) + "u"), "AHU="); // AUTH PLAIN starts with NUL
    EXPECT_EQ(Base64EncodeBytes(QByteArray("\x00\xff\x10", 3)), "AP8Q");
    const QByteArray block(54, '\x7f');
    EXPECT_EQ(Base64EncodeBytes(block).size(), 72);
}

TEST(StdHttpEncoding, Hex)
{
    EXPECT_EQ(TextToHex(S(u"A\x00ff\x20ac")), "41ff80");
    EXPECT_EQ(HexToText("41FF80"), S(u"A\x00ff\x20ac"));
    EXPECT_EQ(HexToText("4a4B"), "JK");
    EXPECT_EQ(HexToText("414"), "A"); // a final single digit is ignored
    EXPECT_EQ(HexToText("zz41"), QString(QChar(0)) + "A");
    for (int code = 0; code < 256; ++code) {
        const QString text(StdModul::AnsiChar(code));
        EXPECT_EQ(HexToText(TextToHex(text)), text) << code;
    }
}

TEST(StdHttpEncoding, Utf8ToAnsi)
{
    struct Case
    {
        QString text, decoded;
    };
    const Case cases[] = {
        {bytes("M\xc3\xbcller"), S(u"Müller")},
        {bytes("\xc3\xa4"), QString(QChar(228))},
        {bytes("\xe2\x82\xac"), S(u"€")},
        {bytes("plain ascii"), "plain ascii"},
        {bytes("\x80"), bytes("\x80")}, // 128 stays
        {bytes("\xc5\x81\xc3\xb3"
               "d\xc5\xba"),
         S(u"Łódź")}, // kept, not "?"
        {bytes("\xe6\x97\xa5"), S(u"日")},
        {bytes("\xf0\x9f\x99\x82"), S(u"🙂")},
        {bytes("ab\xe2\x82"), bytes("ab\xe2\x82")}, // cut short by the end: stays
        // input decoded as Windows-1252 instead of Latin-1 reads the same
        {S(u"\x00e2\x201a\x00ac"), S(u"€")},
        {S(u"Łx"), S(u"Łx")}, // already a character: not a byte, stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.text), c.decoded) << c.text.toStdString();
}

TEST(StdHttpEncoding, ParseHttpDate)
{
    struct Case
    {
        QString text, date;
    };
    const Case cases[] = {
        // RFC 1123, RFC 850 and asctime of the same moment
        {"Sun, 06 Nov 1994 08:49:37 GMT", "06.11.1994 08:49:37"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "06.11.1994 08:49:37"},
        {"Sun Nov  6 08:49:37 1994", "06.11.1994 08:49:37"},
        {"Nov 6 08:49:37 GMT 1994", "06.11.1994 08:49:37"},
        {"Tue, 2 Mar 2021 23:05:09 +0100", "02.03.2021 23:05:09"},
        {"6 Nov 2004", "06.11.2004 00:00:00"},
        {"Nov 2004", "01.11.2004 00:00:00"},
        // year-month-day
        {"03-11-05 12:30", "05.11.2003 12:30:00"},
        {"2004-11-25 7:5:3", "25.11.2004 07:05:03"},
        {"2004-11-25T12:30:15Z", "25.11.2004 12:30:15"},
        // with "/"
        {"11/25/2004", "25.11.2004 00:00:00"},
        {"25/11/2004 10:00", "25.11.2004 10:00:00"},
        {"2004/11/25", "25.11.2004 00:00:00"},
        {"2004/25/11", "25.11.2004 00:00:00"},
        // years
        {"Thu, 01 Jan 1970 00:00:00 GMT", "01.01.1980 00:00:00"},
        {"01 Jan 49 10:00:00", "01.01.2049 10:00:00"},
        {"01 Jan 50 10:00:00", "01.01.1980 10:00:00"},
        {"01 Jan 99 10:00:00", "01.01.1999 10:00:00"},
        // time fields out of range become 0
        {"01 Jan 2000 25:61:60", "01.01.2000 00:00:00"},
        // no month: not a date
        {"garbage", ""},
        // a day that does not exist or a year past four digits: not a date either
        {"Sat, 32 Jan 2021 10:00:00 GMT", ""},
        {"Mon, 29 Feb 2021 10:00:00 GMT", ""},
        {"Tue, 04 Nov 99840 10:00:00 GMT", ""},
        {"2021-13-01 10:00", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHttpDate(c.text), c.date) << c.text.toStdString();
}
