// A parent with many children finds them through an index of their names; renames, removals, key changes and
// names that differ only in case must find exactly the child a walk over the children finds.
#include "core/SyncDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The first child of the kind (first four characters of the key) whose name equals name ignoring case.
vuskSync_ItemPtr firstByWalk(const vuskSync_ItemPtr& parent, const QString& key, const QString& name)
{
    for (vuskSync_ItemPtr child = parent->FirstChild(); child; child = child->NextSibling()) {
        if (child->Key.left(4) == key.left(4) && child->ParameterFilename().toLower() == name.toLower())
            return child;
    }
    return nullptr;
}

qsizetype childCount(const vuskSync_ItemPtr& parent)
{
    qsizetype count = 0;
    for (vuskSync_ItemPtr child = parent->FirstChild(); child; child = child->NextSibling())
        ++count;
    return count;
}

const QString kFile = QStringLiteral("File");
const QString kPath = QStringLiteral("Path");

class ItemChildLookup : public ::testing::TestWithParam<int>
{
protected:
    // A parent with GetParam() files and as many folders, searched once so that a large one holds its index.
    vuskSync_ItemPtr parentWithChildren()
    {
        doc.ClearItems();
        const vuskSync_ItemPtr parent = doc.RootItem->NewItem(kPath, QStringLiteral("Daten"), QString(), QString());
        for (int i = 0; i < GetParam(); ++i) {
            parent->NewItem(kFile, QStringLiteral("Datei%1.txt").arg(i, 3, 10, QLatin1Char('0')), QString(), QString());
            parent->NewItem(kPath, QStringLiteral("Ordner%1").arg(i, 3, 10, QLatin1Char('0')), QString(), QString());
        }
        EXPECT_EQ(parent->ChildName(kFile, QStringLiteral("DATEI000.TXT")), QStringLiteral("Datei000.txt"));
        return parent;
    }

    SyncDocument doc;
};

} // namespace

TEST_P(ItemChildLookup, RenamedChildIsFoundByItsNewNameOnly)
{
    const vuskSync_ItemPtr parent = parentWithChildren();
    const vuskSync_ItemPtr child = parent->SaveItem(kFile, QStringLiteral("datei001.txt"), QString(), QString());
    child->SetParameterFilename(QStringLiteral("Neu.txt"));

    EXPECT_EQ(parent->ChildName(kFile, QStringLiteral("NEU.TXT")), QStringLiteral("Neu.txt"));
    EXPECT_EQ(parent->SaveItem(kFile, QStringLiteral("neu.TXT"), QString(), QString()), child);
    EXPECT_EQ(child->ParameterFilename(), QStringLiteral("neu.TXT"));
    // The old name is free: a new child.
    const qsizetype before = childCount(parent);
    const vuskSync_ItemPtr again = parent->SaveItem(kFile, QStringLiteral("Datei001.txt"), QString(), QString());
    EXPECT_NE(again, child);
    EXPECT_EQ(childCount(parent), before + 1);
    // A folder of the same name is another kind.
    EXPECT_EQ(parent->ChildName(kPath, QStringLiteral("neu.txt")), QStringLiteral("neu.txt"));
}

TEST_P(ItemChildLookup, RemovedAndReKeyedChildrenAreNotFound)
{
    const vuskSync_ItemPtr parent = parentWithChildren();
    const vuskSync_ItemPtr removed = parent->SaveItem(kFile, QStringLiteral("Datei000.txt"), QString(), QString());
    removed->Remove();
    // Renamed after it was taken out: it stays out.
    removed->SetParameterFilename(QStringLiteral("Draussen.txt"));
    const vuskSync_ItemPtr gone = parent->SaveItem(kFile, QStringLiteral("Datei002.txt"), QString(), QString());
    gone->Key = QStringLiteral("-");
    const vuskSync_ItemPtr dropped = parent->SaveItem(kFile, QStringLiteral("Datei003.txt"), QString(), QString());
    dropped->Key = QStringLiteral("Delete");
    const vuskSync_ItemPtr excluded = parent->SaveItem(kFile, QStringLiteral("Datei004.txt"), QString(), QString());
    excluded->Key = QStringLiteral("FileExclude");
    // "File" and "FileExclude" are one kind.
    EXPECT_EQ(parent->SaveItem(kFile, QStringLiteral("datei004.txt"), QString(), QString()), excluded);

    // A project's list names both: the file taken out by a run comes back as a new child, the one marked as no
    // longer listed is there.
    const qsizetype before = childCount(parent);
    parent->AdjustSubItems({QStringLiteral("DATEI002.TXT"), QStringLiteral("Datei003.txt")}, kFile);
    EXPECT_EQ(childCount(parent), before + 1);
    EXPECT_EQ(firstByWalk(parent, kFile, QStringLiteral("datei002.txt"))->ParameterFilename(),
              QStringLiteral("DATEI002.TXT"));
    for (const QString& name : {QStringLiteral("datei000.txt"), QStringLiteral("Draussen.txt")}) {
        const vuskSync_ItemPtr found = parent->SaveItem(kFile, name, QString(), QString());
        EXPECT_NE(found, removed) << name.toStdString();
        EXPECT_EQ(found->Parent(), parent);
    }
    EXPECT_NE(parent->SaveItem(kFile, QStringLiteral("datei002.txt"), QString(), QString()), gone);
    EXPECT_EQ(gone->ParameterFilename(), QStringLiteral("Datei002.txt"));
    EXPECT_NE(parent->SaveItem(kFile, QStringLiteral("datei003.txt"), QString(), QString()), dropped);
}

TEST_P(ItemChildLookup, CaseVariantsFindTheFirstInOrder)
{
    const vuskSync_ItemPtr parent = parentWithChildren();
    // Names that differ only in case (a Linux folder may hold both), including outside ASCII.
    const vuskSync_ItemPtr upper = parent->NewItem(kFile, QStringLiteral("ÄRGER.txt"), QString(), QString());
    const vuskSync_ItemPtr lower = parent->NewItem(kFile, QStringLiteral("ärger.TXT"), QString(), QString());
    EXPECT_EQ(firstByWalk(parent, kFile, QStringLiteral("Ärger.txt")), upper);
    EXPECT_EQ(parent->ChildName(kFile, QStringLiteral("Ärger.Txt")), QStringLiteral("ÄRGER.txt"));
    EXPECT_EQ(parent->SaveItem(kFile, QStringLiteral("äRGER.txt"), QString(), QString()), upper);
    // The first one renamed away: the second is next.
    upper->SetParameterFilename(QStringLiteral("Zorn.txt"));
    EXPECT_EQ(parent->SaveItem(kFile, QStringLiteral("Ärger.txt"), QString(), QString()), lower);
    // A match by ID before the match by name.
    lower->SetParameterID(QStringLiteral("{7}"));
    EXPECT_EQ(parent->SaveItem(kFile, QStringLiteral("anders.txt"), QStringLiteral("{7}"), QString()), lower);
}

// Random additions, renames (also of case only), removals and key changes, each followed by look-ups of
// every name used so far: the answer is the child a walk finds.
TEST_P(ItemChildLookup, AgreesWithAWalkOverTheChildren)
{
    const vuskSync_ItemPtr parent = parentWithChildren();
    std::mt19937 random(GetParam());
    const auto pick = [&random](qsizetype size) {
        return std::uniform_int_distribution<qsizetype>(0, size - 1)(random);
    };
    QStringList names;
    for (int i = 0; i < 2 * GetParam() + 8; ++i)
        names << QStringLiteral("n%1.txt").arg(i);
    const QStringList keys{kFile, QStringLiteral("FileExclude"), kPath, QStringLiteral("-"), QStringLiteral("Delete")};
    std::vector<vuskSync_ItemPtr> linked;
    for (int step = 0; step < 400; ++step) {
        QString name = names.at(pick(names.size()));
        if (pick(2) == 0)
            name = name.toUpper();
        switch (pick(5)) {
        case 0:
            linked.push_back(parent->NewItem(keys.at(pick(3)), name, QString(), QString()));
            break;
        case 1:
            if (!linked.empty())
                linked.at(pick(linked.size()))->SetParameterFilename(name);
            break;
        case 2:
            if (!linked.empty()) {
                const qsizetype at = pick(linked.size());
                linked.at(at)->Remove();
                linked.erase(linked.begin() + at);
            }
            break;
        case 3:
            if (!linked.empty())
                linked.at(pick(linked.size()))->Key = keys.at(pick(keys.size()));
            break;
        default:
            linked.push_back(parent->SaveItem(keys.at(pick(3)), name, QString(), QString()));
            break;
        }
        for (const QString& probe : std::as_const(names)) {
            for (const QString& key : {kFile, kPath}) {
                const vuskSync_ItemPtr expected = firstByWalk(parent, key, probe);
                ASSERT_EQ(parent->ChildName(key, probe), expected ? expected->ParameterFilename() : probe)
                    << "step " << step << " " << probe.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FewAndMany, ItemChildLookup, ::testing::Values(2, 40));
