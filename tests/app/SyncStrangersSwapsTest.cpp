// The real program without a display, for a user whose configured folder is a team folder (root:team 2775)
// that a stranger of the team may write, while the stranger swaps names for links during the user's run: the
// side file of a fetch the moment it is made, a new file between the run's look and its upload. What the run
// writes goes into the file it made, what it sends comes from the file it looked at: the user's
// ~/.ssh/authorized_keys is never written or re-moded, a link is never put in a file's place, the private key
// never reaches the exchange folder, and what the run refused is named.
#include "Accounts.h"
#include "AppFixture.h"
#include "NetTestSupport.h"
#include "RunComputer.h"
#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/TextFile.h"
#include "core/ScriptedSyncDialogs.h"
#include "platform/FileSystem.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <iostream>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString kStranger = QStringLiteral("vuskwfremd");
const QString kTeam = QStringLiteral("vuskwteam");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QByteArray kAuthorized = "ssh-ed25519 AAAA des Benutzers eigener Schlüssel\n";
const QByteArray kKey = "-----BEGIN OPENSSH PRIVATE KEY----- nur für den Benutzer";
const QString kRefused =
    QStringLiteral(" ist eine Verknüpfung, die ein anderer Benutzer anlegen konnte: nicht gefolgt");
const QString kSideReplaced =
    QStringLiteral("von einem anderen Benutzer ersetzt oder entfernt - die neue Fassung wurde nicht eingesetzt");

QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

QStringList filesHolding(const QString& folder, const QByteArray& sought)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(sought))
            found << file.fileName();
    }
    return found;
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(bytes(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(bytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The stranger of the team and the user's home with its ssh files, in a root the stranger may pass.
struct TeamWorld
{
    Accounts accounts;
    uint stranger = 0;
    uint team = 0;
    TempDir root;
    QString home;
    // The stranger's own folder: its processes' notes, the other halves of its names.
    QString own;
    QString authorized;
    QString privateKey;
    mode_t umaskBefore = ::umask(002);

    QString start()
    {
        if (!accounts.addUser(kStranger) || !accounts.addGroup(kTeam, {QStringLiteral("root"), kStranger}))
            return accounts.error;
        stranger = Accounts::idOf(kStranger, false);
        team = Accounts::gidOfGroup(kTeam);
        ::chmod(bytes(root.path()).constData(), 0755);
        own = root.file(QStringLiteral("fremd"));
        QDir().mkpath(own);
        ::chown(bytes(own).constData(), stranger, team);
        home = root.file(QStringLiteral("benutzer"));
        const QString ssh = home + QStringLiteral("/.ssh");
        QDir().mkpath(ssh);
        ::chmod(bytes(home).constData(), 0755);
        ::chmod(bytes(ssh).constData(), 0700);
        authorized = ssh + QStringLiteral("/authorized_keys");
        privateKey = ssh + QStringLiteral("/id_ed25519");
        writeFileAt(authorized, kAuthorized);
        writeFileAt(privateKey, kKey);
        ::chmod(bytes(authorized).constData(), 0600);
        ::chmod(bytes(privateKey).constData(), 0600);
        return {};
    }
    ~TeamWorld() { ::umask(umaskBefore); }

    // A folder of the team: root:team 2775, no sticky bit.
    void teamFolder(const QString& folder) const
    {
        QDir().mkpath(folder);
        ::chown(bytes(folder).constData(), 0, team);
        ::chmod(bytes(folder).constData(), 02775);
    }

    // The command that runs what follows as the stranger, in the team's group.
    QStringList asStranger() const
    {
        return {QStringLiteral("setpriv"),
                QStringLiteral("--reuid=%1").arg(stranger),
                QStringLiteral("--regid=%1").arg(team),
                QStringLiteral("--clear-groups"),
                QStringLiteral("--")};
    }
};

// A process of the stranger's running a Python script, told to stop by a file; it says when it has begun.
class StrangersProcess
{
public:
    StrangersProcess(const TeamWorld& world, const QString& script, const QStringList& args)
        : m_started(world.own + QStringLiteral("/begonnen-%1").arg(++s_count))
        , m_stop(world.own + QStringLiteral("/halt-%1").arg(s_count))
    {
        const QStringList command =
            world.asStranger() +
            QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script, m_started, m_stop} + args;
        m_process.start(command.first(), command.mid(1));
    }
    ~StrangersProcess() { stop(); }
    StrangersProcess(const StrangersProcess&) = delete;
    StrangersProcess& operator=(const StrangersProcess&) = delete;

    bool begun()
    {
        while (!QFileInfo::exists(m_started) && m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(10);
        return QFileInfo::exists(m_started);
    }
    // Stops it; what it printed.
    QString stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            QFile(m_stop).open(QIODevice::WriteOnly);
            m_process.waitForFinished(60000);
        }
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }

private:
    static inline int s_count = 0;
    QString m_started;
    QString m_stop;
    QProcess m_process;
    QString m_output;
};

// The stranger watches the user's team folder with inotify: each side file of a download of a file whose name
// begins with the prefix (its name, ".~" and letters) is replaced by a link to the user's authorized_keys as soon
// as it is made. Prints how many.
const QString kSwapSideFiles = QStringLiteral(R"(import ctypes, os, select, struct, sys
started, stop, folder, target, prefix = sys.argv[1:6]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(fd, folder.encode(), 0x100)
open(started, 'w').close()
swapped = set()
while not os.path.exists(stop):
    if not select.select([fd], [], [], 0.05)[0]:
        continue
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        length = struct.unpack_from('iIII', data, at)[3]
        name = data[at + 16:at + 16 + length].rstrip(b'\0').decode()
        at += 16 + length
        if name.startswith(prefix) and '.~' in name and name not in swapped:
            side = os.path.join(folder, name)
            try:
                os.unlink(side)
                os.symlink(target, side)
                swapped.add(name)
            except OSError:
                pass
print(len(swapped))
)");

// The stranger watches the user's team folder with inotify: as soon as a download of a file whose name begins
// with the prefix makes its side file, the stranger readies a link to the user's file in its own folder and tries
// without pause to exchange it with the file's name, which succeeds the moment the copy takes that name. Prints
// how many were exchanged.
const QString kSwapPlacedFiles = QStringLiteral(R"(import ctypes, os, select, struct, sys
started, stop, folder, own, target, prefix = sys.argv[1:7]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(fd, folder.encode(), 0x100)
open(started, 'w').close()
swapped = 0
links = 0
def halted():
    return os.path.exists(stop)
while not halted():
    if not select.select([fd], [], [], 0.05)[0]:
        continue
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        length = struct.unpack_from('iIII', data, at)[3]
        name = data[at + 16:at + 16 + length].rstrip(b'\0').decode()
        at += 16 + length
        if not name.startswith(prefix) or '.~' not in name:
            continue
        links += 1
        link = os.path.join(own, 'platz%d' % links).encode()
        os.symlink(target, link)
        placed = os.path.join(folder, name.split('.~')[0]).encode()
        tries = 0
        while libc.renameat2(-100, link, -100, placed, 2) != 0:
            tries += 1
            if tries % 4096 == 0 and halted():
                os.unlink(link)
                break
        else:
            swapped += 1
print(swapped)
)");

} // namespace

// Item: the fetch's side file swapped for a link to ~/.ssh/authorized_keys at its creation, on a team's path
// exchange (plain, and zipped and encrypted) and on an FTP server the stranger runs. The run writes into the
// file it made (which the swap took from its name), puts nothing in the new file's place, names each refused side
// file and ends 1; authorized_keys keeps its bytes and its 0600.
TEST(StrangersSwaps, AFetchsSideFileSwappedForALinkWritesNothingThroughIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    TeamWorld world;
    if (const QString error = world.start(); !error.isEmpty())
        GTEST_SKIP() << "accounts cannot be made here: " << error.toStdString();
    struct Case
    {
        const char* what;
        bool overFtp;
        QString header;
        int files;
        qsizetype size;
    };
    const QString packed = QStringLiteral("EncryptExtension=.bf\r\nKey=") +
                           StdHttp::ScramblePassword(QStringLiteral("geheim")) +
                           QStringLiteral("\r\nFlags=scanadd zip encrypt ?=ABaaaABABbC\r\n");
    const QString plain = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    const Case cases[] = {
        {"a team's path exchange", false, plain, 4, 1 << 20},
        {"a team's path exchange, zipped and encrypted", false, packed, 2, 8 << 20},
        {"an FTP server the stranger runs", true, plain, 3, 2000},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString at = world.root.file(QStringLiteral("fall%1").arg(++row));
        QDir().mkpath(at);
        ::chmod(bytes(at).constData(), 0755);
        QString exchange;
        QString stored;
        PeerProcess ftp;
        if (c.overFtp) {
            stored = at + QStringLiteral("/fremder-server");
            QDir().mkpath(stored);
            ::chown(bytes(stored).constData(), world.stranger, world.stranger);
            // The stranger reads the server's script here, never in the checkout.
            const QString script = peerScriptIn(at, QStringLiteral("ftp_server.py"));
            ASSERT_FALSE(script.isEmpty());
            ASSERT_TRUE(ftp.start(world.asStranger().first(),
                                  world.asStranger().mid(1) + QStringList{QStringLiteral("/usr/bin/python3"),
                                                                          script,
                                                                          QStringLiteral("--root"),
                                                                          stored,
                                                                          QStringLiteral("--user"),
                                                                          QStringLiteral("sync"),
                                                                          QStringLiteral("--password"),
                                                                          QStringLiteral("geheim")},
                                  QStringLiteral("READY ")))
                << ftp.output().constData();
            const QByteArray out = ftp.output();
            const int port = out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toInt();
            ASSERT_GT(port, 0) << out.constData();
            exchange = QStringLiteral("ftp://sync:geheim@127.0.0.1:%1/austausch/").arg(port);
        } else {
            stored = at + QStringLiteral("/austausch");
            world.teamFolder(stored);
            exchange = stored + QLatin1Char('/');
        }
        TempDir scratch;
        const Computer s(scratch, QStringLiteral("s"), exchange, c.header);
        const Computer u(scratch, QStringLiteral("u"), exchange, c.header);
        ::chmod(bytes(scratch.path()).constData(), 0755);
        world.teamFolder(u.docs);

        // The stranger's new files reach the exchange folder.
        QByteArray content(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7919) >> 7);
        for (int n = 1; n <= c.files; ++n)
            s.write(QStringLiteral("neu%1.txt").arg(n), "vom Fremden " + QByteArray::number(n) + content);
        ProgramRun run = runSync(s, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, s);

        StrangersProcess watcher(world, kSwapSideFiles, {u.docs, world.authorized, QStringLiteral("neu")});
        ASSERT_TRUE(watcher.begun()) << watcher.stop().toStdString();
        run = runSync(u, kSyncAndExit);
        const QString swapped = watcher.stop().trimmed();
        ASSERT_GT(swapped.toInt(), 0) << swapped.toStdString() << "\n" << shown(run, u);

        EXPECT_EQ(run.status, 1) << shown(run, u);
        QFile keys(world.authorized);
        ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
        EXPECT_EQ(keys.readAll(), kAuthorized);
        EXPECT_EQ(modeOf(world.authorized), mode_t(0600));
        const QString log = u.log();
        // The side file named as the link it is when the run comes to put it in place (or as replaced, had the
        // swap been half done then).
        const QRegularExpression refusal(QRegularExpression::escape(u.docs) +
                                         QStringLiteral("/neu(\\d+)\\.txt\\.~[0-9a-f]{6}(") +
                                         QRegularExpression::escape(kRefused) + QStringLiteral("|: ") +
                                         QRegularExpression::escape(kSideReplaced) + QStringLiteral(")"));
        int named = 0;
        for (auto match = refusal.globalMatch(log); match.hasNext(); match.next())
            ++named;
        EXPECT_EQ(named, swapped.toInt()) << log.toStdString();
        for (int n = 1; n <= c.files; ++n)
            EXPECT_FALSE(isLink(u.docs + QStringLiteral("/neu%1.txt").arg(n))) << n;
    }
}

// Item: a new name in the team folder flips between a plain file of the stranger's and a link to the user's
// private key, in one step each time (the two are exchanged by renameat2), all through the user's runs. The
// upload reads only the file the run looked at: over every try the key never reaches the exchange folder; a try
// that met the link names it.
TEST(StrangersSwaps, AnUploadReadsOnlyTheFileTheRunLookedAt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    TeamWorld world;
    if (const QString error = world.start(); !error.isEmpty())
        GTEST_SKIP() << "accounts cannot be made here: " << error.toStdString();
    const QString stored = world.root.file(QStringLiteral("austausch"));
    world.teamFolder(stored);
    const Computer u(
        world.root, QStringLiteral("u"), stored + QLatin1Char('/'), QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n"));
    world.teamFolder(u.docs);
    // The stranger keeps the other half of each name in a folder of its own on the same disk.
    const QString& lager = world.own;

    const QString flipper = QStringLiteral(R"(import ctypes, os, sys
started, stop, folder, lager, key, tag, count = sys.argv[1:8]
libc = ctypes.CDLL(None, use_errno=True)
pairs = []
for n in range(int(count)):
    name = os.path.join(folder, 'neu%s_%d.txt' % (tag, n))
    with open(name, 'w') as f:
        f.write('harmlos %s %d\n' % (tag, n))
    other = os.path.join(lager, 'x%s_%d' % (tag, n))
    os.symlink(key, other)
    pairs.append((other.encode(), name.encode()))
open(started, 'w').close()
flips = 0
while not os.path.exists(stop):
    for other, name in pairs:
        libc.renameat2(-100, other, -100, name, 2)
        flips += 1
print(flips)
)");
    constexpr int Runs = 10;
    constexpr int Names = 20;
    int tries = 0;
    int refusals = 0;
    int statuses = 0;
    qsizetype logged = 0;
    for (int r = 0; r < Runs; ++r) {
        StrangersProcess flips(
            world, flipper, {u.docs, lager, world.privateKey, QString::number(r), QString::number(Names)});
        ASSERT_TRUE(flips.begun()) << flips.stop().toStdString();
        const ProgramRun run = runSync(u, kSyncAndExit);
        const QString flipped = flips.stop().trimmed();
        ASSERT_GT(flipped.toInt(), Names) << flipped.toStdString();
        tries += Names;
        statuses += run.status;
        const QString log = u.log();
        refusals += log.mid(logged).count(kRefused);
        logged = log.size();
        ASSERT_EQ(filesHolding(stored, kKey.left(30)), QStringList()) << "run " << r << "\n" << shown(run, u);
    }
    std::cout << tries << " tries: " << filesHolding(stored, "harmlos").size() << " plain files sent, " << refusals
              << " links named, " << statuses << " runs ending 1\n";
    EXPECT_GE(tries, 200);
    QFile key(world.privateKey);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), kKey);
    EXPECT_EQ(modeOf(world.privateKey), mode_t(0600));
}

// Item: a conflict's copy (the fetch the user sends to another name) and a version put back by a restore write
// through the same side file, which the stranger swaps as it is made: neither follows the link, the file there
// keeps what it held, and the refusal is named. The user's engine runs in this process, with the question
// answered as the window would.
TEST(StrangersSwaps, AConflictsCopyAndARestoreWriteNothingThroughASwappedSideFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    TeamWorld world;
    if (const QString error = world.start(); !error.isEmpty())
        GTEST_SKIP() << "accounts cannot be made here: " << error.toStdString();
    const AppWorld app;
    const QString exchange = world.root.file(QStringLiteral("austausch"));
    world.teamFolder(exchange);
    const QDateTime monday(QDate(2023, 3, 6), QTime(10, 15, 30));
    const auto untouched = [&world] {
        QFile keys(world.authorized);
        EXPECT_TRUE(keys.open(QIODevice::ReadOnly));
        EXPECT_EQ(keys.readAll(), kAuthorized);
        EXPECT_EQ(modeOf(world.authorized), mode_t(0600));
    };
    const auto namesRefusal = [](const RunComputer& c, const QString& file) {
        const QStringList named = c.recorder.events.filter(
            QRegularExpression(QRegularExpression::escape(file) + QStringLiteral("\\.~[0-9a-f]{6}(") +
                               QRegularExpression::escape(kRefused) + QStringLiteral("|: ") +
                               QRegularExpression::escape(kSideReplaced) + QStringLiteral(")")));
        EXPECT_EQ(named.size(), 1) << c.recorder.events.join(u'\n').toStdString();
    };

    {
        SCOPED_TRACE("a conflict's copy");
        RunComputer a(world.root, QStringLiteral("a"), exchange + QLatin1Char('/'));
        RunComputer b(world.root, QStringLiteral("b"), exchange + QLatin1Char('/'));
        world.teamFolder(b.docs().chopped(1));
        a.write(QStringLiteral("plan.txt"), "Grundlage", monday);
        a.run();
        b.run();
        ASSERT_EQ(b.read(QStringLiteral("plan.txt")), QByteArray("Grundlage"));
        // Large enough that the copy is still under way when the stranger's swap comes.
        a.write(QStringLiteral("plan.txt"), "von a" + QByteArray(8 << 20, 'a'), monday.addDays(1));
        b.write(QStringLiteral("plan.txt"), "von b", monday.addDays(1).addSecs(60));
        a.run();

        const QString copy = b.path(QStringLiteral("plan (Kopie).txt"));
        ScriptedSyncDialogs dialogs;
        dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& box) {
            box.Option1.Value = false;
            box.Option2.Value = true;
            box.Option3.Value = false;
            box.Command_SaveAsTag = copy;
            box.Tag.clear();
        };
        StrangersProcess watcher(world, kSwapSideFiles, {b.docs(), world.authorized, QStringLiteral("plan")});
        ASSERT_TRUE(watcher.begun()) << watcher.stop().toStdString();
        b.run();
        ASSERT_EQ(watcher.stop().trimmed(), QStringLiteral("1"))
            << b.recorder.events.join(u'\n').toStdString() << QDir(b.docs()).entryList().join(u' ').toStdString();
        ASSERT_EQ(dialogs.shownMsgBoxes.size(), 1);
        untouched();
        namesRefusal(b, copy);
        EXPECT_FALSE(isLink(copy));
        EXPECT_EQ(b.read(QStringLiteral("plan.txt")), QByteArray("von b"));
    }
    {
        SCOPED_TRACE("a version put back");
        const QString history = world.root.file(QStringLiteral("sicherung"));
        world.teamFolder(history);
        RunComputer c(world.root, QStringLiteral("c"), history + QLatin1Char('/'));
        world.teamFolder(c.docs().chopped(1));
        c.settings().typ = QStringLiteral("galdern");
        c.settings().FilePattern = QStringLiteral("[ID][EXT]");
        const QByteArrayList contents{QByteArray(8 << 20, 'e').prepend("eins"), QByteArray("zwei")};
        for (const QByteArray& content : contents) {
            c.write(QStringLiteral("bericht.txt"), content, monday.addDays(content == "zwei" ? 1 : 0));
            c.recorder.clear();
            c.engine().Galdern(QStringLiteral("scanadd version"), QString());
            ASSERT_TRUE(c.recorder.errors.isEmpty()) << c.recorder.events.join(u'\n').toStdString();
        }
        QString text;
        ASSERT_TRUE(TextFile::read(history + QStringLiteral("/index.dat.00001"), text));
        QString first;
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (StdModul::GetPropertyValue(line, QStringLiteral("Text")).endsWith(QStringLiteral("bericht.txt")))
                first = StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
        }
        ASSERT_FALSE(first.isEmpty()) << text.toStdString();

        StrangersProcess watcher(world, kSwapSideFiles, {c.docs(), world.authorized, QStringLiteral("bericht")});
        ASSERT_TRUE(watcher.begun()) << watcher.stop().toStdString();
        c.recorder.clear();
        c.engine().RestoreFiles(first + QLatin1Char('|') + c.path(QStringLiteral("bericht.txt")) +
                                QStringLiteral("|06.03.2023 10:15:30\n"));
        ASSERT_EQ(watcher.stop().trimmed(), QStringLiteral("1")) << c.recorder.events.join(u'\n').toStdString();
        untouched();
        namesRefusal(c, c.path(QStringLiteral("bericht.txt")));
        EXPECT_EQ(c.read(QStringLiteral("bericht.txt")), QByteArray("zwei"));
    }
}

// Item: the placed file swapped for a link to the user's authorized_keys the moment a download puts it in place,
// with a configuration that carries attributes (the sender's files are read-only, system and archive) and resets
// the archive bit after an upload and a download. The copy gets them before it takes the file's place: nothing is set
// through the name afterwards, so authorized_keys keeps its bytes, its 0600 and its extended attributes, and the copies
// the stranger took out of their place carry the attributes.
TEST(StrangersSwaps, APlacedFileSwappedForALinkGetsNoAttributesThroughIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    TeamWorld world;
    if (const QString error = world.start(); !error.isEmpty())
        GTEST_SKIP() << "accounts cannot be made here: " << error.toStdString();
    const QString stored = world.root.file(QStringLiteral("austausch"));
    world.teamFolder(stored);
    const QString flags =
        QStringLiteral("Flags=scanadd saveattributes resetarchivbitupload resetarchivbitdownload ?=ABaaaABABbC\r\n");
    const Computer s(world.root, QStringLiteral("s"), stored + QLatin1Char('/'), flags);
    const Computer u(world.root, QStringLiteral("u"), stored + QLatin1Char('/'), flags);
    world.teamFolder(u.docs);
    constexpr int Files = 20;
    for (int n = 1; n <= Files; ++n) {
        const QString name = QStringLiteral("neu%1.txt").arg(n);
        s.write(name, "vom Fremden " + QByteArray::number(n));
        ASSERT_TRUE(FileSystem::setAttributes(s.docs + QLatin1Char('/') + name,
                                              FileSystem::ReadOnly | FileSystem::System | FileSystem::Archive));
    }
    ProgramRun run = runSync(s, kSyncAndExit);
    ASSERT_EQ(run.status, 0) << shown(run, s);
    // The sent files lose their archive bit where they were read.
    for (int n = 1; n <= Files; ++n)
        EXPECT_EQ(FileSystem::attributes(s.docs + QStringLiteral("/neu%1.txt").arg(n)),
                  FileSystem::ReadOnly | FileSystem::System)
            << n;

    StrangersProcess swapper(world, kSwapPlacedFiles, {u.docs, world.own, world.authorized, QStringLiteral("neu")});
    ASSERT_TRUE(swapper.begun()) << swapper.stop().toStdString();
    run = runSync(u, kSyncAndExit);
    const QString swapped = swapper.stop().trimmed();
    ASSERT_GT(swapped.toInt(), 0) << swapped.toStdString() << "\n" << shown(run, u);

    QFile keys(world.authorized);
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    EXPECT_EQ(keys.readAll(), kAuthorized);
    EXPECT_EQ(modeOf(world.authorized), mode_t(0600));
    char value[16];
    EXPECT_LT(::getxattr(bytes(world.authorized).constData(), "user.vusk.attributes", value, sizeof value), 0);
    // The copies the stranger took out of their place are the user's downloads, with their attributes.
    const QStringList taken = QDir(world.own).entryList({QStringLiteral("platz*")}, QDir::Files | QDir::System);
    EXPECT_EQ(taken.size(), swapped.toInt()) << taken.join(u' ').toStdString();
    for (const QString& copy : taken) {
        const QString path = world.own + QLatin1Char('/') + copy;
        EXPECT_FALSE(isLink(path)) << copy.toStdString();
        EXPECT_EQ(FileSystem::attributes(path), FileSystem::ReadOnly | FileSystem::System) << copy.toStdString();
    }
}
