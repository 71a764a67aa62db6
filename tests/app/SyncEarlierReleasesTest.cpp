// The update from the real earlier releases: each one's own sync installed as the user's program and started
// as the user's runs start it, then replaced by this one. What the earlier release stored stays as it wrote
// it; this release judges it where it is used.
// CI builds no earlier release (some ten minutes each): the tests run where VUSK_SYNC_EABBB71 and
// VUSK_SYNC_CF69FF6 name the sync built from that commit of this repository, and skip elsewhere.
#include "Accounts.h"
#include "AppFixture.h"
#include "CommandFixture.h"
#include "UsersCrontab.h"

#include "core/CommandAllowances.h"
#include "core/UserPlaces.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QString kTakenOver = QStringLiteral("Erlaubt sind jetzt die Befehle");

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The earlier release's sync the variable names; "" when it names none.
QString earlierRelease(const char* variable)
{
    const QString program = qEnvironmentVariable(variable);
    return QFileInfo(program).isExecutable() ? program : QString();
}

// Installs a release as the user's program: in its place, which nobody else may change.
void install(const QString& release, const QString& program)
{
    copyStripped(release, program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs the command as the stranger, with the team as its only group; true when it ended with 0.
bool asStranger(uint stranger, uint team, const QStringList& command)
{
    return QProcess::execute(QStringLiteral("setpriv"),
                             QStringList{QStringLiteral("--reuid=%1").arg(stranger),
                                         QStringLiteral("--regid=%1").arg(team),
                                         QStringLiteral("--clear-groups"),
                                         QStringLiteral("--")} +
                                 command) == 0;
}

// A folder of the team, as an administrator makes one: root:team 2775.
void teamFolder(const QString& folder, uint team)
{
    QDir().mkpath(folder);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, team), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
}

// Whether the user's store holds the allowance, whatever the file is now.
bool given(const QString& home, const QString& configuration, const QString& command)
{
    RegistryStore::instance().setLocation(usersStore(home));
    const bool stored = CommandAllowances::IsGiven(configuration, command);
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    return stored;
}

// The configuration's "IndexSeen=" line, without its key.
QString indexSeen(const QString& configuration)
{
    QString text;
    TextFile::read(configuration, text);
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("IndexSeen=")))
            return line.mid(10);
    return QString();
}

} // namespace

// The earlier release a variable names, installed as the user's program, beside a stranger and the stranger's
// team.
class SyncEarlierReleases : public ::testing::Test
{
protected:
    Accounts accounts;
    uint stranger = 0;
    uint team = 0;
    std::optional<UsersCrontab> users;

    // Skips the test where the variable names no build of the commit or no stranger can be made.
    void installRelease(const char* variable, const char* commit)
    {
        const QString release = earlierRelease(variable);
        if (release.isEmpty())
            GTEST_SKIP() << variable << " names no sync built from commit " << commit;
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to make a stranger and a team";
        if (!accounts.addStrangersTeam())
            GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
        stranger = Accounts::idOf(QStringLiteral("vuskfremd"), false);
        team = Accounts::gidOfGroup(QStringLiteral("vusktrteam"));
        users.emplace();
        // The stranger reaches the team's folders in it.
        ASSERT_EQ(::chmod(QFile::encodeName(users->root.path()).constData(), 0755), 0);
        install(release, users->program);
    }
};

// Release eabbb71's update allowed the commands of every configuration the user's crontab names, judged
// nowhere, and keeps them in the user's store: that of a team configuration (root:team 2775, made under umask
// 002) into which a stranger of the team had written the stranger's command before, and that of a team
// configuration nobody touched. After the update to this release the allowances are still stored, but hold
// only while nobody but the user can change the file: the crontab's lines run the user's own configuration's
// command, status 0; the team configurations' commands do not run, each run names why and ends with 1.
TEST_F(SyncEarlierReleases, TheUpdateAllowanceOfEabbb71HoldsOnlyForTheUsersOwnFile)
{
    installRelease("VUSK_SYNC_EABBB71", "eabbb71");
    if (IsSkipped() || HasFailure())
        return;
    const UsersCrontab& world = *users;
    const QString folder = world.root.file(QStringLiteral("srv/team"));
    teamFolder(folder, team);
    struct Case
    {
        const char* name;
        bool teams;            // in the team folder
        const char* strangers; // the word of the stranger's command, written into the file before the update
        bool runs;
    };
    const Case cases[] = {
        {"Eigen", false, nullptr, true},
        {"Team", true, "Fremd", false},
        {"Geteilt", true, nullptr, false},
    };
    QByteArray table;
    QStringList files;
    QStringList commands;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const mode_t before = ::umask(c.teams ? 002 : 022);
        files << marked(world.root, c.teams ? folder : world.documents, name, world.marker);
        ::umask(before);
        commands << marking(name, world.marker);
        if (c.strangers) {
            // The stranger's editor writes into the file, which stays the user's.
            const QString strangers = marking(QString::fromLatin1(c.strangers), world.marker);
            ASSERT_TRUE(asStranger(stranger,
                                   team,
                                   {QStringLiteral("/usr/bin/python3"),
                                    QStringLiteral("-c"),
                                    QStringLiteral("import sys\n"
                                                   "path, old, new = sys.argv[1:4]\n"
                                                   "with open(path, 'r+b') as f:\n"
                                                   "    text = f.read().replace(old.encode(), new.encode())\n"
                                                   "    f.seek(0); f.write(text); f.truncate()\n"),
                                    files.last(),
                                    commands.last(),
                                    strangers}));
            commands.last() = strangers;
        }
        table += nightly(world.program, files.last());
    }
    world.write(table);

    // The release's first start is cron's, with the line of the user's own configuration.
    const ProgramRun first = runProgram(world.program, QStringList{files.first()} + kSyncAndExit, world.user.home);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ASSERT_EQ(first.err.count(kTakenOver), 1) << first.err.toStdString();
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(first.err.contains(files.at(i) + QStringLiteral("\n    Befehl: ") + commands.at(i)))
            << first.err.toStdString();
        ASSERT_TRUE(given(world.user.home, files.at(i), commands.at(i)));
    }

    // The update: this release in the program's place.
    usersProgram(world.user.home);
    QByteArray ran = "Eigen\n";
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString notRun = UserPlaces::CommandNotRun(files.at(i), commands.at(i));
        const ProgramRun run = runProgram(world.program, QStringList{files.at(i)} + kSyncAndExit, world.user.home);
        EXPECT_EQ(run.status, cases[i].runs ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(run.err.count(notRun), cases[i].runs ? 0 : 1) << run.err.toStdString();
        // One that does not hold is taken back where it is used.
        EXPECT_EQ(given(world.user.home, files.at(i), commands.at(i)), cases[i].runs);
        if (cases[i].runs)
            ran += QByteArray(cases[i].name) + '\n';
    }
    EXPECT_EQ(bytesOf(world.marker).toStdString(), ran.toStdString());
}

// Release cf69ff6 took over the user's crontab at its first start; a line the user added after it names a
// configuration whose command cf69ff6 refused at every run, and each run left its "IndexSeen=" line: with the
// token of the index it saw, or without one after a stranger who may write the exchange folder (root:team
// 2775) deleted the index's IndexTrail field. The update to this release reads the user's crontab again (the
// note cf69ff6 left is also that of the releases before it, which read none), but allows, once, only the
// command of a configuration no earlier release ran: the one cf69ff6 refused stays refused, token or not.
TEST_F(SyncEarlierReleases, ACommandCf69ff6RefusedStaysRefusedWhetherItsIndexHadATokenOrNot)
{
    installRelease("VUSK_SYNC_CF69FF6", "cf69ff6");
    if (IsSkipped() || HasFailure())
        return;
    const UsersCrontab& world = *users;
    const QString exchanges = world.root.file(QStringLiteral("srv/austausch"));
    teamFolder(exchanges, team);
    struct Case
    {
        const char* name;
        bool ran;          // cf69ff6 ran it
        bool trailDeleted; // the stranger deleted the trail of its index before cf69ff6's last run
        bool allows;
    };
    const Case cases[] = {
        {"NieGelaufen", false, false, true},
        {"MitToken", true, false, false},
        {"OhneToken", true, true, false},
    };
    QStringList files;
    QByteArray table;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString exchange = exchanges + QLatin1Char('/') + name;
        teamFolder(exchange, team);
        files << emptyConfiguration(world.documents,
                                    name,
                                    exchange + QLatin1Char('/'),
                                    QStringLiteral("ScriptPre=") + marking(name, world.marker) +
                                        QStringLiteral("\r\n"));
        // A file to transfer, so that a run saves an index.
        writeFileAt(world.documents + QLatin1Char('/') + name + QStringLiteral("-daten/Notiz.txt"), "Notiz\n");
        table += nightly(world.program, files.last());
    }
    // The release's first start, before the user wrote the lines into the crontab.
    const auto run = [&](const QString& file) {
        return runProgram(world.program, QStringList{file} + kSyncAndExit, world.user.home);
    };
    const ProgramRun first = run(files.at(1));
    ASSERT_EQ(first.status, 1) << first.err.toStdString();
    world.write(table);
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (!cases[i].ran)
            continue;
        const ProgramRun refused = run(files.at(i));
        ASSERT_EQ(refused.status, 1) << refused.err.toStdString();
        if (cases[i].trailDeleted) {
            const QString index =
                exchanges + QLatin1Char('/') + QString::fromLatin1(cases[i].name) + QStringLiteral("/index.dat");
            ASSERT_TRUE(bytesOf(index).contains("|IndexTrail="));
            ASSERT_TRUE(asStranger(
                stranger,
                team,
                {QStringLiteral("sed"), QStringLiteral("-i"), QStringLiteral("s/|IndexTrail=[^|\\r]*//"), index}));
            const ProgramRun again = run(files.at(i));
            ASSERT_EQ(again.status, 1) << again.err.toStdString();
        }
        // "line saves token", or "line saves" after an index without its trail.
        ASSERT_EQ(indexSeen(files.at(i)).split(QLatin1Char(' ')).size(), cases[i].trailDeleted ? 2 : 3)
            << indexSeen(files.at(i)).toStdString();
    }
    ASSERT_FALSE(QFileInfo::exists(world.marker));

    // The update: this release in the program's place.
    usersProgram(world.user.home);
    QByteArray ran;
    for (int start = 1; start <= 2; ++start) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            SCOPED_TRACE(start);
            const QString command = marking(QString::fromLatin1(cases[i].name), world.marker);
            const ProgramRun next = run(files.at(i));
            EXPECT_EQ(next.status, cases[i].allows ? 0 : 1) << next.err.toStdString();
            EXPECT_EQ(next.err.count(UserPlaces::CommandNotRun(files.at(i), command)), cases[i].allows ? 0 : 1)
                << next.err.toStdString();
            if (cases[i].allows)
                ran += QByteArray(cases[i].name) + '\n';
        }
    }
    EXPECT_EQ(bytesOf(world.marker).toStdString(), ran.toStdString());
}
