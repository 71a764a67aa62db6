// The real program without a display, on three computers whose deletions travel both ways, where A's folder of
// documents, or a folder below it, is a disk. A disk that comes back to a folder whose copies the runs had
// in step meanwhile shows files the states were not made on: nothing is deleted anywhere for what it lacks,
// no older copy of it replaces a newer one, and what it lacks is fetched onto it. An empty place to mount a
// disk with none mounted is never filled, whatever states the configuration holds; a disk mounted now is one,
// even an empty stick, as the first steps of the README have it.
#include "ConfigViews.h"

#include "ExchangeRoads.h"
#include "support/PrivateMounts.h"

#include <QRegularExpression>

#include <sys/mount.h>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QDateTime kMonday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
const QDateTime kFriday(QDate(2024, 3, 8), QTime(17, 0), Qt::UTC);

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool decidesADeletion(const QString& log)
{
    return log.contains(QStringLiteral("Datei im Sync-Folder löschen")) ||
           log.contains(QStringLiteral("Datei lokal löschen"));
}

bool unmount(const QString& target)
{
    return ::umount2(QFile::encodeName(target).constData(), MNT_DETACH) == 0;
}

// B's configuration as A's user would copy it: as it is, its folder variable pointed at A's folder.
void copyConfiguration(const Computer& from, const Computer& to)
{
    QString text = TextFile::decode(bytesOf(from.config));
    text.replace(QStringLiteral("$Docs=") + from.docs, QStringLiteral("$Docs=") + to.docs);
    QFile out(to.config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
}

ProgramRun runWithTable(const Computer& computer, const QString& table)
{
    return runProgram(QStringLiteral(SYNC_PROGRAM),
                      QStringList{computer.config, QStringLiteral("-ini"), computer.ini} + kSyncAndExit,
                      computer.home,
                      {{QStringLiteral("VUSK_FSTAB"), table}});
}

} // namespace

// A's disk is not mounted when A runs: its empty mount point is filled with the exchange folder's files, and
// later runs fetch B's edit of zwei.txt and B's new fuenf.txt into it. Then the disk comes back with its
// Monday copy of zwei.txt and without fuenf.txt. A's run keeps both copies of zwei.txt and names it, fetches
// fuenf.txt onto the disk and deletes nothing; B and C keep B's edit and fuenf.txt. Once A's user deleted the
// disk's old copy, A fetches B's, and deletions travel again.
TEST(DiskOnFolder, ThatComesBackIsNeitherEditsNorDeletions)
{
    struct Case
    {
        const char* what;
        Road road;
        QString below; // the disk's folder below A's folder; "" for the folder itself
        bool copied;   // A's first run is that of B's configuration copied as it is
    };
    const QList<Case> cases{
        {"path, the disk on the folder", Road::Path, {}, false},
        {"path, the disk on docs/Fotos", Road::Path, QStringLiteral("Fotos"), false},
        {"path, a copied configuration", Road::Path, {}, true},
        {"FTP, the disk on the folder", Road::Ftp, {}, false},
        {"FTP, a copied configuration", Road::Ftp, {}, true},
        {"WebDAV, the disk on docs/Fotos", Road::WebDav, QStringLiteral("Fotos"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        Exchange exchange;
        const QString why = exchange.start(c.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer cc(root, QStringLiteral("c"), exchange.location, kFlags);
        const QString prefix = c.below.isEmpty() ? QString() : c.below + QLatin1Char('/');
        const QString eins = prefix + QStringLiteral("eins.txt");
        const QString zwei = prefix + QStringLiteral("zwei.txt");
        const QString fuenf = prefix + QStringLiteral("fuenf.txt");
        const QString mountPoint = c.below.isEmpty() ? a.docs : a.docs + QLatin1Char('/') + c.below;
        // The disk as it was when it was last in step, on Monday.
        const QString disk = a.folder + QStringLiteral("platte");
        writeFileAt(disk + QStringLiteral("/eins.txt"), "eins", kMonday);
        writeFileAt(disk + QStringLiteral("/zwei.txt"), "zwei vom Montag", kMonday);
        b.write(eins, "eins", kMonday);
        b.write(zwei, "zwei vom Montag", kMonday);
        for (const Computer* each : {&b, &cc})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);

        // A runs while its disk is away, and follows B's Friday edit and new file.
        if (c.copied)
            copyConfiguration(b, a);
        ProgramRun run = runSync(a, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, a);
        ASSERT_EQ(a.read(zwei), QByteArray("zwei vom Montag"));
        b.write(zwei, "zwei vom Freitag", kFriday);
        b.write(fuenf, "fünf");
        for (const Computer* each : {&b, &a, &cc})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
        ASSERT_EQ(a.read(fuenf), QByteArray("fünf"));

        // The disk is back.
        ASSERT_TRUE(mounts.bind(disk, mountPoint)) << mounts.reason().toStdString();
        run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        EXPECT_FALSE(decidesADeletion(a.log())) << shown(run, a);
        EXPECT_TRUE(a.log().contains(QRegularExpression(QStringLiteral("zwei\\.txt: [^\\r\\n]* - keine Aktion"))))
            << shown(run, a);
        EXPECT_EQ(a.read(zwei), QByteArray("zwei vom Montag")) << "the disk's copy stays";
        EXPECT_EQ(a.read(fuenf), QByteArray("fünf")) << shown(run, a);
        for (const Computer* each : {&b, &cc}) {
            run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            EXPECT_EQ(each->read(zwei), QByteArray("zwei vom Freitag")) << shown(run, *each);
            EXPECT_EQ(each->read(fuenf), QByteArray("fünf")) << shown(run, *each);
            EXPECT_EQ(each->read(eins), QByteArray("eins"));
        }
        // The same at the next run, until A's user chose.
        run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        EXPECT_EQ(a.read(zwei), QByteArray("zwei vom Montag"));

        // The user keeps B's edit: the disk's old copy goes, A fetches B's, and the states are the disk's.
        ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + zwei));
        run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        EXPECT_EQ(a.read(zwei), QByteArray("zwei vom Freitag"));
        ASSERT_TRUE(QFile::remove(cc.docs + QLatin1Char('/') + eins));
        for (const Computer* each : {&cc, &a, &b}) {
            run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
        }
        for (const Computer* each : {&a, &b, &cc}) {
            EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + eins)) << each->docs.toStdString();
            EXPECT_EQ(each->read(fuenf), QByteArray("fünf"));
        }
    }
}

// An empty folder that the file-system table names as a mount point, with no disk mounted on it: A's run
// fetches nothing into it, names it and fails, whether A's configuration is new, copied from B or A's own
// (whose states the refusal keeps: with the disk back, nothing is to do and deletions travel).
TEST(DiskOnFolder, AnEmptyMountPointIsNeverFilledWhateverStatesTheConfigurationHolds)
{
    enum class Held { New, Copied, Own };
    struct Case
    {
        const char* what;
        Held held;
        QString below;
    };
    const QList<Case> cases{
        {"a new configuration", Held::New, {}},
        {"a new configuration, the mount point docs/Fotos", Held::New, QStringLiteral("Fotos")},
        {"a copied configuration", Held::Copied, {}},
        {"its own configuration", Held::Own, {}},
        {"its own configuration, the mount point docs/Fotos", Held::Own, QStringLiteral("Fotos")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange, kFlags);
        const QString prefix = c.below.isEmpty() ? QString() : c.below + QLatin1Char('/');
        const QString mountPoint = c.below.isEmpty() ? a.docs : a.docs + QLatin1Char('/') + c.below;
        const QString table = root.file(QStringLiteral("fstab"));
        writeFileAt(table, "LABEL=Platte " + QFile::encodeName(mountPoint) + " ext4 defaults,noauto,user 0 2\n");
        const QString disk = a.folder + QStringLiteral("platte");
        QDir().mkpath(disk);
        QDir().mkpath(mountPoint);
        b.write(prefix + QStringLiteral("eins.txt"), "eins", kMonday);
        b.write(prefix + QStringLiteral("zwei.txt"), "zwei", kMonday);
        ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
        if (c.held == Held::Copied)
            copyConfiguration(b, a);
        if (c.held == Held::Own) {
            ASSERT_TRUE(mounts.bind(disk, mountPoint)) << mounts.reason().toStdString();
            const ProgramRun run = runWithTable(a, table);
            ASSERT_EQ(run.status, 0) << shown(run, a);
            ASSERT_EQ(a.read(prefix + QStringLiteral("zwei.txt")), QByteArray("zwei"));
            ASSERT_TRUE(unmount(mountPoint));
        }

        ProgramRun run = runWithTable(a, table);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        EXPECT_TRUE(a.log().contains(mountPoint + QStringLiteral(": nicht erreichbar ("))) << shown(run, a);
        EXPECT_TRUE(QDir(mountPoint).isEmpty()) << "nothing was fetched into the mount point";
        EXPECT_FALSE(decidesADeletion(a.log())) << shown(run, a);
        if (c.held == Held::Own) {
            // Every state the configuration held is there still.
            const QString after = TextFile::decode(bytesOf(a.config));
            for (const QString& name : {QStringLiteral("eins.txt"), QStringLiteral("zwei.txt")}) {
                const QRegularExpression state(QStringLiteral("\\n *File=") + QRegularExpression::escape(name) +
                                               QStringLiteral("[^\\r\\n]*\\|"));
                EXPECT_TRUE(after.contains(state)) << name.toStdString() << "\n" << after.toStdString();
            }
        }
        run = runSync(b, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, b);
        EXPECT_EQ(b.read(prefix + QStringLiteral("zwei.txt")), QByteArray("zwei"));

        // The disk is mounted: a new or copied configuration fills it, its own has nothing to do.
        ASSERT_TRUE(mounts.bind(disk, mountPoint)) << mounts.reason().toStdString();
        run = runWithTable(a, table);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        EXPECT_EQ(a.read(prefix + QStringLiteral("zwei.txt")), QByteArray("zwei")) << shown(run, a);
        if (c.held == Held::Own) {
            EXPECT_TRUE(a.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n")))
                << shown(run, a);
        }
        ASSERT_TRUE(QFile::remove(b.docs + QLatin1Char('/') + prefix + QStringLiteral("eins.txt")));
        ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
        run = runWithTable(a, table);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        EXPECT_FALSE(QFileInfo::exists(mountPoint + QStringLiteral("/eins.txt"))) << shown(run, a);
    }
}

// The README's first steps typed as printed on two computers, with the stick just formatted and mounted at
// /media/stick (a tmpfs): the first run makes the exchange folder on it and ends 0, the second computer
// fetches the file.
TEST(DiskOnFolder, AnEmptyStickMountedAtMediaTakesTheFirstSteps)
{
    TempDir root;
    PrivateMounts mounts;
    if (!mounts.reason().isEmpty())
        GTEST_SKIP() << mounts.reason().toStdString();
    // A /media of this test alone, with the stick's mount point in it.
    if (!QFileInfo(QStringLiteral("/media")).isDir())
        GTEST_SKIP() << "no /media on this machine";
    ASSERT_TRUE(mounts.tmpfs(QStringLiteral("/media"))) << mounts.reason().toStdString();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("/media/stick")));
    ASSERT_TRUE(mounts.tmpfs(QStringLiteral("/media/stick"))) << mounts.reason().toStdString();
    ASSERT_TRUE(QDir(QStringLiteral("/media/stick")).isEmpty());

    // The commands of the README's first steps, the program being the build's.
    const QStringList lines = QString::fromUtf8(bytesOf(QStringLiteral(VUSK_SOURCE_TREE "/README.md"))).split(u'\n');
    const qsizetype from = lines.indexOf(QStringLiteral("    mkdir -p ~/Dokumente"));
    ASSERT_GE(from, 0);
    QStringList commands;
    for (qsizetype i = from; i < lines.size() && lines.at(i).startsWith(QLatin1String("    ")); ++i)
        commands << lines.at(i).mid(4).replace(QStringLiteral("build/bin/sync"), QStringLiteral(SYNC_PROGRAM));
    ASSERT_EQ(commands.size(), 3) << commands.join(u'\n').toStdString();
    ASSERT_TRUE(commands.last().endsWith(QStringLiteral("; echo $?")));

    const QString first = root.file(QStringLiteral("erster"));
    const QString second = root.file(QStringLiteral("zweiter"));
    writeFileAt(first + QStringLiteral("/home/Dokumente/brief.txt"), "Sehr geehrte Damen und Herren");
    for (const QString& home : {first, second}) {
        const ProgramRun run =
            runProgram(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), commands.join(u'\n')}, home);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("0\n")) << run.err.toStdString();
        EXPECT_TRUE(bytesOf(home + QStringLiteral("/home/Büro.log")).contains("erfolgreich abgeschlossen"))
            << bytesOf(home + QStringLiteral("/home/Büro.log")).toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/media/stick/austausch/index.dat")));
    EXPECT_EQ(bytesOf(second + QStringLiteral("/home/Dokumente/brief.txt")),
              QByteArray("Sehr geehrte Damen und Herren"));
}
