/*
 * Checks how versions of a sync index are named, numbered and recorded, and how the change list
 * beside an old index is written and read. Version lists are built in memory as SyncDatabase
 * records whose DataFile ends in a five-digit number, and the order in which they are added stands
 * for their age. Change lists are tested first as plain text, then through a file transport in a
 * temporary folder, where the steps build on the file that earlier steps left behind.
 */
#include "core/SyncVersionHistory.h"

#include "base/StdModulValues.h"
#include "core/FileDocumentTransport.h"
#include "core/SyncDatabase.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Gives each record a fresh GUID, so that two records with the same DataFile would still differ in
// ID. The tests vary only DataFile.
QString versionRecord(const QString& dataFile)
{
    return QStringLiteral("ID=") + StdModul::NewGuid() + QStringLiteral("|Type=version|Text=v|DataFile=") + dataFile;
}

// Keeps the order of dataFiles, because the last record counts as the newest version. Sorting here
// would change what the tests mean.
SyncDatabase listOf(const QStringList& dataFiles)
{
    SyncDatabase versions;
    for (const QString& dataFile : dataFiles)
        versions.Add(versionRecord(dataFile));
    return versions;
}

TEST(SyncVersionHistoryTest, CompanionNamesAppendToTheIndexLocation)
{
    const QString index = QStringLiteral("/x/sync/index.dat");
    EXPECT_EQ(SyncVersionHistory::VersionListUrl(index), QStringLiteral("/x/sync/index.dat.versions"));
    EXPECT_EQ(SyncVersionHistory::OldIndexUrl(index, QStringLiteral("00003")),
              QStringLiteral("/x/sync/index.dat.00003"));
    // The change list hangs on the numbered old index, not on the live one: first ".00003", then
    // ".changes".
    EXPECT_EQ(SyncVersionHistory::ChangeListUrl(index, QStringLiteral("00003")),
              QStringLiteral("/x/sync/index.dat.00003.changes"));
}

TEST(SyncVersionHistoryTest, IndexNameIsTheLastPartWithoutTheScriptMark)
{
    // The name starts after the last slash or backslash, and a question mark is dropped only when
    // it comes first there: "/?index.dat" gives "index.dat", while "sync.php?index.dat" stays
    // whole.
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        {"/x/sync/index.dat", "index.dat"},
        {"C:\\sync\\index.dat", "index.dat"},
        {"ftp://h/a/b/idx.dat", "idx.dat"},
        {"http://h/sync.php?index.dat", "sync.php?index.dat"},
        {"http://h/?index.dat", "index.dat"},
        {"index.dat", "index.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncVersionHistory::IndexName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

TEST(SyncVersionHistoryTest, NewestNumberComesFromTheLastRecordOnly)
{
    SyncDatabase empty;
    // An empty list counts as number zero at full width, from which NextNumber reaches "00001" for
    // the first version.
    EXPECT_EQ(SyncVersionHistory::NewestNumber(empty), QStringLiteral("00000"));

    // The list is never sorted: the last record decides, whatever the others hold.
    SyncDatabase versions = listOf({QStringLiteral("index.dat.00040"), QStringLiteral("index.dat.00017")});
    EXPECT_EQ(SyncVersionHistory::NewestNumber(versions), QStringLiteral("00017"));
    EXPECT_EQ(SyncVersionHistory::NextNumber(SyncVersionHistory::NewestNumber(versions)), QStringLiteral("00018"));
}

TEST(SyncVersionHistoryTest, NextNumberKeepsTheWidthAndStopsAtTheLimit)
{
    // The result is padded to the width of the input: "00009" becomes "00010", while an empty
    // string has no width to keep and gives a plain "1". An empty result means that there is no
    // next number.
    const struct
    {
        const char* number;
        const char* next;
    } cases[] = {
        {"00000", "00001"},
        {"00009", "00010"},
        {"09999", "10000"},
        {"99998", "99999"},
        {"99999", ""}, // a sixth digit would restart the numbering over older versions
        {"", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncVersionHistory::NextNumber(QString::fromUtf8(c.number)), QString::fromUtf8(c.next)) << c.number;
}

TEST(SyncVersionHistoryTest, TagsNameOldIndexesAndTheNewestTheLiveIndex)
{
    SyncDatabase versions;
    // Numbers start at 1 and agree with the positions in the list, so 3 below is both the third
    // record and index.dat.00003.
    for (int n = 1; n <= 5; ++n)
        versions.Add(versionRecord(QStringLiteral("index.dat.0000%1").arg(n)));
    EXPECT_EQ(SyncVersionHistory::VersionTag(versions, 3), QStringLiteral("index.dat.00003"));
    EXPECT_EQ(SyncVersionHistory::VersionTag(versions, 5), QStringLiteral("index.dat"));

    // Matching ignores case. The call also makes the found record the current one, which is why
    // GetItemValue can read its DataFile without being given a position.
    EXPECT_EQ(SyncVersionHistory::SelectVersion(versions, QStringLiteral("INDEX.DAT.00002")), 2);
    EXPECT_EQ(versions.GetItemValue(QStringLiteral("DataFile")), QStringLiteral("index.dat.00002"));
    // The live index's name and a tag of a version that is gone both address the newest version.
    EXPECT_EQ(SyncVersionHistory::SelectVersion(versions, QStringLiteral("index.dat")), 5);
    EXPECT_EQ(SyncVersionHistory::SelectVersion(versions, QStringLiteral("index.dat.00077")), 5);
    EXPECT_EQ(versions.GetItemValue(QStringLiteral("DataFile")), QStringLiteral("index.dat.00005"));
}

TEST(SyncVersionHistoryTest, NewRecordHasItsFieldsInOrder)
{
    const QString comment = SyncVersionHistory::Summary(12, 3, 2, 1, 6);
    EXPECT_EQ(comment, QStringLiteral("12 gesamt, 3 neu, 2 verändert, 1 gelöscht, 6 unverändert"));
    // The total is read back out of the comment text, so the wording made by Summary and this
    // parsing must change together. Empty text counts as 0.
    EXPECT_EQ(SyncVersionHistory::SummaryTotal(comment), 12);
    EXPECT_EQ(SyncVersionHistory::SummaryTotal(QStringLiteral("")), 0);

    const QString record = SyncVersionHistory::NewVersionRecord(
        QStringLiteral("/x/sync/index.dat"), QStringLiteral("00001"), QStringLiteral("20240301101500"), comment);
    // The GUID is new on each call, so the record is matched by pattern: 36 uppercase hex digits
    // and hyphens in braces. The anchors pin the field order, and DataFile holds the bare index
    // name plus number, without the folder.
    const QRegularExpression form(QStringLiteral(
        R"(^ID=\{[0-9A-F-]{36}\}\|Type=version\|Text=Version 00001\|DataFile=index\.dat\.00001\|DataDate=20240301101500\|DataComment=12 gesamt, 3 neu, 2 verändert, 1 gelöscht, 6 unverändert$)"));
    EXPECT_TRUE(form.match(record).hasMatch()) << record.toStdString();
}

TEST(SyncVersionHistoryTest, ChangeListTextRoundTrip)
{
    const QString a = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
    const QString b = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");
    ChangeList list;
    // Each id is used twice under different words, so the list has to keep repeated ids and their
    // order.
    list.Add(ChangeList::New, a);
    list.Add(ChangeList::Replaced, b);
    list.Add(ChangeList::NewVersion, a);
    list.Add(ChangeList::Del, b);
    const QString text = list.ToText();
    EXPECT_EQ(text,
              QStringLiteral("new ") + a + QStringLiteral("\r\nreplaced ") + b + QStringLiteral("\r\nnewversion ") + a +
                  QStringLiteral("\r\ndel ") + b + QStringLiteral("\r\n"));
    EXPECT_EQ(ChangeList::FromText(text).Lines, list.Lines);
    // Ids filters by the exact word: a also stands under newversion, yet it is returned once.
    EXPECT_EQ(list.Ids(ChangeList::New), QStringList{a});
}

TEST(SyncVersionHistoryTest, ChangeListReading)
{
    // Both "\n" and "\r\n" end a line, blank lines are skipped, and a word without an id is kept
    // with an empty id. A lone "-" is the mark for an empty list and does not become a line.
    const struct
    {
        const char* text;
        QList<ChangeList::Line> lines;
    } cases[] = {
        {"-", {}},
        {"", {}},
        {"new {1}", {{"new", "{1}"}}},
        {"new {1}\ndel {2}\r\n", {{"new", "{1}"}, {"del", "{2}"}}},
        {"\r\nnew {1}\r\n\r\n", {{"new", "{1}"}}},
        // Words stay as written: a reader compares them exactly, so "New" is no "new".
        {"New {1}", {{"New", "{1}"}}},
        {"lonely", {{"lonely", ""}}},
    };
    for (const auto& c : cases) {
        const ChangeList list = ChangeList::FromText(QString::fromUtf8(c.text));
        EXPECT_EQ(list.Lines, c.lines) << c.text;
    }
    EXPECT_TRUE(ChangeList::FromText(QStringLiteral("New {1}")).Ids(ChangeList::New).isEmpty());
}

TEST(SyncVersionHistoryTest, ChangeListsInAnExchangeFolder)
{
    TempDir dir;
    FileDocumentTransport connection;
    const QString index = dir.file(QStringLiteral("index.dat"));
    const QString url = SyncVersionHistory::ChangeListUrl(index, QStringLiteral("00001"));

    // Missing reads as empty, without an error.
    EXPECT_TRUE(ChangeList::Load(connection, url).isEmpty());
    // LastError is what tells a list that does not exist from one that could not be read, since
    // Load returns an empty list in both cases.
    EXPECT_TRUE(connection.LastError.isEmpty());

    // An empty list is stored as "-".
    ChangeList().Save(connection, url);
    EXPECT_EQ(dir.read(QStringLiteral("index.dat.00001.changes")), QByteArray("-"));
    EXPECT_TRUE(ChangeList::Load(connection, url).isEmpty());

    ChangeList list;
    list.Add(ChangeList::New, QStringLiteral("{1}"));
    list.Save(connection, url);
    // Equal lines also show that the second Save replaced the "-" instead of adding to it.
    EXPECT_EQ(ChangeList::Load(connection, url).Lines, list.Lines);

    // The file still holds the entry saved above, so the empty result below comes from the failed
    // read alone.
    connection.failRead = QStringLiteral("Keine Verbindung");
    EXPECT_TRUE(ChangeList::Load(connection, url).isEmpty());
    EXPECT_EQ(connection.LastError, QStringLiteral("Keine Verbindung"));
}

} // namespace
