/*
 * Exercises the item tree of a SyncDocument: how paths are split into nested items, how siblings
 * are sorted, found again and removed, and which flags, icons and version texts items get. Most
 * tests build a small tree from RootItem downwards with AddItem, AddFilePath or NewItem and read
 * it back over the sibling links or with one of the GetNext walks. The helpers at the top turn
 * both kinds of reading into name lists, so a single comparison checks order and links together.
 * Items are held by shared pointers, so a test can go on using an item after it has left the tree.
 */
#include "base/StdModulFiles.h"
#include "core/SyncDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Follows the links from the first child until a null pointer ends the chain; an item without
// children gives an empty list.
QStringList childNames(const vuskSync_ItemPtr& parent)
{
    QStringList names;
    for (vuskSync_ItemPtr c = parent->FirstChild(); c; c = c->NextSibling())
        names << c->ParameterFilename();
    return names;
}

// Starts at the last child and prepends each name, so the result reads forwards and can be
// compared with the same list as childNames. If the two differ, the links of one direction are
// broken.
QStringList childNamesBackwards(const vuskSync_ItemPtr& parent)
{
    QStringList names;
    for (vuskSync_ItemPtr c = parent->LastChild(); c; c = c->PrevSibling())
        names.prepend(c->ParameterFilename());
    return names;
}

// The walk function takes the item by reference, moves it one step on and returns false at the
// end. It is called before the first name is read, so RootItem, the starting point, is not listed
// itself. At the end the item must be null, which the check below the loop demands.
template <typename Walk>
QStringList walk(const SyncDocument& doc, Walk next)
{
    QStringList names;
    vuskSync_ItemPtr item = doc.RootItem;
    while (next(item))
        names << item->ParameterFilename();
    EXPECT_EQ(item, nullptr);
    return names;
}

TEST(ItemTree, PathsBecomeChainsOfFolderItems)
{
    SyncDocument doc;
    doc.AddFilePath(QStringLiteral("File"), QStringLiteral("/data/a/b/x.txt"));
    // The leading slash becomes an item of its own, named "/", with the rest of the path as a
    // chain below it.
    const vuskSync_ItemPtr root = doc.RootItem->FirstChild();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ParameterFilename(), QStringLiteral("/"));
    EXPECT_EQ(root->Key, QStringLiteral("Path"));
    EXPECT_EQ(root->flags, SyncItemFlag::AboveScan);
    EXPECT_EQ(root->CheckState(), 12);
    EXPECT_EQ(root->Icon(), QStringLiteral("drive"));
    EXPECT_EQ(root->Indent(), 0);

    // Upper case in the asked path makes no difference to the search, and FullFilename still gives
    // the spelling that was stored.
    const vuskSync_ItemPtr file = doc.GetItem(QStringLiteral("File"), QStringLiteral("/DATA/a/b/x.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->FullFilename(), QStringLiteral("/data/a/b/x.txt"));
    EXPECT_EQ(file->flags, SyncItemFlag::Plain);
    // Indent counts the levels below RootItem: "/" is 0, data 1, a 2, b 3 and x.txt 4. RootItem
    // itself therefore has -1.
    EXPECT_EQ(file->Indent(), 4);
    EXPECT_EQ(file->Parent()->flags, SyncItemFlag::AboveScan);
    // The kind must match as well as the path, so a file asked for as a folder is not found.
    EXPECT_EQ(doc.GetItem(QStringLiteral("Path"), QStringLiteral("/data/a/b/x.txt")), nullptr);
    EXPECT_EQ(doc.GetItem(QStringLiteral("Path"), QStringLiteral("/data/a"))->ParameterFilename(), QStringLiteral("a"));

    // The folders are found again; the file is made a second time.
    doc.AddFilePath(QStringLiteral("File"), QStringLiteral("/data/a/b/x.txt"));
    EXPECT_EQ(childNames(file->Parent()), (QStringList{"x.txt", "x.txt"}));
    EXPECT_EQ(walk(doc, SyncDocument::GetNext), (QStringList{"/", "data", "a", "b", "x.txt", "x.txt"}));
    EXPECT_EQ(doc.RootItem->Indent(), -1);
}

TEST(ItemTree, VariableAndDrivePathsKeepTheirNames)
{
    SyncDocument doc;
    EXPECT_TRUE(doc.isEmpty());
    // Backslashes separate folders here just as slashes do, and FullFilename joins the parts with
    // slashes. The variable name stays the first item, with no "/" item put above it.
    const auto a =
        doc.AddItem(QStringLiteral("File"), QStringLiteral("$Daten\\x\\y.doc"), QStringLiteral("{1}"), QString());
    EXPECT_FALSE(doc.isEmpty());
    EXPECT_EQ(a->ParameterID(), QStringLiteral("{1}"));
    EXPECT_EQ(doc.RootItem->FirstChild()->ParameterFilename(), QStringLiteral("$Daten"));
    EXPECT_EQ(a->FullFilename(), QStringLiteral("$Daten/x/y.doc"));
    const auto b = doc.AddItem(QStringLiteral("File"), QStringLiteral("C:\\Daten\\a.txt"), QString(), QString());
    // Two levels above a.txt stands the item for "C:", which gets the drive icon although the path
    // has no leading slash.
    EXPECT_EQ(b->Parent()->Parent()->Icon(), QStringLiteral("drive"));
    EXPECT_EQ(StdModul::FileName(b->FullFilename()), QStringLiteral("a.txt"));
    // A path below an item is taken relative to it.
    const auto c =
        a->Parent()->NewItem(QStringLiteral("File"), QStringLiteral("$Daten/x/sub/z.doc"), QString(), QString());
    // The folder x already stands for "$Daten/x", so that part is dropped and only "sub/z.doc" is
    // built below it. Otherwise the start of the path would appear twice.
    EXPECT_EQ(c->FullFilename(), QStringLiteral("$Daten/x/sub/z.doc"));
    EXPECT_EQ(c->Parent()->Key, QStringLiteral("Path"));
}

// A run makes a file's path from its folder's path while no name in the tree changed since: both ways give
// the same path, and every change of a name, a parent or a removal is counted.
TEST(ItemTree, PathFromTheFolderPathIsTheItemsOwn)
{
    SyncDocument doc;
    // One path for each way a path can start: root slash, variable, drive and network share. The
    // last one reuses the folders of the first and also makes the folder sub, which the move
    // further down needs.
    const QString paths[] = {"/data/a/b/x.txt",
                             "$Daten\\x\\y.doc",
                             "C:\\Daten\\a.txt",
                             "\\\\server\\share\\d\\f.txt",
                             "/data/a/b/sub/z.txt"};
    for (const QString& path : paths) {
        const vuskSync_ItemPtr file = doc.AddItem(QStringLiteral("File"), path, QString(), QString());
        ASSERT_TRUE(file && file->Parent() && file->Parent()->Parent()) << path.toStdString();
        // FullFilenameBelow takes the folder's path as given instead of climbing the parents, so
        // it has to agree with FullFilename for every kind of start.
        EXPECT_EQ(file->FullFilenameBelow(file->Parent()->FullFilename()), file->FullFilename()) << path.toStdString();
    }
    const vuskSync_ItemPtr file = doc.GetItem(QStringLiteral("File"), QStringLiteral("/data/a/b/x.txt"));
    ASSERT_TRUE(file);
    const vuskSync_ItemPtr folder = file->Parent();
    const vuskSync_ItemPtr other = doc.GetItem(QStringLiteral("Path"), QStringLiteral("/data/a/b/sub"));
    ASSERT_TRUE(other);
    // These steps run in this order on the same items, each on what the one before left: the
    // folder is renamed, the file moves out of it to sub, and then the file is removed.
    const std::function<void()> changes[] = {
        [&] { folder->SetParameterFilename(QStringLiteral("B")); },
        [&] { file->SetParent(other); },
        [&] { file->Remove(); },
    };
    for (const auto& change : changes) {
        // The counter belongs to the class and not to one document, so its value depends on
        // whatever ran earlier. Only the difference across one change means anything.
        const quint64 before = vuskSync_Item::NamesChanged();
        change();
        EXPECT_NE(vuskSync_Item::NamesChanged(), before);
    }
}

TEST(ItemTree, NewAndScanMarkers)
{
    SyncDocument doc;
    const auto folder = doc.AddItem(QStringLiteral("Path"), QStringLiteral("/d/f"), QString(), QString());
    // A version of "?" is a marker and not a value: it sets the New flag, and the stored version
    // stays empty.
    const auto fresh = folder->NewItem(QStringLiteral("File"), QStringLiteral("n.txt"), QString(), QStringLiteral("?"));
    EXPECT_EQ(fresh->flags, SyncItemFlag::New);
    EXPECT_EQ(fresh->ParameterVersion(), QString());
    EXPECT_EQ(fresh->CheckState(), 1);

    // In the same way the ID "scan" sets the Scan flag and is not kept as an ID. The folders above
    // it turn to AboveScan, up to "/", while RootItem stays Plain.
    const auto scanned =
        folder->NewItem(QStringLiteral("Path"), QStringLiteral("s"), QStringLiteral("scan"), QString());
    EXPECT_EQ(scanned->flags, SyncItemFlag::Scan);
    EXPECT_EQ(scanned->ParameterID(), QString());
    EXPECT_EQ(folder->flags, SyncItemFlag::AboveScan);
    EXPECT_EQ(doc.RootItem->FirstChild()->flags, SyncItemFlag::AboveScan); // "/"
    EXPECT_EQ(doc.RootItem->flags, SyncItemFlag::Plain);
    const auto inside =
        scanned->NewItem(QStringLiteral("File"), QStringLiteral("i.txt"), QString(), QStringLiteral("?"));
    // Inside a scanned folder InScan is set even though the version "?" alone would have given
    // New.
    EXPECT_EQ(inside->flags, SyncItemFlag::InScan);
    // New wins over scan.
    const auto both =
        folder->NewItem(QStringLiteral("Path"), QStringLiteral("b"), QStringLiteral("scan"), QStringLiteral("?"));
    EXPECT_EQ(both->flags, SyncItemFlag::New);
}

TEST(ItemTree, ChildrenAreSortedFoldersFirst)
{
    SyncDocument doc;
    const auto p = doc.RootItem;
    // The kinds and names are mixed on purpose, so the expected order can only come from the
    // sorting done at insertion.
    const std::pair<const char*, const char*> inserts[] = {
        {"File", "b.txt"},
        {"Path", "Zeta"},
        {"File", "A.txt"},
        {"Path", "alpha"},
        {"Project", "p2"},
        {"Url", "u"},
        {"Project", "p1"},
        {"FileExclude", "c.txt"},
        {"PathExclude", "beta"},
    };
    for (const auto& [key, name] : inserts)
        p->NewItem(QString::fromLatin1(key), QString::fromLatin1(name), QString(), QString());
    // Kinds come first, then names without regard to case, so alpha stands before Zeta.
    // PathExclude sorts among the folders (beta), but FileExclude does not sort among the files:
    // c.txt comes last, even after the Url.
    const QStringList expected{"alpha", "beta", "Zeta", "A.txt", "b.txt", "p1", "p2", "u", "c.txt"};
    EXPECT_EQ(childNames(p), expected);
    // Inserting in the middle has to set the links in both directions, so the list is read from
    // the end too.
    EXPECT_EQ(childNamesBackwards(p), expected);
}

TEST(ItemTree, SaveItemFindsByKindAndNameOrId)
{
    SyncDocument doc;
    const auto p = doc.RootItem;
    const auto excluded =
        p->NewItem(QStringLiteral("FileExclude"), QStringLiteral("x.txt"), QStringLiteral("{9}"), QStringLiteral("v1"));
    // File also finds a FileExclude item, ignoring case. The item keeps its Key but takes the new
    // spelling of the name. An empty ID overwrites the old one, whereas the version "?" leaves
    // "v1" as it was.
    const auto found = p->SaveItem(QStringLiteral("File"), QStringLiteral("X.TXT"), QString(), QStringLiteral("?"));
    EXPECT_EQ(found, excluded);
    EXPECT_EQ(found->Key, QStringLiteral("FileExclude"));
    EXPECT_EQ(found->ParameterFilename(), QStringLiteral("X.TXT"));
    EXPECT_EQ(found->ParameterID(), QString()); // emptied
    EXPECT_EQ(found->ParameterVersion(), QStringLiteral("v1"));
    // By ID under another name.
    found->SetParameterID(QStringLiteral("{9}"));
    // The name matches nothing here, so the ID alone leads to the item, which then takes over the
    // new name and version.
    EXPECT_EQ(
        p->SaveItem(QStringLiteral("File"), QStringLiteral("renamed.txt"), QStringLiteral("{9}"), QStringLiteral("v2")),
        excluded);
    EXPECT_EQ(excluded->ParameterFilename(), QStringLiteral("renamed.txt"));
    EXPECT_EQ(excluded->ParameterVersion(), QStringLiteral("v2"));
    // Another kind with the same name is another item.
    EXPECT_NE(p->SaveItem(QStringLiteral("Path"), QStringLiteral("renamed.txt"), QString(), QString()), excluded);
    // Both File calls ended at the same item; only the Path call added one.
    EXPECT_EQ(childNames(p).size(), 2);
}

TEST(ItemTree, WalksOverScannedFoldersAndNewItems)
{
    SyncDocument doc;
    // The tree gets one item of each sort the walks treat differently: a listed file, a scanned
    // folder with a file inside, a new file, an excluded file and a Url.
    doc.AddFilePath(QStringLiteral("File"), QStringLiteral("/d/a.txt"));
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("/d/s"));
    const auto scanned = doc.GetItem(QStringLiteral("Path"), QStringLiteral("/d/s"));
    scanned->NewItem(QStringLiteral("File"), QStringLiteral("in.txt"), QString(), QString());
    const auto d = doc.GetItem(QStringLiteral("Path"), QStringLiteral("/d"));
    d->NewItem(QStringLiteral("File"), QStringLiteral("new.txt"), QString(), QStringLiteral("?"));
    d->NewItem(QStringLiteral("FileExclude"), QStringLiteral("x.txt"), QString(), QString());
    doc.AddItem(QStringLiteral("Url"), QStringLiteral("http://h/"), QString(), QString());

    // GetNext visits everything, parents before their children, so in.txt follows directly after
    // its folder s.
    EXPECT_EQ(walk(doc, SyncDocument::GetNext),
              (QStringList{"/", "d", "s", "in.txt", "a.txt", "new.txt", "x.txt", "http://h/"}));
    EXPECT_EQ(walk(doc, SyncDocument::GetNextScan), (QStringList{"s"}));
    // GetNextFile leaves out in.txt, which lies in a scanned folder, and new.txt, which is marked
    // New. The excluded x.txt is still returned, so callers must look at the Key themselves.
    EXPECT_EQ(walk(doc, SyncDocument::GetNextFile), (QStringList{"a.txt", "x.txt"}));
    // GetNextTop stays on the direct children of RootItem and does not go down into them.
    EXPECT_EQ(walk(doc, SyncDocument::GetNextTop), (QStringList{"/", "http://h/"}));
}

TEST(ItemTree, ScannedDriveIsNeverReturned)
{
    SyncDocument doc;
    doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("C:"), QStringLiteral("scan"), QString());
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("/"));
    vuskSync_ItemPtr item = doc.RootItem;
    // Both items in this tree stand for drives. The scan walk passes over them, so the very first
    // call returns false and leaves the item null.
    EXPECT_FALSE(SyncDocument::GetNextScan(item));
    EXPECT_EQ(item, nullptr);
}

TEST(ItemTree, RemovedItemStillLeadsTheWalkOn)
{
    SyncDocument doc;
    const auto a = doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("A"), QString(), QString());
    a->NewItem(QStringLiteral("File"), QStringLiteral("a1"), QString(), QString());
    doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("B"), QString(), QString());
    doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("C"), QString(), QString());

    vuskSync_ItemPtr item = doc.RootItem;
    ASSERT_TRUE(SyncDocument::GetNext(item));
    ASSERT_EQ(item, a);
    // The walk is standing on this item when it is taken out. It keeps its child and its way
    // onward, so GetNext still reaches a1, B and C, although the sibling list no longer holds it.
    a->Remove();
    a->Remove(); // a second time changes nothing
    QStringList rest;
    while (SyncDocument::GetNext(item))
        rest << item->ParameterFilename();
    EXPECT_EQ(rest, (QStringList{"a1", "B", "C"}));
    EXPECT_EQ(childNames(doc.RootItem), (QStringList{"B", "C"}));
    EXPECT_EQ(childNamesBackwards(doc.RootItem), (QStringList{"B", "C"}));

    // Removing by kind and path ignores case as well: "c" takes out C. C was the last child, so
    // LastChild has to move back to B.
    doc.Remove(QStringLiteral("Path"), QStringLiteral("c"));
    EXPECT_EQ(childNames(doc.RootItem), (QStringList{"B"}));
    EXPECT_EQ(doc.RootItem->LastChild()->ParameterFilename(), QStringLiteral("B"));
}

TEST(ItemTree, AdjustSubItemsFollowsAList)
{
    SyncDocument doc;
    const auto p = doc.RootItem->NewItem(QStringLiteral("Project"), QStringLiteral("p.vbp"), QString(), QString());
    p->NewItem(QStringLiteral("File"), QStringLiteral("x"), QString(), QString());
    p->NewItem(QStringLiteral("File"), QStringLiteral("Y"), QString(), QString());
    // The Key is changed only after the insertion, so this item keeps the place it was sorted into
    // as a File.
    p->NewItem(QStringLiteral("File"), QStringLiteral("w"), QString(), QString())->Key = QStringLiteral("-");
    p->AdjustSubItems({QStringLiteral("y"), QStringLiteral("w")}, QStringLiteral("File"));
    QStringList state;
    for (auto c = p->FirstChild(); c; c = c->NextSibling())
        state << c->ParameterFilename() + QLatin1Char(':') + c->Key;
    // Y is found by "y" and stays. x is not in the list and gets the Key Delete but remains in the
    // tree. The item with the Key "-" does not count as a File, so a second w is made beside it.
    EXPECT_EQ(state, (QStringList{"w:-", "w:File", "x:Delete", "Y:File"}));

    p->AdjustSubItems({}, QStringLiteral("File"));
    state.clear();
    for (auto c = p->FirstChild(); c; c = c->NextSibling())
        state << c->Key;
    // An empty list marks each remaining File item for deletion; the item with "-" is again left
    // alone.
    EXPECT_EQ(state, (QStringList{"-", "Delete", "Delete", "Delete"}));
}

TEST(ItemTree, IconsCheckStatesAndRecords)
{
    struct Case
    {
        const char* key;
        const char* name;
        qint16 flags;
        const char* icon;
        qint16 check;
    };
    // The check state depends on kind, name and flags together: a plain folder gives 2, an
    // excluded one 1, and the drive "D:" 12. For files the flags decide, as a.txt with -1 gives 1
    // and c.txt with 3 gives 2.
    const Case cases[] = {
        {"Path", "docs", 0, "path", 2},
        {"PathExclude", "tmp", 0, "path", 1},
        {"Path", "D:", 2, "drive", 12},
        {"File", "a.txt", -1, "file", 1},
        {"FileExclude", "b.txt", 2, "file", 1},
        {"File", "c.txt", 3, "file", 2},
        {"Project", "p.vbp", 1, "project", 2},
        {"Url", "http://h/", 0, "url", 2},
    };
    for (const auto& c : cases) {
        vuskSync_Item item;
        item.Key = QString::fromLatin1(c.key);
        item.SetParameterFilename(QString::fromLatin1(c.name));
        item.flags = c.flags;
        EXPECT_EQ(item.Icon(), QString::fromLatin1(c.icon)) << c.key;
        EXPECT_EQ(item.CheckState(), c.check) << c.key;
    }
    vuskSync_Item item;
    item.SetParameterID(QStringLiteral("{1}"));
    item.SetParameterFilename(QStringLiteral("a|b\\c"));
    // The bar separates the fields of a record, so a bar or backslash inside a value gets a
    // backslash before it: a|b\c is written as a\|b\\c. No Key was set, and the type is still
    // written as file.
    EXPECT_EQ(item.ToString(), QStringLiteral("ID={1}|Type=file|Text=a\\|b\\\\c"));
    // Without SyncData the text is simply empty, so this has to be checked before the data is
    // assigned.
    EXPECT_EQ(item.SyncString(), QString());
    item.SyncData = std::make_shared<vuskSync_DataItem>(QStringLiteral("ID={1}"));
    EXPECT_EQ(item.SyncString(), QStringLiteral("ID={1}"));
}

TEST(ItemTree, SetUpFlagChangesOnlyPlainItems)
{
    SyncDocument doc;
    const auto file = doc.AddItem(QStringLiteral("File"), QStringLiteral("/a/b/c.txt"), QString(), QString());
    const auto b = file->Parent();
    // Setting the flag by hand puts an item that is not Plain in the middle of the chain.
    b->flags = SyncItemFlag::Scan;
    // The climb starts at the file itself and passes over b without stopping, so the folder a
    // above it is still marked. RootItem is left out.
    file->SetUpFlag(SyncItemFlag::AboveScan);
    EXPECT_EQ(file->flags, SyncItemFlag::AboveScan);
    EXPECT_EQ(b->flags, SyncItemFlag::Scan);
    EXPECT_EQ(b->Parent()->flags, SyncItemFlag::AboveScan);
    EXPECT_EQ(doc.RootItem->flags, SyncItemFlag::Plain);
}

TEST(ItemTree, SetVersionTexts)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("v.txt"), "hello");
    // Only the path is made here and no file is written, so this is the case of a file that cannot
    // be found.
    const QString missing = dir.file(QStringLiteral("gone.txt"));
    const QString dat = QStringLiteral("02.03.2011 04:05:06");
    const QString other = QStringLiteral("02.03.2011 04:05:07");
    struct Case
    {
        QString file;
        quint8 check;
        QString local;
        QString version;
    };
    // The fields are the given date, the size, a value asked for by check, and the local date if
    // it differs. "hello" has five bytes, hence "|5". Unused fields at the end are dropped, but
    // those before a used one stay empty: 04:05:07 against 04:05:06 gives "|5||20110302040507".
    // For the missing file size and value are both empty, which leaves three bars, and without a
    // file name only the date remains.
    const Case cases[] = {
        {file, 0, dat, dat + QStringLiteral("|5")},
        {file, 0, other, dat + QStringLiteral("|5||20110302040507")},
        {file, 4, dat, dat + QStringLiteral("|5|907060870")},
        {file, 7, other, dat + QStringLiteral("|5|907060870|20110302040507")},
        {missing, 4, other, dat + QStringLiteral("|||20110302040507")},
        {QString(), 0, dat, dat},
    };
    for (const auto& c : cases) {
        vuskSync_Item item;
        item.SetVersion(dat, c.file, c.check, c.local);
        EXPECT_EQ(item.ParameterVersion(), c.version);
    }
}

TEST(ItemTree, UrlsGoBelowTheirSite)
{
    SyncDocument doc;
    const auto site = doc.AddItem(QStringLiteral("Url"), QStringLiteral("http://h/"), QString(), QString());
    const auto page = doc.AddItem(
        QStringLiteral("Url"), QStringLiteral("HTTP://h/a/b.html"), QStringLiteral("{2}"), QStringLiteral("v"));
    // The site is found although the page writes HTTP in capitals, and the page keeps its own
    // spelling in FullFilename.
    EXPECT_EQ(page->Parent(), site);
    EXPECT_EQ(page->FullFilename(), QStringLiteral("HTTP://h/a/b.html"));
    EXPECT_EQ(page->ParameterVersion(), QStringLiteral("v"));
    // An address that matches no known site goes directly below RootItem.
    EXPECT_EQ(doc.AddItem(QStringLiteral("Url"), QStringLiteral("http://other/"), QString(), QString())->Parent(),
              doc.RootItem);
}

TEST(ItemTree, DeepAndWideTreesAreReleasedWithoutDeepRecursion)
{
    SyncDocument doc;
    QString deep;
    // This makes a chain of 50000 folders. If releasing a parent released its child by recursion,
    // a chain this deep could use up the stack; a long row of siblings can do the same when each
    // one holds the next.
    for (int i = 0; i < 50000; ++i)
        deep += QStringLiteral("d/");
    doc.AddItem(QStringLiteral("File"), deep + QStringLiteral("f.txt"), QString(), QString());
    const auto wide = doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("w"), QString(), QString());
    // Descending names: each goes first, so building stays cheap.
    for (int i = 50000; i > 0; --i)
        wide->NewItem(
            QStringLiteral("File"), QString::number(i).rightJustified(6, QLatin1Char('0')), QString(), QString());
    // The names are padded to six digits so that text order equals number order; without the zeros
    // "99" would sort after "100" and not each insert would go first.
    EXPECT_EQ(wide->FirstChild()->ParameterFilename(), QStringLiteral("000001"));
    doc.ClearItems();
    EXPECT_TRUE(doc.isEmpty());
}

} // namespace
