#include "core/SyncIndexMark.h"
#include "core/SyncDatabase.h"

#include <gtest/gtest.h>

namespace {

SyncIndexMark seen(const QString& text)
{
    return SyncIndexMark::FromSeen(text);
}

// An index, what a computer saw, and whether the index follows it.
struct FollowsRow
{
    const char* what;
    SyncIndexMark index;
    QString seen;
    bool follows;
};

void expectFollows(std::initializer_list<FollowsRow> rows)
{
    for (const FollowsRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.index.Follows(seen(row.seen)), row.follows);
    }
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
    expectFollows({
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
    });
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

// Each save names itself by a token: an index saved again on an older copy of the exchange folder, with the count a
// later save had, is no save after that one for a computer that saw it. Where the computer kept no token, the counts
// decide as before.
TEST(SyncIndexMark, ASaveOnAnOlderCopyIsToldFromTheSaveOfTheSameCountByItsToken)
{
    SyncIndexMark copy;
    copy.line = QStringLiteral("L");
    copy.saves = 4;
    copy = copy.Next(false);
    const SyncIndexMark seenSave = copy.Next(false);
    const SyncIndexMark again = copy.Next(false);
    ASSERT_EQ(again.saves, seenSave.saves);
    ASSERT_NE(again.token, seenSave.token);
    // An earlier version counts on and leaves the trail as it stood.
    SyncIndexMark earlierVersion = seenSave;
    earlierVersion.saves = seenSave.saves + 1;
    earlierVersion.token.clear();
    expectFollows({
        {"the save seen", seenSave, seenSave.Seen(), true},
        {"a later save", seenSave.Next(false).Next(false), seenSave.Seen(), true},
        {"a save of the same count on the older copy", again, seenSave.Seen(), false},
        {"a later save on the older copy", again.Next(false), seenSave.Seen(), false},
        {"the older copy's save seen without its token",
         again,
         QStringLiteral("L ") + QString::number(again.saves),
         true},
        {"a save of an earlier version after the save seen", earlierVersion, seenSave.Seen(), true},
        {"a new line from the save seen", seenSave.Next(true).Next(false), seenSave.Seen(), true},
        {"a new line from the older copy's save", again.Next(true), seenSave.Seen(), false},
    });

    // The trail travels in the index, grouped by line, and a damaged group ends it.
    SyncIndexMark far = again.Next(true).Next(false);
    for (int i = 0; i < 70; ++i)
        far = far.Next(false);
    SyncDatabase index;
    far.Write(index);
    const SyncIndexMark read = SyncIndexMark::Read(index);
    EXPECT_EQ(read.token, far.token);
    EXPECT_EQ(read.trail, far.trail);
    EXPECT_EQ(read.trail.size(), 74);
    EXPECT_EQ(read.Seen(), far.Seen());
    EXPECT_EQ(SyncIndexMark::FromSeen(read.Seen()).token, far.token);
    SyncDatabase shortTrail;
    again.Next(true).Write(shortTrail);
    EXPECT_FALSE(SyncIndexMark::Read(shortTrail).Follows(seen(seenSave.Seen())));
    shortTrail.FindItem(QStringLiteral("Type"), QStringLiteral("parameter"));
    const QString trail = shortTrail.GetItemValue(QStringLiteral("IndexTrail"));
    shortTrail.SetItemValue(QStringLiteral("IndexTrail"),
                            trail.section(QLatin1Char(';'), 0, 0) + QStringLiteral(";L x"));
    const SyncIndexMark damaged = SyncIndexMark::Read(shortTrail);
    EXPECT_EQ(damaged.trail.size(), 1);
    // A trail cut short names no save of the older copy: what the computer saw cannot be shown to come before.
    EXPECT_FALSE(damaged.Follows(seen(QStringLiteral("L 5 0123abcd"))));
    EXPECT_TRUE(damaged.Follows(seen(QStringLiteral("L 5"))));
}

namespace {

// The mark after the given number of further saves of its line.
SyncIndexMark savedOn(SyncIndexMark mark, int saves)
{
    for (int i = 0; i < saves; ++i)
        mark = mark.Next(false);
    return mark;
}

} // namespace

// A computer away for months of hourly saves still knows the save it saw in the index's trail, and tells a save of
// that count made on an older copy from it. Where the trail names no save of that count with that token (too many
// saves since, another history), the index cannot be shown to follow and is not trusted, whatever the counts say;
// the counts decide only for a configuration without a token or an index without a trail.
TEST(SyncIndexMark, WhereBothKeepTokensTheTrailAloneDecides)
{
    SyncIndexMark start;
    start.line = QStringLiteral("L");
    const SyncIndexMark atSeven = savedOn(start, 7);
    const SyncIndexMark atEight = savedOn(atSeven, 1);
    const SyncIndexMark seenSave = savedOn(atEight, 2);
    // The same count saved again on a copy made at the ninth save, and 70 saves on from there.
    const SyncIndexMark olderCopy = savedOn(atEight, 2);
    ASSERT_EQ(olderCopy.saves, seenSave.saves);
    const SyncIndexMark olderCopyOn = savedOn(olderCopy, 70);
    const SyncIndexMark lastInTrail = savedOn(seenSave, 4095);
    const SyncIndexMark beyondTrail = savedOn(lastInTrail, 1);
    EXPECT_EQ(beyondTrail.trail.size(), 4096);
    // Another history of the line with a higher count (its saves made elsewhere).
    const SyncIndexMark otherHistory = savedOn(start, 20);
    // Saves of an earlier version: no trail at all.
    SyncIndexMark noTrail;
    noTrail.line = QStringLiteral("L");
    noTrail.saves = 40;
    expectFollows({
        {"the save seen, 1000 saves on", savedOn(seenSave, 1000), seenSave.Seen(), true},
        {"the save seen, the last the trail names", lastInTrail, seenSave.Seen(), true},
        {"the same count on an older copy", olderCopy, seenSave.Seen(), false},
        {"70 saves on an older copy", olderCopyOn, seenSave.Seen(), false},
        {"the save seen older than the trail reaches", beyondTrail, seenSave.Seen(), false},
        {"another history with a higher count", otherHistory, seenSave.Seen(), false},
        {"no token seen: the counts", olderCopyOn, QStringLiteral("L 10"), true},
        {"no token seen, an older count", olderCopy, QStringLiteral("L 11"), false},
        {"no trail: the counts", noTrail, seenSave.Seen(), true},
        {"no trail, an older count", noTrail, QStringLiteral("L 41 0123abcd"), false},
        {"a new line from the save seen", savedOn(seenSave.Next(true), 3), seenSave.Seen(), true},
        {"a new line from a save after the one seen", atEight.Next(true), atSeven.Seen(), true},
        {"a new line from a save before the one seen", atEight.Next(true), seenSave.Seen(), false},
        {"a new line from a save on an older copy", olderCopy.Next(true), seenSave.Seen(), false},
    });

    // Only where the trail no longer reaches the save seen is it unknown whether the index follows; a save of that
    // count made elsewhere is known for a step back.
    const SyncIndexMark seen = SyncIndexMark::FromSeen(seenSave.Seen());
    EXPECT_TRUE(beyondTrail.ReachesNotBackTo(seen));
    for (const SyncIndexMark& told : {lastInTrail, olderCopyOn, otherHistory, noTrail})
        EXPECT_FALSE(told.ReachesNotBackTo(seen));
    EXPECT_FALSE(beyondTrail.ReachesNotBackTo(SyncIndexMark::FromSeen(QStringLiteral("L 10"))));

    // The whole trail travels in the index, and no more than it keeps.
    SyncDatabase index;
    const SyncIndexMark next = beyondTrail.Next(false);
    next.Write(index);
    const SyncIndexMark read = SyncIndexMark::Read(index);
    EXPECT_EQ(read.token, next.token);
    EXPECT_EQ(read.trail.size(), 4096);
    EXPECT_EQ(read.trail, next.trail);
}

// The parameter record as the previous release writes it (no trail, no token) is judged by its counts; that release
// sets its own fields of a record this version wrote and carries the trail along, so the trail then names an earlier
// save than the index's own: a computer that saw that save or an earlier one follows, one that saw a save of that
// count made elsewhere does not.
TEST(SyncIndexMark, ThePreviousReleasesRecordIsJudgedByItsCountsAndCarriesTheTrail)
{
    const QString line = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964AA}");
    SyncDatabase index;
    index.Add(QStringLiteral("ID={6F9619FF-8B86-D011-B42D-00C04FC96401}|Type=parameter|IndexID=") + line +
              QStringLiteral("|IndexSeq=12"));
    const SyncIndexMark previous = SyncIndexMark::Read(index);
    EXPECT_EQ(previous.saves, 12);
    EXPECT_TRUE(previous.token.isEmpty());
    EXPECT_TRUE(previous.trail.isEmpty());
    expectFollows({
        {"the save seen", previous, line + QStringLiteral(" 12 0123abcd"), true},
        {"an earlier save seen", previous, line + QStringLiteral(" 11"), true},
        {"a later save seen", previous, line + QStringLiteral(" 13 0123abcd"), false},
    });

    const SyncIndexMark ours = savedOn(previous, 1);
    ours.Write(index);
    index.FindItem(QStringLiteral("Type"), QStringLiteral("parameter"));
    const QString trail = index.GetItemValue(QStringLiteral("IndexTrail"));
    index.SetItemValue(QStringLiteral("IndexID"), line);
    index.SetItemValue(QStringLiteral("IndexSeq"), QStringLiteral("14"));
    index.SetItemValue(QStringLiteral("UploadAgain"), QString());
    const SyncIndexMark savedByPrevious = SyncIndexMark::Read(index);
    EXPECT_EQ(index.GetItemValue(QStringLiteral("IndexTrail")), trail);
    EXPECT_EQ(savedByPrevious.saves, 14);
    EXPECT_TRUE(savedByPrevious.token.isEmpty());
    expectFollows({
        {"our save seen", savedByPrevious, ours.Seen(), true},
        {"the previous release's save seen", savedByPrevious, line + QStringLiteral(" 14"), true},
        {"a save of that count made elsewhere", savedByPrevious, line + QStringLiteral(" 13 0123abcd"), false},
    });
}
