#include "core/SyncDocument.h"

#include <gtest/gtest.h>

namespace {

QStringList children(const vuskSync_ItemPtr& parent)
{
    QStringList names;
    for (vuskSync_ItemPtr child = parent->FirstChild(); child; child = child->NextSibling())
        names << child->Key + QLatin1Char(' ') + child->ParameterFilename();
    return names;
}

} // namespace

// Children stay folders first, then files, each in lower-case order, whichever order they arrive in.
TEST(ItemInsertOrder, ChildrenKeepTheirSortedPlaces)
{
    SyncDocument doc;
    const vuskSync_ItemPtr root = doc.RootItem;
    for (const char* name : {"b.txt", "C.txt", "d.txt"})
        root->NewItem(QStringLiteral("File"), QLatin1String(name), QString(), QString());
    root->NewItem(QStringLiteral("Path"), QStringLiteral("zeta"), QString(), QString());
    root->NewItem(QStringLiteral("File"), QStringLiteral("a.txt"), QString(), QString());
    root->NewItem(QStringLiteral("Path"), QStringLiteral("Alpha"), QString(), QString());
    // A run removed the last file: an item of another kind no longer bounds the files, so a new file that
    // sorts before it comes after it, and one that sorts after every file comes last.
    root->LastChild()->Key = QStringLiteral("-");
    root->NewItem(QStringLiteral("File"), QStringLiteral("c0.txt"), QString(), QString());
    root->NewItem(QStringLiteral("File"), QStringLiteral("e.txt"), QString(), QString());
    EXPECT_EQ(children(root),
              (QStringList{QStringLiteral("Path Alpha"),
                           QStringLiteral("Path zeta"),
                           QStringLiteral("File a.txt"),
                           QStringLiteral("File b.txt"),
                           QStringLiteral("File C.txt"),
                           QStringLiteral("- d.txt"),
                           QStringLiteral("File c0.txt"),
                           QStringLiteral("File e.txt")}));
}
