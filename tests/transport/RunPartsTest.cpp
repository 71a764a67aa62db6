// The parts of a run on real folders: single-file transfers, the scan for new files, web items, and what a
// run does with an index that other computers wrote.
#include "NetTestSupport.h"
#include "RunComputer.h"

#include "core/vuskSyncModuleSettings.h"
#include "support/TempDir.h"
#include "transport/SyncEngineTransport.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// with the expected bytes and needs no check of its own.
QByteArray readBytes(const QString& path)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// Missing parent folders are made first, so a test can name a deep path directly. Without a valid
// date the file keeps the time of the writing.
void writeBytes(const QString& path, const QByteArray& bytes, const QDateTime& when = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    // QFile holds written bytes back in a buffer. Written out only at the close, they would set
    // the modification time to now and undo the date given below.
    out.flush();
    if (when.isValid())
        out.setFileTime(when, QFileDevice::FileModificationTime);
}

// The real connection, except that registering a component is only recorded.
class RecordingConnection : public vuskConnection
{
public:
    // The paths in the order of the calls, spelled as they were passed.
    QStringList registered;
    // Always true, so a false from RegisterComponent comes from its own choice of files and not
    // from the registration.
    bool RegSvr(const QString& file) override
    {
        registered << file;
        return true;
    }
};

// An engine on the recording connection whose single steps are public, so that a test can call one
// download, delete or scan without a whole run around it.
class Engine : public SyncEngine
{
public:
    Engine()
        : SyncEngine(std::make_unique<RecordingConnection>(), [] { return std::make_unique<vuskConnector>(); })
    {
        SyncEngineTransport::Install(*this);
    }
    // The cast is unchecked. It holds because the constructor hands the engine a
    // RecordingConnection; giving the engine another connection would break it.
    RecordingConnection& transport() { return static_cast<RecordingConnection&>(connection()); }
    using SyncEngine::AddScannedFile;
    using SyncEngine::DeleteInSyncFolder;
    using SyncEngine::RegisterComponent;
    using SyncEngine::SyncDownload;
};

// Whole seconds, so the date survives being stored as a file time and compares equal. It comes
// back as "06.03.2023 10:15:30" in index records and as "06.03.2023 101530" in the name of a file
// kept on deletion.
const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

// Each test gets a fresh folder and engine. The folder is declared first and so outlives the
// engine, which is destroyed before its files are removed. The two counters only serve as
// arguments of SyncDownload; no test here checks them.
struct Transfers : ::testing::Test
{
    TempDir dir;
    Engine engine;
    qint64 uncompressed = 0;
    qint64 transferred = 0;
};

} // namespace

// A "~" beside the file is the user's own (an editor's backup): the download neither takes it for its
// temporary nor removes it, and leaves no temporary of its own.
TEST_F(Transfers, DownloadMovesTheOldFileToTheDeleteFolderAndLeavesTheUsersTildeFileAlone)
{
    writeBytes(dir.file(QStringLiteral("x/d.txt")), "new content");
    const QString local = dir.file(QStringLiteral("docs/f.txt"));
    writeBytes(local, "old", kMonday);
    writeBytes(local + QLatin1Char('~'), "the editor's backup");
    const QString deleted = dir.file(QStringLiteral("deleted"));

    // Day first. The downloaded file must carry this as its modification time, not the time of the
    // download or that of the source file.
    QString date = QStringLiteral("07.03.2023 08:00:02");
    // The 2 and the folder at the end send the old version to that folder. The other downloads of
    // this fixture pass 0 and no folder.
    ASSERT_TRUE(engine.SyncDownload(local,
                                    dir.file(QStringLiteral("x/d.txt")),
                                    QStringLiteral("f.txt"),
                                    date,
                                    true,
                                    uncompressed,
                                    transferred,
                                    2,
                                    deleted));
    EXPECT_EQ(readBytes(local), QByteArray("new content"));
    EXPECT_EQ(QFileInfo(local).lastModified(), QDateTime(QDate(2023, 3, 7), QTime(8, 0, 2)));
    EXPECT_EQ(readBytes(local + QLatin1Char('~')), QByteArray("the editor's backup"));
    // Hidden files are listed too, so a temporary left under a dotted name would also fail the
    // test.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("docs"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("f.txt"), QStringLiteral("f.txt~")}));
    const QStringList kept = QDir(deleted).entryList(QDir::Files);
    // The kept name is the old name, an underscore and the old file's own modification time
    // without colons: Monday 10:15:30 gives "f.txt_06.03.2023 101530". The date of the new version
    // plays no part in it.
    ASSERT_EQ(kept, (QStringList{QStringLiteral("f.txt_06.03.2023 101530")}));
    EXPECT_EQ(readBytes(deleted + QLatin1Char('/') + kept.first()), QByteArray("old"));
}

// The source does not exist, so the transfer itself fails. The old file must not have been moved
// or emptied by then.
TEST_F(Transfers, AFailedDownloadLeavesTheOldFileAndNoTemporary)
{
    const QString local = dir.file(QStringLiteral("docs/f.txt"));
    writeBytes(local, "old", kMonday);
    QString date = QStringLiteral("07.03.2023 08:00:02");
    EXPECT_FALSE(engine.SyncDownload(local,
                                     dir.file(QStringLiteral("x/missing.txt")),
                                     QStringLiteral("f.txt"),
                                     date,
                                     true,
                                     uncompressed,
                                     transferred,
                                     0,
                                     QString()));
    EXPECT_FALSE(engine.transport().LastError.isEmpty());
    EXPECT_EQ(readBytes(local), QByteArray("old"));
    // The date is checked besides the content: an old file written anew with the same bytes would
    // pass the line above, but not this one.
    EXPECT_EQ(QFileInfo(local).lastModified(), kMonday);
    EXPECT_FALSE(QFileInfo::exists(local + QLatin1Char('~')));
}

// A folder's files are fetched through the folder held open between them: a folder removed meanwhile is made
// anew for the next file, and a link the user put in place of a file still has its target replaced.
TEST_F(Transfers, DownloadsIntoOneFolderFindItAgainWhenItWentAndKeepTheUsersLink)
{
    const QString docs = dir.file(QStringLiteral("docs"));
    QDir().mkpath(docs);
    // Only the sync folder itself exists and is in the settings. Its sub-folder "sub" is missing
    // until the first download makes it.
    engine.Settings.AddFilePath(QStringLiteral("Path"), docs);
    const QString sub = docs + QStringLiteral("/sub/");
    // Puts the bytes under x/ as the source and downloads them to the same name in "sub". The
    // result is that of SyncDownload, so each step can be asserted.
    const auto fetch = [&](const QString& name, const QByteArray& bytes) {
        writeBytes(dir.file(QStringLiteral("x/") + name), bytes);
        QString date = QStringLiteral("07.03.2023 08:00:02");
        return engine.SyncDownload(
            sub + name, dir.file(QStringLiteral("x/") + name), name, date, true, uncompressed, transferred, 0, {});
    };
    ASSERT_TRUE(fetch(QStringLiteral("a.txt"), "first"));
    ASSERT_TRUE(fetch(QStringLiteral("b.txt"), "second"));
    // Removed after two downloads, when the engine has already worked in this folder. The next one
    // must notice that what it knew of the folder is gone. The files a.txt and b.txt go with it,
    // which is why the last check lists neither.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    ASSERT_TRUE(fetch(QStringLiteral("c.txt"), "third")) << engine.transport().LastError.toStdString();
    EXPECT_EQ(readBytes(sub + QStringLiteral("c.txt")), QByteArray("third"));

    const QString target = dir.file(QStringLiteral("elsewhere/target.txt"));
    writeBytes(target, "old");
    // The link stands in "sub", its target in a folder outside the sync folder.
    ASSERT_TRUE(QFile::link(target, sub + QStringLiteral("d.txt")));
    ASSERT_TRUE(fetch(QStringLiteral("d.txt"), "fourth")) << engine.transport().LastError.toStdString();
    // Moving a finished temporary over the link's name would put a plain file here and leave the
    // target old. Both halves are checked: the link is still a link, and the new bytes are in its
    // target.
    EXPECT_TRUE(QFileInfo(sub + QStringLiteral("d.txt")).isSymLink());
    EXPECT_EQ(readBytes(target), QByteArray("fourth"));
    // With System, a link whose target is gone would be listed as well. Besides the two downloads
    // nothing may be left, no temporary either.
    EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
}

// Works on the file of the program that is running this test. That file must not be replaced, so
// its bytes are read before and compared at the end.
TEST_F(Transfers, TheRunningProgramKeepsTheNewVersionAsItsPendingUpdate)
{
    const QString program = vuskSyncModule::ProgramFile();
    const QByteArray before = readBytes(program);
    writeBytes(dir.file(QStringLiteral("x/update.bin")), "next version");
    QString date = QStringLiteral("07.03.2023 08:00:02");
    ASSERT_TRUE(engine.SyncDownload(program,
                                    dir.file(QStringLiteral("x/update.bin")),
                                    QStringLiteral("update.bin"),
                                    date,
                                    true,
                                    uncompressed,
                                    transferred,
                                    0,
                                    QString()));
    // Here the "~" file is the wanted result, unlike in the downloads above, where a "~" beside
    // the file belongs to the user. It already carries the date of the new version.
    const QString pending = program + QLatin1Char('~');
    EXPECT_EQ(readBytes(pending), QByteArray("next version"));
    EXPECT_EQ(QFileInfo(pending).lastModified(), QDateTime(QDate(2023, 3, 7), QTime(8, 0, 2)));
    // Lies beside the test program and not in the temporary folder, so nothing else would clear it
    // away and later runs would find it.
    QFile::remove(pending);
    EXPECT_EQ(readBytes(program), before);
}

// The extension decides, whatever its case: "LIB.DLL" and "grid.ocx" count, "setup.exe" does not.
// A bare "dll" is a name without an extension and is refused too.
TEST_F(Transfers, OnlyComponentFilesAreRegistered)
{
    EXPECT_TRUE(engine.RegisterComponent(QStringLiteral("/opt/x/LIB.DLL")));
    EXPECT_TRUE(engine.RegisterComponent(QStringLiteral("/opt/x/grid.ocx")));
    EXPECT_FALSE(engine.RegisterComponent(QStringLiteral("/opt/x/setup.exe")));
    EXPECT_FALSE(engine.RegisterComponent(QStringLiteral("dll")));
    // The refused names never reached the connection, and the accepted ones arrived with their
    // full path and spelling.
    EXPECT_EQ(engine.transport().registered,
              (QStringList{QStringLiteral("/opt/x/LIB.DLL"), QStringLiteral("/opt/x/grid.ocx")}));
}

// Mode 0 deletes outright and gives an empty word, 1 gives "recycle", and 2 moves the file to the
// delete folder and gives "moved".
TEST_F(Transfers, DeletesByModeSayWhereTheFileWent)
{
    struct Case
    {
        qint16 mode;
        const char* word;
    };
    for (const Case& c : {Case{0, ""}, Case{1, "recycle"}, Case{2, "moved"}}) {
        const QString file = dir.file(QStringLiteral("docs/ro%1.txt").arg(c.mode));
        writeBytes(file, "read-only");
        // A write-protected file must go in every mode.
        QFile(file).setPermissions(QFileDevice::ReadOwner);
        // A starting value that no mode returns: it proves that mode 0 really sets the word to
        // empty and does not just leave it alone.
        QString word = QStringLiteral("unchanged");
        EXPECT_TRUE(engine.DeleteInSyncFolder(file, c.mode, dir.file(QStringLiteral("deleted")), word)) << c.mode;
        EXPECT_EQ(word, QLatin1String(c.word));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // Three files were deleted but only one lies here, that of mode 2.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("deleted"))).entryList(QDir::Files).size(), 1);
}

TEST_F(Transfers, AScanAddsANameOnlyOnceWhateverItsCase)
{
    SyncDocument doc;
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("/data"));
    vuskSync_ItemPtr folder = doc.GetItem(QStringLiteral("Path"), QStringLiteral("/data"));
    ASSERT_TRUE(folder);
    // Shared by the three calls, as the names of one folder are in a scan. A new set for each call
    // would not recognise the second spelling.
    QSet<QString> seen;
    // The first spelling wins: "Report.DOC" becomes the item and "report.doc" adds nothing. The
    // last argument decides the kind, false for File and true for FileExclude.
    engine.AddScannedFile(*folder, QStringLiteral("Report.DOC"), QString(), seen, false);
    engine.AddScannedFile(*folder, QStringLiteral("report.doc"), QString(), seen, false);
    engine.AddScannedFile(*folder, QStringLiteral("skip.tmp"), QString(), seen, true);
    QStringList children;
    // The children are compared unsorted, so this also checks that new items are appended in the
    // order of the calls.
    for (vuskSync_ItemPtr child = folder->FirstChild(); child; child = child->NextSibling())
        children << child->Key + QLatin1Char(' ') + child->ParameterFilename();
    EXPECT_EQ(children, (QStringList{QStringLiteral("File Report.DOC"), QStringLiteral("FileExclude skip.tmp")}));
}

TEST_F(Transfers, TheScanFollowsTheScopeRulesAndExcludeFolders)
{
    const QString docs = dir.file(QStringLiteral("docs"));
    writeBytes(docs + QStringLiteral("/a.tmp"), "x");
    writeBytes(docs + QStringLiteral("/b.doc"), "x");
    writeBytes(docs + QStringLiteral("/Sub/c.txt"), "x");
    writeBytes(docs + QStringLiteral("/skip/inner/d.txt"), "x");
    writeBytes(docs + QStringLiteral("/skip/e.txt"), "x");

    SyncDocument& doc = engine.Settings;
    // A file this rule matches gets no item at all: a.tmp is missing from the expected list,
    // whereas files below the left-out folder are listed as FileExclude.
    doc.Exclude = QStringLiteral("file *.tmp");
    doc.AddFilePath(QStringLiteral("Path"), docs);
    const vuskSync_ItemPtr folder = doc.GetItem(QStringLiteral("Path"), docs);
    ASSERT_TRUE(folder);
    // On disk the file is b.doc. The scan must take the two for the same file, so the list has one
    // entry, in the spelling of the item.
    folder->NewItem(QStringLiteral("File"), QStringLiteral("B.DOC"), QString(), QString());
    // A sub-folder the user left out: everything found below it is left out too.
    folder->NewItem(QStringLiteral("PathExclude"), QStringLiteral("skip"), QString(), QString());
    engine.ScanNewLocalFiles(doc);

    QStringList items;
    // GetNext moves on before the body runs, so the root item itself is never looked at. Items
    // outside the test's folder are passed over, and the rest are cut to the path below it:
    // <folder>/docs/Sub becomes "docs/Sub".
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        if (item->FullFilename().startsWith(dir.path()) && item->FullFilename() != dir.path())
            items << item->Key + QLatin1Char(' ') + item->FullFilename().mid(dir.path().size() + 1);
    }
    items.sort();
    // The exclusion is inherited at every depth: skip/inner becomes a PathExclude of its own, and
    // d.txt in it a FileExclude.
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("File docs/B.DOC"),
                           QStringLiteral("File docs/Sub/c.txt"),
                           QStringLiteral("FileExclude docs/skip/e.txt"),
                           QStringLiteral("FileExclude docs/skip/inner/d.txt"),
                           QStringLiteral("Path docs"),
                           QStringLiteral("Path docs/Sub"),
                           QStringLiteral("PathExclude docs/skip"),
                           QStringLiteral("PathExclude docs/skip/inner")}));
}

TEST(RunWeb, AWebPageIsReadBehindItsRedirectionAndItsLinksFollowThePage)
{
    TempDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    // One relative link and one absolute link to another host. The image is never created; only
    // the page has to be readable.
    writeBytes(site + QStringLiteral("/pages/index.html"),
               "<html><img src=\"a.png\"><script src=\"http://example.org/x.js\"></script></html>");
    quint16 port = 0;
    PeerProcess server;
    ASSERT_TRUE(startOnFreePort(port, [&](quint16 free) {
        // The server counts as started once it prints "Serving HTTP". Through a pipe Python would
        // hold that line back, hence -u.
        return server.start(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-u"),
                             QStringLiteral("-m"),
                             QStringLiteral("http.server"),
                             QString::number(free),
                             QStringLiteral("--bind"),
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("--directory"),
                             site},
                            QStringLiteral("Serving HTTP"));
    })) << server.output().toStdString();

    Engine engine;
    SyncDocument& doc = engine.Settings;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // "/pages" answers with a redirection to "/pages/".
    const vuskSync_ItemPtr page =
        doc.AddItem(QStringLiteral("Url"), base + QStringLiteral("/pages"), QString(), QString());
    engine.ScanNewLocalFiles(doc);
    QStringList links;
    for (vuskSync_ItemPtr child = page->FirstChild(); child; child = child->NextSibling())
        links << child->Key + QLatin1Char(' ') + child->FullFilename();
    links.sort();
    // The relative link shows which address was the base: against "/pages/" a.png becomes
    // /pages/a.png, against the "/pages" that was asked for it would become /a.png. The absolute
    // link stays as it is.
    EXPECT_EQ(links,
              (QStringList{QStringLiteral("Url ") + base + QStringLiteral("/pages/a.png"),
                           QStringLiteral("Url http://example.org/x.js")}));

    // A link that left the page turns its item into a delete.
    writeBytes(site + QStringLiteral("/pages/index.html"),
               "<html><script src=\"http://example.org/x.js\"></script></html>");
    // The same document is scanned again, with the links of the first scan still below the page.
    engine.ScanNewLocalFiles(doc);
    QStringList keys;
    for (vuskSync_ItemPtr child = page->FirstChild(); child; child = child->NextSibling())
        keys << child->Key + QLatin1Char(' ') + child->FullFilename();
    keys.sort();
    // The item of the lost link keeps its address and only its key changes. The link that stayed
    // is found again and not added twice.
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("Delete ") + base + QStringLiteral("/pages/a.png"),
                           QStringLiteral("Url http://example.org/x.js")}));
}

namespace {

// The order of the members matters: the exchange path is built from root, and the computer from
// both.
struct HostileIndex : ::testing::Test
{
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
    RunComputer b{root, QStringLiteral("b"), exchange};
};

} // namespace

TEST_F(HostileIndex, NamesThatClimbOutOfTheFoldersAreNeverFollowed)
{
    // These are 20 bytes and "fine" is 4, just as the records below state. A wrong size therefore
    // cannot be what stops a record.
    writeBytes(root.file(QStringLiteral("outside.txt")), "not for the exchange");
    writeBytes(exchange + QStringLiteral("/ok.txt"), "fine");
    const QString absolute = root.file(QStringLiteral("outside.txt"));
    // Three records, each with one bad name: a data file that climbs out of the exchange folder, a
    // data file with an absolute path, and a good data file whose target climbs out of the
    // computer's folder.
    writeBytes(exchange + QStringLiteral("/index.dat"),
               (QStringLiteral("ID={11111111-1111-1111-1111-111111111111}|Type=file|Text=$Docs/evil.txt|"
                               "DataFile=../outside.txt|DataDate=06.03.2023 10:15:30|DataSize=20\r\n"
                               "ID={22222222-2222-2222-2222-222222222222}|Type=file|Text=$Docs/abs.txt|"
                               "DataFile=") +
                absolute +
                QStringLiteral("|DataDate=06.03.2023 10:15:30|DataSize=20\r\n"
                               "ID={33333333-3333-3333-3333-333333333333}|Type=file|Text=$Docs/../escape.txt|"
                               "DataFile=ok.txt|DataDate=06.03.2023 10:15:30|DataSize=4\r\n"))
                   .toUtf8());
    b.run(QStringLiteral("scanall"));
    // One error for each record: none is skipped silently, and the first does not end the handling
    // of the others.
    EXPECT_EQ(b.recorder.errors.size(), 3) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(b.exists(QStringLiteral("evil.txt")));
    EXPECT_FALSE(b.exists(QStringLiteral("abs.txt")));
    // Where "$Docs/../escape.txt" would land if it were followed, one level above the computer's
    // documents.
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("b/escape.txt"))));
    // Neither the outside file nor the good data file may be changed or cleared away because its
    // record was refused.
    EXPECT_EQ(readBytes(root.file(QStringLiteral("outside.txt"))), QByteArray("not for the exchange"));
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("/ok.txt")));
}

TEST(RunDeletes, ADataFileGoesOnlyAfterTheIndexWithoutItsRecordIsSavedAndAFailedDeleteIsAnError)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    RunComputer a{root, QStringLiteral("a"), exchange};
    const QString code = QStringLiteral("scanadd ?=ABaaaABABbC");
    a.write(QStringLiteral("gone.txt"), "1", kMonday);
    a.write(QStringLiteral("stuck.txt"), "2", kMonday);
    // Stays: a folder emptied of every file it held is taken for one that is not there.
    a.write(QStringLiteral("keep.txt"), "3", kMonday);
    // Brings all three files to the exchange folder under their own names, so that the second run
    // has data files to delete.
    a.run(code);
    ASSERT_TRUE(QFileInfo::exists(exchange + QStringLiteral("/gone.txt")));

    // The data file of one of them cannot be deleted (a folder with content stands in its place).
    QFile::remove(exchange + QStringLiteral("/stuck.txt"));
    writeBytes(exchange + QStringLiteral("/stuck.txt/inside"), "x");
    // Both files are deleted on the computer, so the second run has to drop two records and two
    // data files, of which only gone.txt can be removed.
    QFile::remove(a.path(QStringLiteral("gone.txt")));
    QFile::remove(a.path(QStringLiteral("stuck.txt")));
    a.run(code);

    const QStringList starts = a.recorder.events.filter(QStringLiteral("ListStartAction("));
    // The position of the save among the started actions, or -1 when the index was not saved.
    const qsizetype saving = starts.indexOf(QStringLiteral("ListStartAction(saving index)"));
    ASSERT_GE(saving, 0) << a.recorder.events.join(u'\n').toStdString();
    // Exactly two actions start after the save, one for each data file. With the save at position
    // 4 there must be 7 starts. A delete started before the save would move the save further back
    // and leave too few behind it.
    EXPECT_EQ(starts.size(), saving + 3) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("/gone.txt")));
    const QByteArray index = readBytes(exchange + QStringLiteral("/index.dat"));
    // Both records are gone, also that of the file that could not be deleted: the index was
    // already saved when that delete failed.
    EXPECT_FALSE(index.contains("gone.txt")) << index.toStdString();
    EXPECT_FALSE(index.contains("stuck.txt")) << index.toStdString();
    ASSERT_FALSE(a.recorder.results.isEmpty());
    // The failed delete counts as exactly one error in the verdict, although the index was saved
    // and the other file went.
    EXPECT_TRUE(a.recorder.results.last().startsWith(QStringLiteral("mit 1 Fehler nicht erfolgreich abgeschlossen")))
        << a.recorder.results.last().toStdString();
}
