/*
 * Runs RecycleFile and ShellFileOperation on real files and checks what is left on disk.
 * ShellFileOperation picks its action from a verb text and reports failure by its result. The
 * tests work in temporary folders of their own, but recycled files end up in the user's trash,
 * which is shared and searched by name pattern.
 */
#include "base/StdBrowse.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace StdBrowse;

namespace {

// Trashed contents lie in Trash/files under the user's data folder, as the freedesktop trash
// layout has it; the location follows XDG_DATA_HOME.
QString trashFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}

} // namespace

TEST(StdBrowse, RecycleFileMovesAnExistingFileToTheTrash)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("weg damit.txt"), "data");
    RecycleFile(file);
    EXPECT_FALSE(QFile::exists(file));
    // The trash may give an entry another name when the first is taken, hence the pattern and the
    // name read from the listing. Exactly one match also needs a trash that held none before.
    const QStringList trashed = QDir(trashFiles()).entryList({QStringLiteral("weg damit*")}, QDir::Files);
    ASSERT_EQ(trashed.size(), 1);
    QFile inTrash(QDir(trashFiles()).filePath(trashed.first()));
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(inTrash.readAll(), QByteArray("data"));

    // A missing file and a folder are left alone.
    RecycleFile(dir.file(QStringLiteral("missing.txt")));
    QDir().mkpath(dir.file(QStringLiteral("folder")));
    RecycleFile(dir.file(QStringLiteral("folder")));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("folder"))).isDir());
}

TEST(StdBrowse, CopyAndMoveToAFileOrIntoAFolder)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("src/a.txt"), "new");
    // An old date in whole seconds, so a copy that keeps it can't be mistaken for one stamped now.
    const QDateTime date = QDateTime::fromString(QStringLiteral("2020-01-02T03:04:06"), Qt::ISODate);
    QFile f(source);
    // setFileTime needs an open file; ReadWrite opens it without cutting its contents.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(date, QFileDevice::FileModificationTime);
    f.close();
    dir.write(QStringLiteral("dst/b.txt"), "old");

    // Onto an existing file (replaced), with a trailing separator on a folder target, into a new folder.
    EXPECT_TRUE(ShellFileOperation(nullptr, QStringLiteral("copy"), source, dir.file(QStringLiteral("dst/b.txt")), 0));
    EXPECT_EQ(dir.read(QStringLiteral("dst/b.txt")), QByteArray("new"));
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("dst/b.txt"))).lastModified(), date);
    // A folder as target takes the file under its own name, here dst/a.txt.
    EXPECT_TRUE(ShellFileOperation(nullptr, QStringLiteral("copy"), source, dir.file(QStringLiteral("dst/")), 0));
    EXPECT_EQ(dir.read(QStringLiteral("dst/a.txt")), QByteArray("new"));
    EXPECT_TRUE(
        ShellFileOperation(nullptr, QStringLiteral("copy"), source, dir.file(QStringLiteral("neu/tief/c.txt")), 0));
    EXPECT_EQ(dir.read(QStringLiteral("neu/tief/c.txt")), QByteArray("new"));
    // Lists hidden entries too, so a temporary file left behind by the copying would show.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // A folder with its contents.
    dir.write(QStringLiteral("tree/x/y.txt"), "y");
    // The target doesn't exist yet, so it becomes the copy itself: copy/x/y.txt, not
    // copy/tree/x/y.txt.
    EXPECT_TRUE(ShellFileOperation(
        nullptr, QStringLiteral("copy"), dir.file(QStringLiteral("tree")), dir.file(QStringLiteral("copy")), 0));
    EXPECT_EQ(dir.read(QStringLiteral("copy/x/y.txt")), QByteArray("y"));
    // A folder can't go into its own subfolder; the copying would keep meeting what it had just
    // made.
    EXPECT_FALSE(ShellFileOperation(
        nullptr, QStringLiteral("copy"), dir.file(QStringLiteral("tree")), dir.file(QStringLiteral("tree/x")), 0));

    EXPECT_TRUE(ShellFileOperation(nullptr, QStringLiteral("move"), source, dir.file(QStringLiteral("dst/b.txt")), 0));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(dir.read(QStringLiteral("dst/b.txt")), QByteArray("new"));
}

TEST(StdBrowse, DeleteToTheTrashOrForGoodAndFailures)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    dir.write(QStringLiteral("tree/b.txt"), "b");
    // AllowUndo sends the file to the trash; with 0 the tree below is removed for good, contents
    // included.
    EXPECT_TRUE(ShellFileOperation(nullptr, QStringLiteral("delete"), a, QString(), AllowUndo));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QDir(trashFiles()).entryList({QStringLiteral("a*.txt")}, QDir::Files).isEmpty());
    EXPECT_TRUE(ShellFileOperation(nullptr, QStringLiteral("delete"), dir.file(QStringLiteral("tree")), QString(), 0));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("tree"))));

    const QString c = dir.write(QStringLiteral("c.txt"), "c");
    EXPECT_FALSE(ShellFileOperation(nullptr, QStringLiteral("rename"), c, dir.file(QStringLiteral("d.txt")), 0));
    // Verbs are matched with regard to case.
    EXPECT_FALSE(ShellFileOperation(nullptr, QStringLiteral("Copy"), c, dir.file(QStringLiteral("d.txt")), 0));
    EXPECT_FALSE(ShellFileOperation(
        nullptr, QStringLiteral("copy"), dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("d.txt")), 0));
    // The three refused calls above all aimed at d.txt, so nothing may have been created or
    // renamed.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("d.txt"))));
    EXPECT_TRUE(QFile::exists(c));
}
