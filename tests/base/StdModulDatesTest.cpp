#include "base/StdModulDates.h"
#include "base/DateFields.h"
#include "base/StdTime.h"

#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Central European rule written out, so the tests need no time-zone database.
const char* const kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// One hour east of UTC, no daylight saving.
const char* const kPlusOne = "WAT-1";

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz)
        : old_(qgetenv("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

struct CompareCase
{
    const char* a;
    const char* b;
    int tolerance;
    bool daylight;
    int expected;
};

TEST(StdModulDates, CompareDatesToleranceDaylightAndDayCount)
{
    const CompareCase cases[] = {
        {"01.03.2011 10:00:00", "01.03.2011 10:00:02", 2, false, 0},
        {"01.03.2011 10:00:00", "01.03.2011 10:00:02", 1, false, -1},
        {"01.03.2011 10:00:03", "01.03.2011 10:00:00", 2, false, 1},
        {"01.03.2011 11:00:00", "01.03.2011 10:00:00", 2, true, 0},
        {"01.03.2011 10:00:00", "01.03.2011 11:00:00", 2, true, 0},
        {"01.03.2011 10:59:59", "01.03.2011 10:00:00", 2, true, 1},
        {"01.03.2011 11:00:01", "01.03.2011 10:00:00", 2, true, 1},
        {"01.03.2011 11:00:00", "01.03.2011 10:00:00", 2, false, 1},
        // neighbouring day numbers: the times decide
        {"31.01.2011 23:59:59", "01.02.2011 00:00:00", 2, false, 0},
        {"01.02.2011 00:00:00", "31.01.2011 23:59:59", 2, false, 0},
        // 30 April and 1 May are two day numbers apart with months of 31 days
        {"30.04.2011 23:59:59", "01.05.2011 00:00:00", 2, false, -1},
        // times are ignored when one side has none
        {"01.03.2011", "01.03.2011 12:00:00", 2, false, 0},
        {"01.03.2011 12:00:00", "01.03.2011", 2, false, 0},
        {"02.03.2011", "01.03.2011 12:00:00", 2, false, 1},
        {"01.03.11 10:00:00", "01.03.2011 10:00:00", 0, false, 0},
        {"01.03.99", "01.03.1999", 0, false, 0},
        {"01.03.99", "01.03.2099", 0, false, -1},
        {"1.3.2011 9:5:1", "01.03.2011 09:05:01", 0, false, 0},
        {"01.03.2012 00:00:00", "01.03.2011 00:00:00", 30000, true, 1},
        // the written form's length with something else in it reads as any other text
        {"01.03.0011 10:00:00", "01.03.2011 10:00:00", 0, false, 0},
        {"01.03.2011 10:00:0x", "01.03.2011 10:00:00", 0, false, 0},
        {"01.03.2011x10:00:05", "01.03.2011 23:00:00", 0, false, 0},
        {"01-03.2011", "01.01.2011", 0, false, 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(
            StdModul::CompareDates(QString::fromLatin1(c.a), QString::fromLatin1(c.b), qint16(c.tolerance), c.daylight),
            c.expected)
            << c.a << " vs " << c.b << " tolerance " << c.tolerance << " daylight " << c.daylight;
    }
}

TEST(StdModulDates, DateToStamp)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2.3.2011 4:05:06", "20110302040506"},
        {"02/03/2011 04:05:06", "20110302040506"},
        {"20110302-040506", "20110302040506"},
        {"20110302040506", "20110302040506"},
        {"02.03.11", "20110302000000"},
        {"02.03.29 01:02:03", "20290302010203"},
        {"02.03.30", "19300302000000"},
        {"02.03.00", "00000302000000"}, // year 0 is not completed by this reader
        {"x.3.2011", "20110300000000"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StdModul::DateToStamp(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(StdModulDates, NormalizeDate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"20110302040506", "02.03.2011 04:05:06"},
        {"20110302-040506", "02.03.2011 04:05:06"},
        {"20110302040506UTC", "02.03.2011 04:05:06"},
        {"2011030204050", "02.03.2011 04:05:0"},
        {"20110302-04050", "02.03.2011 04:05:0"},
        {"02.03.85 10:00:00", "02.03.1985 10:00:00"},
        {"02.03.11 10:00:00", "02.03.2011 10:00:00"},
        {"02.03.69 10:00:00", "02.03.2069 10:00:00"},
        {"02.03.70 10:00:00", "02.03.1970 10:00:00"},
        {"20110302::", "02.03.2011 00:00:00"},
        {"20110302", "02.03.2011 ::"},
        {"02.03.2011 10:00:00", "02.03.2011 10:00:00"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StdModul::NormalizeDate(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

    // The caller's text is completed too, except for the stamp forms.
    QString twoDigitYear = QStringLiteral("02.03.85 10:00:00");
    StdModul::NormalizeDate(twoDigitYear);
    EXPECT_EQ(twoDigitYear, QStringLiteral("02.03.1985 10:00:00"));
    QString emptyTime = QStringLiteral("20110302::");
    StdModul::NormalizeDate(emptyTime);
    EXPECT_EQ(emptyTime, QStringLiteral("20110302000000"));
    QString stamp = QStringLiteral("20110302040506");
    StdModul::NormalizeDate(stamp);
    EXPECT_EQ(stamp, QStringLiteral("20110302040506"));
}

TEST(StdModulDates, StampSecondsAndSecondsSince)
{
    EXPECT_EQ(StdModul::StampSeconds(QStringLiteral("24.09.2046 03:14:07")), 2147483647);
    EXPECT_EQ(StdModul::StampSeconds(QStringLiteral("24.09.2046 03:14:08")), 0);
    EXPECT_EQ(StdModul::StampSeconds(QStringLiteral("01.01.1980 00:00:00")), (31 + 1) * 86400);
    EXPECT_EQ(StdModul::StampSeconds(QStringLiteral("20110302040506")) -
                  StdModul::StampSeconds(QStringLiteral("02.03.2011 04:00:00")),
              5 * 60 + 6);
    EXPECT_EQ(StdModul::StampSeconds(QStringLiteral("20110302-040506")),
              StdModul::StampSeconds(QStringLiteral("20110302040506")));

    EXPECT_EQ(StdModul::SecondsSince(QString()), -1);
    const qint32 since = StdModul::SecondsSince(StdModul::NowStamp());
    EXPECT_GE(since, 0);
    EXPECT_LE(since, 2);
    const QString hourAgo = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    EXPECT_NEAR(StdModul::SecondsSince(hourAgo), 3600, 2);
}

TEST(StdModulDates, DaysInYearAndMonth)
{
    EXPECT_EQ(StdModul::DaysInMonth(2, 1900), 28);
    EXPECT_EQ(StdModul::DaysInMonth(2, 2000), 29);
    EXPECT_EQ(StdModul::DaysInMonth(2, 2012), 29);
    EXPECT_EQ(StdModul::DaysInMonth(2, 2011), 28);
    EXPECT_EQ(StdModul::DaysInMonth(13, 2011), 31);
    EXPECT_EQ(StdModul::DaysInMonth(11, 2011), 30);
    EXPECT_EQ(StdModul::DaysInYear(1900), 365);
    EXPECT_EQ(StdModul::DaysInYear(2000), 366);
    EXPECT_EQ(StdModul::DaysInYear(2024), 366);
}

TEST(StdModulDates, WeekdayOf)
{
    // 1 January 2024 was a Monday.
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("01.01.2024"), 1), 2);
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("01.01.2024"), 2), 1);
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("07.01.2024"), 2), 7);
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("06.01.2024"), 7), 1);
    // a day beyond the month carries over: 32 January is Thursday 1 February
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("32.01.2024"), 2), 4);
    // month 13 is January of the next year (Wednesday 1 January 2025)
    EXPECT_EQ(StdModul::WeekdayOf(QStringLiteral("01.13.2024"), 2), 3);
    const int systemFirst = StdModul::WeekdayOf(QStringLiteral("01.01.2024"), 0);
    EXPECT_GE(systemFirst, 1);
    EXPECT_LE(systemFirst, 7);
}

TEST(StdModulDates, NowTexts)
{
    EXPECT_EQ(StdModul::Today().size(), 10);
    EXPECT_EQ(StdModul::TimeNow().size(), 8);
    EXPECT_EQ(StdModul::NowStamp().size(), 14);
    EXPECT_EQ(StdTime::UtcNow().size(), 17);
    EXPECT_TRUE(StdTime::UtcNow().endsWith(QLatin1String("UTC")));
    EXPECT_EQ(StdModul::NormalizeDate(StdModul::NowStamp()).left(10), StdModul::Today());
}

TEST(StdTime, ParseStamp)
{
    const StdTime::StampFields f = StdTime::ParseStamp(QStringLiteral("20110302040506UTC"));
    EXPECT_EQ(f.year, 2011);
    EXPECT_EQ(f.month, 3);
    EXPECT_EQ(f.day, 2);
    EXPECT_EQ(f.hour, 4);
    EXPECT_EQ(f.minute, 5);
    EXPECT_EQ(f.second, 6);
    EXPECT_EQ(f.milliseconds, 0);
    EXPECT_EQ(f.weekday, 0);
    EXPECT_EQ(StdTime::ParseStamp(QStringLiteral("00290101000000")).year, 2029);
    EXPECT_EQ(StdTime::ParseStamp(QStringLiteral("00300101000000")).year, 1930);
    EXPECT_EQ(StdTime::ParseStamp(QStringLiteral("00000101000000")).year, 2000);
}

TEST(StdTime, LocalTextToUtcWithFixedOffset)
{
    ScopedTimeZone tz(kPlusOne);
    const std::pair<const char*, const char*> cases[] = {
        {"01.07.2011 12:00:00", "20110701110000UTC"},
        {"01/07/2011 12:00:00", "20110701110000UTC"},
        {"1.7.11 12:00", "20110701110000UTC"},
        {"01.01.2011", "20101231230000UTC"},
        {"20110701-120000", "20110701110000UTC"},
        {"20110701120000", "20110701110000UTC"},
        {"20110701120000UTC", "20110701120000UTC"},
        {"31.02.2011 12:00:00", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StdTime::LocalTextToUtc(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20110701110000UTC")), QStringLiteral("01.07.2011 12:00:00"));
}

TEST(StdTime, UtcToLocalTextUsesTheRuleOfTheStampsDate)
{
    ScopedTimeZone tz(kBerlin);
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20110701100000UTC")), QStringLiteral("01.07.2011 12:00:00"));
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20110115100000UTC")), QStringLiteral("15.01.2011 11:00:00"));
    // the change back to winter time on 30 October 2011 at 01:00 UTC
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20111030005959UTC")), QStringLiteral("30.10.2011 02:59:59"));
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20111030010000UTC")), QStringLiteral("30.10.2011 02:00:00"));
    // other texts are normalised
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20110302-040506")), QStringLiteral("02.03.2011 04:05:06"));
    EXPECT_EQ(StdTime::UtcToLocalText(QStringLiteral("20111399000000UTC")), QString());
}

TEST(StdTime, LocalTextToUtcUsesTheOffsetInForceNow)
{
    ScopedTimeZone tz(kBerlin);
    const qint64 offset = QDateTime::currentDateTime().offsetFromUtc();
    ASSERT_TRUE(offset == 3600 || offset == 7200);
    // The same offset for a winter and a summer date, whatever the season of the test run.
    const QString winter = StdTime::LocalTextToUtc(QStringLiteral("15.01.2011 12:00:00"));
    const QString summer = StdTime::LocalTextToUtc(QStringLiteral("15.07.2011 12:00:00"));
    const QString hour = QString::number(12 - offset / 3600).rightJustified(2, QLatin1Char('0'));
    EXPECT_EQ(winter, QStringLiteral("20110115") + hour + QStringLiteral("0000UTC"));
    EXPECT_EQ(summer, QStringLiteral("20110715") + hour + QStringLiteral("0000UTC"));
}

TEST(StdTime, FileTimesRoundTrip)
{
    ScopedTimeZone tz(kBerlin);
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"), "abc");
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    const QString folder = dir.file(QStringLiteral("sub"));

    StdTime::SetFileTimeUtc(file, QStringLiteral("20110701100000UTC"));
    EXPECT_EQ(StdTime::FileTimeUtc(file), QStringLiteral("20110701100000UTC"));
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), QDateTime(QDate(2011, 7, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(QFileInfo(file).lastRead().toUTC(), QDateTime(QDate(2011, 7, 1), QTime(10, 0), Qt::UTC));

    // A local text read and written back at once does not move, in either season.
    for (const char* date : {"15.01.2011 12:34:56", "15.07.2011 12:34:56"}) {
        StdModul::SetFileDate(file, QString::fromLatin1(date));
        EXPECT_EQ(StdModul::GetFileDate(file), QString::fromLatin1(date));
        StdModul::SetFileDate(folder, QString::fromLatin1(date));
        EXPECT_EQ(StdModul::GetFileDate(folder), QString::fromLatin1(date));
        // and a UtcStamp of it converts back with the same offset
        EXPECT_EQ(StdTime::FileTimeUtc(file), StdTime::LocalTextToUtc(QString::fromLatin1(date)));
    }

    // Without "UTC" the stamp is a local text.
    StdTime::SetFileTimeUtc(file, QStringLiteral("02.03.11 04:05:06"));
    EXPECT_EQ(StdModul::GetFileDate(file), QStringLiteral("02.03.2011 04:05:06"));
    // Empty texts change nothing.
    StdTime::SetFileTimeUtc(file, QString());
    StdModul::SetFileDate(file, QString());
    EXPECT_EQ(StdModul::GetFileDate(file), QStringLiteral("02.03.2011 04:05:06"));

    EXPECT_EQ(StdTime::FileTimeUtc(folder), QString());
    EXPECT_EQ(StdTime::FileTimeUtc(dir.file(QStringLiteral("missing"))), QString());
    EXPECT_EQ(StdModul::GetFileDate(dir.file(QStringLiteral("missing"))), QString());
    EXPECT_EQ(StdModul::GetFileDate(QString()), QString());
    // nothing happens for a missing path
    StdModul::SetFileDate(dir.file(QStringLiteral("missing")), QStringLiteral("01.01.2011"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("missing"))));
}

} // namespace

TEST(StdModulDates, FieldsWrittenAsDateTextAndStamp)
{
    struct Case
    {
        DateFields::Fields fields;
        const char* text;
        const char* stamp;
    };
    const Case cases[] = {
        {{2011, 3, 2, 4, 5, 6, true}, "02.03.2011 04:05:06", "20110302040506"},
        {{1980, 12, 31, 23, 59, 59, true}, "31.12.1980 23:59:59", "19801231235959"},
        {{0, 0, 0, 0, 0, 0, false}, "00.00.0000 00:00:00", "00000000000000"},
        // fields outside their width are written whole, a negative one with its sign
        {{12345, 1, 1, 0, 0, 0, true}, "01.01.12345 00:00:00", "123450101000000"},
        {{2011, 3, -2, 4, 5, 100, true}, "-02.03.2011 04:05:100", "201103-020405100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFields::dateText(c.fields), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(DateFields::stamp(c.fields), QString::fromLatin1(c.stamp)) << c.stamp;
    }
}

TEST(DateFields, UtcFieldsFromSecondsAsQDateTimeGivesThem)
{
    // Epoch, leap days (2000 is a leap year, 2100 is not), month and year ends, 2038, the last second of 9999,
    // and times outside 1970-9999 that take QDate's calendar.
    const qint64 points[] = {
        0,          59,         86399,        86400,      951782400,  951868799,  951868800,    978307199,
        2147483647, 2147483648, 4107542399,   4107542400, 4110047999, 4110048000, 253402300799, 253402300800,
        -1,         -86401,     -62135596801, 1704067199};
    for (const qint64 seconds : points) {
        const DateFields::Fields want = DateFields::fieldsOf(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        const DateFields::Fields got = DateFields::utcFieldsOf(seconds);
        EXPECT_EQ(DateFields::stamp(got), DateFields::stamp(want)) << seconds;
        EXPECT_EQ(std::tie(got.year, got.month, got.day, got.hour, got.minute, got.second, got.hasTime),
                  std::tie(want.year, want.month, want.day, want.hour, want.minute, want.second, want.hasTime))
            << seconds;
    }
    // Every day of 1970-2110 at one second before midnight.
    for (qint64 day = 0; day < 51500; ++day) {
        const qint64 seconds = day * 86400 + 86399;
        const QDateTime want = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const DateFields::Fields got = DateFields::utcFieldsOf(seconds);
        ASSERT_EQ(QDate(got.year, got.month, got.day), want.date()) << seconds;
    }
}
