// The real program without a display, on computers whose deletions travel both ways: a folder a run cannot
// look into (moved away, an empty mount point, without read rights, behind a link whose target is gone)
// hides its files and deletes none of them anywhere; the run names it and ends with status 1. Once the
// folder is back, everything is as before and deletions travel again. The same for a backup, a folder given
// on the command line, and a direct synchronisation's two folders.
#include "AppFixture.h"
#include "RunComputer.h"
#include "support/LoopDisk.h"
#include "support/PrivateMounts.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The data files of an exchange folder with their bytes (the index and its companions left out).
QMap<QString, QByteArray> dataFiles(const QString& exchange)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : filesBelow(exchange)) {
        if (name.startsWith(QLatin1String("index.dat")))
            continue;
        files.insert(name, bytesOf(exchange + QLatin1Char('/') + name));
    }
    return files;
}

// Rights do not stop root: as root the program runs as the user nobody, in folders made its own, so that a
// folder without rights is one for the run as it is for any user. Anybody else runs it as themselves.
class Runner
{
public:
    explicit Runner(const TempDir& root)
        : m_root(root.path())
    {
        if (::geteuid() != 0)
            return;
        m_wrapper = QStringList{QStringLiteral("setpriv"),
                                QStringLiteral("--reuid=%1").arg(kNobody),
                                QStringLiteral("--regid=%1").arg(kNobody),
                                QStringLiteral("--clear-groups"),
                                QStringLiteral("--")};
        m_program = programForNobody(m_wrapper);
    }

    // What stays root's, as a disk made by mkfs leaves its lost+found.
    QStringList rootsOwn;

    ProgramRun run(const Computer& computer, const QStringList& switches) const
    {
        if (!m_wrapper.isEmpty()) {
            for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
                QDir().mkpath(computer.home + QLatin1Char('/') + QLatin1String(name));
            chownTreeToNobody(m_root);
            for (const QString& path : rootsOwn)
                ::lchown(QFile::encodeName(path).constData(), 0, 0);
        }
        return runProgram(m_program,
                          QStringList{computer.config, QStringLiteral("-ini"), computer.ini} + switches,
                          computer.home,
                          {},
                          {},
                          m_wrapper);
    }

private:
    // The build's program where nobody may start it, else a copy in a folder of the test process.
    static QString programForNobody(const QStringList& wrapper)
    {
        static QTemporaryDir copies;
        static const QString program = [&] {
            const QString built = QStringLiteral(SYNC_PROGRAM);
            if (QProcess::execute(wrapper.first(),
                                  wrapper.mid(1) + QStringList{QStringLiteral("test"), QStringLiteral("-x"), built}) ==
                0)
                return built;
            ::chmod(QFile::encodeName(copies.path()).constData(), 0755);
            const QString copy = copies.filePath(QStringLiteral("sync"));
            copyStripped(built, copy);
            ::chmod(QFile::encodeName(copy).constData(), 0755);
            return copy;
        }();
        return program;
    }

    QString m_root;
    QString m_program = QStringLiteral(SYNC_PROGRAM);
    QStringList m_wrapper;
};

bool rename(const QString& from, const QString& to)
{
    return QFile::rename(from, to) || QDir().rename(from, to);
}

} // namespace

TEST(UnreachableFolders, HideTheirFilesEverywhereAndTheRunFails)
{
    struct Case
    {
        const char* what;
        std::function<bool(const Computer&)> hide;
        std::function<bool(const Computer&)> bringBack;
        std::function<QString(const Computer&)> named;
        QString why;
    };
    const auto docs = [](const Computer& c) { return c.docs; };
    const QList<Case> cases{
        {"the folder moved away",
         [](const Computer& c) { return rename(c.docs, c.docs + QStringLiteral(".weg")); },
         [](const Computer& c) { return rename(c.docs + QStringLiteral(".weg"), c.docs); },
         docs,
         QStringLiteral("existiert nicht")},
        {"an empty mount point where the disk was",
         [](const Computer& c) { return rename(c.docs, c.folder + QStringLiteral("platte")) && QDir().mkdir(c.docs); },
         [](const Computer& c) { return QDir().rmdir(c.docs) && rename(c.folder + QStringLiteral("platte"), c.docs); },
         docs,
         QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin")},
        {"a folder without read rights",
         [](const Computer& c) { return ::chmod(QFile::encodeName(c.docs + QStringLiteral("/privat")), 0) == 0; },
         [](const Computer& c) { return ::chmod(QFile::encodeName(c.docs + QStringLiteral("/privat")), 0755) == 0; },
         [](const Computer& c) -> QString { return c.docs + QStringLiteral("/privat"); },
         QStringLiteral("nicht lesbar")},
        {"a link to a stick that was taken away",
         [](const Computer& c) { return rename(c.folder + QStringLiteral("stick"), c.folder + QStringLiteral("weg")); },
         [](const Computer& c) { return rename(c.folder + QStringLiteral("weg"), c.folder + QStringLiteral("stick")); },
         [](const Computer& c) -> QString { return c.docs + QStringLiteral("/fotos"); },
         QStringLiteral("Verknüpfung ohne Ziel")},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const Runner runner(root);
        const QString exchange = root.file(QStringLiteral("exchange"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
        const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags);
        a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
        a.write(QStringLiteral("privat/konto.txt"), "Kontostand");
        writeFileAt(a.folder + QStringLiteral("stick/fotos/bild.txt"), "Urlaub");
        ASSERT_TRUE(QFile::link(a.folder + QStringLiteral("stick/fotos"), a.docs + QStringLiteral("/fotos")));

        ProgramRun run = runner.run(a, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, a);
        run = runner.run(b, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, b);
        ASSERT_EQ(b.read(QStringLiteral("fotos/bild.txt")), QByteArray("Urlaub"));
        const QMap<QString, QByteArray> stored = dataFiles(exchange);
        ASSERT_EQ(stored.size(), 3);
        const QByteArray configBefore = bytesOf(a.config);

        ASSERT_TRUE(c.hide(a));
        run = runner.run(a, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, a);
        const QString line = c.named(a) + QStringLiteral(": nicht erreichbar (") + c.why +
                             QStringLiteral("), nichts darin wird abgeglichen");
        // Said once, as the error under the result that fails the run: in the log and on stderr.
        EXPECT_EQ(a.log().count(line), 1) << shown(run, a);
        EXPECT_TRUE(a.log().contains(QStringLiteral("ERROR: ") + line)) << shown(run, a);
        EXPECT_EQ(run.err.count(line), 1) << shown(run, a);
        EXPECT_FALSE(a.log().contains(QStringLiteral("Datei im Sync-Folder löschen")) ||
                     a.log().contains(QStringLiteral("Datei lokal löschen")))
            << shown(run, a);
        EXPECT_EQ(dataFiles(exchange), stored);
        EXPECT_EQ(bytesOf(a.config), configBefore) << "the files keep their states";

        // The other computer keeps every file.
        run = runner.run(b, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, b);
        EXPECT_EQ(b.read(QStringLiteral("brief.txt")), QByteArray("Sehr geehrte Damen und Herren"));
        EXPECT_EQ(b.read(QStringLiteral("privat/konto.txt")), QByteArray("Kontostand"));
        EXPECT_EQ(b.read(QStringLiteral("fotos/bild.txt")), QByteArray("Urlaub"));

        // Back again: nothing to do, then deletions travel both ways as before.
        ASSERT_TRUE(c.bringBack(a));
        run = runner.run(a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        EXPECT_TRUE(a.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n"))) << shown(run, a);
        EXPECT_EQ(a.read(QStringLiteral("privat/konto.txt")), QByteArray("Kontostand"));
        EXPECT_EQ(a.read(QStringLiteral("fotos/bild.txt")), QByteArray("Urlaub"));
        EXPECT_EQ(dataFiles(exchange), stored);

        QFile::remove(b.docs + QStringLiteral("/brief.txt"));
        QFile::remove(a.docs + QStringLiteral("/fotos/bild.txt"));
        EXPECT_EQ(runner.run(b, kSyncAndExit).status, 0);
        EXPECT_EQ(runner.run(a, kSyncAndExit).status, 0);
        EXPECT_EQ(runner.run(b, kSyncAndExit).status, 0);
        EXPECT_FALSE(QFileInfo::exists(a.docs + QStringLiteral("/brief.txt")));
        EXPECT_FALSE(QFileInfo::exists(b.docs + QStringLiteral("/fotos/bild.txt")));
        EXPECT_EQ(dataFiles(exchange).keys(), QStringList{QStringLiteral("privat/konto.txt")});
    }
}

// The configured folder is a disk of its own, just made: ext4 keeps its lost+found at the top, root's and
// closed to the user. It is no folder of the user's and no run names it; every run ends 0. A folder of that
// name the user cannot read anywhere else is one the run cannot see, as any other.
TEST(UnreachableFolders, TheFileSystemsOwnFolderAtTheTopOfADiskIsPassedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a disk needs root";
    TempDir root;
    PrivateMounts mounts;
    if (!mounts.reason().isEmpty())
        GTEST_SKIP() << mounts.reason().toStdString();
    const QString image = root.file(QStringLiteral("platte.img"));
    const QString why = LoopDisk::make(image, QStringLiteral("ext4"));
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Runner runner(root);
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
    const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags);
    const LoopDisk::OnAnotherDevice disk(image, a.docs, QStringList());
    ASSERT_TRUE(disk.mounted());
    const QString lostFound = a.docs + QStringLiteral("/lost+found");
    ASSERT_TRUE(QFileInfo(lostFound).isDir());
    runner.rootsOwn << lostFound;
    a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun run = runner.run(a, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, a);
        EXPECT_FALSE(run.err.contains(QStringLiteral("lost+found"))) << shown(run, a);
        EXPECT_FALSE(a.log().contains(QStringLiteral("lost+found"))) << shown(run, a);
    }
    EXPECT_EQ(runner.run(b, kSyncAndExit).status, 0);
    EXPECT_EQ(b.read(QStringLiteral("brief.txt")), QByteArray("Sehr geehrte Damen und Herren"));
    EXPECT_FALSE(QFileInfo::exists(b.docs + QStringLiteral("/lost+found")));

    // Below the top it is a folder like any other.
    const QString below = a.docs + QStringLiteral("/archiv/lost+found");
    a.write(QStringLiteral("archiv/lost+found/alt.txt"), "alt");
    runner.rootsOwn << below;
    ASSERT_EQ(::chmod(QFile::encodeName(below).constData(), 0700), 0);
    const ProgramRun run = runner.run(a, kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    EXPECT_EQ(run.err.count(below + QStringLiteral(": nicht erreichbar (nicht lesbar)")), 1) << shown(run, a);
}

namespace {

void writeConfigText(const QString& config, const QString& text)
{
    QFile out(config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
}

} // namespace

// A backup whose folder is absent backs nothing up and deletes no version: neither the run nor the expiry
// that keeps one version.
TEST(UnreachableFolders, ABackupOfAnAbsentFolderKeepsEveryVersion)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'));
    writeConfigText(a.config,
                    QStringLiteral("Name=Archiv\r\nType=galdern\r\nSyncFolder=") + exchange +
                        QStringLiteral("/\r\nFlags=version\r\nBackupCycles=1\r\nFilePattern=[ID][EXT]\r\n"
                                       "Reconnect=1/0\r\n\r\n$Docs=") +
                        a.docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n"));
    a.write(QStringLiteral("a.txt"), "eins");
    a.write(QStringLiteral("sub/b.txt"), "zwei");
    a.write(QStringLiteral("sub/c.txt"), "drei");
    const QStringList backup{QStringLiteral("-backup"), QStringLiteral("-exit")};
    ProgramRun run = runSync(a, backup);
    ASSERT_EQ(run.status, 0) << shown(run, a);
    const QMap<QString, QByteArray> stored = dataFiles(exchange);
    ASSERT_EQ(stored.size(), 3);
    const QByteArray index = bytesOf(exchange + QStringLiteral("/index.dat"));

    ASSERT_TRUE(rename(a.docs, a.docs + QStringLiteral(".weg")));
    run = runSync(a, backup);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    EXPECT_TRUE(a.log().contains(a.docs + QStringLiteral(": nicht erreichbar (existiert nicht)"))) << shown(run, a);
    run = runSync(a, {QStringLiteral("-removeexpiredbackups"), QStringLiteral("-exit")});
    EXPECT_EQ(dataFiles(exchange), stored);
    EXPECT_EQ(bytesOf(exchange + QStringLiteral("/index.dat")), index);
    EXPECT_FALSE(QFileInfo::exists(a.docs));

    ASSERT_TRUE(rename(a.docs + QStringLiteral(".weg"), a.docs));
    run = runSync(a, backup);
    EXPECT_EQ(run.status, 0) << shown(run, a);
    EXPECT_EQ(dataFiles(exchange), stored);
}

// A folder given by -var that is not there is a folder the run cannot reach, and the configuration keeps
// the folder it names.
TEST(UnreachableFolders, AnAbsentFolderGivenOnTheCommandLineIsNeitherSyncedNorSaved)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), kFlags);
    const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), kFlags);
    a.write(QStringLiteral("a.txt"), "eins");
    a.write(QStringLiteral("sub/b.txt"), "zwei");
    ASSERT_EQ(runSync(a, kSyncAndExit).status, 0);
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    const QMap<QString, QByteArray> stored = dataFiles(exchange);
    const QString absent = root.file(QStringLiteral("stick/docs"));

    const ProgramRun run =
        runSync(a, QStringList{QStringLiteral("-var"), QStringLiteral("Docs=") + absent} + kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    EXPECT_TRUE(a.log().contains(absent + QStringLiteral(": nicht erreichbar (existiert nicht)"))) << shown(run, a);
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_EQ(dataFiles(exchange), stored);
    const QString config = TextFile::decode(bytesOf(a.config));
    EXPECT_TRUE(config.contains(QStringLiteral("$Docs=") + a.docs)) << config.toStdString();
    EXPECT_FALSE(config.contains(absent)) << config.toStdString();

    EXPECT_EQ(runSync(b, kSyncAndExit).status, 0);
    EXPECT_EQ(b.read(QStringLiteral("sub/b.txt")), QByteArray("zwei"));
    const ProgramRun again = runSync(a, kSyncAndExit);
    EXPECT_EQ(again.status, 0) << shown(again, a);
    EXPECT_TRUE(a.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n"))) << shown(again, a);
}

namespace {

// A direct synchronisation of folder 1 with the configuration's folder item (folder 2).
struct Mirror
{
    QString one;
    QString two;
    Computer computer;

    Mirror(const TempDir& root, const QString& name)
        : one(root.file(name + QStringLiteral("/eins")))
        , two(root.file(name + QStringLiteral("/zwei")))
        , computer(root, name, one + QLatin1Char('/'))
    {
        QDir().mkpath(one);
        QDir().mkpath(two);
    }
    void configure(const QString& header, const QString& variables, const QString& items) const
    {
        writeConfigText(computer.config,
                        QStringLiteral("Name=Spiegel\r\n") + header +
                            QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\nReconnect=1/0\r\n\r\n") + variables +
                            QStringLiteral("\r\n") + items);
    }
    ProgramRun run() const { return runSync(computer, kSyncAndExit); }
};

} // namespace

// Folder 1's files meet the files of the configuration's own folder item, whatever it is called; the second
// run deletes nothing, deletions travel both ways, and the run's lock stays out of folder 2.
TEST(DirectSync, FolderOnesFilesMeetTheConfigurationsOwnFolderItem)
{
    struct Case
    {
        const char* what;
        QString header;    // %1: folder 1
        QString variables; // %1: folder 2
        QString items;     // %1: folder 2
    };
    const QList<Case> cases{
        {"the variable $Sync",
         QStringLiteral("Type=directsync\r\nSyncFolder=%1/\r\n"),
         QStringLiteral("$Sync=%1\r\n"),
         QStringLiteral("Path=$Sync, scan\r\n")},
        {"another variable",
         QStringLiteral("Type=directsync\r\nSyncFolder=%1/\r\n"),
         QStringLiteral("$Dokumente=%1\r\n"),
         QStringLiteral("Path=$Dokumente, scan\r\n")},
        {"an older configuration with its folder written out",
         QStringLiteral("SyncFolder=%1?\r\n"),
         QString(),
         QStringLiteral("Path=%1, scan\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const Mirror m(root, QStringLiteral("m"));
        const auto filled = [](const QString& text, const QString& folder) {
            return text.contains(QLatin1String("%1")) ? text.arg(folder) : text;
        };
        m.configure(filled(c.header, m.one), filled(c.variables, m.two), filled(c.items, m.two));
        writeFileAt(m.two + QStringLiteral("/a.txt"), "aus zwei");
        writeFileAt(m.two + QStringLiteral("/sub/b.txt"), "auch aus zwei");
        writeFileAt(m.one + QStringLiteral("/c.txt"), "aus eins");
        const QStringList all{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("sub/b.txt")};

        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            const ProgramRun run = m.run();
            EXPECT_EQ(run.status, 0) << shown(run, m.computer);
            EXPECT_EQ(filesBelow(m.two), all);
            EXPECT_EQ(filesBelow(m.one), all);
        }
        EXPECT_EQ(bytesOf(m.one + QStringLiteral("/sub/b.txt")), QByteArray("auch aus zwei"));
        EXPECT_EQ(bytesOf(m.two + QStringLiteral("/c.txt")), QByteArray("aus eins"));
        const QString config = TextFile::decode(bytesOf(m.computer.config));
        EXPECT_EQ(config.contains(QStringLiteral("$Sync")), c.variables.contains(QStringLiteral("$Sync")))
            << config.toStdString();

        QFile::remove(m.two + QStringLiteral("/a.txt"));
        QFile::remove(m.one + QStringLiteral("/c.txt"));
        const ProgramRun run = m.run();
        EXPECT_EQ(run.status, 0) << shown(run, m.computer);
        EXPECT_EQ(filesBelow(m.one), QStringList{QStringLiteral("sub/b.txt")});
        EXPECT_EQ(filesBelow(m.two), QStringList{QStringLiteral("sub/b.txt")});
    }
}

// A folder added beside the folder item cannot be mapped into folder 1: it is named and left alone, and no
// path of it appears in either folder.
TEST(DirectSync, AnAddedFolderIsRefusedAndNamed)
{
    TempDir root;
    const Mirror m(root, QStringLiteral("m"));
    const QString added = root.file(QStringLiteral("tmp/extra"));
    writeFileAt(added + QStringLiteral("/e.txt"), "extra");
    m.configure(QStringLiteral("Type=directsync\r\nSyncFolder=") + m.one + QStringLiteral("/\r\n"),
                QStringLiteral("$Sync=") + m.two + QStringLiteral("\r\n"),
                QStringLiteral("Path=$Sync, scan\r\n\r\nPath=") + added + QStringLiteral(", scan\r\n"));
    writeFileAt(m.two + QStringLiteral("/a.txt"), "aus zwei");
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const ProgramRun run = m.run();
        EXPECT_EQ(run.status, 1) << shown(run, m.computer);
        EXPECT_TRUE(m.computer.log().contains(
            added + QStringLiteral(": liegt nicht im Ordner von Verz.2, im Direktabgleich nicht abgeglichen")))
            << shown(run, m.computer);
        EXPECT_EQ(filesBelow(m.one), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(filesBelow(m.two), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(filesBelow(added), QStringList{QStringLiteral("e.txt")});
    }
}

// Folder 1 absent, or empty where it held the files (a mount point without its disk): folder 2 keeps every
// file and nothing is made in folder 1's place.
TEST(DirectSync, AnEmptiedOrAbsentFolderOneDeletesNothing)
{
    TempDir root;
    const Mirror m(root, QStringLiteral("m"));
    m.configure(QStringLiteral("Type=directsync\r\nSyncFolder=") + m.one + QStringLiteral("/\r\n"),
                QStringLiteral("$Sync=") + m.two + QStringLiteral("\r\n"),
                QStringLiteral("Path=$Sync, scan\r\n"));
    writeFileAt(m.one + QStringLiteral("/a.txt"), "eins");
    writeFileAt(m.one + QStringLiteral("/sub/b.txt"), "zwei");
    ASSERT_EQ(m.run().status, 0);
    const QStringList all{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")};
    ASSERT_EQ(filesBelow(m.two), all);

    ASSERT_TRUE(rename(m.one, m.one + QStringLiteral(".platte")));
    ASSERT_TRUE(QDir().mkdir(m.one));
    ProgramRun run = m.run();
    EXPECT_EQ(run.status, 1) << shown(run, m.computer);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Verz.1 ") + m.one +
                         QStringLiteral(": nicht erreichbar (leer, beim letzten Abgleich lagen Dateien darin)")))
        << shown(run, m.computer);
    EXPECT_EQ(filesBelow(m.two), all);
    EXPECT_TRUE(filesBelow(m.one).isEmpty());

    ASSERT_TRUE(QDir().rmdir(m.one));
    run = m.run();
    EXPECT_EQ(run.status, 1) << shown(run, m.computer);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Verz.1 ") + m.one + QStringLiteral(": nicht erreichbar (existiert nicht)")))
        << shown(run, m.computer);
    EXPECT_FALSE(QFileInfo::exists(m.one));
    EXPECT_EQ(filesBelow(m.two), all);

    ASSERT_TRUE(rename(m.one + QStringLiteral(".platte"), m.one));
    run = m.run();
    EXPECT_EQ(run.status, 0) << shown(run, m.computer);
    EXPECT_EQ(filesBelow(m.one), all);
    EXPECT_EQ(filesBelow(m.two), all);
}
