#include "programs/uninstall/DeletionScope.h"
#include "programs/uninstall/StdModulFolderTree.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An installation as it may be found: nested folders, a read-only file in a read-only folder, hidden
// files, a name with a wildcard, and a link to a folder outside that must survive.
void makeInstallation(const TempDir& dir)
{
    dir.write("outside/keep.txt", "keep");
    dir.write("app/own.txt", "x");
    dir.write("app/.hidden", "x");
    dir.write("app/a/b/c/deep.txt", "x");
    dir.write("app/a/.hidden folder/x", "x");
    dir.write("app/a/st*r?.txt", "x");
    dir.write("app/ro/locked.txt", "x");
    QFile::setPermissions(dir.file("app/ro/locked.txt"), QFileDevice::ReadOwner);
    QFile::setPermissions(dir.file("app/ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::link(dir.file("outside"), dir.file("app/a/link"));
    QFile::link(dir.file("outside/keep.txt"), dir.file("app/filelink"));
}

} // namespace

TEST(DeleteFolderTree, RemovesEverythingBelowButNothingALinkPointsTo)
{
    struct Case
    {
        const char* folder;
        bool files;
        bool folder_;
        bool folderStays;
        bool ownFilesStay;
    };
    const Case cases[] = {
        {"app", true, true, false, false},
        {"app/", true, true, false, false}, // with or without the trailing separator
        {"app", false, true, true, true},   // subfolders go whatever the flags; the folder keeps its files
        {"app", true, false, true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        makeInstallation(dir);
        StdModul::DeleteFolderTree(dir.file(c.folder), c.files, c.folder_);
        SCOPED_TRACE(std::string(c.folder) + (c.files ? " files" : "") + (c.folder_ ? " folder" : ""));
        EXPECT_EQ(QFileInfo::exists(dir.file("app")), c.folderStays);
        EXPECT_FALSE(QFileInfo::exists(dir.file("app/a")));
        EXPECT_FALSE(QFileInfo::exists(dir.file("app/ro")));
        EXPECT_EQ(QFileInfo::exists(dir.file("app/own.txt")), c.ownFilesStay);
        EXPECT_EQ(QFileInfo::exists(dir.file("app/.hidden")), c.ownFilesStay);
        EXPECT_EQ(QFileInfo(dir.file("app/filelink")).isSymLink(), c.ownFilesStay);
        EXPECT_EQ(dir.read("outside/keep.txt"), QByteArray("keep"));
    }
}

TEST(DeleteFolderTree, ALinkGivenAsTheFolderGoesAsTheLink)
{
    TempDir dir;
    makeInstallation(dir);
    StdModul::DeleteFolderTree(dir.file("app/a/link"), true, true);
    EXPECT_FALSE(QFileInfo(dir.file("app/a/link")).isSymLink());
    EXPECT_EQ(dir.read("outside/keep.txt"), QByteArray("keep"));
    StdModul::DeleteFolderTree(dir.file("missing"), true, true); // nothing there, nothing happens
    EXPECT_TRUE(QFileInfo::exists(dir.file("app/a/b/c/deep.txt")));
}

// The path is judged, then a folder of it is swapped for a link to a folder outside before the deletion
// runs: the link goes as a link or stops the deletion, and nothing outside is touched.
TEST(DeleteFolderTree, AFolderSwappedForALinkAfterTheCheckLeadsNowhere)
{
    struct Case
    {
        const char* deleted;
        const char* swapped;
        bool linkStays;
    };
    const Case cases[] = {
        {"app/sub/daten", "app/sub/daten", false}, // the folder itself: the link goes
        {"app/sub/daten", "app/sub", true},        // a folder on the way: nothing goes
        {"app/sub/daten", "app", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deleted) + " with " + c.swapped + " swapped");
        TempDir dir;
        dir.write("app/sub/daten/x.txt", "x");
        dir.write("outside/sub/daten/keep.txt", "keep");
        dir.write("outside/daten/keep.txt", "keep");
        dir.write("outside/keep.txt", "keep");
        const QString judged = DeletionScope::realPath(dir.file(c.deleted));
        ASSERT_EQ(judged, QFileInfo(dir.file(c.deleted)).canonicalFilePath());

        // The swap: the folder moves away and a link to the outside folder of the same place takes its name.
        const QString swapped = dir.file(c.swapped);
        ASSERT_TRUE(QDir().rename(swapped, swapped + ".away"));
        const QString target = dir.file(QString("outside") + QString(c.swapped).mid(3));
        ASSERT_TRUE(QFile::link(target, swapped));

        QStringList left;
        StdModul::DeleteFolderTree(judged, true, true, &left);
        EXPECT_EQ(QFileInfo(swapped).isSymLink(), c.linkStays);
        EXPECT_EQ(dir.read("outside/keep.txt"), QByteArray("keep"));
        EXPECT_EQ(dir.read("outside/daten/keep.txt"), QByteArray("keep"));
        EXPECT_EQ(dir.read("outside/sub/daten/keep.txt"), QByteArray("keep"));
        const QStringList named{judged + ": ein Ordner auf dem Weg ist jetzt ein Verweis, nicht gefolgt"};
        EXPECT_EQ(left, c.linkStays ? named : QStringList());
    }
}

TEST(DeletionScope, AllowsOnlyInsideTheInstallationAndTheProgramsFolders)
{
    TempDir dir;
    const QString home = QDir::homePath();
    const QString desktop = home + "/Desktop";
    const QString menu = home + "/.local/share/applications";
    const QString windows = home + "/.local/bin";
    for (const QString& folder : {desktop, menu, windows})
        QDir().mkpath(folder);
    dir.write("app/sub/x", "x");
    dir.write("other/y", "y");
    QFile::link(dir.file("other"), dir.file("app/link"));
    const DeletionScope scope(dir.file("app"), desktop, menu, windows);
    struct Case
    {
        QString path;
        bool allowed;
    };
    const Case cases[] = {
        {dir.file("app"), true},
        {dir.file("app/sub/x"), true},
        {dir.file("app/link"), true},    // the link itself
        {dir.file("app/link/y"), false}, // what it points to
        {dir.file("app/../other/y"), false},
        {dir.file("other"), false},
        {desktop + "/Firma.desktop", true},
        {menu + "/Firma.desktop", true},
        {windows + "/sync_rm", true},
        {desktop, false}, // the folders themselves
        {menu, false},
        {windows, false},
        {home + "/.local", false}, // a folder holding them
        {home, false},
        {QFileInfo(home).path(), false},
        {"/", false},
        {"/proc", false}, // a mount point
        {"relative/x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path.toStdString();

    // An installation folder that holds the home folder gives no room at all.
    const DeletionScope wide("/", desktop, menu, windows);
    EXPECT_FALSE(wide.allows(dir.file("app/sub/x")));
    EXPECT_TRUE(wide.allows(desktop + "/Firma.desktop"));
}

// A user may delete in a folder reached through a folder they may enter but not list (another user's
// 0711), as a deletion by path does. Run as the user nobody: rights do not stop root.
TEST(DeleteFolderTree, PassesAFolderItsUserMayEnterButNotList)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    constexpr uid_t Nobody = 65534;
    TempDir dir;
    dir.write("gate/app/sub/x.txt", "x");
    for (const char* path : {"gate", "gate/app", "gate/app/sub", "gate/app/sub/x.txt"})
        ASSERT_EQ(::chown(QFile::encodeName(dir.file(path)).constData(), Nobody, Nobody), 0);
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther));
    const QString judged = DeletionScope::realPath(dir.file("gate/app"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(2);
        QStringList left;
        StdModul::DeleteFolderTree(judged, true, true, &left);
        ::_exit(left.isEmpty() ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file("gate/app")));
}
