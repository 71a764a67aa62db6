// A configuration's commands run only when the user allowed them for that file: typed in the options, said
// "Ja" to once in the window, or named by the user's own timed runs when this version first started. Any
// other command is shown whole before it runs; a run that leaves one out fails, and says so once.
#include "Accounts.h"
#include "AppFixture.h"
#include "CommandFixture.h"

#include "RunComputer.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/VerbatimMessageBox.h"
#include "core/CommandAllowances.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/QtSyncDialogs.h"
#include "platform/AutostartEntries.h"
#include "platform/RunnerEntry.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"
#include "support/Acl.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

// A colleague's configuration that a real sync brought into the user's documents, below the home, asks for
// nothing and runs nothing headless: the run has nothing to transfer, names the command once, gives one
// verdict and ends with status 1. Once allowed, the same run runs it and succeeds, wherever the home lies.
TEST(SyncCommandAllowance, AConfigurationBroughtByASyncRunsNoCommandUnaskedHeadless)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    Computer colleague(root, QStringLiteral("kollege"), exchange);
    Computer user(root, QStringLiteral("user"), exchange);
    user.docs = user.home + QStringLiteral("/Dokumente");
    QDir().mkpath(user.docs);
    user.writeConfig(exchange);
    ASSERT_EQ(runSync(user, kSyncAndExit).status, 0);

    const QString marker = root.file(QStringLiteral("lief"));
    const QString command = marking(QStringLiteral("vor"), marker);
    const QString projectExchange = root.file(QStringLiteral("projekt-austausch")) + QLatin1Char('/');
    QDir().mkpath(colleague.docs + QStringLiteral("/Projekt"));
    emptyConfiguration(colleague.docs + QStringLiteral("/Projekt"),
                       QStringLiteral("Projekt"),
                       projectExchange,
                       QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));
    ASSERT_EQ(runSync(colleague, kSyncAndExit).status, 0);
    ASSERT_EQ(runSync(user, kSyncAndExit).status, 0);
    const QString brought = user.docs + QStringLiteral("/Projekt/Projekt.sync");
    ASSERT_TRUE(QFileInfo::exists(brought));

    const QStringList line{brought, QStringLiteral("-ini"), user.ini, QStringLiteral("-sync"), QStringLiteral("-exit")};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun refused = runProgram(QStringLiteral(SYNC_PROGRAM), line, user.home);
        EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(refused.err.count(UserPlaces::CommandNotRun(command)), 1) << refused.err.toStdString();
        EXPECT_EQ(refused.err.count(command), 1) << refused.err.toStdString();
        EXPECT_FALSE(refused.err.contains(StdRes::GetText(Text::AllFilesCurrent))) << refused.err.toStdString();
    }

    // Allowed, it runs, also from a home that the drive table calls a share (a home on NFS or CIFS).
    allowIn(user.home, brought, command);
    const QMap<QString, QString> onShare{
        {QStringLiteral("VUSK_DRIVE_TABLE"),
         root.write(QStringLiteral("drives"),
                    QStringLiteral("C\t3\t/\r\nH\t4\t%1\tHOME\tnfs\r\n").arg(user.home).toUtf8())}};
    const ProgramRun allowed = runProgram(QStringLiteral(SYNC_PROGRAM), line, user.home, onShare);
    EXPECT_EQ(allowed.status, 0) << allowed.err.toStdString();
    EXPECT_EQ(bytesOf(marker), QByteArray("vor\n"));

    // Changed by anyone, the command is another one: not allowed.
    const QString changed = marking(QStringLiteral("anders"), marker);
    QString text;
    ASSERT_TRUE(TextFile::read(brought, text));
    ASSERT_TRUE(TextFile::write(brought, text.replace(command, changed)));
    const ProgramRun again = runProgram(QStringLiteral(SYNC_PROGRAM), line, user.home, onShare);
    EXPECT_EQ(again.status, 1) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(UserPlaces::CommandNotRun(changed))) << again.err.toStdString();
    EXPECT_EQ(bytesOf(marker), QByteArray("vor\n"));
}

// The user's own program in a folder everybody may write (/var/tmp): another user put a marker of a portable
// program and settings that allow a command beside it. They are not the user's: the command does not run,
// and their files stay as they were.
TEST(SyncCommandAllowance, AnotherUsersFilesBesideTheUsersProgramAllowNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes another user's files";
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer user(root, QStringLiteral("user"), exchange);
    const QString marker = root.file(QStringLiteral("lief"));
    const QString command = marking(QStringLiteral("vor"), marker);
    const QString documents = user.home + QStringLiteral("/Dokumente");
    QDir().mkpath(documents);
    const QString configuration = emptyConfiguration(documents,
                                                     QStringLiteral("Projekt"),
                                                     exchange,
                                                     QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));

    const QString open = root.file(QStringLiteral("var-tmp"));
    QDir().mkpath(open);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    const QString program = open + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), program);
    const QString strangersMarker = open + QLatin1Char('/') + vuskSyncModule::PortableMarkerName();
    const QString strangersRegistry = open + QStringLiteral("/registry.txt");
    ASSERT_TRUE(QFile(strangersMarker).open(QIODevice::WriteOnly));
    allowInStore(strangersRegistry, configuration, command);
    const uid_t stranger = 65534;
    for (const QString& file : {strangersMarker, strangersRegistry})
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), stranger, stranger), 0);
    const QByteArray strangersSettings = bytesOf(strangersRegistry);

    const ProgramRun run = runProgram(program, QStringList{configuration} + kSyncAndExit, user.home);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(run.err.count(UserPlaces::CommandNotRun(command)), 1) << run.err.toStdString();
    EXPECT_EQ(bytesOf(strangersRegistry), strangersSettings);
    EXPECT_FALSE(QFileInfo::exists(open + QStringLiteral("/sync.ini")));
}

// An allowance holds only while nobody but the user can change its file, whichever release stored it: the
// store as the previous release's update left it (its notes, and an allowance for each configuration the
// user's runs named, judged nowhere) allows the user's own file, but not one in a team folder (root:team 2775,
// made under umask 002) where a stranger wrote the command, nor the user's file once the stranger owns it or
// an ACL entry lets the stranger write it. Headless the command does not run and the run names why; in the
// window the question comes at every run and says why, and "Ja" runs it that once.
TEST(SyncCommandAllowance, AnAllowanceHoldsOnlyWhileTheFileIsTheUsersAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a stranger and a team";
    Accounts accounts;
    if (!accounts.addStrangersTeam())
        GTEST_SKIP() << "accounts cannot be made here: " << accounts.error.toStdString();
    const uint stranger = Accounts::idOf(QStringLiteral("vuskfremd"), false);
    const uint team = Accounts::gidOfGroup(QStringLiteral("vusktrteam"));
    const UsersUmask umask;
    TempDir root;
    const Computer user(root, QStringLiteral("user"), root.file(QStringLiteral("exchange")));
    const QString program = usersProgram(user.home);
    const QString documents = user.home + QStringLiteral("/home/Dokumente");
    const QString marker = root.file(QStringLiteral("lief"));
    const QString teamFolder = root.file(QStringLiteral("srv/team"));
    QDir().mkpath(teamFolder);
    ASSERT_EQ(::chown(QFile::encodeName(teamFolder).constData(), 0, team), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(teamFolder).constData(), 02775), 0);
    // The notes the previous release's first start wrote.
    RegistryStore::instance().setLocation(usersStore(user.home));
    for (const char* note : {"UsersRunsAllowedOnUpdate", "CommandsAllowedOnUpdate"})
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               QStringLiteral("Software\\vusk\\Sync"),
                               QLatin1String(note),
                               QStringLiteral("2026-12-10T22:00:00Z"));
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    struct Case
    {
        const char* name;
        bool holds;
    };
    const Case cases[] = {
        {"Eigen", true},     // the user's own, in the user's folder
        {"Team", false},     // in the team folder, the stranger's command
        {"Fremd", false},    // the user's file, given to the stranger since
        {"AclDatei", false}, // the user's file, an ACL entry lets the stranger write it since
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString command = marking(name, marker);
        const QString exchange = root.file(name + QStringLiteral("-austausch")) + QLatin1Char('/');
        QString file;
        if (name == QLatin1String("Team")) {
            const mode_t before = ::umask(002);
            file = emptyConfiguration(
                teamFolder, name, exchange, QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));
            ::umask(before);
        } else {
            file = emptyConfiguration(
                documents, name, exchange, QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));
        }
        allowIn(user.home, file, command);
        // What the stranger was given; again after a run, whose save of the configuration makes a new file.
        const auto strangersHand = [&] {
            if (name == QLatin1String("Fremd")) {
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), stranger, stranger), 0);
            }
            if (name == QLatin1String("AclDatei")) {
                ASSERT_EQ(setfacl({QStringLiteral("-m"), QStringLiteral("u:vuskfremd:rw"), file}), QString());
            }
        };
        strangersHand();
        const QString notRun = UserPlaces::CommandNotRun(file, command);
        EXPECT_EQ(notRun == UserPlaces::CommandNotRun(command), c.holds) << "names why";

        const ProgramRun run = runProgram(program, QStringList{file} + kSyncAndExit, user.home);
        EXPECT_EQ(run.status, c.holds ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(bytesOf(marker).contains(c.name), c.holds) << run.err.toStdString();
        if (c.holds)
            continue;
        EXPECT_EQ(run.err.count(notRun), 1) << run.err.toStdString();
        // Taken back: once the file is the user's alone again, the command is asked about.
        const ProgramRun again = runProgram(program, QStringList{file} + kSyncAndExit, user.home);
        EXPECT_EQ(again.status, 1) << again.err.toStdString();
        EXPECT_FALSE(bytesOf(marker).contains(c.name)) << again.err.toStdString();

        // In the window: asked at every run, why said; "Ja" runs it this once.
        strangersHand();
        RegistryStore::instance().setLocation(usersStore(user.home));
        {
            ScriptedPrompter prompter;
            prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::No);
            EXPECT_TRUE(UserPlaces::MayRunCommand(file, name, command));
            EXPECT_FALSE(UserPlaces::MayRunCommand(file, name, command));
            ASSERT_EQ(prompter.messages.size(), 2);
            EXPECT_TRUE(prompter.messages.at(0).text.contains(CommandAllowances::WhyNotTheUsersAlone(file)))
                << prompter.messages.at(0).text.toStdString();
            EXPECT_TRUE(prompter.allUsed());
        }
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }
    EXPECT_EQ(bytesOf(marker), QByteArray("Eigen\n"));
}

namespace {

// The window of the program on one configuration, asking through its real dialogs, in German.
struct CommandWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QString marker = world.root.file(QStringLiteral("lief"));
    QString pre = marking(QStringLiteral("vor"), marker);
    QString post = marking(QStringLiteral("nach"), marker);
    std::unique_ptr<Computer> a;
    QtSyncDialogs dialogs;
    DialogPrompter prompter;
    Prompter* before = nullptr;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    CommandWindow()
    {
        EXPECT_TRUE(InstallQtTranslations());
        SyncDialogs::Install(&dialogs);
        before = Prompter::install(&prompter);
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root,
                                       QStringLiteral("a"),
                                       exchange,
                                       QStringLiteral("ScriptPre=") + pre + QStringLiteral("\r\nScriptPost=") + post +
                                           QStringLiteral("\r\n"));
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    ~CommandWindow()
    {
        Prompter::install(before);
        SyncDialogs::Install(nullptr);
        InstallQtTranslations(QStringLiteral("English"));
    }
    QStringList rows() const { return rowTexts(*control.vuskSheet1); }

    // One run of the open configuration, each question answered in turn; the commands each question showed.
    QStringList run(const QList<Prompter::Answer>& answers, int* opened = nullptr)
    {
        QStringList shown;
        ModalScript script(30000);
        for (const Prompter::Answer answer : answers) {
            script.then<VerbatimMessageBox>([&shown, answer](VerbatimMessageBox* box) {
                shown << box->Text1->toPlainText();
                QTest::mouseClick(box->button(answer), Qt::LeftButton);
            });
        }
        control.OpenFolder(a->config, false);
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(script.done());
        if (opened)
            *opened = script.opened();
        return shown;
    }
};

} // namespace

// In the window each command not allowed is asked about once: "Nein" runs nothing, and the run, with nothing
// to transfer, fails with one verdict and each sentence once; "Ja" runs it and is remembered; a changed
// command is asked about again.
TEST(SyncCommandAllowance, TheWindowAsksOnceAndASkippedCommandFailsTheRun)
{
    CommandWindow w;
    int opened = 0;
    w.run({Prompter::Answer::No, Prompter::Answer::No}, &opened);
    EXPECT_EQ(opened, 2);
    SaveScreenshot(&w.form, QStringLiteral("sync-command-not-allowed-result"));
    EXPECT_FALSE(QFileInfo::exists(w.marker));
    EXPECT_EQ(w.control.ResultType, 2) << w.control.ResultText.toStdString();
    const QStringList rows = w.rows();
    for (const QString& command : {w.pre, w.post})
        EXPECT_EQ(rows.filter(UserPlaces::CommandNotRun(command)).size(), 1) << rows.join(u'\n').toStdString();
    const QString succeeded = StdRes::GetText(Text::Succeeded);
    const QString notSucceeded = StdRes::GetText(Text::NotSucceeded);
    int verdicts = 0;
    for (const QString& row : rows) {
        EXPECT_FALSE(row.contains(StdRes::GetText(Text::AllFilesCurrent))) << row.toStdString();
        EXPECT_FALSE(row.contains(succeeded) && !row.contains(notSucceeded)) << row.toStdString();
        verdicts += row.contains(notSucceeded) ? 1 : 0;
    }
    EXPECT_EQ(verdicts, 1) << rows.join(u'\n').toStdString();

    // "Ja" to both: they run, and the run succeeds.
    const QStringList shown = w.run({Prompter::Answer::Yes, Prompter::Answer::Yes}, &opened);
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" Zeichen): ") + w.pre)) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(" Zeichen): ") + w.post)) << shown[1].toStdString();
    EXPECT_EQ(bytesOf(w.marker), QByteArray("vor\nnach\n"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    // Remembered: nothing is asked.
    w.run({}, &opened);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(bytesOf(w.marker), QByteArray("vor\nnach\nvor\nnach\n"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    // The file changed: its new command is asked about, the other one still runs.
    const QString changed = marking(QStringLiteral("neu"), w.marker);
    w.a->writeConfig(w.exchange,
                     QStringLiteral("ScriptPre=") + changed + QStringLiteral("\r\nScriptPost=") + w.post +
                         QStringLiteral("\r\n"));
    const QStringList asked = w.run({Prompter::Answer::No}, &opened);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(changed)) << asked[0].toStdString();
    EXPECT_EQ(bytesOf(w.marker), QByteArray("vor\nnach\nvor\nnach\nnach\n"));
    EXPECT_EQ(w.control.ResultType, 2) << w.control.ResultText.toStdString();
}

// A command of a mebibyte is asked about in the window run after run, answered by the keyboard: the question
// comes each time, whole; Enter gives "Nein" (the default), which runs nothing and fails the run; Tab to "Ja"
// and Space run it. No run ends without its question, nor as cancelled.
TEST(SyncCommandAllowance, AMebibyteCommandIsAskedAboutEveryTimeAndTheAnswerDecides)
{
    CommandWindow w;
    // A mebibyte in sixteen words after the shell's script: one word of a program's line holds 128 KiB at most.
    QString filler;
    for (int n = 0; n < 16; ++n)
        filler += QLatin1Char(' ') + QString(1 << 16, u'A');
    const QString cancelled = StdRes::GetText(Text::CancelledByUser);
    QByteArray ran;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A new command each round: the one allowed before is not asked about again.
        const QString word = QStringLiteral("gross%1").arg(round);
        const QString command = QStringLiteral("/bin/sh -c \"echo %1 >> '%2'\" sh").arg(word, w.marker) + filler;
        w.a->writeConfig(w.exchange, QStringLiteral("ScriptPre=") + command + QStringLiteral("\r\n"));
        for (const bool yes : {false, true}) {
            QString field;
            ModalScript script(600000);
            script.then<VerbatimMessageBox>([&field, yes](VerbatimMessageBox* box) {
                field = box->Text1->toPlainText();
                QWidget* no = box->button(Prompter::Answer::No);
                EXPECT_EQ(QApplication::focusWidget(), no);
                if (!yes) {
                    QTest::keyClick(no, Qt::Key_Return);
                    return;
                }
                // Tab goes from "Nein" to the field, then to "Ja".
                QTest::keyClick(no, Qt::Key_Tab);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), box->button(Prompter::Answer::Yes));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            });
            w.control.OpenFolder(w.a->config, false);
            w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
            EXPECT_TRUE(script.done());
            EXPECT_EQ(script.opened(), 1);
            // The field breaks a long text into lines of its own; the command has none.
            EXPECT_TRUE(QString(field).remove(u'\n').endsWith(QStringLiteral(": ") + command))
                << field.left(200).toStdString();
            if (yes)
                ran += word.toUtf8() + '\n';
            EXPECT_EQ(bytesOf(w.marker), ran) << yes;
            const QStringList rows = w.rows();
            EXPECT_TRUE(rows.filter(cancelled).isEmpty()) << rows.join(u'\n').toStdString();
            EXPECT_EQ(rows.filter(UserPlaces::CommandNotRun(command)).size(), yes ? 0 : 1);
            EXPECT_EQ(w.control.ResultType, yes ? 0 : 2) << w.control.ResultText.toStdString();
        }
    }
}

// A command allowed with "Ja" that cannot start (its program is not there, or one word is longer than a
// program's line may hold), before the run or after it, did not run: the run names it once and fails; it
// never stands as finished with all files current.
TEST(SyncCommandAllowance, ACommandThatCannotStartFailsTheRun)
{
    CommandWindow w;
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ScriptPre"), QStringLiteral("/nicht/da/befehl --jetzt")},
        {QStringLiteral("ScriptPost"),
         QStringLiteral("/bin/sh -c \"echo lang >> '%1'; : '%2'\"").arg(w.marker, QString(1 << 20, u'A'))}};
    for (const auto& [key, command] : cases) {
        SCOPED_TRACE(key.toStdString());
        w.a->writeConfig(w.exchange, key + QLatin1Char('=') + command + QStringLiteral("\r\n"));
        int opened = 0;
        w.run({Prompter::Answer::Yes}, &opened);
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(QFileInfo::exists(w.marker));
        const QStringList rows = w.rows();
        EXPECT_EQ(rows.filter(UserPlaces::CommandNotStarted(command)).size(), 1);
        EXPECT_TRUE(rows.filter(StdRes::GetText(Text::AllFilesCurrent)).isEmpty());
        EXPECT_EQ(w.control.ResultType, 2) << w.control.ResultText.toStdString();
    }
}

// The question shows what runs: a folder name that would make a box read markup, a comment that would hide
// part of the command, a word of 600 characters, a character that turns the text around and 2,400 no-break
// spaces or braille blanks that would push the rest out of sight each show whole, with the command's length
// and its end, in a box that differs from that of the harmless command they would pass for. "Nein" runs
// nothing, "Ja" runs what was shown; one box each.
TEST(SyncCommandAllowance, TheQuestionShowsTheWholeCommand)
{
    TempDir root;
    RegistryStore::instance().setLocation(root.file(QStringLiteral("registry.txt")));
    ASSERT_TRUE(InstallQtTranslations());
    DialogPrompter dialogs;
    Prompter* before = Prompter::install(&dialogs);
    const auto restore = qScopeGuard([before] {
        Prompter::install(before);
        InstallQtTranslations(QStringLiteral("English"));
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    });
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const QString marker = root.file(QStringLiteral("lief"));
    const QString shown = QStringLiteral("echo harmlos >> '%1'").arg(marker);
    const QString hidden = QStringLiteral("echo versteckt >> '%1'").arg(marker);
    const QString word(600, u'A');
    struct Case
    {
        const char* name;
        QString twin;    // what the box of an earlier version showed
        QString hostile; // what ran
        QString visible; // the hostile command as the field shows it
    };
    const QString sh = QStringLiteral("/bin/sh -c \"");
    const auto filled = [&](char16_t blank, bool tail) -> QString {
        return sh + shown + QStringLiteral("; : '") + QString(2400, QChar(blank)) + QLatin1Char('\'') +
               (tail ? QStringLiteral("; ") + hidden : QString()) + QLatin1Char('"');
    };
    const Case cases[] = {
        {"markup",
         sh + shown + QStringLiteral("; : ''\""),
         sh + shown + QStringLiteral("; : '<!--'; ") + hidden + QStringLiteral("; : '-->'\""),
         {}},
        {"long-word",
         sh + shown + QStringLiteral("; : ") + word + QLatin1Char('"'),
         sh + shown + QStringLiteral("; : ") + word + QStringLiteral("; ") + hidden + QLatin1Char('"'),
         {}},
        {"bidi",
         sh + shown + QStringLiteral("; : '") + QChar(0x202E) + QStringLiteral("'\""),
         sh + shown + QStringLiteral("; : '") + QChar(0x202E) + QStringLiteral("'; ") + hidden + QLatin1Char('"'),
         sh + shown + QStringLiteral("; : '\\u{202E}'; ") + hidden + QLatin1Char('"')},
        {"no-break-spaces",
         filled(0x00A0, false),
         filled(0x00A0, true),
         sh + shown + QStringLiteral("; : '\\u{00A0}×2400'; ") + hidden + QLatin1Char('"')},
        {"braille-blanks",
         filled(0x2800, false),
         filled(0x2800, true),
         sh + shown + QStringLiteral("; : '\\u{2800}×2400'; ") + hidden + QLatin1Char('"')},
    };
    // One configuration in a folder whose name a box would take for markup.
    RunComputer computer(root, QStringLiteral("a&lt;b"), exchange);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker);
        // The twin allowed, then the hostile command refused, then allowed.
        struct Step
        {
            const QString& command;
            Prompter::Answer answer;
            const char* picture;
            QByteArray ran; // the marker afterwards
        };
        const Step steps[] = {{c.twin, Prompter::Answer::Yes, "twin", "harmlos\n"},
                              {c.hostile, Prompter::Answer::No, "hostile", "harmlos\n"},
                              {c.hostile, Prompter::Answer::Yes, nullptr, "harmlos\nharmlos\nversteckt\n"}};
        QImage pictures[2];
        QString field;
        int n = 0;
        for (const Step& step : steps) {
            computer.settings().ScriptPre = step.command;
            ModalScript script(30000);
            script.then<VerbatimMessageBox>([&](VerbatimMessageBox* box) {
                QTest::qWait(50);
                if (step.picture) {
                    pictures[n] = box->grab().toImage();
                    SaveScreenshot(pictures[n],
                                   QStringLiteral("sync-command-question-%1-%2")
                                       .arg(QString::fromLatin1(c.name), QString::fromLatin1(step.picture)));
                }
                field = box->Text1->toPlainText();
                // The whole command wraps in the field and is seen at once.
                EXPECT_EQ(box->Text1->horizontalScrollBar()->maximum(), 0);
                EXPECT_EQ(box->Text1->verticalScrollBar()->maximum(), 0);
                EXPECT_EQ(box->Label1->textFormat(), Qt::PlainText);
                // "Nein" is the default and has the focus; Tab goes round the field and both buttons.
                auto* no = qobject_cast<QPushButton*>(box->button(Prompter::Answer::No));
                ASSERT_TRUE(no);
                EXPECT_TRUE(no->isDefault());
                EXPECT_EQ(QApplication::focusWidget(), no);
                EXPECT_EQ(no->text(), QStringLiteral("&Nein"));
                EXPECT_EQ(box->button(Prompter::Answer::Yes)->text(), QStringLiteral("&Ja"));
                QWidgetList order;
                for (int tab = 0; tab < 3; ++tab) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    order << QApplication::focusWidget();
                }
                EXPECT_EQ(order, (QWidgetList{box->Text1, box->button(Prompter::Answer::Yes), no}));
                QTest::mouseClick(box->button(step.answer), Qt::LeftButton);
            });
            computer.run();
            EXPECT_TRUE(script.done());
            EXPECT_EQ(script.opened(), 1);
            EXPECT_EQ(bytesOf(marker), step.ran);
            n += step.picture ? 1 : 0;
        }
        EXPECT_NE(pictures[0], pictures[1]);
        // The field names the configuration and the command's length, and ends with the whole command as it
        // runs; a long command's end, where the hidden part is, comes before it.
        const QString visible = c.visible.isEmpty() ? c.hostile : c.visible;
        EXPECT_TRUE(field.startsWith(QStringLiteral("Konfiguration: ") + computer.settings().filename() +
                                     QStringLiteral("\n\nBefehl (") +
                                     QLocale(QLocale::German).toString(c.hostile.size()) + QStringLiteral(" Zeichen)")))
            << field.toStdString();
        EXPECT_TRUE(field.endsWith(QStringLiteral(": ") + visible)) << field.toStdString();
        if (visible.size() > 300) {
            EXPECT_TRUE(field.section(QStringLiteral("\n\n"), 1, 1).contains(hidden)) << field.toStdString();
        }
    }
}

// Every character that does not show as itself is written out, a run of one as one with its count; letters,
// umlauts, plain blanks and visible symbols stay as they are.
TEST(SyncCommandAllowance, EveryCharacterThatDoesNotShowAsItselfIsWrittenOut)
{
    struct Case
    {
        QString command;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("cp \"Bericht über Müller.txt\" /tmp # ok ~ €"),
         QStringLiteral("cp \"Bericht über Müller.txt\" /tmp # ok ~ €")},
        {QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b"), QStringLiteral("a\\u{00A0}b")},
        {QStringLiteral("a") + QString(3, QChar(0x2800)) + QStringLiteral("b"), QStringLiteral("a\\u{2800}×3b")},
        {QString(QChar(0x115F)) + QChar(0x1160) + QChar(0x3164) + QChar(0xFFA0),
         QStringLiteral("\\u{115F}\\u{1160}\\u{3164}\\u{FFA0}")},
        {QStringLiteral("e") + QChar(0x0301) + QStringLiteral("x") + QChar(0xFE0F),
         QStringLiteral("e\\u{0301}x\\u{FE0F}")},
        {QChar(0x2003) + QStringLiteral("x") + QChar(0x3000) + QChar(0x200B) + QChar(0x00AD),
         QStringLiteral("\\u{2003}x\\u{3000}\\u{200B}\\u{00AD}")},
        {QStringLiteral("a\tb\r\n") + QString(QChar(0x2028)), QStringLiteral("a\\u{0009}b\\u{000D}\\u{000A}\\u{2028}")},
        {QStringLiteral("x") + QString::fromUcs4(U"\U000E0100\U000E0041", 2) + QChar(0xE000),
         QStringLiteral("x\\u{E0100}\\u{E0041}\\u{E000}")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("\\u{D800}x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandAllowances::Visible(c.command), c.shown) << c.shown.toStdString();
}

// A program that keeps its settings beside itself (a portable one) keeps what the user allows with "Ja" in the
// user's own store: its own store holds no allowance, and without the user's the command is asked about again.
TEST(SyncCommandAllowance, AnAllowanceOfAPortableProgramIsTheUsersOwn)
{
    CommandWindow w;
    const QString users = w.world.root.file(QStringLiteral("users-registry.txt"));
    CommandAllowances::KeepIn(users);
    const auto restore = qScopeGuard([] { CommandAllowances::KeepIn(QString()); });
    int opened = 0;
    w.run({Prompter::Answer::Yes, Prompter::Answer::Yes}, &opened);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(bytesOf(w.marker), QByteArray("vor\nnach\n"));
    w.run({}, &opened);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(bytesOf(users).contains("AllowedCommands"));
    EXPECT_FALSE(bytesOf(RegistryStore::instance().location()).contains("AllowedCommands"));

    CommandAllowances::KeepIn(QString());
    w.run({Prompter::Answer::No, Prompter::Answer::No}, &opened);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(bytesOf(w.marker), QByteArray("vor\nnach\nvor\nnach\n"));
}
