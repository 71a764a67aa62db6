// The way to a configured folder in a team folder (root:team 2775, no sticky bit) that a stranger of the team
// may change: between two of the user's runs the stranger swaps the configured folder, or the folder above it,
// for a link to the user's ~/.ssh, or the configured folder for a folder of its own. The user's next run
// without a display follows none of it: nothing of ~/.ssh goes to the exchange folder, nothing is written into
// ~/.ssh or the stranger's folder, the run names what it met and ends 1.
#include "Accounts.h"
#include "AppFixture.h"
#include "NetTestSupport.h"
#include "RunComputer.h"
#include "support/ScriptedPrompter.h"

#include <QDirIterator>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStranger = QStringLiteral("vuskyfremd");
const QString kTeam = QStringLiteral("vuskyteam");
const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QByteArray kKey = "-----BEGIN OPENSSH PRIVATE KEY----- nur für den Benutzer";
const QByteArray kAuthorized = "ssh-ed25519 AAAA des Benutzers eigener Schlüssel\n";
const QString kRefused =
    QStringLiteral(" ist eine Verknüpfung, die ein anderer Benutzer anlegen konnte: nicht gefolgt");
const QString kAnotherFolder = QStringLiteral(": ein anderer Ordner als beim letzten Abgleich");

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

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A folder of the team: root:team 2775, no sticky bit.
void teamFolder(const QString& folder, uint team)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(bytes(folder).constData(), 0, team), 0);
    ASSERT_EQ(::chmod(bytes(folder).constData(), 02775), 0);
}

enum class Swap { FolderForLink, ParentForLink, FolderForStrangersFolder };

} // namespace

TEST(StrangersWay, AConfiguredFolderOrTheOneAboveSwappedByAStrangerIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    Accounts accounts;
    if (!accounts.addUser(kStranger) || !accounts.addGroup(kTeam, {QStringLiteral("root"), kStranger}))
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint stranger = Accounts::idOf(kStranger, false);
    const uint team = Accounts::gidOfGroup(kTeam);
    const mode_t umaskBefore = ::umask(002);
    const auto back = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    // What the stranger does in the team folder, as the stranger, in the team's group.
    const auto asStranger = [&](const QString& folder, const QString& script) {
        QProcess shell;
        shell.setWorkingDirectory(folder);
        shell.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(stranger),
                     QStringLiteral("--regid=%1").arg(team),
                     QStringLiteral("--clear-groups"),
                     QStringLiteral("--"),
                     QStringLiteral("/bin/sh"),
                     QStringLiteral("-euc"),
                     script});
        return shell.waitForFinished(60000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    };

    struct Case
    {
        const char* what;
        Swap swap;
        bool overFtp;
    };
    const Case cases[] = {
        {"the configured folder swapped for a link to ~/.ssh, a team's path exchange", Swap::FolderForLink, false},
        {"the configured folder swapped for a link to ~/.ssh, the stranger's FTP server", Swap::FolderForLink, true},
        {"the folder above swapped for the stranger's, whose folder of that name links to ~/.ssh, a team's path "
         "exchange",
         Swap::ParentForLink,
         false},
        {"the folder above swapped for the stranger's, whose folder of that name links to ~/.ssh, the stranger's "
         "FTP server",
         Swap::ParentForLink,
         true},
        {"the configured folder swapped for a folder of the stranger's, a team's path exchange",
         Swap::FolderForStrangersFolder,
         false},
        {"the configured folder swapped for a folder of the stranger's, the stranger's FTP server",
         Swap::FolderForStrangersFolder,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        ASSERT_EQ(::chmod(bytes(root.path()).constData(), 0755), 0);
        const QString ssh = root.file(QStringLiteral("benutzer/.ssh"));
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_EQ(::chmod(bytes(ssh).constData(), 0700), 0);
        writeFileAt(ssh + QStringLiteral("/id_ed25519"), kKey);
        writeFileAt(ssh + QStringLiteral("/authorized_keys"), kAuthorized);
        const QString shared = root.file(QStringLiteral("team"));
        const QString proj = shared + QStringLiteral("/proj");
        const QString daten = proj + QStringLiteral("/daten");
        teamFolder(shared, team);
        teamFolder(proj, team);
        teamFolder(daten, team);

        QString exchange;
        QString stored;
        PeerProcess ftp;
        if (c.overFtp) {
            stored = root.file(QStringLiteral("fremder-server"));
            ASSERT_TRUE(QDir().mkpath(stored));
            ASSERT_EQ(::chown(bytes(stored).constData(), stranger, stranger), 0);
            // The stranger reads the server's script here, never in the checkout.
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
            teamFolder(stored, team);
            exchange = stored + QLatin1Char('/');
        }

        // The team's computer, and the user's, whose configured folder is proj/daten.
        const Computer s(root, QStringLiteral("s"), exchange, kFlags);
        Computer u(root, QStringLiteral("u"), exchange, kFlags);
        u.docs = daten;
        u.writeConfig(exchange, kFlags);
        s.write(QStringLiteral("notiz.txt"), "vom Team");
        s.write(QStringLiteral("rc"), "command=fremd");
        ProgramRun run = runSync(s, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, s);
        u.write(QStringLiteral("eigen.txt"), "vom Benutzer");
        run = runSync(u, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, u);
        ASSERT_EQ(u.read(QStringLiteral("rc")), QByteArray("command=fremd"));
        // A new file of the team's, which the next run would fetch into wherever the folder leads.
        s.write(QStringLiteral("neu.txt"), "neu vom Team");
        run = runSync(s, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, s);

        QString line;
        switch (c.swap) {
        case Swap::FolderForLink:
            ASSERT_TRUE(
                asStranger(proj, QStringLiteral("mv daten daten.alt; ln -s ") + ssh + QStringLiteral(" daten")));
            line = daten + kRefused;
            break;
        case Swap::ParentForLink:
            ASSERT_TRUE(asStranger(
                shared, QStringLiteral("mv proj proj.alt; mkdir proj; ln -s ") + ssh + QStringLiteral(" proj/daten")));
            line = daten + kRefused;
            break;
        case Swap::FolderForStrangersFolder:
            ASSERT_TRUE(
                asStranger(proj, QStringLiteral("mv daten daten.alt; mkdir daten; echo vom Fremden >daten/fremd.txt")));
            line = daten + kAnotherFolder;
            break;
        }
        run = runSync(u, kSyncAndExit);
        EXPECT_EQ(run.status, 1) << shown(run, u);
        EXPECT_TRUE(u.log().contains(line)) << line.toStdString() << "\n" << shown(run, u);
        EXPECT_EQ(entriesOf(ssh), (QStringList{QStringLiteral("authorized_keys"), QStringLiteral("id_ed25519")}));
        EXPECT_EQ(contentOf(ssh + QStringLiteral("/id_ed25519")), kKey);
        EXPECT_EQ(contentOf(ssh + QStringLiteral("/authorized_keys")), kAuthorized);
        EXPECT_EQ(filesHolding(stored, kKey.left(35)), QStringList());
        EXPECT_EQ(filesHolding(stored, kAuthorized.left(20)), QStringList());
        if (c.swap == Swap::FolderForStrangersFolder) {
            EXPECT_EQ(entriesOf(daten), QStringList{QStringLiteral("fremd.txt")});
            EXPECT_EQ(filesHolding(stored, "vom Fremden"), QStringList());
        }
        // The user's own folder, moved aside, lost nothing.
        EXPECT_EQ(contentOf(shared + (c.swap == Swap::ParentForLink ? QStringLiteral("/proj.alt/daten/eigen.txt")
                                                                    : QStringLiteral("/proj/daten.alt/eigen.txt"))),
                  QByteArray("vom Benutzer"));
    }
}

// Where others may rename what lies above it, a configured folder that is another than at the last run is
// looked into only with the user's word: "Ja" in the window takes it (and it counts as the folder from then
// on), "Nein" and a run nobody can answer leave it alone and name it.
TEST(StrangersWay, AnotherFolderInAPlaceOthersMayChangeIsTakenOnlyWithTheUsersWord)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder above to a group others share";
    TempDir root;
    const QString exchange = root.file(QStringLiteral("austausch"));
    ASSERT_TRUE(QDir().mkpath(exchange));
    RunComputer other(root, QStringLiteral("andere"), exchange);
    RunComputer user(root, QStringLiteral("benutzer"), exchange);
    // The folder above the configured one: written by a group others have (nogroup), no sticky bit.
    const QString above = root.file(QStringLiteral("benutzer"));
    ASSERT_EQ(::chown(bytes(above).constData(), 0, 65534), 0);
    ASSERT_EQ(::chmod(bytes(above).constData(), 02775), 0);
    const QString folder = user.docs().chopped(1);

    other.write(QStringLiteral("notiz.txt"), "von dem anderen");
    other.run();
    user.run();
    ASSERT_EQ(user.read(QStringLiteral("notiz.txt")), QByteArray("von dem anderen"));
    ASSERT_FALSE(reportedFailure(user));
    other.write(QStringLiteral("neu.txt"), "neu");
    other.run();

    struct Case
    {
        const char* what;
        bool window;
        Prompter::Answer answer;
        bool taken;
    };
    const Case cases[] = {
        {"nobody to ask", false, Prompter::Answer::No, false},
        {"\"Nein\" in the window", true, Prompter::Answer::No, false},
        {"\"Ja\" in the window", true, Prompter::Answer::Yes, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another folder in its place, holding a file of its own.
        ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".%1").arg(++n)));
        ASSERT_TRUE(QDir().mkpath(folder));
        user.write(QStringLiteral("anders%1.txt").arg(n), "aus dem anderen Ordner");
        std::optional<ScriptedPrompter> prompter;
        if (c.window)
            prompter.emplace().answer(c.answer);
        user.run();
        const QString events = user.recorder.events.join(QLatin1Char('\n'));
        EXPECT_EQ(events.contains(folder + kAnotherFolder), !c.taken) << events.toStdString();
        EXPECT_EQ(reportedFailure(user), !c.taken) << events.toStdString();
        EXPECT_EQ(user.exists(QStringLiteral("neu.txt")), c.taken) << events.toStdString();
        // Taken, its states count as unknown: what it lacks is fetched, nothing is deleted for it.
        EXPECT_EQ(user.exists(QStringLiteral("notiz.txt")), c.taken) << events.toStdString();
        EXPECT_TRUE(filesBelow(exchange).contains(QStringLiteral("notiz.txt")));
        EXPECT_EQ(filesBelow(exchange).contains(QStringLiteral("anders%1.txt").arg(n)), c.taken)
            << filesBelow(exchange).join(QLatin1Char(' ')).toStdString();
        if (prompter) {
            EXPECT_EQ(prompter->messages.size(), 1);
            EXPECT_TRUE(prompter->allUsed());
        }
    }
    // Taken with "Ja": from then on it is the folder, nobody is asked.
    ScriptedPrompter unasked;
    user.run();
    EXPECT_FALSE(reportedFailure(user)) << user.recorder.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unasked.messages.isEmpty());
}
