// The real program without a display, on three computers with 300 files in step. A disk that writes a page
// of zeros into the middle of index.dat, or turns a byte of it, leaves its first and last lines whole: the
// index is still damaged, and no computer deletes or fetches anything on it. Each run names the damage and
// ends with an error until the index is put right.
#include "ExchangeRoads.h"

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QDateTime kMonday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
constexpr int kFiles = 300;

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

QString fileName(int i)
{
    return QStringLiteral("akte%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

int filesOn(const Computer& computer)
{
    int there = 0;
    for (int i = 0; i < kFiles; ++i)
        there += computer.read(fileName(i)) == QByteArray("Akte ") + QByteArray::number(i);
    return there;
}

} // namespace

TEST(DamagedIndex, APageOfZerosOrATurnedByteDeletesNothingAndIsNamed)
{
    for (const Road road : {Road::Path, Road::WebDav, Road::Nginx, Road::Rclone}) {
        SCOPED_TRACE(road == Road::Path     ? "path"
                     : road == Road::WebDav ? "apache"
                     : road == Road::Nginx  ? "nginx"
                                            : "rclone");
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        for (int i = 0; i < kFiles; ++i)
            a.write(fileName(i), QByteArray("Akte ") + QByteArray::number(i), kMonday);
        for (const Computer* each : {&a, &b, &c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            ASSERT_EQ(run.status, 0) << shown(run, *each);
        }
        ASSERT_EQ(filesOn(c), kFiles);
        const QString index = exchange.disk + QStringLiteral("index.dat");
        const QByteArray good = bytesOf(index);
        ASSERT_GT(good.size(), 3 * 4096);
        const qsizetype middle = good.size() / 2;
        const qsizetype lineStart = good.lastIndexOf('\n', middle) + 1;
        const qsizetype lineEnd = good.indexOf('\r', lineStart);

        struct Case
        {
            const char* what;
            QByteArray bytes;
            const char* named;
        };
        QByteArray page = good;
        page.replace(middle & ~qsizetype(4095), 4096, QByteArray(4096, '\0'));
        QByteArray line = good;
        line.replace(lineStart, lineEnd - lineStart, QByteArray(lineEnd - lineStart, '\0'));
        // A bit turned in a line end joins two records: the second one's file would look deleted.
        QByteArray joined = good;
        joined[lineStart - 1] = '\x0b';
        const Case cases[] = {
            {"a page of zeros", page, "(Nullbytes)"},
            {"a line of NULs", line, "(Nullbytes)"},
            {"a line end turned", joined, "(Prüfsumme falsch)"},
        };
        for (const Case& damage : cases) {
            SCOPED_TRACE(damage.what);
            writeBytes(index, damage.bytes);
            for (const Computer* each : {&b, &a, &c}) {
                const ProgramRun run = runSync(*each, kSyncAndExit);
                EXPECT_NE(run.status, 0) << shown(run, *each);
                EXPECT_TRUE(
                    run.err.contains(QStringLiteral("index.dat: Index beschädigt ") + QString::fromUtf8(damage.named)))
                    << shown(run, *each);
                EXPECT_EQ(filesOn(*each), kFiles) << shown(run, *each);
            }
            EXPECT_EQ(bytesOf(index), damage.bytes);
            EXPECT_FALSE(QFileInfo::exists(index + QStringLiteral(".lock")));
            for (int i = 0; i < kFiles; ++i)
                ASSERT_TRUE(QFileInfo::exists(exchange.disk + fileName(i))) << fileName(i).toStdString();
        }

        // Put right, the index is in step with every computer again.
        writeBytes(index, good);
        for (const Computer* each : {&b, &a, &c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            EXPECT_EQ(filesOn(*each), kFiles);
        }
    }
}

namespace {

constexpr int kFew = 12;

QString fewName(int i)
{
    return QStringLiteral("brief%1.txt").arg(i, 2, 10, QLatin1Char('0'));
}

QByteArray fewText(int i, int edit = 0)
{
    return QByteArray("Brief ") + QByteArray::number(i) + (edit ? " Stand " + QByteArray::number(edit) : QByteArray());
}

// The files a computer holds as they should be; the first one at its last edit.
int fewOn(const Computer& computer, int edit)
{
    int there = 0;
    for (int i = 0; i < kFew; ++i)
        there += computer.read(fewName(i)) == fewText(i, i == 0 ? edit : 0);
    return there;
}

// A bit turned at a place: the byte XOR the mask.
QByteArray turned(QByteArray bytes, qsizetype at, char mask)
{
    bytes[at] = char(bytes.at(at) ^ mask);
    return bytes;
}

} // namespace

// An index an earlier version saved has no sum in its last line: a turned bit that leaves a line no record (its
// ID unreadable, two fields run together, a number that is none) or breaks the end line is damage all the same.
// Before, such a line loaded as a record without ID, and its file was deleted on every computer.
TEST(DamagedIndex, ATurnedBitInARecordOrTheEndLineOfAnIndexWithoutSumIsNamedAndDeletesNothing)
{
    TempDir root;
    Exchange exchange;
    const QString why = exchange.start(Road::Path, root);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
    const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
    const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
    for (int i = 0; i < kFew; ++i)
        a.write(fewName(i), fewText(i), kMonday.addSecs(i));
    for (const Computer* each : {&a, &b, &c}) {
        const ProgramRun run = runSync(*each, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, *each);
    }
    ASSERT_EQ(fewOn(c, 0), kFew);
    const QString index = exchange.disk + QStringLiteral("index.dat");
    const QByteArray withSum = bytesOf(index);
    // As an earlier version saves it: the same lines, the last one without its sum.
    const qsizetype sumAt = withSum.lastIndexOf("|Sum=");
    ASSERT_GT(sumAt, 0);
    const QByteArray good = QByteArray(withSum).remove(sumAt, 13);
    ASSERT_TRUE(good.endsWith("}\r\n")) << good.right(60).toStdString();
    writeBytes(index, good);
    for (const Computer* each : {&b, &a, &c}) {
        const ProgramRun run = runSync(*each, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, *each);
    }
    ASSERT_EQ(bytesOf(index), good) << "a run without changes saved the index";

    // The record of one file in the middle, and the last line.
    const qsizetype name = good.indexOf(fewName(7).toUtf8());
    ASSERT_GT(name, 0);
    const qsizetype record = good.lastIndexOf('\n', name) + 1;
    const qsizetype recordEnd = good.indexOf('\r', record);
    const QByteArray line = good.mid(record, recordEnd - record);
    ASSERT_TRUE(line.startsWith("ID={")) << line.toStdString();
    const auto field = [&](const char* key) {
        const QByteArray named = "|" + QByteArray(key) + "=";
        const qsizetype at = line.indexOf(named);
        EXPECT_GT(at, 0) << key << " in " << line.toStdString();
        return record + at;
    };
    const qsizetype last = good.lastIndexOf('\n', good.size() - 2) + 1;
    ASSERT_TRUE(good.mid(last).contains("|Type=indexend|")) << good.mid(last).toStdString();
    const qsizetype lastText = good.indexOf("|Text=", last);
    const qsizetype withSumLast = withSum.lastIndexOf('\n', withSum.size() - 2) + 1;

    const QByteArray noRecord("unlesbar)");
    const QByteArray unpaired("(Schlusszeile falsch)");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QByteArray named;
    };
    const Case cases[] = {
        {"the key ID", turned(good, record, 0x20), noRecord},
        {"the = after ID", turned(good, record + 2, 0x01), noRecord},
        {"the ID's brace", turned(good, record + 3, 0x40), noRecord},
        {"the | before Type", turned(good, field("Type"), 0x20), noRecord},
        {"the key Type", turned(good, field("Type") + 1, 0x40), noRecord},
        {"the value of Type", turned(good, field("Type") + 6, 0x40), noRecord},
        {"the name in Text", turned(good, line.indexOf(".txt") + record + 1, 0x08), noRecord},
        {"the name in DataFile",
         turned(good, record + line.indexOf(".txt", field("DataFile") - record) + 1, 0x08),
         noRecord},
        {"the key DataDate", turned(good, field("DataDate") + 1, 0x40), noRecord},
        {"the value of DataDate", turned(good, field("DataDate") + 10, 0x40), noRecord},
        {"the value of DataSize", turned(good, field("DataSize") + 10, 0x40), noRecord},
        {"the line end (two records joined)", turned(good, recordEnd + 1, 0x01), noRecord},
        {"a byte of the end line turned into a line break", turned(good, lastText + 2, char('e' ^ '\n')), noRecord},
        {"the type of the end line", turned(good, good.indexOf("indexend", last) + 1, 0x40), noRecord},
        {"the ID of the end line", turned(good, last + 5, 0x01), unpaired},
        {"the first line the end line names", turned(good, lastText + 8, 0x01), unpaired},
        {"a line break before the sum of an index with one",
         turned(withSum, withSum.indexOf("|Sum=", withSumLast) + 1, char('S' ^ '\n')),
         noRecord},
    };
    for (const Case& damage : cases) {
        SCOPED_TRACE(damage.what);
        ASSERT_NE(damage.bytes, good);
        writeBytes(index, damage.bytes);
        for (const Computer* each : {&b, &a, &c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            EXPECT_NE(run.status, 0) << shown(run, *each);
            EXPECT_TRUE(run.err.contains(QStringLiteral("index.dat: Index beschädigt (")) &&
                        run.err.contains(QString::fromUtf8(damage.named)))
                << shown(run, *each);
            EXPECT_EQ(fewOn(*each, 0), kFew) << shown(run, *each);
        }
        EXPECT_EQ(bytesOf(index), damage.bytes);
        for (int i = 0; i < kFew; ++i)
            ASSERT_TRUE(QFileInfo::exists(exchange.disk + fewName(i))) << fewName(i).toStdString();
    }

    // Put right, the index is in step with every computer again.
    writeBytes(index, good);
    for (const Computer* each : {&b, &a, &c}) {
        const ProgramRun run = runSync(*each, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *each);
        EXPECT_EQ(fewOn(*each, 0), kFew);
    }
}

// Where index.dat and its newest backups are damaged, the run names the newest backup that reads whole, and the
// next run takes the index back from it once index.dat is moved aside as the message says: nothing is lost, and
// every computer has every file at its last edit again.
TEST(DamagedIndex, TheAdviceNamesTheNewestWholeBackupAndWorksWhenFollowed)
{
    for (const int damagedBackups : {1, 2}) {
        SCOPED_TRACE(damagedBackups == 1 ? ".backup1 damaged" : ".backup1 and .backup2 damaged");
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(Road::Path, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        for (int i = 0; i < kFew; ++i)
            a.write(fewName(i), fewText(i), kMonday.addSecs(i));
        for (const Computer* each : {&a, &b, &c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            ASSERT_EQ(run.status, 0) << shown(run, *each);
        }
        // Four more saves, each an edit of the first file that every computer takes.
        constexpr int kEdits = 4;
        for (int edit = 1; edit <= kEdits; ++edit) {
            a.write(fewName(0), fewText(0, edit), kMonday.addSecs(3600 * edit));
            for (const Computer* each : {&a, &b, &c}) {
                const ProgramRun run = runSync(*each, kSyncAndExit);
                ASSERT_EQ(run.status, 0) << shown(run, *each);
            }
        }
        ASSERT_EQ(fewOn(c, kEdits), kFew);
        const QString index = exchange.disk + QStringLiteral("index.dat");
        for (const char* suffix : {"", ".backup1", ".backup2", ".backup3"})
            ASSERT_TRUE(QFileInfo::exists(index + QString::fromLatin1(suffix))) << suffix;

        // A turned bit in the middle of each: the line end that joins two records.
        const auto damage = [](const QString& file) {
            const QByteArray good = bytesOf(file);
            const qsizetype middle = good.indexOf('\n', good.size() / 2);
            writeBytes(file, turned(good, middle, 0x01));
        };
        damage(index);
        damage(index + QStringLiteral(".backup1"));
        if (damagedBackups == 2)
            damage(index + QStringLiteral(".backup2"));
        const QString whole =
            damagedBackups == 1 ? QStringLiteral("index.dat.backup2") : QStringLiteral("index.dat.backup3");
        const ProgramRun refused = runSync(b, kSyncAndExit);
        EXPECT_NE(refused.status, 0) << shown(refused, b);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("index.dat beiseitelegen")) &&
                    refused.err.contains(QStringLiteral("der nächste Lauf holt den Index aus ") + whole +
                                         QStringLiteral(" zurück")))
            << shown(refused, b);
        EXPECT_EQ(fewOn(b, kEdits), kFew);

        // The advice followed.
        ASSERT_TRUE(QFile::rename(index, index + QStringLiteral(".defekt")));
        const ProgramRun taken = runSync(b, kSyncAndExit);
        EXPECT_TRUE(
            taken.err.contains(QStringLiteral("index.dat fehlt: aus ") + whole + QStringLiteral(" zurückgeholt")))
            << shown(taken, b);
        EXPECT_EQ(fewOn(b, kEdits), kFew) << shown(taken, b);
        for (int round = 0; round < 2; ++round) {
            for (const Computer* each : {&a, &c, &b}) {
                const ProgramRun run = runSync(*each, kSyncAndExit);
                EXPECT_EQ(run.status, 0) << shown(run, *each);
                EXPECT_EQ(fewOn(*each, kEdits), kFew) << shown(run, *each);
            }
        }
        const Computer d(root, QStringLiteral("d"), exchange.location, kFlags);
        const ProgramRun fresh = runSync(d, kSyncAndExit);
        EXPECT_EQ(fresh.status, 0) << shown(fresh, d);
        EXPECT_EQ(fewOn(d, kEdits), kFew) << shown(fresh, d);
    }
}
