/*
 * Two areas are covered: splitting a command line into a table of named parameters, and reading
 * and writing whole sections of INI files. The table is shared by the whole program and is
 * replaced by each parse, so tests that fill it by hand clear it first. The INI tests write small
 * files with deliberate line ends into a temporary directory and compare the result exactly,
 * because blank lines, repeated headers and letter case all matter. User messages are caught by a
 * ScriptedPrompter.
 */
#include "base/StdParameter.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace StdParameter;

namespace {

struct Entry
{
    const char* name;
    const char* value;
};

} // namespace

TEST(StdParameter, ParseCommandLine)
{
    struct Case
    {
        const char* line;
        std::vector<Entry> expected;
    };
    // Bare words share the empty name and a later value replaces an earlier one, so "a b" leaves
    // only "b", just as "-x 1 -x 2" leaves "2". A lone "-" makes all that follows one bare value,
    // with double blanks and quotes kept. Only the first colon separates name and value, so
    // "-a:1:2" gives "1:2".
    const Case cases[] = {
        {"a b", {{"", "b"}}},
        {"-x -y v", {{"x", ""}, {"y", "v"}}},
        {"-y v -x", {{"y", "v"}, {"x", ""}}},
        {"-ini \"/home/a b/sync.ini\" c.sync", {{"ini", "/home/a b/sync.ini"}, {"", "c.sync"}}},
        {"-name:abc def", {{"name", "abc"}, {"", "def"}}},
        {"-name: v", {{"name", "v"}}},
        {"-name:'a'b", {{"name", "a"}}},
        {"-a:1:2", {{"a", "1:2"}}},
        {"x - one  two \"three\"", {{"", "one  two \"three\""}}},
        {" b", {{"", "b"}}},
        {"-update -silent -minimized", {{"update", ""}, {"silent", ""}, {"minimized", ""}}},
        {"-x 1 -x 2", {{"x", "2"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ParseCommandLine(QString::fromUtf8(c.line));
        // The count catches surplus entries, which the lookups below would not notice.
        EXPECT_EQ(ParameterCount(), int(c.expected.size())) << c.line;
        for (const Entry& e : c.expected) {
            EXPECT_TRUE(HasParameter(QString::fromUtf8(e.name))) << c.line << " name " << e.name;
            EXPECT_EQ(GetParameter(QString::fromUtf8(e.name)), QString::fromUtf8(e.value)) << c.line;
        }
    }
}

// The entries every reader of a line works from: the table's values, and how each was written.
TEST(StdParameter, SplitCommandLineNamesHowEachValueWasWritten)
{
    struct Case
    {
        const char* line;
        // word|name|value|kind: "S" a switch, "C" its value after "-name:" and a blank, "+x" x dropped
        QStringList shown;
    };
    // A switch takes the next word as its value unless that word starts with "-": "-ini: foo"
    // gives foo, "-ini: -sync" leaves ini empty. Quotes keep "-cmd:a b" together as one word, but
    // its value still ends at the blank, so "a" is the value and "b" is reported as dropped.
    const Case cases[] = {
        {"-ini: foo a.sync", {"-ini:|ini|foo|S C", "a.sync||a.sync|"}},
        {"-ini:foo a.sync", {"-ini:foo|ini|foo|S", "a.sync||a.sync|"}},
        {"-ini foo", {"-ini|ini|foo|S"}},
        {"-ini: -sync", {"-ini:|ini||S", "-sync|sync||S"}},
        {"-ini:", {"-ini:|ini||S"}},
        {"-a:1:2", {"-a:1:2|a|1:2|S"}},
        {"-:x", {"-:x||x|S"}},
        {"b - c \"d e\"", {"b||b|", "-||c \"d e\"|"}},
        {"\"-cmd:a b\" c", {"-cmd:a b|cmd|a|S +b", "c||c|"}},
        {"-name:'a'b", {"-name:'a'b|name|a|S +b"}},
    };
    for (const Case& c : cases) {
        QStringList shown;
        for (const Word& e : SplitCommandLine(QString::fromUtf8(c.line))) {
            // Each word is flattened into one string, so a single list comparison checks number,
            // order and all fields at once.
            shown << e.word + u'|' + e.name + u'|' + e.value + u'|' + (e.isSwitch ? QStringLiteral("S") : QString()) +
                         (e.afterColon ? QStringLiteral(" C") : QString()) +
                         (e.dropped.isEmpty() ? QString() : QStringLiteral(" +") + e.dropped);
        }
        EXPECT_EQ(shown, c.shown) << c.line;
    }
}

TEST(StdParameter, LeadingBlankGivesAnEmptyBareWordAndNamesAreCaseSensitive)
{
    ParseCommandLine(QStringLiteral(" "));
    // GetParameter returns an empty text both for an empty value and for a missing name; only
    // HasParameter tells them apart.
    EXPECT_TRUE(HasParameter(QString()));
    EXPECT_EQ(GetParameter(QString()), QString());

    ParseCommandLine(QStringLiteral("-Ini x"));
    EXPECT_FALSE(HasParameter(QStringLiteral("ini")));
    EXPECT_EQ(GetParameter(QStringLiteral("ini")), QString());
    EXPECT_EQ(GetParameter(QStringLiteral("Ini")), QStringLiteral("x"));
    // The bare word from the first parse is gone, since each parse starts with an empty table.
    EXPECT_FALSE(HasParameter(QString()));

    ClearParameters();
    EXPECT_FALSE(HasParameter(QStringLiteral("Ini")));
}

TEST(StdParameter, TableHoldsTwentyEntriesAndRefusesMoreWithAMessage)
{
    ClearParameters();
    // Fills the table to its limit, so that each new name after it must be refused.
    for (int i = 1; i <= MaxParameters; ++i)
        SetParameter(QStringLiteral("p%1").arg(i), QString::number(i));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok).answer(Prompter::Answer::Ok);
    SetParameter(QStringLiteral("p21"), QStringLiteral("21"));
    // The bare word takes up an entry like any named one, so it is refused as well, with its own
    // message.
    SetParameter(QString(), QStringLiteral("bare"));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Maximale Anzahl der Parameter erreicht!"));
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::Ok);
    EXPECT_FALSE(HasParameter(QStringLiteral("p21")));
    EXPECT_FALSE(HasParameter(QString()));

    // Replacing the value of an existing name needs no new entry and therefore works in a full
    // table, without a message.
    SetParameter(QStringLiteral("p7"), QStringLiteral("neu"));
    EXPECT_EQ(GetParameter(QStringLiteral("p7")), QStringLiteral("neu"));
    EXPECT_EQ(ParameterCount(), MaxParameters);
    EXPECT_EQ(prompter.messages.size(), 2);
    ClearParameters();
}

TEST(StdParameter, ReadIniSection)
{
    TempDir dir;
    // " [SyncFiles]" is an ordinary line and "[SyncFiles] " another section; an LF alone ends no line.
    const QString file = dir.write(QStringLiteral("sync.ini"),
                                   "[Global]\r\nLanguage=deutsch\r\n"
                                   "[syncfiles]\r\n\r\n\r\na=1\r\n\r\n\r\nb=2\r\n [SyncFiles]\r\nc=3\rd=4\ne\r\n\r\n"
                                   "[SyncFiles] \r\nnot=this\r\n"
                                   "[Layout]\r\nx=1\r\n"
                                   "[SYNCFILES]\r\nf=6");
    // Both headers that match apart from letter case add their lines, so "f=6" follows directly.
    // Runs of empty lines shrink to one: the two before "a=1" become a single CR LF. A lone CR
    // ends a line and comes back as CR LF, while the LF in "d=4\ne" stays inside its line. The
    // last line gets the line end it lacked in the file.
    EXPECT_EQ(ReadIniSection(file, QStringLiteral("SyncFiles")),
              QStringLiteral("\r\na=1\r\n\r\nb=2\r\n [SyncFiles]\r\nc=3\r\nd=4\ne\r\n\r\nf=6\r\n"));
    EXPECT_TRUE(IniSectionExists(file, QStringLiteral("layout")));
    EXPECT_FALSE(IniSectionExists(file, QStringLiteral("Path")));
    // An empty result does not tell whether the section is missing or has no lines;
    // IniSectionExists answers that.
    EXPECT_EQ(ReadIniSection(file, QStringLiteral("Path")), QString());
    EXPECT_EQ(ReadIniSection(dir.file(QStringLiteral("missing.ini")), QStringLiteral("Global")), QString());
    EXPECT_FALSE(IniSectionExists(dir.file(QStringLiteral("missing.ini")), QStringLiteral("Global")));
}

TEST(StdParameter, WriteIniSection)
{
    TempDir dir;
    // The last line has no line end on purpose: each expected text shows that rewriting the file
    // adds it.
    const QByteArray original = "[Global]\r\nLanguage=deutsch\r\n"
                                "[syncfiles]\r\nold=1\r\n"
                                "[Layout]\r\nx=1\r\n"
                                "[SyncFiles]\r\nold=2\r\n\r\n"
                                "[Path]\r\ny=2";
    struct Case
    {
        const char* section;
        const char* lines;
        const char* expected;
    };
    // A section's text reaches up to the next header, so replacing the second [SyncFiles] also
    // removes the empty line before [Path]. The writer adds a CR LF of its own after the given
    // lines, which is why "k=v\r\n" ends up followed by an empty line.
    const Case cases[] = {
        // every header of the name, in any letter case, gets the text
        {"SyncFiles",
         "a=1\r\nb=2",
         "[Global]\r\nLanguage=deutsch\r\n[syncfiles]\r\na=1\r\nb=2\r\n[Layout]\r\nx=1\r\n"
         "[SyncFiles]\r\na=1\r\nb=2\r\n[Path]\r\ny=2\r\n"},
        // empty text removes the section
        {"Layout",
         "",
         "[Global]\r\nLanguage=deutsch\r\n[syncfiles]\r\nold=1\r\n[SyncFiles]\r\nold=2\r\n\r\n[Path]\r\ny=2\r\n"},
        // missing section is appended; a text ending with CR LF gets an empty line after it
        {"New",
         "k=v\r\n",
         "[Global]\r\nLanguage=deutsch\r\n[syncfiles]\r\nold=1\r\n[Layout]\r\nx=1\r\n"
         "[SyncFiles]\r\nold=2\r\n\r\n[Path]\r\ny=2\r\n[New]\r\nk=v\r\n\r\n"},
        // the header is found regardless of letter case, as the reader finds it
        {"syncFILES", "", "[Global]\r\nLanguage=deutsch\r\n[Layout]\r\nx=1\r\n[Path]\r\ny=2\r\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from the original text again, since the write before it changed the
        // file.
        const QString file = dir.write(QStringLiteral("sync.ini"), original);
        WriteIniSection(file, QString::fromUtf8(c.section), QString::fromUtf8(c.lines));
        EXPECT_EQ(dir.read(QStringLiteral("sync.ini")), QByteArray(c.expected)) << c.section;
    }

    // Twice the same header: the text after each, or both removed.
    const QString twice = dir.write(QStringLiteral("twice.ini"), "[A]\r\n1\r\n[B]\r\n2\r\n[A]\r\n3\r\n");
    WriteIniSection(twice, QStringLiteral("A"), QStringLiteral("n"));
    EXPECT_EQ(dir.read(QStringLiteral("twice.ini")), QByteArray("[A]\r\nn\r\n[B]\r\n2\r\n[A]\r\nn\r\n"));
    WriteIniSection(twice, QStringLiteral("A"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("twice.ini")), QByteArray("[B]\r\n2\r\n"));

    // A section read back and written again keeps its lines (plus the empty line the CR LF gives).
    const QString copy = dir.write(QStringLiteral("copy.ini"), "[S]\r\nx=Müller\r\n");
    // The text read already ends with CR LF and the writer adds another, yet the second read gives
    // the same text as the first: the empty line at the end of the file is not returned.
    WriteIniSection(copy, QStringLiteral("S"), ReadIniSection(copy, QStringLiteral("S")));
    EXPECT_EQ(ReadIniSection(copy, QStringLiteral("S")), QStringLiteral("x=Müller\r\n"));
}

TEST(StdParameter, WriteIniSectionCreatesAMissingFileAndLeavesReadOnlyFilesAlone)
{
    TempDir dir;
    const QString created = dir.file(QStringLiteral("new.ini"));
    WriteIniSection(created, QStringLiteral("S"), QStringLiteral("a=1"));
    EXPECT_EQ(dir.read(QStringLiteral("new.ini")), QByteArray("[S]\r\na=1\r\n"));
    const QString empty = dir.file(QStringLiteral("empty.ini"));
    // Even with nothing to write, a missing file is created, and it stays empty without a header.
    WriteIniSection(empty, QStringLiteral("S"), QString());
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_EQ(dir.read(QStringLiteral("empty.ini")), QByteArray());

    const QString readOnly = dir.write(QStringLiteral("ro.ini"), "[S]\r\nold\r\n");
    // With the write permission taken away, the call must leave the old content as it is, and no
    // "ro.ini~" may remain beside it.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    WriteIniSection(readOnly, QStringLiteral("S"), QStringLiteral("new"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(dir.read(QStringLiteral("ro.ini")), QByteArray("[S]\r\nold\r\n"));
    EXPECT_FALSE(QFile::exists(readOnly + QStringLiteral("~")));
}
