#include "core/SyncFolderLock.h"

#include <QStringList>

#include <gtest/gtest.h>

// A lock text read back with what a run that lost the race appended behind it names the winner only.
TEST(SyncFolderLock, ATextWithALosersTextBehindItNamesTheFirstHolder)
{
    const QDateTime since = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5), Qt::UTC);
    const QString winner = SyncFolderLock::Text(since, QStringLiteral("rechner-a"), 123);
    const QString loser = SyncFolderLock::Text(since.addSecs(1), QStringLiteral("rechner-b"), 456);
    for (const QString& text : QStringList{winner, winner + loser, winner + QStringLiteral("\r\n") + loser}) {
        const SyncFolderLock::Holder holder = SyncFolderLock::Parse(text);
        EXPECT_EQ(holder.computer, QStringLiteral("rechner-a")) << text.toStdString();
        EXPECT_EQ(holder.process, 123);
        EXPECT_EQ(holder.since, since);
        EXPECT_EQ(holder.stamp, winner.trimmed());
    }
}
