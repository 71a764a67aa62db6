// What a configuration remembers on one computer besides its files' states: the disks mounted below its
// folder, where its states were made, and which locks in the exchange folder this installation took. On the first run
// without it (an older version wrote the file, or the user copied the configuration) or with it damaged, what is not
// remembered is never taken for deleted: three computers keep every file, and the one that lacks the memory fetches or
// names what it lacks.
#include "RunComputer.h"
#include "core/SyncFolderLock.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

const QDateTime kTaken(QDate(2015, 7, 1), QTime(12, 0), Qt::UTC);

QStringList deletions(const RunComputer& c)
{
    return c.recorder.events.filter(QStringLiteral("ListStartAction(delete"), Qt::CaseInsensitive);
}

void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    out.write(bytes);
}

// The exchange folder's files but a lock.
QStringList storedIn(const QString& exchange)
{
    QStringList files = filesBelow(exchange);
    files.removeAll(QStringLiteral("index.dat.lock"));
    return files;
}

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

} // namespace

TEST(RememberedStates, MissingOrDamagedTheyDeleteNothing)
{
    struct Case
    {
        const char* what;
        // The disk below A's folder (Fotos) is not mounted at the run that counts.
        bool diskAway;
        std::function<void(SyncDocument&)> forget;
        // A's folder lacks this file at that run (it may never have been on this computer).
        QString lacking;
        // A run of A that ended left its lock in the exchange folder; the note that the lock is this
        // installation's is missing (1) or damaged (2).
        int lockNote = 0;
    };
    const auto missingMounts = [](SyncDocument& doc) { doc.Mounts.clear(); };
    const auto damagedMounts = [](SyncDocument& doc) { doc.Mounts = QStringLiteral("\\|%%|\x01Fot\\os\\"); };
    const auto missingOrigin = [](SyncDocument& doc) { doc.StatesOf.clear(); };
    const auto damagedOrigin = [](SyncDocument& doc) { doc.StatesOf = QStringLiteral("\\|?|kaputt"); };
    const QList<Case> cases{
        {"the remembered disks are missing", true, missingMounts, {}},
        {"the remembered disks are damaged", true, damagedMounts, {}},
        {"both lines are missing and the disk is away",
         true,
         [&](SyncDocument& doc) {
             missingMounts(doc);
             missingOrigin(doc);
         },
         {}},
        {"the note of where the states were made is missing", false, missingOrigin, QStringLiteral("brief.txt")},
        {"the note of where the states were made is damaged", false, damagedOrigin, QStringLiteral("brief.txt")},
        {"the note of this installation's lock is missing", false, {}, {}, 1},
        {"the note of this installation's lock is damaged", false, {}, {}, 2},
    };
    const QStringList files{QStringLiteral("brief.txt"),
                            QStringLiteral("notiz.txt"),
                            QStringLiteral("Fotos/urlaub.jpg"),
                            QStringLiteral("Fotos/2015/berg.jpg")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        RunComputer a(root, QStringLiteral("a"), exchange);
        RunComputer b(root, QStringLiteral("b"), exchange);
        RunComputer third(root, QStringLiteral("c"), exchange);
        const QString fotos = a.path(QStringLiteral("Fotos"));
        const QString disk = root.file(QStringLiteral("platte"));
        a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
        a.write(QStringLiteral("notiz.txt"), "Milch");
        QDir().mkpath(fotos);
        QDir().mkpath(disk + QStringLiteral("/2015"));
        ASSERT_TRUE(mounts.bind(disk, fotos)) << mounts.reason().toStdString();
        a.write(QStringLiteral("Fotos/urlaub.jpg"), "Strand", kTaken);
        a.write(QStringLiteral("Fotos/2015/berg.jpg"), "Gipfel", kTaken);
        for (RunComputer* each : {&a, &b, &third}) {
            each->run(kDeleteBothWays);
            ASSERT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        }
        const QStringList stored = storedIn(exchange);

        if (c.forget)
            c.forget(a.settings());
        const QString lock = exchange + QStringLiteral("index.dat.lock");
        if (c.lockNote > 0) {
            const QString text =
                SyncFolderLock::Text(QDateTime::currentDateTime(), SyncFolderLock::ThisComputer(), 999999999);
            writeBytes(lock, text.toUtf8());
            if (c.lockNote == 2) {
                const QString notes = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                      QStringLiteral("/vusk/folder-locks/");
                const QStringList before = QDir(notes).entryList(QDir::Files);
                ASSERT_TRUE(SyncFolderLock::Note(text));
                for (const QString& name : QDir(notes).entryList(QDir::Files)) {
                    if (!before.contains(name))
                        writeBytes(notes + name, "\xff\x00kaputt");
                }
            }
        }
        if (c.diskAway) {
            ASSERT_EQ(::umount2(QFile::encodeName(fotos).constData(), MNT_DETACH), 0);
        }
        if (!c.lacking.isEmpty()) {
            ASSERT_TRUE(QFile::remove(a.path(c.lacking)));
        }
        a.run(kDeleteBothWays);
        EXPECT_TRUE(deletions(a).isEmpty()) << eventsOf(a);
        EXPECT_EQ(storedIn(exchange), stored) << eventsOf(a);
        if (c.diskAway) {
            EXPECT_TRUE(reportedFailure(a)) << eventsOf(a);
            EXPECT_FALSE(a.recorder.results.filter(fotos + QStringLiteral(": nicht erreichbar")).isEmpty())
                << eventsOf(a);
            EXPECT_TRUE(QDir(fotos).isEmpty()) << "nothing was fetched into the mount point";
        } else if (!c.lacking.isEmpty()) {
            EXPECT_EQ(a.read(c.lacking), QByteArray("Sehr geehrte Damen und Herren")) << eventsOf(a);
        } else if (c.lockNote == 1) {
            // Not known as this installation's: it waits until it is stale, and the run says it is locked.
            EXPECT_TRUE(reportedFailure(a) || !a.recorder.errors.isEmpty()) << eventsOf(a);
            EXPECT_TRUE(QFile::exists(lock));
        } else if (c.lockNote == 2) {
            EXPECT_EQ(a.recorder.warnings.filter(QStringLiteral("Sperre übernommen, ihr Lauf ist beendet")).size(), 1)
                << eventsOf(a);
            EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
        }
        for (RunComputer* each : {&b, &third}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(deletions(*each).isEmpty()) << eventsOf(*each);
            for (const QString& name : files)
                EXPECT_TRUE(each->exists(name)) << name.toStdString();
        }

        // With the disk back and the memory made anew (a lock the user removed), a deletion travels again.
        QFile::remove(lock);
        if (c.diskAway) {
            ASSERT_TRUE(mounts.bind(disk, fotos)) << mounts.reason().toStdString();
        }
        a.run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(a)) << eventsOf(a);
        ASSERT_TRUE(QFile::remove(a.path(QStringLiteral("Fotos/urlaub.jpg"))));
        for (RunComputer* each : {&a, &b, &third})
            each->run(kDeleteBothWays);
        for (RunComputer* each : {&a, &b, &third}) {
            EXPECT_FALSE(each->exists(QStringLiteral("Fotos/urlaub.jpg"))) << eventsOf(*each);
            EXPECT_TRUE(each->exists(QStringLiteral("Fotos/2015/berg.jpg")));
        }
    }
}
