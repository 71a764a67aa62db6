/*
 * Hands listing text straight to FtpListing::Parse and clock times to To24Hours, then compares the
 * results, with no server or connection involved. The current day is an argument of Parse, so each
 * test fixes it and lines without a year give the same date whenever the tests run. Tables of
 * lines and expected values drive most checks, covering ordinary lines, dates at the edge of
 * validity and names that must not become entries. The tests share only constant data and can run
 * in any order.
 */
#include "transport/FtpListing.h"

#include <gtest/gtest.h>

namespace {

// One raw line without its line end, followed by the entry expected from it. The server text only
// labels the trace. The date is written day first, with the time added only where the line shows
// one: "Aug 15  2022" gives "15.08.2022", "Jan 05 10:30" gives "05.01.2024 10:30".
struct Line
{
    const char* server;
    const char* line;
    const char* name;
    bool folder;
    // Needs 64 bits: the table holds 2147483648, one more than a signed 32-bit number can take,
    // and 5368709120.
    qint64 size;
    const char* date;
};

// Real lines of the servers met in the field, read on 10 January 2024.
const Line kLines[] = {
    {"pyftpdlib",
     "-rw-r--r--   1 sync     sync         1234 Jan 05 10:30 a b.txt",
     "a b.txt",
     false,
     1234,
     "05.01.2024 10:30"},
    {"pyftpdlib",
     "-rw-r--r--   1 sync     sync            7 Aug 15  2022 old  two  blanks.txt",
     "old  two  blanks.txt",
     false,
     7,
     "15.08.2022"},
    {"pyftpdlib",
     "drwxr-xr-x   2 sync     sync         4096 Jan 09 08:00 Grüße",
     "Grüße",
     true,
     4096,
     "09.01.2024 08:00"},
    {"vsftpd",
     "-rw-r--r--    1 1000     1000         4096 Mar 03  2019 notes.txt",
     "notes.txt",
     false,
     4096,
     "03.03.2019"},
    {"vsftpd", "drwxr-xr-x    2 ftp      ftp          4096 Jul 21 09:12 pub", "pub", true, 4096, "21.07.2023 09:12"},
    {"vsftpd",
     "-rw-------    1 1000     1000   5368709120 Jan 02 23:59 disk.img",
     "disk.img",
     false,
     5368709120LL,
     "02.01.2024 23:59"},
    {"proftpd",
     "-rw-r--r--   1 ftpuser  ftpgroup      512 Dec 24 18:00 xmas   list.txt",
     "xmas   list.txt",
     false,
     512,
     "24.12.2023 18:00"},
    {"proftpd", "drwxr-xr-x   3 ftpuser  ftpgroup     4096 Feb  9  2021 Archiv", "Archiv", true, 4096, "09.02.2021"},
    {"proftpd",
     "lrwxrwxrwx   1 ftpuser  ftpgroup        9 Jan 10 07:00 current -> v2",
     "current -> v2",
     false,
     9,
     "10.01.2024 07:00"},
    {"IIS", "01-15-04  03:05PM                 1234 a b.txt", "a b.txt", false, 1234, "15.01.2004 15:05"},
    {"IIS", "01-15-04  10:30AM       <DIR>          Docs", "Docs", true, 0, "15.01.2004 10:30"},
    {"IIS", "12-31-99  12:40PM           2147483648 big.iso", "big.iso", false, 2147483648LL, "31.12.1999 12:40"},
    {"IIS", "07-04-69  12:15AM                    1 y69.txt", "y69.txt", false, 1, "04.07.2069 00:15"},
    {"IIS", "07-04-70  11:59PM                    1 y70.txt", "y70.txt", false, 1, "04.07.1970 23:59"},
    {"DOS 24h", "02-28-21  17:45                     3 h24.txt", "h24.txt", false, 3, "28.02.2021 17:45"},
};

TEST(FtpListing, ReadsLinesOfEachServer)
{
    // Lines without a year are placed by this day: "Jul 21 09:12" would still lie ahead in 2024
    // and becomes 2023, while "Jan 10 07:00" is today and stays in 2024. Years of two digits don't
    // depend on it in the table: 69 is read as 2069 and 70 as 1970.
    const QDate today(2024, 1, 10);
    for (const Line& l : kLines) {
        SCOPED_TRACE(std::string(l.server) + ": " + l.line);
        // The table leaves out the line end, so it is added here as a server would send it.
        const QList<FtpListing::Entry> entries = FtpListing::Parse(QString::fromUtf8(l.line) + "\r\n", today);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].name, QString::fromUtf8(l.name));
        EXPECT_EQ(entries[0].folder, l.folder);
        EXPECT_EQ(entries[0].size, l.size);
        EXPECT_EQ(entries[0].date, QString::fromUtf8(l.date));
    }
}

TEST(FtpListing, YearOfAUnixDateWithoutYearDependsOnToday)
{
    const QString line = QStringLiteral("-rw-r--r-- 1 u g 1 Aug 15 10:30 f\n");
    // The year is the latest one that doesn't put the date after today. Seen on 14 August 2024,
    // "Aug 15" would be tomorrow and so means 2023; on 15 August it is today and means 2024.
    const struct
    {
        QDate today;
        const char* date;
    } cases[] = {
        {QDate(2024, 1, 10), "15.08.2023 10:30"},
        {QDate(2024, 9, 1), "15.08.2024 10:30"},
        {QDate(2024, 8, 15), "15.08.2024 10:30"},
        {QDate(2024, 8, 14), "15.08.2023 10:30"},
    };
    // value(0) gives a default entry when nothing was parsed, so an empty result shows up as a
    // wrong date and not as an access past the end.
    for (const auto& c : cases)
        EXPECT_EQ(FtpListing::Parse(line, c.today).value(0).date, QString::fromUtf8(c.date))
            << c.today.toString(Qt::ISODate).toStdString();
}

TEST(FtpListing, UnknownMonthCountsAsJanuary)
{
    // Only the month falls back: day 15 and year 2004 are kept, and the result equals that of a
    // real "Jan" below.
    EXPECT_EQ(FtpListing::Parse(QStringLiteral("-rw-r--r-- 1 u g 1 Foo 15 2004 f"), QDate(2024, 1, 10)).value(0).date,
              QStringLiteral("15.01.2004"));
    EXPECT_EQ(FtpListing::Parse(QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2004 f"), QDate(2024, 1, 10)).value(0).date,
              QStringLiteral("15.01.2004"));
}

TEST(FtpListing, UnixListingOpenedByTotalLine)
{
    // Five lines give two entries: the "total" line is no entry, and "." and ".." are dropped
    // although they are well-formed folder lines.
    const QString listing = QStringLiteral("total 12\r\n"
                                           "drwxr-xr-x   2 u g 4096 Jan 09 08:00 .\r\n"
                                           "drwxr-xr-x   2 u g 4096 Jan 09 08:00 ..\r\n"
                                           "drwxr-xr-x   2 u g 4096 Jan 09 08:00 sub\r\n"
                                           "-rw-r--r--   1 u g   10 Jan 09 08:00 file.txt\r\n");
    const QList<FtpListing::Entry> entries = FtpListing::Parse(listing, QDate(2024, 1, 10));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("sub"));
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(entries[1].name, QStringLiteral("file.txt"));
    EXPECT_EQ(entries[1].size, 10);
    EXPECT_EQ(entries[1].date, QStringLiteral("09.01.2024 08:00"));
}

// A date that is none comes back "", so no decision compares against it; the entry itself stays.
TEST(FtpListing, DatesThatAreNoneComeBackEmpty)
{
    // Mostly values just past a limit: 29 February is refused in 2021 but kept in the leap year
    // 2020, years need four digits, 24:00 and 10:60 are no times, and 13:05 can't carry a PM. In
    // the form with dashes the month comes first, so 13-01-21 has month 13.
    const struct
    {
        const char* line;
        const char* date;
    } cases[] = {
        {"-rw-r--r-- 1 u g 1 Jan 32 2021 f", ""},
        {"-rw-r--r-- 1 u g 1 Feb 29 2021 f", ""},
        {"-rw-r--r-- 1 u g 1 Feb 29 2020 f", "29.02.2020"},
        {"-rw-r--r-- 1 u g 1 Nov 15 99840 f", ""},
        {"-rw-r--r-- 1 u g 1 Nov 15 840 f", ""},
        {"-rw-r--r-- 1 u g 1 Jan 05 24:00 f", ""},
        {"-rw-r--r-- 1 u g 1 Jan 05 10:60 f", ""},
        {"02-30-21  10:00AM                1 f", ""},
        {"13-01-21  10:00AM                1 f", ""},
        {"01-15-04  13:05PM                1 f", ""},
    };
    for (const auto& c : cases) {
        const QList<FtpListing::Entry> entries = FtpListing::Parse(QString::fromUtf8(c.line), QDate(2024, 1, 10));
        // Guards the access to entries[0] and also holds the rule that a bad date doesn't remove
        // the line.
        ASSERT_EQ(entries.size(), 1) << c.line;
        EXPECT_EQ(entries[0].date, QString::fromUtf8(c.date)) << c.line;
    }
}

// A name is one entry of the folder or none: nothing that climbs out, turns into a path or a location.
TEST(FtpListing, OnlySingleNamesAreEntries)
{
    // The last line shows the limit of the rule: a colon alone, even after a single letter as in a
    // drive, doesn't turn a name into a path. It is the one entry of seven lines that survives.
    const QString listing = QStringLiteral("-rw-r--r-- 1 u g 1 Jan 05 2021 ../x\r\n"
                                           "-rw-r--r-- 1 u g 1 Jan 05 2021 a\\b\r\n"
                                           "-rw-r--r-- 1 u g 1 Jan 05 2021 /abs\r\n"
                                           "-rw-r--r-- 1 u g 1 Jan 05 2021 http://h/x\r\n"
                                           "drwxr-xr-x 2 u g 0 Jan 05 2021 .\r\n"
                                           "drwxr-xr-x 2 u g 0 Jan 05 2021 ..\r\n"
                                           "-rw-r--r-- 1 u g 1 Jan 05 2021 c:stays one name\r\n");
    const QList<FtpListing::Entry> entries = FtpListing::Parse(listing, QDate(2024, 1, 10));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("c:stays one name"));
}

TEST(FtpListing, LinesWithoutANameAndEmptyListingsGiveNothing)
{
    EXPECT_TRUE(FtpListing::Parse(QString(), QDate(2024, 1, 10)).isEmpty());
    EXPECT_TRUE(FtpListing::Parse(QStringLiteral("\r\n\r\n"), QDate(2024, 1, 10)).isEmpty());
    // The line breaks off after the day, with neither a time or year nor a name, and must not
    // yield an entry made of the parts before it.
    EXPECT_TRUE(FtpListing::Parse(QStringLiteral("-rw-r--r-- 1 u g 10 Jan 09\n"), QDate(2024, 1, 10)).isEmpty());
}

TEST(FtpListing, TwentyFourHourForm)
{
    // The hour 12 is the special case: with AM it becomes 00, with PM it stays 12. Other PM hours
    // gain 12, so 03:05 becomes 15:05. The suffix may be in lower case, and without one the time
    // is taken as 24-hour already.
    const struct
    {
        const char* time;
        const char* suffix;
        const char* result;
    } cases[] = {
        {"10:30", "AM", "10:30"},
        {"12:15", "AM", "00:15"},
        {"03:05", "PM", "15:05"},
        {"12:40", "PM", "12:40"},
        {"11:59", "pm", "23:59"},
        {"17:45", "", "17:45"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpListing::To24Hours(QString::fromUtf8(c.time), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.result))
            << c.time << c.suffix;
}

} // namespace
