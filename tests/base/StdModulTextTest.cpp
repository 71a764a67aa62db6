/*
 * Checks the text helpers of StdModul: cutting tokens off a string, escaping, records of key=value
 * pairs joined by "|", replacing, coding of file names and parsing of numbers. Most tests run a
 * table of inputs through one function and print the input when a row fails. The token functions
 * return the head and leave the rest in the string passed to them, so their tables hold both and
 * the loops work on a copy. The property functions build on the escape rules, which keep a "|"
 * inside a value from ending its pair.
 */
#include "base/StdModulText.h"

#include <gtest/gtest.h>

using namespace StdModul;

namespace {

// Takes UTF-16 literals for text outside ASCII. An emoji arrives as two code units, which the
// escape and file name tests must bring through whole.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// One row for the functions that cut: the input, the returned head and what is left in the input.
struct Split
{
    QString text;
    QString head;
    QString rest;
};

} // namespace

TEST(StdModulText, GetTokenCutsAtTheFirstSeparator)
{
    struct Case
    {
        QString text, separator, head, rest;
    };
    // A separator of several characters has to match as a whole, so the single ":" in "a:b::c" is
    // passed over. Without a separator the whole text is the head and the rest becomes empty.
    const Case cases[] = {
        {"a,b,c", ",", "a", "b,c"},
        {"abc", ",", "abc", ""},
        {"", ",", "", ""},
        {"a::b::c", "::", "a", "b::c"},
        {"a:b::c", "::", "a:b", "c"},
        {"a,", ",", "a", ""},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(GetToken(text, c.separator), c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(StdModulText, TokenLoopYieldsEmptyMiddleTokensButNoTrailingOne)
{
    QString text = "a||b|";
    QStringList tokens;
    // The loop ends when the rest is empty. After "b" is cut from "b|" nothing is left, so the
    // empty field behind the last separator does not show up.
    while (!text.isEmpty())
        tokens << GetToken(text, "|");
    EXPECT_EQ(tokens, QStringList({"a", "", "b"}));
}

TEST(StdModulText, TokenVariants)
{
    QString text = "Key AND rest and more";
    EXPECT_EQ(GetTokenNoCase(text, " and "), "Key");
    EXPECT_EQ(text, "rest and more");

    EXPECT_EQ(TextBefore("a=b=c", "="), "a");
    EXPECT_EQ(TextBefore("abc", "="), "abc");

    // Both the head and the rest lose their outer blanks, while the blank inside "a b" stays.
    text = "  a b  ,  c  ";
    EXPECT_EQ(GetTrimmedToken(text, ","), "a b");
    EXPECT_EQ(text, "c");
    text = "\tx ,y"; // only blanks are trimmed
    EXPECT_EQ(GetTrimmedToken(text, ","), "\tx");

    // A line ends at the line feed, and one carriage return directly before it belongs to the
    // break. In "a\r\r\nb" the first "\r" therefore stays in the head.
    const Split lines[] = {
        {"one\r\ntwo", "one", "two"},
        {"one", "one", ""},
        {"a\r\r\nb", "a\r", "b"},
        {"a\nb", "a", "b"},
    };
    for (const auto& c : lines) {
        QString t = c.text;
        EXPECT_EQ(GetLine(t), c.head);
        EXPECT_EQ(t, c.rest);
    }
}

TEST(StdModulText, NthField)
{
    // Fields count from 1. A number out of range gives the same empty string as an empty field, so
    // the result does not tell the two apart.
    const QString text = "a|b|c";
    EXPECT_EQ(NthField(text, "|", 1), "a");
    EXPECT_EQ(NthField(text, "|", 2), "b");
    EXPECT_EQ(NthField(text, "|", 3), "c");
    EXPECT_EQ(NthField(text, "|", 4), "");
    EXPECT_EQ(NthField(text, "|", 0), "");
    EXPECT_EQ(NthField(text, "|", -1), "");
    EXPECT_EQ(NthField("a||c", "|", 2), "");
    EXPECT_EQ(NthField("a||c", "|", 3), "c");
}

TEST(StdModulText, GetQuotedToken)
{
    // Double or single quotes may open the token, and a doubled quote inside stands for one. A
    // missing closing quote takes all the rest. White space behind the token is skipped, but a
    // leading blank ends the token at once: "  x" gives an empty head and the rest "x".
    const Split cases[] = {
        {"\"/opt/my programs/sync\" -run", "/opt/my programs/sync", "-run"},
        {"\"a\"\"b\" c", "a\"b", "c"},
        {"\"a\"\"\"\"b\"", "a\"\"b", ""},
        {"\"ab\"cd", "ab", "cd"},
        {"\"unclosed rest", "unclosed rest", ""},
        {"  x", "", "x"},
        {"'a \"b\" c' d", "a \"b\" c", "d"},
        {"plain  \t next", "plain", "next"},
        {"last", "last", ""},
        {"\"x\"\t\r\n y", "x", "y"},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(GetQuotedToken(text), c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(StdModulText, GetWordSplitsAtControlCharactersToo)
{
    // Blanks and control characters end a word, and the whole run of them is dropped from the
    // rest. A leading blank is not skipped but gives an empty word first, so an empty result does
    // not mean that the text is used up.
    const Split cases[] = {
        {"IMG\tsrc=x", "IMG", "src=x"},
        {"a \r\n\t b c", "a", "b c"},
        {"single", "single", ""},
        {"", "", ""},
        {" lead", "", "lead"},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(GetWord(text), c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(StdModulText, FindUnescapedCountsBackslashParity)
{
    struct Case
    {
        QString text;
        qint32 position;
    };
    // Positions count from 1, and 0 means not found. A separator is escaped by an odd number of
    // backslashes before it: with two, as in the second row, they form a pair and the "|" at
    // position 4 is free; with three it is escaped.
    const Case cases[] = {
        {"a\\|b|c", 5},
        {"a\\\\|b", 4},
        {"a\\\\\\|b", 0},
        {"|x", 1},
        {"\\|", 0},
        {"abc", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindUnescaped(c.text, "|"), c.position) << c.text.toStdString();

    QString text = "a\\|b|c";
    EXPECT_EQ(GetEscapedToken(text, "|"), "a\\|b"); // head stays escaped
    EXPECT_EQ(text, "c");
}

TEST(StdModulText, EscapeTextOrderAndExtras)
{
    struct Case
    {
        QString text, extra, escaped;
    };
    // The backslash is doubled before the other steps add theirs, or those would be doubled too. A
    // line break "\r\n" becomes "\n", while a lone carriage return or line feed becomes its
    // three-digit decimal code, so the two can be told apart later. The extra characters come
    // last: a tab gets its code, "\009", and a printable one a backslash.
    const Case cases[] = {
        {"a|b", "", "a\\|b"},
        {"C:\\x", "", "C:\\\\x"},
        {"x\r\ny", "", "x\\ny"},
        {"x\ry", "", "x\\013y"},
        {"x\ny\r", "", "x\\010y\\013"},
        {"a\tb", "", "a\tb"},
        {"a\tb", "\t", "a\\009b"},
        {"a,b", ",", "a\\,b"},
        {"u@h:p!", "@:!", "u\\@h\\:p\\!"},
        // a backslash as extra character runs after the fixed steps and doubles their escapes again
        {"a|b", "\\", "a\\\\|b"},
        {S(u"Łódź,日"), ",", S(u"Łódź\\,日")},
        {S(u"日本"), S(u"本"), S(u"日\\本")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeText(c.text, c.extra), c.escaped) << c.text.toStdString();
}

TEST(StdModulText, UnescapeTextRules)
{
    struct Case
    {
        QString text, plain;
    };
    // A backslash and a digit start a decimal code that takes up to three characters. "\12x"
    // therefore swallows the "x" and gives character 12. "\999" is no valid code and stays as it
    // is. Codes are ANSI codes, so 128 is the euro sign. A lone backslash at the end stays a
    // backslash.
    const Case cases[] = {
        {"x\\", "x\\"},
        {"\\065\\066", "AB"},
        {"\\999", "\\999"},
        {"\\009", "\t"},
        {"a\\nb", "a\r\nb"},
        {"\\\\n", "\\n"}, // the produced backslash does not start a new escape
        {"\\|\\,\\@", "|,@"},
        {"\\12x", QString(QChar(12))},
        {"\\128", S(u"€")},
        {"\\7", QString(QChar(7))},
        {"\\", "\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeText(c.text), c.plain) << c.text.toStdString();
}

TEST(StdModulText, EscapeRoundTripKeepsEveryText)
{
    const QString texts[] = {
        "plain",
        "ends with \\",
        "a|b=c\\nd",
        "two\r\nlines",
        "lone\rcr and lone\nlf\n\r\n\r",
        "\\\\|\\|",
        "tab\there",
        S(u"Müller € Łódź 日本 🙂"),
    };
    // A backslash is left out on purpose, because as an extra character it breaks the round trip:
    // "a|b" would become "a\\|b", which reads back as "a\|b".
    const QString extras[] = {"", ",", "@:!", "\t,"};
    for (const auto& text : texts) {
        for (const auto& extra : extras)
            EXPECT_EQ(UnescapeText(EscapeText(text, extra)), text) << text.toStdString();
    }
}

TEST(StdModulText, PropertyStringExample)
{
    QString record;
    SetPropertyValue(record, "Text", "a|b");
    SetPropertyValue(record, "DataFile", "C:\\x");
    // The "|" inside the value is escaped, so the one before "DataFile" is the only free one and
    // separates the pairs.
    EXPECT_EQ(record, "Text=a\\|b|DataFile=C:\\\\x");
    EXPECT_EQ(GetPropertyValue(record, "Text"), "a|b");
    EXPECT_EQ(GetPropertyValue(record, "DataFile"), "C:\\x");

    record.clear();
    SetPropertyValue(record, "Text", "x\r\ny");
    EXPECT_EQ(record, "Text=x\\ny");
}

TEST(StdModulText, PropertyValuesSurviveRoundTrip)
{
    const QString values[] = {
        "ends\\",
        "a|b",
        "k=v",
        "x\r\ny",
        "literal \\n",
        "\\|",
        "http://example.org/x,\t",
        S(u"Łódź 日本"),
    };
    for (const auto& value : values) {
        QString record = "ID={1}|Type=file";
        SetPropertyValue(record, "Text", value);
        // A second key is written behind the value under test. If the last backslash of "ends\"
        // were not doubled, it would escape the "|" before "After" and both keys would read
        // wrongly.
        SetPropertyValue(record, "After", "z");
        EXPECT_EQ(GetPropertyValue(record, "Text"), value) << value.toStdString();
        EXPECT_EQ(GetPropertyValue(record, "After"), "z") << value.toStdString();
        EXPECT_EQ(GetPropertyValue(record, "Type"), "file") << value.toStdString();
    }
}

TEST(StdModulText, SetPropertyValueRebuildsTheRecord)
{
    struct Case
    {
        QString record, key, value, result;
    };
    // An empty value removes the key, a new key goes to the end, and a key that occurs twice is
    // changed in both places. The record is rebuilt on the way, so pairs with no "=" or no value
    // are dropped: "a=1||b=|c|d=4" becomes "a=2|d=4". Three backslashes at the end read as two,
    // which are written back as four.
    const Case cases[] = {
        {"ID=1|Type=file|Text=x", "Type", "", "ID=1|Text=x"},
        {"ID=1|Type=file|Text=x", "Size", "5", "ID=1|Type=file|Text=x|Size=5"},
        {"a=1|a=2", "a", "3", "a=3|a=3"},
        {"a=1|a=2|b=1", "a", "", "b=1"},
        {"a=1||b=|c|d=4", "a", "2", "a=2|d=4"},
        {"", "k", "", ""},
        {"", "k", "v", "k=v"},
        {"|a=1|", "b", "2", "a=1|b=2"},
        {"x=a\\|b|y=1", "y", "2", "x=a\\|b|y=2"},
        // a last value ending in a lone backslash (it reads as a backslash) must not swallow what follows
        {"ID=1|DataFile=sub\\", "DataDate", "d", "ID=1|DataFile=sub\\\\|DataDate=d"},
        {"ID=x\\", "Type", "file", "ID=x\\\\|Type=file"},
        {"ID=x\\\\\\", "Type", "file", "ID=x\\\\\\\\|Type=file"},
        {"ID=x\\\\", "Type", "file", "ID=x\\\\|Type=file"},
        // a malformed escape takes the backslash after it: the value reads as one character
        {"ID=\\5x\\", "Type", "file", QStringLiteral("ID=\x05|Type=file")},
        {"Type=file|ID=a\\12\\", "Type", "url", QStringLiteral("Type=url|ID=a\x0C")},
    };
    for (const auto& c : cases) {
        QString record = c.record;
        SetPropertyValue(record, c.key, c.value);
        EXPECT_EQ(record, c.result) << c.record.toStdString();
        // Every value but the one set reads back as it read before.
        for (const QString& key : {QStringLiteral("ID"), QStringLiteral("DataFile"), QStringLiteral("x")}) {
            if (key != c.key) {
                EXPECT_EQ(GetPropertyValue(record, key), GetPropertyValue(c.record, key)) << c.record.toStdString();
            }
        }
    }
}

TEST(StdModulText, GetPropertyValueMatchesKeysExactlyAndTakesTheFirst)
{
    // Keys are compared with case, the first of two equal keys wins, and the first "=" ends the
    // key, so "x=y" can be a value. A key without "=" reads like a missing one.
    EXPECT_EQ(GetPropertyValue("ID=1", "id"), "");
    EXPECT_EQ(GetPropertyValue("ID=1", "ID"), "1");
    EXPECT_EQ(GetPropertyValue("a=1|a=2", "a"), "1");
    EXPECT_EQ(GetPropertyValue("a=x=y", "a"), "x=y");
    EXPECT_EQ(GetPropertyValue("flag|a=1", "flag"), "");
    EXPECT_EQ(GetPropertyValue("||a=1", "a"), "1");
    // The escaped "|" does not start a new pair. Otherwise "b" would be found inside the first key
    // and read as 1.
    EXPECT_EQ(GetPropertyValue("a\\|b=1|b=2", "b"), "2");
    EXPECT_EQ(GetPropertyValue("", "a"), "");
}

TEST(StdModulText, ReplaceText)
{
    struct Case
    {
        QString text, search, replacement;
        bool ignoreCase, wholeWord;
        QString result;
    };
    // The search goes on behind the inserted text, so "a" to "aa" ends and gives six letters for
    // three. An empty search text changes nothing. For whole words the underscore is a word
    // character and a digit is not: "cat_1" stays, "cat1" becomes "X1".
    const Case cases[] = {
        {"aaa", "a", "aa", false, false, "aaaaaa"},
        {"Cat cat", "cat", "dog", true, false, "dog dog"},
        {"Cat cat", "cat", "dog", false, false, "Cat dog"},
        {"cat_1 cat1 cat", "cat", "X", false, true, "cat_1 X1 X"},
        {"CAT Cat", "cat", "dog", true, true, "dog dog"},
        {"abcabc", "b", "", false, false, "acac"},
        {"abc", "", "x", false, false, "abc"},
        {"xyz", "q", "w", false, false, "xyz"},
        // whole word: the inserted replacement is the left neighbour of a match directly behind it
        {"..", ".", "a", false, true, "a."},
        {"aXa", "X", "", false, false, "aa"},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        ReplaceText(text, c.search, c.replacement, c.ignoreCase, c.wholeWord);
        EXPECT_EQ(text, c.result) << c.text.toStdString() << " / " << c.search.toStdString();
    }
}

TEST(StdModulText, FindWholeWordAndWordChars)
{
    // The start and the result count from 1, and 0 means not found. The hit in "cat_1" is passed
    // over because of the underscore, so the answer is 7, the start of "cat1".
    EXPECT_EQ(FindWholeWord(1, "cat_1 cat1 cat", "cat"), 7);
    EXPECT_EQ(FindWholeWord(8, "cat_1 cat1 cat", "cat"), 12);
    EXPECT_EQ(FindWholeWord(1, "cat", "cat"), 1);
    EXPECT_EQ(FindWholeWord(2, "xcat cat", "cat"), 6); // the neighbour before the start counts
    EXPECT_EQ(FindWholeWord(1, "1cat", "cat"), 2);     // digits are no word characters
    EXPECT_EQ(FindWholeWord(1, S(u"äcat"), "cat"), 2);
    EXPECT_EQ(FindWholeWord(1, "cats", "cat"), 0);
    EXPECT_EQ(FindWholeWord(20, "cat", "cat"), 0);
    EXPECT_TRUE(IsWordChar('_'));
    EXPECT_TRUE(IsWordChar('Z'));
    EXPECT_FALSE(IsWordChar('5'));
    // Letters outside ASCII such as "ä" are no word characters, which is why "cat" is found in
    // "äcat" above.
    EXPECT_FALSE(IsWordChar(QChar(0xE4)));
}

TEST(StdModulText, EncodeFileName)
{
    struct Case
    {
        QString text, extra, encoded;
    };
    // A character is coded as "%" and two hex digits of its ANSI code, so the euro sign, code 128,
    // becomes "%80". The percent sign is coded as well, or a name that really contains "%3A" would
    // clash with a coded colon. "ü" stays as it is, but "é" does not.
    const Case cases[] = {
        {"a:b%c", "", "a%3Ab%25c"},
        {S(u"Müller"), "", S(u"Müller")},
        {S(u"é"), "", "%E9"},
        {"\\/:*?\"<>|%", "", "%5C%2F%3A%2A%3F%22%3C%3E%7C%25"},
        {"a b~", "", "a b~"},
        {"a b", " ", "a%20b"},
        {"x\ty\x7f", "", "x%09y\x7f"},
        {S(u"€"), "", "%80"},
        // characters without an ANSI code stay, so different names stay different
        {S(u"Łódź"), "", S(u"Ł%F3dź")},
        {S(u"日本🙂"), "", S(u"日本🙂")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFileName(c.text, c.extra), c.encoded) << c.text.toStdString();
    // Both characters lack an ANSI code. Coded through the replacement value 63 they would end up
    // as the same file name.
    EXPECT_NE(EncodeFileName(S(u"日")), EncodeFileName(S(u"本")));
}

TEST(StdModulText, SmallHelpers)
{
    // The width is a minimum: shorter numbers get zeros in front, longer ones are not cut. -1
    // comes out as the 16-bit value FFFF.
    EXPECT_EQ(HexPadded(255, 4), "00FF");
    EXPECT_EQ(HexPadded(0x1234, 2), "1234");
    EXPECT_EQ(HexPadded(-1, 2), "FFFF");
    EXPECT_EQ(HexPadded(0, 0), "0");

    EXPECT_EQ(TrimWhite("\tx\r\n"), "x");
    EXPECT_EQ(TrimWhite(" \t "), "");

    EXPECT_TRUE(EndsWith("file.txt", ".txt"));
    EXPECT_FALSE(EndsWith("file.txt", ".TXT"));
    EXPECT_TRUE(EndsWith("file.txt", ""));
    EXPECT_FALSE(EndsWith("t", "txt"));

    QString text = "abcdef";
    // CutRight shortens the string passed in and returns it as well. Cutting more than there is
    // gives an empty text.
    EXPECT_EQ(CutRight(text, 2), "abcd");
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(CutRight(text, 9), "");
    text = "abc";
    EXPECT_EQ(CutRight(text, 0), "abc");

    // TrimValue takes off blanks but leaves the tab, unlike TrimWhite above.
    EXPECT_EQ(TrimValue(QVariant(QString("  v \t"))), "v \t");
    EXPECT_EQ(TrimValue(QVariant(42)), "42");

    EXPECT_EQ(AnsiCode(QChar(0x20AC)), 128);
    // A character without an ANSI code gives 63, the question mark, so the result alone does not
    // show whether the text really held one.
    EXPECT_EQ(AnsiCode(QChar(0x141)), 63);
    EXPECT_EQ(AnsiChar(228), QChar(0xE4));
    // All 256 codes must survive the way there and back, which needs a different character for
    // each of them, including codes that Windows-1252 leaves unassigned.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(AnsiCode(AnsiChar(code)), code);
}

TEST(StdModulText, ParseNumber)
{
    struct Case
    {
        QString text;
        double value;
    };
    // A comma is the decimal sign, and dots before it only group digits: "1.234,5" is 1234.5, but
    // "1,234" is 1.234. With no comma the dot is the decimal sign. Text behind the number is
    // ignored, and text without a number gives 0, not an empty result.
    const Case cases[] = {
        {"1.234,5", 1234.5},
        {"12,5%", 12.5},
        {"1.5", 1.5},
        {"1,234", 1.234},
        {"  -3", -3},
        {"+2e3x", 2000},
        {"7 Tage", 7},
        {"abc", 0},
        {"", 0},
        {".5", 0.5},
        {"5.", 5},
        {"1e", 1},
    };
    for (const auto& c : cases) {
        const auto value = ParseNumber(c.text);
        // ASSERT leaves the test here, because the next line must not read an empty optional.
        ASSERT_TRUE(value.has_value()) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(*value, c.value) << c.text.toStdString();
    }
    // The number is too large for a double; this is the case that gives an empty result.
    EXPECT_FALSE(ParseNumber("1e999").has_value());
}

TEST(StdModulText, GetQuotedTokenWithBackslashEscapes)
{
    // With this rule a backslash inside double quotes makes the next quote or backslash plain
    // text. A doubled quote is not special: the second quote closes the token and the third starts
    // the rest. Inside single quotes the backslash stays an ordinary character.
    const Split cases[] = {
        {R"("C:\\dir\\a \"b\"" -x)", R"(C:\dir\a "b")", "-x"},
        {R"("a""b" c)", "a", "\"b\" c"}, // no doubled-quote rule here
        {R"("ends\\" next)", R"(ends\)", "next"},
        {"plain rest", "plain", "rest"},
        {"'single \\\" x' y", "single \\\" x", "y"},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(GetQuotedToken(text, QuoteRule::Backslash), c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(StdModulText, LeadingNumber)
{
    // Skips leading blanks and tabs, then reads a sign, digits and one decimal point, and stops at
    // the first character that does not fit: "1.2.3" gives 1.2. Without digits the result is 0, so
    // "abc" cannot be told from "0".
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42}, {"  -3.5kB", -3.5}, {"\t+7 Tage", 7}, {"1.2.3", 1.2}, {"abc", 0}, {"", 0}, {"-", 0}, {".5", 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StdModul::LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(StdModulText, LowerCaseAsQtLowersIt)
{
    for (const QString& text : {QString(),
                                QStringLiteral(""),
                                QStringLiteral("datei 000.txt"),
                                QStringLiteral("Datei 000.TXT"),
                                QStringLiteral("@[`{AZaz09"),
                                QStringLiteral("Ärger Über.DOC"),
                                QStringLiteral("ΣΟΦΙΑ"),
                                QStringLiteral("İstanbul"),
                                QStringLiteral("ß ẞ")}) {
        EXPECT_EQ(StdModul::LowerCase(text), text.toLower()) << text.toStdString();
        // A null and an empty QString compare as equal, so the line above cannot see a difference
        // between them and it is checked separately.
        EXPECT_EQ(StdModul::LowerCase(text).isNull(), text.toLower().isNull()) << text.toStdString();
    }
}
