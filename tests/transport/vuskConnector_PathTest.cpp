/*
 * Runs the shared connector suite on a local folder, then checks what is particular to locations
 * that are paths on this computer. The later tests go through the dispatching connector, which
 * picks the path connector from the text of the location. Much of what they check hangs on the
 * scan kept for a folder text: listings answer from it until a delete or a Disconnect drops it, so
 * the order of writing, listing and dropping in a test decides the expected counts. gtest builds a
 * new fixture for each test, so no folder, scan or selection carries over.
 */
#include "ConnectorSuite.h"

#include "transport/vuskConnector_Path.h"

#include <QDir>
#include <QFile>

namespace {

class PathPeer : public ConnectorPeer
{
public:
    // The folder of root() and disk() exists only after this call; both merely put its name
    // together.
    bool start(QString& error) override
    {
        if (!QDir().mkpath(disk())) {
            error = QStringLiteral("cannot make ") + disk();
            return false;
        }
        return true;
    }
    QString root() const override { return dir_.path() + QStringLiteral("/area/"); }
    QString disk() const override { return root(); }
    // Two leading backslashes still make this a path location, so the failure comes from the path
    // connector and not from a location without a connector.
    QString unreachable() const override { return QStringLiteral("\\\\nohost\\noshare\\folder\\"); }
    bool describesItems() const override { return true; }

private:
    TempDir dir_;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Path,
                         ConnectorSuite,
                         testing::Values(ConnectorKind{"Path", [] { return std::make_unique<PathPeer>(); }}),
                         ConnectorKindName);

namespace {

class PathConnector : public testing::Test
{
protected:
    // The closing slash is needed for items to be listed, and the scan is kept under this exact
    // text, so tests that rely on a kept scan must spell the folder the same way.
    QString folder() const { return dir.path() + QStringLiteral("/"); }
    // Declared before the connector and so destroyed after it: the folder outlives the connector
    // that works in it.
    TempDir dir;
    vuskConnector connector;
};

TEST_F(PathConnector, OneScanServesFoldersAndItemsUntilADelete)
{
    dir.write(QStringLiteral("a.txt"), "a");
    dir.write(QStringLiteral("sub/b.txt"), "b");
    EXPECT_EQ(connector.ListFolders(folder()), QStringList{QStringLiteral("sub")});

    // Laid out after the scan: not seen while the scan of this exact folder text is kept.
    dir.write(QStringLiteral("late.txt"), "late");
    QDir().mkpath(dir.file(QStringLiteral("late folder")));
    // The first ListItems of this test, yet it answers from the scan ListFolders took: a.txt only,
    // although late.txt is on the disk by now.
    EXPECT_EQ(connector.ListItems(folder()).size(), 1);
    EXPECT_EQ(connector.ListFolders(folder()), QStringList{QStringLiteral("sub")});

    // Another text for the same folder is read afresh.
    EXPECT_EQ(connector.ListItems(folder() + QStringLiteral("./")).size(), 2);

    // So is any folder after a delete anywhere.
    dir.write(QStringLiteral("sub/gone.txt"), "g");
    ASSERT_TRUE(connector.DeleteItem(folder() + QStringLiteral("sub/gone.txt")));
    // Now a.txt and late.txt; the folders are sub and "late folder".
    EXPECT_EQ(connector.ListItems(folder()).size(), 2);
    EXPECT_EQ(connector.ListFolders(folder()).size(), 2);
}

TEST_F(PathConnector, StoredItemJoinsTheListingOnlyAfterARescan)
{
    dir.write(QStringLiteral("a.txt"), "a");
    ASSERT_EQ(connector.ListItems(folder()).size(), 1);
    QString item = folder() + QStringLiteral("b.txt");
    // The source lies in src, so it is no item of the listed folder. Unlike a delete, a store
    // keeps the scan: the count stays 1 until Disconnect, then a.txt and b.txt make 2.
    ASSERT_TRUE(connector.SetItem(item, dir.write(QStringLiteral("src/source of b"), "b")));
    EXPECT_EQ(connector.ListItems(folder()).size(), 1);
    connector.Disconnect();
    EXPECT_EQ(connector.ListItems(folder()).size(), 2);
}

TEST_F(PathConnector, FileGoneSinceTheScanGivesNoItem)
{
    dir.write(QStringLiteral("a.txt"), "a");
    dir.write(QStringLiteral("b.txt"), "b");
    // Asked only to take the scan while both files are there; it must come before the removal.
    ASSERT_EQ(connector.ListFolders(folder()).size(), 0);
    QFile::remove(dir.file(QStringLiteral("a.txt")));
    const QList<vuskConnectorItem> items = connector.ListItems(folder());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Name, QStringLiteral("b.txt"));
}

TEST_F(PathConnector, FolderWithoutItsSeparatorListsNoItems)
{
    dir.write(QStringLiteral("a.txt"), "a");
    // a.txt is there, so the empty list comes from the missing slash and not from an empty folder.
    EXPECT_TRUE(connector.ListItems(dir.path()).isEmpty());
}

TEST_F(PathConnector, ItemsCarryTheFileTimeAsUtcStamp)
{
    // Five bytes, the 5 that ToString shows after the stamp.
    const QString file = dir.write(QStringLiteral("dated.txt"), "12345");
    ASSERT_EQ(connector.SetDateTime(file, QStringLiteral("20190615123456UTC")), QStringLiteral("20190615123456UTC"));
    connector.Disconnect();
    const QList<vuskConnectorItem> items = connector.ListItems(folder());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Datum, QStringLiteral("20190615123456UTC"));
    EXPECT_EQ(items[0].ToString(), QStringLiteral("dated.txt (20190615123456UTC, 5)"));

    // An empty time changes nothing and answers the file's time.
    EXPECT_EQ(connector.SetDateTime(file, QString()), QStringLiteral("20190615123456UTC"));
    // A missing file has no time.
    EXPECT_EQ(connector.SetDateTime(folder() + QStringLiteral("none.txt"), QStringLiteral("20190615123456UTC")),
              QString());
}

TEST_F(PathConnector, SelectedItemServesTheCoresDecision)
{
    const QString file = dir.write(QStringLiteral("check.txt"), "123456789");
    connector.SetDateTime(file, QStringLiteral("20200101000000UTC"));
    // The same object through its base class, so the calls take the way the core uses.
    SyncLocalConnector& local = connector;
    ASSERT_TRUE(local.SelectItem(file));
    EXPECT_EQ(local.SelectedDatum(), QStringLiteral("20200101000000UTC"));
    EXPECT_EQ(local.SelectedLength(), 9);
    // The CRC-32 of the digits 1 to 9. Its top bit is set, so the signed 32-bit value is negative,
    // -873187034, and the expected number needs the same cast.
    EXPECT_EQ(local.SelectedCRC(), qint32(0xCBF43926u));

    // A failed selection also clears the one before: the length is 0 afterwards, not the 9 of
    // check.txt.
    EXPECT_FALSE(local.SelectItem(folder() + QStringLiteral("missing.txt")));
    EXPECT_EQ(local.SelectedDatum(), QString());
    EXPECT_EQ(local.SelectedLength(), 0);
    EXPECT_EQ(local.SelectedCRC(), 0);
    // A folder is no item.
    EXPECT_FALSE(local.SelectItem(dir.path()));
}

TEST_F(PathConnector, LengthBeyond32BitsReachesTheCoreWhole)
{
    const QString file = dir.write(QStringLiteral("big.bin"), {});
    {
        QFile f(file);
        // 4294967303 bytes, which would come out as 7 if cut to 32 bits. The cast has to come
        // before the shift, since an int cannot be shifted by 32. The inner block closes the file
        // before it is selected.
        ASSERT_TRUE(f.resize((qint64(1) << 32) + 7));
    }
    ASSERT_TRUE(connector.SelectItem(file));
    EXPECT_EQ(connector.SelectedItem->length, (qint64(1) << 32) + 7);
    EXPECT_EQ(connector.SelectedLength(), (qint64(1) << 32) + 7);
}

TEST_F(PathConnector, MissingDriveGivesNoItemAndSaysSo)
{
    // The table has a row for C and none for Q, so only Q: is a missing drive.
    const QString table = dir.write(QStringLiteral("drives"), "C\t3\t/\n");
    // The variable holds for the whole process, so it must be unset at the end. The checks in
    // between are EXPECT, which go on after a failure and still reach that line.
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    EXPECT_FALSE(connector.SelectItem(QStringLiteral("Q:\\folder\\file.txt")));
    EXPECT_EQ(connector.Message, QStringLiteral("Laufwerk existiert nicht"));
    EXPECT_TRUE(connector.Connect(QStringLiteral("C:\\")));
    qunsetenv("VUSK_DRIVE_TABLE");
}

TEST_F(PathConnector, StoringCreatesTheFoldersAndFailuresSayWhy)
{
    // The only file directly in the folder; the count of 1 at the end relies on it, as the stored
    // item lies in new/deeper.
    const QString source = dir.write(QStringLiteral("src.txt"), "content");
    QString item = folder() + QStringLiteral("new/deeper/item.txt");
    ASSERT_TRUE(connector.SetItem(item, source));
    EXPECT_EQ(dir.read(QStringLiteral("new/deeper/item.txt")), "content");

    // A folder in the way of the item: the store fails and the folder stays.
    QDir().mkpath(dir.file(QStringLiteral("blocked/inner")));
    QString blocked = folder() + QStringLiteral("blocked");
    EXPECT_FALSE(connector.SetItem(blocked, source));
    EXPECT_FALSE(connector.Message.isEmpty());
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("blocked/inner"))).exists());
    // A folder is neither fetched nor deleted as an item.
    EXPECT_FALSE(connector.GetItem(blocked, dir.file(QStringLiteral("copy"))));
    EXPECT_FALSE(connector.DeleteItem(blocked));
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("blocked/inner"))).exists());
    // No side files are left behind by a failed store.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PathConnector, ReadOnlyItemIsReplacedAndDeleted)
{
    const QString item = dir.write(QStringLiteral("ro.txt"), "old");
    QFile::setPermissions(item, QFileDevice::ReadOwner);
    QString target = item;
    ASSERT_TRUE(connector.SetItem(target, dir.write(QStringLiteral("src.txt"), "new")))
        << connector.Message.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("ro.txt")), "new");
    // Made read-only again after the store, so that the delete meets a read-only file too.
    QFile::setPermissions(item, QFileDevice::ReadOwner);
    EXPECT_TRUE(connector.DeleteItem(item)) << connector.Message.toStdString();
    EXPECT_FALSE(QFile::exists(item));
}

TEST(vuskConnectorItem, CrcOnlyForFilesOfThisComputer)
{
    TempDir dir;
    dir.write(QStringLiteral("f.txt"), "123456789");
    vuskConnectorItem item;
    item.Name = QStringLiteral("f.txt");
    item.Path = dir.path() + QStringLiteral("/");
    EXPECT_EQ(item.CreateCRC(), qint32(0xCBF43926u));
    item.Name = QStringLiteral("missing.txt");
    EXPECT_EQ(item.CreateCRC(), 0);
    // A location with "://" is never read, even when a local folder of that text exists.
    for (const char* scheme : {"ftp://", "outlook://"}) {
        const QString odd = dir.path() + QStringLiteral("/") + QLatin1String(scheme);
        QDir().mkpath(odd);
        dir.write(QString::fromLatin1(scheme) + QStringLiteral("f.txt"), "123456789");
        item.Path = odd;
        // Sets back the name missing.txt from above, which would give 0 for the wrong reason.
        item.Name = QStringLiteral("f.txt");
        EXPECT_EQ(item.CreateCRC(), 0) << scheme;
    }
}

} // namespace
