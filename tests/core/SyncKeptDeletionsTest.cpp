#include "core/SyncKeptDeletions.h"

#include <gtest/gtest.h>

namespace {

const QString kId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kDate = QStringLiteral("20230306101530UTC");

const auto noRecord = [](const QString&) { return false; };

SyncIndexMark markAt(const QString& line, qint64 saves)
{
    SyncIndexMark mark;
    mark.line = line;
    mark.saves = saves - 1;
    return mark.Next(false);
}

} // namespace

// A deletion counts where the index does not follow the point it was gone from, and only for the record as it
// was deleted: another date, size or CRC is a change made since, which wins.
TEST(SyncKeptDeletions, ARecordIsDeletedAgainOnlyAsItWasDeletedAndOnlyBeforeItsPoint)
{
    const SyncIndexMark before = markAt(QStringLiteral("L"), 3);
    const SyncIndexMark gone = before.Next(false);
    SyncKeptDeletions kept;
    kept.Add(kId, kDate, 8, 1234, gone);
    const struct
    {
        const char* what;
        QString id;
        QString date;
        qint64 size;
        qint32 crc;
        SyncIndexMark index;
        bool deleted;
    } rows[] = {
        {"the record before its point", kId, kDate, 8, 1234, before, true},
        {"its ID in other case", kId.toLower(), kDate, 8, 1234, before, true},
        {"without a CRC", kId, kDate, 8, 0, before, true},
        {"another CRC", kId, kDate, 8, 99, before, false},
        {"another size", kId, kDate, 9, 1234, before, false},
        {"another date", kId, QStringLiteral("20230307080002UTC"), 8, 1234, before, false},
        {"another record", QStringLiteral("{X}"), kDate, 8, 1234, before, false},
        {"the index it was gone from", kId, kDate, 8, 1234, gone, false},
        {"a later index", kId, kDate, 8, 1234, gone.Next(false), false},
        {"an index saved on an older copy with the point's count", kId, kDate, 8, 1234, before.Next(false), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(kept.DeletedSince(row.id, row.date, row.size, row.crc, row.index), row.deleted);
    }
}

// The configuration's line gives back what was kept; a record kept again goes with its newer point; what cannot be
// read is a deletion less; a deletion is forgotten once its record is back, a point past its saves and beyond the
// newest points.
TEST(SyncKeptDeletions, TheKeptLineReadsBackAndForgetsOldPoints)
{
    const SyncIndexMark first = markAt(QStringLiteral("L"), 3);
    const SyncIndexMark second = first.Next(false);
    SyncKeptDeletions kept;
    kept.Add(kId, kDate, 8, 0, first);
    kept.Add(QStringLiteral("{B}"), kDate, 5, 7, first);
    kept.Add(QStringLiteral("{C}"), kDate, 6, 0, second);
    kept.Add(kId, kDate, 8, 0, second);
    kept.Add(QStringLiteral("{D E}"), kDate, 1, 0, second);
    kept.Add(QStringLiteral("{F}"), QStringLiteral("kein Datum"), 1, 0, second);
    const QString text = kept.Text();
    EXPECT_EQ(SyncKeptDeletions::Read(text).Text(), text);
    EXPECT_EQ(text.count(QLatin1Char('|')), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("{D")));
    EXPECT_FALSE(text.contains(QStringLiteral("{F}")));
    EXPECT_TRUE(text.section(QLatin1Char('|'), 1).contains(kId)) << text.toStdString();
    EXPECT_FALSE(SyncKeptDeletions::Read(text).DeletedSince(kId, kDate, 8, 0, second));
    EXPECT_TRUE(SyncKeptDeletions::Read(text).DeletedSince(kId, kDate, 8, 0, first));

    const SyncKeptDeletions damaged =
        SyncKeptDeletions::Read(QStringLiteral("L x - {A}/") + kDate + QStringLiteral("/1/0|L 4 - {B}/") + kDate +
                                QStringLiteral("/zwei/0 {C}/") + kDate + QStringLiteral("/3/0"));
    EXPECT_EQ(damaged.Text(), QStringLiteral("L 4 - {C}/") + kDate + QStringLiteral("/3/0"));
    EXPECT_TRUE(SyncKeptDeletions::Read(QString()).isEmpty());

    SyncIndexMark now = first;
    for (qint64 i = 0; i < SyncKeptDeletions::KeptSaves; ++i)
        now = now.Next(false);
    SyncKeptDeletions aged = SyncKeptDeletions::Read(text);
    aged.Forget(now, noRecord);
    EXPECT_EQ(aged.Text(), text);
    now = now.Next(false);
    aged.Forget(now, noRecord);
    EXPECT_EQ(aged.Text(), text.section(QLatin1Char('|'), 1));
    aged.Forget(now.Next(false), noRecord);
    EXPECT_TRUE(aged.isEmpty());
    // Another line, not gone on from theirs, says nothing of their age.
    SyncKeptDeletions other = SyncKeptDeletions::Read(text);
    other.Forget(markAt(QStringLiteral("M"), 500), noRecord);
    EXPECT_EQ(other.Text(), text);

    // A record back in an index that follows its point was brought back since: its deletion is forgotten. In an
    // index that went back before the point it is the one deleted.
    const auto holdsC = [](const QString& id) { return id == QStringLiteral("{C}"); };
    SyncKeptDeletions back = SyncKeptDeletions::Read(text);
    back.Forget(first, holdsC);
    EXPECT_EQ(back.Text(), text);
    back.Forget(second.Next(false), holdsC);
    EXPECT_FALSE(back.Text().contains(QStringLiteral("{C}")));
    EXPECT_TRUE(back.Text().contains(kId));

    SyncKeptDeletions many;
    SyncIndexMark point = first;
    for (int i = 0; i < SyncKeptDeletions::KeptPoints + 3; ++i) {
        many.Add(QStringLiteral("{R%1}").arg(i), kDate, 1, 0, point);
        point = point.Next(false);
    }
    many.Forget(point, noRecord);
    const QString left = many.Text();
    EXPECT_EQ(left.count(QLatin1Char('|')), SyncKeptDeletions::KeptPoints - 1) << left.toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("{R2}")));
    EXPECT_TRUE(left.contains(QStringLiteral("{R3}")));
}
