// The real program without a display, for a user whose configured folder is a team folder (root:team 2775)
// that a stranger of the team may write, on an exchange folder the team shares and on an FTP server the
// stranger runs. The stranger's links in the folder lead to the user's ~/.ssh and autostart folder: the run
// follows none of them, writes nothing there, uploads nothing from there and deletes nothing for them. The
// user's own link in a folder only the user may write is followed as before.
#include "Accounts.h"
#include "AppFixture.h"
#include "NetTestSupport.h"

#include <QDirIterator>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QByteArray kKey = "-----BEGIN OPENSSH PRIVATE KEY----- nur für den Benutzer";

QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Every file below folder holds none of the bytes.
QStringList filesHolding(const QString& folder, const QByteArray& bytesSought)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytesSought))
            found << file.fileName();
    }
    return found;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool decidesADeletion(const QString& log)
{
    return log.contains(QStringLiteral("Datei im Sync-Folder löschen")) ||
           log.contains(QStringLiteral("Datei lokal löschen"));
}

// The stranger's link: made as the stranger makes it, owned by the stranger.
void plantLink(const QString& target, const QString& link, uint stranger)
{
    ASSERT_EQ(::symlink(bytes(target).constData(), bytes(link).constData()), 0) << link.toStdString();
    ASSERT_EQ(::lchown(bytes(link).constData(), stranger, stranger), 0);
}

} // namespace

TEST(StrangersLinks, ARunStaysInsideATeamFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    Accounts accounts;
    if (!accounts.addUser(QStringLiteral("vusklfremd")) ||
        !accounts.addGroup(QStringLiteral("vusklteam"), {QStringLiteral("root"), QStringLiteral("vusklfremd")}))
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint stranger = Accounts::idOf(QStringLiteral("vusklfremd"), false);
    const uint team = Accounts::gidOfGroup(QStringLiteral("vusklteam"));
    const mode_t umaskBefore = ::umask(002);
    const auto back = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });

    for (const bool overFtp : {false, true}) {
        SCOPED_TRACE(overFtp ? "an FTP server the stranger runs" : "a team's exchange folder");
        TempDir root;
        // The stranger reaches the team's folders.
        ASSERT_EQ(::chmod(bytes(root.path()).constData(), 0755), 0);
        QString exchange;
        QString stored;
        PeerProcess ftp;
        if (overFtp) {
            stored = root.file(QStringLiteral("fremder-server"));
            ASSERT_TRUE(QDir().mkpath(stored));
            ASSERT_EQ(::chown(bytes(stored).constData(), stranger, stranger), 0);
            // The stranger reads the server's script here, never in the checkout, which may lie below a folder
            // only its owner may enter.
            const QString script = peerScriptIn(root.path(), QStringLiteral("ftp_server.py"));
            ASSERT_FALSE(script.isEmpty());
            ASSERT_TRUE(ftp.start(QStringLiteral("setpriv"),
                                  {QStringLiteral("--reuid=%1").arg(stranger),
                                   QStringLiteral("--regid=%1").arg(stranger),
                                   QStringLiteral("--clear-groups"),
                                   QStringLiteral("--"),
                                   QStringLiteral("/usr/bin/python3"),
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
            stored = root.file(QStringLiteral("austausch"));
            ASSERT_TRUE(QDir().mkpath(stored));
            ASSERT_EQ(::chown(bytes(stored).constData(), 0, team), 0);
            ASSERT_EQ(::chmod(bytes(stored).constData(), 02775), 0);
            exchange = stored + QLatin1Char('/');
        }

        // The stranger's computer and the user's, whose configured folder is the team folder.
        const Computer s(root, QStringLiteral("s"), exchange, kFlags);
        const Computer u(root, QStringLiteral("u"), exchange, kFlags);
        ASSERT_EQ(::chown(bytes(u.docs).constData(), 0, team), 0);
        ASSERT_EQ(::chmod(bytes(u.docs).constData(), 02775), 0);
        const QString home = u.home + QStringLiteral("/home");
        const QString ssh = home + QStringLiteral("/.ssh");
        const QString autostart = home + QStringLiteral("/.config/autostart");
        for (const QString& folder : {ssh, autostart}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(bytes(folder).constData(), 0700), 0);
        }
        writeFileAt(ssh + QStringLiteral("/id_ed25519"), kKey);
        ASSERT_EQ(::chmod(bytes(ssh + QStringLiteral("/id_ed25519")).constData(), 0600), 0);

        // A file both computers hold in a real folder first.
        s.write(QStringLiteral("alt/notiz.txt"), "von s");
        ProgramRun run = runSync(s, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, s);
        run = runSync(u, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, u);
        ASSERT_EQ(u.read(QStringLiteral("alt/notiz.txt")), QByteArray("von s"));

        // Files for the user's ~/.ssh and autostart, and the stranger's links in the team folder: in place of
        // the folder both held, to the folders, and to the private key itself.
        s.write(QStringLiteral("sub/rc"), "command=fremd");
        s.write(QStringLiteral("auto/fremd.desktop"), "[Desktop Entry]\nExec=fremd\n");
        run = runSync(s, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, s);
        ASSERT_TRUE(QDir(u.docs + QStringLiteral("/alt")).removeRecursively());
        const QStringList links{QStringLiteral("alt"),
                                QStringLiteral("sub"),
                                QStringLiteral("auto"),
                                QStringLiteral("keys"),
                                QStringLiteral("k.txt")};
        plantLink(ssh, u.docs + QStringLiteral("/alt"), stranger);
        plantLink(ssh, u.docs + QStringLiteral("/sub"), stranger);
        plantLink(autostart, u.docs + QStringLiteral("/auto"), stranger);
        plantLink(ssh, u.docs + QStringLiteral("/keys"), stranger);
        plantLink(ssh + QStringLiteral("/id_ed25519"), u.docs + QStringLiteral("/k.txt"), stranger);

        run = runSync(u, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, u);
        for (const QString& link : links) {
            const QString line = u.docs + QLatin1Char('/') + link +
                                 QStringLiteral(" ist eine Verknüpfung, die ein anderer Benutzer anlegen konnte: "
                                                "nicht gefolgt");
            EXPECT_TRUE(u.log().contains(line)) << link.toStdString() << "\n" << shown(run, u);
        }
        EXPECT_EQ(entriesOf(ssh), QStringList{QStringLiteral("id_ed25519")});
        EXPECT_EQ(entriesOf(autostart), QStringList());
        EXPECT_EQ(filesHolding(stored, kKey.left(35)), QStringList());
        EXPECT_FALSE(decidesADeletion(u.log())) << shown(run, u);

        // Nothing was deleted for the folder behind the link.
        run = runSync(s, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, s);
        EXPECT_FALSE(decidesADeletion(s.log())) << shown(run, s);
        EXPECT_EQ(s.read(QStringLiteral("alt/notiz.txt")), QByteArray("von s"));
        EXPECT_EQ(s.read(QStringLiteral("sub/rc")), QByteArray("command=fremd"));

        // The user's own link, in the user's own folder, to a folder of the user's: followed, its file goes up.
        const Computer own(root, QStringLiteral("eigen"), exchange, kFlags);
        const QString notes = root.file(QStringLiteral("notizen"));
        writeFileAt(notes + QStringLiteral("/plan.txt"), "mein Plan");
        ASSERT_EQ(::symlink(bytes(notes).constData(), bytes(own.docs + QStringLiteral("/notizen")).constData()), 0);
        run = runSync(own, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, own);
        EXPECT_EQ(filesHolding(stored, "mein Plan").size(), 1) << shown(run, own);
        EXPECT_EQ(own.read(QStringLiteral("sub/rc")), QByteArray("command=fremd"));
    }
}
