/*
 * Runs the merge of an engine's index into its configuration tree and checks the tree afterwards,
 * item by item. A case fills the document and the index by hand, calls MergeIndex and compares the
 * listing that treeOf makes before and after. A record meets an item by ID first, then by name,
 * and a record that meets none adds an item whose flag decides whether it is saved and whether
 * RemoveIndex takes it away again. The direct sync case lets the engine build the index from a
 * real folder, and the drive case checks the drive items that ScanDrives adds.
 */
#include "TestEngine.h"
#include "base/StdModul.h"
#include "core/SyncEngine.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using Engine = TestEngine;

const QString kIdA = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
const QString kIdB = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");

// The text has to be escaped because a record is one line of fields split by "|" and a backslash
// is doubled in it: "\HOME" is stored as "\\HOME".
QString fileRecord(const QString& id, const QString& text)
{
    return QStringLiteral("ID=") + id + QStringLiteral("|Type=file|Text=") + StdModul::EscapeText(text);
}

// Every item of the tree as "full name [flags] ID".
QStringList treeOf(const SyncDocument& doc)
{
    // GetNext moves the item on before the first line is written, so the root itself is not
    // listed. An item without an ID leaves a trailing space, which the expected strings below must
    // keep.
    QStringList lines;
    vuskSync_ItemPtr item = doc.RootItem;
    while (SyncDocument::GetNext(item))
        lines << QStringLiteral("%1 [%2] %3").arg(item->FullFilename()).arg(item->flags).arg(item->ParameterID());
    return lines;
}

class EngineMerge : public ::testing::Test
{
protected:
    Engine engine;
    SyncDocument& doc = engine.Settings;
};

TEST_F(EngineMerge, RecordFoundByIdIsLinkedWithoutLookingAtItsName)
{
    const vuskSync_ItemPtr item = doc.AddItem(QStringLiteral("File"), QStringLiteral("/home/anna/a.txt"), kIdA, {});
    // The name differs from the item's on purpose: were the name compared, the merge would add a
    // second item and the tree would change.
    engine.index().Add(fileRecord(kIdA, QStringLiteral("/somewhere/else.txt")));
    const QStringList before = treeOf(doc);

    engine.MergeIndex(doc, false);
    EXPECT_EQ(treeOf(doc), before);
    ASSERT_TRUE(item->SyncData);
    EXPECT_EQ(item->SyncData->GetItemValue(QStringLiteral("ID")), kIdA);
}

TEST_F(EngineMerge, RecordFoundByNameGivesTheItemItsId)
{
    // The item starts with another ID than the record, so the lookup by ID fails and only the name
    // can join them.
    const vuskSync_ItemPtr item = doc.AddItem(QStringLiteral("File"), QStringLiteral("/home/anna/a.txt"), kIdB, {});
    // Another computer wrote the name with "\" and in other case.
    engine.index().Add(fileRecord(kIdA, QStringLiteral("\\HOME\\anna\\A.txt")));
    const QStringList before = treeOf(doc);

    engine.MergeIndex(doc, false);
    EXPECT_EQ(item->ParameterID(), kIdA);
    EXPECT_EQ(treeOf(doc).size(), before.size());
    ASSERT_TRUE(item->SyncData);
    EXPECT_EQ(item->SyncData->GetItemValue(QStringLiteral("ID")), kIdA);
}

TEST_F(EngineMerge, UnlistedRecordIsShownOnlyUnlessAddAll)
{
    doc.AddItem(QStringLiteral("File"), QStringLiteral("/home/anna/a.txt"), kIdA, {});
    engine.index().Add(fileRecord(kIdA, QStringLiteral("/home/anna/a.txt")));
    engine.index().Add(fileRecord(kIdB, QStringLiteral("/srv/share/b.txt")));

    // With false, a record that no item covers gets an item with flag -1, and so do the folders
    // created above it.
    engine.MergeIndex(doc, false);
    const QStringList merged = treeOf(doc);
    EXPECT_TRUE(merged.contains(QStringLiteral("/srv [-1] ")));
    EXPECT_TRUE(merged.contains(QStringLiteral("/srv/share [-1] ")));
    EXPECT_TRUE(merged.contains(QStringLiteral("/srv/share/b.txt [-1] ") + kIdB));
    // The shared root "/" was an ordinary folder before; marked as shown now, it still holds a.txt.
    EXPECT_TRUE(merged.contains(QStringLiteral("/ [-1] ")));
    // Items with flag -1 are left out of the saved configuration, so looking at an index does not
    // enlarge it.
    QString saved;
    doc.SaveItems(saved);
    EXPECT_FALSE(saved.contains(QStringLiteral("b.txt")));

    engine.RemoveIndex(doc);
    const QStringList removed = treeOf(doc);
    EXPECT_EQ(removed.filter(QStringLiteral("/srv")), QStringList());
    // Three items go: /srv, /srv/share and b.txt. The root "/" stays although it carries -1 too,
    // because a.txt still hangs below it.
    EXPECT_EQ(removed.size(), merged.size() - 3);
    // Removing what was only shown never takes the configuration's own items with it.
    EXPECT_TRUE(doc.GetItem(QStringLiteral("File"), QStringLiteral("/home/anna/a.txt")));

    // With true the same record becomes an ordinary item with flag 0, which SaveItems writes.
    engine.MergeIndex(doc, true);
    EXPECT_TRUE(treeOf(doc).contains(QStringLiteral("/srv/share/b.txt [0] ") + kIdB));
    saved.clear();
    doc.SaveItems(saved);
    EXPECT_TRUE(saved.contains(QStringLiteral("b.txt")));
}

TEST_F(EngineMerge, RecordBelowAScannedFolderBecomesAnOrdinaryItem)
{
    doc.AddItem(QStringLiteral("Path"), QStringLiteral("/data"), QStringLiteral("scan"), {});
    engine.index().Add(fileRecord(kIdA, QStringLiteral("/data/new.txt")));
    engine.MergeIndex(doc, false);
    const vuskSync_ItemPtr item = doc.GetItem(QStringLiteral("File"), QStringLiteral("/data/new.txt"));
    ASSERT_TRUE(item);
    // The folder item already covers this file, so it gets InScan instead of -1. That is why
    // RemoveIndex leaves it in place below.
    EXPECT_EQ(item->flags, SyncItemFlag::InScan);
    EXPECT_EQ(item->ParameterID(), kIdA);
    engine.RemoveIndex(doc);
    EXPECT_TRUE(doc.GetItem(QStringLiteral("File"), QStringLiteral("/data/new.txt")));
}

TEST_F(EngineMerge, OnlyFileRecordsAreMerged)
{
    // The index also holds records that describe no file. They must not turn into tree items, so
    // the document stays empty.
    engine.index().Add(QStringLiteral("ID={P}|Type=parameter|Text=zip"));
    engine.index().Add(QStringLiteral("ID={K}|Type=keytest|Text=0011"));
    engine.MergeIndex(doc, false);
    EXPECT_TRUE(doc.isEmpty());
}

TEST_F(EngineMerge, DirectSyncBuildsTheIndexFromTheSecondFolder)
{
    TempDir dir;
    const QString second = dir.path() + QStringLiteral("/second");
    dir.write(QStringLiteral("second/a.txt"), "12345");
    dir.write(QStringLiteral("second/sub/b.txt"), "1234567890");
    doc.typ = QStringLiteral("directsync");
    // The engine has to add the separator itself, otherwise the DataFile values below would not be
    // plain relative names such as "a.txt".
    doc.SyncFolder = second; // without a trailing separator
    // The configuration's folder item, whose files meet those of the second folder.
    doc.SetDir(QStringLiteral("Sync"), dir.path() + QStringLiteral("/first"));
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Sync"));

    engine.MergeIndex(doc, false);
    ASSERT_EQ(engine.index().Count(), 2);
    // The index was built from the folder and not edited, so nothing in it waits to be saved.
    EXPECT_FALSE(engine.index().IsDirty);

    // Text carries the configuration's folder name and DataFile the path below the second folder,
    // both with "\". For sub/b.txt that gives "$Sync\sub\b.txt" and "sub\b.txt".
    const struct
    {
        const char* text;
        const char* dataFile;
        const char* localFile;
        int size;
    } expected[] = {
        {"$Sync\\a.txt", "a.txt", "second/a.txt", 5},
        {"$Sync\\sub\\b.txt", "sub\\b.txt", "second/sub/b.txt", 10},
    };
    for (int n = 0; n < 2; ++n) {
        // Records are selected by numbers starting at 1, hence n + 1.
        engine.index().SelectItem(n + 1);
        const auto& e = expected[n];
        EXPECT_EQ(engine.index().GetItemValue(QStringLiteral("Type")), QStringLiteral("file"));
        EXPECT_EQ(engine.index().GetItemValue(QStringLiteral("Text")), QString::fromUtf8(e.text));
        EXPECT_EQ(engine.index().GetItemValue(QStringLiteral("DataFile")), QString::fromUtf8(e.dataFile));
        EXPECT_EQ(engine.index().GetItemValue(QStringLiteral("DataDate")),
                  StdModul::DateToStamp(StdModul::GetFileDate(dir.file(QString::fromUtf8(e.localFile)))));
        EXPECT_EQ(engine.index().GetItemValue(QStringLiteral("DataSize")), QString::number(e.size));

        // Each record belongs to an item of that name, which holds it and carries its new ID.
        const QString id = engine.index().GetItemValue(QStringLiteral("ID"));
        // A new ID has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
        EXPECT_EQ(id.size(), 38);
        bool found = false;
        vuskSync_ItemPtr item = doc.RootItem;
        while (SyncDocument::GetNext(item)) {
            if (item->ParameterID() == id) {
                found = true;
                EXPECT_EQ(item->SyncData->GetItemValue(QStringLiteral("Text")), QString::fromUtf8(e.text));
                // Below the scanned folder item.
                EXPECT_EQ(item->flags, SyncItemFlag::InScan);
            }
        }
        EXPECT_TRUE(found) << e.text;
    }
    // The record line keeps its field order, empty values included.
    engine.index().SelectItem(1);
    EXPECT_TRUE(engine.index().SelectItm->Data().contains(
        QStringLiteral("|Type=file|Text=$Sync\\\\a.txt|DataFile=a.txt|DataDate=")));

    // A second merge finds the items again and keeps their IDs.
    const QStringList tree = treeOf(doc);
    // With the index emptied, the second merge must build its records anew. The compared lines
    // include the IDs, so a newly made ID would show as a difference.
    engine.index().Clear();
    engine.MergeIndex(doc, false);
    EXPECT_EQ(treeOf(doc), tree);
}

TEST_F(EngineMerge, ScanDrivesAddsExistingLettersOnce)
{
    TempDir dir;
    const QString table = dir.write(QStringLiteral("drives"), "C\t3\t/\nE\t2\t/media/stick\n");
    // The variable holds for the whole process. It is removed at the end so that later tests do
    // not see this table.
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    engine.ScanDrives(doc);
    const QStringList first = treeOf(doc);
    // Drives get flag -1 like other items that are only shown, and no ID, hence the trailing
    // space.
    EXPECT_EQ(first, (QStringList{QStringLiteral("C: [-1] "), QStringLiteral("E: [-1] ")}));
    engine.ScanDrives(doc);
    EXPECT_EQ(treeOf(doc), first);
    qunsetenv("VUSK_DRIVE_TABLE");
}

} // namespace
