/*
 * Exercises the version history of an exchange folder on real files: listing, browsing, exporting,
 * marking, deleting and restoring versions, and the program update with its backup. SetUp writes
 * three versions whose indexes, change lists and data files depend on each other, and the cases
 * call the engine and then read the folder and the owner's event log. Most of the deletion cases
 * end in expectHistoryComplete, which follows the indexes to the data files they name. Sync is
 * replaced by a recorder, so restore and update are judged by the runs they ask for and not by
 * copied files.
 */
#include "TestEngine.h"
#include "base/StdModul.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/PrivateMounts.h"
#include "support/RecordingOwner.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The owner's log with a version shown as its text, status and tag, and a record of a version by its text.
class Owner : public RecordingOwner
{
public:
    // These names select the calls that the base class logs. ListVersion and ListFolder are
    // missing here because the overrides below write their own entries.
    Owner()
        : RecordingOwner({QStringLiteral("ListError"),
                          QStringLiteral("ListOk"),
                          QStringLiteral("ListAction"),
                          QStringLiteral("ListRestore")})
    {}
    // The two unnamed arguments are dropped, so the expected rows hold text, status and tag only.
    void
    ListVersion(const QString& txt, const QString&, const QString& status, const QString&, const QString& tag) override
    {
        events << QStringLiteral("ListVersion(%1,%2,%3)").arg(txt, status, tag);
    }
    void ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent) override
    {
        // The item arrives as a whole record; only its Text is logged, which keeps the expected
        // rows short.
        events << QStringLiteral("ListFolder(%1,%2,%3,%4)")
                      .arg(ico, StdModul::GetPropertyValue(itm, QStringLiteral("Text")), tag, QString::number(indent));
    }
    // The open bracket keeps the filter to entries of this call; filter looks for the text
    // anywhere in an entry.
    QStringList errors() const { return events.filter(QStringLiteral("ListError(")); }
    QStringList versions() const { return events.filter(QStringLiteral("ListVersion(")); }
};

// The engine on the real connection; a run is recorded instead of made, and may report an error or be
// cancelled, as a failed backup does.
class Engine : public TestEngine
{
public:
    // What one call of Sync was asked to do, with the items as they stood when it began.
    struct Run
    {
        QString folder;
        QString flags;
        QString target;
        QStringList items;
    };
    QList<Run> runs;
    // Per run (by number, from 0): what it does besides being recorded.
    std::function<void(int run, SyncDocument& doc)> onRun;

    // Does no synchronising: it lists the items, stores the run and then lets onRun play the run's
    // side effects.
    void Sync(SyncDocument& syncdoc,
              const QString& SyncFolder,
              const QString& flgs,
              const QString& TargetDir,
              const QString& SyncFiles) override
    {
        Q_UNUSED(SyncFiles);
        Run run{SyncFolder, flgs, TargetDir, {}};
        vuskSync_ItemPtr item = syncdoc.RootItem;
        while (SyncDocument::GetNext(item))
            run.items << item->Key + QLatin1Char('=') + item->FullFilename() + QLatin1Char('|') + item->ParameterID();
        // The run is stored before onRun is called, so its number is the list's size minus 1, and
        // items that onRun adds do not appear in the run that added them. Clearing runs starts the
        // numbering at 0 again.
        runs << run;
        if (onRun)
            onRun(static_cast<int>(runs.size()) - 1, syncdoc);
    }
};

// Counted back from today, so that the ages the expiry works out stay the same whenever the tests
// run. The time of day is fixed at noon.
QString stampDaysAgo(qint32 days)
{
    return QDate::currentDate().addDays(-days).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000");
}

// Both names are escaped because they may contain backslashes, which have a meaning inside a
// record.
QString fileRecord(const QString& id, const QString& text, const QString& dataFile)
{
    return QStringLiteral("ID=%1|Type=file|Text=%2|DataFile=%3|DataDate=01.02.2026 10:00:00|DataSize=5")
        .arg(id, StdModul::EscapeText(text), StdModul::EscapeText(dataFile));
}

// The zeros are fixed text, so n has to be 1 to 9: 3 gives "index.dat.00003", while 10 would give
// six digits.
QString versionRecord(int n, qint32 daysAgo, const QString& comment)
{
    return QStringLiteral(
               "ID={V%1}|Type=version|Text=Version 0000%1|DataFile=index.dat.0000%1|DataDate=%2|DataComment=%3")
        .arg(QString::number(n), stampDaysAgo(daysAgo), comment);
}

// The two letters and digits match the data file names: {A1} belongs to A1.dat, and so on.
const QString kA1 = QStringLiteral("{A1}");
const QString kA2 = QStringLiteral("{A2}");
const QString kB1 = QStringLiteral("{B1}");
const QString kC1 = QStringLiteral("{C1}");

// A versioned exchange folder after three runs:
//   version 1: a.txt and docs\b.txt new            (data files A1, B1)
//   version 2: a.txt changed                       (A1 replaced by A2)
//   version 3: docs\b.txt deleted, docs\c.txt new  (C1); its index is the live index
class EngineVersions : public ::testing::Test
{
protected:
    TempDir dir;
    Engine engine;
    Owner owner;
    QString exchange;

    void SetUp() override
    {
        engine.setOwner(&owner);
        // The trailing slash is needed, since the helpers below simply append a file name.
        exchange = dir.path() + QStringLiteral("/exchange/");
        QDir().mkpath(exchange);
        engine.Settings.SyncFolder = exchange;
        engine.Settings.typ = QStringLiteral("galdern");

        const QString a1 = fileRecord(kA1, QStringLiteral("C:\\work\\a.txt"), QStringLiteral("A1.dat"));
        const QString a2 = fileRecord(kA2, QStringLiteral("C:\\work\\a.txt"), QStringLiteral("A2.dat"));
        const QString b1 = fileRecord(kB1, QStringLiteral("C:\\work\\docs\\b.txt"), QStringLiteral("B1.dat"));
        const QString c1 = fileRecord(kC1, QStringLiteral("C:\\work\\docs\\c.txt"), QStringLiteral("C1.dat"));
        // There is no index.dat.00003: the newest version's index is index.dat itself, although
        // its record in the version list names index.dat.00003.
        write(QStringLiteral("index.dat.00001"), a1 + CRLF + b1 + CRLF);
        write(QStringLiteral("index.dat.00002"), a2 + CRLF + b1 + CRLF);
        write(QStringLiteral("index.dat"), a2 + CRLF + c1 + CRLF);
        // A change list says which data files a version brought in and which it stopped using.
        // "replaced {A1}" in version 2 means that only versions before 2 still need A1.dat.
        write(QStringLiteral("index.dat.00001.changes"), QStringLiteral("new {A1}\r\nnew {B1}\r\n"));
        write(QStringLiteral("index.dat.00002.changes"), QStringLiteral("replaced {A1}\r\nnewversion {A2}\r\n"));
        write(QStringLiteral("index.dat.00003.changes"), QStringLiteral("del {B1}\r\nnew {C1}\r\n"));
        write(
            QStringLiteral("index.dat.versions"),
            versionRecord(1, 50, QStringLiteral("2 gesamt, 2 neu, 0 verändert, 0 gelöscht, 0 unverändert")) + CRLF +
                versionRecord(2, 40, QStringLiteral("2 gesamt, 0 neu, 1 verändert, 0 gelöscht, 1 unverändert")) + CRLF +
                versionRecord(3, 1, QStringLiteral("2 gesamt, 1 neu, 0 verändert, 1 gelöscht, 0 unverändert")) + CRLF);
        // A data file holds the first two characters of its name, "A1" in A1.dat, so a copy can be
        // told from another by its content.
        for (const char* name : {"A1.dat", "A2.dat", "B1.dat", "C1.dat"})
            write(QString::fromLatin1(name), QString::fromLatin1(name).left(2));
    }

    static inline const QString CRLF = QStringLiteral("\r\n");

    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its end.
    void write(const QString& name, const QString& text) { ASSERT_TRUE(TextFile::write(exchange + name, text)); }
    // The result of the read is not looked at. A test that has to tell a missing file from an
    // empty one asks exists.
    QString read(const QString& name) const
    {
        QString text;
        TextFile::read(exchange + name, text);
        return text;
    }
    bool exists(const QString& name) const { return QFile::exists(exchange + name); }
    // The records of a document, without the completeness marks a save puts around them.
    QString records(const QString& name) const
    {
        // A save may rewrite the marks around the records, so comparing whole files would report a
        // change where no record changed.
        QStringList lines = read(name).split(QStringLiteral("\r\n"));
        lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("|Type=index")); });
        return lines.join(QStringLiteral("\r\n"));
    }

    // Every data file named by the live index and by the old index of every listed version exists.
    void expectHistoryComplete()
    {
        // Loads the list afresh from the disk, so it checks what was written and not what the
        // engine still has in memory.
        SyncDatabase versions;
        FileTransport transport;
        versions.Load(transport, exchange + QStringLiteral("index.dat.versions"), QString());
        QStringList indexes{QStringLiteral("index.dat")};
        // Stops before the last record, because the newest version's index is index.dat, which is
        // already in the list. Three records give index.dat, index.dat.00001 and index.dat.00002.
        for (qint32 p = 1; p < versions.Count(); ++p) {
            versions.SelectItem(p);
            indexes << versions.GetItemValue(QStringLiteral("DataFile"));
        }
        for (const QString& name : indexes) {
            // Without its index a version cannot be followed further, so the check ends here
            // instead of reporting an empty one as complete.
            ASSERT_TRUE(exists(name)) << name.toStdString();
            SyncDatabase index;
            index.Load(transport, exchange + name, QString());
            index.EnumInit();
            while (index.EnumNext())
                EXPECT_TRUE(exists(index.GetItemValue(QStringLiteral("DataFile"))))
                    << name.toStdString() << " names a missing data file";
        }
    }

    // Gives SyncDatabase plain file access for the check above. Missing tells a file that is not
    // there from one that is empty, and saving does nothing, so the check cannot alter the folder
    // it looks at.
    class FileTransport : public SyncDocumentTransport
    {
    public:
        QString GetDocument(const QString& location) override
        {
            LastError.clear();
            QString text;
            Missing = !QFile::exists(location);
            if (!Missing)
                TextFile::read(location, text);
            return text;
        }
        void SaveDocument(const QString&, const QString&, bool) override {}
    };
};

namespace {

// No history at all: a list lost while sets are on the disk is rebuilt from them.
void removeHistoryOf(const QString& exchange)
{
    // The pattern needs a dot after "index.dat", so the live index stays while the version list,
    // the old indexes and the change lists go.
    for (const QString& name : QDir(exchange).entryList({QStringLiteral("index.dat.*")}, QDir::Files))
        QFile::remove(exchange + name);
}

} // namespace

TEST_F(EngineVersions, ListShowsEveryVersionWithTheMarksTheExpiryActsOn)
{
    engine.ListVersions();
    // Neither a number of versions nor an age limit is set yet, so no row has a status. The newest
    // version is addressed as index.dat, the others by their old index.
    EXPECT_EQ(owner.versions(),
              QStringList({QStringLiteral("ListVersion(Version 00001,,index.dat.00001)"),
                           QStringLiteral("ListVersion(Version 00002,,index.dat.00002)"),
                           QStringLiteral("ListVersion(Version 00003,,index.dat)")}));

    // Keep one version and mark the oldest: the marked one is kept, the middle one shown expired; the
    // newest is never shown expired even when it is old.
    owner.events.clear();
    engine.Settings.BackupCycles = 1;
    // The argument is a list of pairs "old index,following index"; here the second name is empty.
    engine.VersionSetExpiration(QStringLiteral("index.dat.00001,"), true);
    engine.ListVersions();
    EXPECT_EQ(owner.versions(),
              QStringList({QStringLiteral("ListVersion(Version 00001,läuft nie ab,index.dat.00001)"),
                           QStringLiteral("ListVersion(Version 00002,abgelaufen,index.dat.00002)"),
                           QStringLiteral("ListVersion(Version 00003,,index.dat)")}));
    // The trailing "," marked no other version.
    EXPECT_EQ(read(QStringLiteral("index.dat.versions")).count(QStringLiteral("DataStatus=expiresnever")), 1);

    // "*" deletes exactly what was shown expired.
    owner.events.clear();
    engine.DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(owner.errors().isEmpty()) << owner.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    expectHistoryComplete();
}

TEST_F(EngineVersions, AnEmptyHistoryShowsTheLiveIndexAlone)
{
    // With the history gone, the single row has a fixed text in place of a version title and is
    // addressed by the live index.
    removeHistoryOf(exchange);
    engine.ListVersions();
    EXPECT_EQ(owner.versions(),
              QStringList({QStringLiteral("ListVersion(nur eine Version (keine Versionierung),,index.dat)")}));
}

TEST_F(EngineVersions, BrowsingAVersionListsItsFoldersAndFiles)
{
    // The folder C:\work comes from a.txt and C:\work\docs from b.txt; a folder is listed once.
    engine.BrowseVersion(QStringLiteral("index.dat.00001"));
    EXPECT_EQ(owner.events,
              QStringList({QStringLiteral("ListRestore(C:\\work)"), QStringLiteral("ListRestore(C:\\work\\docs)")}));
    owner.events.clear();
    // Looks in the version chosen by the BrowseVersion call before it, so the order of the two
    // calls matters. The 2 is the indent and comes back as the last value of the row.
    engine.BrowseFiles(QStringLiteral("C:\\work\\docs"), 2);
    EXPECT_EQ(owner.events, QStringList({QStringLiteral("ListFolder(file,C:\\work\\docs\\b.txt,B1.dat,2)")}));

    // The newest version by the live index's name.
    owner.events.clear();
    engine.BrowseVersion(QStringLiteral("index.dat"));
    engine.BrowseFiles(QStringLiteral("C:\\work\\docs"), 0);
    EXPECT_EQ(owner.events.filter(QStringLiteral("ListFolder")),
              QStringList({QStringLiteral("ListFolder(file,C:\\work\\docs\\c.txt,C1.dat,0)")}));
}

TEST_F(EngineVersions, FileVersionsListEachVersionHoldingTheFile)
{
    // Names are separated by line breaks and compared without regard to case, yet the heading row
    // repeats the name as it was asked for. b.txt has no row for version 3, which deleted it, and
    // a name that no version holds gets its heading alone.
    engine.BrowseFileVersions(QStringLiteral("c:\\work\\A.TXT\nC:\\work\\docs\\b.txt\nC:\\nowhere.txt"));
    // The size goes in the date column of the row, the file's date in the status column.
    EXPECT_EQ(owner.events,
              QStringList({
                  QStringLiteral("ListAction(file,c:\\work\\A.TXT)"),
                  QStringLiteral("ListVersion(       Version 00001,01.02.2026 10:00:00,index.dat.00001)"),
                  QStringLiteral("ListVersion(       Version 00002,01.02.2026 10:00:00,index.dat.00002)"),
                  QStringLiteral("ListVersion(       Version 00003,01.02.2026 10:00:00,index.dat)"),
                  QStringLiteral("ListAction(file,C:\\work\\docs\\b.txt)"),
                  QStringLiteral("ListVersion(       Version 00001,01.02.2026 10:00:00,index.dat.00001)"),
                  QStringLiteral("ListVersion(       Version 00002,01.02.2026 10:00:00,index.dat.00002)"),
                  QStringLiteral("ListAction(file,C:\\nowhere.txt)"),
              }));
}

TEST_F(EngineVersions, ExportCopiesTheVersionsDataFilesAndIndex)
{
    const QString out = dir.path() + QStringLiteral("/export");
    // The target folder does not exist yet; Export has to create it. The old index is stored there
    // as index.dat, which makes the export a folder that can be read on its own.
    engine.Export(QStringLiteral("index.dat.00001"), out);
    EXPECT_EQ(dir.read(QStringLiteral("export/A1.dat")), QByteArray("A1"));
    EXPECT_EQ(dir.read(QStringLiteral("export/B1.dat")), QByteArray("B1"));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/index.dat")));
    EXPECT_EQ(owner.events,
              QStringList({QStringLiteral("ListOk(%1/A1.dat)").arg(out),
                           QStringLiteral("ListOk(%1/B1.dat)").arg(out),
                           QStringLiteral("ListOk(%1/index.dat)").arg(out)}));
}

TEST_F(EngineVersions, ExportReportsFailedCopiesAndNeverLeavesTheTargetFolder)
{
    // One record names a data file that does not exist, the other one climbs two folders up. From
    // deep/export that path ends at escaped.dat in the test's top folder, which is why a file with
    // known content is put there.
    write(QStringLiteral("index.dat.00001"),
          fileRecord(kA1, QStringLiteral("a.txt"), QStringLiteral("gone.dat")) + CRLF +
              fileRecord(kB1, QStringLiteral("b.txt"), QStringLiteral("..\\..\\escaped.dat")) + CRLF);
    dir.write(QStringLiteral("escaped.dat"), "outside");
    const QString out = dir.path() + QStringLiteral("/deep/export");
    engine.Export(QStringLiteral("index.dat.00001"), out);
    // One error for each of the two records: a failed copy must be reported and not listed as
    // done.
    EXPECT_EQ(owner.errors().size(), 2) << owner.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(owner.events.contains(QStringLiteral("ListOk(%1/gone.dat)").arg(out)));
    EXPECT_EQ(dir.read(QStringLiteral("escaped.dat")), QByteArray("outside"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escaped.dat~")));
}

TEST_F(EngineVersions, SaveDatafileWritesTheLiveIndexAndAsksForTheDataFiles)
{
    ScriptedPrompter prompter;
    // The answer has to be queued before the call, because SaveDatafile asks while it runs.
    prompter.answer(Prompter::Answer::Yes);
    const QString out = dir.path() + QStringLiteral("/copy/live.dat");
    QDir().mkpath(dir.path() + QStringLiteral("/copy"));
    engine.SaveDatafile(out);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.at(0).text, QStringLiteral("Dateien speichern?"));
    EXPECT_EQ(prompter.messages.at(0).defaultButton, 2);
    EXPECT_TRUE(QFile::exists(out));
    // The data files go beside the saved index, and only those the live index names: A2 and C1,
    // but not B1, which version 3 deleted.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/copy/A2.dat")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/copy/C1.dat")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/copy/B1.dat")));
}

TEST_F(EngineVersions, TitleAndExpiryMarkChangeTheAddressedRecord)
{
    // The title contains "|", the separator of record fields. It must be escaped when saved, or
    // the rest of the title would be read as another field.
    engine.VersionSetTitle(QStringLiteral("index.dat"), QStringLiteral("vor dem Umbau|neu"));
    engine.VersionSetExpiration(QStringLiteral("index.dat.00002"), true);
    // Starts over with an emptied engine, so the titles and marks listed next have to come from
    // the saved version list.
    engine.Clear();
    engine.Settings.SyncFolder = exchange;
    engine.ListVersions();
    EXPECT_EQ(owner.versions().last(), QStringLiteral("ListVersion(vor dem Umbau|neu,,index.dat)"));
    EXPECT_EQ(owner.versions().at(1), QStringLiteral("ListVersion(Version 00002,läuft nie ab,index.dat.00002)"));
    EXPECT_FALSE(exists(QStringLiteral(".lock")));

    // Taking the mark back removes the field itself and does not leave an empty one.
    engine.VersionSetExpiration(QStringLiteral("index.dat.00002"), false);
    EXPECT_FALSE(read(QStringLiteral("index.dat.versions")).contains(QStringLiteral("DataStatus")));
}

TEST_F(EngineVersions, TitleWithoutHistoryIsRefusedWithAMessage)
{
    removeHistoryOf(exchange);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    // There is no record to carry the title. The user gets a message, and no version list may be
    // created just to hold it.
    engine.VersionSetTitle(QStringLiteral("index.dat"), QStringLiteral("x"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.at(0).text, QStringLiteral("keine Versionsverwaltung aktiviert!"));
    EXPECT_EQ(prompter.messages.at(0).title, QStringLiteral("Bezeichnung ändern"));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.versions")));
    EXPECT_FALSE(exists(QStringLiteral(".lock")));
}

TEST_F(EngineVersions, DeletingTheOldestVersionsKeepsEveryFileTheOthersNeed)
{
    // With one version to keep, versions 1 and 2 have expired and version 3 stays.
    engine.Settings.BackupCycles = 1;
    engine.DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(owner.errors().isEmpty()) << owner.errors().join(QLatin1Char('\n')).toStdString();

    // A1 was replaced in version 2 and B1 deleted in version 3: nobody needs them any more.
    EXPECT_FALSE(exists(QStringLiteral("A1.dat")));
    EXPECT_FALSE(exists(QStringLiteral("B1.dat")));
    // A2 came in with version 2, but the live index still names it, so it outlives the version
    // that introduced it.
    EXPECT_TRUE(exists(QStringLiteral("A2.dat")));
    EXPECT_TRUE(exists(QStringLiteral("C1.dat")));
    for (const char* gone :
         {"index.dat.00001", "index.dat.00002", "index.dat.00001.changes", "index.dat.00002.changes"})
        EXPECT_FALSE(exists(QString::fromLatin1(gone))) << gone;
    // A2's introduction moved to the remaining version, B1's delete line went with its file.
    EXPECT_EQ(read(QStringLiteral("index.dat.00003.changes")), QStringLiteral("new {C1}\r\nnewversion {A2}\r\n"));
    const QString list = read(QStringLiteral("index.dat.versions"));
    EXPECT_EQ(list.count(QStringLiteral("Type=version")), 1);
    // The counts are worked out anew from the merged change list: C1 new and A2 changed make 1 and
    // 1, the deletion of B1 is gone, and of 2 files in all 0 remain unchanged.
    EXPECT_TRUE(list.contains(QStringLiteral("DataComment=2 gesamt, 1 neu, 1 verändert, 0 gelöscht, 0 unverändert")))
        << list.toStdString();
    EXPECT_FALSE(exists(QStringLiteral(".lock")));
    expectHistoryComplete();

    // The next expiry finds nothing: the newest version stays.
    owner.events.clear();
    // Repeats the expiry with a single version left, the case in which a wrong count would remove
    // the live index.
    engine.DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(exists(QStringLiteral("index.dat")));
    EXPECT_TRUE(exists(QStringLiteral("C1.dat")));
    EXPECT_FALSE(owner.events.join(QLatin1Char('\n')).contains(QStringLiteral("deleting")));
}

// An expired data file that is a link out of the folder or has a file mounted onto it stays, and so does
// what is behind it; the expiry names it as not deleted instead of listing it as gone.
TEST_F(EngineVersions, AnExpiredDataFileThatCannotGoIsNamedAndNothingBehindItGoes)
{
    PrivateMounts mounts;
    // Lies beside the exchange folder, so whatever happens to these two files has passed through
    // the link or the mount.
    const QString outside = dir.path() + QStringLiteral("/outside/");
    QDir().mkpath(outside);
    ASSERT_TRUE(TextFile::write(outside + QStringLiteral("target.txt"), QStringLiteral("behind the link")));
    ASSERT_TRUE(TextFile::write(outside + QStringLiteral("mounted.txt"), QStringLiteral("behind the mount")));
    // A1.dat becomes a link and B1.dat gets a file mounted onto it. These are the two data files
    // that the expiry below would otherwise delete.
    ASSERT_TRUE(QFile::remove(exchange + QStringLiteral("A1.dat")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("target.txt"), exchange + QStringLiteral("A1.dat")));
    // An unrelated file in the same folder, which the expiry must not touch either.
    write(QStringLiteral("beside.txt"), QStringLiteral("beside"));
    // Mounting may not be possible where the tests run; the case is then skipped and not counted
    // as failed.
    if (!mounts.bind(outside + QStringLiteral("mounted.txt"), exchange + QStringLiteral("B1.dat")))
        GTEST_SKIP() << mounts.reason().toStdString();

    engine.Settings.BackupCycles = 1;
    engine.DeleteVersions(QStringLiteral("*"));

    EXPECT_TRUE(QFileInfo(exchange + QStringLiteral("A1.dat")).isSymLink());
    // Reads through the mount, so the text shows both that B1.dat is still there and that the file
    // behind it kept its content.
    EXPECT_EQ(read(QStringLiteral("B1.dat")), QStringLiteral("behind the mount"));
    QString behind;
    TextFile::read(outside + QStringLiteral("target.txt"), behind);
    EXPECT_EQ(behind, QStringLiteral("behind the link"));
    for (const char* stays : {"A2.dat", "C1.dat", "beside.txt", "index.dat"})
        EXPECT_TRUE(exists(QString::fromLatin1(stays))) << stays;
    const QStringList errors = owner.errors();
    // Two errors in all and one for each name, so no file is reported twice and no other one is
    // reported.
    EXPECT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    for (const char* left : {"A1.dat", "B1.dat"})
        EXPECT_EQ(errors.filter(QString::fromLatin1(left)).size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_FALSE(exists(QStringLiteral("index.dat.lock")));
}

TEST_F(EngineVersions, ExpiryByAgeNeverTakesTheNewestVersion)
{
    // All three versions are older than the 30 days set below, at 50, 40 and 35 days. By age alone
    // nothing would be left.
    write(QStringLiteral("index.dat.versions"),
          versionRecord(1, 50, QStringLiteral("2 gesamt")) + CRLF + versionRecord(2, 40, QStringLiteral("2 gesamt")) +
              CRLF + versionRecord(3, 35, QStringLiteral("2 gesamt")) + CRLF);
    engine.Settings.BackupRetention = QStringLiteral("30 Tage");
    engine.DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(exists(QStringLiteral("index.dat")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    EXPECT_TRUE(exists(QStringLiteral("C1.dat")));
    // Version 2 brought A2 in and expires, but the live index still needs the file.
    EXPECT_TRUE(exists(QStringLiteral("A2.dat")));
    expectHistoryComplete();
}

TEST_F(EngineVersions, DeletingTheMiddleVersionCarriesItsLinesForward)
{
    // A pair names the version to delete and the one that follows it, which takes over its change
    // lines. Here version 3 follows, whose index is index.dat.
    engine.DeleteVersions(QStringLiteral("index.dat.00002,index.dat\n"));
    // A2 is still held by version 3: its line moves there; A1's replacement moves too.
    EXPECT_EQ(read(QStringLiteral("index.dat.00003.changes")),
              QStringLiteral("del {B1}\r\nnew {C1}\r\nreplaced {A1}\r\nnewversion {A2}\r\n"));
    // Version 1 still holds A1. The carried "replaced" line remembers that the file can go once
    // version 1 does.
    EXPECT_TRUE(exists(QStringLiteral("A1.dat")));
    EXPECT_TRUE(exists(QStringLiteral("A2.dat")));
    expectHistoryComplete();

    // Now version 1's A1 meets the carried "replaced" line and goes with it; B1 meets its "del".
    engine.DeleteVersions(QStringLiteral("index.dat.00001,index.dat\n"));
    EXPECT_FALSE(exists(QStringLiteral("A1.dat")));
    EXPECT_FALSE(exists(QStringLiteral("B1.dat")));
    EXPECT_EQ(read(QStringLiteral("index.dat.00003.changes")), QStringLiteral("new {C1}\r\nnewversion {A2}\r\n"));
    expectHistoryComplete();
}

TEST_F(EngineVersions, DeletingTheNewestVersionRollsTheFolderBack)
{
    // An empty second name means that nothing follows: the newest version itself goes and version
    // 2 becomes the live state.
    engine.DeleteVersions(QStringLiteral("index.dat,"));
    EXPECT_TRUE(owner.errors().isEmpty()) << owner.errors().join(QLatin1Char('\n')).toStdString();
    // C1 came in with version 3 and no older version names it, so it goes too. B1 is still on the
    // disk because version 2 needed it, which is what makes the way back possible.
    EXPECT_FALSE(exists(QStringLiteral("C1.dat")));
    // The old index of version 2 has become index.dat, so it no longer exists under its numbered
    // name.
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00003.changes")));
    EXPECT_TRUE(read(QStringLiteral("index.dat")).contains(QStringLiteral("B1.dat")));
    EXPECT_TRUE(exists(QStringLiteral("B1.dat")));
    EXPECT_EQ(read(QStringLiteral("index.dat.versions")).count(QStringLiteral("Type=version")), 2);
    expectHistoryComplete();
}

TEST_F(EngineVersions, PairsThatWouldHarmTheFolderAreRefused)
{
    // Compared without the completeness marks, so a difference here means that a record really
    // changed.
    const QString before = records(QStringLiteral("index.dat.versions"));
    // Not a version's old index; a stale old index without a follower.
    engine.DeleteVersions(QStringLiteral("index.dat.versions,index.dat\n../A1.dat,index.dat\nindex.dat.00007,\n"));
    // One error for each refused pair, and the whole list is worked through rather than ended at
    // the first refusal.
    EXPECT_EQ(owner.errors().size(), 3);
    EXPECT_TRUE(exists(QStringLiteral("index.dat.versions")));
    EXPECT_TRUE(exists(QStringLiteral("A1.dat")));
    EXPECT_EQ(records(QStringLiteral("index.dat.versions")), before);

    // An old index left behind by an earlier expiry, between two versions that exist: its documents go,
    // no record is touched.
    write(QStringLiteral("index.dat.00007"), QStringLiteral("-"));
    write(QStringLiteral("index.dat.00007.changes"), QStringLiteral("-"));
    owner.events.clear();
    engine.DeleteVersions(QStringLiteral("index.dat.00007,index.dat\n"));
    EXPECT_TRUE(owner.errors().isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00007")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00007.changes")));
    EXPECT_EQ(records(QStringLiteral("index.dat.versions")), before);

    // A pair naming an older version with an empty follower deletes that version, not the newest.
    engine.DeleteVersions(QStringLiteral("index.dat.00002,\n"));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    EXPECT_TRUE(exists(QStringLiteral("C1.dat")));
    expectHistoryComplete();

    // The only version left cannot be rolled back: the folder would lose its index.
    engine.DeleteVersions(QStringLiteral("index.dat.00001,\n"));
    // Clears the log so that the count below covers the refused rollback alone.
    owner.events.clear();
    engine.DeleteVersions(QStringLiteral("index.dat,"));
    EXPECT_EQ(owner.errors().size(), 1);
    EXPECT_TRUE(exists(QStringLiteral("index.dat")));
    EXPECT_TRUE(exists(QStringLiteral("C1.dat")));
    expectHistoryComplete();
}

TEST_F(EngineVersions, RestorePreviewBuildsTheRestoreConfigurationFromTheItems)
{
    // The folder name and the item stand for the user's configuration, from which the preview has
    // to build a separate one.
    engine.Settings.SetDir(QStringLiteral("Work"), dir.path() + QStringLiteral("/work"));
    engine.Settings.AddItem(QStringLiteral("Path"), QStringLiteral("$Work"), QStringLiteral("{P}"), QString());
    engine.Restore(QStringLiteral("index.dat.00001"), QStringLiteral("preview scanadd readonly"), QString());
    ASSERT_EQ(engine.runs.size(), 1);
    // The run reads the old index as its source, not the folder's live index.
    EXPECT_EQ(engine.runs.at(0).folder, exchange + QStringLiteral("index.dat.00001"));
    EXPECT_EQ(engine.runs.at(0).flags, QStringLiteral("preview scanadd readonly"));
    // The item went in with the ID {P} and arrives without one, so the restore does not depend on
    // the IDs of the current configuration.
    EXPECT_EQ(engine.runs.at(0).items, QStringList({QStringLiteral("Path=$Work|")}));
    ASSERT_NE(engine.restoreSettings(), nullptr);
    EXPECT_EQ(engine.restoreSettings()->GetDir(QStringLiteral("Work")), dir.path() + QStringLiteral("/work"));

    // The restore itself runs the configuration the preview built.
    SyncDocument* built = engine.restoreSettings();
    // Without "preview" nothing is built: the same object is used again, so choices made in the
    // preview are kept. A preview therefore has to come first.
    engine.Restore(QStringLiteral("index.dat.00001"), QStringLiteral("readonly"), dir.path() + QStringLiteral("/r"));
    EXPECT_EQ(engine.restoreSettings(), built);
    EXPECT_EQ(engine.runs.at(1).target, dir.path() + QStringLiteral("/r"));
}

// The program update with a backup folder.
class EngineUpdate : public EngineVersions
{
protected:
    // Builds on the versioned folder of the base class and then turns it into an update source.
    void SetUp() override
    {
        EngineVersions::SetUp();
        // The source's signed manifest, which the update reads before its runs.
        const QByteArray manifest = UpdateSigning::Manifest(
            {{QStringLiteral("$App/prog.exe"), "prog"}, {QStringLiteral("$App/lang.lng"), "lang"}});
        // The signature covers the exact bytes of the manifest, so both files are written raw and
        // not through the text helper.
        for (const auto& [name, bytes] :
             {std::pair{QStringLiteral("update.manifest"), manifest},
              std::pair{QStringLiteral("update.manifest.sig"), UpdateSigning::Sign(manifest)}}) {
            QFile out(exchange + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        engine.Settings.typ = QStringLiteral("update");
        // A backup folder is what makes Update do its two extra runs; the tests clear it to get
        // the plain update.
        engine.Settings.BackupPath = dir.path() + QStringLiteral("/backup/");
        engine.Settings.SetDir(QStringLiteral("App"), dir.path() + QStringLiteral("/app"));
        // The preview's scan turns the source's files into items.
        engine.onRun = [this](int run, SyncDocument& doc) {
            // Run 0 is the preview, except where only the update run is made; then that one is run
            // 0 and gets the two files.
            if (run == 0) {
                doc.AddItem(QStringLiteral("File"), QStringLiteral("$App\\prog.exe"), QStringLiteral("{X}"), QString());
                doc.AddItem(QStringLiteral("File"), QStringLiteral("$App\\lang.lng"), QStringLiteral("{Y}"), QString());
            }
            if (failRun == run)
                engine.ListError(QStringLiteral("failed"));
        };
    }
    // No test calls it; it only has to exist. As a member it is made before SetUp signs the
    // manifest and lives until the test is over.
    UpdateSigning::TrustedPublisher publisher;
    // Number of the run that reports an error; -1 matches none.
    int failRun = -1;
    QStringList oks() const { return owner.events.filter(QStringLiteral("ListOk(")); }
};

TEST_F(EngineUpdate, BackupOfTheInstalledFilesComesBeforeTheDownload)
{
    // A configured file that the source does not have. It must not turn up in the backup, which
    // covers just the files the update will replace.
    engine.Settings.AddItem(QStringLiteral("File"), QStringLiteral("$App\\old.txt"), QString(), QString());
    engine.Update(QStringLiteral("saveversinfo"));
    // In order: a preview that finds the source's files, the backup of those files, and the
    // download.
    ASSERT_EQ(engine.runs.size(), 3);
    EXPECT_EQ(engine.runs.at(0).flags, QStringLiteral("preview scanall"));
    EXPECT_EQ(engine.runs.at(0).folder, exchange);
    EXPECT_EQ(engine.runs.at(1).flags, QStringLiteral("version writeonly"));
    EXPECT_EQ(engine.runs.at(1).folder, engine.Settings.BackupPath);
    // The backup run treats every file as not yet in the backup folder.
    EXPECT_EQ(engine.runs.at(1).items.filter(QStringLiteral("File=")),
              QStringList({QStringLiteral("File=$App/lang.lng|"), QStringLiteral("File=$App/prog.exe|")}));
    // The caller's flags are appended to the fixed ones, and only in the download run.
    EXPECT_EQ(engine.runs.at(2).flags, QStringLiteral("readonly scanall extendfile saveversinfo"));
    EXPECT_EQ(oks(),
              QStringList({QStringLiteral("ListOk(--- create backupset ---)"),
                           QStringLiteral("ListOk(-> $App/lang.lng)"),
                           QStringLiteral("ListOk(-> $App/prog.exe)"),
                           QStringLiteral("ListOk(--- create backup ---)"),
                           QStringLiteral("ListOk(--- download new ---)")}));
    // Update empties the configuration when it ends, so a caller has to fill it again before
    // another run.
    EXPECT_TRUE(engine.Settings.isEmpty());
}

TEST_F(EngineUpdate, PreviewAndNoBackupFolderMakeOnlyTheUpdateRun)
{
    // A preview changes no installed file, so it needs no backup even though a backup folder is
    // set.
    engine.Update(QStringLiteral("preview saveversinfo"));
    ASSERT_EQ(engine.runs.size(), 1);
    EXPECT_EQ(engine.runs.at(0).flags, QStringLiteral("readonly scanall extendfile preview saveversinfo"));

    engine.runs.clear();
    engine.Settings.BackupPath.clear();
    engine.Update(QStringLiteral("saveversinfo"));
    // Without a backup folder the update still runs, but with none of the backup messages.
    ASSERT_EQ(engine.runs.size(), 1);
    EXPECT_TRUE(oks().isEmpty());
}

TEST_F(EngineUpdate, AFailedOrCancelledBackupStopsTheUpdate)
{
    // Run 0 is the preview that collects the files, run 1 the backup. An error in either must keep
    // the download from starting.
    for (int failing : {0, 1}) {
        engine.runs.clear();
        owner.events.clear();
        failRun = failing;
        // Added in each round, because the update before it emptied the configuration.
        engine.Settings.AddItem(QStringLiteral("File"), QStringLiteral("$App\\old.txt"), QString(), QString());
        engine.Update(QStringLiteral("saveversinfo"));
        // The failing run is the last one: a failure in run 0 leaves 1 run, one in run 1 leaves 2.
        EXPECT_EQ(engine.runs.size(), failing + 1) << failing;
        EXPECT_FALSE(oks().contains(QStringLiteral("ListOk(--- download new ---)")));
        EXPECT_TRUE(engine.Settings.isEmpty());
    }

    engine.runs.clear();
    failRun = -1;
    // Replaces the function from SetUp. The cancel comes during the backup without an error being
    // reported, so Update has to look at the cancel state as well as at errors.
    engine.onRun = [this](int run, SyncDocument&) {
        if (run == 1)
            engine.setCancel(true);
    };
    engine.Update(QStringLiteral("saveversinfo"));
    EXPECT_EQ(engine.runs.size(), 2);
}

} // namespace
