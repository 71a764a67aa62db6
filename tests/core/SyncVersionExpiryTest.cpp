#include "core/SyncVersionExpiry.h"

#include "base/StdModulValues.h"
#include "core/SyncDatabase.h"
#include "core/SyncVersionSightings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 6, 15);

QString stampDaysAgo(qint32 days)
{
    return kToday.addDays(-days).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000");
}

TEST(SyncVersionExpiryTest, RetentionTextsAsDays)
{
    const struct
    {
        const char* text;
        qint32 days;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"30", 30},
        {"30 Tage", 30},
        {"3M", 3}, // one word: days
        {"3 Monate", 93},
        {"2 jahre", 730},
        {"1 Year", 365}, // years in both readers
        {"1 Y", 365},
        {"  7   Wochen", 7}, // unknown unit: days
        {"2.5 Tage", 2},     // rounded half to even
        {"3.5", 4},
        {"-5 Tage", 0}, // no age limit
        {"abc", 0},
        {"90 Jahre", 32767}, // beyond 16 bits: the longest limit, never a wrapped short one
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncVersionExpiry::RetentionDays(QString::fromUtf8(c.text)), c.days) << c.text;
}

TEST(SyncVersionExpiryTest, ExpiredByAgeCountsCalendarDaysFromTheDatePart)
{
    EXPECT_FALSE(SyncVersionExpiry::ExpiredByAge(stampDaysAgo(30), 30, kToday));
    EXPECT_TRUE(SyncVersionExpiry::ExpiredByAge(stampDaysAgo(31), 30, kToday));
    EXPECT_TRUE(SyncVersionExpiry::ExpiredByAge(QStringLiteral("01.01.2026 23:59:59"), 30, kToday));
    EXPECT_FALSE(SyncVersionExpiry::ExpiredByAge(stampDaysAgo(400), 0, kToday));
    EXPECT_FALSE(SyncVersionExpiry::ExpiredByAge(QStringLiteral("kaputt"), 30, kToday));
}

struct SelectionCase
{
    const char* name;
    QList<qint32> ages; // days per version, oldest first
    QList<bool> marked; // never expires
    qint32 retention;
    qint32 cycles;
    QList<bool> expected;
    QList<qint32> seen = {}; // days since this installation first saw each version; none or -1: unknown
};

TEST(SyncVersionExpiryTest, SelectionByAgeAndCount)
{
    const QList<SelectionCase> cases = {
        {"no limits", {9, 8, 7}, {false, false, false}, 0, 0, {false, false, false}},
        {"five versions keep three",
         {5, 4, 3, 2, 1},
         {false, false, false, false, false},
         0,
         3,
         {true, true, false, false, false}},
        {"marked counts among those kept",
         {40, 40, 2, 1},
         {true, false, false, false},
         30,
         2,
         {false, true, true, false}},
        {"marked and aged is kept", {40, 40, 2, 1}, {true, false, false, false}, 30, 0, {false, true, false, false}},
        {"cycles above the count", {3, 2, 1}, {false, false, false}, 0, 5, {false, false, false}},
        {"newest aged is kept", {50, 45, 40}, {false, false, false}, 30, 0, {true, true, false}},
        {"only version aged", {50}, {false}, 30, 0, {false}},
        // Three backups made while the clock read 2001, then the first with the clock right: no date is
        // trusted, the count still is.
        {"a clock that read 2001",
         {9131, 9130, 9129, 0},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false}},
        {"a clock that read 2001, three kept",
         {9131, 9130, 9129, 0},
         {false, false, false, false},
         30,
         3,
         {true, false, false, false}},
        {"a clock set back to 2001 after a right one",
         {40, 35, 9129, 9128},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false}},
        {"a pause of a year is no jump",
         {800, 400, 40, 1},
         {false, false, false, false},
         30,
         0,
         {true, true, true, false}},
        {"marked fill the cycles, newest kept",
         {5, 4, 3, 2},
         {true, true, false, false},
         0,
         2,
         {false, false, true, false}},
        // Versions another computer made while its clock read 2001, first seen here today: no jump between
        // them, yet none has been here for 30 days.
        {"dated 2001 elsewhere, seen today",
         {9131, 9130, 9129},
         {false, false, false},
         30,
         0,
         {false, false, false},
         {0, 0, 0}},
        {"old and seen long ago", {40, 35, 1}, {false, false, false}, 30, 0, {true, true, false}, {40, 35, 1}},
        {"old, seen ten days ago", {40, 35, 1}, {false, false, false}, 30, 0, {false, false, false}, {10, 10, 1}},
        {"seen today, three kept",
         {9131, 9130, 9129, 9128},
         {false, false, false, false},
         30,
         3,
         {true, false, false, false},
         {0, 0, 0, 0}},
        // A computer left unused for three years: this installation saw the gap open as the dates say, so
        // the versions before it go on running out.
        {"a pause of three years seen as dated",
         {1200, 1190, 40, 1},
         {false, false, false, false},
         30,
         0,
         {true, true, true, false},
         {1200, 1190, 40, 1}},
        {"a pause seen some months shorter than dated",
         {1200, 1190, 40, 1},
         {false, false, false, false},
         30,
         0,
         {true, true, true, false},
         {1000, 990, 40, 1}},
        {"a pause seen, a marked one and three kept",
         {1200, 1190, 1180, 40, 1},
         {true, false, false, false, false},
         30,
         3,
         {false, true, true, true, false},
         {1200, 1190, 1180, 40, 1}},
        // The same dates from another computer's wrong clock, come in here a few days apart.
        {"dated three years apart, seen days apart",
         {1200, 1190, 40, 1},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false},
         {45, 44, 40, 1}},
        {"dated three years apart, seen one year apart",
         {1200, 1190, 40, 1},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false},
         {405, 400, 40, 1}},
        {"a pause seen and a jump not seen",
         {9131, 1200, 40, 1},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false},
         {1300, 1200, 40, 1}},
        // A gap between versions that were there at the first look (their days unknown) is not seen.
        {"a gap among versions there at the first look",
         {1200, 1190, 40, 1},
         {false, false, false, false},
         30,
         0,
         {false, false, false, false},
         {-1, -1, -1, 1}},
    };
    for (const SelectionCase& c : cases) {
        QList<SyncVersionExpiry::VersionState> versions;
        for (qsizetype i = 0; i < c.ages.size(); ++i)
            versions.append({stampDaysAgo(c.ages.at(i)),
                             c.marked.at(i),
                             c.seen.isEmpty() || c.seen.at(i) < 0 ? QDate() : kToday.addDays(-c.seen.at(i))});
        EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, c.retention, c.cycles, kToday), c.expected) << c.name;
    }
}

TEST(SyncVersionExpiryTest, AClockJumpIsNamedWithBothVersions)
{
    SyncDatabase versions;
    const QStringList dates{QStringLiteral("20010301120000"),
                            QStringLiteral("20010302120000"),
                            QStringLiteral("20260614120000"),
                            QStringLiteral("20260615120000")};
    for (qsizetype i = 0; i < dates.size(); ++i)
        versions.Add(QStringLiteral("ID=v%1|Type=version|DataFile=index.dat.%2|DataDate=%3")
                         .arg(i + 1)
                         .arg(i + 1, 5, 10, QLatin1Char('0'))
                         .arg(dates.at(i)));
    const QString text = SyncVersionExpiry::ClockJumpText(versions);
    EXPECT_TRUE(text.contains(QStringLiteral("(02.03.2001) und Version ")) &&
                text.contains(QStringLiteral("(14.06.2026) liegen 25 Jahre auseinander")))
        << text.toStdString();
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday),
              (QList<bool>{false, false, false, false}));
    versions.Clear();
    versions.Add(QStringLiteral("ID=v1|Type=version|DataFile=index.dat.00001|DataDate=20260101120000"));
    versions.Add(QStringLiteral("ID=v2|Type=version|DataFile=index.dat.00002|DataDate=20260614120000"));
    EXPECT_TRUE(SyncVersionExpiry::ClockJumpText(versions).isEmpty());
}

TEST(SyncVersionExpiryTest, PairListNamesEachSelectedVersionAndItsFollower)
{
    SyncDatabase versions;
    for (int n = 1; n <= 5; ++n)
        versions.Add(QStringLiteral("ID=") + StdModul::NewGuid() + QStringLiteral("|Type=version|Text=Version 0000") +
                     QString::number(n) + QStringLiteral("|DataFile=index.dat.0000") + QString::number(n) +
                     QStringLiteral("|DataDate=") + stampDaysAgo(10 - n));
    const QList<bool> selected = SyncVersionExpiry::SelectExpired(versions, QStringLiteral("0"), 3, kToday);
    EXPECT_EQ(SyncVersionExpiry::PairList(versions, selected),
              QStringLiteral("index.dat.00001,index.dat.00002\nindex.dat.00002,index.dat.00003\n"));

    // The follower of the version before the newest is addressed by the live index's name.
    EXPECT_EQ(SyncVersionExpiry::PairList(versions, {false, false, false, true, false}),
              QStringLiteral("index.dat.00004,index.dat\n"));
    EXPECT_EQ(SyncVersionExpiry::PairList(versions, {false, false, false, false, false}), QString());
}

// The days noted for a history: on the first look each version's own date (a history kept before goes on
// running out as it did), later the day a version was first seen; a version gone is forgotten.
TEST(SyncVersionExpiryTest, TheDaysAVersionWasFirstSeenAreNotedPerHistory)
{
    const QString history = QStringLiteral("/tmp/austausch/index.dat");
    SyncDatabase versions;
    const auto add = [&versions](int n, const QString& stamp) {
        versions.Add(QStringLiteral("ID=v%1|Type=version|DataFile=index.dat.%2|DataDate=%3")
                         .arg(n)
                         .arg(n, 5, 10, QLatin1Char('0'))
                         .arg(stamp));
    };
    add(1, stampDaysAgo(90));
    add(2, stampDaysAgo(40));
    EXPECT_FALSE(SyncVersionSightings::Load(history).has_value());
    QHash<QString, QDate> seen = SyncVersionSightings::Note(history, versions, kToday);
    // When they came is not known: they run out by their own dates.
    EXPECT_TRUE(seen.contains(QStringLiteral("index.dat.00001")) && seen.contains(QStringLiteral("index.dat.00002")));
    EXPECT_FALSE(seen.value(QStringLiteral("index.dat.00001")).isValid());
    EXPECT_FALSE(seen.value(QStringLiteral("index.dat.00002")).isValid());
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{true, false}));
    EXPECT_EQ(SyncVersionSightings::Load(history), seen);
    EXPECT_FALSE(SyncVersionSightings::Load(QStringLiteral("/tmp/anderer/index.dat")).has_value());

    // Later: another computer's versions dated 2001 come in, the oldest is gone.
    versions.Clear();
    add(2, stampDaysAgo(40));
    add(3, QStringLiteral("20010301120000"));
    add(4, QStringLiteral("20010302120000"));
    add(5, stampDaysAgo(0));
    seen = SyncVersionSightings::Note(history, versions, kToday);
    EXPECT_EQ(seen.size(), 4);
    EXPECT_FALSE(seen.contains(QStringLiteral("index.dat.00001")));
    EXPECT_TRUE(seen.contains(QStringLiteral("index.dat.00002")));
    EXPECT_FALSE(seen.value(QStringLiteral("index.dat.00002")).isValid());
    EXPECT_EQ(seen.value(QStringLiteral("index.dat.00003")), kToday);
    // Between versions 2 and 3 the clock jumped: no date is trusted.
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{false, false, false, false}));
    // A history looked at while empty: what comes into it later is seen from then on, whatever its date.
    versions.Clear();
    SyncVersionSightings::Note(history, versions, kToday);
    ASSERT_TRUE(SyncVersionSightings::Load(history).has_value());
    // Only versions dated 2001, no jump among them: none runs out before it has been here 30 days.
    add(3, QStringLiteral("20010301120000"));
    add(4, QStringLiteral("20010302120000"));
    add(5, QStringLiteral("20010303120000"));
    seen = SyncVersionSightings::Note(history, versions, kToday);
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{false, false, false}));
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday.addDays(31), seen),
              (QList<bool>{true, true, false}));
}

// Notes that cannot be read or written: no first look (nothing runs out by its own date at once) and the
// failure is said.
TEST(SyncVersionExpiryTest, NotesThatCannotBeReadOrWrittenAreNoFirstLook)
{
    const QString history = QStringLiteral("/tmp/unlesbar/index.dat");
    const QString notes =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/vusk/versions-seen/") +
        QString::fromLatin1(QCryptographicHash::hash(history.toUtf8(), QCryptographicHash::Sha1).toHex());
    // A folder where the file should be: neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(notes));
    const auto removeNotes = qScopeGuard([&notes] { QDir(notes).removeRecursively(); });
    SyncDatabase versions;
    versions.Add(QStringLiteral("ID=v1|Type=version|DataFile=index.dat.00001|DataDate=") + stampDaysAgo(90));
    versions.Add(QStringLiteral("ID=v2|Type=version|DataFile=index.dat.00002|DataDate=") + stampDaysAgo(1));
    ASSERT_EQ(SyncVersionSightings::Load(history), std::optional(QHash<QString, QDate>()));
    QString problem;
    const QHash<QString, QDate> seen = SyncVersionSightings::Note(history, versions, kToday, &problem);
    EXPECT_TRUE(problem.startsWith(notes)) << problem.toStdString();
    EXPECT_EQ(seen.value(QStringLiteral("index.dat.00001")), kToday);
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{false, false}));
}

// A gap of three years that this installation saw open (it looked at the history before it, and the next
// version came in three years later) is a pause: the versions before it run out, and no clock jump is named.
// Another installation that first looks at the history after the gap saw nothing open: named, not acted on.
TEST(SyncVersionExpiryTest, AGapSeenOpeningIsAPauseAndOneFoundAtTheFirstLookIsNot)
{
    SyncDatabase versions;
    const auto add = [&versions](int n, qint32 daysAgo) {
        versions.Add(QStringLiteral("ID=v%1|Type=version|DataFile=index.dat.%2|DataDate=%3")
                         .arg(n)
                         .arg(n, 5, 10, QLatin1Char('0'))
                         .arg(stampDaysAgo(daysAgo)));
    };
    add(1, 1100);
    add(2, 1095);
    const QString here = QStringLiteral("/tmp/pause/index.dat");
    SyncVersionSightings::Note(here, versions, kToday.addDays(-1095));
    add(3, 0);
    QHash<QString, QDate> seen = SyncVersionSightings::Note(here, versions, kToday);
    EXPECT_EQ(seen.value(QStringLiteral("index.dat.00002")), kToday.addDays(-1095));
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{true, true, false}));
    EXPECT_EQ(SyncVersionExpiry::ClockJumpText(versions, seen, kToday), QString());
    EXPECT_FALSE(SyncVersionExpiry::ClockJumpText(versions).isEmpty());

    const QString elsewhere = QStringLiteral("/tmp/anderswo/index.dat");
    seen = SyncVersionSightings::Note(elsewhere, versions, kToday);
    EXPECT_EQ(SyncVersionSightings::Load(elsewhere), seen);
    EXPECT_EQ(SyncVersionExpiry::SelectExpired(versions, QStringLiteral("30 Tage"), 0, kToday, seen),
              (QList<bool>{false, false, false}));
    EXPECT_TRUE(SyncVersionExpiry::ClockJumpText(versions, seen, kToday).contains(QStringLiteral("3 Jahre")));
}

} // namespace
