/*
 * Checks how SyncDatabase loads, searches, edits and saves an index of records, one
 * "key=value|key=value" line each, through a transport that works on index.dat in a temporary
 * folder. Most tests write a stored text, load it, act on the records and then compare a walk, a
 * look-up or the saved document. The selected record is the state that ties the calls together:
 * finds, walks and adds move it, and GetItemValue, SetItemValue and DeleteItem work on it, so the
 * order of calls matters. Whether the selection also carries a position decides what is selected
 * after a delete.
 */
#include "core/SyncDatabase.h"
#include "base/StdFile.h"
#include "base/StdModulText.h"
#include "core/FileDocumentTransport.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kA = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
const QString kB = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");
const QString kC = QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000003}");

// Joins the fields without escaping them, so a caller must pass a text that is already escaped: a
// pipe inside a Text has to arrive as a backslash and a pipe.
QString rec(const QString& id, const QString& text)
{
    return QStringLiteral("ID=") + id + QStringLiteral("|Type=file|Text=") + text;
}

// GoogleTest builds a new fixture for each test, so folder, transport and database start fresh;
// within one test, repeated loads reuse the same database and must replace its former records.
class SyncDatabaseTest : public ::testing::Test
{
protected:
    // Loads a document given as its stored text.
    void load(const QString& stored)
    {
        dir.write(QStringLiteral("index.dat"), TextFile::encode(stored));
        db.Load(connection, location(), QString());
    }
    QString location() const { return dir.file(QStringLiteral("index.dat")); }
    QString stored() const { return TextFile::decode(dir.read(QStringLiteral("index.dat"))); }
    // The stored records without the two completeness marks around them (which are checked here).
    QString storedRecords() const
    {
        // The document ends in CRLF, so the split leaves one empty string at the end. Taking it
        // off also proves that the last line was written whole.
        QStringList lines = stored().split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString());
        EXPECT_GE(lines.size(), 2);
        // ASSERT macros cannot be used in a function that returns a value, and EXPECT goes on
        // after a failure. This return keeps takeFirst and takeLast from running on too short a
        // list.
        if (lines.size() < 2)
            return QString();
        const QString begin = lines.takeFirst();
        const QString end = lines.takeLast();
        EXPECT_TRUE(begin.contains(QStringLiteral("|Type=indexbegin|Text="))) << begin.toStdString();
        EXPECT_TRUE(end.contains(QStringLiteral("|Type=indexend|Text="))) << end.toStdString();
        // The marks name each other: the Text of the begin line is the ID of the end line. That
        // pairing is what tells an end mark of this save from a stale one.
        EXPECT_EQ(StdModul::GetPropertyValue(begin, QStringLiteral("Text")),
                  StdModul::GetPropertyValue(end, QStringLiteral("ID")));
        // The join puts CRLF only between records, so the last one gets its own back. Without
        // records the result is empty rather than a lone CRLF.
        return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
    QStringList ids()
    {
        QStringList result;
        // EnumInit stands before the first record, so EnumNext has to succeed before a value is
        // read. The walk moves the selection, so a test that needs a selected record must select
        // it again after calling ids.
        db.EnumInit();
        while (db.EnumNext())
            result << db.EnumValue(QStringLiteral("ID"));
        return result;
    }
    // Five records with the IDs 1 to 5 and the Texts t1 to t5.
    void loadFive()
    {
        QString text;
        for (int i = 1; i <= 5; ++i)
            text += rec(QString::number(i), QStringLiteral("t") + QString::number(i)) + QStringLiteral("\r\n");
        load(text);
    }

    TempDir dir;
    FileDocumentTransport connection;
    SyncDatabase db;
};

TEST_F(SyncDatabaseTest, LoadSplitsLinesAtLfAndCrLfAndSkipsEmptyLines)
{
    // The input mixes the line ends: a CRLF followed by an empty line, then a bare LF after the
    // second and third records. Three records must come out, with no empty one between them.
    load(rec(kA, QStringLiteral("a")) + QStringLiteral("\r\n\r\n") + rec(kB, QStringLiteral("b")) +
         QStringLiteral("\n") + rec(kC, QStringLiteral("c\\|d")) + QStringLiteral("\n"));
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(db.Count(), 3);
    EXPECT_EQ(ids(), (QStringList{kA, kB, kC}));
    EXPECT_EQ(db.LoadedUrl, location());
    EXPECT_FALSE(db.IsDirty);
    // The look-up takes the plain text, here C|D, while the record holds it escaped and in lower
    // case. It returns the record's line as stored, escapes included.
    EXPECT_EQ(db.FindItemText(QStringLiteral("C|D")), rec(kC, QStringLiteral("c\\|d")));
}

TEST_F(SyncDatabaseTest, LoadingADashGivesNoRecordsAndAnEmptyLocalCopy)
{
    dir.write(QStringLiteral("index.dat"), "-");
    // The copy lies in a folder this test does not create itself. Its size of 0 shows that the
    // dash is read as "no records" and is not copied as content.
    const QString copy = dir.file(QStringLiteral("sub/x1.dat"));
    db.Load(connection, location(), copy);
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(connection.LastError, QString());
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(QFileInfo(copy).size(), 0);
}

TEST_F(SyncDatabaseTest, LocalCopyHoldsTheTextExactlyAsLoaded)
{
    // The LF line ends, the empty line and the missing final line end would all change if the copy
    // were rebuilt from the parsed records, so an exact match proves it is the loaded text itself.
    // Only the copy is checked here, not the records.
    const QString text = rec(kA, QStringLiteral("a")) + QStringLiteral("\n\n") + rec(kB, QStringLiteral("b"));
    dir.write(QStringLiteral("index.dat"), TextFile::encode(text));
    const QString copy = dir.file(QStringLiteral("x1.dat"));
    db.Load(connection, location(), copy);
    EXPECT_EQ(TextFile::decode(dir.read(QStringLiteral("x1.dat"))), text);
}

TEST_F(SyncDatabaseTest, DamagedDocumentsAreErrorsNamingTheFileNeverItsBytes)
{
    const QString a = rec(kA, QStringLiteral("a"));
    const QString b = rec(kB, QStringLiteral("b"));
    // A matching pair: begin carries ID {B1} and Text {E1}, end carries them the other way round.
    // The cases below break the pair by changing one side, such as {B2} in the end line.
    const QString begin = QStringLiteral("ID={B1}|Type=indexbegin|Text={E1}\r\n");
    const QString end = QStringLiteral("ID={E1}|Type=indexend|Text={B1}\r\n");
    // The sum covers the record's line with its CRLF, as UTF-8 bytes, and is written as eight hex
    // digits with leading zeros.
    const QString sumOfA =
        QStringLiteral("%1").arg(StdFile::Crc32((a + QStringLiteral("\r\n")).toUtf8()), 8, 16, QLatin1Char('0'));
    // Repeatable noise: the remainder runs from 0 to 250 and the added 1 keeps NUL out, which has
    // a case of its own. Because 251 is a prime that does not divide 7919, the first 251 bytes
    // take each value from 1 to 251 once, LF and CR among them.
    QByteArray random(300, 0);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251 + 1);
    struct Case
    {
        QString text;
        int count; // -1: damaged
        // The expected LoadedComplete, compared only for documents that load. It is true when a
        // matching pair of marks was found, and false for a bare list of records or one with an
        // end mark alone.
        bool complete;
    };
    // Marks decide what a missing tail means: the record line alone loads as one record, but the
    // same line after a begin mark is damaged, since its end mark never came. The sum counts only
    // while the end mark is the last line: with b between the marks and the sum of a, the document
    // is damaged, yet with a further record behind the mark it loads with two. The chopped(2)
    // calls take off the CRLF so that the Sum field can be added to the same line.
    const Case cases[] = {
        {QStringLiteral("-"), 0, false},
        {a + QStringLiteral("\r\n"), 1, false}, // an older writer's index
        // a record whose ID does not read is no record: its file would look deleted
        {QStringLiteral("1234567ID=x|Text=y\r\n"), -1, false},
        {begin + a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n") + end, 2, true},
        // an older writer kept the marks and added its record behind them
        {begin + a + QStringLiteral("\r\n") + end + b + QStringLiteral("\r\n"), 2, true},
        {a + QStringLiteral("\r\n") + end + b + QStringLiteral("\r\n"), 2, false}, // stale mark only
        {QString(), -1, false},                                                    // empty
        {a + QStringLiteral("\r\n") + b.left(20), -1, false},                      // cut inside a line
        {begin + a + QStringLiteral("\r\n"), -1, false},                           // cut at a line end
        {QStringLiteral("<html><body>Error 500</body></html>\r\n"), -1, false},
        {QStringLiteral("12345678ID=x|Text=y\r\n"), -1, false},
        {QStringLiteral("id=abcdefghijk\r\n"), -1, false},
        {QString::fromLatin1(random) + QStringLiteral("\n"), -1, false},
        // the sum of the records between the marks (CRC-32 of a's line and of nothing)
        {begin + a + QStringLiteral("\r\n") + end.chopped(2) + QStringLiteral("|Sum=") + sumOfA +
             QStringLiteral("\r\n"),
         1,
         true},
        {begin + end.chopped(2) + QStringLiteral("|Sum=00000000\r\n"), 0, true},
        {begin + b + QStringLiteral("\r\n") + end.chopped(2) + QStringLiteral("|Sum=") + sumOfA +
             QStringLiteral("\r\n"),
         -1,
         false},
        // an older writer saved after the mark: its sum says nothing of the records any more
        {begin + b + QStringLiteral("\r\n") + end.chopped(2) + QStringLiteral("|Sum=") + sumOfA +
             QStringLiteral("\r\n") + a + QStringLiteral("\r\n"),
         2,
         true},
        // every line reads as a record, whoever wrote the index: with its ID first, keys of letters and digits
        // (none twice), and the fields of a fixed form in it
        {a + QStringLiteral("\r\n") + b +
             QStringLiteral("\\|c\\\\d\\n\\013|DataDate=04.03.2024 09:00:00|DataSize=12|DataCRC=-123|"
                            "DataAttributes=AR|Uploads=3|Keywords=x=y|DataSyncID={S}\r\n"),
         2,
         false},
        {a + QStringLiteral("\r\nDataDate=04.03.2024 09:00:00|DataSize=12\r\n"), -1, false},
        {a + QStringLiteral("\r\nID=|Type=file|Text=b\r\n"), -1, false},
        {a + QStringLiteral("\r\nIE={B}|Type=file|Text=b\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B;|Type=file|Text=b\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=f&le|Text=b\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|xt\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|Da\taSize=1\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|DataSize=1q\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|DataDate=p4.03.2024\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|DataCRC=12-3\r\n"), -1, false},
        {a + QStringLiteral("\r\nID={B}|Type=file|Text=b|Uploads=1\x0bID={C}|Type=file|Text=c\r\n"), -1, false},
        // the end line: naming its first line, holding only its own fields, whole
        {begin + a + QStringLiteral("\r\nID={E1}|Type=indexend|Text={B2}\r\n"), -1, false},
        {begin + a + QStringLiteral("\r\nID={E1}|Type=indexend|Text={B1}|Sun=00000000\r\n"), -1, false},
        {begin + a + QStringLiteral("\r\nID={E1}|Type=indexend|Te\nxt={B1}\r\n"), -1, false},
        {begin + a + QStringLiteral("\r\nID={E1}|Type=indexend|Text={B1}|\nSum=") + sumOfA + QStringLiteral("\r\n"),
         -1,
         false},
        {a + QStringLiteral("\r\n") + QString(QChar(0)) + QStringLiteral("\r\n") + b + QStringLiteral("\r\n"),
         -1,
         false}, // a NUL line in an older writer's index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        // The same database takes all the cases in turn, so a damaged document that follows a good
        // one also has to clear the count and the URL left from before.
        load(c.text);
        if (c.count < 0) {
            EXPECT_EQ(db.Count(), 0);
            EXPECT_TRUE(connection.LastError.startsWith(QStringLiteral("index.dat: Index beschädigt")))
                << connection.LastError.toStdString();
            // The fixed start of the message takes 27 characters, so the limit leaves room for a
            // short reason but not for a quoted line.
            EXPECT_LE(connection.LastError.size(), 50) << "the document's bytes are never quoted";
            EXPECT_EQ(db.LoadedUrl, QString());
        } else {
            EXPECT_EQ(connection.LastError, QString());
            EXPECT_EQ(db.Count(), c.count);
            EXPECT_EQ(db.LoadedComplete, c.complete);
            EXPECT_EQ(db.LoadedUrl, location());
            // The marks are taken out while loading. If they stayed in the list, walks and counts
            // would treat them as records.
            EXPECT_TRUE(db.FindItem(QStringLiteral("Type"), QStringLiteral("indexbegin")).isEmpty());
            EXPECT_TRUE(db.FindItem(QStringLiteral("Type"), QStringLiteral("indexend")).isEmpty());
        }
        // Damaged and missing are separate states: a document that exists but cannot be read must
        // not pass for one that was never written.
        EXPECT_FALSE(db.LoadedMissing);
    }
    // A missing document is no error, so LastError stays empty just as after a good load. Only
    // LoadedMissing tells the two apart.
    QFile::remove(location());
    db.Load(connection, location(), QString());
    EXPECT_TRUE(db.LoadedMissing);
    EXPECT_EQ(connection.LastError, QString());
}

TEST_F(SyncDatabaseTest, ASavedDocumentCutShortAnywhereIsNeverTakenForAnIndex)
{
    loadFive();
    db.Save(connection, location(), false, QString());
    const QString whole = stored();
    // The cuts run from nothing at all to everything but the final LF. A cut right after a
    // record's CRLF is the hard one: the remaining lines are all well formed, and only the absent
    // end mark gives it away.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        load(whole.left(cut));
        ASSERT_FALSE(connection.LastError.isEmpty()) << cut;
        ASSERT_EQ(db.Count(), 0) << cut;
    }
    load(whole);
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3", "4", "5"}));
}

// A disk that went wrong inside a whole document: any byte zeroed, any bit turned, a page of zeros. The document
// is damaged, or it reads as it was saved (a turn that left every record as it was, such as one in a mark's
// field name); never fewer or other records.
TEST_F(SyncDatabaseTest, ASavedDocumentWithAByteGoneWrongIsDamagedOrReadsAsSaved)
{
    loadFive();
    // The backslash escapes the pipe, so "DataDate=20240304090000UTC" is still part of the Text
    // here. Should that one byte change, the rest would split off as a field of its own, which the
    // load has to notice. The umlauts add characters of more than one byte.
    db.Add(QStringLiteral("ID=6|Type=file|Text=grüße/ünd \\|DataDate=20240304090000UTC|DataSize=12"));
    db.Save(connection, location(), false, QString());
    // The raw bytes, not the decoded text, because the loops below change single bytes, also
    // inside a character of several bytes.
    const QByteArray whole = dir.read(QStringLiteral("index.dat"));
    const auto records = [this] {
        QStringList all;
        db.EnumInit();
        while (db.EnumNext())
            all << db.EnumItem();
        return all;
    };
    // The comparison starts from a reload of the intact file, so that later loads are measured
    // against what a load gives and not against the records as they were added.
    db.Load(connection, location(), QString());
    ASSERT_EQ(connection.LastError, QString());
    const QStringList saved = records();
    ASSERT_EQ(saved.size(), 6);
    // Writes the changed bytes, loads them and accepts two outcomes: an error with the fixed
    // start, or exactly the saved records. Returns true when the load reported damage, so that a
    // caller can insist on it.
    const auto check = [&](const QByteArray& bytes, const std::string& what) {
        dir.write(QStringLiteral("index.dat"), bytes);
        db.Load(connection, location(), QString());
        if (connection.LastError.isEmpty())
            EXPECT_TRUE(records() == saved) << what << ": " << records().join(u'\n').toStdString();
        else
            EXPECT_TRUE(connection.LastError.startsWith(QStringLiteral("index.dat: Index beschädigt"))) << what;
        return !connection.LastError.isEmpty();
    };
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray zeroed = whole;
        zeroed[at] = '\0';
        // A zeroed byte must be reported wherever it falls.
        EXPECT_TRUE(check(zeroed, "zeroed at " + std::to_string(at)));
        QByteArray turned = whole;
        // Flipping this bit turns one printable character into another, such as "e" into "a" or
        // "0" into "4", so the line may still look well formed. The result of check is not used
        // here, because reading as saved is also allowed.
        turned[at] = char(turned[at] ^ 0x04);
        check(turned, "bit turned at " + std::to_string(at));
    }
    QByteArray page = whole;
    // The zeros replace the middle third with the same number of bytes, so the document keeps its
    // length and its intact start and end.
    page.replace(whole.size() / 3, whole.size() / 3, QByteArray(whole.size() / 3, '\0'));
    EXPECT_TRUE(check(page, "a third zeroed"));
}

TEST_F(SyncDatabaseTest, FailedReadLeavesTheDatabaseEmptyAndTheErrorWithTheConnection)
{
    // Records and a set IsDirty are in place first, so the checks can tell what a failed read
    // clears (records and URL) from what it leaves alone (IsDirty). The transport's own message
    // has to survive unchanged.
    loadFive();
    db.IsDirty = true;
    connection.failRead = QStringLiteral("HTTP-Fehler 500: x");
    db.Load(connection, location(), dir.file(QStringLiteral("copy.dat")));
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.LoadedUrl, QString());
    EXPECT_TRUE(db.IsDirty);
    EXPECT_EQ(connection.LastError, QStringLiteral("HTTP-Fehler 500: x"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("copy.dat"))));
}

TEST_F(SyncDatabaseTest, SaveWritesEachRecordWithCrLfAndReturnsTheLength)
{
    db.Add(QStringLiteral("ID=1234567"));           // 10 characters
    db.Add(QStringLiteral("ID=12345678901234567")); // 20 characters
    db.IsDirty = true;
    const QString copy = dir.file(QStringLiteral("deep/x2.dat"));
    // The result counts the whole document, marks included, so it is larger than the two records
    // with their line ends. The third argument reaches the transport as lastNohttp. A successful
    // save also clears IsDirty.
    const qint32 length = db.Save(connection, location(), true, copy);
    EXPECT_EQ(storedRecords(), QStringLiteral("ID=1234567\r\nID=12345678901234567\r\n"));
    EXPECT_EQ(length, stored().size());
    EXPECT_EQ(TextFile::decode(dir.read(QStringLiteral("deep/x2.dat"))), stored());
    EXPECT_TRUE(connection.lastNohttp);
    EXPECT_FALSE(db.IsDirty);
}

TEST_F(SyncDatabaseTest, RecordsBeyondAsciiAreFoundAndSavedAsTheyWere)
{
    // The texts mix characters of one to four UTF-8 bytes, and the emoji takes two UTF-16 units in
    // a QString. A look-up or a length that mixed up bytes and characters would go wrong here.
    const QString records = rec(kA, QStringLiteral("$Büro Grüße € 1.txt")) + QStringLiteral("\r\n") +
                            rec(kB, QStringLiteral("😀 Ωμέγα 日本")) + QStringLiteral("|DataSize=5\r\n");
    load(records);
    ASSERT_EQ(db.Count(), 2);
    // Case is ignored beyond ASCII too, as with ü and Ü. The ß stays as it is in the search text;
    // it has no single capital that ordinary upper-casing would give.
    EXPECT_EQ(db.FindItemText(QStringLiteral("$BÜRO GRÜßE € 1.TXT")), rec(kA, QStringLiteral("$Büro Grüße € 1.txt")));
    EXPECT_EQ(db.FindItemText(QStringLiteral("😀 ΩΜΈΓΑ 日本")),
              rec(kB, QStringLiteral("😀 Ωμέγα 日本")) + QStringLiteral("|DataSize=5"));
    EXPECT_EQ(db.GetItemValue(QStringLiteral("Text")), QStringLiteral("😀 Ωμέγα 日本"));
    // This changes kB's record, because the look-up above selected it last. The Text is read again
    // afterwards to show that replacing a later field leaves the earlier one whole.
    db.SetItemValue(QStringLiteral("DataSize"), QStringLiteral("6"));
    EXPECT_EQ(db.GetItemValue(QStringLiteral("Text")), QStringLiteral("😀 Ωμέγα 日本"));
    const qint32 length = db.Save(connection, location(), false, QString());
    EXPECT_EQ(storedRecords(), QString(records).replace(QStringLiteral("DataSize=5"), QStringLiteral("DataSize=6")));
    EXPECT_EQ(length, stored().size());
}

TEST_F(SyncDatabaseTest, SavingNoRecordsStoresTheMarksAlone)
{
    // An empty document counts as damaged when loaded, so saving no records must still write
    // something. The pair of marks makes an index without records readable, as the reload shows.
    EXPECT_GT(db.Save(connection, location(), false, QString()), 0);
    EXPECT_EQ(storedRecords(), QString());
    db.Load(connection, location(), QString());
    EXPECT_EQ(db.Count(), 0);
}

TEST_F(SyncDatabaseTest, NewRecordThroughNewIdIsAppendedAndFindable)
{
    loadFive();
    // NewID leaves the new record selected, so the calls below fill it in without a find.
    const QString id = db.NewID();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")).match(id).hasMatch());
    db.SetItemValue(QStringLiteral("ID"), id);
    db.SetItemValue(QStringLiteral("Type"), QStringLiteral("file"));
    db.SetItemValue(QStringLiteral("Text"), QStringLiteral("$Daten\\x.txt"));
    EXPECT_TRUE(db.IsDirty);
    EXPECT_EQ(db.Count(), 6);
    // SetItemValue escapes what it is given: the single backslash in the Text is stored as two.
    // FindItemText then takes the plain form again, and both look-ups ignore case.
    const QString expected = QStringLiteral("ID=") + id + QStringLiteral("|Type=file|Text=$Daten\\\\x.txt");
    db.SelectItem(6);
    EXPECT_EQ(db.EnumItem(), expected);
    EXPECT_EQ(db.FindItemID(id.toLower()), expected);
    EXPECT_EQ(db.FindItemText(QStringLiteral("$DATEN\\X.TXT")), expected);
}

TEST_F(SyncDatabaseTest, EmptyValueRemovesTheField)
{
    load(QStringLiteral("ID=1|Type=file|DataCRC=77|Text=x\r\n"));
    db.FindItemID(QStringLiteral("1"));
    // The field sits in the middle of the line, so its separator has to go with it: the result has
    // one pipe between Type and Text, and no empty "DataCRC=" is left.
    db.SetItemValue(QStringLiteral("DataCRC"), QString());
    EXPECT_EQ(db.EnumItem(), QStringLiteral("ID=1|Type=file|Text=x"));
}

TEST_F(SyncDatabaseTest, ChangingTheIdKeepsThePlaceAndMovesTheLookUp)
{
    loadFive();
    db.FindItemID(QStringLiteral("3"));
    db.SetItemValue(QStringLiteral("ID"), kA);
    EXPECT_EQ(ids(), (QStringList{"1", "2", kA, "4", "5"}));
    EXPECT_EQ(db.FindItemID(QStringLiteral("3")), QString());
    // The failed look-up for the old ID has cleared the selection, so this find is not only a
    // check: it selects the record that DeleteItem then removes.
    EXPECT_EQ(db.FindItemID(kA), rec(kA, QStringLiteral("t3")));
    // The record stays deletable by its new ID.
    db.DeleteItem();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "4", "5"}));
}

TEST_F(SyncDatabaseTest, ChangingTheIdOfARecordJustCreatedMovesTheLookUpToo)
{
    db.NewID();
    db.SetItemValue(QStringLiteral("ID"), kA);
    // The second change comes while the record is still selected from NewID. The look-up must drop
    // kA as well, or the one record would be found under two IDs.
    db.SetItemValue(QStringLiteral("ID"), kB);
    EXPECT_EQ(db.FindItemID(kA), QString());
    EXPECT_EQ(db.FindItemID(kB), QStringLiteral("ID=") + kB);
    EXPECT_EQ(db.Count(), 1);
}

TEST_F(SyncDatabaseTest, AnIdHeldByAnotherRecordLosesNoRecord)
{
    loadFive();
    db.FindItemID(QStringLiteral("2"));
    // The look-up can hold one record per ID, and the fourth record keeps its entry. The changed
    // one must still be counted and saved, hence five line ends in the stored records.
    db.SetItemValue(QStringLiteral("ID"), QStringLiteral("4"));
    EXPECT_EQ(db.Count(), 5);
    EXPECT_EQ(db.FindItemID(QStringLiteral("4")), rec(QStringLiteral("4"), QStringLiteral("t4")));
    db.Save(connection, location(), false, QString());
    EXPECT_EQ(storedRecords().count(QStringLiteral("\r\n")), 5);
}

TEST_F(SyncDatabaseTest, DeleteAtAPositionSelectsTheNextRecord)
{
    loadFive();
    db.SelectItem(3);
    db.DeleteItem();
    EXPECT_TRUE(db.IsDirty);
    EXPECT_EQ(db.Count(), 4);
    // After a delete by position the next record moves into the freed place and is selected.
    // EnumNext therefore goes on to 5; a loop that deletes and then steps on would pass over 4.
    EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), QStringLiteral("4"));
    EXPECT_TRUE(db.EnumNext());
    EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), QStringLiteral("5"));
    EXPECT_TRUE(db.EnumEOF());

    // A find by ID selects the record without a position, so the delete has no next record to
    // offer and leaves the selection null.
    db.FindItemID(QStringLiteral("1"));
    db.DeleteItem();
    EXPECT_EQ(db.SelectItm, nullptr);
    EXPECT_EQ(ids(), (QStringList{"2", "4", "5"}));
    EXPECT_EQ(db.FindItemID(QStringLiteral("1")), QString());
}

TEST_F(SyncDatabaseTest, DeletingBackwardsFromTheEndRemovesEverything)
{
    loadFive();
    // Going down keeps the remaining positions valid. Going up, deleting position 1 would move
    // record 2 to position 1, and the next step to position 2 would skip it.
    for (qint32 i = db.Count(); i >= 1; --i) {
        db.SelectItem(i);
        db.DeleteItem();
    }
    EXPECT_EQ(db.Count(), 0);
    for (const char* id : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(db.FindItemID(QString::fromLatin1(id)), QString());
}

// Records deleted and renamed by ID in every order leave the others in their order and places.
TEST_F(SyncDatabaseTest, DeletingAndRenamingByIdInAnyOrderKeepsTheRest)
{
    constexpr int kRecords = 60;
    QString text;
    for (int i = 0; i < kRecords; ++i)
        text += rec(QString::number(i), QStringLiteral("t") + QString::number(i)) + QStringLiteral("\r\n");
    QList<int> forward;
    // Every third ID gives 20 of the 60 records, taken from the front and then from the back. The
    // scattered list adds both ends and close neighbours, such as 30, 31 and 29, in mixed order.
    for (int i = 0; i < kRecords; i += 3)
        forward << i;
    QList<int> backward(forward.rbegin(), forward.rend());
    const QList<int> scattered{59, 0, 30, 31, 2, 58, 29, 1, 45, 44, 46, 15};
    for (const QList<int>& order : {forward, backward, scattered}) {
        load(text);
        QStringList expected;
        for (int i = 0; i < kRecords; ++i)
            expected << QString::number(i);
        for (qsizetype k = 0; k < order.size(); ++k) {
            const QString id = QString::number(order.at(k));
            ASSERT_FALSE(db.FindItemID(id).isEmpty()) << id.toStdString();
            // Deletes and renames alternate, so places shift between the renames: in the forward
            // order 0 is deleted, 3 becomes r3, 6 is deleted, 9 becomes r9. A rename keeps its
            // place in the expected list.
            if (k % 2 == 0) {
                db.DeleteItem();
                expected.removeOne(id);
            } else {
                db.SetItemValue(QStringLiteral("ID"), QStringLiteral("r") + id);
                expected.replace(expected.indexOf(id), QStringLiteral("r") + id);
            }
        }
        EXPECT_EQ(ids(), expected);
        // The odd steps were the renamed ones. Deleting them by their new ID leaves 60 less the
        // length of the order: 40 for the first two lists and 48 for the scattered one.
        for (qsizetype k = 1; k < order.size(); k += 2) {
            db.FindItemID(QStringLiteral("r") + QString::number(order.at(k)));
            db.DeleteItem();
        }
        EXPECT_EQ(db.Count(), kRecords - order.size());
    }
}

// Deletes by ID mixed with everything that counts places: appends, renames, deletes by place, walks, finds by
// any field and saves, each checked against a plain list of the IDs.
TEST_F(SyncDatabaseTest, DeletesByIdMixedWithStepsByPlaceKeepTheOrder)
{
    constexpr int kRecords = 40;
    QString text;
    QStringList expected;
    for (int i = 0; i < kRecords; ++i) {
        text += rec(QString::number(i), QStringLiteral("t") + QString::number(i)) + QStringLiteral("\r\n");
        expected << QString::number(i);
    }
    load(text);
    quint32 seed = 7;
    // A small generator with a fixed start, so a failing step comes back on each run. The unsigned
    // product wraps by definition. The lowest eight bits are dropped because in such a generator
    // they repeat after few steps. The bound must not be 0, as it is used as a divisor.
    const auto next = [&seed](qsizetype bound) {
        seed = seed * 1103515245u + 12345u;
        return qsizetype((seed >> 8) % quint32(bound));
    };
    int added = 0;
    // Six of the eight choices remove a record and one adds one, so the list shrinks as the steps
    // go on. The check for an empty list ends the loop before next is called with a bound of 0.
    for (int step = 0; step < 400 && !expected.isEmpty(); ++step) {
        const QString id = expected.at(next(expected.size()));
        switch (next(8)) {
        case 0:
        case 1:
        case 2: // by ID, as a run deletes
            ASSERT_FALSE(db.SelectItemID(id) == nullptr) << id.toStdString();
            db.DeleteItem();
            EXPECT_EQ(db.SelectItm, nullptr);
            expected.removeOne(id);
            break;
        case 3: { // by place, as the deletes of a whole folder walk down from Count
            const auto position = qint32(next(expected.size()) + 1);
            db.SelectItem(position);
            ASSERT_EQ(db.GetItemValue(QStringLiteral("ID")), expected.at(position - 1));
            db.DeleteItem();
            expected.removeAt(position - 1);
            // The record that moved up into the place is now selected. When the last one was
            // deleted nothing follows, and the value reads as empty.
            EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")),
                      position <= expected.size() ? expected.at(position - 1) : QString());
            break;
        }
        case 4: { // a new record goes to the end
            const QString fresh = QStringLiteral("n") + QString::number(++added);
            db.NewID();
            db.SetItemValue(QStringLiteral("ID"), fresh);
            db.SetItemValue(QStringLiteral("Text"), fresh);
            expected << fresh;
            break;
        }
        case 5: { // another ID keeps the place, which the record then has as its position
            db.FindItemID(id);
            const QString renamed = id + QStringLiteral("r");
            db.SetItemValue(QStringLiteral("ID"), renamed);
            // The place is looked up before the removal, since afterwards it is the index of the
            // record that followed. Unlike a plain delete by ID, this one selects that follower,
            // because the change of ID gave the record its position.
            const qsizetype place = expected.indexOf(id);
            expected.removeAt(place);
            db.DeleteItem();
            EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), place < expected.size() ? expected.at(place) : QString());
            break;
        }
        case 6: { // found by another field, with its position
            // Added records have their ID as Text, loaded ones a "t" before it. That holds because
            // a renamed record is deleted within the same step, so an ID with the added "r" never
            // stays in the expected list.
            const QString name = id.startsWith(u'n') ? id : QStringLiteral("t") + id;
            ASSERT_FALSE(db.FindItem(QStringLiteral("Text"), name.toUpper()).isEmpty()) << id.toStdString();
            const qsizetype place = expected.indexOf(id);
            expected.removeAt(place);
            db.DeleteItem();
            EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), place < expected.size() ? expected.at(place) : QString());
            break;
        }
        default:
            ASSERT_EQ(ids(), expected) << "step " << step;
            break;
        }
        ASSERT_EQ(db.Count(), expected.size()) << "step " << step;
    }
    EXPECT_EQ(ids(), expected);
    db.Save(connection, location(), false, QString());
    QStringList saved;
    // Each record ends in CRLF, so the split leaves an empty part behind the last one, which has
    // no ID to compare.
    for (const QString& line : storedRecords().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        saved << StdModul::GetPropertyValue(line, QStringLiteral("ID"));
    EXPECT_EQ(saved, expected);
}

TEST_F(SyncDatabaseTest, DeleteWithNothingSelectedChangesNothing)
{
    loadFive();
    // A failed find clears the selection that an earlier call may have left. DeleteItem then has
    // no record to work on, and IsDirty must stay unset because nothing changed.
    db.FindItemID(QStringLiteral("missing"));
    db.DeleteItem();
    EXPECT_EQ(db.Count(), 5);
    EXPECT_FALSE(db.IsDirty);
}

TEST_F(SyncDatabaseTest, TextLookUpKeepsEveryTextSinceTheLoad)
{
    loadFive();
    db.FindItemID(QStringLiteral("2"));
    db.SetItemValue(QStringLiteral("Text"), QStringLiteral("renamed"));
    // The old text still leads to the record, but what comes back is its present content. A new
    // Text adds an entry to the look-up and does not replace the former one.
    EXPECT_EQ(db.FindItemText(QStringLiteral("t2")), rec(QStringLiteral("2"), QStringLiteral("renamed")));
    EXPECT_EQ(db.FindItemText(QStringLiteral("RENAMED")), rec(QStringLiteral("2"), QStringLiteral("renamed")));
    db.DeleteItem();
    EXPECT_EQ(db.Count(), 4);
    // The record has left the list, as the count of 4 shows, yet its text still finds it. A result
    // from FindItemText is therefore no proof that the record is still listed.
    EXPECT_NE(db.FindItemText(QStringLiteral("renamed")), QString());
    // A text that another record registered first stays with that one.
    db.FindItemID(QStringLiteral("5"));
    db.SetItemValue(QStringLiteral("Text"), QStringLiteral("t1"));
    EXPECT_EQ(db.FindItemText(QStringLiteral("t1")), rec(QStringLiteral("1"), QStringLiteral("t1")));
    // The changes were never saved, so the file still holds the five records. Loading it builds
    // the look-up anew and drops the texts collected since the last load.
    db.Load(connection, location(), QString());
    EXPECT_EQ(db.FindItemText(QStringLiteral("renamed")), QString());
}

// Which record a Text finds: the first registered under it, whatever happened to the records since the load.
TEST_F(SyncDatabaseTest, TextFindsTheFirstRecordRegisteredUnderIt)
{
    struct Case
    {
        const char* name;
        QString stored;
        // Runs between the load and the look-up, on the fixture's database. The expected line
        // shows the record as it stands after these steps.
        std::function<void(SyncDatabase&)> steps;
        QString text;
        QString found;
    };
    const QString crlf = QStringLiteral("\r\n");
    // The first registration wins, and the load registers in the order of the lines. In the rename
    // case record 1 goes from a to z and record 2 from b to a; looking up "a" still gives record
    // 1, now reading z. A deleted record is found as well, so its line has to stay readable until
    // the next load.
    const Case cases[] = {
        {"same text in two cases",
         rec("1", "a") + crlf + rec("2", "A") + crlf,
         [](SyncDatabase&) {},
         "A",
         rec("1", "a")},
        {"deleted by ID",
         rec("1", "a") + crlf + rec("2", "b") + crlf,
         [](SyncDatabase& db) {
             db.FindItemID("1");
             db.DeleteItem();
         },
         "a",
         rec("1", "a")},
        {"deleted by place",
         rec("1", "a") + crlf + rec("2", "b") + crlf,
         [](SyncDatabase& db) {
             db.SelectItem(2);
             db.DeleteItem();
         },
         "B",
         rec("2", "b")},
        {"a record without Text takes one a later record holds",
         QStringLiteral("ID=1|Type=file\r\n") + rec("2", "x") + crlf,
         [](SyncDatabase& db) {
             db.FindItemID("1");
             db.SetItemValue("Text", "X");
         },
         "x",
         rec("2", "x")},
        {"a Text changed in case only",
         rec("1", "a") + crlf + rec("2", "b") + crlf,
         [](SyncDatabase& db) {
             db.FindItemID("1");
             db.SetItemValue("Text", "A");
         },
         "a",
         rec("1", "A")},
        {"a renamed record keeps its old Text",
         rec("1", "a") + crlf + rec("2", "b") + crlf,
         [](SyncDatabase& db) {
             db.FindItemID("1");
             db.SetItemValue("Text", "z");
             db.FindItemID("2");
             db.SetItemValue("Text", "a");
         },
         "a",
         rec("1", "z")},
        {"a record kept aside for its ID comes in the order of the lines",
         rec("1", "a") + crlf + rec("1", "b") + crlf + rec("2", "b") + crlf,
         [](SyncDatabase&) {},
         "b",
         rec("1", "b")},
        {"a record added under an ID the list holds",
         rec("1", "a") + crlf,
         [](SyncDatabase& db) {
             db.Add(rec("1", "c"));
             db.Add(rec("3", "c"));
         },
         "c",
         rec("1", "c")},
        {"sorted after the load",
         rec("2", "b") + crlf + rec("1", "B") + crlf,
         [](SyncDatabase& db) { db.Sort("ID"); },
         "b",
         rec("2", "b")},
    };
    for (const Case& c : cases) {
        load(c.stored);
        c.steps(db);
        EXPECT_EQ(db.FindItemText(c.text), c.found) << c.name;
    }
}

TEST_F(SyncDatabaseTest, FindItemComparesAnyFieldIgnoringCase)
{
    load(QStringLiteral("ID=1|Type=parameter|Text=flags\r\nID=2|Type=keytest|Text=0011AABB\r\nID=3|Type=file\r\n"));
    // FindItem goes through the records in order, compares the chosen field without regard to case
    // and selects the match, which is why GetItemValue can read the same record next. Without a
    // match the selection becomes null.
    EXPECT_EQ(db.FindItem(QStringLiteral("Type"), QStringLiteral("KEYTEST")),
              QStringLiteral("ID=2|Type=keytest|Text=0011AABB"));
    EXPECT_EQ(db.GetItemValue(QStringLiteral("Text")), QStringLiteral("0011AABB"));
    // An empty value finds the first record without the field; its position makes it deletable.
    EXPECT_EQ(db.FindItem(QStringLiteral("Text"), QString()), QStringLiteral("ID=3|Type=file"));
    db.DeleteItem();
    EXPECT_EQ(db.Count(), 2);
    EXPECT_EQ(db.FindItem(QStringLiteral("Type"), QStringLiteral("url")), QString());
    EXPECT_EQ(db.SelectItm, nullptr);

    // Values with escapes and beyond ASCII, keys with and without a value, a key that only starts another. (Added,
    // not loaded: a loaded index whose lines hold a key without a value is damaged.)
    db.Clear();
    for (const QString& line :
         QStringLiteral("ID=1|Typ=a\\\\b|T=x\nID=2|Type=Grüße|Typ=A\\\\B|Flag\nID=3|Type=a|b|TypeX=c").split(u'\n'))
        db.Add(line);
    // An empty id means no match. In record 3 the pipe is not escaped, so its Type is "a" and "b"
    // is a key without a value: searching for "A|B" finds nothing, "a" finds 3. Flag with an empty
    // value gives 1, the first record without that key, ahead of 2, which has it without a value.
    // T must not match Typ, nor Type match TypeX.
    const struct
    {
        const char* key;
        const char* value;
        const char* id;
    } cases[] = {{"Typ", "A\\B", "1"},
                 {"Type", "GRÜßE", "2"},
                 {"Type", "grüsse", ""},
                 {"Type", "A|B", ""},
                 {"Type", "a", "3"},
                 {"TypeX", "C", "3"},
                 {"Flag", "", "1"},
                 {"T", "X", "1"},
                 {"Fehlt", "x", ""},
                 {"ID", "3", "3"}};
    for (const auto& c : cases) {
        // The returned line is not used; the selection shows which record was found, and with
        // nothing selected the ID reads as empty.
        db.FindItem(QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), QString::fromUtf8(c.id)) << c.key << " " << c.value;
    }
}

TEST_F(SyncDatabaseTest, WalkingRecords)
{
    // With no records the walk is at its end at once: EnumEOF is true before a single step, and
    // reading the item gives an empty string.
    db.EnumInit();
    EXPECT_TRUE(db.EnumEOF());
    EXPECT_FALSE(db.EnumNext());
    EXPECT_EQ(db.EnumItem(), QString());

    loadFive();
    db.EnumInit();
    QStringList seen;
    QList<bool> eof;
    while (db.EnumNext()) {
        seen << db.EnumValue(QStringLiteral("Text"));
        // EnumEOF turns true on the last record, not after it. A loop that stopped on it before
        // reading would leave out t5, so the walks here use the result of EnumNext.
        eof << db.EnumEOF();
    }
    EXPECT_EQ(seen, (QStringList{"t1", "t2", "t3", "t4", "t5"}));
    EXPECT_EQ(eof, (QList<bool>{false, false, false, false, true}));
    EXPECT_EQ(db.EnumItem(), QString());
    EXPECT_FALSE(db.EnumNext());
}

TEST_F(SyncDatabaseTest, AddSelectsButKeepsThePositionOfAWalk)
{
    loadFive();
    db.SelectItem(2);
    db.Add(rec(kA, QStringLiteral("new")));
    EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), kA);
    // The added record is selected, but the position is still 2, so the next step goes to 3 and
    // not past the new record at the end.
    EXPECT_TRUE(db.EnumNext());
    EXPECT_EQ(db.GetItemValue(QStringLiteral("ID")), QStringLiteral("3"));
    // Add alone does not mark the database as changed, unlike SetItemValue or DeleteItem. A caller
    // that needs the flag has to set it.
    EXPECT_FALSE(db.IsDirty);
    // An empty line is not added: the count stays at 6 and the selection is cleared.
    db.Add(QString());
    EXPECT_EQ(db.SelectItm, nullptr);
    EXPECT_EQ(db.Count(), 6);
}

// An index whose records the list cannot all hold: every line that was read comes back on the next save, also
// a second record under an ID that differs only in case. (A line that is no record makes the index damaged.)
TEST_F(SyncDatabaseTest, DamagedIndexLosesNoLineOnSave)
{
    const QString huge = QStringLiteral("ID=H|Type=file|Text=") + QString(200000, QLatin1Char('x'));
    // The first two IDs differ only in case, so the list can hold just one of them, and four lines
    // give a count of 3. The third record has no Text and the last one has 200000 characters; both
    // load without an error.
    const QStringList lines{
        rec(QStringLiteral("{ab}"), QStringLiteral("x")),
        rec(QStringLiteral("{AB}"), QStringLiteral("y")),
        QStringLiteral("ID=T|Type=fi"),
        huge,
    };
    load(lines.join(QStringLiteral("\n")) + QStringLiteral("\n"));
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(db.Count(), 3);
    EXPECT_EQ(db.FindItemID(QStringLiteral("{AB}")), lines.at(0));
    // The second record is out of the list but still known by its Text.
    EXPECT_EQ(db.FindItemText(QStringLiteral("y")), lines.at(1));

    db.Save(connection, location(), false, QString());
    QStringList saved = storedRecords().split(QStringLiteral("\r\n"));
    EXPECT_EQ(saved.takeLast(), QString());
    QStringList expected = lines;
    expected.move(1, expected.size() - 1); // the set-aside record follows the list
    EXPECT_EQ(saved, expected);
}

TEST_F(SyncDatabaseTest, DeletingASetAsideRecordRemovesItForGood)
{
    load(rec(QStringLiteral("{ab}"), QStringLiteral("x")) + QStringLiteral("\n") +
         rec(QStringLiteral("{AB}"), QStringLiteral("y")) + QStringLiteral("\n"));
    // The set-aside record can only be reached by its Text, since a look-up of its ID gives the
    // listed one. The delete must then remove just this record, and not the one that shares its
    // ID.
    db.FindItemText(QStringLiteral("y"));
    db.DeleteItem();
    EXPECT_EQ(db.Count(), 1); // the listed record with that ID stays
    db.Save(connection, location(), false, QString());
    EXPECT_EQ(storedRecords(), rec(QStringLiteral("{ab}"), QStringLiteral("x")) + QStringLiteral("\r\n"));
}

TEST_F(SyncDatabaseTest, RecordBuilders)
{
    db.SelectItem(0);
    // The builders only return a line and add nothing, as the final count of 0 shows. Values are
    // escaped on the way in, and an empty file name, an empty date and a size of 0 leave their
    // fields out.
    EXPECT_EQ(db.CreateFileItem(QStringLiteral("{1}"), QStringLiteral("C:\\a|b"), QString(), QString(), 0),
              QStringLiteral("ID={1}|Type=file|Text=C:\\\\a\\|b"));
    // The date comes in as year, month, day and time run together and is stored in the day-first
    // form: 20110302040506 becomes 02.03.2011 04:05:06. The text record below shows that a dash
    // between date and time is accepted too.
    EXPECT_EQ(db.CreateFileItem(QStringLiteral("{1}"),
                                QStringLiteral("x"),
                                QStringLiteral("d\\x.zip"),
                                QStringLiteral("20110302040506"),
                                12),
              QStringLiteral("ID={1}|Type=file|Text=x|DataFile=d\\\\x.zip|DataDate=02.03.2011 04:05:06|DataSize=12"));
    EXPECT_EQ(db.CreateTextItem(QStringLiteral("{2}"),
                                QStringLiteral("url"),
                                QStringLiteral("Start"),
                                QStringLiteral("http://h/?a|b"),
                                QString()),
              QStringLiteral("ID={2}|Type=url|Text=Start|DataUrl=http://h/?a\\|b"));
    EXPECT_EQ(db.CreateTextItem(QStringLiteral("{3}"),
                                QStringLiteral("text"),
                                QStringLiteral("Zeile"),
                                QStringLiteral("Zeile\r\nzwei"),
                                QStringLiteral("20110302-040506")),
              QStringLiteral("ID={3}|Type=text|Text=Zeile|DataText=Zeile\\nzwei|DataDate=02.03.2011 04:05:06"));
    EXPECT_EQ(db.Count(), 0);
}

TEST_F(SyncDatabaseTest, SortOrdersByAFieldAndKeepsEqualValuesInOrder)
{
    load(QStringLiteral("ID=1|K=b\r\nID=2|K=a\r\nID=3|K=b\r\nID=4\r\nID=5|K=B\r\n"));
    db.Sort(QStringLiteral("K"));
    // The record without K comes first, then the capital B ahead of a, since sorting goes by
    // character code although finds ignore case. Records 1 and 3 both hold b and keep their order
    // from the load.
    EXPECT_EQ(ids(), (QStringList{"4", "5", "2", "1", "3"}));
    EXPECT_EQ(db.FindItemID(QStringLiteral("3")), QStringLiteral("ID=3|K=b"));
}

TEST_F(SyncDatabaseTest, SaveFileWritesTheRecordsOrReportsFailure)
{
    loadFive();
    const QString path = dir.file(QStringLiteral("list.txt"));
    ASSERT_TRUE(db.SaveFile(path));
    // Five line ends for five records: SaveFile writes the plain list without the two marks that
    // Save puts around it.
    EXPECT_EQ(TextFile::decode(dir.read(QStringLiteral("list.txt"))).count(QStringLiteral("\r\n")), 5);
    // index.dat is a file, so no path below it can be created. The failure has to come back as
    // false.
    EXPECT_FALSE(db.SaveFile(dir.file(QStringLiteral("index.dat/no"))));
}

} // namespace
