#include "core/vuskSync_FileInfo.h"
#include "core/SyncDatabase.h"
#include "core/vuskSyncModule.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSync_DataItem.h"
#include "support/TempDir.h"

#include "base/StdModulDates.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

vuskSync_FileInfo info(const char* datum, qint32 size = 0, qint32 crc = 0)
{
    vuskSync_FileInfo i;
    i.Datum = QString::fromLatin1(datum);
    i.size = size;
    i.CRC = crc;
    return i;
}

} // namespace

TEST(vuskSyncModule, CompareFileInfo)
{
    struct Case
    {
        const char* first;
        qint32 firstSize;
        qint32 firstCrc;
        const char* second;
        qint32 secondSize;
        qint32 secondCrc;
        qint32 method;
        qint16 result;
    };
    const Case cases[] = {
        // Dates.
        {"", 0, 0, "", 0, 0, 1, 0},
        {"20240310120000UTC", 0, 0, "20240310130000UTC", 0, 0, 1, 0},
        {"20240310130000UTC", 0, 0, "20240310120000UTC", 0, 0, 1, 0},
        {"20240310120000UTC", 0, 0, "20240310140000UTC", 0, 0, 1, -1},
        {"20240310140000UTC", 0, 0, "20240310120000UTC", 0, 0, 1, 1},
        {"20240310120000UTC", 0, 0, "20240310130001UTC", 0, 0, 1, -1},
        {"20240310120000UTC", 0, 0, "20240310120001UTC", 0, 0, 1, -1},
        // Across midnight within a month one hour is no difference ...
        {"20240310233000UTC", 0, 0, "20240311003000UTC", 0, 0, 1, 0},
        {"20240311003000UTC", 0, 0, "20240310233000UTC", 0, 0, 1, 0},
        {"20240310230000UTC", 0, 0, "20240311000000UTC", 0, 0, 1, 0},
        {"20240310233000UTC", 0, 0, "20240311013000UTC", 0, 0, 1, -1},
        // ... but across the end of a month or a year it is.
        {"20240131233000UTC", 0, 0, "20240201003000UTC", 0, 0, 1, -1},
        {"20240229231000UTC", 0, 0, "20240301001000UTC", 0, 0, 1, -1},
        {"20231231233000UTC", 0, 0, "20240101003000UTC", 0, 0, 1, -1},
        {"20240201003000UTC", 0, 0, "20240131233000UTC", 0, 0, 1, 1},
        // One side without a date decides at once, whatever the sizes.
        {"20240310120000UTC", 100, 0, "", 200, 0, 3, 1},
        {"", 100, 0, "20240310120000UTC", 200, 0, 3, -1},
        // Equal texts need no conversion.
        {"10.03.2024 12:00:00", 0, 0, "10.03.2024 12:00:00", 0, 0, 1, 0},
        // Sizes count only when both are known.
        {"", 0, 0, "", 500, 0, 2, 0},
        {"", 400, 0, "", 500, 0, 2, 2},
        {"", 500, 0, "", 400, 0, 2, 2},
        {"", 500, 0, "", 500, 0, 2, 0},
        // CRCs count unless both are 0.
        {"", 0, 0, "", 0, 0, 4, 0},
        {"", 0, 0, "", 0, 7, 4, 2},
        {"", 7, 7, "", 7, 7, 4, 0},
        {"", 0, -5, "", 0, 5, 4, 2},
        // Only the bits of the method count.
        {"20240310120000UTC", 10, 1, "20240310120000UTC", 10, 2, 3, 0},
        {"20240310120000UTC", 10, 1, "20240310140000UTC", 20, 2, 7, -1},
        {"20240310120000UTC", 10, 1, "20240310140000UTC", 20, 2, 6, 2},
        {"20240310120000UTC", 10, 1, "20240310140000UTC", 20, 2, 0, 0},
        {"20240310120000UTC", 10, 1, "20240310130000UTC", 10, 2, 5, 2},
    };
    for (const auto& c : cases) {
        const auto first = info(c.first, c.firstSize, c.firstCrc);
        const auto second = info(c.second, c.secondSize, c.secondCrc);
        // The dates of a file system that keeps local time (FAT) in the finest step.
        EXPECT_EQ(vuskSyncModule::CompareFileInfo(first, second, c.method, {1, true}), c.result)
            << c.first << " / " << c.second << " method " << c.method;
    }
}

// An hour apart is a change unless the file system keeps local time; dates within one of its steps are one.
TEST(vuskSyncModule, CompareFileInfoReadsDatesAsTheFileSystemKeepsThem)
{
    const FileSystem::DateKeeping utc;
    const FileSystem::DateKeeping fat{2, true};
    struct Case
    {
        const char* first;
        const char* second;
        FileSystem::DateKeeping dates;
        qint16 result;
    };
    const Case cases[] = {
        {"20250602090004UTC", "20250602100004UTC", utc, -1},
        {"20250602100004UTC", "20250602090004UTC", utc, 1},
        {"20250602233000UTC", "20250603003000UTC", utc, -1},
        {"20250602090004UTC", "20250602100004UTC", fat, 0},
        {"20250602090003UTC", "20250602090002UTC", utc, 1},
        {"20250602090003UTC", "20250602090002UTC", fat, 0},
        {"20250602085959UTC", "20250602090000UTC", fat, 0},
        {"20250602090002UTC", "20250602090004UTC", fat, -1},
        {"20250602090003UTC", "20250602100002UTC", fat, 0},
        {"20250602090002UTC", "20250602100004UTC", fat, -1},
        {"20250630233000UTC", "20250701003000UTC", fat, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vuskSyncModule::CompareFileInfo(info(c.first, 0, 0), info(c.second, 0, 0), 1, c.dates), c.result)
            << c.first << " / " << c.second << " step " << c.dates.step;
    }
}

TEST(vuskSyncModule, CompareFileInfoReadsLocalDatesInTheSameZone)
{
    // Both sides are converted with the same offset, so a local hour apart stays an hour apart.
    const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0));
    const auto local = [](const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); };
    vuskSync_FileInfo a;
    vuskSync_FileInfo b;
    a.Datum = local(noon);
    b.Datum = local(noon.addSecs(2 * 3600));
    EXPECT_EQ(vuskSyncModule::CompareFileInfo(a, b, 1), -1);
    b.Datum = noon.toString(QStringLiteral("yyyyMMddhhmmss")); // the same time as a DateStamp
    EXPECT_EQ(vuskSyncModule::CompareFileInfo(a, b, 1), 0);
    // DatumLocal is never compared.
    a.DatumLocal = QStringLiteral("01.01.2000 00:00:00");
    EXPECT_EQ(vuskSyncModule::CompareFileInfo(a, b, 1), 0);
}

TEST(vuskSync_FileInfo, SetVersionReadsTheStoredFields)
{
    struct Case
    {
        const char* text;
        bool exists;
        const char* datum;
        qint64 size;
        qint32 crc;
        const char* datumLocal;
    };
    const Case cases[] = {
        {"", false, "", 0, 0, ""},
        {"20240310120000UTC|500", true, "20240310120000UTC", 500, 0, ""},
        {"20240310120000UTC|500|-1234|10.03.2024 13:00:00",
         true,
         "20240310120000UTC",
         500,
         -1234,
         "10.03.2024 13:00:00"},
        {"|||", true, "", 0, 0, ""},
        {"d||77", true, "d", 0, 77, ""},
        {"d|x|4294967295", true, "d", 0, -1, ""},           // a CRC written unsigned keeps its bits
        {"d|99999999999|1", true, "d", 99999999999, 1, ""}, // sizes are 64-bit
        {"d|5368709120|1", true, "d", 5368709120, 1, ""},
    };
    for (const auto& c : cases) {
        vuskSync_FileInfo i;
        i.Datum = QStringLiteral("old");
        i.DatumLocal = QStringLiteral("old");
        i.size = 9;
        i.CRC = 9;
        i.SetVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(i.Exists, c.exists) << c.text;
        EXPECT_EQ(i.Datum, QString::fromLatin1(c.datum)) << c.text;
        EXPECT_EQ(i.size, c.size) << c.text;
        EXPECT_EQ(i.CRC, c.crc) << c.text;
        EXPECT_EQ(i.DatumLocal, QString::fromLatin1(c.datumLocal)) << c.text;
    }
}

TEST(vuskSync_FileInfo, GetDatumAndToString)
{
    vuskSync_FileInfo i;
    i.Path = QStringLiteral("/data/");
    i.filename = QStringLiteral("a.txt");
    i.Datum = QStringLiteral("20240310120000UTC");
    i.size = 12;
    EXPECT_EQ(i.GetDatum(true), i.Datum);
    EXPECT_EQ(i.ToString(), QStringLiteral("[/data/]a.txt, Date=20240310120000UTC, Size=12, Exists=False"));

    i.DatumLocal = QStringLiteral("10.03.2024 13:00:00");
    i.Exists = true;
    EXPECT_EQ(i.GetDatum(true), i.DatumLocal);
    EXPECT_EQ(i.GetDatum(false), i.Datum);
    EXPECT_EQ(i.ToString(),
              QStringLiteral("[/data/]a.txt, Date=20240310120000UTC|10.03.2024 13:00:00, Size=12, Exists=True"));
}

TEST(vuskSync_FileInfo, SetFileReadsTheFileOnDisk)
{
    TempDir dir;
    dir.write("a.txt", "123456789");
    vuskSync_FileInfo i;
    i.Path = dir.path() + QLatin1Char('/');
    i.filename = QStringLiteral("a.txt");
    i.DatumLocal = QStringLiteral("old");

    i.SetFile(3);
    EXPECT_EQ(i.Datum, StdModul::DateToStamp(StdModul::GetFileDate(dir.file("a.txt"))));
    EXPECT_EQ(i.Datum.size(), 14);
    EXPECT_EQ(i.DatumLocal, QString());
    EXPECT_EQ(i.size, 9);
    EXPECT_EQ(i.CRC, 0);

    i.SetFile(7);
    EXPECT_EQ(quint32(i.CRC), 0xCBF43926u); // CRC-32 of "123456789"

    i.filename = QStringLiteral("missing.txt");
    i.SetFile(7);
    EXPECT_EQ(i.Datum, QString());
    EXPECT_EQ(i.size, 0);
    EXPECT_EQ(i.CRC, 0);
}

// Files of 2 GiB, 4 GiB and more: the size on disk, in a stored state and in an index record is the whole
// number, never its low 32 bits (4 GiB read as 0 looked like a file without a size, 5 GiB like 1 GiB).
TEST(vuskSync_FileInfo, SizesBeyond32BitsKeepTheirValue)
{
    TempDir dir;
    const qint64 sizes[] = {2500000000, 4294967296, 4294967396, 5368709120};
    for (const qint64 size : sizes) {
        const QString number = QString::number(size);
        vuskSync_FileInfo stored;
        stored.SetVersion(QString(QStringLiteral("20240310120000UTC|") + number + QStringLiteral("|0|")));
        EXPECT_EQ(stored.size, size) << size;

        const QString record = QStringLiteral("ID={ID}|DataDate=02.03.2024 10:00:00|DataSize=") + number;
        EXPECT_EQ(vuskSyncModule::ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), record).size, size);
        const vuskSync_DataItem parsed(record);
        EXPECT_EQ(vuskSyncModule::ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), &parsed).size, size);
        SyncDatabase index;
        EXPECT_TRUE(index.CreateFileItem(QStringLiteral("{ID}"), QStringLiteral("a"), QString(), QString(), size)
                        .endsWith(QStringLiteral("|DataSize=") + number));

        // A sparse file of that size: only its length is read.
        QFile sparse(dir.file("big.bin"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!sparse.resize(size))
            GTEST_SKIP() << "no sparse file of " << size << " bytes here";
        sparse.close();
        vuskSync_FileInfo onDisk;
        onDisk.Path = dir.path() + QLatin1Char('/');
        onDisk.filename = QStringLiteral("big.bin");
        onDisk.SetFile(3);
        EXPECT_EQ(onDisk.size, size);

        // Sizes that agree in their low 32 bits still differ.
        vuskSync_FileInfo larger;
        larger.size = size + 4294967296;
        EXPECT_EQ(vuskSyncModule::CompareFileInfo(onDisk, larger, 2), 2) << size;
    }
    QFile::remove(dir.file("big.bin"));
}

// A record's version is made on the one a computer saw only where its list names that version by date and size
// together, whatever the run compares ("nodate nolen crc" compares neither): further back by its short mark,
// read from the record as the index holds it.
TEST(vuskSync_FileInfo, AVersionIsMadeOnTheOneSeenOnlyByItsDateAndSize)
{
    const QString record =
        QStringLiteral("ID={ID}|DataDate=20240305100000UTC|DataSize=300|DataBefore=20240304100000UTC/200;"
                       "20240303100000UTC/100|DataBeforeOlder=") +
        vuskSync_FileInfo::LineageToken(QStringLiteral("20240302100000UTC"), 50) +
        vuskSync_FileInfo::LineageToken(QStringLiteral("20240301100000UTC"), 40) + QStringLiteral("|DataBeforeCount=9");
    struct Case
    {
        const char* what;
        const char* date;
        qint64 size;
        bool madeOn;
    };
    const Case cases[] = {
        {"the version replaced last", "20240304100000UTC", 200, true},
        {"one listed further back", "20240303100000UTC", 100, true},
        {"a listed date with another size", "20240303100000UTC", 120, false},
        {"a listed size with another date", "20240303110000UTC", 100, false},
        {"beyond the list, by its mark", "20240301100000UTC", 40, true},
        {"beyond the list, another size", "20240301100000UTC", 41, false},
        {"beyond the list, another date", "20240301100001UTC", 40, false},
        {"a version older than all named", "20240201100000UTC", 40, false},
        {"the record's own version", "20240305100000UTC", 300, false},
        {"a version without a date", "", 100, false},
    };
    const vuskSync_DataItem parsed(record);
    const vuskSync_FileInfo fromText = vuskSyncModule::ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), record);
    const vuskSync_FileInfo fromRecord =
        vuskSyncModule::ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), &parsed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vuskSync_FileInfo seen = info(c.date, qint32(c.size));
        seen.Exists = true;
        EXPECT_EQ(fromText.MadeOn(seen), c.madeOn);
        EXPECT_EQ(fromRecord.MadeOn(seen), c.madeOn);
    }
    vuskSync_FileInfo gone = info("20240304100000UTC", 200);
    EXPECT_FALSE(fromRecord.MadeOn(gone));
}
