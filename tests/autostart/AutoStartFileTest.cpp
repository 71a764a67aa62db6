/*
 * Checks how autostart.ini is read into a list of commands and how a caption is taken from a
 * command line. The fixture points AutoStartModule at a temporary folder and gathers what goes to
 * EventLog. LoadSection leaves the commands in the static Entries and returns a count, so the
 * tests look at both. Entries is shared between tests and has to be replaced, not extended, by
 * each load. EntryCaption needs no file and works on the line alone.
 */
#include "platform/EventLog.h"
#include "programs/autostart/AutoStartModule.h"
#include "support/TempDir.h"

#include <QLocalServer>
#include <gtest/gtest.h>

namespace {

// The count stands beside the commands because the two can differ: wait lines are in the list but
// not in the count.
struct SectionCase
{
    const char* name;
    QByteArray file;
    const char* section;
    QStringList commands;
    int count;
};

QStringList commandsOf(const QList<AutoStartData>& entries)
{
    QStringList lines;
    for (const AutoStartData& entry : entries)
        lines << entry.Befehl;
    return lines;
}

class AutoStartFileTest : public ::testing::Test
{
protected:
    // The sink holds this fixture's pointer, so TearDown has to remove it before the object is
    // gone; a later message would otherwise write to a dead list.
    void SetUp() override
    {
        AutoStartModule::SetAppFolder(dir.path());
        EventLog::setSink([this](const QString&, EventLog::Kind, const QString& text) { log << text; });
    }
    void TearDown() override
    {
        EventLog::setSink({});
        AutoStartModule::SetAppFolder(QString());
    }

    TempDir dir;
    QStringList log;
};

} // namespace

TEST_F(AutoStartFileTest, LoadSectionReadsTheCommandsOfOneSection)
{
    // In the wait case "wait 3" and "WAIT 2" are not counted, while "waiter", the bare "wait" and
    // "A" are, which makes 3 of 5. In the first case "[Start]" and "[start] " with its blank are
    // other headers, so only B is left.
    const QList<SectionCase> cases = {
        {"only the exact header begins the section",
         "[Start]\r\nA\r\n[start]\r\nB\r\n[start] \r\nC\r\n",
         "start",
         {"B"},
         1},
        {"the preamble belongs to the start list",
         "Wait 5\r\n\r\n[start]\r\nA\r\n[shutdown]\r\nB\r\n",
         "start",
         {"Wait 5", "A"},
         1},
        {"the preamble belongs to the shutdown list",
         "Wait 5\r\n\r\n[start]\r\nA\r\n[shutdown]\r\nB\r\n",
         "shutdown",
         {"Wait 5", "B"},
         1},
        {"a comment only with the quote in column 1",
         "'pre\r\n 'indented\r\n[start]\r\n'c\r\n 'd\r\n",
         "start",
         {" 'indented", " 'd"},
         2},
        {"a semicolon in column 1 makes a comment too",
         "[start]\r\n; Kommentar\r\nA\r\n ;eingerückt\r\n",
         "start",
         {"A", " ;eingerückt"},
         2},
        {"wait lines are listed but not counted",
         "[start]\r\nwait 3\r\nWAIT 2\r\nwaiter\r\nwait\r\nA\r\n",
         "start",
         {"wait 3", "WAIT 2", "waiter", "wait", "A"},
         3},
        {"a header twice joins both parts",
         "[start]\r\nA\r\n[shutdown]\r\nB\r\n[start]\r\nC\r\n",
         "start",
         {"A", "C"},
         2},
        {"without headers the commands belong to both sections", "A\r\nB\r\n", "shutdown", {"A", "B"}, 2},
        {"other sections end it", "[start]\r\nA\r\n[other]\r\nB\r\n", "start", {"A"}, 1},
        {"commands are kept as written", "[start]\r\n  prog  \r\n\r\n", "start", {"  prog  "}, 1},
        {"lines ended by LF alone", "[start]\nA\n[shutdown]\nB\n", "start", {"A"}, 1},
        {"a list of wait lines counts nothing",
         "Wait 5\r\n[shutdown]\r\nwait 2\r\n",
         "shutdown",
         {"Wait 5", "wait 2"},
         0},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, so a load that kept old entries would show in the
        // next case.
        dir.write("autostart.ini", c.file);
        EXPECT_EQ(AutoStartModule::LoadSection(QString::fromLatin1(c.section)), c.count);
        EXPECT_EQ(commandsOf(AutoStartModule::Entries), c.commands);
    }
}

TEST_F(AutoStartFileTest, AMissingOrUnreadableFileIsEmpty)
{
    // Put in by hand, so that the empty list below proves that even a missing file clears it.
    AutoStartModule::Entries.append(AutoStartData{"left over", "", 0});
    EXPECT_EQ(AutoStartModule::LoadSection("start"), 0);
    EXPECT_TRUE(AutoStartModule::Entries.isEmpty());
    EXPECT_TRUE(log.isEmpty());

    // A socket exists as a file, but nobody (root included) can open it for reading.
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir.file("autostart.ini")));
    EXPECT_EQ(AutoStartModule::LoadSection("start"), 0);
    EXPECT_TRUE(AutoStartModule::Entries.isEmpty());
    // A missing file is normal and logs nothing; one that exists but cannot be read is reported
    // once, with its path.
    EXPECT_EQ(log, QStringList({"Autostart: " + dir.file("autostart.ini") + " kann nicht gelesen werden"}));
}

TEST_F(AutoStartFileTest, EntryCaptionIsTheSecondToken)
{
    // Blanks part the tokens unless quoted, so the unquoted "/opt/my sync/sync" yields
    // "sync/sync". A lone token is its own caption, and a wait line has none.
    const QList<QPair<QString, QString>> cases = {
        {"Wait 5", ""},
        {"wait", ""},
        {"WAIT 2 Sekunden", ""},
        {"notepad", "notepad"},
        {"/opt/sync/sync \"/home/ute/Mein Ordner/a.sync\" -sync -exitok", "/home/ute/Mein Ordner/a.sync"},
        {"\"/opt/mein sync/sync\" \"/home/ute/a.sync\" -sync", "/home/ute/a.sync"},
        {"/opt/my sync/sync \"/home/ute/a.sync\"", "sync/sync"},
        {"prog 'single quoted' x", "single quoted"},
        {"prog \"say \\\"hi\\\"\" x", "say \"hi\""},
        {"prog \"C:\\\\Temp\"", "C:\\Temp"},
        {"prog \"a\"\"b\"", "a"},
        {"copy a b", "a"},
        {"msgbox Hallo Welt", "Hallo"},
    };
    for (const auto& [line, caption] : cases)
        EXPECT_EQ(AutoStartModule::EntryCaption(line), caption) << line.toStdString();
}
