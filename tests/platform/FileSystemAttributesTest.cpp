// The attribute bits set through what the caller holds open: an entry of an open folder is judged and changed
// as itself (a link there is left alone, its target untouched), an open file keeps them when its name has been
// given to a link meanwhile.
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using FileSystem::Archive;
using FileSystem::ReadOnly;
using FileSystem::System;

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool hasStoredBits(const QString& path)
{
    char value[16];
    return ::getxattr(QFile::encodeName(path).constData(), "user.vusk.attributes", value, sizeof value) >= 0;
}

// Whether the folder's file system keeps a user's extended attributes.
bool keepsStoredBits(const TempDir& dir)
{
    const QString probe = dir.write(QStringLiteral("probe"), "x");
    const bool kept = ::setxattr(QFile::encodeName(probe).constData(), "user.vusk.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}

TEST(FileSystemAttributes, AnEntryOfAnOpenFolderIsChangedAsItselfNeverThroughALink)
{
    TempDir dir;
    if (!keepsStoredBits(dir))
        GTEST_SKIP() << "the file system keeps no extended attributes";
    const QString target = dir.write(QStringLiteral("eigen/authorized_keys"), "key");
    ::chmod(QFile::encodeName(target).constData(), 0600);
    dir.write(QStringLiteral("f/plain"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(dir.file(QStringLiteral("f/link"))).constData()),
              0);
    dir.write(QStringLiteral("f/locked"), "x");
    ASSERT_TRUE(FileSystem::setAttributes(dir.file(QStringLiteral("f/locked")), ReadOnly | System));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("f/pipe"))).constData(), 0644), 0);

    struct Row
    {
        const char* name;
        int set;
        bool ok;
        int after; // -1: not read (a link)
    };
    const Row rows[] = {
        {"plain", ReadOnly | System | Archive, true, ReadOnly | System | Archive},
        {"locked", Archive, true, Archive},
        {"locked", 0, true, 0},
        // Opened to be changed, never to be read: a named pipe does not hold the run up.
        {"pipe", ReadOnly, true, ReadOnly},
        {"link", ReadOnly | System, false, -1},
        {"link", 0, false, -1},
        {"missing", ReadOnly, false, -1},
    };
    const int folder =
        ::open(QFile::encodeName(dir.file(QStringLiteral("f"))).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(FileSystem::setAttributesAt(folder, name, row.set), row.ok) << row.name << " " << row.set;
        if (row.after >= 0) {
            EXPECT_EQ(FileSystem::attributes(dir.file(QStringLiteral("f/") + name)), row.after)
                << row.name << " " << row.set;
        }
    }
    ::close(folder);
    // The same by a path: its last name is not followed either.
    EXPECT_FALSE(FileSystem::setAttributesAt(AT_FDCWD, dir.file(QStringLiteral("f/link")), ReadOnly));

    EXPECT_EQ(modeOf(target), mode_t(0600));
    EXPECT_FALSE(hasStoredBits(target));
    struct stat st;
    EXPECT_TRUE(::lstat(QFile::encodeName(dir.file(QStringLiteral("f/link"))).constData(), &st) == 0 &&
                S_ISLNK(st.st_mode));
}

TEST(FileSystemAttributes, AnOpenFileKeepsItsBitsWhenItsNameBecomesALink)
{
    TempDir dir;
    if (!keepsStoredBits(dir))
        GTEST_SKIP() << "the file system keeps no extended attributes";
    const QString target = dir.write(QStringLiteral("eigen/authorized_keys"), "key");
    ::chmod(QFile::encodeName(target).constData(), 0600);
    const QString placed = dir.write(QStringLiteral("f/neu.txt"), "neu");
    QFile file(placed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString taken = dir.file(QStringLiteral("f/weg.txt"));
    ASSERT_TRUE(QFile::rename(placed, taken));
    ASSERT_TRUE(QFile::link(target, placed));

    EXPECT_TRUE(FileSystem::setAttributes(file.handle(), ReadOnly | System | Archive));
    EXPECT_EQ(FileSystem::attributes(file.handle()), ReadOnly | System | Archive);
    EXPECT_TRUE(FileSystem::setAttributes(file.handle(), System));
    EXPECT_EQ(FileSystem::attributes(file.handle(), QStringLiteral("/f/.neu")), FileSystem::Hidden | System);
    EXPECT_EQ(FileSystem::attributes(taken), System);
    EXPECT_EQ(modeOf(target), mode_t(0600));
    EXPECT_FALSE(hasStoredBits(target));
}

} // namespace

// The system lets a user who is not root change a file's extended attributes only while the file may be
// written: a file made read-only still gets its system and archive bits, and a read-only file loses them.
TEST(FileSystemAttributes, AReadOnlyFileTakesAndLosesItsStoredBitsForAPlainUser)
{
    TempDir dir;
    if (!keepsStoredBits(dir))
        GTEST_SKIP() << "the file system keeps no extended attributes";
    const bool root = ::geteuid() == 0;
    if (root)
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString path = dir.file(QStringLiteral("datei.txt"));
    // As root, a child process takes another user's id (nobody's) for the steps.
    const pid_t child = root ? ::fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failed = 0;
        if (root && ::setresuid(65534, 65534, 65534) != 0)
            _exit(99);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            _exit(98);
        file.close();
        const int steps[] = {ReadOnly | System | Archive, ReadOnly | System, ReadOnly, System, 0};
        for (int n = 0; n < int(std::size(steps)); ++n) {
            if (!FileSystem::setAttributes(path, steps[n]) || FileSystem::attributes(path) != steps[n])
                failed |= 1 << n;
        }
        if (root)
            _exit(failed);
        EXPECT_EQ(failed, 0);
        return;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed steps as bits";
}
