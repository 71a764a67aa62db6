#include "core/ParentAndName.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    QString path;
    QString name;
};

// Every path reads back exactly, whether or not it ends in the name it is given.
const Case kCases[] = {
    {QStringLiteral("/home/anna/Docs/brief.txt"), QStringLiteral("brief.txt")},
    {QStringLiteral("$Docs\\Briefe\\brief.txt"), QStringLiteral("brief.txt")},
    {QStringLiteral("/home/anna/Docs/Brief.txt"), QStringLiteral("brief.txt")}, // another case: kept whole
    {QStringLiteral("/home/anna/Docs/brief.txt"), QStringLiteral("anderes.txt")},
    {QStringLiteral("brief.txt"), QStringLiteral("brief.txt")}, // the name alone
    {QStringLiteral("/home/anna/Docs/brief.txt"), QString()},
    {QString(), QStringLiteral("brief.txt")},
    {QStringLiteral("/home/anna/Docs/ Größe "), QStringLiteral(" Größe ")},
};

TEST(ParentAndName, EveryPathReadsBackExactly)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path.toStdString() + " / " + c.name.toStdString());
        QString lastParent = QStringLiteral("/elsewhere/");
        const ParentAndName held(c.path, c.name, lastParent);
        EXPECT_EQ(held.toString(), c.path);
        EXPECT_EQ(held.toString().isNull(), c.path.isNull());
    }
}

// The files of one folder share the text of their folder; a file of another folder starts a new one.
TEST(ParentAndName, TheFilesOfAFolderShareItsText)
{
    QString lastParent;
    const ParentAndName first(QStringLiteral("/docs/a/eins.txt"), QStringLiteral("eins.txt"), lastParent);
    ASSERT_EQ(lastParent, QStringLiteral("/docs/a/"));
    const QChar* const shared = lastParent.constData();
    const ParentAndName second(QStringLiteral("/docs/a/zwei.txt"), QStringLiteral("zwei.txt"), lastParent);
    EXPECT_EQ(lastParent.constData(), shared);
    const ParentAndName third(QStringLiteral("/docs/b/drei.txt"), QStringLiteral("drei.txt"), lastParent);
    EXPECT_EQ(lastParent, QStringLiteral("/docs/b/"));
    EXPECT_EQ(first.toString(), QStringLiteral("/docs/a/eins.txt"));
    EXPECT_EQ(second.toString(), QStringLiteral("/docs/a/zwei.txt"));
    EXPECT_EQ(third.toString(), QStringLiteral("/docs/b/drei.txt"));
}

} // namespace
