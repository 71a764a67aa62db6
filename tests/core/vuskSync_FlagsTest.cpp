/*
 * Checks how a text of flag words becomes a vuskSync_Flags object and how that object is turned
 * back into text. The cases parse through parsed(), and situations() folds the answers for the
 * eleven situations into one string, so a whole answer code is compared at once. Default answers
 * depend on readonly and writeonly; the same default codes that complete a short code here are
 * pinned directly on vuskSyncModule::DefaultAnswerCode near the end. HasWord is checked there too,
 * including its results for empty words.
 */
#include "core/vuskSync_Flags.h"
#include "core/vuskSyncModule.h"

#include <gtest/gtest.h>

namespace {

// Returns a fresh object on every call, so no case inherits fields or answers from the one before
// it.
vuskSync_Flags parsed(const char* text)
{
    vuskSync_Flags f;
    f.setFlags(QString::fromUtf8(text));
    return f;
}

// The eleven situations as "letter per status": upper case = act without asking, then the answer digit.
QString situations(const vuskSync_Flags& f)
{
    QString out;
    // Situations are numbered from 1, not 0. Each one adds two characters, so situation s starts
    // at index 2 * (s - 1); the cases that cut the string with left() rely on that.
    for (qint16 s = 1; s <= 11; ++s)
        out +=
            QString(f.msgboxagain(s) ? QStringLiteral("!") : QStringLiteral("?")) + QString::number(f.msgboxvalue(s));
    return out;
}

} // namespace

// An empty text still yields working settings: date and size are compared (1 + 2 = 3), execute is
// on, and the answers come from the default code for neither readonly nor writeonly. Its first
// letters A and b read as "!1" and "?2", its last letter C as "!0". No code was given, so
// CheckValue stays empty and none is written back.
TEST(vuskSync_Flags, EmptyTextGivesTheDefaults)
{
    const auto f = parsed("");
    EXPECT_FALSE(f.readonly || f.writeonly || f.zip || f.encrypt || f.versioning || f.deltasync || f.saveversion ||
                 f.saveattributes || f.resetarchivbitupload || f.resetarchivbitdownload || f.nodelverz || f.admin ||
                 f.registerdll);
    EXPECT_TRUE(f.execute);
    EXPECT_TRUE(f.indexloaded);
    EXPECT_EQ(f.deleteflag, 0);
    EXPECT_EQ(f.checkmethod, 3);
    EXPECT_EQ(f.CheckValue, QString());
    // "AbaaaAaABbC"
    EXPECT_EQ(situations(f), QStringLiteral("!1?2?1?1?1!1?1!1!2?2!0"));
    EXPECT_EQ(f.flags(), QString());
}

// Some fields are not named like the word that sets them: "memorystick" is a second word for
// deltasync, and "noadmin" sets admin to true.
TEST(vuskSync_Flags, EveryWordSetsItsField)
{
    struct Case
    {
        const char* word;
        // A pointer to member lets one loop check a different field for each row; .* reads it from
        // the parsed object.
        bool vuskSync_Flags::*field;
    };
    const Case cases[] = {
        {"readonly", &vuskSync_Flags::readonly},
        {"writeonly", &vuskSync_Flags::writeonly},
        {"zip", &vuskSync_Flags::zip},
        {"encrypt", &vuskSync_Flags::encrypt},
        {"version", &vuskSync_Flags::versioning},
        {"deltasync", &vuskSync_Flags::deltasync},
        {"memorystick", &vuskSync_Flags::deltasync},
        {"saveversinfo", &vuskSync_Flags::saveversion},
        {"saveattributes", &vuskSync_Flags::saveattributes},
        {"resetarchivbitupload", &vuskSync_Flags::resetarchivbitupload},
        {"resetarchivbitdownload", &vuskSync_Flags::resetarchivbitdownload},
        {"nodeletedirectory", &vuskSync_Flags::nodelverz},
        {"noadmin", &vuskSync_Flags::admin},
        {"registerdll", &vuskSync_Flags::registerdll},
    };
    for (const auto& c : cases) {
        const QString word = QString::fromLatin1(c.word);
        EXPECT_TRUE(parsed(c.word).*c.field) << c.word;
        // The word must also be found between others, not just when it is the entire text.
        EXPECT_TRUE(parsed(("scanadd " + word + " preview").toUtf8()).*c.field) << c.word;
        // Only whole words count, and only in their own case.
        EXPECT_FALSE(parsed((word + "x").toUtf8()).*c.field) << c.word;
        EXPECT_FALSE(parsed(("x" + word).toUtf8()).*c.field) << c.word;
        EXPECT_FALSE(parsed(word.toUpper().toUtf8()).*c.field) << c.word;
    }
    // "preview" works the other way round: it clears execute, which is true by default. "previews"
    // is another word and leaves it set.
    EXPECT_FALSE(parsed("preview").execute);
    EXPECT_TRUE(parsed("previews").execute);
}

// The comparison method is a bit sum that starts at 3: "nodate" takes away 1, "nolen" takes away
// 2, "crc" adds 4. "nodate crc" therefore gives 3 - 1 + 4 = 6, in whatever order the words stand.
// For the delete mode the recycle bin wins over the folder, even when it is named second.
TEST(vuskSync_Flags, DeleteModeAndComparisonMethod)
{
    struct Case
    {
        const char* text;
        qint16 deleteflag;
        qint16 checkmethod;
    };
    const Case cases[] = {
        {"", 0, 3},
        {"deleterecyclebin", 1, 3},
        {"deletetofolder", 2, 3},
        {"deletetofolder deleterecyclebin", 1, 3},
        {"nodate", 0, 2},
        {"nolen", 0, 1},
        {"nodate nolen", 0, 0},
        {"nodate crc", 0, 6},
        {"crc", 0, 7},
        {"nolen crc nodate", 0, 4},
    };
    for (const auto& c : cases) {
        const auto f = parsed(c.text);
        EXPECT_EQ(f.deleteflag, c.deleteflag) << c.text;
        EXPECT_EQ(f.checkmethod, c.checkmethod) << c.text;
    }
}

// A code shorter than eleven letters replaces only the front of the default; the rest keeps the
// default letters of the same positions. "readonly ?=a" turns BBBBbAACBBC into aBBBbAACBBC.
// Letters after the eleventh have no effect on the answers.
TEST(vuskSync_Flags, ShortAnswerCodesAreCompletedFromTheDefaultOfTheAccessMode)
{
    struct Case
    {
        const char* text;
        const char* completed; // the same flags with the code written out in full
        // CheckValue holds the code as it was typed, neither completed nor shortened: fourteen
        // letters stay fourteen although eleven are used.
        const char* checkValue;
    };
    const Case cases[] = {
        {"?=B", "?=BbaaaAaABbC", "B"},
        {"readonly ?=a", "readonly ?=aBBBbAACBBC", "a"},
        {"writeonly ?=", "writeonly ?=AAAAABBACAC", ""},
        {"readonly writeonly", "readonly writeonly ?=BBBBbAACBBC", ""},
        {"zip ?=abab crc", "zip ?=ababaAaABbC crc", "abab"},
        {"?=cccccccccc", "?=ccccccccccC", "cccccccccc"},
        {"?=ABCABCABCABCAB", "?=ABCABCABCAB", "ABCABCABCABCAB"},
        {"x?=B y", "?=BbaaaAaABbC", "B"},  // "?=" need not start a word
        {"?=B ?=C", "?=BbaaaAaABbC", "B"}, // the first one counts
    };
    for (const auto& c : cases) {
        const auto f = parsed(c.text);
        EXPECT_EQ(f.CheckValue, QString::fromLatin1(c.checkValue)) << c.text;
        // Comparing with the written-out code checks the completion without repeating the letter
        // decoding, which has its own cases.
        EXPECT_EQ(situations(f), situations(parsed(c.completed))) << c.text;
    }

    // Status 1 of "?=B" acts without asking with the second choice.
    const auto b = parsed("?=B");
    EXPECT_TRUE(b.msgboxagain(1));
    EXPECT_EQ(b.msgboxvalue(1), 2);
}

TEST(vuskSync_Flags, LettersCountModuloThree)
{
    EXPECT_EQ(situations(parsed("?=ABCDEFGHIJK")), QStringLiteral("!1!2!0!1!2!0!1!2!0!1!2"));
    EXPECT_EQ(situations(parsed("?=abcdefghijk")), QStringLiteral("?1?2?0?1?2?0?1?2?0?1?2"));
    // Only the six given letters are of interest, hence twelve characters; the remaining
    // situations come from the default.
    EXPECT_EQ(situations(parsed("?=XYZxyz")).left(12), QStringLiteral("!0!1!2?0?1?2"));
    // Characters without a letter's position are never a choice: no action, without asking.
    EXPECT_EQ(situations(parsed("?=0?@1")).left(8), QStringLiteral("!0!0!0!0"));
}

// The written order is fixed and independent of the order in the input, with the answer code last.
// Words without a place in the output are dropped, and so are surplus spaces.
TEST(vuskSync_Flags, FlagsWrittenBackInTheirOwnOrder)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"", ""},
        {"memorystick preview", "deltasync"},
        {"crc readonly zip encrypt", "zip encrypt readonly crc"},
        {"registerdll noadmin nodeletedirectory crc nolen nodate deletetofolder resetarchivbitdownload "
         "resetarchivbitupload writeonly readonly deltasync saveattributes saveversinfo version encrypt zip",
         "zip encrypt version saveversinfo saveattributes deltasync readonly writeonly resetarchivbitupload "
         "resetarchivbitdownload deletetofolder nodate nolen crc nodeletedirectory noadmin registerdll"},
        {"deletetofolder deleterecyclebin", "deleterecyclebin"},
        {"scanadd scanall extendfile file path versionpath", ""},
        {"?=ABCABCABCABCAB zip", "zip ?=ABCABCABCABCAB"},
        {"  zip   ?=ab  ", "zip ?=ab"},
    };
    for (const auto& c : cases) {
        const auto f = parsed(c.text);
        EXPECT_EQ(f.flags(), QString::fromLatin1(c.written)) << c.text;
        // What was written parses to the same object again.
        const auto again = parsed(c.written);
        // Compares only the text and the answers. "preview" is not written back, so execute can
        // differ between the two objects.
        EXPECT_EQ(again.flags(), f.flags()) << c.text;
        EXPECT_EQ(situations(again), situations(f)) << c.text;
    }
}

// flags() builds its text from the current fields, not from the text once parsed. Method 4 has
// neither the date bit nor the size bit, so it is written as "nodate nolen crc".
TEST(vuskSync_Flags, FieldsChangedByTheCallerAreWrittenBack)
{
    auto f = parsed("zip");
    f.checkmethod = 4;
    f.deleteflag = 2;
    f.CheckValue = QStringLiteral("aB");
    f.encrypt = true;
    EXPECT_EQ(f.flags(), QStringLiteral("zip encrypt deletetofolder nodate nolen crc ?=aB"));
}

// Access mode, comparison words and the answer code are left out; the remaining words keep the
// order that flags() uses.
TEST(vuskSync_Flags, MainFlagsHoldOnlyTheDataWords)
{
    EXPECT_EQ(parsed("crc readonly zip encrypt").MainFlags(), QStringLiteral("zip encrypt"));
    EXPECT_EQ(parsed("memorystick version saveattributes saveversinfo").MainFlags(),
              QStringLiteral("version saveversinfo saveattributes deltasync"));
    EXPECT_EQ(parsed("readonly ?=abc").MainFlags(), QString());
}

// The setters change the answers in memory only. CheckValue keeps the code that was parsed, so an
// answer changed during a run does not reach the written flags.
TEST(vuskSync_Flags, AnswersChangeDuringTheRunWithinTheElevenSituations)
{
    auto f = parsed("?=aaaaaaaaaaa");
    f.setmsgboxagain(11, true);
    f.setmsgboxvalue(11, 2);
    f.setmsgboxvalue(1, 0);
    EXPECT_TRUE(f.msgboxagain(11));
    EXPECT_EQ(f.msgboxvalue(11), 2);
    EXPECT_EQ(f.msgboxvalue(1), 0);
    EXPECT_FALSE(f.msgboxagain(10));

    // Outside 1 to 11 nothing is read or written.
    for (qint16 s : {qint16(0), qint16(-1), qint16(12), qint16(1000)}) {
        // Reading back false and 0 after setting true and 1 shows that the write was ignored, not
        // stored under another number.
        f.setmsgboxagain(s, true);
        f.setmsgboxvalue(s, 1);
        EXPECT_FALSE(f.msgboxagain(s)) << s;
        EXPECT_EQ(f.msgboxvalue(s), 0) << s;
    }
    EXPECT_EQ(f.flags(), QStringLiteral("?=aaaaaaaaaaa"));
}

// The code is both returned and stored in the third argument. With both modes set, the readonly
// code is the one used.
TEST(vuskSyncModule, DefaultAnswerCode)
{
    struct Case
    {
        bool readonly;
        bool writeonly;
        const char* code;
    };
    const Case cases[] = {
        {false, false, "AbaaaAaABbC"},
        {true, false, "BBBBbAACBBC"},
        {false, true, "AAAAABBACAC"},
        {true, true, "BBBBbAACBBC"},
    };
    for (const auto& c : cases) {
        // The old content shows that the argument is replaced, not appended to.
        QString out = QStringLiteral("old");
        EXPECT_EQ(vuskSyncModule::DefaultAnswerCode(c.readonly, c.writeonly, out), QString::fromLatin1(c.code));
        EXPECT_EQ(out, QString::fromLatin1(c.code));
    }
}

// The results are those of searching for the word with a space on either side in a list padded the
// same way. That explains the odd rows: an empty word is found where two spaces meet, as in "a  b"
// or an empty list, and two neighbouring words count as one match.
TEST(vuskSyncModule, HasWord)
{
    struct Case
    {
        const char* list;
        const char* word;
        bool found;
    };
    const Case cases[] = {
        {"zip encrypt", "zip", true},
        {"zip encrypt", "encrypt", true},
        {"zipx", "zip", false},
        {"Zip", "zip", false},
        {"a zip b", "zip", true},
        {"", "", true},
        {"a  b", "", true},
        {"a b", "", false},
        {"", "zip", false},
        {"zip encrypt", "zip encrypt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vuskSyncModule::HasWord(QString::fromLatin1(c.list), QString::fromLatin1(c.word)), c.found)
            << '"' << c.list << "\" / \"" << c.word << '"';
}
