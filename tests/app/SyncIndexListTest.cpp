// The flat list of every file of the exchange folder's index ("Index anzeigen").
#include "ConfigViews.h"

#include "app/SyncCommand.h"
#include "support/IndexText.h"

#include <QTimer>

#include <algorithm>

namespace {

// B's index with many more records inserted after its first line, as a large folder of other computers has.
void growIndex(const QString& exchange, int records)
{
    const QString path = exchange + QStringLiteral("index.dat");
    QByteArray text = fileBytes(path);
    const qsizetype firstLineEnd = text.indexOf('\n') + 1;
    ASSERT_GT(firstLineEnd, 0);
    QByteArray more;
    for (int i = 0; i < records; ++i) {
        // The backslashes escaped, as every save writes them.
        more += QStringLiteral("ID={%1-0000-4000-8000-000000000000}|Type=file|Text=$Docs\\\\Ordner %2\\\\Datei %3.txt"
                               "|DataFile=%4.dat|DataDate=05.01.2026 09:00:00|DataSize=12\r\n")
                    .arg(i + 1, 8, 16, QLatin1Char('0'))
                    .arg(i / 100, 4, 10, QLatin1Char('0'))
                    .arg(i % 100, 3, 10, QLatin1Char('0'))
                    .arg(i + 100)
                    .toUtf8();
    }
    text.insert(firstLineEnd, more);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(withoutSum(text));
}

} // namespace

// A large index is read, merged and listed with passes of the event loop in between: a timer of the window
// fires while the list fills, and the list is whole at the end.
TEST(SyncIndexList, WindowAnswersWhileALargeListFills)
{
    ConfigWindow w;
    w.runB({QStringLiteral("Bericht.txt")});
    constexpr int kRecords = 10000;
    growIndex(w.exchange, kRecords);
    w.writeConfig();
    w.control.OpenFolder(w.config, false);

    // The rows of the list each time the timer fired.
    QList<qint32> rowsSeen;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] { rowsSeen << w.sheet.Count(); });
    probe.start();
    w.control.DoCommand(SyncCommand::IndexList);
    probe.stop();

    ASSERT_EQ(w.sheet.Count(), kRecords + 1);
    ASSERT_FALSE(rowsSeen.isEmpty());
    // Also while the list was half built (it is not painted then).
    EXPECT_TRUE(std::any_of(rowsSeen.begin(), rowsSeen.end(), [](qint32 rows) { return rows > 0 && rows <= kRecords; }))
        << rowsSeen.size();
    EXPECT_GT(w.rowOf(QStringLiteral("$Docs/Bericht.txt")), 0);
}
