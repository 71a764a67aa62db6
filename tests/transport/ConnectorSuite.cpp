/*
 * Runs one set of parameterised checks on listing, storing, fetching, deleting and dating items
 * against whatever peer the test parameter makes. Before each test a new peer is started; files
 * are then planted or inspected directly on its disk, while the connector works on the same place
 * through names that begin with the peer's root. Comparing the two views keeps a connector from
 * vouching for its own work. The peer also says what its connector offers, and where storing,
 * describing or dating is not offered, the tests demand a clean refusal instead of skipping. Tests
 * here share no state beyond the fixture, so their order does not matter.
 */
#include "ConnectorSuite.h"

#include "NetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// The order counts: another test writes each name's position into its file and expects 6 for
// "Case.txt" and 7 for "case.txt". New names therefore belong at the end. The names cover repeated
// blanks, characters with a meaning in URLs, quotes, a long name, a pair differing only in case,
// and text outside Latin-1.
QStringList hostileNames()
{
    return {
        QStringLiteral("two  blanks and one.txt"),
        QStringLiteral("Grüße aus Köln.txt"),
        QStringLiteral("100% sure.txt"),
        QStringLiteral("#hash#.txt"),
        QStringLiteral("quote\"d 'and' single.txt"),
        QString(200, QLatin1Char('L')) + QStringLiteral(".txt"),
        QStringLiteral("Case.txt"),
        QStringLiteral("case.txt"),
        QStringLiteral("Ωmega ✓ 東京.txt"),
    };
}

namespace {

// Bytes that a text-mode or 8-bit-unclean transfer would change.
QByteArray awkwardBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // 7 and 256 share no factor, so any 256 bytes in a row hold every value once: 13, 20, 27, 34,
    // 41 and so on.
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + 13) % 256));
    // Four bytes replace four, so the size stays as asked. The explicit length is needed because
    // the literal holds a NUL, at which a plain C string would end.
    bytes.replace(0, 4, QByteArray("\r\n\0\n", 4));
    return bytes;
}

// A set forgets order and duplicates, so callers compare the list's size as well to catch an item
// listed twice.
QSet<QString> namesOf(const QList<vuskConnectorItem>& items)
{
    QSet<QString> names;
    for (const vuskConnectorItem& item : items)
        names.insert(item.Name);
    return names;
}

} // namespace

// A failed assertion here keeps the test body from running, so no test meets a peer that did not
// start.
void ConnectorSuite::SetUp()
{
    peer = GetParam().make();
    QString error;
    ASSERT_TRUE(peer->start(error)) << error.toStdString();
}

// Writes past the connector and makes missing parent folders, which is also how tests create
// folders. A failed assertion leaves only this helper, and the calling test goes on with the
// failure recorded.
void ConnectorSuite::put(const QString& relative, const QByteArray& bytes) const
{
    const QString full = peer->disk() + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file and an empty one both give an empty array; existsOnDisk tells them apart.
QByteArray ConnectorSuite::onDisk(const QString& relative) const
{
    QFile f(peer->disk() + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ConnectorSuite::existsOnDisk(const QString& relative) const
{
    return QFileInfo(peer->disk() + relative).isFile();
}

QString ConnectorSuite::localFile(const QString& name, const QByteArray& bytes) const
{
    return local.write(name, bytes);
}

TEST_P(ConnectorSuite, ListItemsDescribesEveryFileAndNoFolder)
{
    const QStringList names = hostileNames();
    // Each file gets a length of its own, 1, 11, 21 up to 81, so a length attached to the wrong
    // name shows. "Case.txt" has 61 bytes and "case.txt" 71.
    for (int i = 0; i < names.size(); ++i)
        put(names[i], QByteArray(i * 10 + 1, 'x'));
    // Neither the folder nor the file inside it may turn up in the root's listing.
    put(QStringLiteral("sub folder/inner.txt"), "inner");

    const QList<vuskConnectorItem> items = connector.ListItems(peer->root());
    EXPECT_EQ(namesOf(items), QSet<QString>(names.begin(), names.end()));
    EXPECT_EQ(items.size(), names.size());
    for (const vuskConnectorItem& item : items) {
        const qsizetype i = names.indexOf(item.Name);
        ASSERT_GE(i, 0) << item.Name.toStdString();
        EXPECT_EQ(item.length, i * 10 + 1) << item.Name.toStdString();
        EXPECT_EQ(item.Path, peer->root());
        EXPECT_EQ(item.filename(), peer->root() + item.Name);
        EXPECT_FALSE(item.Datum.isEmpty()) << item.Name.toStdString();
    }
}

TEST_P(ConnectorSuite, ListFoldersNamesSubfoldersOnly)
{
    put(QStringLiteral("Ordner mit Ümlaut/a.txt"), "a");
    put(QStringLiteral("50% #1/b.txt"), "b");
    put(QStringLiteral("Sub/c.txt"), "c");
    put(QStringLiteral("sub/d.txt"), "d");
    put(QStringLiteral("file.txt"), "f");

    const QStringList folders = connector.ListFolders(peer->root());
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()),
              (QSet<QString>{QStringLiteral("Ordner mit Ümlaut"),
                             QStringLiteral("50% #1"),
                             QStringLiteral("Sub"),
                             QStringLiteral("sub")}));
    // The set above would hide a folder named twice; the count does not.
    EXPECT_EQ(folders.size(), 4);
}

TEST_P(ConnectorSuite, MissingFolderListsNothing)
{
    const QString missing = peer->root() + QStringLiteral("not there/");
    EXPECT_TRUE(connector.ListItems(missing).isEmpty());
    EXPECT_TRUE(connector.ListFolders(missing).isEmpty());
}

TEST_P(ConnectorSuite, StoredItemsComeBackByteForByte)
{
    const QByteArray bytes = awkwardBytes(70000);
    const QString source = localFile(QStringLiteral("source.bin"), bytes);
    if (!peer->storesItems()) {
        // A connector that only reads refuses to store and to fetch, and touches nothing.
        put(QStringLiteral("there.bin"), "there");
        QString item = peer->root() + QStringLiteral("new.bin");
        EXPECT_FALSE(connector.SetItem(item, source));
        EXPECT_FALSE(connector.AddItem(item, source));
        EXPECT_FALSE(existsOnDisk(QStringLiteral("new.bin")));
        const QString back = local.file(QStringLiteral("back.bin"));
        // The item does exist on the peer, so the failure is a refusal and not a missing file.
        EXPECT_FALSE(connector.GetItem(peer->root() + QStringLiteral("there.bin"), back));
        EXPECT_FALSE(QFileInfo::exists(back));
        return;
    }
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        QString item = peer->root() + name;
        ASSERT_TRUE(connector.SetItem(item, source)) << connector.Message.toStdString();
        // The variable is handed to the store and must still hold the same name afterwards.
        EXPECT_EQ(item, peer->root() + name);
        EXPECT_EQ(onDisk(name), bytes);
        EXPECT_TRUE(connector.Exists(item));

        const QString back = local.file(QStringLiteral("back.bin"));
        // Every round stores the same bytes, so a file left from the round before would let a
        // fetch that wrote nothing pass.
        QFile::remove(back);
        ASSERT_TRUE(connector.GetItem(item, back)) << connector.Message.toStdString();
        QFile f(back);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    // The two names that differ only in case are two items.
    EXPECT_TRUE(existsOnDisk(QStringLiteral("Case.txt")));
    EXPECT_TRUE(existsOnDisk(QStringLiteral("case.txt")));
}

TEST_P(ConnectorSuite, SetItemReplacesAnExistingItem)
{
    // The old content is far longer than the 11 bytes that replace it, so a store that overwrites
    // without shortening would leave a tail.
    put(QStringLiteral("doc.txt"), QByteArray(5000, 'o'));
    const QString source = localFile(QStringLiteral("new.txt"), "new content");
    QString item = peer->root() + QStringLiteral("doc.txt");
    if (!peer->storesItems()) {
        EXPECT_FALSE(connector.SetItem(item, source));
        EXPECT_EQ(onDisk(QStringLiteral("doc.txt")), QByteArray(5000, 'o'));
        return;
    }
    ASSERT_TRUE(connector.SetItem(item, source)) << connector.Message.toStdString();
    EXPECT_EQ(onDisk(QStringLiteral("doc.txt")), "new content");

    QString added = peer->root() + QStringLiteral("added.txt");
    ASSERT_TRUE(connector.AddItem(added, source)) << connector.Message.toStdString();
    EXPECT_EQ(onDisk(QStringLiteral("added.txt")), "new content");
}

TEST_P(ConnectorSuite, FailedStoreKeepsTheOldItem)
{
    put(QStringLiteral("keep.txt"), "old content");
    QString item = peer->root() + QStringLiteral("keep.txt");
    EXPECT_FALSE(connector.SetItem(item, local.file(QStringLiteral("no such source"))));
    // A connector that only reads says nothing about a member it does not offer.
    if (peer->storesItems()) {
        EXPECT_FALSE(connector.Message.isEmpty());
    }
    EXPECT_EQ(onDisk(QStringLiteral("keep.txt")), "old content");
}

TEST_P(ConnectorSuite, GetItemOfAMissingItemFails)
{
    const QString target = local.file(QStringLiteral("target.txt"));
    // Failure must leave no file behind, not even an empty one; this holds for connectors that
    // only read, too.
    EXPECT_FALSE(connector.GetItem(peer->root() + QStringLiteral("missing.txt"), target));
    EXPECT_FALSE(QFileInfo::exists(target));
    if (!peer->storesItems())
        return;
    EXPECT_FALSE(connector.Message.isEmpty());
    EXPECT_FALSE(connector.Exists(peer->root() + QStringLiteral("missing.txt")));
}

TEST_P(ConnectorSuite, DeleteItemRemovesTheItemOnce)
{
    put(QStringLiteral("Grüße #1.txt"), "bye");
    // Differs from the deleted name only in the case of its first letter, so a delete that ignores
    // case is caught.
    put(QStringLiteral("grüße #1.txt"), "stays");
    const QString item = peer->root() + QStringLiteral("Grüße #1.txt");
    ASSERT_TRUE(connector.Exists(item));
    if (!peer->storesItems()) {
        EXPECT_FALSE(connector.DeleteItem(item));
        EXPECT_EQ(onDisk(QStringLiteral("Grüße #1.txt")), "bye");
        return;
    }
    ASSERT_TRUE(connector.DeleteItem(item)) << connector.Message.toStdString();
    EXPECT_FALSE(existsOnDisk(QStringLiteral("Grüße #1.txt")));
    EXPECT_EQ(onDisk(QStringLiteral("grüße #1.txt")), "stays");
    EXPECT_FALSE(connector.Exists(item));

    // Deleting what is already gone is a failure with a message, not a silent success.
    EXPECT_FALSE(connector.DeleteItem(item));
    EXPECT_FALSE(connector.Message.isEmpty());
}

TEST_P(ConnectorSuite, SizesOf2GiBAndMoreListAsTheyAre)
{
    // Sparse: costs no disk space.
    const qint64 big = qint64(5) << 30;
    // The file has to exist before it can be resized. Its 5 GiB are 5368709120 bytes; cut to 32
    // bits that would read as 1073741824, a believable but wrong length.
    put(QStringLiteral("huge.bin"), {});
    {
        QFile f(peer->disk() + QStringLiteral("huge.bin"));
        ASSERT_TRUE(f.resize(big));
    }
    const QList<vuskConnectorItem> items = connector.ListItems(peer->root());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].length, big);
}

TEST_P(ConnectorSuite, UnreachableLocationAnswersWithDefaults)
{
    const QString where = peer->unreachable();
    // Where connecting does not test the reach, no result is demanded of Connect, and the calls
    // below must cope on their own.
    if (peer->connectChecksReach()) {
        EXPECT_FALSE(connector.Connect(where));
        EXPECT_FALSE(connector.Message.isEmpty());
    }
    EXPECT_TRUE(connector.ListItems(where).isEmpty());
    EXPECT_TRUE(connector.ListFolders(where).isEmpty());
    EXPECT_FALSE(connector.GetItem(where + QStringLiteral("x.txt"), local.file(QStringLiteral("x.txt"))));
    EXPECT_FALSE(connector.SelectItem(where + QStringLiteral("x.txt")));
    // With nothing reached, the date passed in comes back unchanged.
    EXPECT_EQ(connector.SetDateTime(where + QStringLiteral("x.txt"), QStringLiteral("20200102030405UTC")),
              QStringLiteral("20200102030405UTC"));
}

TEST_P(ConnectorSuite, DescribesOneItemWhereOffered)
{
    put(QStringLiteral("one file.txt"), "12345");
    const QString item = peer->root() + QStringLiteral("one file.txt");
    const QString date = QStringLiteral("20210304050607UTC");
    if (!peer->describesItems()) {
        EXPECT_FALSE(connector.SelectItem(item));
        EXPECT_FALSE(connector.SelectedItem.has_value());
        EXPECT_EQ(connector.SetDateTime(item, date), date);
        return;
    }
    ASSERT_TRUE(connector.SelectItem(item));
    EXPECT_EQ(connector.SelectedItem->Name, QStringLiteral("one file.txt"));
    EXPECT_EQ(connector.SelectedItem->length, 5);
    if (peer->setsDates()) {
        EXPECT_EQ(connector.SetDateTime(item, date), date);
        // Selected anew, so that the date is read after the change and not taken from the earlier
        // selection.
        ASSERT_TRUE(connector.SelectItem(item));
        EXPECT_EQ(connector.SelectedItem->Datum, date);
    } else {
        EXPECT_FALSE(connector.SelectedItem->Datum.isEmpty());
        // A date that cannot be set is answered with the one the item really has, not the one
        // asked for.
        EXPECT_EQ(connector.SetDateTime(item, date), connector.SelectedItem->Datum);
    }

    EXPECT_FALSE(connector.SelectItem(peer->root() + QStringLiteral("not there.txt")));
    // The earlier selection must not survive a failed one, or a caller would read another item's
    // data.
    EXPECT_FALSE(connector.SelectedItem.has_value());
}

TEST_P(ConnectorSuite, ANewConnectorSeesWhatWasStored)
{
    // Connectors keep their listings; a released one is gone with them.
    EXPECT_TRUE(connector.ListItems(peer->root()).isEmpty());
    QString item = peer->root() + QStringLiteral("later.txt");
    if (peer->storesItems()) {
        ASSERT_TRUE(connector.SetItem(item, localFile(QStringLiteral("l.txt"), "later")));
    } else {
        put(QStringLiteral("later.txt"), "later");
    }
    // The listing above was taken while the root was empty. Without the release, a kept listing
    // could still answer with no items, above all where the file was planted behind the
    // connector's back.
    connector.Disconnect();
    const QList<vuskConnectorItem> items = connector.ListItems(peer->root());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Name, QStringLiteral("later.txt"));
    EXPECT_EQ(items[0].length, 5);
}
