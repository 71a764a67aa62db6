/*
 * Drives vuskConnection on local files: duplicate, rename, delete, move to the trash and move to a
 * folder, with a few ftp addresses that are answered without a server being set up. Each test
 * builds its own TempDir and its own connection, so neither files nor LastError pass from one test
 * to the next; the trash lies outside that folder. A check usually looks at the returned bool,
 * then at LastError, then at what is left on disk. The German error texts are compared literally,
 * so a new wording has to be changed here too.
 */
#include "support/TempDir.h"

#include "transport/vuskConnection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Every file below the user's trash (XDG data folder of the test run).
QStringList trashedFiles()
{
    QStringList names;
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    // The iterator does not descend into subfolders, so only the direct entries of the trash
    // count. Without a trash folder it has no entries and the list stays empty.
    QDirIterator it(trash, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    return names;
}

} // namespace

TEST(ConnectionFolders, DuplicateOnPathsDoesNothing)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("index.dat"), "A");
    vuskConnection connection;
    // True here means "nothing went wrong", not "a copy exists": the next check wants no second
    // file.
    EXPECT_TRUE(connection.DublicateDocument(a, dir.file(QStringLiteral("index.dat.00001")), false));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("index.dat.00001"))));
    EXPECT_TRUE(connection.DublicateDocument(QStringLiteral("ftp://h/a"), QStringLiteral("ftp://h/b"), false));
}

TEST(ConnectionFolders, RenameMovesIntoNewFoldersAndReplaces)
{
    TempDir dir;
    vuskConnection connection;
    // Blanks, umlauts, a percent sign, a hash and quotes are the characters that get lost when a
    // path passes through a URL or a quoted command line.
    for (const QString& name :
         {QStringLiteral("plain.zip"), QStringLiteral("blanks and ümlauts.zip"), QStringLiteral("100%#\"'.zip")}) {
        SCOPED_TRACE(name.toStdString());
        const QString source = dir.write(name, "new");
        const QString target = dir.file(QStringLiteral("deep/er/") + name);
        // The target already exists with other content. QFile::rename refuses an existing target,
        // so replacing it takes more than that one call.
        dir.write(QStringLiteral("deep/er/") + name, "old target");
        EXPECT_TRUE(connection.RenameDocument(source, target, false));
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(dir.read(QStringLiteral("deep/er/") + name), QByteArray("new"));
    }
}

// A caller that expected the source there has lost what it meant to move: the rename fails and says so.
TEST(ConnectionFolders, RenameOfAMissingSourceFailsAsMissing)
{
    TempDir dir;
    vuskConnection connection;
    EXPECT_FALSE(connection.RenameDocument(dir.file(QStringLiteral("none")), dir.file(QStringLiteral("x")), false));
    EXPECT_TRUE(connection.Missing);
    EXPECT_EQ(connection.LastError, QStringLiteral("Quelldatei existiert nicht"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x"))));
}

TEST(ConnectionFolders, FailedRenameKeepsBothFiles)
{
    TempDir dir;
    // The content is read back at the end, so a rename that damages the source before it fails is
    // noticed too.
    const QString source = dir.write(QStringLiteral("index.dat"), "index");
    // The target's name is taken by a folder that is not empty.
    dir.write(QStringLiteral("index.dat.00001/inside"), "x");
    vuskConnection connection;
    EXPECT_FALSE(connection.RenameDocument(source, dir.file(QStringLiteral("index.dat.00001")), false));
    EXPECT_EQ(connection.LastError, QStringLiteral("Datei konnte nicht verschoben werden"));
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")), QByteArray("index"));
    EXPECT_EQ(dir.read(QStringLiteral("index.dat.00001/inside")), QByteArray("x"));
}

TEST(ConnectionFolders, DeleteDocument)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("a b#%.zip"), "x");
    EXPECT_TRUE(connection.DeleteDocument(file, QString()));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Cleared by hand, so that the text checked next can only come from the second call.
    connection.LastError.clear();
    EXPECT_FALSE(connection.DeleteDocument(file, QString()));
    EXPECT_EQ(connection.LastError, QStringLiteral("Datei existiert nicht"));

    // A read-only file goes too.
    const QString readOnly = dir.write(QStringLiteral("ro.zip"), "x");
    // Only the owner's read right is left. On Windows a read-only file cannot be removed until
    // that mark is taken off; on Unix the rights of the folder decide.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    EXPECT_TRUE(connection.DeleteDocument(readOnly, QString()));
}

TEST(ConnectionFolders, DeleteToRecycleBin)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("weg damit ä.txt"), "content");
    EXPECT_TRUE(connection.DeleteToRecycleBin(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(trashedFiles().contains(QStringLiteral("weg damit ä.txt")));

    // The file is in the trash by now, so the same path counts as missing and the call must not
    // report a second success.
    EXPECT_FALSE(connection.DeleteToRecycleBin(file));
    EXPECT_EQ(connection.LastError, QStringLiteral("Datei existiert nicht"));
}

TEST(ConnectionFolders, DeleteToFolderMovesIntoTheFolder)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("work/report 100%.doc"), "report");
    // Only "work" exists at this point, so both levels of "deleted/2024" have to be made by the
    // call.
    EXPECT_TRUE(connection.DeleteToFolder(file, dir.file(QStringLiteral("deleted/2024"))));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(dir.read(QStringLiteral("deleted/2024/report 100%.doc")), QByteArray("report"));

    // A folder given with its separator, and an older deleted file of the same name kept beside it.
    const QString again = dir.write(QStringLiteral("work/report 100%.doc"), "second");
    EXPECT_TRUE(connection.DeleteToFolder(again, dir.file(QStringLiteral("deleted/2024/"))));
    EXPECT_EQ(dir.read(QStringLiteral("deleted/2024/report 100%.doc")), QByteArray("report"));
    // The counter goes in front of the extension: "report 100%.doc" becomes "report 100%_1.doc",
    // and the file still opens as a .doc.
    EXPECT_EQ(dir.read(QStringLiteral("deleted/2024/report 100%_1.doc")), QByteArray("second"));
}

TEST(ConnectionFolders, DeleteToFolderThatCannotBeMadeKeepsTheFile)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("work/a.doc"), "keep me");
    dir.write(QStringLiteral("blocker"), "a file where the folder should be");
    // "blocker" is a plain file, so no folder can be made below it. The move must give up before
    // it touches the source.
    EXPECT_FALSE(connection.DeleteToFolder(file, dir.file(QStringLiteral("blocker/sub"))));
    EXPECT_EQ(connection.LastError, QStringLiteral("Datei konnte nicht verschoben werden"));
    EXPECT_EQ(dir.read(QStringLiteral("work/a.doc")), QByteArray("keep me"));

    // A missing source gets its own text, different from that of a failed move, although both
    // return false.
    EXPECT_FALSE(connection.DeleteToFolder(dir.file(QStringLiteral("work/none.doc")), dir.file(QStringLiteral("d"))));
    EXPECT_EQ(connection.LastError, QStringLiteral("Datei existiert nicht"));
}

TEST(ConnectionFolders, RemoveDocumentIsForWebLocationsOnly)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("a.zip"), "x");
    for (const QString& location : {file, QStringLiteral("ftp://h/a.zip")}) {
        // Without this the second location would pass on the text left by the first.
        connection.LastError.clear();
        EXPECT_FALSE(connection.RemoveDocument(location));
        EXPECT_EQ(connection.LastError, QStringLiteral("not supported"));
    }
    EXPECT_TRUE(QFileInfo::exists(file));
}
