// The real program without a display, on three computers whose deletions travel both ways. What a run finds
// missing is deleted everywhere only when this computer deleted it: not when a disk mounted below the folder
// is not mounted, not when the configuration's states were made on another computer or for another folder,
// and not when the exchange folder's disk is gone. Afterwards deletions travel among all three again.
#include "ConfigViews.h"
#include "WebDavPeer.h"

#include "base/StdModulText.h"
#include "base/StdTime.h"
#include "base/ui/DialogPrompter.h"
#include "support/ModalScript.h"
#include "support/PrivateMounts.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>

#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The data files of an exchange folder (the index and its companions left out).
QStringList dataFiles(const QString& exchange)
{
    QStringList files;
    for (const QString& name : filesBelow(exchange)) {
        if (!name.startsWith(QLatin1String("index.dat")))
            files << name;
    }
    return files;
}

// The log decides a deletion somewhere.
bool decidesADeletion(const QString& log)
{
    return log.contains(QStringLiteral("Datei im Sync-Folder löschen")) ||
           log.contains(QStringLiteral("Datei lokal löschen"));
}

bool unmount(const QString& target)
{
    return ::umount2(QFile::encodeName(target).constData(), MNT_DETACH) == 0;
}

// A disk (a folder of the test) mounted on the folder "platte"; the mounts go before the folder does.
struct MountedDisk
{
    TempDir root;
    PrivateMounts mounts;
    QString mountPoint = root.file(QStringLiteral("platte"));
    QString disk = root.file(QStringLiteral("disk"));

    // Mounts the disk with the folder below made on it; "" or why it cannot be mounted.
    QString mount(const QString& below)
    {
        QDir().mkpath(mountPoint);
        QDir().mkpath(disk + QLatin1Char('/') + below);
        mounts.bind(disk, mountPoint);
        return mounts.reason();
    }
};

struct Three
{
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
    Computer a{root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags};
    Computer b{root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags};
    Computer c{root, QStringLiteral("c"), exchange + QLatin1Char('/'), kFlags};

    Three() { QDir().mkpath(exchange); }

    // A deletion on one computer reaches the two others, and nothing else goes.
    void deletionTravels(const Computer& from, const QString& file, const QString& kept) const
    {
        SCOPED_TRACE("a deletion travels afterwards");
        ASSERT_TRUE(QFile::remove(from.docs + QLatin1Char('/') + file));
        for (const Computer* each : {&from, &a, &b, &c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
        }
        for (const Computer* each : {&a, &b, &c}) {
            EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + file)) << each->docs.toStdString();
            EXPECT_FALSE(each->read(kept).isEmpty()) << each->docs.toStdString();
        }
        EXPECT_FALSE(dataFiles(exchange).contains(file));
    }
};

// Three computers, and beside A's folder a disk (the folder "platte") to be mounted on docs/Fotos. The mounts
// go before the folders do.
struct ThreeWithADisk : Three
{
    PrivateMounts mounts;
    QString fotos = a.docs + QStringLiteral("/Fotos");
    QString disk = a.folder + QStringLiteral("platte");

    // A letter in the folder, and two pictures on the disk, the second in a folder of its year.
    void lay(const QString& year, const QDateTime& taken = {}) const
    {
        a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
        QDir().mkpath(fotos);
        writeFileAt(disk + QStringLiteral("/urlaub.jpg"), "Strand", taken);
        writeFileAt(disk + QLatin1Char('/') + year + QStringLiteral("/berg.jpg"), "Gipfel", taken);
    }
};

} // namespace

// A disk mounted on docs/Fotos that is not mounted at the next run: nothing in the folder is decided, the
// folder is named, the run fails, and the other computers keep every picture.
TEST(FoldersBelow, AFolderWhoseDiskIsGoneHidesItsFilesEverywhere)
{
    struct Case
    {
        const char* what;
        bool mounted;    // Fotos is a disk of its own at the first runs
        bool underneath; // the mount point holds a file of its own, hidden while the disk is mounted
        std::function<bool(const QString& fotos)> hide;
        std::function<bool(const QString& fotos)> bringBack;
        QString why;
    };
    const QString unmounted =
        QStringLiteral("beim letzten Abgleich war hier ein anderer Datenträger eingehängt, jetzt nicht");
    const auto remount = [](const QString& fotos) { return QDir().mkpath(fotos); };
    const QList<Case> cases{
        {"the disk is not mounted: an empty mount point", true, false, unmount, remount, unmounted},
        {"the disk is not mounted and its mount point is gone",
         true,
         false,
         [](const QString& fotos) { return unmount(fotos) && QDir().rmdir(fotos); },
         remount,
         unmounted},
        {"the mount point shows a file of its own", true, true, unmount, remount, unmounted},
        {"a folder that held the files is empty, never a disk of its own",
         false,
         false,
         [](const QString& fotos) {
             // The folder beneath a disk: made long before the disk's files were in step.
             const bool made = QDir().rename(fotos, QDir::cleanPath(fotos + QStringLiteral("/../../platte-weg"))) &&
                               QDir().mkdir(fotos);
             StdTime::SetFileTimeUtc(fotos, QStringLiteral("20200101000000UTC"));
             return made;
         },
         [](const QString& fotos) {
             return QDir().rmdir(fotos) &&
                    QDir().rename(QDir::cleanPath(fotos + QStringLiteral("/../../platte-weg")), fotos);
         },
         QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreeWithADisk t;
        if (!t.mounts.reason().isEmpty())
            GTEST_SKIP() << t.mounts.reason().toStdString();
        PrivateMounts& mounts = t.mounts;
        const QString& fotos = t.fotos;
        const QString& disk = t.disk;
        t.lay(QStringLiteral("2023"));
        if (c.underneath)
            writeFileAt(fotos + QStringLiteral("/fremd.txt"), "darunter");
        if (c.mounted) {
            ASSERT_TRUE(mounts.bind(disk, fotos)) << mounts.reason().toStdString();
        } else {
            ASSERT_TRUE(QDir(fotos).removeRecursively() && QDir().rename(disk, fotos));
        }
        for (const Computer* each : {&t.a, &t.b, &t.c})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
        const QStringList stored = dataFiles(t.exchange);
        ASSERT_EQ(stored.size(), 3) << stored.join(u',').toStdString();
        ASSERT_EQ(t.c.read(QStringLiteral("Fotos/2023/berg.jpg")), QByteArray("Gipfel"));

        ASSERT_TRUE(c.hide(fotos));
        ProgramRun run = runSync(t.a, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, t.a);
        EXPECT_TRUE(t.a.log().contains(fotos + QStringLiteral(": nicht erreichbar (") + c.why +
                                       QStringLiteral("), nichts darin wird abgeglichen")))
            << shown(run, t.a);
        EXPECT_FALSE(decidesADeletion(t.a.log())) << shown(run, t.a);
        EXPECT_EQ(dataFiles(t.exchange), stored) << "nothing of the folder beneath went up";
        for (const Computer* each : {&t.b, &t.c}) {
            run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            EXPECT_EQ(each->read(QStringLiteral("Fotos/urlaub.jpg")), QByteArray("Strand"));
            EXPECT_EQ(each->read(QStringLiteral("Fotos/2023/berg.jpg")), QByteArray("Gipfel"));
            EXPECT_FALSE(QFileInfo::exists(each->docs + QStringLiteral("/Fotos/fremd.txt")));
        }

        // The disk is back: nothing to do, and deletions travel again.
        ASSERT_TRUE(c.bringBack(fotos));
        if (c.mounted) {
            ASSERT_TRUE(mounts.bind(disk, fotos)) << mounts.reason().toStdString();
        }
        run = runSync(t.a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, t.a);
        EXPECT_TRUE(t.a.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n")))
            << shown(run, t.a);
        EXPECT_EQ(dataFiles(t.exchange), stored);
        t.deletionTravels(t.c, QStringLiteral("Fotos/urlaub.jpg"), QStringLiteral("Fotos/2023/berg.jpg"));
    }
}

// A disk mounted below the folder while the runs did not scan (a configuration kept from before mounts were
// noted, pictures copied with their old dates): the runs note the disk, so its absence is not read as the
// folder emptied on purpose.
TEST(FoldersBelow, ADiskMountedWhileRunsDidNotScanIsStillNoticedWhenItIsGone)
{
    ThreeWithADisk t;
    if (!t.mounts.reason().isEmpty())
        GTEST_SKIP() << t.mounts.reason().toStdString();
    const QString& fotos = t.fotos;
    t.lay(QStringLiteral("2015"), QDateTime(QDate(2015, 7, 1), QTime(12, 0), Qt::UTC));
    ASSERT_TRUE(t.mounts.bind(t.disk, fotos)) << t.mounts.reason().toStdString();
    for (const Computer* each : {&t.a, &t.b, &t.c})
        ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
    const QStringList stored = dataFiles(t.exchange);
    ASSERT_EQ(stored.size(), 3) << stored.join(u',').toStdString();

    // A's configuration as one written before mounts were noted, and its runs without a scan.
    QFile config(t.a.config);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QString text = TextFile::decode(config.readAll());
    config.close();
    text.remove(QRegularExpression(QStringLiteral("^Mounts=[^\\r\\n]*\\r?\\n"), QRegularExpression::MultilineOption));
    ASSERT_FALSE(text.contains(QStringLiteral("Mounts="))) << text.toStdString();
    text.replace(QStringLiteral("Flags=scanadd "), QStringLiteral("Flags="));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(TextFile::encode(text));
    config.close();
    QFile ini(t.a.ini);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray settings = ini.readAll();
    ini.close();
    ASSERT_TRUE(settings.startsWith("[Global]\r\n")) << settings.toStdString();
    settings.insert(10, "Flags=noscanaction\r\n");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(settings);
    ini.close();
    ProgramRun run = runSync(t.a, kSyncAndExit);
    ASSERT_EQ(run.status, 0) << shown(run, t.a);

    ASSERT_TRUE(unmount(fotos));
    run = runSync(t.a, kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, t.a);
    EXPECT_TRUE(t.a.log().contains(
        fotos + QStringLiteral(": nicht erreichbar (beim letzten Abgleich war hier ein anderer Datenträger "
                               "eingehängt, jetzt nicht), nichts darin wird abgeglichen")))
        << shown(run, t.a);
    EXPECT_FALSE(decidesADeletion(t.a.log())) << shown(run, t.a);
    EXPECT_EQ(dataFiles(t.exchange), stored);
    for (const Computer* each : {&t.b, &t.c}) {
        run = runSync(*each, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *each);
        EXPECT_EQ(each->read(QStringLiteral("Fotos/urlaub.jpg")), QByteArray("Strand"));
        EXPECT_EQ(each->read(QStringLiteral("Fotos/2015/berg.jpg")), QByteArray("Gipfel"));
    }

    // The disk is back: nothing to do, and deletions travel again.
    ASSERT_TRUE(t.mounts.bind(t.disk, fotos)) << t.mounts.reason().toStdString();
    run = runSync(t.a, kSyncAndExit);
    EXPECT_EQ(run.status, 0) << shown(run, t.a);
    EXPECT_EQ(dataFiles(t.exchange), stored);
    t.deletionTravels(t.c, QStringLiteral("Fotos/urlaub.jpg"), QStringLiteral("Fotos/2015/berg.jpg"));
}

namespace {

// The configuration as the previous version saved it: without the disks it remembered and without the note
// of where its states were made.
void asSavedByThePreviousVersion(const Computer& computer)
{
    QString text = TextFile::decode(bytesOf(computer.config));
    text.remove(QRegularExpression(QStringLiteral("^(Mounts|StatesOf)=[^\\r\\n]*\\r?\\n"),
                                   QRegularExpression::MultilineOption));
    QFile out(computer.config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
}

} // namespace

// The first run after the update, with the disk mounted on docs/Fotos not mounted: the configuration does not
// remember the disk, and the pictures on it carry the dates they were taken, years before the mount point
// was made. The folder is no folder emptied on purpose: it is named, the run fails, nothing is deleted
// anywhere. A mount point the file-system table names is taken for one also when it is gone, and is
// remembered as a disk from then on.
TEST(FoldersBelow, TheFirstRunAfterTheUpdateTakesADiskItDoesNotRememberForNotMounted)
{
    struct Case
    {
        const char* what;
        bool table; // the file-system table names the mount point
        bool gone;  // the mount point is removed with the disk
        QString why;
    };
    const QList<Case> cases{
        {"an empty mount point", false, false, QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin")},
        {"the table's mount point is empty",
         true,
         false,
         QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin")},
        {"the table's mount point is gone", true, true, QStringLiteral("existiert nicht")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreeWithADisk t;
        if (!t.mounts.reason().isEmpty())
            GTEST_SKIP() << t.mounts.reason().toStdString();
        const QString& fotos = t.fotos;
        const QString& disk = t.disk;
        const QString table = t.root.file(QStringLiteral("fstab"));
        writeFileAt(table,
                    c.table ? QByteArray("/dev/sdb1 " + QFile::encodeName(fotos) + " ext4 defaults,noauto 0 2\n")
                            : QByteArray());
        const auto runA = [&] {
            return runProgram(QStringLiteral(SYNC_PROGRAM),
                              QStringList{t.a.config, QStringLiteral("-ini"), t.a.ini} + kSyncAndExit,
                              t.a.home,
                              {{QStringLiteral("VUSK_FSTAB"), table}});
        };
        const QDateTime taken(QDate(2015, 7, 1), QTime(12, 0), Qt::UTC);
        t.lay(QStringLiteral("2015"), taken);
        writeFileAt(disk + QStringLiteral("/2015/see.jpg"), "Ufer", taken);
        ASSERT_TRUE(t.mounts.bind(disk, fotos)) << t.mounts.reason().toStdString();
        ASSERT_EQ(runA().status, 0);
        for (const Computer* each : {&t.b, &t.c})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
        const QStringList stored = dataFiles(t.exchange);
        ASSERT_EQ(stored.size(), 4) << stored.join(u',').toStdString();

        asSavedByThePreviousVersion(t.a);
        ASSERT_TRUE(unmount(fotos));
        if (c.gone) {
            ASSERT_TRUE(QDir().rmdir(fotos));
        }
        ProgramRun run = runA();
        EXPECT_EQ(run.status, 1) << shown(run, t.a);
        EXPECT_TRUE(t.a.log().contains(fotos + QStringLiteral(": nicht erreichbar (") + c.why +
                                       QStringLiteral("), nichts darin wird abgeglichen")))
            << shown(run, t.a);
        EXPECT_FALSE(decidesADeletion(t.a.log())) << shown(run, t.a);
        EXPECT_EQ(filesBelow(fotos), QStringList()) << "nothing was fetched into the mount point";
        EXPECT_EQ(dataFiles(t.exchange), stored);
        if (c.table) {
            EXPECT_TRUE(TextFile::decode(bytesOf(t.a.config))
                            .contains(QRegularExpression(QStringLiteral("(^|\\n)Mounts=[^\\r\\n]*Fotos"))))
                << TextFile::decode(bytesOf(t.a.config)).toStdString();
        }
        for (const Computer* each : {&t.b, &t.c}) {
            run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            EXPECT_EQ(each->read(QStringLiteral("Fotos/urlaub.jpg")), QByteArray("Strand"));
            EXPECT_EQ(each->read(QStringLiteral("Fotos/2015/see.jpg")), QByteArray("Ufer"));
        }

        // The disk is back: nothing to do, and deletions travel again.
        QDir().mkpath(fotos);
        ASSERT_TRUE(t.mounts.bind(disk, fotos)) << t.mounts.reason().toStdString();
        run = runA();
        EXPECT_EQ(run.status, 0) << shown(run, t.a);
        EXPECT_EQ(dataFiles(t.exchange), stored);
        t.deletionTravels(t.b, QStringLiteral("Fotos/2015/berg.jpg"), QStringLiteral("Fotos/2015/see.jpg"));
    }
}

// A folder below the configured one that its user emptied since the last run changed after the states were
// noted: it is no disk that is not mounted, and its deletions travel. In a configuration saved by the previous
// version the states do not say they were made here (it may have been copied): what is missing is fetched
// again and the run says so, nothing is deleted anywhere.
TEST(FoldersBelow, AFolderEmptiedSinceTheLastRunIsNoDiskNotMounted)
{
    for (const bool previousVersion : {false, true}) {
        SCOPED_TRACE(previousVersion ? "saved by the previous version" : "saved by this version");
        Three t;
        const QStringList emptied{QStringLiteral("alt/rechnung.txt"), QStringLiteral("alt/2015/beleg.txt")};
        t.a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
        t.a.write(emptied.at(0), "42 Euro", QDateTime(QDate(2015, 7, 1), QTime(12, 0), Qt::UTC));
        t.a.write(emptied.at(1), "Quittung");
        for (const Computer* each : {&t.a, &t.b, &t.c})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
        if (previousVersion)
            asSavedByThePreviousVersion(t.a);
        for (const QString& name : emptied)
            ASSERT_TRUE(QFile::remove(t.a.docs + QLatin1Char('/') + name));
        ASSERT_TRUE(QDir().rmdir(t.a.docs + QStringLiteral("/alt/2015")));
        for (const Computer* each : {&t.a, &t.b, &t.c}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            for (const QString& name : emptied)
                EXPECT_EQ(QFileInfo::exists(each->docs + QLatin1Char('/') + name), previousVersion)
                    << name.toStdString() << "\n"
                    << shown(run, *each);
            EXPECT_EQ(each->read(QStringLiteral("brief.txt")), QByteArray("Sehr geehrte Damen und Herren"));
        }
        EXPECT_EQ(dataFiles(t.exchange).size(), previousVersion ? 3 : 1);
        EXPECT_EQ(t.a.log().contains(QStringLiteral("Die Dateizustände dieser Konfiguration sagen nicht, wo sie "
                                                    "gespeichert wurden")),
                  previousVersion);
        EXPECT_FALSE(t.a.log().contains(QStringLiteral("nicht erreichbar")));
    }
}

// States made elsewhere say nothing about the files here: a configuration copied as it is to another
// computer, and a folder variable pointed at a disk that is still being filled. Nothing is taken for
// deleted, what is missing is fetched, the run says it started afresh; deletions travel afterwards.
TEST(FoldersBelow, StatesMadeElsewhereDeleteNothing)
{
    struct Case
    {
        const char* what;
        QString said;
    };
    const QList<Case> cases{
        {"the first computer's configuration copied to the second",
         QStringLiteral("Die Dateizustände dieser Konfiguration wurden auf einem anderen Computer (kopierte "
                        "Konfiguration?) gespeichert: der Abgleich beginnt neu wie auf einem neuen Computer, keine "
                        "Datei wird gelöscht, was hier fehlt, wird geholt")},
        {"the folder variable pointed at a new disk with one file copied so far",
         QStringLiteral("Die Dateizustände dieser Konfiguration wurden für einen anderen Ordner als %1 gespeichert: "
                        "der Abgleich beginnt neu wie auf einem neuen Computer, keine Datei wird gelöscht, was hier "
                        "fehlt, wird geholt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Three t;
        const QStringList texts{
            QStringLiteral("brief.txt"), QStringLiteral("sub/rechnung.txt"), QStringLiteral("notiz.txt")};
        for (const QString& name : texts)
            t.a.write(name, "von A: " + name.toUtf8());
        ASSERT_EQ(runSync(t.a, kSyncAndExit).status, 0);
        ASSERT_EQ(runSync(t.c, kSyncAndExit).status, 0);
        ASSERT_EQ(dataFiles(t.exchange).size(), 3);

        const Computer* runs = nullptr;
        QString folder;
        QStringList extra;
        if (QByteArray(c.what).startsWith("the first")) {
            // B's user takes A's file as it is and points $Docs at B's folder, which holds a file of B's own.
            QString text = TextFile::decode(bytesOf(t.a.config));
            text.replace(QStringLiteral("$Docs=") + t.a.docs, QStringLiteral("$Docs=") + t.b.docs);
            QFile out(t.b.config);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(TextFile::encode(text));
            out.close();
            t.b.write(QStringLiteral("eigen.txt"), "von B");
            runs = &t.b;
            folder = t.b.docs;
        } else {
            // A's files go to a new disk; one of them is there so far.
            ASSERT_EQ(runSync(t.b, kSyncAndExit).status, 0);
            folder = t.root.file(QStringLiteral("neu/docs"));
            writeFileAt(
                folder + QStringLiteral("/brief.txt"), "von A: brief.txt", t.a.modified(QStringLiteral("brief.txt")));
            extra = {QStringLiteral("-var"), QStringLiteral("Docs=") + folder};
            runs = &t.a;
        }
        const ProgramRun run = runSync(*runs, extra + kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *runs);
        const QString said = c.said.contains(QLatin1String("%1")) ? c.said.arg(folder) : c.said;
        EXPECT_TRUE(runs->log().contains(said)) << shown(run, *runs);
        EXPECT_FALSE(decidesADeletion(runs->log())) << shown(run, *runs);
        for (const QString& name : texts)
            EXPECT_EQ(bytesOf(folder + QLatin1Char('/') + name), "von A: " + name.toUtf8()) << name.toStdString();
        if (runs == &t.a) {
            // The new disk takes the old folder's place.
            ASSERT_TRUE(QDir(t.a.docs).removeRecursively() && QDir().rename(folder, t.a.docs));
            const QStringList back{QStringLiteral("-var"), QStringLiteral("Docs=") + t.a.docs};
            EXPECT_EQ(runSync(t.a, back + kSyncAndExit).status, 0);
        }

        // Every computer has every file; the next run in the same place trusts its states again.
        for (const Computer* each : {&t.a, &t.b, &t.c}) {
            const ProgramRun again = runSync(*each, kSyncAndExit);
            EXPECT_EQ(again.status, 0) << shown(again, *each);
            for (const QString& name : texts)
                EXPECT_FALSE(each->read(name).isEmpty()) << each->docs.toStdString() << " " << name.toStdString();
        }
        EXPECT_EQ(dataFiles(t.exchange).size(), runs == &t.b ? 4 : 3);
        const ProgramRun quiet = runSync(*runs, kSyncAndExit);
        EXPECT_FALSE(runs->log().section(QString(60, u'-'), -1).contains(QStringLiteral("Dateizustände")))
            << shown(quiet, *runs);
        t.deletionTravels(t.c, QStringLiteral("sub/rechnung.txt"), QStringLiteral("brief.txt"));
    }
}

// A configuration copied as it is to another computer, whose folder there is still empty: the states say
// nothing of that folder, so its first run starts afresh as on a new computer, fetches every file and
// succeeds, on a path and on a WebDAV exchange, also where the first computer remembered a disk below the
// folder. Once the second computer has run, the same folder emptied is one it had in step: it hides its files
// and deletes nothing anywhere.
TEST(FoldersBelow, ACopiedConfigurationFillsAnEmptyFolderAtItsFirstRun)
{
    struct Case
    {
        const char* what;
        bool dav;
        bool diskRemembered; // the first computer had a disk of its own on docs/sub
    };
    const QList<Case> cases{
        {"a path exchange", false, false},
        {"a path exchange, a disk below the folder remembered", false, true},
        {"a WebDAV exchange (nginx)", true, false},
    };
    const QStringList texts{QStringLiteral("brief.txt"), QStringLiteral("sub/rechnung.txt")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        WebDavServer dav(DavServer::Nginx);
        QString stored = root.file(QStringLiteral("exchange"));
        QString exchange = stored + QLatin1Char('/');
        if (c.dav) {
            ASSERT_TRUE(dav.start()) << dav.error.toStdString();
            stored = dav.disk() + QStringLiteral("austausch");
            exchange = dav.url(QStringLiteral("/austausch/"));
        }
        QDir().mkpath(stored);
        const Computer a(root, QStringLiteral("a"), exchange, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange, kFlags);
        for (const QString& name : texts)
            a.write(name, "von A: " + name.toUtf8());
        ProgramRun run = runSync(a, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, a);

        // B's user takes A's file as it is and points $Docs at B's folder, empty so far.
        QString text = TextFile::decode(bytesOf(a.config));
        text.replace(QStringLiteral("$Docs=") + a.docs, QStringLiteral("$Docs=") + b.docs);
        if (c.diskRemembered) {
            ASSERT_TRUE(text.contains(QStringLiteral("\r\n Path=sub\r\n"))) << text.toStdString();
            text.replace(QStringLiteral("Name=Büro\r\n"), QStringLiteral("Name=Büro\r\nMounts=$Docs/sub\r\n"));
        }
        QFile out(b.config);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(text));
        out.close();
        ASSERT_TRUE(QDir(b.docs).isEmpty());
        run = runSync(b, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, b);
        EXPECT_TRUE(b.log().contains(QStringLiteral("auf einem anderen Computer (kopierte Konfiguration?) gespeichert: "
                                                    "der Abgleich beginnt neu")))
            << shown(run, b);
        EXPECT_FALSE(b.log().contains(QStringLiteral("nicht erreichbar"))) << shown(run, b);
        EXPECT_FALSE(decidesADeletion(b.log())) << shown(run, b);
        for (const QString& name : texts)
            EXPECT_EQ(b.read(name), "von A: " + name.toUtf8()) << name.toStdString();

        // B's own folder emptied since B's last run hides its files.
        ASSERT_TRUE(QDir(b.docs).removeRecursively() && QDir().mkpath(b.docs));
        run = runSync(b, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, b);
        EXPECT_TRUE(b.log().contains(
            b.docs + QStringLiteral(": nicht erreichbar (leer, beim letzten Abgleich lagen Dateien darin)")))
            << shown(run, b);
        EXPECT_FALSE(decidesADeletion(b.log())) << shown(run, b);
        EXPECT_EQ(dataFiles(stored).size(), texts.size());
        run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        for (const QString& name : texts)
            EXPECT_EQ(a.read(name), "von A: " + name.toUtf8()) << name.toStdString();
    }
}

// An exchange folder on a disk that is not mounted is not made again in the mount point: not by a run of a
// configuration that used it, not by a new one whose folder would lie in an empty mount point. Only a new
// configuration makes its exchange folder.
TEST(ExchangeFolders, AreMadeOnlyForANewConfigurationAndNeverInAnEmptyMountPoint)
{
    MountedDisk m;
    if (const QString why = m.mount(QStringLiteral("austausch")); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const TempDir& root = m.root;
    const QString& mountPoint = m.mountPoint;
    const QString exchange = mountPoint + QStringLiteral("/austausch");
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
    const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags);
    a.write(QStringLiteral("brief.txt"), "eins");
    ASSERT_EQ(runSync(a, kSyncAndExit).status, 0);
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);

    ASSERT_TRUE(unmount(mountPoint));
    ProgramRun run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    EXPECT_TRUE(a.log().contains(exchange + QStringLiteral(": das Sync-Verzeichnis existiert nicht (Datenträger nicht "
                                                           "eingehängt?). Es wird nur für eine neue Konfiguration "
                                                           "angelegt, nichts wird abgeglichen")))
        << shown(run, a);
    EXPECT_TRUE(filesBelow(mountPoint).isEmpty() && QDir(mountPoint).isEmpty());
    EXPECT_EQ(a.read(QStringLiteral("brief.txt")), QByteArray("eins"));

    // A new configuration whose folder would lie in the empty mount point the file-system table names.
    const QString table = root.file(QStringLiteral("fstab"));
    writeFileAt(table, "/dev/sdb1 " + QFile::encodeName(mountPoint) + " ext4 defaults,noauto 0 2\n");
    const Computer c(root, QStringLiteral("c"), exchange + QLatin1Char('/'), kFlags);
    c.write(QStringLiteral("neu.txt"), "neu");
    run = runProgram(QStringLiteral(SYNC_PROGRAM),
                     QStringList{c.config, QStringLiteral("-ini"), c.ini} + kSyncAndExit,
                     c.home,
                     {{QStringLiteral("VUSK_FSTAB"), table}});
    EXPECT_EQ(run.status, 1) << shown(run, c);
    EXPECT_TRUE(c.log().contains(exchange +
                                 QStringLiteral(": das Sync-Verzeichnis existiert nicht und läge im leeren "
                                                "Einhängepunkt ") +
                                 mountPoint))
        << shown(run, c);
    EXPECT_TRUE(QDir(mountPoint).isEmpty());

    // Elsewhere a new configuration makes its exchange folder.
    const QString fresh = root.file(QStringLiteral("neu/austausch"));
    c.writeConfig(fresh + QLatin1Char('/'), kFlags);
    run = runSync(c, kSyncAndExit);
    EXPECT_EQ(run.status, 0) << shown(run, c);
    EXPECT_EQ(dataFiles(fresh), QStringList{QStringLiteral("neu.txt")});

    // The disk is back: the first computers go on as before.
    ASSERT_TRUE(m.mounts.bind(m.disk, mountPoint)) << m.mounts.reason().toStdString();
    b.write(QStringLiteral("zwei.txt"), "zwei");
    EXPECT_EQ(runSync(b, kSyncAndExit).status, 0);
    run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 0) << shown(run, a);
    EXPECT_EQ(a.read(QStringLiteral("zwei.txt")), QByteArray("zwei"));
}

// The exchange folder's disk unmounted in the middle of a run: nothing is made in the mount point, the run
// fails and names the folder; once the disk is back the next run carries what was left.
TEST(ExchangeFolders, ThatVanishMidRunEndTheRunAsAFailure)
{
    struct Case
    {
        const char* what;
        QString below; // the exchange folder below the disk's top
        QString named;
    };
    const QList<Case> cases{
        {"a folder on the disk", QStringLiteral("austausch/"), QStringLiteral("existiert nicht: ")},
        {"the disk itself",
         QString(),
         QStringLiteral(": das Sync-Verzeichnis ist während des Abgleichs verschwunden (Datenträger ausgehängt?), es "
                        "wird nicht neu angelegt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MountedDisk m;
        if (const QString why = m.mount(c.below); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const TempDir& root = m.root;
        const QString& mountPoint = m.mountPoint;
        const QString exchange = mountPoint + QLatin1Char('/') + c.below;
        RunComputer a(root, QStringLiteral("a"), exchange);
        RunComputer b(root, QStringLiteral("b"), exchange);
        for (int i = 1; i <= 6; ++i)
            a.write(QStringLiteral("ordner%1/datei%1.txt").arg(i), QByteArray("Inhalt ") + QByteArray::number(i));

        a.recorder.triggerAt = 3;
        a.recorder.trigger = [&] { ASSERT_TRUE(unmount(mountPoint)); };
        a.run(kDeleteBothWays);
        const QString events = a.recorder.events.join(u'\n');
        EXPECT_TRUE(reportedFailure(a)) << events.toStdString();
        EXPECT_TRUE(events.contains(c.named)) << events.toStdString();
        EXPECT_TRUE(QDir(mountPoint).isEmpty()) << filesBelow(mountPoint).join(u',').toStdString();

        ASSERT_TRUE(m.mounts.bind(m.disk, mountPoint)) << m.mounts.reason().toStdString();
        a.run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(a)) << a.recorder.events.join(u'\n').toStdString();
        b.run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(b)) << b.recorder.events.join(u'\n').toStdString();
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(b.read(QStringLiteral("ordner%1/datei%1.txt").arg(i)),
                      QByteArray("Inhalt ") + QByteArray::number(i));
    }
}

// Folder items of a kind whose files a run cannot carry are refused with the reason and the run fails; the
// configuration's own folder goes on as before on both computers.
TEST(FolderItems, OfFtpAndUnscannedWebDavAreRefusedWithTheReason)
{
    struct Case
    {
        const char* what;
        QString item;
        QString named;
    };
    const QList<Case> cases{
        {"an FTP folder",
         QStringLiteral("Path=ftp://127.0.0.1:1/docs/, scan"),
         QStringLiteral("ftp://127.0.0.1:1/docs: wird nicht abgeglichen (ein FTP-Ordner kann Sync-Verzeichnis sein, "
                        "aber kein Eintrag der Konfiguration)")},
        {"a WebDAV folder that is never scanned",
         QStringLiteral("Path=http://127.0.0.1:1/dav/"),
         QStringLiteral("http://127.0.0.1:1/dav: wird nicht abgeglichen (ein WebDAV-Ordner wird nur mit „scan“ "
                        "durchsucht, ohne bleibt er leer)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("exchange"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
        const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags);
        // Written as the program writes it: a folder item of this form is scanned only when it says so.
        QString text = TextFile::decode(bytesOf(a.config));
        text.replace(QStringLiteral("\r\n\r\n$Docs"), QStringLiteral("\r\nVersion=3.0.4\r\n\r\n$Docs"));
        QFile config(a.config);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(TextFile::encode(text + QStringLiteral("\r\n") + c.item + QStringLiteral("\r\n")));
        config.close();
        a.write(QStringLiteral("brief.txt"), "Brief");

        ProgramRun run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        EXPECT_TRUE(a.log().contains(c.named)) << shown(run, a);
        EXPECT_FALSE(a.log().contains(QStringLiteral("erfolgreich abgeschlossen")) &&
                     !a.log().contains(QStringLiteral("nicht erfolgreich")))
            << shown(run, a);
        run = runSync(b, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, b);
        EXPECT_EQ(b.read(QStringLiteral("brief.txt")), QByteArray("Brief"));
    }
}

// A folder item on a web folder whose location holds the login, as users write it (nginx): the configuration
// keeps the password scrambled, the states' note keeps none, and the folder is the same folder on every run.
// The second run finds everything in step; no file of the configuration or its log holds the password.
TEST(FolderItems, AWebFolderWithALoginIsTheSameFolderOnItsSecondRun)
{
    TempDir root;
    WebDavServer dav(DavServer::Nginx);
    ASSERT_TRUE(dav.start()) << dav.error.toStdString();
    const QString served = dav.disk() + QStringLiteral("secure/akten/");
    QDir().mkpath(served);
    for (const char* name : {"Bericht.txt", "Plan.txt"}) {
        QFile file(served + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Inhalt von ") + name);
    }
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
    QString location = dav.url(QStringLiteral("/secure/akten"));
    location.insert(location.indexOf(QLatin1String("//")) + 2,
                    WebDavServer::User + QLatin1Char(':') + WebDavServer::Password + QLatin1Char('@'));
    QString text = TextFile::decode(bytesOf(a.config));
    text.replace(QStringLiteral("$Docs=") + a.docs, QStringLiteral("$Docs=") + location);
    QFile config(a.config);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(TextFile::encode(text));
    config.close();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        if (round > 0) {
            EXPECT_TRUE(a.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n")))
                << shown(run, a);
        }
        EXPECT_FALSE(a.log().contains(QStringLiteral("für einen anderen Ordner"))) << shown(run, a);
        EXPECT_FALSE(a.log().contains(WebDavServer::Password)) << shown(run, a);
        EXPECT_FALSE(TextFile::decode(bytesOf(a.config)).contains(WebDavServer::Password))
            << TextFile::decode(bytesOf(a.config)).toStdString();
    }
    EXPECT_EQ(bytesOf(exchange + QStringLiteral("/Bericht.txt")), QByteArray("Inhalt von Bericht.txt"));
}

// States are trusted only for the folder they were made for, also while another folder item cannot be
// reached: A's documents folder pointed at a new disk and back again while its second folder is away. The
// states made on the new disk say nothing about the old one; a file that only the new disk got is fetched
// again, not deleted everywhere.
TEST(FoldersBelow, StatesOfAFolderPointedAwayAndBackWhileAnotherIsAwayDeleteNothing)
{
    Three t;
    const QString other = t.a.folder + QStringLiteral("anderes");
    const QString away = t.a.folder + QStringLiteral("anderes-weg");
    const QString disk = t.root.file(QStringLiteral("neu/docs"));
    const QString text = QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + t.exchange +
                         QStringLiteral("/\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") + kFlags +
                         QStringLiteral("\r\n$Docs=") + t.a.docs + QStringLiteral("\r\n$Other=") + other +
                         QStringLiteral("\r\n\r\nPath=$Docs, scan\r\nPath=$Other, scan\r\n");
    QFile out(t.a.config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
    out.close();
    t.a.write(QStringLiteral("brief.txt"), "Brief");
    writeFileAt(other + QStringLiteral("/liste.txt"), "Liste");
    for (const Computer* each : {&t.a, &t.b, &t.a})
        ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0) << each->log().toStdString();

    // The second folder is away; the documents go to a new disk, where a file from B arrives.
    ASSERT_TRUE(QDir().rename(other, away));
    writeFileAt(disk + QStringLiteral("/brief.txt"), "Brief", t.a.modified(QStringLiteral("brief.txt")));
    const QStringList onDisk{QStringLiteral("-var"), QStringLiteral("Docs=") + disk};
    ProgramRun run = runSync(t.a, onDisk + kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, t.a);
    t.b.write(QStringLiteral("neu.txt"), "von B");
    ASSERT_EQ(runSync(t.b, kSyncAndExit).status, 0);
    run = runSync(t.a, onDisk + kSyncAndExit);
    ASSERT_EQ(bytesOf(disk + QStringLiteral("/neu.txt")), QByteArray("von B")) << shown(run, t.a);

    // Back to the old folder, which never got the new file, the second folder still away.
    run = runSync(t.a, QStringList{QStringLiteral("-var"), QStringLiteral("Docs=") + t.a.docs} + kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, t.a);
    EXPECT_FALSE(decidesADeletion(t.a.log().section(QString(60, u'-'), -1))) << shown(run, t.a);
    EXPECT_EQ(t.a.read(QStringLiteral("neu.txt")), QByteArray("von B")) << shown(run, t.a);
    ASSERT_EQ(runSync(t.b, kSyncAndExit).status, 0);
    EXPECT_EQ(t.b.read(QStringLiteral("neu.txt")), QByteArray("von B"));
}

// A user who empties the configured folder on purpose, or gives up a disk mounted below it, is told how the
// files go everywhere, and that way works: in the window the files marked and removed from the list and the
// exchange folder, after which this computer's runs succeed again and the two other computers delete their
// copies.
TEST(FoldersBelow, AFolderEmptiedOnPurposeNamesTheWayToDeleteItsFilesEverywhere)
{
    struct Case
    {
        const char* what;
        bool disk; // "alt" is a disk of its own that is given up; else the whole folder is emptied
    };
    for (const Case& c : {Case{"the configured folder emptied on purpose", false},
                          Case{"a disk mounted below given up for good", true}}) {
        SCOPED_TRACE(c.what);
        // Before the window, so the threads of its runs see the disk.
        PrivateMounts mounts;
        if (c.disk && !mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        ConfigWindow w;
        DialogPrompter dialogs;
        const QString alt = w.docs + QStringLiteral("/alt");
        const QString disk = w.world.root.file(QStringLiteral("platte"));
        writeFileAt(w.docs + QStringLiteral("/brief.txt"), "Brief");
        writeFileAt((c.disk ? disk : alt) + QStringLiteral("/rechnung.txt"), "Rechnung");
        if (c.disk) {
            QDir().mkpath(alt);
            ASSERT_TRUE(mounts.bind(disk, alt)) << mounts.reason().toStdString();
        }
        w.writeConfig(kFlags, QStringLiteral("Path=$Docs, scan\r\n"));
        w.control.OpenFolder(w.config, false);
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
        RunComputer cc(w.world.root, QStringLiteral("c"), w.exchange);
        b.run(kDeleteBothWays);
        cc.run(kDeleteBothWays);
        ASSERT_EQ(cc.read(QStringLiteral("alt/rechnung.txt")), QByteArray("Rechnung"));

        if (c.disk)
            ASSERT_TRUE(unmount(alt));
        else
            ASSERT_TRUE(QDir(w.docs).removeRecursively() && QDir().mkpath(w.docs));
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_NE(w.control.ResultType, 0);
        const QString said =
            (c.disk
                 ? QString(alt + QStringLiteral(": nicht erreichbar (beim letzten Abgleich war hier ein anderer "
                                                "Datenträger eingehängt, jetzt nicht), nichts darin wird abgeglichen. "
                                                "Sollen die Dateien überall gelöscht werden: "))
                 : QString(w.docs +
                           QStringLiteral(": nicht erreichbar (leer, beim letzten Abgleich lagen Dateien darin), "
                                          "nichts darin wird abgeglichen. Sollen die Dateien überall gelöscht "
                                          "werden: ohne Fenster mit dem Schalter -deletevanished (sync ") +
                           StdModul::ShellWord(w.config) + QStringLiteral(" -sync -deletevanished ") +
                           StdModul::ShellWord(w.docs) + QStringLiteral(" -exit), im Fenster "))) +
            QStringLiteral("unter "
                           "„Konfiguration“ „Datei-Liste“ „auch Dateien, die bereits im Sync-Verzeichnis enthalten "
                           "sind, hinzufügen oder löschen“ die Dateien oder ihren Ordner markieren, dann „Löschen“ "
                           "„markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen“");
        EXPECT_TRUE(w.control.ResultText.contains(said)) << w.control.ResultText.toStdString();
        // Said once, as the red row under the result; no yellow row of the same text before it.
        const QStringList rows = w.tree();
        EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^\\d+\\|\\d+\\|") + QRegularExpression::escape(said) +
                                                 QLatin1Char('$')))
                      .size(),
                  1)
            << rows.join(u'\n').toStdString();
        EXPECT_EQ(w.row(said)->Icon(), QStringLiteral("error"));
        if (!c.disk)
            SaveScreenshot(&w.form, QStringLiteral("sync-emptied-folder-way-forward"));

        // The way the message names, answered "Ja".
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
        w.clickButton(QStringLiteral("EDITSYNC"));
        w.open(QStringLiteral("$Docs"));
        w.open(QStringLiteral("alt"));
        w.select(QStringLiteral("rechnung.txt"));
        if (!c.disk)
            w.select(QStringLiteral("brief.txt"), Qt::ControlModifier);
        Prompter* before = Prompter::install(&dialogs);
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen"));
        ModalScript script(30000);
        QStringList boxes;
        script.then<QMessageBox>([&boxes](QMessageBox* box) {
            boxes << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
        Prompter::install(before);
        EXPECT_EQ(script.opened(), 1) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(boxes,
                  QStringList{QStringLiteral(
                      "markierte Datei(en) jetzt aus der Sync-Liste entfernen und im Pellvar-Verzeichnis löschen?")});

        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        for (RunComputer* other : {&b, &cc}) {
            other->run(kDeleteBothWays);
            EXPECT_EQ(other->exists(QStringLiteral("brief.txt")), c.disk);
            EXPECT_FALSE(other->exists(QStringLiteral("alt/rechnung.txt")));
        }
        EXPECT_EQ(dataFiles(w.exchange), c.disk ? QStringList{QStringLiteral("brief.txt")} : QStringList())
            << dataFiles(w.exchange).join(u',').toStdString();
        // A new file in the folder travels as before.
        writeFileAt(alt + QStringLiteral("/neu.txt"), "neu");
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        b.run(kDeleteBothWays);
        EXPECT_EQ(b.read(QStringLiteral("alt/neu.txt")), QByteArray("neu"));
    }
}

// A configuration copied from another computer, in the window: the run says so where it finds it and again by
// its result, never twice in a row, and the file missing here is fetched, not deleted anywhere.
TEST(FoldersBelow, ACopiedConfigurationIsNeverSaidTwiceInARow)
{
    ConfigWindow w;
    writeFileAt(w.docs + QStringLiteral("/brief.txt"), "Brief");
    writeFileAt(w.docs + QStringLiteral("/notiz.txt"), "Notiz");
    w.writeConfig(kFlags, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    // The states as another computer noted them.
    QString text = TextFile::decode(fileBytes(w.config));
    const QRegularExpression noted(QStringLiteral("^StatesOf=[^|\\r\\n]*"), QRegularExpression::MultilineOption);
    ASSERT_TRUE(text.contains(noted)) << text.toStdString();
    text.replace(noted, QStringLiteral("StatesOf=anderer-Computer/1"));
    QFile out(w.config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
    out.close();
    ASSERT_TRUE(QFile::remove(w.docs + QStringLiteral("/notiz.txt")));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    SaveScreenshot(&w.form, QStringLiteral("sync-copied-configuration"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    QStringList rows;
    for (qint32 i = 1; i <= w.sheet.Count(); ++i)
        rows << SyncControl::CellText(w.sheet.ListItems(i)->Text(), 1);
    const QString said = QStringLiteral("Die Dateizustände dieser Konfiguration wurden auf einem anderen Computer "
                                        "(kopierte Konfiguration?) gespeichert");
    const QStringList saying = rows.filter(said);
    EXPECT_GE(saying.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_LE(saying.size(), 2) << rows.join(u'\n').toStdString();
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_FALSE(rows.at(i).contains(said) && rows.at(i) == rows.at(i - 1)) << rows.join(u'\n').toStdString();
    EXPECT_EQ(fileBytes(w.docs + QStringLiteral("/notiz.txt")), QByteArray("Notiz"));
    EXPECT_EQ(dataFiles(w.exchange), (QStringList{QStringLiteral("brief.txt"), QStringLiteral("notiz.txt")}));
}
