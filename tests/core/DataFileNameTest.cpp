/*
 * Checks when two spellings of a data file name count as one key, in comparison, in hashing and as
 * the key of a QHash. Each pair goes through all of these, so the ways of comparing cannot drift
 * apart.
 */
#include "core/DataFileName.h"

#include <QHash>

#include <gtest/gtest.h>

// Names of one data file are one key whatever their case and separators; a name not made by another's
// case or separators is another key.
TEST(DataFileName, NamesAreOneKeyAsTheFoldersCompareThem)
{
    struct Case
    {
        QString a;
        QString b;
        bool same;
    };
    // Case is compared letter by letter: Ä matches ä, but ß does not match SS, although full
    // uppercasing would turn one into the other.
    const Case cases[] = {
        {QStringLiteral("docs/a.txt"), QStringLiteral("docs/a.txt"), true},
        {QStringLiteral("Docs/A.TXT"), QStringLiteral("docs/a.txt"), true},
        {QStringLiteral("docs\\a.txt"), QStringLiteral("DOCS/a.txt"), true},
        {QStringLiteral("Büro/Grüße.txt"), QStringLiteral("BÜRO/GRÜSSE.txt"), false},
        {QStringLiteral("Büro/Ärger.txt"), QStringLiteral("BÜRO/ÄRGER.TXT"), true},
        {QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt"), false},
        {QStringLiteral("docs/a.txt"), QStringLiteral("docs_a.txt"), false},
    };
    for (const Case& c : cases) {
        const DataFileName a{c.a};
        const DataFileName b{c.b};
        EXPECT_EQ(a == b, c.same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(a == b, vuskSyncModule::DataFileKey(c.a) == vuskSyncModule::DataFileKey(c.b));
        // Equal keys must hash alike under the same seed; different keys may collide, so nothing
        // is asked of them.
        if (c.same) {
            EXPECT_EQ(qHash(a, 7), qHash(b, 7)) << c.a.toStdString();
        }
        QHash<DataFileName, int> owners;
        owners.insert(a, 1);
        EXPECT_EQ(owners.contains(b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    }
}
