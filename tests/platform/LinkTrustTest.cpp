// Which links below a configured folder a run follows: only those nobody but the user could have placed. The
// judgement before a run and the way a write opens agree, and the way never passes a link it refused.
#include "platform/LinkTrust.h"

#include "support/Acl.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nobody and nogroup: another user, and a group the user shares with others.
constexpr uid_t kStranger = 65534;
constexpr gid_t kShared = 65534;

QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

// The user is root here. A folder of the shared group (2775), with an ACL entry for another user, or open to all
// (0777) is one others may change; the user's own folder (0755) is not. In a sticky folder open to all (1777,
// as /tmp) others may add links of their own but replace none of its owner's: the owner's links there hold,
// unless a stranger owns the folder. Links lead to a private folder outside.
TEST(LinkTrust, ALinkIsFollowedOnlyWhereTheUserAlonePlacedIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link and a folder to others";
    enum class Top { Own, Shared, Acl, OwnWithSharedBelow, Open, Sticky, StrangersSticky };
    struct Case
    {
        const char* what;
        Top top;
        QString link; // below the configured folder
        uid_t owner;  // of the link
        bool followed;
    };
    const Case cases[] = {
        {"the user's link in the user's folder", Top::Own, QStringLiteral("weg"), 0, true},
        {"a stranger's link in a team folder", Top::Shared, QStringLiteral("weg"), kStranger, false},
        {"the user's own link in a team folder, which others may replace",
         Top::Shared,
         QStringLiteral("weg"),
         0,
         false},
        {"a stranger's link in a folder shared by an ACL", Top::Acl, QStringLiteral("weg"), kStranger, false},
        {"the user's link below a team folder inside the user's folder",
         Top::OwnWithSharedBelow,
         QStringLiteral("team/weg"),
         0,
         false},
        {"a stranger's link in the user's folder (put there for the stranger by root)",
         Top::Own,
         QStringLiteral("weg"),
         kStranger,
         false},
        {"the user's link in a folder open to all", Top::Open, QStringLiteral("weg"), 0, false},
        {"the user's link in a sticky folder of the user's", Top::Sticky, QStringLiteral("weg"), 0, true},
        {"the user's link below a sticky folder, in a folder of the user's",
         Top::Sticky,
         QStringLiteral("team/weg"),
         0,
         true},
        {"a stranger's link in a sticky folder of the user's", Top::Sticky, QStringLiteral("weg"), kStranger, false},
        {"the user's link in a sticky folder of a stranger's", Top::StrangersSticky, QStringLiteral("weg"), 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const QString top = root.file(QStringLiteral("ordner%1").arg(++n));
        const QString outside = root.file(QStringLiteral("privat"));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/team")));
        ASSERT_EQ(::chmod(bytes(top).constData(), 0755), 0);
        if (c.top == Top::Shared) {
            ASSERT_EQ(::chown(bytes(top).constData(), 0, kShared), 0);
            ASSERT_EQ(::chmod(bytes(top).constData(), 02775), 0);
        } else if (c.top == Top::Acl) {
            ASSERT_EQ(setfacl({QStringLiteral("-m"), QStringLiteral("u:nobody:rwx"), top}), QString());
        } else if (c.top == Top::OwnWithSharedBelow) {
            const QString team = top + QStringLiteral("/team");
            ASSERT_EQ(::chown(bytes(team).constData(), 0, kShared), 0);
            ASSERT_EQ(::chmod(bytes(team).constData(), 02775), 0);
        } else if (c.top == Top::Open) {
            ASSERT_EQ(::chmod(bytes(top).constData(), 0777), 0);
        } else if (c.top == Top::Sticky || c.top == Top::StrangersSticky) {
            if (c.top == Top::StrangersSticky) {
                ASSERT_EQ(::chown(bytes(top).constData(), kStranger, kShared), 0);
            }
            ASSERT_EQ(::chmod(bytes(top).constData(), 01777), 0);
        }
        const QString link = top + QLatin1Char('/') + c.link;
        ASSERT_EQ(::symlink(bytes(outside).constData(), bytes(link).constData()), 0);
        ASSERT_EQ(::lchown(bytes(link).constData(), c.owner, c.owner), 0);

        LinkTrust trust;
        const QString file = link + QStringLiteral("/id_ed25519");
        EXPECT_EQ(trust.refusedLink(top, file), c.followed ? QString() : link);
        EXPECT_EQ(trust.refusedLink(top, link), c.followed ? QString() : link);
        // Asked again after a file of another folder, and with the paths written another way: the same answer.
        EXPECT_EQ(trust.refusedLink(top, top + QStringLiteral("/nichts.txt")), QString());
        EXPECT_EQ(trust.refusedLink(top + QLatin1Char('/'),
                                    top + QStringLiteral("//team/../") + c.link + QStringLiteral("/./id_ed25519")),
                  c.followed ? QString() : link);
        // The link in place of a file that is written.
        LinkTrust::Way holder;
        LinkTrust::open(holder, top, QFileInfo(link).absolutePath(), -1);
        ASSERT_TRUE(holder.isOpen()) << holder.error.toStdString();
        EXPECT_EQ(holder.refusesLink(QFileInfo(link).fileName()), !c.followed);

        LinkTrust::Way way;
        LinkTrust::open(way, top, link, 0777);
        EXPECT_EQ(way.refused, c.followed ? QString() : link);
        EXPECT_EQ(way.isOpen(), c.followed);
        if (way.isOpen()) {
            // What goes through the way lands where the link leads.
            QFile out(way.entry(QStringLiteral("neu.txt")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            out.close();
            EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/neu.txt")));
        }
        // Nothing was made outside by a refused way.
        if (!c.followed) {
            EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        }
    }
}

// In a folder others may change, the way is the folder as it was opened: a link put in place of it afterwards
// leads nowhere the way writes, and a folder that is a link by then is not opened at all. Missing folders are
// made on the way, one at a time from the configured folder.
TEST(LinkTrust, AWayOthersMayChangeWritesOnlyWhereItOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to a shared group";
    TempDir root;
    const QString top = root.file(QStringLiteral("team"));
    const QString outside = root.file(QStringLiteral("privat"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_EQ(::chown(bytes(top).constData(), 0, kShared), 0);
    ASSERT_EQ(::chmod(bytes(top).constData(), 02775), 0);

    LinkTrust::Way made;
    LinkTrust::open(made, top, top + QStringLiteral("/neu/tief"), 0755);
    ASSERT_TRUE(made.isOpen()) << made.error.toStdString();
    EXPECT_FALSE(made.onlyUser);
    EXPECT_TRUE(QFileInfo(top + QStringLiteral("/neu/tief")).isDir());

    LinkTrust::Way way;
    LinkTrust::open(way, top, top + QStringLiteral("/sub"), -1);
    ASSERT_TRUE(way.isOpen()) << way.error.toStdString();
    EXPECT_FALSE(way.onlyUser);
    // The stranger moves the folder aside and puts a link to the private folder in its place.
    ASSERT_EQ(
        ::rename(bytes(top + QStringLiteral("/sub")).constData(), bytes(top + QStringLiteral("/alt")).constData()), 0);
    ASSERT_EQ(::symlink(bytes(outside).constData(), bytes(top + QStringLiteral("/sub")).constData()), 0);
    ASSERT_EQ(::lchown(bytes(top + QStringLiteral("/sub")).constData(), kStranger, kStranger), 0);
    QFile out(way.entry(QStringLiteral("rc")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    out.close();
    EXPECT_TRUE(QFile::exists(top + QStringLiteral("/alt/rc")));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/rc")));

    LinkTrust::Way again;
    LinkTrust::open(again, top, top + QStringLiteral("/sub"), 0755);
    EXPECT_FALSE(again.isOpen());
    EXPECT_EQ(again.refused, top + QStringLiteral("/sub"));
}

// Another user swaps a folder on the way for a link to a private folder in the moment between the way's look at
// it and its open: the open does not follow the link, the way names it, and nothing is made behind it.
TEST(LinkTrust, AFolderSwappedForALinkBetweenLookAndOpenIsNotFollowed)
{
    TempDir root;
    const QString top = root.file(QStringLiteral("team"));
    const QString sub = top + QStringLiteral("/sub");
    const QString outside = root.file(QStringLiteral("privat"));
    ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_TRUE(QDir().mkpath(outside));
    int swaps = 0;
    LinkTrust::betweenLookAndOpen = [&](const QString& folder) {
        if (folder != sub || swaps++ > 0)
            return;
        ASSERT_EQ(::rename(bytes(sub).constData(), bytes(top + QStringLiteral("/alt")).constData()), 0);
        ASSERT_EQ(::symlink(bytes(outside).constData(), bytes(sub).constData()), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(bytes(sub).constData(), kStranger, kStranger), 0);
        }
    };
    const struct Unhook
    {
        ~Unhook() { LinkTrust::betweenLookAndOpen = nullptr; }
    } unhook;

    LinkTrust::Way way;
    LinkTrust::open(way, top, sub + QStringLiteral("/tief"), 0755);
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(way.isOpen());
    EXPECT_EQ(way.refused, sub) << way.error.toStdString();
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The way to the configured folder itself is judged as the way below it: from the root down, a link is followed
// only where nobody but the user could have placed it, and the folder held at its end is the one the run
// writes, whatever its name shows later. A folder above it that others may change is named.
TEST(LinkTrust, TheWayToTheConfiguredFolderFollowsOnlyTheUsersLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder and a link to others";
    enum class Place { Own, Team };
    struct Case
    {
        const char* what;
        Place place;          // of the folder holding the link
        QString link;         // below the place, on the way to the configured folder "daten"
        uid_t owner;          // of the link
        QString refused;      // below the place; "" when the way leads to the folder
        bool othersMayChange; // above the folder reached
    };
    const Case cases[] = {
        {"no link, in the user's folder", Place::Own, {}, 0, {}, false},
        {"no link, in a team folder", Place::Team, {}, 0, {}, true},
        {"the configured folder a stranger's link in a team folder",
         Place::Team,
         QStringLiteral("daten"),
         kStranger,
         QStringLiteral("daten"),
         false},
        {"the configured folder the user's link in a team folder, which others may replace",
         Place::Team,
         QStringLiteral("daten"),
         0,
         QStringLiteral("daten"),
         false},
        {"the folder above a stranger's link in a team folder",
         Place::Team,
         QStringLiteral("proj"),
         kStranger,
         QStringLiteral("proj"),
         false},
        {"the configured folder the user's link in the user's folder",
         Place::Own,
         QStringLiteral("daten"),
         0,
         {},
         false},
        {"the folder above the user's link in the user's folder", Place::Own, QStringLiteral("proj"), 0, {}, false},
        {"the configured folder a stranger's link in the user's folder",
         Place::Own,
         QStringLiteral("daten"),
         kStranger,
         QStringLiteral("daten"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        ASSERT_EQ(::chmod(bytes(root.path()).constData(), 0755), 0);
        const QString place = root.file(QStringLiteral("ort"));
        // The folder a link leads to: the user's own, with the configured folder in it.
        const QString elsewhere = root.file(QStringLiteral("woanders"));
        ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/daten")));
        ASSERT_TRUE(QDir().mkpath(place + QStringLiteral("/proj/daten")));
        for (const QString& folder : {place, QString(place + QStringLiteral("/proj"))}) {
            if (c.place == Place::Team) {
                ASSERT_EQ(::chown(bytes(folder).constData(), 0, kShared), 0);
                ASSERT_EQ(::chmod(bytes(folder).constData(), 02775), 0);
            }
        }
        const QString top = place + QStringLiteral("/proj/daten");
        if (!c.link.isEmpty()) {
            const QString link = c.link == QLatin1String("daten") ? top : place + QStringLiteral("/proj");
            const QString target = c.link == QLatin1String("daten") ? elsewhere + QStringLiteral("/daten") : elsewhere;
            ASSERT_TRUE(QDir(link).removeRecursively());
            ASSERT_EQ(::symlink(bytes(target).constData(), bytes(link).constData()), 0);
            ASSERT_EQ(::lchown(bytes(link).constData(), c.owner, c.owner), 0);
        }
        const QString refused = c.refused.isEmpty()                   ? QString()
                                : c.refused == QLatin1String("daten") ? top
                                                                      : place + QStringLiteral("/proj");

        LinkTrust trust;
        const LinkTrust::Held& held = trust.hold(top);
        EXPECT_EQ(held.refused, refused);
        EXPECT_EQ(held.handle >= 0, refused.isEmpty()) << held.error.toStdString();
        EXPECT_EQ(!held.othersMayChange.isEmpty(), c.othersMayChange) << held.othersMayChange.toStdString();
        LinkTrust::Way way;
        LinkTrust::open(way, top, top + QStringLiteral("/neu"), 0755, held.handle);
        EXPECT_EQ(way.isOpen(), refused.isEmpty()) << way.error.toStdString();
        // Without the held folder the way is walked from the root alike.
        LinkTrust::Way walked;
        LinkTrust::open(walked, top, top, -1);
        EXPECT_EQ(walked.refused, refused);
        if (!refused.isEmpty()) {
            EXPECT_EQ(QDir(elsewhere + QStringLiteral("/daten")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      QStringList());
            continue;
        }
        // Swapped for a link after the run took hold of it: what goes through the way lands in the held folder,
        // and the folder's name no longer counts as the folder.
        const QString reached = QFileInfo(top).canonicalFilePath();
        ASSERT_TRUE(QDir().rename(reached, reached + QStringLiteral(".alt")));
        ASSERT_TRUE(QDir().mkpath(root.file(QStringLiteral("fremd"))));
        ASSERT_EQ(::symlink(bytes(root.file(QStringLiteral("fremd"))).constData(), bytes(reached).constData()), 0);
        LinkTrust::Way later;
        LinkTrust::open(later, top, top, -1, held.handle);
        ASSERT_TRUE(later.isOpen()) << later.error.toStdString();
        QFile out(later.entry(QStringLiteral("rc")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        out.close();
        EXPECT_TRUE(QFile::exists(reached + QStringLiteral(".alt/rc")));
        EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("fremd/rc"))));
        EXPECT_EQ(trust.refusedLink(top, top + QStringLiteral("/rc")), QDir::cleanPath(top));
    }
}
