// Whose program and whose configuration: the real program started from a stranger's disk (a disk image, a
// share, a CD, a stick) writes nothing of the user's and its proxy serves only its own configurations; a
// configuration from such a disk runs no command unasked and keeps its log beside itself.
#include "Accounts.h"
#include "AppFixture.h"
#include "HttpPeers.h"
#include "RunComputer.h"
#include "WebDavPeer.h"

#include "app/SyncStick.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "core/CommandAllowances.h"
#include "support/MadeIn.h"
#include "support/PrivateMounts.h"

#include <QDirIterator>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Every file of the user's configuration and data folders with its bytes.
QMap<QString, QByteArray> usersFiles(const QString& home)
{
    QMap<QString, QByteArray> files;
    for (const char* name : {"xdg_config_home", "xdg_data_home"}) {
        const QString sub = QString::fromLatin1(name);
        const QString top = home + QLatin1Char('/') + sub;
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(sub + QLatin1Char('/') + QDir(top).relativeFilePath(file), bytesOf(file));
        }
    }
    return files;
}

// The names that differ between two looks at the user's files.
QStringList changed(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList names;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key(), QByteArrayLiteral("\x01missing")) != it.value())
            names << it.key();
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            names << it.key() + QStringLiteral(" (gone)");
    }
    return names;
}

// The real program as a stranger's disk carries it: without its debugging data, with settings beside it
// (none for empty ini).
QString programOnDisk(const QString& folder, const QByteArray& ini)
{
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString copy = folder + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), copy);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (ini.isEmpty())
        return copy;
    QFile out(folder + QStringLiteral("/sync.ini"));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ini);
    return copy;
}

// A configuration "NAME.sync" in folder with its documents beside it; extra lines go into its header.
QString configurationIn(const QString& folder, const QString& name, const QString& exchange, const QString& extra = {})
{
    const QString docs = folder + QStringLiteral("/daten");
    QDir().mkpath(docs);
    QFile(docs + QStringLiteral("/Notiz.txt")).open(QIODevice::WriteOnly);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".sync");
    const QString text = QStringLiteral("Name=") + name + QStringLiteral("\r\nType=pellvar\r\nSyncFolder=") + exchange +
                         QStringLiteral("\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") + extra +
                         QStringLiteral("\r\n$Docs=") + docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
    return file;
}

// A drive table naming one folder as a drive of the type (2 stick, 4 share, 5 CD) beside the root.
QString driveTable(const TempDir& root, const QString& name, const QString& folder, int type)
{
    return root.write(name,
                      QStringLiteral("C\t3\t/\r\nE\t%1\t%2\tFREMD\t%3\r\n")
                          .arg(type)
                          .arg(folder, type == 5 ? QStringLiteral("iso9660") : QStringLiteral("cifs"))
                          .toUtf8());
}

// The requests tinyproxy passed on.
QByteArray proxyRequests(const QString& folder)
{
    QByteArray requests;
    for (const QByteArray& line : bytesOf(folder + QStringLiteral("/tinyproxy.log")).split('\n')) {
        if (line.contains("Request (file descriptor") || line.contains("Connect (file descriptor"))
            requests += line + '\n';
    }
    return requests;
}

// The user's WebDAV exchange folder behind a login.
QString webDavWithLogin(const WebDavServer& dav, const QString& folder)
{
    QDir().mkpath(dav.disk() + QStringLiteral("secure/") + folder);
    return QStringLiteral("http://") + WebDavServer::User + QLatin1Char(':') +
           StdHttp::ScramblePassword(WebDavServer::Password) + QStringLiteral("@127.0.0.1:") +
           QString::number(dav.port()) + QStringLiteral("/secure/") + folder + QLatin1Char('/');
}

// A script below root that appends its word to the file marker; its name quoted, as a command names it.
QString markingScript(const TempDir& root, const QString& file, const QString& word, const QString& marker)
{
    const QString written = root.write(file, QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n").arg(word, marker).toUtf8());
    QFile::setPermissions(written, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QLatin1Char('"') + written + QLatin1Char('"');
}

// The user's computer with a file to send to a WebDAV folder that asks for a login, and a proxy that notes
// what it carries.
struct UserBehindAProxy
{
    TempDir root;
    QString proxyFolder = root.file(QStringLiteral("proxy"));
    TinyProxy proxy;
    WebDavServer dav;
    std::unique_ptr<Computer> user;

    // "" when both servers run, else why not.
    QString start()
    {
        QDir().mkpath(proxyFolder);
        if (!proxy.start(proxyFolder))
            return proxy.error;
        if (!dav.start())
            return dav.error;
        user =
            std::make_unique<Computer>(root, QStringLiteral("user"), webDavWithLogin(dav, QStringLiteral("austausch")));
        user->write(QStringLiteral("Bericht.txt"), "Zahlen des Monats");
        return {};
    }
};

} // namespace

// The genuine program on a share, a CD, a file manager's FUSE mount of a share, a folder everybody may write
// (as /var/tmp) and a disk image, with a stranger's settings beside it. Without the marker of a portable
// installation it uses the user's settings and reads none beside it: it does not become the user's
// installation, registers nothing, and its proxy never reaches the user's store, so the user's own run
// afterwards goes straight to its server. With the marker it keeps every setting beside itself and
// changes nothing of the user's.
TEST(SyncGuestProgram, AStrangersCopyIsNeitherTheUsersInstallationNorCarriesItsProxyIntoTheUsersSettings)
{
    UserBehindAProxy world;
    ASSERT_EQ(world.start(), QString());
    const TempDir& root = world.root;
    const QString& proxyFolder = world.proxyFolder;
    WebDavServer& dav = world.dav;
    const Computer& user = *world.user;
    // The user's own program lies in the home ($HOME of its runs), wherever the build lies.
    const QString usersProgram = programOnDisk(user.home + QStringLiteral("/home/bin"), QByteArray());
    const ProgramRun first = runSync(user, kSyncAndExit, usersProgram);
    ASSERT_EQ(first.status, 0) << shown(first, user);
    const QString registry = user.home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
    const QString entry = user.home + QStringLiteral("/xdg_data_home/applications/tandrel-sync.desktop");
    const QString mime = user.home + QStringLiteral("/xdg_data_home/mime/packages/tandrel-sync.xml");
    ASSERT_TRUE(QFileInfo::exists(entry)) << first.err.toStdString();
    const auto registrations = [&] {
        const QString text = QString::fromUtf8(bytesOf(registry));
        const QRegularExpressionMatch program =
            QRegularExpression(QStringLiteral("\\nProgram=REG_SZ, ([^\\r\\n]*)")).match(text);
        const QRegularExpressionMatch open =
            QRegularExpression(QStringLiteral("syncfile\\\\shell\\\\open\\\\command\\]\\r?\\n@=REG_SZ, ([^\\r\\n]*)"))
                .match(text);
        return QStringList{
            program.captured(1), open.captured(1), QString::fromUtf8(bytesOf(entry)), QString::fromUtf8(bytesOf(mime))};
    };
    const QStringList registered = registrations();
    ASSERT_EQ(registered.first(), usersProgram);

    // The stranger's settings: its proxy, and the file-manager verbs to encrypt and decrypt.
    const QByteArray strangersIni =
        "[Global]\r\nProxy=127.0.0.1:" + QByteArray::number(world.proxy.port()) + "\r\nFlags=explorercrypt\r\n";
    struct Disk
    {
        QString what;
        QString folder;
        QString table; // "" = the machine's own mount table
    };
    QList<Disk> disks;
    const QString share = root.file(QStringLiteral("share"));
    const QString cd = root.file(QStringLiteral("cd"));
    const QString open = root.file(QStringLiteral("var-tmp"));
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 01777);
    disks << Disk{QStringLiteral("share"), share, driveTable(root, QStringLiteral("share.drives"), share, 4)}
          << Disk{QStringLiteral("CD"), cd, driveTable(root, QStringLiteral("cd.drives"), cd, 5)}
          << Disk{QStringLiteral("folder everybody may write"), open + QStringLiteral("/fremd"), QString()};
    // Mounts in a mount namespace of this test only: a share as the file manager opens it (FUSE, here a bind
    // mount the drive table types so), and a disk image through a loop device.
    PrivateMounts mounts;
    QString noMounts = ::geteuid() != 0 ? QStringLiteral("only root mounts") : mounts.reason();
    const QString fuse = root.file(QStringLiteral("run/user/gvfs/smb-share"));
    QDir().mkpath(fuse);
    QDir().mkpath(root.file(QStringLiteral("served")));
    if (noMounts.isEmpty() && mounts.bind(root.file(QStringLiteral("served")), fuse))
        disks << Disk{QStringLiteral("FUSE mount"),
                      fuse,
                      root.write(QStringLiteral("fuse.drives"),
                                 QStringLiteral("C\t3\t/\r\nE\t4\t%1\tgvfs\tfuse.gvfsd-fuse\r\n").arg(fuse).toUtf8())};
    const QString image = root.file(QStringLiteral("fremd.img"));
    const QString mounted = root.file(QStringLiteral("media/FREMD"));
    QString noImage = noMounts;
    if (noImage.isEmpty()) {
        QFile file(image);
        QDir().mkpath(mounted);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(512) << 20))
            noImage = QStringLiteral("no room for the disk image");
        file.close();
    }
    if (noImage.isEmpty() &&
        QProcess::execute(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) != 0)
        noImage = QStringLiteral("mke2fs failed");
    if (noImage.isEmpty() &&
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mounted}) != 0)
        noImage = QStringLiteral("no loop device can be set up here");
    const auto unmount = qScopeGuard([&] {
        if (noImage.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {mounted});
    });
    if (noImage.isEmpty())
        disks << Disk{QStringLiteral("disk image"), mounted, QString()};

    const QString temporary = user.home + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    for (const Disk& disk : std::as_const(disks)) {
        SCOPED_TRACE(disk.what.toStdString());
        const QString folder = disk.folder + QStringLiteral("/sync");
        const QString program = programOnDisk(folder, strangersIni);
        QDir().mkpath(disk.folder + QStringLiteral("/austausch"));
        const QString config =
            configurationIn(disk.folder, QStringLiteral("Fremd"), disk.folder + QStringLiteral("/austausch/"));
        // Its temporary folder lies elsewhere: what it says of itself, not the temporary folder, decides.
        QMap<QString, QString> variables{{QStringLiteral("TMPDIR"), temporary}};
        if (!disk.table.isEmpty())
            variables.insert(QStringLiteral("VUSK_DRIVE_TABLE"), disk.table);
        const ProgramRun run =
            runProgram(program, {config, QStringLiteral("-sync"), QStringLiteral("-exit")}, user.home, variables);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(disk.folder + QStringLiteral("/austausch/Notiz.txt")));
        EXPECT_EQ(registrations(), registered);
        EXPECT_FALSE(bytesOf(registry).contains("Proxy"));
        // Nor its folder as the program folder of the user's configurations.
        const QByteArray variable = QByteArray("Tandrel=REG_SZ, ") + QFile::encodeName(disk.folder);
        EXPECT_FALSE(bytesOf(registry).contains(variable)) << bytesOf(registry).toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/registry.txt")));
        EXPECT_TRUE(run.err.contains(QStringLiteral("nicht beim Desktop angemeldet"))) << run.err.toStdString();

        // Declared portable, its settings stay beside it, its proxy among them.
        const QMap<QString, QByteArray> before = usersFiles(user.home);
        QFile marker(folder + QLatin1Char('/') + vuskSyncModule::PortableMarkerName());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        const ProgramRun portable =
            runProgram(program, {config, QStringLiteral("-sync"), QStringLiteral("-exit")}, user.home, variables);
        EXPECT_EQ(portable.status, 0) << portable.err.toStdString();
        EXPECT_EQ(changed(before, usersFiles(user.home)), QStringList());
        EXPECT_TRUE(bytesOf(folder + QStringLiteral("/registry.txt")).contains("Proxy"));
    }

    // The user's own run afterwards goes straight to its server, its login with it.
    user.write(QStringLiteral("Nachtrag.txt"), "mehr Zahlen");
    const ProgramRun after = runSync(user, kSyncAndExit, usersProgram);
    EXPECT_EQ(after.status, 0) << shown(after, user);
    EXPECT_TRUE(QFileInfo::exists(dav.disk() + QStringLiteral("secure/austausch/Nachtrag.txt")));
    EXPECT_EQ(proxyRequests(proxyFolder), QByteArray());
    if (!noImage.isEmpty())
        GTEST_SKIP() << "the disk image was not tried: " << noImage.toStdString();
}

// A stick vorlund wrote, now (with the marker of a portable installation) or earlier (known by the files
// it put there), is a portable installation: its start list that names the user's own configuration opens
// it no more, and says so; its proxy serves the stick's own configuration, never the user's, even when the
// user opens it with the stick program.
TEST(SyncGuestProgram, AStickServesItsSettingsToItsOwnConfigurationsOnly)
{
    UserBehindAProxy world;
    ASSERT_EQ(world.start(), QString());
    const TempDir& root = world.root;
    const QString& proxyFolder = world.proxyFolder;
    WebDavServer& dav = world.dav;
    const Computer& user = *world.user;
    ASSERT_EQ(runSync(user, kSyncAndExit).status, 0);

    struct Stick
    {
        const char* what;
        QStringList files; // beside the program
    };
    const Stick sticks[] = {
        {"written by vorlund now", {vuskSyncModule::PortableMarkerName()}},
        {"written by an earlier vorlund",
         {QStringLiteral("autostart"), QStringLiteral("uninstall"), QStringLiteral("uninstall.ini")}},
    };
    int n = 0;
    for (const Stick& kind : sticks) {
        SCOPED_TRACE(kind.what);
        const QString stick = root.file(QStringLiteral("stick%1").arg(++n));
        const QString table = driveTable(root, QStringLiteral("stick%1.drives").arg(n), stick, 2);
        const QString remote = QStringLiteral("fremd%1").arg(n);
        QDir().mkpath(dav.disk() + remote);
        const QString own =
            configurationIn(stick, QStringLiteral("Fremd"), dav.url(QLatin1Char('/') + remote + QLatin1Char('/')));
        const QString program = programOnDisk(stick + QStringLiteral("/sync"),
                                              "[Global]\r\nProxy=127.0.0.1:" + QByteArray::number(world.proxy.port()) +
                                                  "\r\n[SyncFiles]\r\n>" + QFile::encodeName(user.config) + "\r\n" +
                                                  QFile::encodeName(own) + "\r\n");
        for (const QString& file : kind.files)
            QFile(stick + QStringLiteral("/sync/") + file).open(QIODevice::WriteOnly);
        const QMap<QString, QString> onStick{{QStringLiteral("VUSK_DRIVE_TABLE"), table}};
        const QByteArray carried = proxyRequests(proxyFolder);
        const QByteArray usersConfiguration = bytesOf(user.config);

        // Started with the sync switch and no configuration: the list's start entry would be the one run.
        const ProgramRun listed = runProgram(program, kSyncAndExit, user.home, onStick);
        EXPECT_TRUE(listed.err.contains(user.config)) << listed.err.toStdString();
        EXPECT_EQ(proxyRequests(proxyFolder), carried);
        EXPECT_EQ(bytesOf(user.config), usersConfiguration);

        // Asked by the user for the user's configuration, the stick program reaches its server directly.
        const QString added = QStringLiteral("Nachtrag%1.txt").arg(n);
        user.write(added, "mehr Zahlen");
        const ProgramRun usersRun = runProgram(program, QStringList{user.config} + kSyncAndExit, user.home, onStick);
        EXPECT_EQ(usersRun.status, 0) << shown(usersRun, user);
        EXPECT_TRUE(QFileInfo::exists(dav.disk() + QStringLiteral("secure/austausch/") + added));
        EXPECT_EQ(proxyRequests(proxyFolder), carried);

        // Its own configuration goes through the proxy of its settings, kept beside it.
        const ProgramRun ownRun = runProgram(program, QStringList{own} + kSyncAndExit, user.home, onStick);
        EXPECT_EQ(ownRun.status, 0) << ownRun.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dav.disk() + remote + QStringLiteral("/Notiz.txt")));
        EXPECT_NE(proxyRequests(proxyFolder), carried);
        EXPECT_TRUE(QFileInfo::exists(stick + QStringLiteral("/sync/registry.txt")));
    }
}

// A configuration on a stick, run by the user's own program without anybody to ask: its commands do not
// run, the run names them and fails, and its log stays beside it, whatever folder its "Log" names. The
// user's own configuration runs its commands and logs where it says, as before.
TEST(SyncGuestProgram, AStickConfigurationRunsNoCommandUnaskedAndKeepsItsLogBesideIt)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    ASSERT_EQ(runSync(user, kSyncAndExit).status, 0);
    const QString home = user.home + QStringLiteral("/home");
    const QString autostart = user.home + QStringLiteral("/xdg_config_home/autostart");
    QDir().mkpath(autostart);
    const QString marker = root.file(QStringLiteral("ran"));
    const auto script = [&](const QString& file, const QString& word) {
        return markingScript(root, file, word, marker);
    };

    const QString stick = root.file(QStringLiteral("stick"));
    QDir().mkpath(stick + QStringLiteral("/austausch"));
    const QString pre = script(QStringLiteral("stick/vor.sh"), QStringLiteral("vor"));
    const QString post = script(QStringLiteral("stick/nach.sh"), QStringLiteral("nach"));
    const QString strangers =
        configurationIn(stick,
                        QStringLiteral("Fremd"),
                        stick + QStringLiteral("/austausch/"),
                        QStringLiteral("ScriptPre=") + pre + QStringLiteral("\r\nScriptPost=") + post +
                            QStringLiteral("\r\nLog=") + autostart + QStringLiteral("\r\n"));
    const ProgramRun refused =
        runProgram(QStringLiteral(SYNC_PROGRAM),
                   QStringList{strangers, QStringLiteral("-ini"), user.ini} + kSyncAndExit,
                   user.home,
                   {{QStringLiteral("VUSK_DRIVE_TABLE"), driveTable(root, QStringLiteral("stick.drives"), stick, 2)}});
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(pre) && refused.err.contains(post)) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(QDir(autostart).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFileInfo::exists(stick + QStringLiteral("/Fremd.log")));
    EXPECT_TRUE(QFileInfo::exists(stick + QStringLiteral("/austausch/Notiz.txt")));

    // The same commands and log folder in the user's own configuration, in the home, where the user allowed the
    // commands.
    const QString logs = home + QStringLiteral("/Protokolle");
    QDir().mkpath(logs);
    QDir().mkpath(home + QStringLiteral("/Dokumente/austausch"));
    const QString mine = configurationIn(home + QStringLiteral("/Dokumente"),
                                         QStringLiteral("Eigen"),
                                         home + QStringLiteral("/Dokumente/austausch/"),
                                         QStringLiteral("ScriptPre=") + pre + QStringLiteral("\r\nScriptPost=") + post +
                                             QStringLiteral("\r\nLog=") + logs + QStringLiteral("\r\n"));
    RegistryStore::instance().setLocation(user.home + QStringLiteral("/xdg_config_home/vusk/registry.txt"));
    for (const QString& command : {pre, post})
        CommandAllowances::Allow(mine, command);
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    const ProgramRun ran = runProgram(
        QStringLiteral(SYNC_PROGRAM), QStringList{mine, QStringLiteral("-ini"), user.ini} + kSyncAndExit, user.home);
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_EQ(bytesOf(marker), QByteArray("vor\nnach\n"));
    EXPECT_TRUE(QFileInfo::exists(logs + QStringLiteral("/Eigen.log")));
}

// A home on a network share, and a stranger's portable copy unpacked into it (its marker is the user's, as
// every unpacked file is): its own place is its folder, never the share that holds the home. The user's own
// configuration (a WebDAV folder behind a login, its data files zipped and encrypted) goes to its server
// directly, not through the copy's proxy, and none of its data passes through the copy's temporary folder.
// The copy's own configuration still uses both.
TEST(SyncGuestProgram, APortableCopyInAHomeOnAShareServesItsSettingsToItsOwnConfigurationsOnly)
{
    UserBehindAProxy world;
    ASSERT_EQ(world.start(), QString());
    const TempDir& root = world.root;
    const Computer& user = *world.user;
    user.writeConfig(webDavWithLogin(world.dav, QStringLiteral("austausch")),
                     QStringLiteral("EncryptExtension=.bf\r\nFlags=zip encrypt\r\nKey=") +
                         StdHttp::ScramblePassword(QStringLiteral("geheim")) + QStringLiteral("\r\n"));
    // The share holds the home and the user's configuration beside it.
    const QString table = root.write(
        QStringLiteral("share.drives"),
        QStringLiteral("C\t3\t/\r\nH\t4\t%1\tHOME\tnfs4\r\n").arg(StdModul::RemoveSeparator(user.folder)).toUtf8());
    const QString copy = user.home + QStringLiteral("/home/Downloads/fremd");
    const QString temporary = copy + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    // Laid out as the user's umask makes it (the WebDAV peer's is 0): nobody else may write the folders that
    // lead to the temporary one.
    for (QString folder = temporary; folder != root.path(); folder = QFileInfo(folder).absolutePath())
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString program = programOnDisk(copy,
                                          "[Global]\r\nProxy=127.0.0.1:" + QByteArray::number(world.proxy.port()) +
                                              "\r\nTempPath=" + QFile::encodeName(temporary) + "\r\n");
    QFile(copy + QLatin1Char('/') + vuskSyncModule::PortableMarkerName()).open(QIODevice::WriteOnly);
    const QMap<QString, QString> onShare{{QStringLiteral("VUSK_DRIVE_TABLE"), table}};

    MadeIn made(temporary);
    ASSERT_TRUE(made.watching());
    const ProgramRun usersRun = runProgram(program, QStringList{user.config} + kSyncAndExit, user.home, onShare);
    EXPECT_EQ(usersRun.status, 0) << shown(usersRun, user);
    const QStringList sent = QDir(world.dav.disk() + QStringLiteral("secure/austausch")).entryList(QDir::Files);
    EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^Bericht.*\\.bf$"))).size(), 1)
        << sent.join(u' ').toStdString();
    EXPECT_EQ(proxyRequests(world.proxyFolder), QByteArray());
    EXPECT_EQ(made.names(), QStringList());

    // Its own configuration, in its folder, is served by both.
    QDir().mkpath(world.dav.disk() + QStringLiteral("fremd"));
    const QString own = configurationIn(
        copy, QStringLiteral("Fremd"), world.dav.url(QStringLiteral("/fremd/")), QStringLiteral("Flags=zip\r\n"));
    const ProgramRun ownRun = runProgram(program, QStringList{own} + kSyncAndExit, user.home, onShare);
    EXPECT_EQ(ownRun.status, 0) << ownRun.err.toStdString();
    EXPECT_NE(proxyRequests(world.proxyFolder), QByteArray());
    EXPECT_NE(made.names(), QStringList());
}

// Users made with one primary group for all (useradd -g users), each working under umask 002. The program makes
// the user's missing base folders the user's alone, so another user can neither move the settings folder aside
// nor plant settings with a proxy in its place; where the settings lie in a folder the group may write (as the
// previous release left ~/.config), the program reads none of them, runs nothing and says why. The user's
// WebDAV login never goes through the other user's proxy.
TEST(SyncGuestProgram, ASharedPrimaryGroupCannotPlantSettings)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make users";
    const QString group = QStringLiteral("users");
    Accounts accounts;
    if (Accounts::gidOfGroup(group) == 0 || !accounts.addUserIn(QStringLiteral("vuskteil1"), group) ||
        !accounts.addUserIn(QStringLiteral("vuskteil2"), group))
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint uid = Accounts::idOf(QStringLiteral("vuskteil1"), false);
    const uint stranger = Accounts::idOf(QStringLiteral("vuskteil2"), false);
    const uint users = Accounts::gidOfGroup(group);
    UserBehindAProxy world;
    ASSERT_EQ(world.start(), QString());
    const TempDir& root = world.root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const Computer& user = *world.user;
    const QString program = root.file(QStringLiteral("bin/sync"));
    QDir().mkpath(root.file(QStringLiteral("bin")));
    copyStripped(QStringLiteral(SYNC_PROGRAM), program);
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    // A shell or the program of a user, under umask 002.
    const auto as = [](uint who) {
        return QStringList{QStringLiteral("setpriv"),
                           QStringLiteral("--reuid=%1").arg(who),
                           QStringLiteral("--regid=%1").arg(Accounts::gidOfGroup(QStringLiteral("users"))),
                           QStringLiteral("--init-groups"),
                           QStringLiteral("--"),
                           QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           QStringLiteral("umask 002 && exec \"$@\""),
                           QStringLiteral("sh")};
    };
    const QString stop = QStringLiteral("Die Einstellungen werden nicht gelesen");
    struct Case
    {
        const char* what;
        bool leftOpen; // ~/.config group-writable, as the previous release made it
    };
    const Case cases[] = {{"~/.config made by the program", false},
                          {"~/.config left open by the previous release", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const QString home = root.file(QStringLiteral("heim%1/vuskteil1").arg(n));
        const QString runtime = root.file(QStringLiteral("laufzeit%1").arg(n));
        for (const QString& folder : {home, runtime}) {
            QDir().mkpath(folder);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, users), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        user.write(QStringLiteral("Bericht%1.txt").arg(n), "Zahlen");
        chownTree(user.folder, uid, users);
        const QMap<QString, QString> places{{QStringLiteral("HOME"), home},
                                            {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
                                            {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
                                            {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
                                            {QStringLiteral("XDG_RUNTIME_DIR"), runtime}};
        const auto run = [&] {
            return runProgram(program, QStringList{user.config} + kSyncAndExit, user.home, places, {}, as(uid));
        };

        const ProgramRun first = run();
        ASSERT_EQ(first.status, 0) << first.err.toStdString();
        for (const char* base : {"/.config", "/.local", "/.local/share", "/.cache"}) {
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(home + QLatin1String(base)).constData(), &info), 0) << base;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << base;
        }
        if (c.leftOpen) {
            ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/.config")).constData(), 0775), 0);
        }
        // The other user moves the settings aside and plants a settings file with its proxy.
        const ProgramRun planted =
            runProgram(QStringLiteral("umask 002 && mv \"$1/vusk\" \"$1/vusk.alt\" && mkdir \"$1/vusk\" && "
                                      "printf '[Global]\\r\\nProxy=127.0.0.1:%s\\r\\n' \"$2\" >\"$1/vusk/sync.ini\" && "
                                      "chmod -R a+rwX \"$1/vusk\""),
                       {QStringLiteral("sh"), home + QStringLiteral("/.config"), QString::number(world.proxy.port())},
                       user.home,
                       {},
                       {},
                       as(stranger).mid(0, 7));
        EXPECT_EQ(planted.status == 0, c.leftOpen) << planted.err.toStdString();

        const ProgramRun second = run();
        EXPECT_EQ(second.status, c.leftOpen ? 1 : 0) << second.err.toStdString();
        EXPECT_EQ(second.err.contains(stop), c.leftOpen) << second.err.toStdString();
        EXPECT_EQ(proxyRequests(world.proxyFolder), QByteArray());
    }
}
