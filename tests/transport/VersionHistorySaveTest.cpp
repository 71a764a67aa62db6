/*
 * Drives versioned saves of an index file in a temporary exchange folder and checks the files they
 * leave behind. The fixture tests repeat one cycle: load the version list, save the history part
 * under the next number, then overwrite the live index. In that cycle the index being replaced
 * goes to the previous number, so the newest version's index stays in the live file until the
 * following save. The last test goes through complete runs instead and removes the live index in
 * the middle of one, to see how the failure is reported.
 */
#include "RunComputer.h"
#include "base/TextFile.h"
#include "core/SyncDatabase.h"
#include "core/SyncVersionHistory.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Versioned saves in a local exchange folder, as the run does them: the history part, then the live index.
class VersionHistorySave : public ::testing::Test
{
protected:
    TempDir dir;
    vuskConnection connection;
    // Members are initialised in declaration order: this path needs dir above it, and index below
    // needs this one.
    QString exchange = dir.path() + QStringLiteral("/exchange/");
    QString index = exchange + QStringLiteral("index.dat");
    SyncDatabase versions;

    void SetUp() override
    {
        QDir().mkpath(exchange);
        ASSERT_TRUE(connection.Connect(exchange, QString()));
    }
    QString read(const QString& name) const
    {
        QString text;
        TextFile::read(exchange + name, text);
        return text;
    }
    bool exists(const QString& name) const { return QFile::exists(exchange + name); }

    // One versioned run: load the list, take the number, save the history, then the new live index.
    QString versionedSave(const QString& liveIndex, const ChangeList& changes)
    {
        // Loaded anew on each call, so a second save in the same test counts on from the list the
        // first one wrote.
        versions.Load(connection, SyncVersionHistory::VersionListUrl(index), QString());
        const QString number = SyncVersionHistory::NewestNumber(versions);
        const SyncVersionHistory::VersionSave save = SyncVersionHistory::SaveVersion(
            connection, versions, index, number, changes, SyncVersionHistory::Summary(1, 1, 0, 0, 0));
        // The three error texts are joined so that one comparison covers them; a single non-empty
        // one fails it and shows its text.
        EXPECT_EQ(save.oldIndexError + save.changesError + save.listError, QString());
        // The live index stays in place until it is replaced.
        EXPECT_TRUE(exists(QStringLiteral("index.dat")) || number == SyncVersionHistory::UntrackedNumber);
        // Must follow SaveVersion, which keeps the current content of index.dat as the old
        // version. Written earlier, the new index would end up under the old number and the
        // previous one would be lost.
        connection.SaveDocument(index, liveIndex, false);
        return save.number;
    }
};

TEST_F(VersionHistorySave, FirstAndSecondVersionedSave)
{
    const QString before = QStringLiteral("ID={0}|Type=file|Text=old.txt\r\n");
    connection.SaveDocument(index, before, false);

    ChangeList changes;
    changes.Add(ChangeList::New, QStringLiteral("{1}"));
    EXPECT_EQ(versionedSave(QStringLiteral("ID={1}|Type=file|Text=a.txt\r\n"), changes), QStringLiteral("00001"));
    // With no version listed yet, the index found in the folder is kept as 00000 while the save
    // itself returns 00001.
    EXPECT_EQ(read(QStringLiteral("index.dat.00000")), before);
    EXPECT_EQ(read(QStringLiteral("index.dat.00001.changes")), QStringLiteral("new {1}\r\n"));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_EQ(read(QStringLiteral("index.dat")), QStringLiteral("ID={1}|Type=file|Text=a.txt\r\n"));
    SyncDatabase list;
    list.Load(connection, SyncVersionHistory::VersionListUrl(index), QString());
    ASSERT_EQ(list.Count(), 1);
    list.SelectItem(1);
    EXPECT_EQ(list.GetItemValue(QStringLiteral("Text")), QStringLiteral("Version 00001"));
    // The record already names index.dat.00001 although that file does not exist yet; it appears
    // when the next save replaces the live index.
    EXPECT_EQ(list.GetItemValue(QStringLiteral("DataFile")), QStringLiteral("index.dat.00001"));
    EXPECT_EQ(list.GetItemValue(QStringLiteral("Type")), QStringLiteral("version"));

    // A run that changed records but uploaded and deleted nothing: the change list "-".
    EXPECT_EQ(versionedSave(QStringLiteral("ID={2}|Type=file|Text=b.txt\r\n"), ChangeList()), QStringLiteral("00002"));
    EXPECT_EQ(read(QStringLiteral("index.dat.00001")), QStringLiteral("ID={1}|Type=file|Text=a.txt\r\n"));
    EXPECT_EQ(read(QStringLiteral("index.dat.00002.changes")), QStringLiteral("-"));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    list.Load(connection, SyncVersionHistory::VersionListUrl(index), QString());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(SyncVersionHistory::VersionTag(list, 1), QStringLiteral("index.dat.00001"));
    // The newest version resolves to the live file, whatever its DataFile field says; older ones
    // resolve to their numbered files.
    EXPECT_EQ(SyncVersionHistory::VersionTag(list, 2), QStringLiteral("index.dat"));
}

TEST_F(VersionHistorySave, FirstSaveWithoutAnIndexAndAFullHistory)
{
    EXPECT_EQ(versionedSave(QStringLiteral("ID={1}|Type=file|Text=a.txt\r\n"), ChangeList()), QStringLiteral("00001"));
    // Nothing was there to keep, and on a first save that is no error.
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00000")));

    SyncDatabase full;
    // 99999 is the last number that fits five digits, so no next one can be given.
    full.Add(QStringLiteral("ID={V}|Type=version|Text=Version 99999|DataFile=index.dat.99999"));
    const SyncVersionHistory::VersionSave save =
        SyncVersionHistory::SaveVersion(connection, full, index, QStringLiteral("99999"), ChangeList(), QString());
    EXPECT_EQ(save.number, QString());
    EXPECT_FALSE(save.oldIndexError.isEmpty());
    EXPECT_EQ(full.Count(), 1);
    // index.dat exists here from the save above, so this shows that the refusal comes before the
    // live index is touched.
    EXPECT_FALSE(exists(QStringLiteral("index.dat.99999")));
}

// A history that goes on while its live index is gone says so in the user's language.
TEST_F(VersionHistorySave, ALiveIndexGoneAfterTheFirstVersionIsNamedInGerman)
{
    SyncDatabase list;
    list.Add(QStringLiteral("ID={V}|Type=version|Text=Version 00002|DataFile=index.dat.00002"));
    const SyncVersionHistory::VersionSave save =
        SyncVersionHistory::SaveVersion(connection, list, index, QStringLiteral("00002"), ChangeList(), QString());
    // The number still moves on from 00002 to 00003; the missing index is reported beside it in
    // oldIndexError.
    EXPECT_EQ(save.number, QStringLiteral("00003"));
    EXPECT_EQ(save.oldIndexError, QStringLiteral("index.dat: fehlt"));
}

} // namespace

// The live index gone just as a versioned run keeps it as the old version: the step "renaming old index" is
// marked as failed (no check beside it), and the run does not end as a success.
TEST(VersionedRun, AFailedRenameOfTheOldIndexIsNoSuccess)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    a.settings().flags = QStringLiteral("version");
    a.write(QStringLiteral("eins.txt"), "eins");
    a.run();
    a.write(QStringLiteral("zwei.txt"), "zwei");
    a.run();
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();

    a.write(QStringLiteral("drei.txt"), "drei");
    // The hook acts when the step is announced, before the rename itself, so the run has already
    // found its index and loses it just then. Here the event name comes first in the call and the
    // step text second.
    a.recorder.onEvent = [&exchange](const QStringList& call) {
        if (call.first() == QLatin1String("ListStartAction") &&
            call.value(1).startsWith(QStringLiteral("renaming old index")))
            QFile::remove(exchange + QStringLiteral("/index.dat"));
    };
    a.run();
    a.recorder.onEvent = nullptr;
    const QList<QStringList> started = a.recorder.argsOf(QStringLiteral("ListStartAction"));
    const QList<QStringList> ended = a.recorder.argsOf(QStringLiteral("ListEndAction"));
    // Stays -1 if no step matches. The loop does not stop at a match, so the last one wins and a
    // rename recorded by an earlier run cannot stand in for the third run's.
    qsizetype step = -1;
    for (qsizetype i = 0; i < started.size(); ++i) {
        if (started.at(i).value(0).startsWith(QStringLiteral("renaming old index to .")))
            step = i;
    }
    ASSERT_GE(step, 0) << a.recorder.events.join(u'\n').toStdString();
    // Starts and ends are paired by position, so the end entry at the same index must exist before
    // its text is compared.
    ASSERT_LT(step, ended.size());
    EXPECT_EQ(ended.at(step).value(0), QStringLiteral("index.dat: fehlt"));
    EXPECT_TRUE(a.recorder.linesOf(QStringLiteral("ListOk")).filter(QStringLiteral("renaming old index")).isEmpty());
    EXPECT_EQ(a.recorder.results.filter(QStringLiteral("mit 1 Fehler nicht erfolgreich abgeschlossen")).size(), 1)
        << a.recorder.results.join(u'\n').toStdString();
}
