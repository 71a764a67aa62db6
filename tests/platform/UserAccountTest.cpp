// Whether others may change a path: the mode bits and the access ACL (as far as its mask lets an entry write)
// decide, each the same way for a file and for the folders above it.
#include "platform/UserAccount.h"

#include "support/Acl.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool onlyUserMayWrite(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && UserAccount::onlyUserMayWrite(path, info);
}

} // namespace

// The user is root here, whose private group is "root"; nobody and nogroup are others.
TEST(UserAccount, AnAclEntryThatLetsAnotherWriteCounts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the entries name root's own group as the user's";
    struct Case
    {
        const char* what;
        mode_t mode;
        QString acl; // setfacl -m, "" for none
        bool onlyUser;
    };
    const Case cases[] = {
        {"mode 0644, no ACL", 0644, QString(), true},
        {"mode 0664 of the user's private group", 0664, QString(), true},
        {"mode 0666", 0666, QString(), false},
        {"an entry lets another user write", 0644, QStringLiteral("u:nobody:rw"), false},
        {"another user's entry the mask keeps to reading", 0644, QStringLiteral("u:nobody:rw,m::r"), true},
        {"an entry lets another group write", 0644, QStringLiteral("g:nogroup:rw"), false},
        {"an entry for the user's private group", 0644, QStringLiteral("g:root:rw"), true},
        {"an entry for the user", 0644, QStringLiteral("u:root:rw"), true},
        {"another user may read only", 0644, QStringLiteral("u:nobody:r"), true},
    };
    TempDir root;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = root.write(QStringLiteral("datei%1").arg(++n), "x");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        if (!c.acl.isEmpty()) {
            ASSERT_EQ(setfacl({QStringLiteral("-m"), c.acl, file}), QString());
        }
        EXPECT_EQ(onlyUserMayWrite(file), c.onlyUser);
        EXPECT_EQ(UserAccount::whyOthersMayChange(file).isEmpty(), c.onlyUser)
            << UserAccount::whyOthersMayChange(file).toStdString();
    }
}

// A folder above a file that an entry lets another user write gives it away; an entry only new files get
// (a default ACL) does not, as it lets nobody change what is there.
TEST(UserAccount, AFolderAboveSharedThroughAnAclIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the entries name another user";
    TempDir root;
    const QString shared = root.file(QStringLiteral("geteilt"));
    const QString file = root.write(QStringLiteral("geteilt/innen/datei"), "x");
    ASSERT_EQ(UserAccount::whyOthersMayChange(file), QString());
    ASSERT_EQ(setfacl({QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:nobody:rwx"), shared}), QString());
    EXPECT_EQ(UserAccount::whyOthersMayChange(file), QString());
    ASSERT_EQ(setfacl({QStringLiteral("-m"), QStringLiteral("u:nobody:rwx"), shared}), QString());
    EXPECT_TRUE(UserAccount::whyOthersMayChange(file).startsWith(shared + QLatin1Char(' ')))
        << UserAccount::whyOthersMayChange(file).toStdString();
}
