/*
 * Drives whole synchronisation runs between simulated computers and checks the outcome in the
 * files on disk, their dates and the events a recorder collects. A typical test writes a file on
 * one computer, runs it so the file lands in the exchange folder, then runs the other computer to
 * fetch it. The order of runs is therefore part of each scenario: a change cannot arrive before
 * its sender has run and the receiver has run after it. Two scenarios use a direct synchronisation
 * instead, where the exchange path is itself the second folder and receives the files under their
 * own names.
 */
#include "MailServer.h"
#include "NetTestSupport.h"
#include "RunComputer.h"

#include "core/ScriptedSyncDialogs.h"
#include "support/OpenSslBlowfish.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The result of open() is not needed: a file that cannot be opened yields an empty array, so a
// comparison with expected text fails as an ordinary test failure.
QByteArray readBytes(const QString& path)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// Local times. kMonday also turns up as text in the name a deleted file gets in the delete folder,
// "06.03.2023 101530", so changing it here means changing that expectation too.
const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

// Two computers sharing one exchange folder; runs alternate between them.
struct TwoComputers : ::testing::Test
{
    // Members are built in the order they are declared: root has to come first because the
    // exchange path and both computers are made from it, and it is destroyed last, after the
    // computers that work below it.
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};

    // The computers are constructed before SetUp runs and have been given just the path by then;
    // the folder has to be there before the first run of a test.
    void SetUp() override { QDir().mkpath(exchange); }

    // Paths are relative to the exchange folder and use forward slashes, so a test asks for
    // "sub/old.txt". A contains() on this list matches whole paths, not parts of them.
    QStringList exchangeFiles() const { return filesBelow(exchange); }
    // The lock lies beside index.dat. A run that ends normally has to remove it; one that loses
    // the exchange folder midway leaves it behind.
    bool locked() const { return QFileInfo::exists(exchange + QStringLiteral("/index.dat.lock")); }
};

} // namespace

TEST_F(TwoComputers, ANewFileTravelsWithItsDateAndAChangeTravelsBack)
{
    a.write(QStringLiteral("report.txt"), "first words", kMonday);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(locked());
    EXPECT_TRUE(exchangeFiles().contains(QStringLiteral("report.txt")));

    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    ASSERT_TRUE(b.exists(QStringLiteral("report.txt")));
    EXPECT_EQ(b.read(QStringLiteral("report.txt")), QByteArray("first words"));
    // The copy has to carry the date of the source file, not the time at which it was copied.
    EXPECT_EQ(b.modified(QStringLiteral("report.txt")), kMonday);
    EXPECT_FALSE(locked());

    b.write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(a.read(QStringLiteral("report.txt")), QByteArray("second thoughts"));
    EXPECT_EQ(a.modified(QStringLiteral("report.txt")), kTuesday);

    // Nothing left to do on either side.
    a.run();
    // The list is searched for the whole German sentence, which is the result a run reports when
    // it finds every file up to date.
    EXPECT_TRUE(a.recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
        << a.recorder.events.join(u'\n').toStdString();
}

namespace {

// Both computers delete what the other deleted: a file gone locally is deleted in the exchange folder
// (7th answer "B"), one gone from the exchange folder is deleted locally (2nd answer "B").

struct DeleteModeCase
{
    // Appended to the flags of the run that deletes the local file. An empty text adds nothing but
    // a trailing blank, so that run gets the two-way deletion flags alone.
    const char* flag;
    const char* where; // "folder", "trash" or "gone"
};

// The first base supplies the two computers, the second supplies GetParam(), so a TEST_P on this
// class runs the whole scenario anew for each case with fresh folders.
class DeleteModes : public TwoComputers, public ::testing::WithParamInterface<DeleteModeCase>
{
};

} // namespace

TEST_P(DeleteModes, ADeletionPropagatesAsTheDeleteModeSays)
{
    const DeleteModeCase mode = GetParam();
    const QString deleteFolder = root.file(QStringLiteral("a/deleted"));
    // The delete folder is configured in all three cases. That it stays empty in two of them shows
    // that the flag decides where a deleted file goes, not the mere presence of this setting.
    a.settings().DeleteFolder = deleteFolder;
    a.write(QStringLiteral("sub/old.txt"), "old content", kMonday);
    // The counterpart that nobody deletes: it has to survive the last run, which would catch a run
    // that removes more than it should.
    a.write(QStringLiteral("keep.txt"), "stays", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    ASSERT_TRUE(b.exists(QStringLiteral("sub/old.txt")));

    // The deletion needs two steps to travel: b's run finds the file gone locally and removes it
    // from the exchange folder, then a's run finds it gone there and removes its own copy. The
    // mode flag goes to a's run because that is where a local file is deleted.
    QFile::remove(b.path(QStringLiteral("sub/old.txt")));
    b.run(kDeleteBothWays);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(exchangeFiles().contains(QStringLiteral("sub/old.txt"))) << exchangeFiles().join(u' ').toStdString();

    a.run(kDeleteBothWays + QLatin1Char(' ') + QLatin1String(mode.flag));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(a.exists(QStringLiteral("sub/old.txt")));
    EXPECT_TRUE(a.exists(QStringLiteral("keep.txt")));
    EXPECT_FALSE(locked());

    // Listing a folder that does not exist gives an empty list, so this also works in the cases
    // where no delete folder was ever made.
    const QStringList kept = QDir(deleteFolder).entryList(QDir::Files);
    // The trash lies outside the test's own folder and may hold files of other runs, so the test
    // asks whether a match is there and not how many there are.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    const QStringList trashed = QDir(trash).entryList({QStringLiteral("old.txt_*")}, QDir::Files);
    // Wrapping both sides in QLatin1String compares the characters; comparing the bare const char
    // pointers would compare addresses.
    if (QLatin1String(mode.where) == QLatin1String("folder")) {
        ASSERT_EQ(kept.size(), 1);
        // The name is the old file name, an underscore and the file's modification date: 6 March
        // 2023, 10:15:30 becomes "old.txt_06.03.2023 101530". Only the start is checked, which
        // leaves room for whatever follows the date.
        EXPECT_TRUE(kept.first().startsWith(QStringLiteral("old.txt_06.03.2023 101530"))) << kept.first().toStdString();
        EXPECT_EQ(readBytes(deleteFolder + QLatin1Char('/') + kept.first()), QByteArray("old content"));
    } else if (QLatin1String(mode.where) == QLatin1String("trash")) {
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_FALSE(trashed.isEmpty()) << trash.toStdString();
    } else {
        EXPECT_TRUE(kept.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Run,
                         DeleteModes,
                         ::testing::Values(DeleteModeCase{"deletetofolder", "folder"},
                                           DeleteModeCase{"deleterecyclebin", "trash"},
                                           DeleteModeCase{"", "gone"}));

// Two files of one name and date deleted elsewhere both stay in the delete folder, each under a name of its
// own; so do folder 1's copies a direct synchronisation deletes.
TEST_F(TwoComputers, FilesOfOneNameDeletedIntoTheFolderAreAllKept)
{
    const QString deleteFolder = root.file(QStringLiteral("a/deleted"));
    // Collects the contents instead of the names, since the test does not fix how names are made
    // distinct. Sorting makes the result independent of those names, and a file overwritten by
    // another would show as a missing text.
    const auto keptTexts = [&deleteFolder] {
        QStringList texts;
        for (const QString& name : QDir(deleteFolder).entryList(QDir::Files))
            texts << QString::fromUtf8(readBytes(deleteFolder + QLatin1Char('/') + name));
        texts.sort();
        return texts;
    };
    a.settings().DeleteFolder = deleteFolder;
    // Same file name and same date in different subfolders: a name built from these two alone
    // would be "notes.txt_06.03.2023 101530" for both, and the second would replace the first.
    a.write(QStringLiteral("a/notes.txt"), "Projekt A", kMonday);
    a.write(QStringLiteral("b/notes.txt"), "Projekt B", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    QFile::remove(b.path(QStringLiteral("a/notes.txt")));
    QFile::remove(b.path(QStringLiteral("b/notes.txt")));
    b.run(kDeleteBothWays);
    a.run(kDeleteBothWays + QStringLiteral(" deletetofolder"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(a.exists(QStringLiteral("a/notes.txt")));
    EXPECT_FALSE(a.exists(QStringLiteral("b/notes.txt")));
    EXPECT_EQ(keptTexts(), (QStringList{QStringLiteral("Projekt A"), QStringLiteral("Projekt B")}));

    // A direct synchronisation into the second folder of a computer: files deleted in the configured folder
    // go from the other folder into the same delete folder.
    TempDir direct;
    const QString second = direct.file(QStringLiteral("zweiter"));
    QDir().mkpath(second);
    RunComputer c{direct, QStringLiteral("c"), second};
    c.settings().typ = QStringLiteral("directsync");
    // This is the folder that already holds the two files from computer a. After c's deletions it
    // has to keep four files that share one name and one date.
    c.settings().DeleteFolder = deleteFolder;
    c.write(QStringLiteral("a/notes.txt"), "Direkt A", kMonday);
    c.write(QStringLiteral("b/notes.txt"), "Direkt B", kMonday);
    c.run(kDeleteBothWays);
    // Makes sure the first direct run really filled the second folder; otherwise the later check
    // that the file is gone would pass without any deletion.
    ASSERT_TRUE(QFileInfo::exists(second + QStringLiteral("/b/notes.txt")));
    QFile::remove(c.path(QStringLiteral("a/notes.txt")));
    QFile::remove(c.path(QStringLiteral("b/notes.txt")));
    c.run(kDeleteBothWays + QStringLiteral(" deletetofolder"));
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << c.recorder.events.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral("/b/notes.txt")));
    EXPECT_EQ(keptTexts(),
              (QStringList{QStringLiteral("Direkt A"),
                           QStringLiteral("Direkt B"),
                           QStringLiteral("Projekt A"),
                           QStringLiteral("Projekt B")}));
}

// "alle Dateien im Sync-Verzeichnis löschen": the next run of each computer starts afresh with its files,
// none is deleted, and afterwards deletions travel both ways again.
TEST_F(TwoComputers, AfterTheFolderWasWipedEveryComputerStartsAfreshWithItsFiles)
{
    a.write(QStringLiteral("shared.txt"), "both", kMonday);
    a.write(QStringLiteral("sub/old.txt"), "old", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    ASSERT_TRUE(b.exists(QStringLiteral("sub/old.txt")));
    // Written after b's last run, so neither the exchange folder nor a knows it yet. It has to
    // outlive the wipe and still reach a.
    b.write(QStringLiteral("only-b.txt"), "new on b", kTuesday);

    // The wipe is called directly on the engine and not through run(), so events of the earlier
    // run are cleared by hand before the errors are checked.
    a.recorder.clear();
    a.engine().DeleteAllItemsInSyncFolder();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(exchangeFiles(), QStringList{QStringLiteral("index.dat")});

    // Two rounds are needed: a's first run puts its files back, b's first run adds only-b.txt, a's
    // second run fetches it, and b's second run shows that things have settled. A deletion in any
    // of the four would mean the emptied folder was taken for deleted files.
    for (RunComputer* computer : {&a, &b, &a, &b}) {
        computer->run(kDeleteBothWays);
        const QStringList& events = computer->recorder.events;
        EXPECT_TRUE(computer->recorder.errors.isEmpty()) << events.join(u'\n').toStdString();
        EXPECT_TRUE(events.filter(QStringLiteral("löschen")).isEmpty()) << events.join(u'\n').toStdString();
        EXPECT_EQ(computer->read(QStringLiteral("shared.txt")), QByteArray("both"));
        EXPECT_EQ(computer->read(QStringLiteral("sub/old.txt")), QByteArray("old"));
    }
    EXPECT_EQ(a.read(QStringLiteral("only-b.txt")), QByteArray("new on b"));
    // The negative lookahead drops every path that begins with "index.dat", so the index and files
    // named after it are ignored: "index.dat" is rejected, "sub/old.txt" stays.
    EXPECT_EQ(exchangeFiles().filter(QRegularExpression(QStringLiteral("^(?!index\\.dat)"))),
              (QStringList{QStringLiteral("only-b.txt"), QStringLiteral("shared.txt"), QStringLiteral("sub/old.txt")}));

    // Deletions in opposite directions at once, which takes three runs: a removes old.txt from the
    // exchange folder, b deletes its copy of it and removes only-b.txt there, and a's second run
    // deletes its own only-b.txt.
    QFile::remove(a.path(QStringLiteral("sub/old.txt")));
    QFile::remove(b.path(QStringLiteral("only-b.txt")));
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    a.run(kDeleteBothWays);
    EXPECT_FALSE(b.exists(QStringLiteral("sub/old.txt")));
    EXPECT_FALSE(a.exists(QStringLiteral("only-b.txt")));
    EXPECT_TRUE(a.exists(QStringLiteral("shared.txt")));
    EXPECT_TRUE(b.exists(QStringLiteral("shared.txt")));
}

TEST_F(TwoComputers, AConflictIsAskedAndAnsweredEachWay)
{
    a.write(QStringLiteral("plan.txt"), "base", kMonday);
    a.run();
    b.run();
    // Both sides change the file after a common base. Because a runs first, its version is in the
    // exchange folder when b arrives with a different one, and the conflict falls to b.
    a.write(QStringLiteral("plan.txt"), "from a", kTuesday);
    b.write(QStringLiteral("plan.txt"), "from b!", kTuesday.addSecs(60));
    a.run();
    ASSERT_EQ(b.read(QStringLiteral("plan.txt")), QByteArray("from b!"));

    // B is asked: first it keeps its own version and sends it (upload) ...
    ScriptedSyncDialogs dialogs;
    QString offered;
    dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& box) {
        offered = box.Frame1Caption;
        // The options exclude one another, so all three are set explicitly: Option1 sends the
        // local version, Option2 in the later answer fetches the other one.
        box.Option1.Value = true;
        box.Option2.Value = false;
        box.Option3.Value = false;
        box.Tag.clear();
    };
    b.run();
    ASSERT_EQ(dialogs.shownMsgBoxes.size(), 1);
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    a.run();
    EXPECT_EQ(a.read(QStringLiteral("plan.txt")), QByteArray("from b!"));

    // ... the next time it takes the other one (download).
    a.write(QStringLiteral("plan.txt"), "a once more", kTuesday.addSecs(600));
    // b's version is nearly two hours newer than a's (7200 against 600 seconds after kTuesday),
    // yet a's has to win below: the answer decides, not the later date.
    b.write(QStringLiteral("plan.txt"), "b again", kTuesday.addSecs(7200));
    a.run();
    dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& box) {
        box.Option1.Value = false;
        box.Option2.Value = true;
        box.Option3.Value = false;
        box.Tag.clear();
    };
    b.run();
    // The dialogs object counts over the whole test, so two means one question per conflict and
    // none in a's runs in between.
    ASSERT_EQ(dialogs.shownMsgBoxes.size(), 2) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(b.read(QStringLiteral("plan.txt")), QByteArray("a once more"));
    EXPECT_EQ(b.modified(QStringLiteral("plan.txt")), kTuesday.addSecs(600));
}

TEST_F(TwoComputers, ZipAndEncryptLeaveOnlyEncryptedArchivesThatStandardToolsOpen)
{
    const QString key = QStringLiteral("0123456789abcdef");
    // Both computers get the same key, extension and flags, since b has to open what a has packed.
    // The flags stand in the settings here, and the runs below are started without any of their
    // own.
    for (RunComputer* c : {&a, &b}) {
        c->settings().EncryptExtension = QStringLiteral(".bf");
        c->settings().SavedKey = key;
        c->settings().flags = QStringLiteral("zip encrypt");
    }
    a.write(QStringLiteral("secret.txt"), "nobody reads this", kMonday);
    a.write(QStringLiteral("deep/more.txt"), "more", kMonday);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();

    QStringList data = exchangeFiles();
    data.removeAll(QStringLiteral("index.dat"));
    // The original extension gives way to ".zip" and the encryption extension is added after it,
    // so "secret.txt" becomes "secret.zip.bf"; the subfolder stays readable in the path. The exact
    // list also shows that no unencrypted archive is left behind.
    EXPECT_EQ(data, (QStringList{QStringLiteral("deep/more.zip.bf"), QStringLiteral("secret.zip.bf")}));
    // The index itself stays plain text: its key test entry can be read, but the content of the
    // files must not appear in it.
    const QByteArray index = readBytes(exchange + QStringLiteral("/index.dat"));
    EXPECT_TRUE(index.contains("Type=keytest")) << index.toStdString();
    EXPECT_FALSE(index.contains("nobody reads this"));

    // openssl decrypts (Blowfish CBC, the key's bytes, the fixed IV), unzip unpacks.
    const QString zipped = root.file(QStringLiteral("secret.zip"));
    QString error;
    const std::optional<QByteArray> plain =
        OpenSslBlowfishDecrypt(exchange + QStringLiteral("/secret.zip.bf"), key.toLatin1(), &error);
    ASSERT_TRUE(plain) << error.toStdString();
    {
        // The inner block closes the file before unzip starts, so everything written has reached
        // the disk by then.
        QFile out(zipped);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*plain);
    }
    QProcess unzip;
    // With -p unzip writes just the unpacked content to standard output, without names or
    // messages, so the output can be compared with the original text as it is.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipped});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.readAllStandardOutput(), QByteArray("nobody reads this"));

    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(b.read(QStringLiteral("secret.txt")), QByteArray("nobody reads this"));
    EXPECT_EQ(b.read(QStringLiteral("deep/more.txt")), QByteArray("more"));
}

TEST_F(TwoComputers, AVersionedRunKeepsTheOldIndexTheChangesAndAVersionRecord)
{
    a.write(QStringLiteral("v.txt"), "one", kMonday);
    a.run();
    // Kept to compare later: the versioned run has to save this index byte for byte as number
    // 00000 before it writes the new one, whose changes and version record carry number 00001.
    const QByteArray firstIndex = readBytes(exchange + QStringLiteral("/index.dat"));
    a.write(QStringLiteral("v.txt"), "two", kTuesday);
    a.run(QStringLiteral("scanadd version"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();

    EXPECT_EQ(readBytes(exchange + QStringLiteral("/index.dat.00000")), firstIndex);
    const QByteArray changes = readBytes(exchange + QStringLiteral("/index.dat.00001.changes"));
    const QList<QByteArray> lines = changes.split('\n');
    // Checked with ASSERT because the next lines read entries 0 and 1, which would be out of range
    // in a shorter file.
    ASSERT_GE(lines.size(), 2) << changes.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("replaced ")) << changes.toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("newversion ")) << changes.toStdString();
    const QByteArray versions = readBytes(exchange + QStringLiteral("/index.dat.versions"));
    EXPECT_TRUE(versions.contains("|Type=version|Text=Version 00001|DataFile=index.dat.00001|"))
        << versions.toStdString();
    EXPECT_FALSE(locked());

    // The old data file stays for the old version; the new one has its own name.
    EXPECT_GE(exchangeFiles().filter(QStringLiteral("v")).size(), 2) << exchangeFiles().join(u' ').toStdString();
    b.run(QStringLiteral("scanadd version"));
    EXPECT_EQ(b.read(QStringLiteral("v.txt")), QByteArray("two"));
}

TEST_F(TwoComputers, APreviewChangesNothing)
{
    a.write(QStringLiteral("one.txt"), "1", kMonday);
    a.run();
    a.write(QStringLiteral("two.txt"), "2", kTuesday);
    // Describes each file by path, size and modification time in milliseconds, for instance
    // "one.txt 1 2023-03-06T10:15:30.000". A file rewritten with the same bytes would still show
    // through its time.
    const auto snapshot = [this] {
        QStringList state;
        // The configurations' own companions (the index as loaded) are logs, not data.
        for (const QString& folder : {exchange, a.docs(), b.docs()}) {
            for (const QString& file : filesBelow(folder)) {
                const QFileInfo info(folder + QLatin1Char('/') + file);
                state << file + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                             info.lastModified().toString(Qt::ISODateWithMs);
            }
        }
        return state;
    };
    const QStringList before = snapshot();
    // Each side has something to do: a would send two.txt, b would fetch one.txt. As a's preview
    // sends nothing, b must not list two.txt, hence the count of one below.
    a.run(QStringLiteral("scanadd preview"));
    b.run(QStringLiteral("scanadd preview"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(a.recorder.previewed, (QStringList{QStringLiteral("$Docs/two.txt")}));
    EXPECT_EQ(b.recorder.previewed, (QStringList{QStringLiteral("$Docs/one.txt")}));
    EXPECT_EQ(b.engine().FilesToSync, 1);
    EXPECT_TRUE(b.recorder.events.filter(QStringLiteral("ListStartAction")).isEmpty());
}

TEST_F(TwoComputers, AnExchangeFolderThatVanishesMidRunLosesNoLocalFile)
{
    for (int i = 1; i <= 4; ++i)
        a.write(QStringLiteral("f%1.txt").arg(i), QByteArray("content ") + QByteArray::number(i), kMonday);
    a.run();
    b.run();
    for (int i = 1; i <= 4; ++i)
        b.write(QStringLiteral("f%1.txt").arg(i), QByteArray("newer ") + QByteArray::number(i), kTuesday);

    // The stick is pulled while B sends its second file: the run stops without writing anything into the
    // place where the folder was.
    const QString away = root.file(QStringLiteral("pulled"));
    // Set to the second file so that the break falls in the middle of the transfer: one file has
    // already been sent and others are still waiting.
    b.recorder.triggerAt = 2;
    b.recorder.trigger = [&] { QDir().rename(exchange, away); };
    b.run();
    EXPECT_FALSE(b.recorder.errors.isEmpty());
    // The run must not create the path again after losing it; the rename back further down also
    // needs that place to be free.
    EXPECT_FALSE(QFileInfo::exists(exchange));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(b.read(QStringLiteral("f%1.txt").arg(i)), QByteArray("newer ") + QByteArray::number(i));

    // Plugged in again: the lock of the broken run is still there; B's user calls it stale. Both
    // computers go on, neither loses a file of its own, and no lock is left.
    ASSERT_TRUE(QDir().rename(away, exchange));
    EXPECT_TRUE(locked());
    // Taken away before the next run, which would otherwise be able to move the folder off again.
    b.recorder.trigger = nullptr;
    {
        // The prompter lives for this one run and answers its question about the lock left behind;
        // Ignore lets the run go on in spite of it.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ignore);
        b.run();
    }
    EXPECT_FALSE(locked());
    // The broken run had left errors in this recorder, so an empty list here also relies on run()
    // starting with a fresh one.
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(b.read(QStringLiteral("f%1.txt").arg(i)), QByteArray("newer ") + QByteArray::number(i));
    // f2 to f4 have to arrive with b's newer text. f1, which was on its way when the folder
    // vanished, is merely required not to be empty.
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(a.read(QStringLiteral("f%1.txt").arg(i)), QByteArray("newer ") + QByteArray::number(i));
    EXPECT_FALSE(a.read(QStringLiteral("f1.txt")).isEmpty());
}

TEST_F(TwoComputers, TheMailReportReachesEveryRecipientWithTheRunsLines)
{
    MailServer mail(root.file(QStringLiteral("mail")));
    ASSERT_TRUE(mail.start()) << mail.server.output().toStdString();
    const QString& maildir = mail.maildir;

    // Server and port, sender and recipients follow one another, separated by slashes; several
    // recipients are separated by a semicolon, and the blank after it does not become part of the
    // address.
    a.settings().SendMail =
        QStringLiteral("smtp://127.0.0.1:%1/sync@example.org/admin@example.com; boss@example.com").arg(mail.port);
    a.write(QStringLiteral("mailed.txt"), "content", kMonday);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(a.recorder.events.contains(QStringLiteral("ListOk(mail sent to: admin@example.com)")));
    EXPECT_TRUE(a.recorder.events.contains(QStringLiteral("ListOk(mail sent to: boss@example.com)")));

    // Builds a new QDir on each call, so every poll reads the folder again and sees mails that
    // have arrived since.
    const auto mails = [&] { return QDir(maildir).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); };
    ASSERT_TRUE(waitUntil([&] { return mails().size() >= 2; })) << mails().join(u' ').toStdString();
    // One mail per recipient, each over its own connection.
    const QByteArray first = readBytes(maildir + QStringLiteral("/1.eml"));
    const QByteArray second = readBytes(maildir + QStringLiteral("/2.eml"));
    EXPECT_TRUE(first.contains("X-Rcpt-To: admin@example.com\r\n")) << first.toStdString();
    // A recipient must not learn from the mail who else received it.
    EXPECT_FALSE(first.contains("boss@example.com"));
    EXPECT_TRUE(second.contains("X-Rcpt-To: boss@example.com\r\n")) << second.toStdString();
    EXPECT_TRUE(first.contains("X-Mail-From: sync@example.org\r\n"));
    EXPECT_TRUE(first.contains("Subject: [Tandrel] a: erfolgreich abgeschlossen   (1/1 Dateien"))
        << first.toStdString();
    // The two lines are searched for as one block, so they have to follow each other directly and
    // end in CR LF, the line ending used in mail.
    const QByteArray line = "upload " + a.path(QStringLiteral("mailed.txt")).toUtf8() + "\r\nsaving index\r\n";
    EXPECT_TRUE(first.contains(line)) << first.toStdString();

    // A recipient the server cannot be reached for is an error line of its own.
    mail.server.stop();
    a.write(QStringLiteral("mailed.txt"), "changed", kTuesday);
    a.run();
    EXPECT_TRUE(a.recorder.events.filter(QStringLiteral("ListError(ERROR - mail sent to: admin@example.com:")).size() ==
                1)
        << a.recorder.events.join(u'\n').toStdString();
}

// Said once for all its items, as the error under the result of the run.
TEST_F(TwoComputers, AMissingDriveIsNamedOnceForARowOfItems)
{
    // Three items in a row on one drive that does not exist here; a message per item would give
    // three events instead of the one expected.
    for (const char* file : {"Q:\\docs\\a.txt", "Q:\\docs\\b.txt", "Q:\\docs\\c.txt"})
        a.settings().AddFilePath(QStringLiteral("File"), QLatin1String(file));
    a.write(QStringLiteral("here.txt"), "here", kMonday);
    a.run();
    EXPECT_EQ(a.recorder.events.filter(QStringLiteral("Laufwerk existiert nicht")),
              (QStringList{QStringLiteral("LogResult(Laufwerk existiert nicht: Q:\\,2)")}));
    // The missing drive is reported through LogResult and does not appear in recorder.errors,
    // although the result of the run counts it as one error. The file that is there is still
    // transferred.
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(exchangeFiles().contains(QStringLiteral("here.txt")));
    // The files on it are neither there nor deleted: the run did not do all it was asked.
    EXPECT_EQ(a.recorder.events.filter(QStringLiteral("LogResult(mit 1 Fehler nicht erfolgreich")).size(), 1)
        << a.recorder.events.join(u'\n').toStdString();
}

// An exchange folder on one of several sources ("%" in its place): a source that is not there (a stick not
// plugged in, a share not mounted) gets no folder made in its place, the run fails and deletes nothing.
TEST(Sources, AnAbsentSourceGetsNothingMadeInItsPlace)
{
    TempDir root;
    const QString stick = root.file(QStringLiteral("media/stick"));
    RunComputer a{root, QStringLiteral("a"), stick + QStringLiteral("/ex")};
    // Replaces the fixed folder given to the constructor. The "%" stands for the selected source,
    // so with the stick selected the path becomes the stick's folder followed by "/ex/".
    a.settings().SyncFolder = QStringLiteral("%/ex/");
    // Sources are written as name=path and separated by "|"; SourceSelected below takes the path,
    // not the name.
    a.settings().Source =
        QStringLiteral("Stick=") + stick + QStringLiteral("|Büro=") + root.file(QStringLiteral("büro"));
    a.engine().SourceSelected = stick;
    a.write(QStringLiteral("brief.txt"), "Brief", kMonday);

    a.run();
    // Looks at the stick's own folder and not just at "ex" below it: creating the full path would
    // also create the mount point and make the absent stick look present.
    EXPECT_FALSE(QFileInfo::exists(stick));
    EXPECT_EQ(a.recorder.events.filter(QStringLiteral("ListError(Zugriff auf Pfad nicht möglich: ") + stick).size(), 1)
        << a.recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(a.read(QStringLiteral("brief.txt")), QByteArray("Brief"));

    // Plugged in: the run makes the exchange folder on it.
    QDir().mkpath(stick);
    // With the source present the same settings succeed. The test made just the stick's folder, so
    // "ex" has to come from the run.
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(filesBelow(stick + QStringLiteral("/ex")).contains(QStringLiteral("brief.txt")));
}

TEST(DirectSync, TheSecondFolderMirrorsTheFirstWithNamesAndDates)
{
    TempDir root;
    const QString second = root.file(QStringLiteral("mirror"));
    QDir().mkpath(second);
    RunComputer a{root, QStringLiteral("a"), second};
    a.settings().typ = QStringLiteral("directsync");
    a.write(QStringLiteral("top.txt"), "top", kMonday);
    a.write(QStringLiteral("sub/inner.txt"), "inner", kTuesday);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    // The test never sets this pattern; it is in place after a direct run. It keeps names
    // unchanged: "sub/", "inner" and ".txt" join to "sub/inner.txt".
    EXPECT_EQ(a.settings().FilePattern, QStringLiteral("[SUBPATH][FILE][EXT]"));
    // An exact list, so neither an index nor a lock may be left among the mirrored files.
    EXPECT_EQ(filesBelow(second), (QStringList{QStringLiteral("sub/inner.txt"), QStringLiteral("top.txt")}));
    EXPECT_EQ(readBytes(second + QStringLiteral("/sub/inner.txt")), QByteArray("inner"));
    EXPECT_EQ(QFileInfo(second + QStringLiteral("/sub/inner.txt")).lastModified(), kTuesday);
}
