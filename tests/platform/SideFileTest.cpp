// A side file takes its target's place only as its caller allows: over what the target holds, or only where
// the target is free, and never when its own name no longer holds it.
#include "platform/SideFile.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class Folder
{
public:
    explicit Folder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {}
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

enum class There { Nothing, File, DanglingLink };

TEST(SideFile, TakesItsPlaceOnlyWhereTheCallerAllows)
{
    struct Case
    {
        const char* name;
        There there;
        bool onlyIfFree;
        int result;
    };
    const Case cases[] = {
        {"free, only if free", There::Nothing, true, 0},
        {"free, over anything", There::Nothing, false, 0},
        {"a file, only if free", There::File, true, EEXIST},
        {"a file, over anything", There::File, false, 0},
        {"a link to nothing, only if free", There::DanglingLink, true, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString target = dir.file(QStringLiteral("brief.txt"));
        if (c.there == There::File)
            dir.write(QStringLiteral("brief.txt"), "saved meanwhile");
        if (c.there == There::DanglingLink) {
            ASSERT_EQ(::symlink("gone", QFile::encodeName(target).constData()), 0);
        }
        Folder folder(dir.path());
        ASSERT_GE(folder.fd(), 0);
        {
            SideFile side;
            ASSERT_EQ(side.create(folder.fd(), QStringLiteral("brief.txt.~abcdef"), true), 0);
            ASSERT_EQ(::write(side.handle(), "new", 3), 3);
            EXPECT_EQ(side.placeAs(QStringLiteral("brief.txt"), c.onlyIfFree), c.result);
        }
        // What was refused stays as it was, and the side file goes with its object.
        if (c.result == 0)
            EXPECT_EQ(dir.read(QStringLiteral("brief.txt")), QByteArray("new"));
        else if (c.there == There::File)
            EXPECT_EQ(dir.read(QStringLiteral("brief.txt")), QByteArray("saved meanwhile"));
        else
            EXPECT_TRUE(QFileInfo(target).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("brief.txt.~abcdef"))));
        // A borrowed folder is the caller's: still open after the side file is gone.
        EXPECT_NE(::fcntl(folder.fd(), F_GETFD), -1);
    }
}

TEST(SideFile, ANameSwappedForAnotherFileIsNeverPlaced)
{
    for (const bool borrowed : {true, false}) {
        SCOPED_TRACE(borrowed ? "borrowed folder" : "own folder");
        TempDir dir;
        Folder folder(dir.path());
        SideFile side;
        ASSERT_EQ(side.create(folder.fd(), QStringLiteral("brief.txt.~abcdef"), borrowed), 0);
        // Its status read first: the identity it keeps must still be checked against the name.
        ASSERT_TRUE(side.status().has_value());
        const QString name = dir.file(QStringLiteral("brief.txt.~abcdef"));
        ASSERT_TRUE(QFile::remove(name));
        dir.write(QStringLiteral("brief.txt.~abcdef"), "a stranger's");
        EXPECT_EQ(side.placeAs(QStringLiteral("brief.txt"), true), ESTALE);
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("brief.txt"))));
        side.discard();
        // The stranger's file is no side file of the run's: it stays.
        EXPECT_EQ(dir.read(QStringLiteral("brief.txt.~abcdef")), QByteArray("a stranger's"));
        EXPECT_NE(::fcntl(folder.fd(), F_GETFD), -1);
    }
}

} // namespace
