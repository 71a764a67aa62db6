// Whose settings by declaration, registration only of what nobody else can change: the real program in a
// home and a program folder on a share, an installation of its own prefix after another copy, a program in
// a folder its user cannot write, and the sticks vorlund wrote, now and before.
#include "Accounts.h"
#include "AppFixture.h"

#include "app/SyncStick.h"
#include "base/StdRegistry.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/TaskFile.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/TimerFiles.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>

#include <QDirIterator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The real program, without its debugging data, as file in a folder of its own (made with the mode).
QString programIn(const QString& folder, mode_t mode = 0755)
{
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), mode);
    const QString copy = folder + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), copy);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    return copy;
}

QString usersRegistry(const Computer& computer)
{
    return computer.home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
}

QString desktopEntry(const Computer& computer)
{
    return computer.home + QStringLiteral("/xdg_data_home/applications/tandrel-sync.desktop");
}

// A value of the program's settings in a store file.
QString settingIn(const QString& registry, const QString& name)
{
    const QString text = QString::fromUtf8(bytesOf(registry));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\[HKEY_CURRENT_USER\\\\Software\\\\vusk\\\\Sync\\]\\r?\\n(?:[^\\[]*\\n)?") +
                           QRegularExpression::escape(name) + QStringLiteral("=REG_SZ, ([^\\r\\n]*)"))
            .match(text);
    return match.captured(1);
}

} // namespace

// Which folders declare a portable program: the marker vorlund writes now, the files an earlier vorlund
// put on a stick; an installed prefix (which holds the installer's own list too) and a plain folder do not,
// nor a marker another user put there (beside a copy in /var/tmp) or a marker in another user's folder.
TEST(SyncWhoseSettings, APortableProgramIsOneThatSaysSo)
{
    TempDir root;
    struct Case
    {
        const char* what;
        QStringList files;
        bool portable;
        uid_t owner = ::geteuid(); // of the files
        uid_t folderOwner = ::geteuid();
    };
    const uid_t stranger = ::geteuid() == 0 ? 65534 : 0;
    const QString marker = vuskSyncModule::PortableMarkerName();
    const Case cases[] = {
        {"a stick vorlund writes now", {QStringLiteral("sync"), marker}, true},
        {"a stick an earlier vorlund wrote",
         {QStringLiteral("sync"),
          QStringLiteral("autostart"),
          QStringLiteral("uninstall"),
          QStringLiteral("uninstall.ini")},
         true},
        {"an installed prefix",
         {QStringLiteral("sync"),
          QStringLiteral("vorlund"),
          QStringLiteral("uninstall"),
          QStringLiteral("uninstall.ini"),
          QStringLiteral("vorlund.ini")},
         false},
        {"a copy with settings beside it",
         {QStringLiteral("sync"), QStringLiteral("sync.ini"), QStringLiteral("registry.txt")},
         false},
        {"another user's marker", {QStringLiteral("sync"), marker}, false, stranger},
        {"another user's earlier stick files",
         {QStringLiteral("sync"), QStringLiteral("uninstall.ini")},
         false,
         stranger},
        {"a marker in another user's folder", {QStringLiteral("sync"), marker}, false, ::geteuid(), stranger},
    };
    int n = 0;
    QString skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = root.file(QString::number(++n));
        bool made = true;
        const auto own = [&](const QString& path, uid_t owner) {
            if (owner != ::geteuid() && ::chown(QFile::encodeName(path).constData(), owner, owner) != 0)
                made = false;
        };
        for (const QString& file : c.files)
            own(root.write(QString::number(n) + QLatin1Char('/') + file, "x"), c.owner);
        own(folder, c.folderOwner);
        if (!made) {
            skipped += QString::fromUtf8(c.what) + QStringLiteral(" (only root makes another user's files); ");
            continue;
        }
        EXPECT_EQ(SyncStick::IsPortableFolder(folder), c.portable);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "not tried: " << skipped.toStdString();
}

// A home on a share, and the user's program in it: the program uses the user's settings (nothing beside
// itself), registers nothing, and says once how to install it. The same program with the marker keeps
// every setting beside itself and leaves the user's alone.
TEST(SyncWhoseSettings, AProgramInAHomeOnAShareUsesTheUsersSettingsAndRegistersNothing)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    user.write(QStringLiteral("Bericht.txt"), "Zahlen");
    const QString bin = user.home + QStringLiteral("/home/bin");
    const QString program = programIn(bin);
    // The home is an NFS mount by the drive table.
    const QString table = root.write(QStringLiteral("drives"),
                                     QStringLiteral("C\t3\t/\r\nH\t4\t%1\tHOME\tnfs4\r\n").arg(user.home).toUtf8());
    const QMap<QString, QString> onShare{{QStringLiteral("VUSK_DRIVE_TABLE"), table}};
    const auto run = [&] { return runProgram(program, QStringList{user.config} + kSyncAndExit, user.home, onShare); };

    const ProgramRun first = run();
    EXPECT_EQ(first.status, 0) << shown(first, user);
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Bericht.txt")));
    // The user's settings, not beside the program.
    EXPECT_FALSE(settingIn(usersRegistry(user), QStringLiteral("ID")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/registry.txt")));
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/sync.ini")));
    // Nothing names it for the desktop; the user is told once.
    EXPECT_FALSE(QFileInfo::exists(desktopEntry(user)));
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("Program")), QString());
    const QString told = QStringLiteral("nicht beim Desktop angemeldet");
    EXPECT_EQ(first.err.count(told), 1) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(QStringLiteral("liegt auf einem Netzlaufwerk"))) << first.err.toStdString();
    const ProgramRun second = run();
    EXPECT_EQ(second.status, 0) << shown(second, user);
    EXPECT_FALSE(second.err.contains(told)) << second.err.toStdString();

    // Declared portable, the same program keeps its settings beside itself.
    const QByteArray usersStore = bytesOf(usersRegistry(user));
    ASSERT_TRUE(QFile(bin + QLatin1Char('/') + vuskSyncModule::PortableMarkerName()).open(QIODevice::WriteOnly));
    user.write(QStringLiteral("Nachtrag.txt"), "mehr");
    const ProgramRun portable = run();
    EXPECT_EQ(portable.status, 0) << shown(portable, user);
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Nachtrag.txt")));
    EXPECT_FALSE(settingIn(bin + QStringLiteral("/registry.txt"), QStringLiteral("ID")).isEmpty());
    EXPECT_EQ(bytesOf(usersRegistry(user)), usersStore);
    EXPECT_FALSE(portable.err.contains(told)) << portable.err.toStdString();
}

// The road of docs/sync.md (in the home, $HOME of the runs): a copy of the build's program runs first and is the
// user's; then an installation of its own prefix is the user's too: it uses the user's settings and takes
// the registration over. The settings file an earlier version kept beside the user's program goes over to
// the user's once. A copy in a folder anybody may write (as /var/tmp) then changes none of it.
TEST(SyncWhoseSettings, AnInstallationWithItsOwnPrefixIsTheUsersAlsoWhenAnotherCopyRanFirst)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    const QString built = programIn(user.home + QStringLiteral("/home/projekt/build/bin"));
    const auto start = [&](const QString& program) {
        return runProgram(program, {user.config, QStringLiteral("-exit")}, user.home);
    };
    const auto exec = [&] { return DesktopEntry::read(desktopEntry(user)).value(QStringLiteral("Exec")); };

    ASSERT_EQ(start(built).status, 0);
    EXPECT_EQ(exec(), built + QStringLiteral(" %f"));
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("Program")), built);
    const QString id = settingIn(usersRegistry(user), QStringLiteral("ID"));
    ASSERT_FALSE(id.isEmpty());

    // As an earlier version left it: the settings file beside the program it noted (an earlier version's note
    // carries no mark of a start that judged nothing), none of the user's. It is taken over once, and said.
    const QString usersIni = user.home + QStringLiteral("/xdg_config_home/vusk/sync.ini");
    QFile::remove(usersIni);
    {
        RegistryStore earlierStore(usersRegistry(user));
        earlierStore.deleteValue(StdRegistry::HKEY_CURRENT_USER,
                                 QStringLiteral("Software\\vusk\\Sync"),
                                 QStringLiteral("EarlierInstallationUnproved"));
    }
    const QByteArray earlier = "[Global]\r\nMakerUrl=http://hersteller.example/\r\n";
    writeFileAt(QFileInfo(built).absolutePath() + QStringLiteral("/sync.ini"), earlier);
    const ProgramRun takenOver = start(built);
    EXPECT_EQ(takenOver.status, 0) << takenOver.err.toStdString();
    EXPECT_TRUE(bytesOf(usersIni).startsWith(earlier)) << bytesOf(usersIni).toStdString();
    EXPECT_TRUE(takenOver.err.contains(QStringLiteral("gelten jetzt aus ") + usersIni)) << takenOver.err.toStdString();
    EXPECT_FALSE(start(built).err.contains(QStringLiteral("gelten jetzt"))) << "taken over once";

    QProcess install;
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {QStringLiteral("--install"),
                   QStringLiteral(BUILD_FOLDER),
                   QStringLiteral("--prefix"),
                   user.home + QStringLiteral("/home/x"),
                   QStringLiteral("--strip")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString installed = user.home + QStringLiteral("/home/x/bin/sync");
    const ProgramRun run = start(installed);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("ID")), id);
    EXPECT_FALSE(QFileInfo::exists(user.home + QStringLiteral("/home/x/bin/registry.txt")));
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("Program")), installed);
    EXPECT_EQ(exec(), installed + QStringLiteral(" %f"));
    EXPECT_FALSE(run.err.contains(QStringLiteral("nicht beim Desktop angemeldet"))) << run.err.toStdString();

    // A stranger's copy in a folder everybody may write, with its own settings beside it.
    const QString open = root.file(QStringLiteral("var-tmp"));
    const QString stranger = programIn(open + QStringLiteral("/fremd"));
    ::chmod(QFile::encodeName(open).constData(), 01777);
    root.write(QStringLiteral("var-tmp/fremd/sync.ini"), "[Global]\r\nProxy=127.0.0.1:9\r\n");
    const QByteArray entry = bytesOf(desktopEntry(user));
    const ProgramRun strangers = start(stranger);
    EXPECT_EQ(strangers.status, 0) << strangers.err.toStdString();
    EXPECT_EQ(bytesOf(desktopEntry(user)), entry);
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("Program")), installed);
    EXPECT_FALSE(bytesOf(usersRegistry(user)).contains("Proxy"));
    EXPECT_FALSE(bytesOf(user.home + QStringLiteral("/xdg_config_home/vusk/sync.ini")).contains("Proxy"));
    EXPECT_TRUE(strangers.err.contains(QStringLiteral("in das auch andere schreiben dürfen")))
        << strangers.err.toStdString();
}

// A program in a folder its user cannot write keeps telling its states apart: a file deleted on another
// computer is deleted here, never uploaded again, and no run starts afresh. Declared portable there, it
// cannot keep its settings: it refuses to synchronise and says why.
TEST(SyncWhoseSettings, AProgramInAFolderItsUserCannotWriteNeverStartsAfresh)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    TempDir root;
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    // Deletions travel unattended.
    const QString flags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    const Computer a(root, QStringLiteral("a"), exchange, flags);
    const Computer b(root, QStringLiteral("b"), exchange, flags);
    const Computer c(root, QStringLiteral("c"), exchange, flags);
    // The program stays root's, in a folder nobody else may write.
    const QString folder = root.file(QStringLiteral("programm"));
    const QString program = programIn(folder, 0755);
    for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
        QDir().mkpath(a.home + QLatin1Char('/') + QLatin1String(name));
    const auto runA = [&] {
        chownTreeToNobody(a.folder);
        chownTreeToNobody(exchange);
        return runProgram(program, QStringList{a.config} + kSyncAndExit, a.home, {}, {}, asNobody());
    };
    const QString afresh = QStringLiteral("beginnt neu");

    b.write(QStringLiteral("Brief.txt"), "Hallo");
    b.write(QStringLiteral("Bleibt.txt"), "bleibt");
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    const ProgramRun fetched = runA();
    ASSERT_EQ(fetched.status, 0) << shown(fetched, a);
    ASSERT_EQ(a.read(QStringLiteral("Brief.txt")), QByteArray("Hallo"));
    ASSERT_EQ(runSync(c, kSyncAndExit).status, 0);
    ASSERT_EQ(c.read(QStringLiteral("Brief.txt")), QByteArray("Hallo"));

    // B deletes the letter; A's next runs take the deletion and never start afresh.
    ASSERT_TRUE(QFile::remove(b.docs + QStringLiteral("/Brief.txt")));
    const ProgramRun deleted = runSync(b, kSyncAndExit);
    ASSERT_EQ(deleted.status, 0) << shown(deleted, b);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun again = runA();
        EXPECT_EQ(again.status, 0) << shown(again, a);
        EXPECT_FALSE(again.err.contains(afresh)) << again.err.toStdString();
        EXPECT_FALSE(a.log().contains(afresh)) << a.log().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(a.docs + QStringLiteral("/Brief.txt")));
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt")));
    ASSERT_EQ(runSync(c, kSyncAndExit).status, 0);
    EXPECT_FALSE(QFileInfo::exists(c.docs + QStringLiteral("/Brief.txt")));
    EXPECT_EQ(c.read(QStringLiteral("Bleibt.txt")), QByteArray("bleibt"));

    // Declared portable, it cannot write its settings beside itself: no run, and the reason.
    ASSERT_TRUE(QFile(folder + QLatin1Char('/') + vuskSyncModule::PortableMarkerName()).open(QIODevice::WriteOnly));
    a.write(QStringLiteral("Neu.txt"), "neu");
    const ProgramRun refused = runA();
    EXPECT_EQ(refused.status, 1) << shown(refused, a);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nicht zugeordnet"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(folder + QStringLiteral("/registry.txt"))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("Neu.txt")));
}

// With a display the window says it, once per program: a second start asks nothing.
TEST(SyncWhoseSettings, TheWindowSaysOnceThatAProgramOthersCanChangeIsNotRegistered)
{
    const AppWorld world;
    // The folder of this program is a share.
    const QString table = world.root.write(
        QStringLiteral("drives"),
        QStringLiteral("C\t3\t/\r\nS\t4\t%1\tSHARE\tcifs\r\n").arg(QCoreApplication::applicationDirPath()).toUtf8());
    qputenv("VUSK_DRIVE_TABLE", QFile::encodeName(table));
    // The share is the one reason: the walk ends at the program's folder as at a home, so the folders above
    // the checkout (/tmp's, where a clone may lie) give none.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const auto restore = qScopeGuard([home] {
        qunsetenv("VUSK_DRIVE_TABLE");
        qputenv("HOME", home);
    });
    ASSERT_EQ(SyncStick::WhyNotRegistrable(QCoreApplication::applicationFilePath()),
              QStringLiteral("liegt auf einem Netzlaufwerk"));
    ASSERT_FALSE(SyncStick::KeepSettingsOnStick());
    ASSERT_FALSE(SyncStick::MayRegister());

    // The real box, as the user sees it: the whole sentence with the program's path, the German button.
    ASSERT_TRUE(InstallQtTranslations());
    DialogPrompter dialogs;
    Prompter* before = Prompter::install(&dialogs);
    const auto back = qScopeGuard([before] {
        Prompter::install(before);
        InstallQtTranslations(QStringLiteral("English"));
    });
    QString text;
    ModalScript script;
    script.then<QMessageBox>([&text](QMessageBox* box) {
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));
        // Every line of the sentence lies inside the box.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(label);
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint()), label->size())));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        SaveScreenshot(box, QStringLiteral("sync-not-registered"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    SyncStick::TellWhenNotRegistered(true);
    SyncStick::TellWhenNotRegistered(true);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.opened(), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("liegt auf einem Netzlaufwerk"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QCoreApplication::applicationFilePath())) << text.toStdString();
    // The advice names no build tree: on a share no example folder of the home would do.
    EXPECT_FALSE(text.contains(QStringLiteral("cmake"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("auf einer lokalen Festplatte"))) << text.toStdString();
}

// Group write, as Debian's ssh judges it: a folder writable by a group that holds the user alone (the user's
// private group, which umask 002 lets write) is the user's; one of a group with another member, or another
// user's private group, is not.
TEST(SyncWhoseSettings, AFolderOfTheUsersPrivateGroupIsTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make groups and users";
    Accounts accounts;
    if (!accounts.addUser(QStringLiteral("vuskander")) ||
        !accounts.addGroup(QStringLiteral("vuskteam"), {QStringLiteral("root"), QStringLiteral("vuskander")}) ||
        !accounts.addGroup(QStringLiteral("vuskleer"), {}))
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    TempDir root;
    const QString program = programIn(root.file(QStringLiteral("home/bin")));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root.file(QStringLiteral("home"))));
    const auto restore = qScopeGuard([home] { qputenv("HOME", home); });
    struct Case
    {
        const char* what;
        QString group;
        mode_t mode;
        bool mine;
    };
    const QString others = QStringLiteral("in das auch andere schreiben dürfen");
    const Case cases[] = {
        {"root's own group (root alone has it)", QStringLiteral("root"), 0775, true},
        {"a group of root and another user", QStringLiteral("vuskteam"), 0775, false},
        {"another user's private group", QStringLiteral("vuskander"), 0775, false},
        {"a group without members", QStringLiteral("vuskleer"), 0775, false},
        {"root's own group, everybody writes", QStringLiteral("root"), 0777, false},
        {"root's own group, nobody else writes", QStringLiteral("root"), 0755, true},
    };
    const QString bin = root.file(QStringLiteral("home/bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(QFile::encodeName(bin).constData(), 0, Accounts::gidOfGroup(c.group)), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), c.mode), 0);
        const QString why = SyncStick::WhyNotRegistrable(program);
        if (c.mine)
            EXPECT_EQ(why, QString());
        else
            EXPECT_TRUE(why.contains(others)) << why.toStdString();
    }
}

// A user of a desktop with user private groups (umask 002) installs into the home: the folders come out
// group-writable, and the program is the user's all the same; it registers and, noted as the user's by an
// earlier release, takes over the settings file beside it. A copy in a folder a team may write is not, and the advice
// the user gets works under the same umask and names no build tree.
TEST(SyncWhoseSettings, AnInstallationUnderUmask002IsTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a user and run the program as that user";
    Accounts accounts;
    if (!accounts.addTeam())
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint uid = Accounts::idOf(QStringLiteral("vuskeigen"), false);
    const uint gid = Accounts::idOf(QStringLiteral("vuskeigen"), true);
    TempDir root;
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    const QString stripped = root.file(QStringLiteral("stripped/sync"));
    QDir().mkpath(root.file(QStringLiteral("stripped")));
    copyStripped(QStringLiteral(SYNC_PROGRAM), stripped);
    ::chmod(QFile::encodeName(stripped).constData(), 0755);
    for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
        QDir().mkpath(user.home + QLatin1Char('/') + QLatin1String(name));
    const QString earlierIni =
        root.write(QStringLiteral("stripped/sync.ini"), "[Global]\r\nMakerUrl=http://eigen.example/\r\n");
    // An earlier release noted the installation as the user's program: its settings file is the user's.
    writeFileAt(usersRegistry(user),
                (QStringLiteral("[HKEY_CURRENT_USER\\Software\\vusk\\Sync]\nProgram=REG_SZ, ") + user.home +
                 QStringLiteral("/home/x/bin/sync\n"))
                    .toUtf8());
    chownTree(user.folder, uid, gid);
    chownTree(exchange, uid, gid);
    const QStringList asUser{QStringLiteral("setpriv"),
                             QStringLiteral("--reuid=%1").arg(uid),
                             QStringLiteral("--regid=%1").arg(gid),
                             QStringLiteral("--init-groups"),
                             QStringLiteral("--")};
    const QString home = user.home + QStringLiteral("/home");
    // A shell of the user's, under umask 002.
    const auto shell = [&](const QString& script, const QStringList& args = {}) {
        return runProgram(
            QStringLiteral("sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral("umask 002 && ") + script, QStringLiteral("sh")} + args,
            user.home,
            {},
            {},
            asUser);
    };
    const auto start = [&](const QString& program) {
        return runProgram(program, QStringList{user.config} + kSyncAndExit, user.home, {}, {}, asUser);
    };
    const QString told = QStringLiteral("nicht beim Desktop angemeldet");

    // The install rules' files and modes, made under the user's umask.
    const ProgramRun installed = shell(
        QStringLiteral("mkdir -p \"$1/x/bin\" && cp \"$2\" \"$1/x/bin/sync\" && cp \"$3\" \"$1/x/bin/sync.ini\" && "
                       "touch \"$1/x/bin/uninstall.ini\" \"$1/x/bin/vorlund.ini\""),
        {home, stripped, earlierIni});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    ASSERT_EQ(QFileInfo(home + QStringLiteral("/x/bin")).permissions() & QFileDevice::WriteGroup,
              QFileDevice::WriteGroup);
    const ProgramRun first = start(home + QStringLiteral("/x/bin/sync"));
    EXPECT_EQ(first.status, 0) << shown(first, user);
    EXPECT_FALSE(first.err.contains(told)) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(desktopEntry(user)));
    EXPECT_EQ(settingIn(usersRegistry(user), QStringLiteral("Program")), home + QStringLiteral("/x/bin/sync"));
    EXPECT_TRUE(bytesOf(user.home + QStringLiteral("/xdg_config_home/vusk/sync.ini")).contains("eigen.example"));

    // A copy in a folder the team may write is not the user's; the advice, run as it stands, makes one that is.
    const ProgramRun team = shell(QStringLiteral("mkdir -p \"$1/team/bin\" && chgrp vuskteam \"$1/team/bin\" && "
                                                 "cp \"$2\" \"$1/team/bin/sync\""),
                                  {home, stripped});
    ASSERT_EQ(team.status, 0) << team.err.toStdString();
    const ProgramRun refused = start(home + QStringLiteral("/team/bin/sync"));
    EXPECT_EQ(refused.status, 0) << shown(refused, user);
    EXPECT_TRUE(refused.err.contains(told)) << refused.err.toStdString();
    const QString said = refused.err.simplified();
    const qsizetype from = said.indexOf(QStringLiteral("zum Beispiel mit: "));
    const qsizetype to = said.indexOf(QStringLiteral(" und starten Sie dann "));
    ASSERT_TRUE(from > 0 && to > from) << said.toStdString();
    const QString advice = said.mid(from + 18, to - from - 18);
    EXPECT_FALSE(advice.contains(QStringLiteral("build"))) << advice.toStdString();
    const ProgramRun followed = shell(advice);
    ASSERT_EQ(followed.status, 0) << advice.toStdString() << "\n" << followed.err.toStdString();
    const QString copy = home + QStringLiteral("/.local/opt/vusk/sync");
    const ProgramRun advised = start(copy);
    EXPECT_EQ(advised.status, 0) << shown(advised, user);
    EXPECT_FALSE(advised.err.contains(told)) << advised.err.toStdString();
}

// The road of the previous README: the build's program ran first and was noted as the user's, then
// `cmake --install --prefix ~/vusk` made an installation that the previous release took for a guest: it kept
// sync.ini, registry.txt (with the mark its configurations' states name) and its configurations beside
// itself, and the runner's line and the user's timed tasks named that sync.ini. This release installed over
// it takes all that over once and says so: B's deletion meanwhile stays deleted, no run starts afresh, and
// the runner and the tasks read the user's settings file.
TEST(SyncWhoseSettings, TheUpdateOfAnEarlierGuestInstallationCarriesItsSettingsAndStates)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    // Deletions travel unattended.
    const QString flags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    const Computer a(root, QStringLiteral("a"), exchange, flags);
    const Computer b(root, QStringLiteral("b"), exchange, flags);
    const QString home = a.home + QStringLiteral("/home");
    const QString built = programIn(home + QStringLiteral("/projekt/build/bin"));
    // It ran the configuration once, before there was anything to send: the user's settings hold a mark.
    ASSERT_EQ(runProgram(built, QStringList{a.config} + kSyncAndExit, a.home).status, 0);
    ASSERT_EQ(settingIn(usersRegistry(a), QStringLiteral("Program")), built);
    ASSERT_FALSE(settingIn(usersRegistry(a), QStringLiteral("StatesMark")).isEmpty());
    // The previous release kept that program's settings file beside it, none in the user's folder.
    const QString usersIni = a.home + QStringLiteral("/xdg_config_home/vusk/sync.ini");
    QFile::remove(usersIni);

    // The installation as the previous release left it: a guest with every setting beside itself, as a
    // portable program keeps them now.
    const QString bin = home + QStringLiteral("/vusk/bin");
    const QString guest = programIn(bin);
    for (const char* file : {"uninstall.ini", "vorlund.ini"})
        writeFileAt(bin + QLatin1Char('/') + QLatin1String(file), "x");
    const QString marker = bin + QLatin1Char('/') + vuskSyncModule::PortableMarkerName();
    writeFileAt(marker, "portabel\r\n");
    writeFileAt(bin + QStringLiteral("/sync.ini"), "[Global]\r\nMakerUrl=http://frueher.example/\r\n");
    const QString oldIni = bin + QStringLiteral("/sync.ini");
    const QString runnerLine = CommandLine::join({guest}) + QLatin1Char(' ') + CommandLine::quote(a.config) +
                               QStringLiteral(" -ini ") + CommandLine::quote(oldIni) + QStringLiteral(" -sync -exitok");
    writeFileAt(bin + QStringLiteral("/autostart.ini"),
                (QStringLiteral("Wait 5\r\n\r\n[start]\r\n") + runnerLine + QStringLiteral("\r\n")).toUtf8());
    // The user's timed tasks start it with that file, under either naming (a task named with ".job" too):
    // they prove the installation the user's.
    const TimerFiles::FakeTools tools(root.file(QStringLiteral("tools")));
    const QString tasks = a.home + QStringLiteral("/xdg_data_home/vusk/tasks/");
    const QStringList taskFiles{QStringLiteral("Nacht.job"), QStringLiteral("Abgleich.job.job")};
    for (const QString& file : taskFiles) {
        TaskDefinition task;
        task.program = guest;
        task.parameters = CommandLine::quote(a.config) + QStringLiteral(" -ini ") + CommandLine::quote(oldIni) +
                          QStringLiteral(" -sync -exit");
        QString error;
        QDir().mkpath(tasks);
        ASSERT_TRUE(TaskFile::save(tasks + file, task, error)) << error.toStdString();
    }
    b.write(QStringLiteral("Brief.txt"), "Hallo");
    b.write(QStringLiteral("Bleibt.txt"), "bleibt");
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    const auto runA = [&] { return runProgram(guest, QStringList{a.config} + kSyncAndExit, a.home); };
    const ProgramRun asGuest = runA();
    ASSERT_EQ(asGuest.status, 0) << shown(asGuest, a);
    ASSERT_EQ(a.read(QStringLiteral("Brief.txt")), QByteArray("Hallo"));
    const QString guestsMark = settingIn(bin + QStringLiteral("/registry.txt"), QStringLiteral("StatesMark"));
    ASSERT_FALSE(guestsMark.isEmpty());

    // This release installed over it; B deletes the letter meanwhile.
    ASSERT_TRUE(QFile::remove(marker));
    ASSERT_TRUE(QFile::remove(b.docs + QStringLiteral("/Brief.txt")));
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    const QString afresh = QStringLiteral("beginnt neu");
    const ProgramRun updated = runA();
    EXPECT_EQ(updated.status, 0) << shown(updated, a);
    EXPECT_FALSE(updated.err.contains(afresh)) << updated.err.toStdString();
    EXPECT_FALSE(a.log().contains(afresh)) << a.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(a.docs + QStringLiteral("/Brief.txt")));
    EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt")));
    EXPECT_TRUE(bytesOf(usersIni).contains("frueher.example"));
    EXPECT_EQ(updated.err.count(QStringLiteral("übernommen")), 1) << updated.err.toStdString();
    // The runner's logon runs read the user's settings file from now on.
    const QByteArray runner = bytesOf(bin + QStringLiteral("/autostart.ini"));
    EXPECT_FALSE(runner.contains(QFile::encodeName(oldIni))) << runner.toStdString();
    EXPECT_TRUE(runner.contains(QFile::encodeName(CommandLine::quote(usersIni)))) << runner.toStdString();
    EXPECT_TRUE(updated.err.contains(bin + QStringLiteral("/autostart.ini"))) << updated.err.toStdString();
    for (const QString& file : taskFiles) {
        SCOPED_TRACE(file.toStdString());
        TaskDefinition task;
        QString error;
        ASSERT_TRUE(TaskFile::load(tasks + file, task, error)) << error.toStdString();
        EXPECT_TRUE(task.parameters.contains(CommandLine::quote(usersIni))) << task.parameters.toStdString();
        EXPECT_FALSE(task.parameters.contains(oldIni)) << task.parameters.toStdString();
    }

    // Said once; B's deletion stays deleted everywhere.
    const ProgramRun again = runA();
    EXPECT_EQ(again.status, 0) << shown(again, a);
    EXPECT_FALSE(again.err.contains(QStringLiteral("übernommen"))) << again.err.toStdString();
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    EXPECT_FALSE(QFileInfo::exists(b.docs + QStringLiteral("/Brief.txt")));
    EXPECT_EQ(b.read(QStringLiteral("Bleibt.txt")), QByteArray("bleibt"));
    EXPECT_EQ(a.read(QStringLiteral("Bleibt.txt")), QByteArray("bleibt"));
}

// The advice for a program in a folder a team may write, typed as it stands in a shell of the user's, makes
// a program of the user's where it says: also when the program lies in ~/.local/opt/vusk/bin itself (a copy
// into ~/.local/opt/vusk would land beside it) or that folder is taken.
TEST(SyncWhoseSettings, TheAdviceToInstallWorksWhenTyped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make users and a group";
    Accounts accounts;
    if (!accounts.addTeam())
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint uid = Accounts::idOf(QStringLiteral("vuskeigen"), false);
    const uint gid = Accounts::idOf(QStringLiteral("vuskeigen"), true);
    const uint team = Accounts::gidOfGroup(QStringLiteral("vuskteam"));
    struct Case
    {
        const char* what;
        QString folder;   // of the program, below the home
        QString occupied; // a folder that is there already, below the home
    };
    const Case cases[] = {
        {"the team's ~/.local/opt/vusk/bin", QStringLiteral(".local/opt/vusk/bin"), QString()},
        {"the team's ~/team/bin, ~/.local/opt/vusk taken",
         QStringLiteral("team/bin"),
         QStringLiteral(".local/opt/vusk")},
    };
    const QStringList asUser{QStringLiteral("setpriv"),
                             QStringLiteral("--reuid=%1").arg(uid),
                             QStringLiteral("--regid=%1").arg(gid),
                             QStringLiteral("--init-groups"),
                             QStringLiteral("--")};
    const QString told = QStringLiteral("nicht beim Desktop angemeldet");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        const Computer user(root, QStringLiteral("user"), exchange);
        for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
            QDir().mkpath(user.home + QLatin1Char('/') + QLatin1String(name));
        const QString home = user.home + QStringLiteral("/home");
        const QString program = programIn(home + QLatin1Char('/') + c.folder);
        if (!c.occupied.isEmpty())
            QDir().mkpath(home + QLatin1Char('/') + c.occupied);
        chownTree(user.folder, uid, gid);
        chownTree(exchange, uid, gid);
        ASSERT_EQ(::chown(QFile::encodeName(QFileInfo(program).absolutePath()).constData(), uid, team), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(program).absolutePath()).constData(), 0775), 0);
        const auto start = [&](const QString& which) {
            return runProgram(which, QStringList{user.config} + kSyncAndExit, user.home, {}, {}, asUser);
        };

        const ProgramRun refused = start(program);
        EXPECT_EQ(refused.status, 0) << shown(refused, user);
        const QString said = refused.err.simplified();
        const QString from = QStringLiteral("zum Beispiel mit: ");
        const QString then = QStringLiteral(" und starten Sie dann ");
        const qsizetype at = said.indexOf(from);
        const qsizetype to = said.indexOf(then);
        ASSERT_TRUE(at > 0 && to > at) << said.toStdString();
        const QString advice = said.mid(at + from.size(), to - at - from.size());
        const QString advised = said.mid(to + then.size()).section(QLatin1Char(' '), 0, 0);
        ASSERT_TRUE(advised.startsWith(QStringLiteral("~/"))) << said.toStdString();
        const ProgramRun typed = runProgram(QStringLiteral("bash"),
                                            {QStringLiteral("-c"), QStringLiteral("umask 002 && ") + advice},
                                            user.home,
                                            {},
                                            {},
                                            asUser);
        ASSERT_EQ(typed.status, 0) << advice.toStdString() << "\n" << typed.err.toStdString();
        const QString copy = home + advised.mid(1);
        ASSERT_TRUE(QFileInfo(copy).isExecutable()) << advice.toStdString() << " then " << advised.toStdString();
        EXPECT_EQ(QFileInfo(copy).ownerId(), uid);
        const ProgramRun started = start(copy);
        EXPECT_EQ(started.status, 0) << shown(started, user);
        EXPECT_FALSE(started.err.contains(told)) << advice.toStdString() << "\n" << started.err.toStdString();
    }
}
