/*
 * Compares two ways of judging one file: SetStatus, as a preview run uses it, and ShowStatus, as
 * the file list uses it. A table describes the local file, the last synchronised state and the
 * index record. For each row the file is really written with its size and date, an item and a
 * record are built, and both methods are asked once without and once with the index loaded. Their
 * results must agree field by field, so a change to one decision has to be made in the other as
 * well.
 */
#include "TestEngine.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The file list's status of a file (ShowStatus) against the decision a preview run makes (SetStatus), on real
// files: the same status, action and action text in every situation, with and without the index.
TEST(EngineShowStatus, SameDecisionAsThePreviewRun)
{
    // Dates and sizes are compared across three places: the local file, the item's version and the
    // record. In "changed here" the file has 7 bytes at 09:10 while version and record both say 5
    // bytes at 09:00, so only the local side moved.
    struct Case
    {
        const char* what;
        const char* key;
        // The item's own flag; -1 stands for an item that is shown from the index but not
        // configured.
        qint16 flag;
        int localSize;        // -1: no local file
        int localMinutes;     // the local file's date, minutes after 9:00
        const char* version;  // the item's last synchronisation ("" none)
        const char* dataDate; // the record's date ("" no record)
        int dataSize;
        // The document's flags for this row, to which the test adds "preview".
        const char* flags;
    };
    const Case cases[] = {
        {"in step", "File", 0, 5, 0, "05.01.2026 09:00:00|5|0", "05.01.2026 09:00:00", 5, ""},
        {"changed here", "File", 0, 7, 10, "05.01.2026 09:00:00|5|0", "05.01.2026 09:00:00", 5, ""},
        {"changed there", "File", 0, 5, 0, "05.01.2026 09:00:00|5|0", "05.01.2026 09:30:00", 9, ""},
        {"changed on both sides", "File", 0, 7, 10, "05.01.2026 09:00:00|5|0", "05.01.2026 09:30:00", 9, ""},
        {"deleted here", "File", 0, -1, 0, "05.01.2026 09:00:00|5|0", "05.01.2026 09:00:00", 5, ""},
        {"deleted there", "File", 0, 5, 0, "05.01.2026 09:00:00|5|0", "", 0, ""},
        {"new here", "File", 0, 5, 0, "", "", 0, ""},
        {"new there", "File", -1, -1, 0, "", "05.01.2026 09:00:00", 5, ""},
        {"new on both sides", "File", 0, 5, 0, "", "05.01.2026 09:20:00", 8, ""},
        {"excluded", "FileExclude", 0, 5, 0, "05.01.2026 09:00:00|5|0", "05.01.2026 09:30:00", 9, ""},
        {"only the size counts", "File", 0, 5, 40, "05.01.2026 09:00:00|5|0", "05.01.2026 09:00:00", 5, "nodate"},
        {"read only, changed here", "File", 0, 7, 10, "05.01.2026 09:00:00|5|0", "05.01.2026 09:00:00", 5, "readonly"},
        {"asks nothing", "File", 0, 7, 10, "05.01.2026 09:00:00|5|0", "05.01.2026 09:30:00", 9, "?=AAAAAAAAAAA"},
    };
    TempDir dir;
    // Collects the different statuses, so that the check at the end notices a table whose rows all
    // fall into a few outcomes.
    QSet<qint16> statuses;
    const QDateTime nine(QDate(2026, 1, 5), QTime(9, 0));
    for (const Case& c : cases) {
        for (const bool indexLoaded : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (indexLoaded ? ", with the index" : ", without the index"));
            TestEngine engine;
            SyncDocument& doc = engine.Settings;
            doc.SyncFolder = dir.path() + QStringLiteral("/exchange/");
            doc.flags = QString::fromLatin1(c.flags);
            const QString local = dir.path() + QStringLiteral("/a.txt");
            // The rows share one path, so the file of the previous round must go before a row that
            // has no local file.
            QFile::remove(local);
            if (c.localSize >= 0) {
                QFile out(local);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(QByteArray(c.localSize, 'x'));
                // Buffered bytes must reach the file before its date is set, because a later write
                // would change the date again.
                out.flush();
                ASSERT_TRUE(out.setFileTime(nine.addSecs(60 * c.localMinutes), QFileDevice::FileModificationTime));
            }
            vuskSync_Item item;
            item.Key = QString::fromLatin1(c.key);
            item.SetParameterFilename(QStringLiteral("a.txt"));
            item.SetParameterID(QStringLiteral("{ID}"));
            item.SetParameterVersion(QString::fromLatin1(c.version));
            item.flags = c.flag;
            QString record;
            // An empty date means that there is no record: SyncData then stays null and the record
            // text empty.
            if (*c.dataDate) {
                record = QStringLiteral("ID={ID}|Type=file|Text=/a.txt|DataFile=0001.dat|DataDate=%1|DataSize=%2")
                             .arg(QString::fromLatin1(c.dataDate))
                             .arg(c.dataSize);
                item.SyncData = std::make_shared<vuskSync_DataItem>(record);
            }
            // The data file's name is passed on only when the index is loaded and has a record;
            // otherwise both methods get an empty name.
            const QString dataFile = indexLoaded && !record.isEmpty() ? QStringLiteral("0001.dat") : QString();

            vuskSync_Flags flags;
            flags.setFlags(doc.flags + QStringLiteral(" preview"));
            flags.indexloaded = indexLoaded;
            // SetStatus works on its own copy, so nothing it does to the flags can reach the
            // ShowStatus call.
            vuskSync_Flags runFlags = flags;
            vuskSync_Action run;
            engine.SetStatus(QString(), run, item, dataFile, vuskSync_DataItem(record), local, runFlags);
            vuskSync_Action shown;
            engine.ShowStatus(shown, item, dataFile, local, flags);

            statuses.insert(run.status);
            EXPECT_GT(run.status, 0);
            EXPECT_EQ(shown.status, run.status);
            EXPECT_EQ(shown.action, run.action);
            EXPECT_EQ(shown.ActionText, run.ActionText);
            EXPECT_EQ(shown.StatusText(), run.StatusText());
            EXPECT_EQ(shown.itemlocal.size, run.itemlocal.size);
            EXPECT_EQ(shown.itemlocal.Datum, run.itemlocal.Datum);
            // "preview" was added to the flags object only; the document's own flags must come out
            // as they went in.
            EXPECT_EQ(doc.flags, QString::fromLatin1(c.flags));
        }
    }
    // The table reaches most situations.
    EXPECT_GE(statuses.size(), 8) << statuses.size();
}

} // namespace
