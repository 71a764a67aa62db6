/*
 * Checks how the status of one file is worked out from three states: what the last synchronisation
 * left, what lies locally and what lies in the exchange folder. The first tests build such states
 * from an item, a version text or an exchange record and pass them to DecideStatus() or compare
 * the fields. The later ones run DecideItemStatus() through ItemRun, where scripted dialogs answer
 * the question and a recording viewer takes the place of the difference program. The last two
 * cover the names of difference copies and the start of a real external program.
 */
#include "FakeLocalConnector.h"
#include "ScriptedSyncDialogs.h"
#include "core/SyncDifferenceViewer.h"
#include "core/SyncStatusStatistics.h"
#include "core/vuskSyncModule.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace vuskSyncModule;

// Each row turns an item into its last state with LastSyncInfo() and then into a status. Date and
// size are the same in all rows, so the different statuses come from the item's key, its flag, its
// record and the direct synchronisation switch alone.
TEST(vuskSyncModuleItemStatus, LastSyncStateFromTheItem)
{
    struct Case
    {
        const char* what;
        const char* key;
        // A flag of -1 gives NoSync. OnlyInSync comes on top when the item has a record and the
        // synchronisation is not direct, which turns status 16 into 15.
        qint16 flag;
        bool record;
        bool directSync;
        bool exclude, onlyInSync, noSync;
        qint16 status; // what the decision makes of it
    };
    const Case cases[] = {
        {"excluded file", "FileExclude", 0, true, false, true, false, false, 16},
        {"excluded folder", "PathExclude", 0, false, false, true, false, false, 16},
        {"taken over from the index", "File", -1, true, false, false, true, true, 15},
        {"taken over, direct synchronisation", "File", -1, true, true, false, false, true, 16},
        {"taken over, no record", "File", -1, false, false, false, false, true, 16},
        {"plain file", "File", 0, true, false, false, false, false, 11},
    };
    for (const Case& c : cases) {
        vuskSync_Item item;
        item.Key = QString::fromLatin1(c.key);
        item.SetParameterFilename(QStringLiteral("Report.txt"));
        item.SetParameterID(QStringLiteral("{ID}"));
        // The fields are joined by '|': the first comes back as Datum, the second as size 100.
        item.SetParameterVersion(QStringLiteral("01.03.2024 10:00:00|100|0"));
        item.flags = c.flag;
        // Without a record SyncData stays null, and LastSyncInfo() has to cope with that. The row
        // "taken over, no record" relies on it to get 16 instead of 15.
        if (c.record)
            item.SyncData = std::make_shared<vuskSync_DataItem>(QStringLiteral("ID={ID}|Type=file"));
        const vuskSync_FileInfo I = LastSyncInfo(item, c.directSync);
        EXPECT_EQ(I.Exclude, c.exclude) << c.what;
        EXPECT_EQ(I.OnlyInSync, c.onlyInSync) << c.what;
        EXPECT_EQ(I.NoSync, c.noSync) << c.what;
        EXPECT_EQ(I.filename, QStringLiteral("Report.txt"));
        EXPECT_EQ(I.id, QStringLiteral("{ID}"));
        EXPECT_TRUE(I.Exists);
        EXPECT_EQ(I.Datum, QStringLiteral("01.03.2024 10:00:00"));
        EXPECT_EQ(I.size, 100);

        vuskSync_FileInfo L;
        L.Exists = true;
        L.Datum = I.Datum;
        L.size = 100;
        vuskSync_Flags flags;
        flags.setFlags(QString());
        EXPECT_EQ(DecideStatus(L, I, L, flags).status, c.status) << c.what;
    }
}

// A version put back by a restore is a change made here, whatever its date: it goes up, or, when the exchange
// folder changed since, is asked about with the upload proposed. Without the mark an older file is asked about
// with the fetch proposed.
TEST(vuskSyncModuleItemStatus, ARestoredVersionIsAChangeMadeHere)
{
    // The state has two fields and the mark stands in the fifth, so RestoredVersion() leaves the
    // third and fourth empty. SetVersion() must still read date and size from the marked text as
    // from the plain one.
    const QString state = QStringLiteral("01.03.2024 10:00:00|100");
    const QString marked = vuskSync_FileInfo::RestoredVersion(state);
    EXPECT_EQ(marked, QStringLiteral("01.03.2024 10:00:00|100|||restored"));
    struct Case
    {
        const char* what;
        bool restored;
        const char* local;    // date of the local file
        const char* exchange; // date of the exchange copy
        qint16 status;
        // 1 proposes the upload and 2 the fetch; 0 stands where there is nothing to propose.
        qint16 proposal;
    };
    const Case cases[] = {
        {"restored older version",
         true,
         "20.02.2024 09:00:00",
         "01.03.2024 10:00:00",
         FileSyncStatus::ChangedLocally,
         0},
        {"restored, the exchange changed since",
         true,
         "20.02.2024 09:00:00",
         "05.03.2024 10:00:00",
         FileSyncStatus::ChangedBoth,
         1},
        {"restored the version it had", true, "01.03.2024 10:00:00", "01.03.2024 10:00:00", FileSyncStatus::InStep, 0},
        // Without the mark an older file is one put back: asked, the fetch proposed.
        {"an older file without the mark",
         false,
         "20.02.2024 09:00:00",
         "01.03.2024 10:00:00",
         FileSyncStatus::LocalOlder,
         2},
        {"an older file without the mark, the exchange changed since",
         false,
         "20.02.2024 09:00:00",
         "05.03.2024 10:00:00",
         FileSyncStatus::LocalOlder,
         2},
    };
    // The last state is 1 March in each row. With the exchange at 5 March and the local file at 20
    // February, the mark gives ChangedBoth with proposal 1, while the same dates without it give
    // LocalOlder with proposal 2.
    for (const Case& c : cases) {
        vuskSync_FileInfo I;
        I.SetVersion(c.restored ? marked : state);
        EXPECT_EQ(I.Restored, c.restored) << c.what;
        EXPECT_EQ(I.Datum, QStringLiteral("01.03.2024 10:00:00")) << c.what;
        EXPECT_EQ(I.size, 100) << c.what;
        vuskSync_FileInfo L;
        L.Exists = true;
        L.Datum = QString::fromLatin1(c.local);
        L.size = 100;
        // X starts as a copy of L, so existence and size agree on both sides and only the dates
        // and the mark decide.
        vuskSync_FileInfo X = L;
        X.Datum = QString::fromLatin1(c.exchange);
        vuskSync_Flags flags;
        flags.setFlags(QString());
        flags.indexloaded = true;
        const SyncDecision d = DecideStatus(L, I, X, flags);
        EXPECT_EQ(d.status, c.status) << c.what;
        EXPECT_EQ(d.proposal, c.proposal) << c.what;
    }
}

// The exchange copy counts as existing only with both a data file name and a record: the third row
// lacks the name, the fourth the record, and both give Exists false. The path is filled in all the
// same, and the '?' that ends a script address is dropped from it.
TEST(vuskSyncModuleItemStatus, ExchangeStateFromTheRecord)
{
    struct Case
    {
        const char* folder;
        const char* dataFile;
        const char* record;
        const char* path;
        bool exists;
    };
    const Case cases[] = {
        {"/exchange/",
         "{ID}.txt",
         "ID={ID}|DataDate=02.03.2024 10:00:00|DataSize=5000|DataCRC=4294967295",
         "/exchange/",
         true},
        {"https://example.com/sync.php?", "{ID}.txt", "ID={ID}|DataSize=5000", "https://example.com/sync.php", true},
        {"/exchange/", "", "ID={ID}|DataSize=5000", "/exchange/", false},
        {"/exchange/", "{ID}.txt", "", "/exchange/", false},
    };
    for (const Case& c : cases) {
        const vuskSync_FileInfo X =
            ExchangeInfo(QString::fromLatin1(c.folder), QString::fromLatin1(c.dataFile), QString::fromLatin1(c.record));
        EXPECT_EQ(X.Path, QString::fromLatin1(c.path)) << c.folder;
        EXPECT_EQ(X.filename, QString::fromLatin1(c.dataFile));
        EXPECT_EQ(X.Exists, c.exists) << c.dataFile << " " << c.record;
    }
    const vuskSync_FileInfo X =
        ExchangeInfo(QStringLiteral("/x/"),
                     QStringLiteral("a"),
                     QStringLiteral("ID={ID}|DataDate=02.03.2024 10:00:00|DataSize=5000|DataCRC=4294967295"));
    EXPECT_EQ(X.Datum, QStringLiteral("02.03.2024 10:00:00"));
    EXPECT_EQ(X.size, 5000);
    // 4294967295 is 2^32 - 1, all 32 bits set, which read as a signed 32-bit number is -1.
    EXPECT_EQ(X.CRC, -1);
}

// The run reads the exchange state from the parsed record: the same as from its text, for sizes and CRCs in any
// form a peer may have written.
TEST(vuskSyncModuleItemStatus, ExchangeStateFromTheParsedRecordAsFromItsText)
{
    // Values at and just past the 32-bit limits, with leading zeros, signs, blanks, exponent or
    // hex notation, backslashes and digits that are not ASCII. No result is fixed for them here;
    // the two ways of reading only have to agree.
    const char* const numbers[] = {
        "5000", "007", "-5", "0",   "-0",   "4294967295", "4294967296", "-2147483648", "-2147483649", "99999999999",
        " 12",  "12 ", "+3", "1e3", "0x10", "",           "-",          "1\\2",        "12\\",        "١٢"};
    for (const char* number : numbers) {
        const QString value = QString::fromUtf8(number);
        // Three shapes of record: the number in both fields, DataSize as a bare name without '=',
        // and a record that starts with DataSize and has neither ID nor date.
        for (const QString& record : QStringList{QStringLiteral("ID=1|DataDate=02.03.2024 10:00:00|DataSize=") + value +
                                                     QStringLiteral("|DataCRC=") + value,
                                                 QStringLiteral("ID=1|DataCRC=") + value + QStringLiteral("|DataSize"),
                                                 QStringLiteral("DataSize=") + value}) {
            const vuskSync_DataItem parsed(record);
            const vuskSync_FileInfo fromText = ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), record);
            const vuskSync_FileInfo fromRecord = ExchangeInfo(QStringLiteral("/x/"), QStringLiteral("a"), &parsed);
            EXPECT_EQ(fromRecord.size, fromText.size) << record.toStdString();
            EXPECT_EQ(fromRecord.CRC, fromText.CRC) << record.toStdString();
            EXPECT_EQ(fromRecord.Datum, fromText.Datum) << record.toStdString();
            EXPECT_EQ(fromRecord.Exists, fromText.Exists) << record.toStdString();
        }
    }
}

namespace {

// Starts no program but notes each call as the local path and the ID of the last state, so a test
// can see how often the difference was asked for and with which file.
struct RecordingViewer : SyncDifferenceViewer
{
    QStringList shown;
    void ShowDifference(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync) override
    {
        shown.append(local.filename + QLatin1Char('|') + lastsync.id);
    }
};

// A file changed on both sides (asked with the default code), the local copy newer.
struct ItemRun
{
    FakeLocalConnector connector;
    ScriptedSyncDialogs dialogs;
    RecordingViewer viewer;
    SyncStatusStatistics statistics;
    vuskSync_Action decision;
    vuskSync_Flags flags;
    // Handed to the decision together with the parsed flags. An answer that is to hold from now on
    // is written into this text, so the tests compare it with the "zip" it starts from.
    QString configflags = QStringLiteral("zip");
    vuskSync_FileInfo L, I, X;

    ItemRun()
    {
        flags.setFlags(configflags);
        // Date and size of the local file are given only to the connector; L gets just the path,
        // which has to match this key.
        connector.files.insert(QStringLiteral("/data/a.txt"), {QStringLiteral("03.03.2024 10:00:00"), 300, 0});
        L.filename = QStringLiteral("/data/a.txt");
        I.Exists = X.Exists = true;
        I.id = QStringLiteral("{ID}");
        // Last state 1 March, exchange 2 March, local 3 March: both sides differ from the last
        // state and the local file is the newest. The sizes 200 and 300 tell later which copy was
        // counted.
        I.Datum = QStringLiteral("01.03.2024 10:00:00");
        X.Datum = QStringLiteral("02.03.2024 10:00:00");
        I.size = X.size = 200;
    }
    // False means that the user cancelled. The results are left in decision, statistics and
    // configflags.
    bool decide()
    {
        return DecideItemStatus(QStringLiteral("a.txt"),
                                decision,
                                L,
                                I,
                                X,
                                flags,
                                configflags,
                                connector,
                                QStringLiteral("/usr/bin/meld"),
                                viewer,
                                statistics);
    }
};

} // namespace

// The tag "diff" shows the difference and brings the question back, an empty tag accepts the
// answer. Two differences and one answer make three rounds, two calls of the viewer and a single
// count.
TEST(vuskSyncModuleItemStatus, DifferenceThenAskAgainCountsOnce)
{
    ItemRun run;
    int round = 0;
    run.dialogs.answerMsgBox = [&round](vuskSyncMsgBoxFields& f) {
        ++round;
        EXPECT_TRUE(f.vuskButton_DiffEnabled);
        if (round <= 2) {
            f.Tag = QStringLiteral("diff");
            return;
        }
        f.Option1.Value = false;
        f.Option2.Value = true; // download after all
        f.Check1 = true;
        f.Check2 = true;
        f.Tag.clear();
    };
    EXPECT_TRUE(run.decide());
    EXPECT_EQ(round, 3);
    EXPECT_EQ(run.viewer.shown, QStringList({QStringLiteral("/data/a.txt|{ID}"), QStringLiteral("/data/a.txt|{ID}")}));
    EXPECT_EQ(run.decision.status, 3);
    EXPECT_EQ(run.decision.action, 2);
    // All counters are looked at, not just that of status 3, so a count left behind by one of the
    // two difference rounds would show.
    for (int s = 0; s < SyncStatusStatistics::Size; ++s) {
        EXPECT_EQ(run.statistics.count[s], s == 3 ? 1 : 0) << s;
        // The download counts the exchange copy it fetches, not the newer local file.
        EXPECT_EQ(run.statistics.bytes[s], s == 3 ? 200 : 0) << s;
        EXPECT_EQ(run.statistics.action[s], s == 3 ? 2 : 0) << s;
    }
    // The "always" answer went into the configuration's flags.
    EXPECT_EQ(run.configflags, QStringLiteral("zip ?=AbBaaAaABbC"));
}

// The tag "*" cancels: decide() returns false, and the viewer, the counters and the
// configuration's flags stay as they were.
TEST(vuskSyncModuleItemStatus, CancelEndsWithoutCounting)
{
    ItemRun run;
    run.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag = QStringLiteral("*"); };
    EXPECT_FALSE(run.decide());
    EXPECT_TRUE(run.viewer.shown.isEmpty());
    for (int s = 0; s < SyncStatusStatistics::Size; ++s)
        EXPECT_EQ(run.statistics.count[s], 0);
    EXPECT_EQ(run.configflags, QStringLiteral("zip"));
}

// The name is split at its last dot and the part that makes it unique goes between: "Bericht
// 2024.final~", something different each time, then ".txt". Two calls for one file therefore never
// share a copy, and the extension stays at the end.
TEST(vuskSyncModuleItemStatus, DifferenceCopiesGetTheirOwnNames)
{
    const QString first = DifferenceCopyName(QStringLiteral("/data/Bericht 2024.final.txt"));
    const QString second = DifferenceCopyName(QStringLiteral("/data/Bericht 2024.final.txt"));
    EXPECT_NE(first, second);
    for (const QString& copy : {first, second}) {
        EXPECT_TRUE(copy.startsWith(TempPath())) << copy.toStdString();
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("Bericht 2024.final~")));
        EXPECT_TRUE(copy.endsWith(QStringLiteral(".txt")));
    }
    const QString bare = DifferenceCopyName(QStringLiteral("/data/README"));
    EXPECT_TRUE(QFileInfo(bare).fileName().startsWith(QStringLiteral("README~")));
    DeleteTempFiles(QString());
}

// The paths hold quotes, blanks, "$(...)", backticks, ';' and '&'. They must arrive as two
// unchanged arguments; a shell in between would split or replace parts of them.
TEST(vuskSyncModuleItemStatus, DifferenceProgramGetsThePathsAsTheyAre)
{
    TempDir dir;
    const QString out = dir.file(QStringLiteral("args.txt"));
    // The script writes beside itself and then renames the result to args.txt. The loop below
    // waits only for that file to exist, so it must not appear half written.
    const QString program =
        dir.write(QStringLiteral("diff tool"),
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + out.toUtf8() + "\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString local = QStringLiteral("/data/a \"b\" $(touch pwned); c`id`.txt");
    const QString copy = dir.file(QStringLiteral("copy ' & x.txt"));
    QString error;
    ASSERT_TRUE(StartDifferenceProgram(program, local, copy, &error)) << error.toStdString();

    // The program runs on its own after the start, so its output is polled for every 20 ms. After
    // 30 seconds the loop gives up and opening the file fails the test instead of hanging it.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), local + QLatin1Char('\n') + copy + QLatin1Char('\n'));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    // A program that cannot be started is reported by the return value and by a text in error.
    EXPECT_FALSE(StartDifferenceProgram(dir.file(QStringLiteral("missing")), local, copy, &error));
    EXPECT_FALSE(error.isEmpty());
}
