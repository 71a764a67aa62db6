/*
 * Writes index files and data files into a temporary folder, runs the engine's delete calls on
 * them and checks what is left on disk. The item tests that touch the index keep one order: write
 * the index, load it with ConnectAndLoad, delete, then save with SaveAndDisconnect. The delete
 * changes the records in memory, and the data files go at the save. The whole-folder tests instead
 * make a single DeleteAllItemsInSyncFolder call with no load before it. Tests that loop over cases
 * reuse one engine, so each round writes its index again.
 */
#include "TestEngine.h"
#include "base/StdModul.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/PrivateMounts.h"
#include "support/RecordingOwner.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Deleting one item's files and clearing a whole exchange folder, on a real folder through the real
// connection.
namespace {

using Engine = TestEngine;

// The ID goes in without braces, which are added here: "A" and "a.dat" give
// "ID={A}|Type=file|Text=A.txt|DataFile=a.dat". Both values are filled in by one arg() call, so a
// percent sign in the first is not taken for a place marker of the second.
QString fileRecord(const QString& id, const QString& dataFile)
{
    return QStringLiteral("ID={%1}|Type=file|Text=%1.txt|DataFile=%2").arg(id, dataFile);
}

// Each test gets a new fixture, and with it a new folder and a new engine. dir is declared first,
// so it is destroyed last, after the engine that works in its folder.
class Delete : public ::testing::Test
{
protected:
    TempDir dir;
    Engine engine;
    RecordingOwner owner;
    QString exchange;
    QString local;

    void SetUp() override
    {
        // What the engine reports as errors lands in owner.errors, which the whole-folder tests
        // read.
        engine.setOwner(&owner);
        // Both paths end in a slash because the helpers and tests build file names by plain
        // joining, as in exchange + "a.dat".
        exchange = dir.path() + QStringLiteral("/exchange/");
        local = dir.path() + QStringLiteral("/local/");
        QDir().mkpath(exchange);
        QDir().mkpath(local);
        engine.Settings.SyncFolder = exchange;
    }
    // A failed ASSERT in a helper leaves only the helper: the test is marked as failed but goes on
    // with its next line.
    void put(const QString& name, const QString& text = QStringLiteral("data"))
    {
        ASSERT_TRUE(TextFile::write(exchange + name, text));
    }
    // The last record gets a closing line break too, so two records R1 and R2 are written as
    // "R1\r\nR2\r\n".
    void putIndex(const QString& name, const QStringList& records)
    {
        put(name, records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    // Reads the file again on each call, so it shows the saved index and not the records the
    // engine holds in memory. The first test relies on that difference.
    QString readIndex() const
    {
        QString text;
        TextFile::read(exchange + QStringLiteral("index.dat"), text);
        return text;
    }
    bool has(const QString& name) const { return QFile::exists(exchange + name); }
    // The bars around the type make the match cover a whole field inside a record. Two wipe marks
    // fail the check just as none does, and so does a single file or parameter record left over.
    bool onlyTheWipeMark() const
    {
        const QStringList records = readIndex().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return records.filter(QStringLiteral("|Type=wipe|")).size() == 1 &&
               records.filter(QStringLiteral("|Type=file|")).isEmpty() &&
               records.filter(QStringLiteral("|Type=parameter|")).isEmpty();
    }
    // Sorted by name, so that a test can compare the joined names with one string. Subfolders are
    // not listed.
    QStringList files() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }

    // The ID ties the item to its index record and is passed with its braces: addFile(..., "{A}")
    // belongs to fileRecord("A", ...). The local file need not exist, and several tests never
    // create it.
    vuskSync_ItemPtr addFile(const QString& name, const QString& id)
    {
        vuskSync_ItemPtr item = engine.Settings.AddItem(QStringLiteral("File"), local + name, QString(), QString());
        item->SetParameterID(id);
        return item;
    }
};

// The second record, B, is the control: the delete must take A's record and data file and leave
// B's alone.
TEST_F(Delete, OneItemLosesItsRecordFirstAndItsDataFileOnceTheIndexIsSaved)
{
    putIndex(QStringLiteral("index.dat"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat")),
              fileRecord(QStringLiteral("B"), QStringLiteral("b.dat"))});
    put(QStringLiteral("a.dat"));
    put(QStringLiteral("b.dat"));
    ASSERT_TRUE(TextFile::write(local + QStringLiteral("a.txt"), QStringLiteral("mine")));
    vuskSync_ItemPtr item = addFile(QStringLiteral("a.txt"), QStringLiteral("{A}"));

    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    // False comes back although the record was dropped. ItemOptionsDecideWhatGoes expects the same
    // in all five of its cases, so the result does not tell whether something was deleted.
    EXPECT_FALSE(engine.DeleteItem(*item, false, true));
    // Only in memory so far: the saved index still names the data file, so it is still there.
    EXPECT_TRUE(has(QStringLiteral("a.dat")));
    EXPECT_TRUE(readIndex().contains(QStringLiteral("{A}")));
    // The item has let go of its record at once, while the index on disk still holds it.
    EXPECT_FALSE(item->SyncData);

    // The index is saved first and the data file goes after it. In the opposite order a failed
    // save would leave an index that names a file already gone.
    engine.SaveAndDisconnect(true);
    EXPECT_FALSE(readIndex().contains(QStringLiteral("{A}")));
    EXPECT_TRUE(readIndex().contains(QStringLiteral("{B}")));
    EXPECT_FALSE(has(QStringLiteral("a.dat")));
    EXPECT_TRUE(has(QStringLiteral("b.dat")));
    EXPECT_FALSE(has(QStringLiteral("index.dat.lock")));
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("a.txt"))); // deletelocal was false
}

// In all four cases the record must go, while no file may be deleted on the strength of its
// DataFile value.
TEST_F(Delete, RecordsNamingNoSafeDataFileLoseOnlyTheRecord)
{
    const struct
    {
        const char* name;
        const char* dataFile;
    } cases[] = {
        {"removed by a delta run", "-"},
        {"outside the folder", "../outside.dat"},
        {"absolute", "/tmp/outside.dat"},
        {"no data file", ""},
    };
    // A file really called "-" lies in the folder, so a delete that took the mark for a file name
    // would be noticed.
    put(QStringLiteral("-"));
    // This file lies one level above the exchange folder, exactly where "../outside.dat" leads
    // from there.
    ASSERT_TRUE(TextFile::write(dir.path() + QStringLiteral("/outside.dat"), QStringLiteral("keep")));
    // The index is written again in each round, but the two files made above are not: they have to
    // outlast all four rounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("A"), QString::fromLatin1(c.dataFile))});
        vuskSync_ItemPtr item = addFile(QStringLiteral("a.txt"), QStringLiteral("{A}"));
        ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
        engine.DeleteItem(*item, false, true);
        engine.SaveAndDisconnect(true);
        EXPECT_FALSE(readIndex().contains(QStringLiteral("{A}")));
        EXPECT_TRUE(has(QStringLiteral("-")));
        EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/outside.dat")));
    }
}

// The first half is the control: the same delete and save without a reload in between do remove
// the data file. What saves b.dat in the second half is therefore the reload.
TEST_F(Delete, ADataFileWhoseRecordWasLoadedAgainStays)
{
    putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat"))});
    put(QStringLiteral("a.dat"));
    vuskSync_ItemPtr item = addFile(QStringLiteral("a.txt"), QStringLiteral("{A}"));
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    engine.DeleteItemInSyncFolder(*item);
    engine.SaveAndDisconnect(true);
    EXPECT_FALSE(has(QStringLiteral("a.dat")));

    putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("B"), QStringLiteral("b.dat"))});
    put(QStringLiteral("b.dat"));
    vuskSync_ItemPtr other = addFile(QStringLiteral("b.txt"), QStringLiteral("{B}"));
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    engine.DeleteItemInSyncFolder(*other);
    // The caller gives up and loads the index again: the record is back, so its data file must stay.
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), false));
    // A removal remembered from before the reload would take effect at this save and leave record
    // {B} naming a file that is gone.
    engine.SaveAndDisconnect(true);
    EXPECT_TRUE(readIndex().contains(QStringLiteral("{B}")));
    EXPECT_TRUE(has(QStringLiteral("b.dat")));
}

// The window drops all marked items in one call: the index then asks for each dropped record to be uploaded
// again, and for nothing else; every data file goes once the index is saved.
TEST_F(Delete, SeveralItemsInOneCallAreEachMarkedForUploadAgain)
{
    // The parameter record starts with values of its own, so that the test can tell adding from
    // replacing: IndexSeq=4 has to become 5, and {x} has to stay in UploadAgain.
    putIndex(QStringLiteral("index.dat"),
             {QStringLiteral("ID={P}|Type=parameter|IndexID={L}|IndexSeq=4|UploadAgain={x}"),
              fileRecord(QStringLiteral("A"), QStringLiteral("a.dat")),
              fileRecord(QStringLiteral("B"), QStringLiteral("b.dat")),
              fileRecord(QStringLiteral("C"), QStringLiteral("c.dat"))});
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        put(QString::fromLatin1(name));
    vuskSync_ItemPtr a = addFile(QStringLiteral("a.txt"), QStringLiteral("{A}"));
    vuskSync_ItemPtr c = addFile(QStringLiteral("c.txt"), QStringLiteral("{C}"));
    // The index has no record {D}, so this item has nothing to drop in the exchange folder.
    vuskSync_ItemPtr gone = addFile(QStringLiteral("d.txt"), QStringLiteral("{D}"));

    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    // The list holds a null pointer, an item without a record and the item a twice. None of these
    // may stop the call, and a may be marked just once.
    engine.DeleteItemInSyncFolder(QList<vuskSync_Item*>{a.get(), nullptr, gone.get(), c.get(), a.get()});
    ASSERT_TRUE(engine.SaveAndDisconnect(true)) << engine.LastError.toStdString();
    const QStringList records = readIndex().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList parameter = records.filter(QStringLiteral("|Type=parameter|"));
    ASSERT_EQ(parameter.size(), 1) << readIndex().toStdString();
    // The IDs are expected in lower case with blanks between them, next to the {x} that was there
    // before. {d} does not appear, since no record was dropped for it.
    EXPECT_EQ(StdModul::GetPropertyValue(parameter.first(), QStringLiteral("UploadAgain")),
              QStringLiteral("{a} {c} {x}"));
    // The number goes up once for the save and not once for each dropped record: two records go,
    // and 4 becomes 5, not 6.
    EXPECT_EQ(StdModul::GetPropertyValue(parameter.first(), QStringLiteral("IndexSeq")), QStringLiteral("5"));
    EXPECT_EQ(records.filter(QStringLiteral("|Type=file|")).size(), 1) << readIndex().toStdString();
    // The pattern takes one character before ".dat", so it covers a.dat, b.dat and c.dat but not
    // index.dat.
    EXPECT_EQ(files().filter(QRegularExpression(QStringLiteral("^.\\.dat$"))), QStringList{QStringLiteral("b.dat")});
    for (const vuskSync_ItemPtr& item : {a, c})
        EXPECT_FALSE(item->HasParameterVersion());
}

// The item's key outranks the two flags: with Path or PathExclude nothing goes, even when both
// flags are set. With File each flag rules its own side, deletelocal the local file and deletesync
// the record with its data file.
TEST_F(Delete, ItemOptionsDecideWhatGoes)
{
    const struct
    {
        const char* name;
        const char* key;
        bool deletelocal;
        bool deletesync;
        bool localGone;
        bool recordGone;
    } cases[] = {
        {"folder item", "Path", true, true, false, false},
        {"excluded folder", "PathExclude", true, true, false, false},
        {"local only, read-only file", "File", true, false, true, false},
        {"exchange only", "File", false, true, false, true},
        {"both", "File", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat"))});
        put(QStringLiteral("a.dat"));
        const QString file = local + QStringLiteral("a.txt");
        // The rounds with localGone false leave a read-only a.txt behind, and writing over such a
        // file could fail.
        QFile::remove(file);
        ASSERT_TRUE(TextFile::write(file, QStringLiteral("mine")));
        // The local delete has to cope with a file that its owner may read but not write.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
        StdModul::SetAttributes(file, 1);
        vuskSync_ItemPtr item = addFile(QStringLiteral("a.txt"), QStringLiteral("{A}"));
        // The item is added as a File and its key is changed afterwards, so path and ID are the
        // same in all rounds and the key is what differs.
        item->Key = QString::fromLatin1(c.key);

        ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
        EXPECT_FALSE(engine.DeleteItem(*item, c.deletelocal, c.deletesync));
        engine.SaveAndDisconnect(true);
        EXPECT_EQ(!QFile::exists(file), c.localGone);
        EXPECT_EQ(!readIndex().contains(QStringLiteral("{A}")), c.recordGone);
        // Record and data file share one expected value: they go together or stay together.
        EXPECT_EQ(!has(QStringLiteral("a.dat")), c.recordGone);
    }
}

// The item's path ends in "*.txt", a pattern that keep.txt would match. The path has to be taken
// as the name of one file, which does not exist here. No index is loaded, because deletesync is
// false.
TEST_F(Delete, LocalDeleteNeverDeletesByPattern)
{
    const QString other = local + QStringLiteral("keep.txt");
    ASSERT_TRUE(TextFile::write(other, QStringLiteral("keep")));
    vuskSync_ItemPtr item = addFile(QStringLiteral("*.txt"), QString());
    engine.DeleteItem(*item, true, false);
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(Delete, AllOfAVersionedFolder)
{
    // The list of versions leads the delete to the older indexes. Version 00003 has no index file
    // under its own name here; its records are in index.dat, the newest index.
    putIndex(QStringLiteral("index.dat.versions"),
             {QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat.00001"),
              QStringLiteral("ID={V2}|Type=version|Text=Version 00002|DataFile=index.dat.00002"),
              QStringLiteral("ID={V3}|Type=version|Text=Version 00003|DataFile=index.dat.00003")});
    // The list of versions does not name this index. It has to stay, and so does untracked.dat,
    // which no other index mentions.
    putIndex(QStringLiteral("index.dat.00000"), {fileRecord(QStringLiteral("U"), QStringLiteral("untracked.dat"))});
    putIndex(QStringLiteral("index.dat.00001"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a1.dat")),
              fileRecord(QStringLiteral("S"), QStringLiteral("shared.dat"))});
    // shared.dat is named by versions 1 and 2. It has to go without the second mention being
    // reported as an error, which the check on owner.errors covers.
    putIndex(QStringLiteral("index.dat.00002"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a2.dat")),
              fileRecord(QStringLiteral("S"), QStringLiteral("shared.dat"))});
    putIndex(QStringLiteral("index.dat"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a3.dat")),
              QStringLiteral("ID={P}|Type=parameter|Text=Flags|Data=x")});
    // The three .changes files are named by no record; they have to go because they belong to the
    // listed versions.
    for (const char* name : {"untracked.dat",
                             "a1.dat",
                             "a2.dat",
                             "a3.dat",
                             "shared.dat",
                             "index.dat.00001.changes",
                             "index.dat.00002.changes",
                             "index.dat.00003.changes"})
        put(QString::fromLatin1(name));

    engine.DeleteAllItemsInSyncFolder();

    // The index left holds only the mark of the wipe, so that the next runs start afresh.
    EXPECT_EQ(files().join(u','), QStringLiteral("index.dat,index.dat.00000,untracked.dat"));
    EXPECT_TRUE(onlyTheWipeMark()) << readIndex().toStdString();
    EXPECT_TRUE(owner.errors.isEmpty());
}

// The index here has no list of versions beside it. f1.dat to f5.dat go because records name them,
// and other.txt stays because none does.
TEST_F(Delete, AllOfAFolderWithoutVersions)
{
    QStringList records;
    for (int i = 1; i <= 5; ++i) {
        records << fileRecord(QString::number(i), QStringLiteral("f%1.dat").arg(i));
        put(QStringLiteral("f%1.dat").arg(i));
    }
    records << QStringLiteral("ID={P}|Type=parameter|Text=Flags|Data=x");
    putIndex(QStringLiteral("index.dat"), records);
    put(QStringLiteral("other.txt"));

    engine.DeleteAllItemsInSyncFolder();
    EXPECT_EQ(files().join(u','), QStringLiteral("index.dat,other.txt"));
    EXPECT_TRUE(onlyTheWipeMark()) << readIndex().toStdString();
}

// A data file that is a link out of the folder or has a file mounted onto it cannot go: what is behind the
// link or the mount stays whole, as do the files beside and a folder mounted below, and the delete names
// each file it left instead of passing for done.
TEST_F(Delete, AllNamesWhatItLeftAndNothingBehindALinkOrAMountGoes)
{
    PrivateMounts mounts;
    const QString outside = dir.path() + QStringLiteral("/outside/");
    QDir().mkpath(outside + QStringLiteral("folder"));
    ASSERT_TRUE(TextFile::write(outside + QStringLiteral("target.txt"), QStringLiteral("behind the link")));
    ASSERT_TRUE(TextFile::write(outside + QStringLiteral("mounted.txt"), QStringLiteral("behind the mount")));
    ASSERT_TRUE(TextFile::write(outside + QStringLiteral("folder/inner.txt"), QStringLiteral("in the folder")));
    putIndex(QStringLiteral("index.dat"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat")),
              fileRecord(QStringLiteral("L"), QStringLiteral("link.dat")),
              fileRecord(QStringLiteral("M"), QStringLiteral("mounted.dat"))});
    put(QStringLiteral("a.dat"));
    // The file beneath the mount gets a text of its own, so that reading "behind the mount" later
    // proves the mount is still in place.
    put(QStringLiteral("mounted.dat"), QStringLiteral("under the mount"));
    put(QStringLiteral("beside.txt"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("target.txt"), exchange + QStringLiteral("link.dat")));
    QDir().mkpath(exchange + QStringLiteral("mnt"));
    // Where a mount cannot be made, the test is skipped with the reason and does not fail. If the
    // first bind fails, the second is not tried.
    if (!mounts.bind(outside + QStringLiteral("mounted.txt"), exchange + QStringLiteral("mounted.dat")) ||
        !mounts.bind(outside + QStringLiteral("folder"), exchange + QStringLiteral("mnt")))
        GTEST_SKIP() << mounts.reason().toStdString();

    EXPECT_TRUE(engine.DeleteAllItemsInSyncFolder()); // the records are gone

    EXPECT_FALSE(has(QStringLiteral("a.dat")));
    EXPECT_TRUE(onlyTheWipeMark()) << readIndex().toStdString();
    EXPECT_TRUE(has(QStringLiteral("beside.txt")));
    // Asks about the link itself. QFile::exists would follow it and answer for the target.
    EXPECT_TRUE(QFileInfo(exchange + QStringLiteral("link.dat")).isSymLink());
    const auto text = [](const QString& file) {
        QString content;
        TextFile::read(file, content);
        return content;
    };
    EXPECT_EQ(text(outside + QStringLiteral("target.txt")), QStringLiteral("behind the link"));
    EXPECT_EQ(text(exchange + QStringLiteral("mounted.dat")), QStringLiteral("behind the mount"));
    EXPECT_EQ(text(exchange + QStringLiteral("mnt/inner.txt")), QStringLiteral("in the folder"));
    EXPECT_FALSE(has(QStringLiteral("index.dat.lock")));
    // Each file left is named, as an error row and in the engine's last error.
    for (const char* left : {"link.dat", "mounted.dat"}) {
        EXPECT_EQ(owner.errors.filter(QString::fromLatin1(left)).size(), 1) << owner.errors.join(u'\n').toStdString();
        EXPECT_TRUE(engine.LastError.contains(QString::fromLatin1(left))) << engine.LastError.toStdString();
    }
    // With one row for each of the two names above, a total of two leaves no room for an error
    // about a.dat or the mounted folder.
    EXPECT_EQ(owner.errors.size(), 2) << owner.errors.join(u'\n').toStdString();
}

// Nothing is deleted while another computer holds the folder or when one index cannot be read.
TEST_F(Delete, AllStopsBeforeDeletingAnything)
{
    {
        SCOPED_TRACE("locked by another computer");
        putIndex(QStringLiteral("index.dat.versions"),
                 {QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat.00001"),
                  QStringLiteral("ID={V2}|Type=version|Text=Version 00002|DataFile=index.dat.00002")});
        putIndex(QStringLiteral("index.dat.00001"), {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat"))});
        putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat"))});
        put(QStringLiteral("a.dat"));
        // This lock was not set by the engine under test, so the delete has to ask before it goes
        // on.
        put(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00"));
        // The prompter is not handed to the engine; being alive in this block is enough for it to
        // receive the question.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Abort);
        engine.DeleteAllItemsInSyncFolder();
        EXPECT_EQ(prompter.messages.size(), 1);
        // The lock file has to stay as well, since it belongs to the other computer.
        EXPECT_EQ(files().join(u','),
                  QStringLiteral("a.dat,index.dat,index.dat.00001,index.dat.lock,index.dat.versions"));
        // With the lock still there, the second block would stop at it and not get as far as the
        // index.
        QFile::remove(exchange + QStringLiteral("index.dat.lock"));
    }
    {
        SCOPED_TRACE("the newest index cannot be read");
        // index.dat.00001 can still be read, yet it has to stay too. So the indexes must be read
        // before the first file is deleted, not one after another along the way.
        put(QStringLiteral("index.dat"), QStringLiteral("<html>503 Service Unavailable</html>"));
        engine.DeleteAllItemsInSyncFolder();
        EXPECT_FALSE(owner.errors.isEmpty());
        EXPECT_TRUE(has(QStringLiteral("a.dat")));
        EXPECT_TRUE(has(QStringLiteral("index.dat.00001")));
        EXPECT_TRUE(has(QStringLiteral("index.dat.versions")));
        // The engine has to give back its own lock when it stops on an error, or the next run
        // would find the folder locked.
        EXPECT_FALSE(has(QStringLiteral("index.dat.lock")));
    }
}

} // namespace
