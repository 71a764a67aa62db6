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
