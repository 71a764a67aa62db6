/*
 * Checks the StdModul helpers for paths and files. The first tests are plain tables of strings
 * with drive, share, URL and Linux paths. The later ones build files in a temporary folder, call a
 * helper and look at the outcome, often through Qt's own file classes. Some state belongs to the
 * whole process: the walk behind FirstFile, FirstEntry and NextEntry, two environment variables,
 * and the current directory. Tests that change the variables or the directory set them again
 * before they end, since later tests run in the same process.
 */
#include "base/StdModulFiles.h"
#include "base/StdModulDates.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Case = std::pair<const char*, const char*>;

// Reads the literal as UTF-8, which the names with umlauts further down need.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(StdModulFiles, AddAndRemoveSeparator)
{
    // The separator follows the style of the path: a backslash in the text asks for a backslash,
    // otherwise a slash is added, so "sub" becomes "sub/". Outer blanks go first. An empty path
    // stays empty, because a lone "/" would turn it into the Linux root.
    const Case add[] = {
        {" C:\\data ", "C:\\data\\"},
        {"ftp://host/dir", "ftp://host/dir/"},
        {"ftp://host/dir/", "ftp://host/dir/"},
        {"", ""},
        {"/home/u", "/home/u/"},
        {"/home/u/", "/home/u/"},
        {"sub\\dir", "sub\\dir\\"},
        {"sub", "sub/"},
    };
    for (const auto& [in, out] : add)
        EXPECT_EQ(StdModul::AddSeparator(s(in)), s(out)) << in;

    // One separator is taken off, so two at the end leave one. Roots are kept, and "C:" even gains
    // its backslash. Blanks are not trimmed here, unlike in AddSeparator: " /a " ends in a blank,
    // so there is nothing to remove.
    const Case remove[] = {
        {"C:\\", "C:\\"},
        {"C:", "C:\\"},
        {"C:\\data\\", "C:\\data"},
        {"http://host/", "http://host"},
        {"C:\\data\\\\", "C:\\data\\"},
        {"/", "/"},
        {"/home/u/", "/home/u"},
        {" /a ", " /a "},
    };
    for (const auto& [in, out] : remove)
        EXPECT_EQ(StdModul::RemoveSeparator(s(in)), s(out)) << in;
}

TEST(StdModulFiles, CombinePath)
{
    // Each row is base, path, result. A path with its own drive or a Linux root replaces the base.
    // A leading backslash keeps just the drive, "C:\base" + "\x" = "C:\x", but a share as base
    // gives "\x" back. URLs are joined without resolving "..". In "rel" + "../../x" the first ".."
    // uses up "rel" and the second remains, hence "../x".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:\\base", "sub\\file.txt", "C:\\base\\sub\\file.txt"},
        {"C:\\base\\", "..\\x", "C:\\x"},
        {"C:\\base", "\\x", "C:\\x"},
        {"\\\\srv\\share", "\\x", "\\x"},
        {"C:\\base", "D:\\y", "D:\\y"},
        {"C:\\base", ".\\.\\a\\.\\b", "C:\\base\\a\\b"},
        {"ftp://h/d/", "f", "ftp://h/d/f"},
        {"ftp://h/d/", "../f", "ftp://h/d/../f"},
        {"", "..\\x", "..\\x"},
        {"C:\\a\\b", "..\\..\\x", "C:\\x"},
        {"C:\\a", "x\\..", "C:\\a\\x\\.."}, // a trailing ".." is not resolved
        {"C:\\base", " x.txt ", "C:\\base\\x.txt"},
        // ".." above a root stays at the root
        {"C:\\", "..\\x", "C:\\x"},
        {"\\\\srv\\share", "..\\x", "\\\\srv\\share\\x"},
        {"/", "../x", "/x"},
        // Linux paths
        {"/home/u", "docs/a.txt", "/home/u/docs/a.txt"},
        {"/home/u/", "../v/a.txt", "/home/v/a.txt"},
        {"/home/u", "./a/./b", "/home/u/a/b"},
        {"/home/u", "/etc/x", "/etc/x"},
        {"/a/b/c", "../../../../x", "/x"},
        {"rel", "../../x", "../x"},
    };
    for (const auto& [base, path, out] : cases)
        EXPECT_EQ(StdModul::CombinePath(s(base), s(path)), s(out)) << base << " + " << path;
}

TEST(StdModulFiles, SplittingPaths)
{
    // Parent and file name put together give the trimmed path back. The last separator of either
    // kind splits them, and the last dot of the file name starts the extension, which is returned
    // in lower case. So a dot in the folder "x.y" does not count, and "a.tar.gz" gives "gz" and
    // "a.tar". In ".profile" the same word is both extension and base name.
    const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
        // path, parent, file name, extension, base name
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", "txt", "b"},
        {"http://h/a/b", "http://h/a/", "b", "", "b"},
        {"b.txt", "", "b.txt", "txt", "b"},
        {"C:\\x\\Report.PDF", "C:\\x\\", "Report.PDF", "pdf", "Report"},
        {"C:\\x.y\\README", "C:\\x.y\\", "README", "", "README"},
        {"/d/a.tar.gz", "/d/", "a.tar.gz", "gz", "a.tar"},
        {"/d/a.", "/d/", "a.", "", "a"},
        {"/d/.profile", "/d/", ".profile", "profile", "profile"},
        {"/d/sub\\mixed.txt", "/d/sub\\", "mixed.txt", "txt", "mixed"},
        {" /d/x ", "/d/", "x", "", "x"},
    };
    for (const auto& [path, parent, name, ext, base] : cases) {
        EXPECT_EQ(StdModul::ParentPath(s(path)), s(parent)) << path;
        EXPECT_EQ(StdModul::FileName(s(path)), s(name)) << path;
        EXPECT_EQ(StdModul::FileExtension(s(path)), s(ext)) << path;
        EXPECT_EQ(StdModul::BaseName(s(path)), s(base)) << path;
    }

    // A drive root ends in a backslash, a share root is server and share without one. A URL counts
    // as absolute but has an empty root, so an absolute path does not promise a root.
    const std::tuple<const char*, bool, const char*> roots[] = {
        {"C:\\data", true, "C:\\"},
        {"C:", true, "C:\\"},
        {"\\\\srv\\docs\\a\\b", true, "\\\\srv\\docs"},
        {"\\\\srv\\docs", true, "\\\\srv\\docs"},
        {"/home/u", true, "/"},
        {"ftp://h/x", true, ""},
        {"rel\\x", false, ""},
        {"", false, ""},
    };
    for (const auto& [path, absolute, root] : roots) {
        EXPECT_EQ(StdModul::IsAbsolutePath(s(path)), absolute) << path;
        EXPECT_EQ(StdModul::PathRoot(s(path)), s(root)) << path;
    }
}

TEST(StdModulFiles, StoredPathsStayInsideTheirFolder)
{
    // The stored form has backslashes, the local form slashes. Going there and back must leave
    // umlauts, blanks, "#" and "%" untouched, so no URL style coding may creep in.
    EXPECT_EQ(StdModul::StoredPath(s("sub/dir/a.txt")), s("sub\\dir\\a.txt"));
    EXPECT_EQ(StdModul::LocalPath(s("sub\\dir\\a.txt")), s("sub/dir/a.txt"));
    EXPECT_EQ(StdModul::LocalPath(StdModul::StoredPath(s("ä ö/#%/x y"))), s("ä ö/#%/x y"));

    // An empty result is the refusal. A part is refused when it is exactly "..", so "..a" and
    // "b.." pass, while "sub/../a.txt" is refused although it would end up inside "/ex". Rooted
    // paths, drive letters, even "C:x" without a backslash, and URLs are refused too.
    const Case below[] = {
        {"sub\\a.txt", "/ex/sub/a.txt"},
        {"a.txt", "/ex/a.txt"},
        {"..a\\b..", "/ex/..a/b.."},
        {"..\\a.txt", ""},
        {"sub\\..\\..\\a.txt", ""},
        {"sub/../a.txt", ""},
        {"\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {"C:\\x", ""},
        {"C:x", ""},
        {"http://h/x", ""},
        {"", ""},
    };
    for (const auto& [stored, local] : below)
        EXPECT_EQ(StdModul::LocalPathBelow(s("/ex"), s(stored)), s(local)) << stored;
    // A separator at the end of the folder must not be doubled.
    EXPECT_EQ(StdModul::LocalPathBelow(s("/ex/"), s("a")), s("/ex/a"));
}

TEST(StdModulFiles, ExistenceAndLength)
{
    TempDir dir;
    const QString file = dir.write(s("a.txt"), "12345");
    const QString folder = dir.file(s("sub"));
    QDir().mkpath(folder);

    // FileExists answers for files and PathExists for folders; each says false to the other kind
    // and to an empty name.
    EXPECT_TRUE(StdModul::FileExists(file));
    EXPECT_FALSE(StdModul::FileExists(folder));
    EXPECT_FALSE(StdModul::FileExists(QString()));
    EXPECT_FALSE(StdModul::FileExists(dir.file(s("missing"))));
    EXPECT_TRUE(StdModul::PathExists(folder));
    EXPECT_TRUE(StdModul::PathExists(folder + s("/")));
    EXPECT_FALSE(StdModul::PathExists(file));
    EXPECT_FALSE(StdModul::PathExists(QString()));
    EXPECT_TRUE(StdModul::PathExists(s("/")));
    // RootExists looks at the root of the path, here "/". A relative path and a URL have no root
    // on this machine and give false.
    EXPECT_TRUE(StdModul::RootExists(file));
    EXPECT_FALSE(StdModul::RootExists(s("rel/x")));
    EXPECT_FALSE(StdModul::RootExists(s("ftp://h/x")));
    // A length of 0 can mean an empty file, a folder or a missing file, so it does not prove that
    // a file exists.
    EXPECT_EQ(StdModul::SafeFileLength(file), 5);
    EXPECT_EQ(StdModul::SafeFileLength(folder), 0);
    EXPECT_EQ(StdModul::SafeFileLength(dir.file(s("missing"))), 0);
}

TEST(StdModulFiles, DriveRootsComeFromTheDriveTable)
{
    TempDir dir;
    // One line per drive with tabs between the fields: the letter comes first, the folder it
    // stands for third. C is mapped to "/" and E to the temporary folder; F has no line and must
    // count as absent. The line for C stops after the folder, so the later fields may be left out.
    const QString table =
        dir.write(s("drives"), QByteArray("C\t3\t/\nE\t2\t") + dir.path().toUtf8() + "\tSTICK\tvfat\n");
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    EXPECT_TRUE(StdModul::PathExists(s("C:\\")));
    // The case of the drive letter does not matter.
    EXPECT_TRUE(StdModul::PathExists(s("e:\\")));
    EXPECT_FALSE(StdModul::PathExists(s("F:\\")));
    // No folder "sync" was made, so this is true because of the drive alone.
    EXPECT_TRUE(StdModul::RootExists(s("E:\\sync\\x")));
    EXPECT_FALSE(StdModul::RootExists(s("F:\\sync\\x")));
    // The variable would otherwise stay set for the tests that follow in this process. A failed
    // EXPECT does not leave the test, so this line is still reached.
    qunsetenv("VUSK_DRIVE_TABLE");
}

TEST(StdModulFiles, Attributes)
{
    TempDir dir;
    const QString file = dir.write(s("a.txt"), "x");
    const QString hidden = dir.write(s(".hidden"), "x");
    // The values are bits: 1 read-only, 2 hidden, 16 folder. Hidden comes from the dot at the
    // start of the name. A missing file gives -1, which has all bits set, so callers must compare
    // with -1 before they test a bit.
    EXPECT_EQ(StdModul::GetAttributes(file), 0);
    EXPECT_EQ(StdModul::GetAttributes(hidden), 2);
    EXPECT_EQ(StdModul::GetAttributes(dir.path()), 16);
    EXPECT_EQ(StdModul::GetAttributes(dir.file(s("missing"))), -1);
    // "." and ".." exist on disk but are reported like a missing file.
    EXPECT_EQ(StdModul::GetAttributes(dir.path() + s("/.")), -1);
    EXPECT_EQ(StdModul::GetAttributes(dir.path() + s("/..")), -1);

    StdModul::SetAttributes(file, 1);
    EXPECT_EQ(StdModul::GetAttributes(file), 1);
    // The read-only bit lives in the permissions: setting it takes the owner's write permission
    // away, and clearing it gives the permission back.
    EXPECT_FALSE(QFileInfo(file).permissions() & QFileDevice::WriteOwner);
    StdModul::SetAttributes(file, 0);
    EXPECT_EQ(StdModul::GetAttributes(file), 0);
    EXPECT_TRUE(QFileInfo(file).permissions() & QFileDevice::WriteOwner);

    // Archive and system need extended attributes; a file system without them reads them as not set.
    StdModul::SetAttributes(file, 32 | 4 | 1);
    // With extended attributes all three bits come back, 32 + 4 + 1 = 37. Without them 1 is left,
    // because read-only is kept in the permissions.
    const int stored = StdModul::GetAttributes(file);
    EXPECT_TRUE(stored == (32 | 4 | 1) || stored == 1) << stored;
    StdModul::SetAttributes(file, 0);
    EXPECT_EQ(StdModul::GetAttributes(file), 0);
}

TEST(StdModulFiles, DeleteFile)
{
    TempDir dir;
    const QString readOnly = dir.write(s("ro.txt"), "x");
    StdModul::SetAttributes(readOnly, 1);
    // The read-only attribute does not stop the delete. On Linux the permissions of the folder
    // decide, not those of the file.
    StdModul::DeleteFile(readOnly);
    EXPECT_FALSE(QFileInfo::exists(readOnly));

    dir.write(s("w/a.log"), "x");
    dir.write(s("w/B.LOG"), "x");
    dir.write(s("w/c.txt"), "x");
    // A folder whose name fits the pattern, to show that the pattern delete leaves folders alone.
    QDir().mkpath(dir.file(s("w/d.log")));
    // The plain delete takes the name as it stands: no file is called "*.log".
    EXPECT_TRUE(StdModul::DeleteFile(dir.file(s("w/*.log"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(s("w/a.log"))));
    // The pattern ignores case, so "B.LOG" goes together with "a.log".
    StdModul::DeleteMatchingFiles(dir.file(s("w/*.log")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("w/a.log"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("w/B.LOG"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(s("w/c.txt"))));
    EXPECT_TRUE(QFileInfo(dir.file(s("w/d.log"))).isDir());

    // A Linux file named with "*" is deleted by its name, not as a pattern.
    const QString star = dir.write(s("v/*.txt"), "x");
    // This name fits "*.txt" and would be lost if the star were read as a pattern.
    dir.write(s("v/keep.txt"), "x");
    StdModul::DeleteMatchingFiles(star);
    EXPECT_FALSE(QFileInfo::exists(star));
    EXPECT_TRUE(QFileInfo::exists(dir.file(s("v/keep.txt"))));

    // A name with "?" that no file has deletes nothing, even where another name would match it.
    const QString ab = dir.write(s("q/ab.sync"), "x");
    EXPECT_TRUE(StdModul::DeleteFile(dir.file(s("q/a?.sync"))));
    EXPECT_TRUE(QFileInfo::exists(ab));
    // A folder is never deleted, and says so.
    EXPECT_FALSE(StdModul::DeleteFile(dir.file(s("w/d.log"))));

    // A file that is already missing counts as success, because afterwards it is gone either way.
    EXPECT_TRUE(StdModul::DeleteFile(dir.file(s("missing"))));
    StdModul::DeleteFile(QString());
}

TEST(StdModulFiles, MoveFileKeepsAttributesAndDate)
{
    TempDir dir;
    const QString source = dir.write(s("src/a.txt"), "content");
    StdModul::SetFileDate(source, s("02.03.2011 04:05:06"));
    StdModul::SetAttributes(source, 1);
    // Neither "new" nor "new/deeper" exists yet, so the move has to create both.
    const QString target = dir.file(s("new/deeper/b.txt"));

    // The target is the first argument and the source the second. Swapped arguments compile just
    // as well, as both are strings.
    StdModul::MoveFile(target, source);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(dir.read(s("new/deeper/b.txt")), QByteArray("content"));
    EXPECT_EQ(StdModul::GetFileDate(target), s("02.03.2011 04:05:06"));
    EXPECT_EQ(StdModul::GetAttributes(target), 1);

    // An existing target is replaced, even a read-only one.
    const QString second = dir.write(s("src/c.txt"), "second");
    StdModul::MoveFile(target, second);
    EXPECT_EQ(dir.read(s("new/deeper/b.txt")), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(second));

    // Same name in another case, or a missing source: nothing happens.
    const QString upper = dir.write(s("src/Same.txt"), "same");
    StdModul::MoveFile(dir.file(s("src/SAME.TXT")), upper);
    // On a file system that tells case apart a plain rename would succeed, so both names are
    // checked to see that nothing moved.
    EXPECT_TRUE(QFileInfo::exists(upper));
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("src/SAME.TXT"))));
    StdModul::MoveFile(dir.file(s("x.txt")), dir.file(s("missing.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("x.txt"))));
}

TEST(StdModulFiles, MoveFileAcrossFileSystemsCopiesThenDeletes)
{
    TempDir dir;
    // Qt replaces the XXXXXX with random characters and removes the folder when this object goes
    // out of scope.
    QTemporaryDir other(s("/dev/shm/vusk-test-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no second file system at /dev/shm";
    struct stat a, b;
    // Equal device numbers mean one file system, where a rename would do and the copy would not be
    // exercised. The test is then skipped instead of passing without proof.
    if (::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";
    const QString source = other.path() + s("/a.txt");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("across");
    // Closing writes out the buffered data, which sets the modification time, so it has to happen
    // before SetFileDate.
    f.close();
    StdModul::SetFileDate(source, s("15.07.2011 12:00:00"));
    const QString target = dir.file(s("t/a.txt"));
    StdModul::MoveFile(target, source);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(dir.read(s("t/a.txt")), QByteArray("across"));
    // A copied file starts with the current time, so the old date shows that the move carried it
    // over.
    EXPECT_EQ(StdModul::GetFileDate(target), s("15.07.2011 12:00:00"));
}

TEST(StdModulFiles, MakePathAndRemoveEmptyFolders)
{
    TempDir dir;
    dir.write(s("stop"), "x"); // the walk goes on upward until a folder is not empty
    const QString deep = dir.file(s("a/b/c"));
    StdModul::MakePath(deep + s("/"));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    StdModul::MakePath(deep); // exists already: nothing

    // Removes "c", then "b", then "a", and ends at the temporary folder because "stop" lies in it.
    StdModul::RemoveEmptyFolders(deep + s("/"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("a"))));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());

    // A folder that is not empty stays, and so do its parents.
    StdModul::MakePath(deep);
    dir.write(s("a/keep.txt"), "x");
    // "c" and "b" are empty and go; "keep.txt" ends the walk at "a".
    StdModul::RemoveEmptyFolders(deep);
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("a/b"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(s("a/keep.txt"))));
}

TEST(StdModulFiles, ProcessWideListing)
{
    TempDir dir;
    dir.write(s("b.txt"), "x");
    dir.write(s("A.txt"), "x");
    dir.write(s(".hidden"), "x");
    QDir().mkpath(dir.file(s("folder")));

    QStringList names;
    // NextEntry has no argument: it goes on with the walk that FirstFile began and keeps its
    // filter, so the folder is left out here. An empty string marks the end.
    for (QString n = StdModul::FirstFile(dir.path()); !n.isEmpty(); n = StdModul::NextEntry())
        names.append(n);
    EXPECT_EQ(names, QStringList({s(".hidden"), s("A.txt"), s("b.txt")}));
    EXPECT_EQ(StdModul::NextEntry(), QString());

    names.clear();
    for (QString n = StdModul::FirstEntry(dir.path() + s("/")); !n.isEmpty(); n = StdModul::NextEntry())
        names.append(n);
    // FirstEntry also yields folders, and "." and ".." with them, so a caller that descends into
    // folders must skip those two.
    EXPECT_EQ(names, QStringList({s("."), s(".."), s(".hidden"), s("A.txt"), s("b.txt"), s("folder")}));

    EXPECT_EQ(StdModul::FirstFile(dir.file(s("missing"))), QString());
    EXPECT_EQ(StdModul::NextEntry(), QString());
    // An empty folder and a missing one look the same to the caller.
    EXPECT_EQ(StdModul::FirstFile(dir.file(s("folder"))), QString());
}

TEST(StdModulFiles, ListFolder)
{
    TempDir dir;
    dir.write(s("b.txt"), "x");
    dir.write(s("A.TXT"), "x");
    dir.write(s("c.log"), "x");
    dir.write(s("noext"), "x");
    dir.write(s(".hidden"), "x");
    QDir().mkpath(dir.file(s("sub.txt")));
    QDir().mkpath(dir.file(s("zdir")));

    // The old entries show that the lists are emptied first and not appended to.
    QStringList files{s("stale")};
    QStringList folders{s("stale")};
    // As on Windows, "*.*" also fits names without a dot, such as "noext".
    StdModul::ListFolder(dir.path(), &files, &folders, s("*.*"));
    EXPECT_EQ(files, QStringList({s(".hidden"), s("A.TXT"), s("b.txt"), s("c.log"), s("noext")}));
    EXPECT_EQ(folders, QStringList({s("sub.txt"), s("zdir")}));

    StdModul::ListFolder(dir.path(), &files, nullptr, s("*.txt"));
    EXPECT_EQ(files, QStringList({s("A.TXT"), s("b.txt")}));
    // The pattern applies to folders as well: "sub.txt" has three characters before the dot and
    // does not fit "?.txt".
    StdModul::ListFolder(dir.path(), &files, &folders, s("?.txt"));
    EXPECT_EQ(files, QStringList({s("A.TXT"), s("b.txt")}));
    EXPECT_TRUE(folders.isEmpty());
    // A trailing ".*" also fits a name that has no extension at all.
    StdModul::ListFolder(dir.path(), &files, nullptr, s("noext.*"));
    EXPECT_EQ(files, QStringList({s("noext")}));

    // The listing of ListFolder does not disturb a walk begun with FirstFile.
    EXPECT_EQ(StdModul::FirstFile(dir.path()), s(".hidden"));
    StdModul::ListFolder(dir.path(), &files, nullptr, s("*"));
    EXPECT_EQ(StdModul::NextEntry(), s("A.TXT"));

    // A missing folder still empties both lists, so nothing of the previous listing remains.
    StdModul::ListFolder(dir.file(s("missing")), &files, &folders, s("*"));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(folders.isEmpty());
}

TEST(StdModulFiles, UniqueNames)
{
    TempDir dir;
    const QString a = dir.write(s("t/a.txt"), "x");
    EXPECT_EQ(StdModul::UniqueFileName(dir.file(s("t/free.txt"))), dir.file(s("t/free.txt")));
    // The number goes in front of the extension and counts up from 1 until a name is free.
    EXPECT_EQ(StdModul::UniqueFileName(a), dir.file(s("t/a_1.txt")));
    dir.write(s("t/a_1.txt"), "x");
    EXPECT_EQ(StdModul::UniqueFileName(a), dir.file(s("t/a_2.txt")));
    // The dot belongs to the folder "t.d" here. The number must go to the end of the name and not
    // in front of that dot.
    const QString plain = dir.write(s("t.d/a"), "x");
    EXPECT_EQ(StdModul::UniqueFileName(plain), dir.file(s("t.d/a_1")));

    const QString folder = dir.file(s("id"));
    EXPECT_EQ(StdModul::UniquePathName(folder), folder);
    QDir().mkpath(folder);
    QDir().mkpath(folder + s("_1"));
    // "id" and "id_1" are both taken, so the count goes on to 2.
    EXPECT_EQ(StdModul::UniquePathName(folder), folder + s("_2"));
}

TEST(StdModulFiles, TemporaryNamesAndFolders)
{
    TempDir dir;
    const QByteArray oldTmp = qgetenv("TMP");
    qputenv("TMP", dir.path().toUtf8());
    const QString name = StdModul::TempFileName();
    EXPECT_TRUE(name.startsWith(dir.path() + s("/cae"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(s(".tmp")));
    // The call itself creates the empty file, so the name is already taken when it is returned.
    EXPECT_TRUE(QFileInfo(name).isFile());
    EXPECT_EQ(QFileInfo(name).size(), 0);
    EXPECT_NE(StdModul::TempFileName(), name);

    const QString first = StdModul::TempFolder();
    EXPECT_TRUE(first.endsWith(s("/")));
    qputenv("TMP", "/somewhere/else");
    // The folder is settled by an earlier call and later changes of TMP are not seen. The test
    // compares with the first answer and not with its own folder, because something else in the
    // process may have asked before.
    EXPECT_EQ(StdModul::TempFolder(), first);
    qputenv("TMP", oldTmp);
}

TEST(StdModulFiles, SpecialFolders)
{
    EXPECT_EQ(StdModul::SpecialFolder(0x28), QDir::cleanPath(QDir::homePath()));
    EXPECT_TRUE(StdModul::SpecialFolder(0).startsWith(QDir::homePath()));
    EXPECT_FALSE(StdModul::SpecialFolder(0).endsWith(s("/")));
    // An unknown number gives an empty string, so callers must check before they append a name to
    // it.
    EXPECT_EQ(StdModul::SpecialFolder(9999), QString());
    EXPECT_TRUE(StdModul::WindowsFolder().endsWith(s("/")));
    EXPECT_TRUE(StdModul::SystemFolder().endsWith(s("/")));
    // WindowsFolder ends in a slash and SpecialFolder does not, so the slash has to come off
    // before the two can be compared.
    EXPECT_EQ(StdModul::RemoveSeparator(StdModul::WindowsFolder()), StdModul::SpecialFolder(0x24));
}

TEST(StdModulFiles, ChangeDirectory)
{
    TempDir dir;
    const QString before = QDir::currentPath();
    EXPECT_TRUE(StdModul::ChangeDirectory(dir.path()));
    // The system reports the current directory with links resolved, so the expected path is
    // resolved as well. A temporary folder reached through a link would fail otherwise.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    EXPECT_FALSE(StdModul::ChangeDirectory(dir.file(s("missing"))));
    QDir::setCurrent(before);
}

} // namespace
