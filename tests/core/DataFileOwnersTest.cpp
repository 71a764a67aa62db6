#include "core/DataFileOwners.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

vuskSync_DataItemPtr record(const QString& id, const QString& dataFile, const QString& text)
{
    return std::make_shared<vuskSync_DataItem>(QStringLiteral("ID=") + id + QStringLiteral("|Type=file|Text=") + text +
                                               QStringLiteral("|DataFile=") + dataFile);
}

} // namespace

// A name is found by every spelling the folders take for it, and only by those.
TEST(DataFileOwners, ANameIsFoundAsTheFoldersCompareIt)
{
    DataFileOwners owners;
    ASSERT_TRUE(owners.add(record(QStringLiteral("{A}"), QStringLiteral("Docs/Notes.txt"), QStringLiteral("$D/x"))));
    struct Case
    {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"Docs/Notes.txt", true},
        {"docs/notes.TXT", true},
        {"DOCS\\NOTES.TXT", true},
        {"Docs/Notes.txt.bf", false},
        {"Docs_Notes.txt", false},
        {"Notes.txt", false},
    };
    for (const Case& c : cases) {
        const DataFileOwners::Owner* owner = owners.find(QString::fromUtf8(c.name));
        EXPECT_EQ(owner != nullptr, c.found) << c.name;
        if (owner) {
            EXPECT_EQ(owner->id(), QStringLiteral("{A}"));
            EXPECT_EQ(owner->name(), QStringLiteral("Docs/Notes.txt"));
        }
    }
}

// The first record keeps a name against add; take gives it to the uploaded record. What an owner says of the name
// and the ID is what the record had when it took the name, whatever the record holds later; its file is the
// record's now.
TEST(DataFileOwners, AnOwnerKeepsTheNameAndIdItTookTheNameWith)
{
    DataFileOwners owners;
    const vuskSync_DataItemPtr first = record(QStringLiteral("{A}"), QStringLiteral("n.txt"), QStringLiteral("$D/a"));
    const vuskSync_DataItemPtr second = record(QStringLiteral("{B}"), QStringLiteral("N.TXT"), QStringLiteral("$D/b"));
    ASSERT_TRUE(owners.add(first));
    EXPECT_FALSE(owners.add(second));
    EXPECT_EQ(owners.find(QStringLiteral("n.txt"))->id(), QStringLiteral("{A}"));

    first->SetItemValue(QStringLiteral("ID"), QStringLiteral("{C}"));
    first->SetItemValue(QStringLiteral("DataFile"), QStringLiteral("other.txt"));
    first->SetItemValue(QStringLiteral("Text"), QStringLiteral("$D/moved"));
    const DataFileOwners::Owner* owner = owners.find(QStringLiteral("N.txt"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->id(), QStringLiteral("{A}"));
    EXPECT_EQ(owner->name(), QStringLiteral("n.txt"));
    EXPECT_EQ(owner->text(), QStringLiteral("$D/moved"));
    EXPECT_EQ(owners.find(QStringLiteral("other.txt")), nullptr);

    owners.take(second);
    owner = owners.find(QStringLiteral("n.txt"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->id(), QStringLiteral("{B}"));
    EXPECT_EQ(owner->text(), QStringLiteral("$D/b"));
}

// Many names, each found with its own record: none is lost to another name of the same hash bucket.
TEST(DataFileOwners, ManyNamesKeepTheirOwners)
{
    DataFileOwners owners;
    constexpr int count = 5000;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        ASSERT_TRUE(owners.add(record(QStringLiteral("{") + n + QLatin1Char('}'),
                                      QStringLiteral("f/") + n + QStringLiteral(".dat"),
                                      QStringLiteral("$D/") + n)));
    }
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const DataFileOwners::Owner* owner = owners.find(QStringLiteral("F\\") + n + QStringLiteral(".DAT"));
        ASSERT_NE(owner, nullptr) << i;
        EXPECT_EQ(owner->id(), QStringLiteral("{") + n + QLatin1Char('}'));
    }
}
