// The real program without a display, on three computers whose deletions travel both ways. After the exchange
// folder went back to an older copy, or once A's folder is on another disk, only the files whose two versions
// cannot be ordered wait for the user, named at every run; every other file is settled by the first run, and
// what is edited or deleted afterwards travels once, on every road.
#include "ConfigViews.h"

#include "ExchangeRoads.h"
#include "support/IndexText.h"
#include "support/PrivateMounts.h"

#include <QRegularExpression>

namespace {

const QString kAnswers = QStringLiteral("?=ABaaaABABbC");
const QString kFlags = QStringLiteral("Flags=scanadd ") + kAnswers + QStringLiteral("\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QDateTime kMonday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
const QDateTime kFriday(QDate(2024, 3, 8), QTime(17, 0), Qt::UTC);

struct LoggedRun
{
    ProgramRun run;
    QString log; // what this run added to the computer's log
};

LoggedRun runLogged(const Computer& computer)
{
    const qsizetype before = computer.log().size();
    LoggedRun logged{runSync(computer, kSyncAndExit), {}};
    logged.log = computer.log().mid(before);
    return logged;
}

std::string shownRun(const LoggedRun& logged)
{
    const QString text = QStringLiteral("status ") + QString::number(logged.run.status) + QStringLiteral("\nstderr: ") +
                         logged.run.err + QStringLiteral("\nlog of the run:\n") + logged.log;
    return text.toStdString();
}

// The files a run named as left without an action.
QStringList leftWithoutAction(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("([^/\\r\\n]+\\.txt): [^\\r\\n]* - keine Aktion"));
    QStringList names;
    for (auto match = line.globalMatch(log); match.hasNext();)
        names << match.next().captured(1);
    names.removeDuplicates();
    names.sort();
    return names;
}

// A folder's files copied as `cp` copies them: with their dates (-a) or with the time of the copy.
bool copyFolder(const QString& from, const QString& to, bool withDates)
{
    QDir().mkpath(to);
    return QProcess::execute(QStringLiteral("cp"),
                             {withDates ? QStringLiteral("-a") : QStringLiteral("-r"),
                              from + QStringLiteral("/."),
                              to + QStringLiteral("/")}) == 0;
}

bool emptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath())))
            return false;
    }
    return true;
}

// The answer code of the computer's configuration replaced, its states kept.
void answerWith(const Computer& computer, const QString& answers)
{
    QFile file(computer.config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = TextFile::decode(file.readAll());
    file.close();
    ASSERT_TRUE(text.contains(kAnswers));
    text.replace(kAnswers, answers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(TextFile::encode(text));
}

const char* roadName(Road road)
{
    switch (road) {
    case Road::Path:
        return "path";
    case Road::Ftp:
        return "FTP";
    case Road::WebDav:
        return "WebDAV";
    case Road::Nginx:
        return "nginx";
    case Road::Rclone:
        return "rclone";
    }
    return "?";
}

// Every version of a file the computer holds: the file and the copies kept beside it under its dated name.
QByteArrayList versionsOf(const Computer& computer, const QString& name)
{
    QByteArrayList versions;
    const QStringList names = QDir(computer.docs).entryList({name + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& each : names)
        versions << computer.read(each);
    return versions;
}

// The exchange folder's index as a release that knew no lists of the versions a record's data was made on saved
// it: the lists taken out, and the sum with them.
bool stripLineage(const QString& disk)
{
    QFile file(disk + QStringLiteral("index.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    const qsizetype size = text.size();
    text.remove(QRegularExpression(QStringLiteral("\\|DataBefore[A-Za-z]*=[^|\\r\\n]*")));
    if (text.size() == size || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(withoutSum(text.toLatin1())) > 0;
}

// A, B and C hold e1.txt and the given files from B; A edits e1.txt after a copy of the exchange folder was made,
// and the folder is brought back from the copy. B and C run the given program.
struct SteppedBack
{
    TempDir root;
    Exchange exchange;
    std::optional<Computer> a, b, c;
    QString others = QStringLiteral(SYNC_PROGRAM);

    LoggedRun run(const Computer& computer) const
    {
        const qsizetype before = computer.log().size();
        LoggedRun logged{runSync(computer, kSyncAndExit, &computer == &*a ? QStringLiteral(SYNC_PROGRAM) : others), {}};
        logged.log = computer.log().mid(before);
        return logged;
    }

    void start(Road road, const QStringList& names)
    {
        const QString why = exchange.start(road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        a.emplace(root, QStringLiteral("a"), exchange.location, kFlags);
        b.emplace(root, QStringLiteral("b"), exchange.location, kFlags);
        c.emplace(root, QStringLiteral("c"), exchange.location, kFlags);
        for (const QString& name : names + QStringList{QStringLiteral("e1.txt")})
            b->write(name, "v1", kMonday);
        for (const Computer* each : {&*b, &*a, &*c}) {
            const LoggedRun logged = run(*each);
            ASSERT_EQ(logged.run.status, 0) << shownRun(logged);
        }
        const QString copy = root.file(QStringLiteral("kopie"));
        ASSERT_TRUE(copyFolder(exchange.disk, copy, true));
        a->write(QStringLiteral("e1.txt"), "von A", kFriday);
        for (const Computer* each : {&*a, &*b, &*c}) {
            const LoggedRun logged = run(*each);
            ASSERT_EQ(logged.run.status, 0) << shownRun(logged);
        }
        ASSERT_TRUE(emptyFolder(exchange.disk));
        ASSERT_TRUE(copyFolder(copy, exchange.disk, true));
    }
};

} // namespace

// B makes three files; A edits plan.txt after a copy of the exchange folder was made, and the folder is
// brought back from that copy. Each computer holds A's plan, the folder the copy's: no date orders them, so
// the first run of each names plan.txt and leaves it. Then C deletes u101.txt and B edits u100.txt: each
// travels once, in two rounds no run names any other file and none says the index is not the one it saw,
// until A's user sends A's plan up and every run ends well.
TEST(DoubtPerFile, AfterAStepBackOnlyTheFileThatCannotBeOrderedWaits)
{
    for (const Road road : {Road::Path, Road::Ftp, Road::WebDav}) {
        SCOPED_TRACE(roadName(road));
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        b.write(QStringLiteral("plan.txt"), "Plan vom Montag", kMonday);
        b.write(QStringLiteral("u100.txt"), "u100", kMonday);
        b.write(QStringLiteral("u101.txt"), "u101", kMonday);
        for (const Computer* each : {&b, &a, &c}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        const QString copy = root.file(QStringLiteral("kopie"));
        ASSERT_TRUE(copyFolder(exchange.disk, copy, true));
        a.write(QStringLiteral("plan.txt"), "Plan von A, Freitag", kFriday);
        for (const Computer* each : {&a, &b, &c}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        ASSERT_EQ(c.read(QStringLiteral("plan.txt")), QByteArray("Plan von A, Freitag"));

        // The exchange folder is brought back from the copy.
        ASSERT_TRUE(emptyFolder(exchange.disk));
        ASSERT_TRUE(copyFolder(copy, exchange.disk, true));
        for (const Computer* each : {&a, &b, &c}) {
            const LoggedRun run = runLogged(*each);
            EXPECT_EQ(run.run.status, 1) << shownRun(run);
            EXPECT_EQ(leftWithoutAction(run.log), QStringList{QStringLiteral("plan.txt")}) << shownRun(run);
            EXPECT_EQ(each->read(QStringLiteral("plan.txt")), QByteArray("Plan von A, Freitag"));
        }

        ASSERT_TRUE(QFile::remove(c.docs + QStringLiteral("/u101.txt")));
        b.write(QStringLiteral("u100.txt"), "u100 von B");
        for (int round = 0; round < 2; ++round) {
            for (const Computer* each : {&c, &b, &a}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 1) << shownRun(run);
                EXPECT_EQ(leftWithoutAction(run.log), QStringList{QStringLiteral("plan.txt")}) << shownRun(run);
                EXPECT_FALSE(run.log.contains(QStringLiteral("ist nicht der Stand"))) << shownRun(run);
            }
        }
        EXPECT_FALSE(QFileInfo::exists(exchange.disk + QStringLiteral("u101.txt")));
        for (const Computer* each : {&a, &b, &c}) {
            EXPECT_FALSE(QFileInfo::exists(each->docs + QStringLiteral("/u101.txt"))) << each->docs.toStdString();
            EXPECT_EQ(each->read(QStringLiteral("u100.txt")), QByteArray("u100 von B")) << each->docs.toStdString();
            EXPECT_EQ(each->read(QStringLiteral("plan.txt")), QByteArray("Plan von A, Freitag"));
        }

        // A's user sends A's plan up without a window; the others hold the same plan and are in step.
        answerWith(a, QStringLiteral("?=ABAaaABABbC"));
        for (const Computer* each : {&a, &b, &c, &a}) {
            const LoggedRun run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
            EXPECT_EQ(each->read(QStringLiteral("plan.txt")), QByteArray("Plan von A, Freitag"));
        }
    }
}

// A's folder is copied to another disk, which is mounted in its place; on the disk zwei.txt is another
// version. The run says once that another disk is on the folder, names zwei.txt and no other file (on a path
// also where the copy dropped every date: the bytes are compared), and deletes nothing. Then A edits
// eins.txt, B deletes vier.txt and C edits drei.txt: each travels once, A's runs name zwei.txt alone and B's
// and C's end well, until A's user deletes the disk's copy of zwei.txt and A fetches B's.
TEST(DoubtPerFile, OnAnotherDiskOnlyTheFilesThatDifferWait)
{
    struct Case
    {
        Road road;
        bool datesKept; // the copy to the disk kept the files' dates
    };
    for (const Case& road : {Case{Road::Path, false}, Case{Road::Ftp, true}, Case{Road::WebDav, true}}) {
        SCOPED_TRACE(roadName(road.road));
        TempDir root;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        Exchange exchange;
        const QString why = exchange.start(road.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        const QStringList names{QStringLiteral("eins.txt"),
                                QStringLiteral("zwei.txt"),
                                QStringLiteral("drei.txt"),
                                QStringLiteral("vier.txt")};
        for (const QString& name : names)
            b.write(name, name.toUtf8(), kMonday);
        for (const Computer* each : {&b, &c, &a}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }

        const QString disk = a.folder + QStringLiteral("platte");
        ASSERT_TRUE(copyFolder(a.docs, disk, road.datesKept));
        writeFileAt(disk + QStringLiteral("/zwei.txt"), "zwei auf der Platte", kFriday);
        ASSERT_TRUE(mounts.bind(disk, a.docs)) << mounts.reason().toStdString();
        LoggedRun run = runLogged(a);
        EXPECT_EQ(run.run.status, 1) << shownRun(run);
        EXPECT_EQ(leftWithoutAction(run.log), QStringList{QStringLiteral("zwei.txt")}) << shownRun(run);
        EXPECT_EQ(run.run.err.count(QStringLiteral("ein anderer Datenträger")), 1) << shownRun(run);
        EXPECT_FALSE(run.log.contains(QStringLiteral("Datei im Sync-Folder löschen")) ||
                     run.log.contains(QStringLiteral("Datei lokal löschen")))
            << shownRun(run);
        EXPECT_EQ(a.read(QStringLiteral("zwei.txt")), QByteArray("zwei auf der Platte"));

        a.write(QStringLiteral("eins.txt"), "eins von A");
        ASSERT_TRUE(QFile::remove(b.docs + QStringLiteral("/vier.txt")));
        c.write(QStringLiteral("drei.txt"), "drei von C");
        for (int round = 0; round < 2; ++round) {
            for (const Computer* each : {&b, &c, &a}) {
                run = runLogged(*each);
                if (each == &a) {
                    EXPECT_EQ(run.run.status, 1) << shownRun(run);
                    EXPECT_EQ(leftWithoutAction(run.log), QStringList{QStringLiteral("zwei.txt")}) << shownRun(run);
                    EXPECT_FALSE(run.log.contains(QStringLiteral("ein anderer Datenträger"))) << shownRun(run);
                } else {
                    EXPECT_EQ(run.run.status, 0) << shownRun(run);
                }
            }
        }
        for (const Computer* each : {&a, &b, &c}) {
            EXPECT_EQ(each->read(QStringLiteral("eins.txt")), QByteArray("eins von A")) << each->docs.toStdString();
            EXPECT_EQ(each->read(QStringLiteral("drei.txt")), QByteArray("drei von C")) << each->docs.toStdString();
            EXPECT_FALSE(QFileInfo::exists(each->docs + QStringLiteral("/vier.txt"))) << each->docs.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(exchange.disk + QStringLiteral("vier.txt")));
        EXPECT_EQ(b.read(QStringLiteral("zwei.txt")), QByteArray("zwei.txt"));

        // A's user keeps B's version: the disk's copy goes, and A fetches B's.
        ASSERT_TRUE(QFile::remove(a.docs + QStringLiteral("/zwei.txt")));
        for (const Computer* each : {&a, &b, &c, &a}) {
            run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
        }
        EXPECT_EQ(a.read(QStringLiteral("zwei.txt")), QByteArray("zwei.txt"));
    }
}

// A makes neu.txt after a copy of the exchange folder was made, and its run sends it up; then the folder is
// brought back from the copy, so the index lacks neu.txt. A's next run sends it up again, which fails once:
// a folder of its name stands in the exchange folder, or the index cannot be replaced (immutable). Each run
// that cannot send it names it and ends with 1, and A keeps neu.txt whatever the runs in between: it is the
// only copy there. C fetched it before the folder was brought back, and keeps it through the same runs. Once the
// obstacle is gone, it goes up and B fetches it.
TEST(DoubtPerFile, AFileThatNeverReachedTheExchangeFolderIsKeptUntilItGoesUp)
{
    enum class Obstacle { FolderOfItsName, IndexImmutable };
    struct Case
    {
        Road road;
        Obstacle obstacle;
    };
    for (const Case& setup : {Case{Road::Path, Obstacle::FolderOfItsName},
                              Case{Road::Ftp, Obstacle::FolderOfItsName},
                              Case{Road::Path, Obstacle::IndexImmutable},
                              Case{Road::Ftp, Obstacle::IndexImmutable}}) {
        SCOPED_TRACE(std::string(roadName(setup.road)) + (setup.obstacle == Obstacle::FolderOfItsName
                                                              ? ", a folder of its name"
                                                              : ", the index immutable"));
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(setup.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        a.write(QStringLiteral("alt.txt"), "alt", kMonday);
        for (const Computer* each : {&a, &b, &c}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        const QString copy = root.file(QStringLiteral("kopie"));
        ASSERT_TRUE(copyFolder(exchange.disk, copy, true));
        a.write(QStringLiteral("neu.txt"), "nur auf A", kFriday);
        LoggedRun run = runLogged(a);
        ASSERT_EQ(run.run.status, 0) << shownRun(run);
        ASSERT_TRUE(QFileInfo::exists(exchange.disk + QStringLiteral("neu.txt")));
        run = runLogged(c);
        ASSERT_EQ(run.run.status, 0) << shownRun(run);
        ASSERT_EQ(c.read(QStringLiteral("neu.txt")), QByteArray("nur auf A"));

        ASSERT_TRUE(emptyFolder(exchange.disk));
        ASSERT_TRUE(copyFolder(copy, exchange.disk, true));
        std::optional<Immutable> immutable;
        if (setup.obstacle == Obstacle::FolderOfItsName) {
            ASSERT_TRUE(QDir().mkdir(exchange.disk + QStringLiteral("neu.txt")));
        } else {
            immutable.emplace(exchange.disk + QStringLiteral("index.dat"));
            if (!immutable->ok)
                GTEST_SKIP() << "chattr +i does not work on this file system";
        }
        for (int failed = 0; failed < 2; ++failed) {
            run = runLogged(a);
            EXPECT_EQ(run.run.status, 1) << shownRun(run);
            EXPECT_EQ(a.read(QStringLiteral("neu.txt")), QByteArray("nur auf A")) << shownRun(run);
            run = runLogged(c);
            EXPECT_EQ(c.read(QStringLiteral("neu.txt")), QByteArray("nur auf A")) << shownRun(run);
            // Nothing the run did not do counts as done: neither the file nor the index moved on.
            if (setup.obstacle == Obstacle::IndexImmutable)
                break;
        }
        immutable.reset();
        QDir().rmdir(exchange.disk + QStringLiteral("neu.txt"));
        // The obstacle is gone: neu.txt goes up, and then travels.
        for (const Computer* each : {&a, &b, &c, &a}) {
            run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
        }
        for (const Computer* each : {&a, &b, &c})
            EXPECT_EQ(each->read(QStringLiteral("neu.txt")), QByteArray("nur auf A"));
        EXPECT_EQ(b.read(QStringLiteral("alt.txt")), QByteArray("alt"));
    }
}

// A edits e1-e3 after a copy of the exchange folder was made; the folder is brought back from the copy, and A is
// off while B edits u1, u2, ... one per round, 12 or 3 of them, each round run on B and C. A's first run fetches
// B's edits unasked, however many saves passed (A never changed those files since its state), and names e1-e3
// alone, which A changed on what it saw. The headless answer for them, a capital "A" at letter 3 of the answer
// code (the question's first answer, "up"), sends A's edits up; then every computer holds B's and A's edits.
TEST(DoubtPerFile, AComputerOffWhileOthersSavedTakesTheirEditsAfterAStepBack)
{
    for (const Road road : {Road::Path, Road::Ftp, Road::WebDav, Road::Nginx, Road::Rclone}) {
        for (const int saves : {12, 3}) {
            SCOPED_TRACE(std::string(roadName(road)) + ", " + std::to_string(saves) + " saves");
            TempDir root;
            Exchange exchange;
            const QString why = exchange.start(road, root);
            ASSERT_TRUE(why.isEmpty()) << why.toStdString();
            const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
            const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
            const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
            const auto name = [](char kind, int i) {
                return QStringLiteral("%1%2.txt").arg(QChar::fromLatin1(kind)).arg(i);
            };
            for (int i = 1; i <= saves; ++i)
                b.write(name('u', i), "v1", kMonday);
            for (int i = 1; i <= 3; ++i)
                b.write(name('e', i), "v1", kMonday);
            for (const Computer* each : {&b, &a, &c}) {
                const LoggedRun run = runLogged(*each);
                ASSERT_EQ(run.run.status, 0) << shownRun(run);
            }
            const QString copy = root.file(QStringLiteral("kopie"));
            ASSERT_TRUE(copyFolder(exchange.disk, copy, true));
            for (int i = 1; i <= 3; ++i)
                a.write(name('e', i), "von A", kFriday);
            for (const Computer* each : {&a, &b, &c}) {
                const LoggedRun run = runLogged(*each);
                ASSERT_EQ(run.run.status, 0) << shownRun(run);
            }
            ASSERT_EQ(c.read(name('e', 1)), QByteArray("von A"));

            // The folder goes back to the copy; A is off while B edits and B and C run.
            ASSERT_TRUE(emptyFolder(exchange.disk));
            ASSERT_TRUE(copyFolder(copy, exchange.disk, true));
            for (int i = 1; i <= saves; ++i) {
                b.write(name('u', i), "von B");
                for (const Computer* each : {&b, &c}) {
                    const LoggedRun run = runLogged(*each);
                    EXPECT_EQ(run.run.status, 1) << shownRun(run);
                    EXPECT_EQ(
                        leftWithoutAction(run.log),
                        (QStringList{QStringLiteral("e1.txt"), QStringLiteral("e2.txt"), QStringLiteral("e3.txt")}))
                        << shownRun(run);
                }
            }
            EXPECT_EQ(c.read(name('u', saves)), QByteArray("von B"));

            const LoggedRun first = runLogged(a);
            EXPECT_EQ(first.run.status, 1) << shownRun(first);
            EXPECT_EQ(leftWithoutAction(first.log),
                      (QStringList{QStringLiteral("e1.txt"), QStringLiteral("e2.txt"), QStringLiteral("e3.txt")}))
                << shownRun(first);
            for (int i = 1; i <= saves; ++i)
                EXPECT_EQ(a.read(name('u', i)), QByteArray("von B")) << name('u', i).toStdString();

            // A's user sends A's edits up without a window.
            answerWith(a, QStringLiteral("?=ABAaaABABbC"));
            for (const Computer* each : {&a, &b, &c, &a}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_TRUE(leftWithoutAction(run.log).isEmpty()) << shownRun(run);
            }
            for (const Computer* each : {&a, &b, &c}) {
                for (int i = 1; i <= saves; ++i)
                    EXPECT_EQ(each->read(name('u', i)), QByteArray("von B")) << each->docs.toStdString();
                for (int i = 1; i <= 3; ++i)
                    EXPECT_EQ(each->read(name('e', i)), QByteArray("von A")) << each->docs.toStdString();
            }
        }
    }
}

// A edits m4-m6 after a copy of the exchange folder was made, B edits m4 once more, and the folder is brought back
// from the copy: B's run leaves m4-m6 waiting. B goes back to the previous release (built from 73001d6, where
// VUSK_SYNC_73001D6 names it; CI builds none), which knows no note of waiting files: it judges the exchange folder
// by what B saw before the step back and keeps B's copies, run after run. Back on this release, the three still
// wait, B's own edit among them.
TEST(DoubtPerFile, WhatWaitsStaysWaitingForThePreviousRelease)
{
    const QString release = qEnvironmentVariable("VUSK_SYNC_73001D6");
    if (!QFileInfo(release).isExecutable())
        GTEST_SKIP() << "VUSK_SYNC_73001D6 names no sync built from commit 73001d6";
    const QStringList waiting{QStringLiteral("m4.txt"), QStringLiteral("m5.txt"), QStringLiteral("m6.txt")};
    for (const Road road : {Road::Path, Road::Ftp, Road::WebDav}) {
        SCOPED_TRACE(roadName(road));
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        for (int i = 1; i <= 6; ++i)
            b.write(QStringLiteral("m%1.txt").arg(i), "v1", kMonday);
        for (const Computer* each : {&b, &a}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        const QString copy = root.file(QStringLiteral("kopie"));
        ASSERT_TRUE(copyFolder(exchange.disk, copy, true));
        for (const QString& name : waiting)
            a.write(name, "von A", kFriday);
        LoggedRun run = runLogged(a);
        ASSERT_EQ(run.run.status, 0) << shownRun(run);
        run = runLogged(b);
        ASSERT_EQ(run.run.status, 0) << shownRun(run);
        b.write(QStringLiteral("m4.txt"), "von B");
        run = runLogged(b);
        ASSERT_EQ(run.run.status, 0) << shownRun(run);

        ASSERT_TRUE(emptyFolder(exchange.disk));
        ASSERT_TRUE(copyFolder(copy, exchange.disk, true));
        run = runLogged(b);
        EXPECT_EQ(run.run.status, 1) << shownRun(run);
        EXPECT_EQ(leftWithoutAction(run.log), waiting) << shownRun(run);

        const auto bHoldsItsCopies = [&b](const LoggedRun& run) {
            EXPECT_EQ(b.read(QStringLiteral("m4.txt")), QByteArray("von B")) << shownRun(run);
            EXPECT_EQ(b.read(QStringLiteral("m5.txt")), QByteArray("von A")) << shownRun(run);
            EXPECT_EQ(b.read(QStringLiteral("m6.txt")), QByteArray("von A")) << shownRun(run);
            EXPECT_EQ(b.read(QStringLiteral("m1.txt")), QByteArray("v1")) << shownRun(run);
        };
        for (int round = 0; round < 2; ++round) {
            const qsizetype before = b.log().size();
            LoggedRun previous{runSync(b, kSyncAndExit, release), {}};
            previous.log = b.log().mid(before);
            EXPECT_EQ(previous.run.status, 1) << shownRun(previous);
            bHoldsItsCopies(previous);
        }
        run = runLogged(b);
        EXPECT_EQ(run.run.status, 1) << shownRun(run);
        EXPECT_EQ(leftWithoutAction(run.log), waiting) << shownRun(run);
        bHoldsItsCopies(run);
    }
}

// After a step back A is off while B edits u1-u4 and hot.txt in six saves, with records that name no version they
// were made on: saved by the previous release (built from e915901), or with the lists taken out by hand. A never
// changed those files: its first run says that the two versions cannot be ordered, not that A changed them, and
// replaces nothing. The headless answer the documentation gives (a capital "A" at letter 3) then sends A's copies
// up, and B's edits stay beside them under their dated names, named by the run, on every computer.
void bothVersionsStay(Road road, const QString& others, bool stripped)
{
    const QStringList edited{QStringLiteral("hot.txt"),
                             QStringLiteral("u1.txt"),
                             QStringLiteral("u2.txt"),
                             QStringLiteral("u3.txt"),
                             QStringLiteral("u4.txt")};
    SteppedBack world;
    world.others = others;
    world.start(road, edited);
    if (testing::Test::HasFatalFailure())
        return;
    const Computer& a = *world.a;
    const Computer& b = *world.b;
    const Computer& c = *world.c;
    const bool thisRelease = others == QStringLiteral(SYNC_PROGRAM);
    for (int save = 1; save <= 6; ++save) {
        const QDateTime when = kFriday.addDays(1).addSecs(60 * save);
        if (save <= 4)
            b.write(QStringLiteral("u%1.txt").arg(save), "von B", when);
        b.write(QStringLiteral("hot.txt"), "hot von B " + QByteArray::number(save), when);
        for (const Computer* each : {&b, &c}) {
            const LoggedRun run = world.run(*each);
            EXPECT_LE(run.run.status, 1) << shownRun(run);
        }
    }
    if (stripped) {
        ASSERT_TRUE(stripLineage(world.exchange.disk));
    }

    const LoggedRun first = world.run(a);
    EXPECT_EQ(first.run.status, 1) << shownRun(first);
    EXPECT_EQ(leftWithoutAction(first.log), QStringList{QStringLiteral("e1.txt")} + edited) << shownRun(first);
    for (const QString& name : edited) {
        EXPECT_FALSE(first.log.contains(name + QStringLiteral(": lokal+im Sync-Folder verändert"))) << shownRun(first);
        EXPECT_TRUE(first.log.contains(name + QStringLiteral(": hier nicht verändert, im Sync-Folder eine andere "
                                                             "Version (welche die neuere ist, lässt sich nicht "
                                                             "feststellen) - keine Aktion")))
            << shownRun(first);
        EXPECT_EQ(a.read(name), QByteArray("v1")) << name.toStdString();
    }

    answerWith(a, QStringLiteral("?=ABAaaABABbC"));
    const LoggedRun answered = world.run(a);
    EXPECT_EQ(answered.run.status, 0) << shownRun(answered);
    for (const QString& name : edited)
        EXPECT_TRUE(answered.log.contains(name +
                                          QStringLiteral(": welche Version die neuere ist, lässt sich nicht "
                                                         "feststellen - die Version aus dem Sync-Folder bleibt "
                                                         "als ") +
                                          a.docs + QLatin1Char('/') + name + QLatin1Char('_')))
            << shownRun(answered);
    for (const Computer* each : {&a, &b, &c, &a}) {
        const LoggedRun run = world.run(*each);
        if (thisRelease || each == &a) {
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
        }
    }
    for (const Computer* each : {&a, &b, &c}) {
        for (const QString& name : edited) {
            const QByteArray bs = name == QLatin1String("hot.txt") ? QByteArray("hot von B 6") : QByteArray("von B");
            EXPECT_EQ(versionsOf(*each, name), (QByteArrayList{"v1", bs}))
                << each->docs.toStdString() << " " << name.toStdString();
        }
    }
}

TEST(DoubtPerFile, VersionsWithoutAListOfWhatTheyWereMadeOnBothStay)
{
    for (const Road road : {Road::Path, Road::WebDav}) {
        SCOPED_TRACE(roadName(road));
        bothVersionsStay(road, QStringLiteral(SYNC_PROGRAM), true);
    }
}

TEST(DoubtPerFile, VersionsThePreviousReleaseSavedBothStay)
{
    const QString release = qEnvironmentVariable("VUSK_SYNC_E915901");
    if (!QFileInfo(release).isExecutable())
        GTEST_SKIP() << "VUSK_SYNC_E915901 names no sync built from commit e915901";
    for (const Road road : {Road::Path, Road::WebDav}) {
        SCOPED_TRACE(roadName(road));
        bothVersionsStay(road, release, false);
    }
}

// After a step back A is off while B saves hot.txt 17 or 40 times, more often than its record lists in full. A never
// changed it: its first run fetches B's last save unasked and names e1.txt alone, which A changed; then the
// headless answer sends A's e1.txt up and every computer holds B's last save.
TEST(DoubtPerFile, AComputerOffForManySavesOfAFileTakesTheLast)
{
    for (const Road road : {Road::Path, Road::WebDav}) {
        for (const int saves : {17, 40}) {
            SCOPED_TRACE(std::string(roadName(road)) + ", " + std::to_string(saves) + " saves");
            SteppedBack world;
            world.start(road, {QStringLiteral("hot.txt")});
            if (HasFatalFailure())
                return;
            const Computer& a = *world.a;
            const Computer& b = *world.b;
            const Computer& c = *world.c;
            const QByteArray last = "hot von B " + QByteArray::number(saves);
            for (int save = 1; save <= saves; ++save) {
                b.write(QStringLiteral("hot.txt"),
                        "hot von B " + QByteArray::number(save),
                        kFriday.addDays(1).addSecs(60 * save));
                const LoggedRun run = world.run(b);
                EXPECT_EQ(run.run.status, 1) << shownRun(run);
            }
            const LoggedRun first = world.run(a);
            EXPECT_EQ(first.run.status, 1) << shownRun(first);
            EXPECT_EQ(leftWithoutAction(first.log), QStringList{QStringLiteral("e1.txt")}) << shownRun(first);
            EXPECT_EQ(a.read(QStringLiteral("hot.txt")), last);

            answerWith(a, QStringLiteral("?=ABAaaABABbC"));
            for (const Computer* each : {&a, &b, &c, &a}) {
                const LoggedRun run = world.run(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
            }
            for (const Computer* each : {&a, &b, &c})
                EXPECT_EQ(versionsOf(*each, QStringLiteral("hot.txt")), QByteArrayList{last})
                    << each->docs.toStdString();
        }
    }
}
