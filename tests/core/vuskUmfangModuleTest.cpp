/*
 * Checks the rules that decide whether a file or folder belongs to the scope. A rule is one line
 * of conditions joined by "|"; RuleApplies tells whether it concerns the kind of item, RuleMatches
 * tests it, and IsIncluded combines an include list and an exclude list of such lines. File rules
 * look at real files, so the fixture creates them with the size, age or attributes a case needs.
 * AgeToDate and RuleText work on text alone and need no fixture.
 */
#include "core/vuskUmfangModule.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace vuskUmfangModule;

namespace {

// GoogleTest builds a new fixture for each test, so every test has its own dir and files of the
// same name in two tests do not meet.
class ScopeRulesTest : public ::testing::Test
{
protected:
    // Creates the file, or writes it anew when a table reuses a name, and returns its path. The
    // age is set after the content, because writing would move the modification time back to now.
    QString make(const QString& relative, int bytes = 1, int daysOld = 0)
    {
        const QString path = dir.write(relative, QByteArray(bytes, 'x'));
        if (daysOld != 0) {
            QFile f(path);
            // setFileTime works only on an open file. ReadWrite keeps the content, where WriteOnly
            // would truncate it and spoil the size.
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime);
        }
        return path;
    }

    TempDir dir;
};

// Patterns ignore case, umlauts included, and must cover the whole name: "n?tes.tx" fails on the
// last letter of "Notes.TXT". "?" stands for one character, "#" for one digit, and "[!...]" for
// one character outside the list. An empty pattern matches nothing.
TEST_F(ScopeRulesTest, NamePatterns)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"Notes.TXT", "*.txt", true},
        {"Notes.TXT", "notes.???", true},
        {"Notes.TXT", "n?tes.tx", false},
        {"a1.doc", "a#.doc", true},
        {"ab.doc", "a#.doc", false},
        {"ab.doc", "[a-c]b.doc", true},
        {"ab.doc", "[!a-c]b.doc", false},
        {"db.doc", "[!a-c]b.doc", true},
        {"ab.doc", "[xA]B.DOC", true},
        {"ab.doc", "[b-a]b.doc", false},        // a descending range matches nothing
        {"x[1.doc", "x[1.doc", true},           // an unclosed list is a plain "["
        {"a+b(1)^$.doc", "a+b(?)^$.doc", true}, // no other character is special
        {"ab.doc", "*.tmp; *.DOC", true},       // several patterns, each trimmed
        {"Ärger.txt", "ä*.TXT", true},
        {"ab.doc", "", false},
        {"ab.doc", "*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
        // The file has to exist, since a missing one fails whatever the pattern says.
        const QString file = make(QStringLiteral("p/") + QString::fromUtf8(c.name));
        EXPECT_EQ(RuleMatches(KindFile, file, QStringLiteral("doc ") + QString::fromUtf8(c.pattern)), c.matches);
    }
}

// The leading "*" has to span the folders in front of "Sub", so it does not stop at a slash. Case
// is ignored in folder names as well.
TEST_F(ScopeRulesTest, FilePatternAlsoMatchesTheFullPath)
{
    const QString file = make(QStringLiteral("Sub/a.doc"));
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("file */sub/*.doc")));
    EXPECT_FALSE(RuleMatches(KindFile, file, QStringLiteral("file */other/*.doc")));
}

// "par" and "path" compare the pattern with single folder names: "proj*" finds "Projekte" two
// levels up and "####" finds "2011". The file's own name is not among them, so "path a.txt" fails.
TEST_F(ScopeRulesTest, PathConditionsLookAtEveryFolderAboveTheFile)
{
    const QString file = make(QStringLiteral("Projekte/2011/a.txt"));
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("par proj*")));
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("path ####")));
    EXPECT_FALSE(RuleMatches(KindFile, file, QStringLiteral("path a.txt")));
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("path *")));
}

// The file size is rounded to whole units of the argument before the comparison, so 10700 bytes
// equal "10 KB" but are not more than it. Without a unit the exact bytes count. Both orders of a
// two-character operator are accepted, and a condition without a usable operator is skipped and so
// does not hold the rule back.
TEST_F(ScopeRulesTest, SizeConditions)
{
    struct Case
    {
        int bytes;
        const char* argument;
        bool holds;
    };
    const Case cases[] = {
        {10700, "> 10 KB", false}, // 10.45 KB rounds to 10
        {10800, "> 10 KB", true},  // 10.55 KB rounds to 11
        {10700, "= 10 KB", true},
        {10800, "< 1 MB", true}, // 0.01 MB rounds to 0
        {10800, ">= 10800", true},
        {10800, "<> 10800", false},
        {10800, "=< 10800", true},
        {10800, "=> 10801", false},
        {10800, ">> 10799", true},
        {10800, "== 10800", true},
        {10800, "10 KB", true}, // no operator: left out
        {10800, "!= 1", true},  // no known operator: left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " " + c.argument);
        const QString file = make(QStringLiteral("s.bin"), c.bytes);
        EXPECT_EQ(RuleMatches(KindFile, file, QStringLiteral("size ") + QLatin1String(c.argument)), c.holds);
    }
}

// Ages count in whole days: a file three days old is not "< 3 Tage" but satisfies "= 3 T". Two
// weeks are 14 days, so 20 days fail "< 2 Wochen". With a date as argument "<" still means
// younger, so a file written today holds for "< 01.01.2000".
TEST_F(ScopeRulesTest, AgeConditions)
{
    struct Case
    {
        int daysOld;
        const char* argument;
        bool holds;
    };
    const Case cases[] = {
        {0, "< 3 Tage", true},
        {1, "< 3 Tage", true},
        {2, "< 3 Tage", true},
        {3, "< 3 Tage", false},
        {4, "> 3 Tage", true},
        {3, "= 3 T", true},
        {3, ">= 3 T", true},
        {2, ">= 3 T", false},
        {20, "< 2 Wochen", false},
        {0, "< 01.01.2000", true}, // an absolute day
        {0, "3 Tage", true},       // no operator: left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.daysOld) + " " + c.argument);
        const QString file = make(QStringLiteral("age.txt"), 1, c.daysOld);
        EXPECT_EQ(RuleMatches(KindFile, file, QStringLiteral("age ") + QLatin1String(c.argument)), c.holds);
    }
}

// "+" asks for an attribute and "-" for its absence; the letter may be in either case. The visible
// file is neither hidden nor read-only, yet "+HR" holds, because a condition with two letters is
// left out like one with an unknown letter.
TEST_F(ScopeRulesTest, AttributeConditions)
{
    const QString visible = make(QStringLiteral("v.txt"));
    // The leading dot makes a file hidden on Unix-like systems.
    const QString hidden = make(QStringLiteral(".h.txt"));
    const QString readOnly = make(QStringLiteral("r.txt"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    EXPECT_TRUE(RuleMatches(KindFile, visible, QStringLiteral("attr -H")));
    EXPECT_FALSE(RuleMatches(KindFile, visible, QStringLiteral("attr +H")));
    EXPECT_TRUE(RuleMatches(KindFile, hidden, QStringLiteral("attr +h")));
    EXPECT_TRUE(RuleMatches(KindFile, readOnly, QStringLiteral("attr +R")));
    EXPECT_FALSE(RuleMatches(KindFile, visible, QStringLiteral("attr +R")));
    EXPECT_TRUE(RuleMatches(KindFile, visible, QStringLiteral("attr +P"))); // unknown letter: left out
    EXPECT_TRUE(RuleMatches(KindFile, visible, QStringLiteral("attr +HR")));
    // Gives back write access, because Windows refuses to delete a read-only file.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// "subject" and "person" do not narrow the choice for a file, so a rule of "person" alone matches
// any file that exists. The missing file fails even then: existence is required before any
// condition counts.
TEST_F(ScopeRulesTest, ConditionsMustAllHoldAndMissingFilesMatchNothing)
{
    const QString file = make(QStringLiteral("a.txt"), 100);
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("doc *.txt|size < 1 KB|subject x")));
    EXPECT_FALSE(RuleMatches(KindFile, file, QStringLiteral("doc *.txt|size > 1 KB")));
    EXPECT_TRUE(RuleMatches(KindFile, file, QStringLiteral("person")));
    EXPECT_FALSE(RuleMatches(KindFile, dir.file(QStringLiteral("missing.txt")), QStringLiteral("person")));
}

// A rule concerns a folder only if it has a "path" condition; "par" is not enough. The other
// conditions of such a rule are ignored, so "doc x" does not stop the match on "Temp". Unlike for
// files, the folders above do not count, and a trailing slash makes no difference.
TEST_F(ScopeRulesTest, RulesForFolders)
{
    EXPECT_TRUE(RuleApplies(KindFile, QStringLiteral("doc *.txt")));
    EXPECT_FALSE(RuleApplies(KindFolder, QStringLiteral("doc *.txt")));
    EXPECT_FALSE(RuleApplies(KindFolder, QStringLiteral("par x")));
    EXPECT_TRUE(RuleApplies(KindFolder, QStringLiteral("doc *.txt|path x")));
    // Only "path" conditions are tested for a folder: its own name against the pattern.
    EXPECT_TRUE(RuleMatches(KindFolder, QStringLiteral("/data/Temp/"), QStringLiteral("path te*|doc x")));
    EXPECT_FALSE(RuleMatches(KindFolder, QStringLiteral("/data/Temp"), QStringLiteral("path data")));
}

// An empty include list, or one of blank lines, admits everything, even a missing file. Otherwise
// one matching line is enough, and the missing file drops out because no rule can match it. An
// exclude match then overrides any include match.
TEST_F(ScopeRulesTest, IsIncludedForFiles)
{
    const QString txt = make(QStringLiteral("a/Notes.TXT"));
    const QString tmp = make(QStringLiteral("a/x.tmp"));
    const QString bak = make(QStringLiteral("a/y.bak"));
    const QString missing = dir.file(QStringLiteral("a/gone.txt"));
    struct Case
    {
        QString file;
        const char* include;
        const char* exclude;
        bool included;
    };
    const Case cases[] = {
        {txt, "", "", true},
        {missing, "", "", true},
        {txt, "doc *.txt", "", true},
        {tmp, "doc *.txt", "", false},
        {missing, "doc *.txt", "", false},
        {tmp, "", "doc *.tmp;*.bak", false},
        {bak, "", "doc *.tmp;*.bak", false},
        {txt, "", "doc *.tmp;*.bak", true},
        {txt, "", "doc *.tmp\r\n\r\ndoc *.bak", true}, // an empty line is no rule
        {txt, "  \r\n", " \n  \n", true},
        {bak, "doc *.bak\ndoc *.txt", "", true},
        {txt, "doc *.txt", "doc notes*", false}, // exclude wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " + [" + c.include + "] - [" + c.exclude + "]");
        EXPECT_EQ(IsIncluded(KindFile, c.file, QString::fromUtf8(c.include), QString::fromUtf8(c.exclude)), c.included);
    }
}

// Rules that do not concern folders still make an include list non-empty, so "doc *.txt" alone
// shuts the folder out and "path *" is needed to let it in. In an exclude list such rules have no
// effect, which is why "par temp*" leaves the folder included.
TEST_F(ScopeRulesTest, IsIncludedForFolders)
{
    const QString folder = QStringLiteral("/home/u/TempFiles");
    EXPECT_TRUE(IsIncluded(KindFolder, folder, QString(), QString()));
    EXPECT_FALSE(IsIncluded(KindFolder, folder, QStringLiteral("doc *.txt"), QString()));
    EXPECT_TRUE(IsIncluded(KindFolder, folder, QStringLiteral("path *"), QString()));
    EXPECT_TRUE(IsIncluded(KindFolder, folder, QString(), QStringLiteral("doc *.tmp;*.bak")));
    EXPECT_FALSE(IsIncluded(KindFolder, folder, QString(), QStringLiteral("path temp*")));
    EXPECT_TRUE(IsIncluded(KindFolder, folder, QString(), QStringLiteral("par temp*")));
    EXPECT_TRUE(IsIncluded(KindFolder, folder, QString(), QStringLiteral("doc *.tmp\n\npath x")));
}

// The day to count from is passed in, so the results do not depend on the clock. Months and years
// keep the day and fall back to the last one of a shorter month: 31.03.2023 less one month is
// 28.02.2023. Days cross months and years: 400 days before 15.01.2024 is 365 to 15.01.2023 and 35
// more to 11.12.2022. Text that is not a number with a known unit comes back unchanged.
TEST(AgeToDate, RelativeAges)
{
    struct Case
    {
        const char* text;
        QDate today;
        const char* expected;
    };
    const Case cases[] = {
        {"15 T", QDate(2024, 3, 10), "24.02.2024"},
        {"1 Jahre", QDate(2024, 2, 29), "28.02.2023"},
        {"3 Tage", QDate(2024, 1, 2), "30.12.2023"},
        {"2 Wochen", QDate(2023, 3, 10), "24.02.2023"},
        {"1 Monat", QDate(2023, 3, 31), "28.02.2023"},
        {"13 M", QDate(2024, 1, 15), "15.12.2022"},
        {"1 Y", QDate(2024, 1, 15), "15.01.2023"},
        {"0 D", QDate(2024, 1, 15), "15.01.2024"},
        {"400 D", QDate(2024, 1, 15), "11.12.2022"},
        {"146097 T", QDate(2024, 1, 15), "15.01.1624"}, // exactly 400 years
        {"146098 T", QDate(2024, 1, 15), "14.01.1624"},
        {"146096 T", QDate(2024, 3, 1), "02.03.1624"},
        {"01.03.2011", QDate(2024, 1, 15), "01.03.2011"},
        {"3 tage", QDate(2024, 1, 15), "3 tage"}, // unit letters are upper case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AgeToDate(QString::fromUtf8(c.text), c.today), QString::fromUtf8(c.expected));
    }
}

// Conditions are joined with a comma, in the order of the rule. "doc" shows only its pattern,
// while other known words get a German label, and "attr -" becomes "ohne Attribut". "par" has no
// label here, so its condition appears as written, without the trailing space.
TEST(RuleText, DescribesEachCondition)
{
    struct Case
    {
        const char* rule;
        const char* text;
    };
    const Case cases[] = {
        {"doc *.txt|size > 10 KB|attr -A", "doc *.txt, Größe > 10 KB, ohne Attribut A"},
        {"file *.c|path src|age < 3 Tage|attr +H", "Datei *.c, Verzeichnis src, Alter < 3 Tage, Attribut H"},
        {"subject Angebot|person Meier", "Betreff Angebot, Person Meier"},
        {"par x ", "par x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleText(QString::fromUtf8(c.rule)), QString::fromUtf8(c.text));
}

} // namespace
