/*
 * Runs ProfileFile's static calls for reading, writing and deleting INI keys on real files in a
 * temporary folder. Reads are checked by the value or default they return. Writes and deletes are
 * checked against the bytes of the whole file, so order, comments, blank lines and line ends count
 * as much as the changed key. Refused calls must leave those bytes as they were.
 */
#include "base/ProfileFile.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The tests depend on its details: the blank after english, the quotes, the CR LF ends and a
// second [global] whose Late must stay out of reach. The write test repeats these lines in its
// expected bytes, so both change together.
const QByteArray sample = "; settings\r\n"
                          "[Global]\r\n"
                          "Language = english \r\n"
                          "TempPath=\"/tmp/a b\"\r\n"
                          "\r\n"
                          "[Layout]\r\n"
                          "Main=1,2,3,4\r\n"
                          "\r\n"
                          "[global]\r\n"
                          "Late=ignored\r\n";

} // namespace

TEST(ProfileFile, ReadsWithProfileRules)
{
    TempDir dir;
    const QString file = dir.write("sync.ini", sample);
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Global", "Language", "english"},  // blanks around names and values
        {"GLOBAL", "language", "english"},  // no regard to case
        {"Global", "TempPath", "/tmp/a b"}, // enclosing quotes removed
        {"Global", "Late", "-"},            // only the first section of a name counts
        {"Layout", "Main", "1,2,3,4"},
        {"Layout", "Missing", "-"},
        {"Nope", "Main", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileFile::ReadString(file, QString::fromLatin1(c.section), QString::fromLatin1(c.key), "-"),
                  QString::fromLatin1(c.expected))
            << c.section << " " << c.key;
    }
    EXPECT_EQ(ProfileFile::ReadString(dir.file("none.ini"), "Global", "Language", "d"), "d");
}

TEST(ProfileFile, WritesInPlaceAtSectionEndOrNewSection)
{
    TempDir dir;
    const QString file = dir.write("sync.ini", sample);
    // A changed key has its whole line rewritten: "Language = english " becomes
    // "LANGUAGE=deutsch", in the caller's spelling and without the blanks, while the header stays
    // [Global].
    ASSERT_TRUE(ProfileFile::WriteString(file, "global", "LANGUAGE", "deutsch"));
    // A new key goes after the last key of the first [Global], before the blank line, and not into
    // the later [global].
    ASSERT_TRUE(ProfileFile::WriteString(file, "Global", "Flags", "noexplorersync"));
    ASSERT_TRUE(ProfileFile::WriteString(file, "Path", "Docs", "/home/u/Dokumente"));
    EXPECT_EQ(dir.read("sync.ini"),
              QByteArray("; settings\r\n"
                         "[Global]\r\n"
                         "LANGUAGE=deutsch\r\n"
                         "TempPath=\"/tmp/a b\"\r\n"
                         "Flags=noexplorersync\r\n"
                         "\r\n"
                         "[Layout]\r\n"
                         "Main=1,2,3,4\r\n"
                         "\r\n"
                         "[global]\r\n"
                         "Late=ignored\r\n"
                         "[Path]\r\n"
                         "Docs=/home/u/Dokumente\r\n"));
}

TEST(ProfileFile, CreatesFileAndKeepsCharactersOutsideTheCodePage)
{
    TempDir dir;
    const QString file = dir.file("new.ini");
    ASSERT_TRUE(ProfileFile::WriteString(file, "Path", "Łódź", "/data/日本"));
    // Written as Łódź and read as łódź: ignoring case has to work beyond ASCII letters too.
    EXPECT_EQ(ProfileFile::ReadString(file, "Path", "łódź", ""), QStringLiteral(u"/data/日本"));
}

TEST(ProfileFile, RefusesLineBreaksAndUnreadableKeys)
{
    TempDir dir;
    const QString file = dir.write("sync.ini", sample);
    // Written as it stands, this value would end its line and start a section of its own.
    EXPECT_FALSE(ProfileFile::WriteString(file, "Global", "Language", "x\r\n[Evil]"));
    EXPECT_FALSE(ProfileFile::WriteString(file, "Glo\nbal", "Language", "x"));
    // Split at its first "=", the line a=b=x would read back as key a with value b=x.
    EXPECT_FALSE(ProfileFile::WriteString(file, "Global", "a=b", "x"));
    EXPECT_FALSE(ProfileFile::WriteString(file, "Global", "", "x"));
    EXPECT_EQ(dir.read("sync.ini"), sample);
    EXPECT_FALSE(ProfileFile::WriteString(dir.file("no/folder/x.ini"), "A", "b", "c"));
}

// A secret leaves the file whatever its line ends, from every section of the name; comments and other keys
// stay.
TEST(ProfileFile, DeleteKeyRemovesEveryLineOfTheKeyWhateverTheLineEnds)
{
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n")}) {
        SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
        TempDir dir;
        const QString file = dir.write("sync.ini",
                                       QByteArray("[Global]\r\n;Proxy=kommentar\r\nFlags=x\r\n Proxy = a:geheim@p:1\r\n"
                                                  "[Layout]\r\nProxy=bleibt\r\n[global]\r\nproxy=b:geheim@p:2\r\n")
                                           .replace("\r\n", end));
        ASSERT_TRUE(ProfileFile::DeleteKey(file, "Global", "Proxy"));
        // CR LF is expected in both passes: a file that came with bare LF ends is written back
        // with CR LF.
        EXPECT_EQ(dir.read("sync.ini"),
                  QByteArray("[Global]\r\n;Proxy=kommentar\r\nFlags=x\r\n[Layout]\r\nProxy=bleibt\r\n[global]\r\n"));
        ASSERT_TRUE(ProfileFile::DeleteKey(file, "Global", "Proxy"));
        EXPECT_EQ(dir.read("sync.ini").count("\r\n"), 6) << "nothing more to remove";
    }
    TempDir dir;
    // No file means no key, so this succeeds, and it must not create the file on the way.
    EXPECT_TRUE(ProfileFile::DeleteKey(dir.file("none.ini"), "Global", "Proxy"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.ini")));
}
