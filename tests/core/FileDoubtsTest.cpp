#include "core/FileDoubts.h"

#include <gtest/gtest.h>

// The note reads back as written, whatever the IDs and versions hold; IDs are compared ignoring case, and a
// kind this version does not know reads as the stricter doubt.
TEST(FileDoubts, ReadBackAsWritten)
{
    FileDoubts doubts;
    doubts.Set(QStringLiteral("{AB|c\\d}"),
               {FileDoubts::Order,
                QStringLiteral("2024-03-08 17:00:00 UTC|19"),
                QStringLiteral("2024-03-04 09:00:00 UTC|15")});
    doubts.Set(QStringLiteral("X1"), {FileDoubts::Order | FileDoubts::Disk, QStringLiteral("a|1"), QString()});
    doubts.Set(QStringLiteral("gone"), {FileDoubts::Disk, QStringLiteral("b|2"), QStringLiteral("c|3")});
    doubts.KeepOnly({QStringLiteral("{ab|c\\d}"), QStringLiteral("x1")});

    const FileDoubts read = FileDoubts::Read(doubts.Written());
    EXPECT_EQ(read.Written(), doubts.Written());
    const FileDoubts::Doubt* first = read.Of(QStringLiteral("{aB|C\\d}"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kinds, FileDoubts::Order);
    EXPECT_EQ(first->local, QStringLiteral("2024-03-08 17:00:00 UTC|19"));
    EXPECT_EQ(first->exchange, QStringLiteral("2024-03-04 09:00:00 UTC|15"));
    const FileDoubts::Doubt* second = read.Of(QStringLiteral("x1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kinds, FileDoubts::Order | FileDoubts::Disk);
    EXPECT_TRUE(second->exchange.isEmpty());
    EXPECT_EQ(read.Of(QStringLiteral("gone")), nullptr);

    const FileDoubts other = FileDoubts::Read(QStringLiteral("Y|z|a\\|1|b\\|2|cut"));
    ASSERT_NE(other.Of(QStringLiteral("y")), nullptr);
    EXPECT_EQ(other.Of(QStringLiteral("y"))->kinds, FileDoubts::Order);
    EXPECT_EQ(other.Of(QStringLiteral("cut")), nullptr);
}
