#include "core/SyncIndexMark.h"
#include "core/SyncDatabase.h"

#include <gtest/gtest.h>

namespace {

SyncIndexMark seen(const QString& text)
{
    return SyncIndexMark::FromSeen(text);
}

} // namespace

// A computer goes on from an index that is the one it saw or a later one: of its line with as many saves or more,
// or of a line started from a backup taken back at a point that computer had not passed.
TEST(SyncIndexMark, AnIndexFollowsWhatAComputerSawOnlyWhereNoSaveOfItWasLeftBehind)
{
    SyncIndexMark taken;
    taken.line = QStringLiteral("L");
    taken.saves = 7;
    const SyncIndexMark newLine = taken.Next(true);
    ASSERT_NE(newLine.line, QStringLiteral("L"));
    EXPECT_EQ(newLine.saves, 1);
    const SyncIndexMark later = newLine.Next(false).Next(false);
    const struct
    {
        const char* what;
        SyncIndexMark index;
        QString seen;
        bool follows;
    } rows[] = {
        {"the same save", taken, QStringLiteral("L 7"), true},
        {"a later save of the line", taken, QStringLiteral("L 5"), true},
        {"an older save of the line", taken, QStringLiteral("L 8"), false},
        {"another line", taken, QStringLiteral("M 1"), false},
        {"nothing seen", taken, QString(), false},
        {"an unreadable count seen", taken, QStringLiteral("L x"), false},
        {"a new line from where it was seen", newLine, QStringLiteral("L 7"), true},
        {"a new line from after what was seen", later, QStringLiteral("L 6"), true},
        {"a new line from before a save that was seen", later, QStringLiteral("L 8"), false},
        {"the new line itself", later, newLine.Seen(), true},
        {"a later save of the new line seen", newLine, later.Seen(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.index.Follows(seen(row.seen)), row.follows);
    }
}

// The lines a line went on from travel with it in the index, newest first and a few of them, and an index of an
// earlier version (none named) or a damaged list follows nothing it does not name.
TEST(SyncIndexMark, TheLinesALineWentOnFromAreKeptInTheIndex)
{
    SyncIndexMark mark;
    mark.line = QStringLiteral("L0");
    mark.saves = 3;
    for (int i = 1; i <= 10; ++i)
        mark = mark.Next(true).Next(false);
    SyncDatabase index;
    mark.Write(index);
    const SyncIndexMark read = SyncIndexMark::Read(index);
    EXPECT_EQ(read.line, mark.line);
    EXPECT_EQ(read.saves, 2);
    ASSERT_EQ(read.from.size(), 8);
    EXPECT_EQ(read.from, mark.from);
    EXPECT_EQ(read.from.first().second, 2);
    EXPECT_FALSE(read.Follows(seen(QStringLiteral("L0 3"))));
    EXPECT_TRUE(read.Follows(seen(read.from.last().first + QStringLiteral(" 2"))));

    index.FindItem(QStringLiteral("Type"), QStringLiteral("parameter"));
    index.SetItemValue(QStringLiteral("IndexFrom"), read.from.first().first + QStringLiteral(" 2 X zwei"));
    const SyncIndexMark damaged = SyncIndexMark::Read(index);
    EXPECT_EQ(damaged.from.size(), 1);
    index.SetItemValue(QStringLiteral("IndexFrom"), QString());
    EXPECT_TRUE(SyncIndexMark::Read(index).from.isEmpty());
}
