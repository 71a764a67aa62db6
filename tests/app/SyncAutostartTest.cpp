// Runs at session start and end: the configuration's line in the runner's autostart.ini, the Run value
// with its login entry, and the resident runner started and closed by its title.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "app/SyncStick.h"
#include "base/StdLog.h"
#include "base/StdRegistry.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/CommandLine.h"
#include "platform/WindowTitles.h"
#include "support/ScriptedPrompter.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

struct AutostartWorld
{
    AppWorld world;
    QString runner = world.root.file(QStringLiteral("Programme mit Blank")) + QLatin1Char('/');
    QString config = world.root.file(QStringLiteral("Mein Ordner/Bü\"ro.sync"));
    QWidget window;
    SyncControl* control = new SyncControl(&window);

    AutostartWorld()
    {
        QDir().mkpath(runner);
        QDir().mkpath(QFileInfo(config).absolutePath());
        // The fake runner notes how it was started.
        QFile script(runner + QStringLiteral("autostart"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\necho \"$@\" >> '" + runner.toUtf8() + "started'\n"));
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               RunKey,
                               QStringLiteral("SyncAutoStart"),
                               runner + QStringLiteral("autostart -run"));
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(TextFile::encode(QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=/x/\r\n\r\nPath=/y\r\n")));
        out.close();
        control->OpenFolder(config, false);
        MainWindowHandle = &window;
    }
    ~AutostartWorld() { MainWindowHandle = nullptr; }
    QStringList lines() const
    {
        QString text;
        TextFile::read(runner + QStringLiteral("autostart.ini"), text);
        QStringList all = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(all.takeLast(), QString());
        return all;
    }
    QStringList starts() const
    {
        QFile in(runner + QStringLiteral("started"));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                            : QStringList();
    }
    QString entry(const QString& mode) const
    {
        const QString program = vuskSyncModule::ProgramFile();
        const QString quoted = program.contains(u' ') ? QLatin1Char('"') + program + QLatin1Char('"') : program;
        return quoted + QStringLiteral(" \"") + QString(config).replace(u'"', QStringLiteral("\\\"")) +
               QStringLiteral("\" -ini \"") + IniFilePath + QStringLiteral("\" ") + mode + QStringLiteral(" -exitok");
    }
};

} // namespace

TEST(SyncAutostart, TheConfigurationsLineIsAddedReplacedAndRemovedInItsSection)
{
    AutostartWorld w;
    SyncControl& control = *w.control;

    // No file yet: it is made with the wait, the section and the line, the configuration path quoted with
    // its quote escaped.
    control.SetAutostart(QStringLiteral("start"), true);
    EXPECT_EQ(w.lines(),
              QStringList(
                  {QStringLiteral("Wait 5"), QString(), QStringLiteral("[start]"), w.entry(QStringLiteral("-sync"))}));
    EXPECT_TRUE(control.IsInAutostart(QStringLiteral("start")));
    EXPECT_FALSE(control.IsInAutostart(QStringLiteral("shutdown")));
    // A Run value that names a runner is left as it is.
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, RunKey, QStringLiteral("SyncAutoStart")),
              w.runner + QStringLiteral("autostart -run"));

    // Registered again as a backup: the line is replaced where it stands.
    control.Sync->Settings.typ = QStringLiteral("galdern");
    control.SetAutostart(QStringLiteral("start"), true);
    EXPECT_EQ(
        w.lines(),
        QStringList(
            {QStringLiteral("Wait 5"), QString(), QStringLiteral("[start]"), w.entry(QStringLiteral("-backup"))}));

    // For the session end: the section is appended and the runner started once to stay resident.
    control.SetAutostart(QStringLiteral("shutdown"), true);
    EXPECT_EQ(w.lines(),
              QStringList({QStringLiteral("Wait 5"),
                           QString(),
                           QStringLiteral("[start]"),
                           w.entry(QStringLiteral("-backup")),
                           QString(),
                           QStringLiteral("[shutdown]"),
                           w.entry(QStringLiteral("-backup"))}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.starts() == QStringList{QStringLiteral("-load")}; }, 30000))
        << w.starts().join(u' ').toStdString();
    WindowTitleServer resident;
    ASSERT_TRUE(resident.registerTitle(QStringLiteral("Tandrel Scheduler")));
    int closeRequests = 0;
    QObject::connect(&resident, &WindowTitleServer::closeRequested, [&] { ++closeRequests; });
    control.SetAutostart(QStringLiteral("shutdown"), true);
    // A resident runner is not started twice: without its window the same call starts one, and once that
    // start is there it is the only one after the first.
    resident.unregister();
    control.SetAutostart(QStringLiteral("shutdown"), true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return w.starts() == QStringList{QStringLiteral("-load"), QStringLiteral("-load")};
        },
        30000))
        << w.starts().join(u' ').toStdString();
    ASSERT_TRUE(resident.registerTitle(QStringLiteral("Tandrel Scheduler")));

    // The popup ticks what is registered; unticking the start leaves one empty line.
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("Ausführen beim Start von Windows"));
    w.window.show();
    control.DoCommand(QStringLiteral("Zeitsteuerung"));
    EXPECT_EQ(seen.entries,
              QStringList({QStringLiteral("Ausführen zu bestimmten Uhrzeiten"),
                           QStringLiteral("Ausführen beim Start von Windows (x)"),
                           QStringLiteral("Ausführen beim Beenden von Windows (x)")}));
    EXPECT_EQ(w.lines(),
              QStringList({QStringLiteral("Wait 5"),
                           QString(),
                           QStringLiteral("[start]"),
                           QString(),
                           QStringLiteral("[shutdown]"),
                           w.entry(QStringLiteral("-backup"))}));
    EXPECT_FALSE(control.IsInAutostart(QStringLiteral("start")));
    EXPECT_EQ(closeRequests, 0);

    // A line of another case is the configuration's too; removing the last shutdown command closes the
    // resident runner.
    QStringList lines = w.lines();
    lines.last() = lines.last().toUpper();
    ASSERT_TRUE(TextFile::write(w.runner + QStringLiteral("autostart.ini"),
                                lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(control.IsInAutostart(QStringLiteral("shutdown")));
    control.SetAutostart(QStringLiteral("shutdown"), false);
    EXPECT_EQ(w.lines(),
              QStringList({QStringLiteral("Wait 5"),
                           QString(),
                           QStringLiteral("[start]"),
                           QString(),
                           QStringLiteral("[shutdown]"),
                           QString()}));
    EXPECT_EQ(closeRequests, 1);
}

TEST(SyncAutostart, TheRunValueNamesTheRunnerAndIsWrittenOnce)
{
    AutostartWorld w;
    SyncControl& control = *w.control;
    ScriptedPrompter prompter;
    StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, RunKey, QStringLiteral("SyncAutoStart"));
    const QString programIni = vuskSyncModule::ProgramFolder() + QStringLiteral("autostart.ini");
    ASSERT_FALSE(QFileInfo::exists(programIni));

    // No runner in the program folder: Abort changes nothing.
    prompter.answer(Prompter::Answer::Abort);
    control.SetAutostart(QStringLiteral("start"), true);
    EXPECT_EQ(prompter.messages.last().text,
              QStringLiteral("Programm existiert nicht!\n\n") + vuskSyncModule::ProgramFolder() +
                  QStringLiteral("autostart"));
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, RunKey, QStringLiteral("SyncAutoStart")),
              QString());
    EXPECT_FALSE(QFileInfo::exists(programIni));

    // Ignore registers all the same: the Run value names the program folder, and the session's login
    // entry starts the same command.
    prompter.answer(Prompter::Answer::Ignore);
    control.SetAutostart(QStringLiteral("start"), true);
    const QString command = vuskSyncModule::ProgramFolder() + QStringLiteral("autostart -run");
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, RunKey, QStringLiteral("SyncAutoStart")), command);
    EXPECT_EQ(AutostartEntries::read(QStringLiteral("SyncAutoStart")), std::optional<QString>(command));
    EXPECT_TRUE(QFileInfo::exists(programIni));
    QFile::remove(programIni);
    EXPECT_TRUE(prompter.allUsed());
}

// A program others could change (its folder on a share) gets no login entry; the user's log says so in the
// user's language.
TEST(SyncAutostart, AProgramOthersCouldChangeGetsNoLoginEntryAndTheLogSaysSoInGerman)
{
    AutostartWorld w;
    SyncControl& control = *w.control;
    ScriptedPrompter prompter;
    StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, RunKey, QStringLiteral("SyncAutoStart"));
    const QString table = w.world.root.write(
        QStringLiteral("drives"),
        QStringLiteral("C\t3\t/\r\nS\t4\t%1\tSHARE\tcifs\r\n").arg(QCoreApplication::applicationDirPath()).toUtf8());
    qputenv("VUSK_DRIVE_TABLE", QFile::encodeName(table));
    const QString programIni = vuskSyncModule::ProgramFolder() + QStringLiteral("autostart.ini");
    const QString log = w.world.root.file(QStringLiteral("sync.log"));
    const auto restore = qScopeGuard([&] {
        qunsetenv("VUSK_DRIVE_TABLE");
        SyncStick::KeepSettingsOnStick();
        StdLog::OpenLog(QString(), -1);
        QFile::remove(programIni);
    });
    ASSERT_FALSE(SyncStick::KeepSettingsOnStick());
    ASSERT_FALSE(SyncStick::MayRegister());
    ASSERT_FALSE(QFileInfo::exists(programIni));
    StdLog::OpenLog(log, 0);

    prompter.answer(Prompter::Answer::Ignore);
    control.SetAutostart(QStringLiteral("start"), true);
    EXPECT_FALSE(AutostartEntries::read(QStringLiteral("SyncAutoStart")).has_value());
    QString text;
    TextFile::read(log, text);
    EXPECT_TRUE(text.contains(QStringLiteral("Autostart-Eintrag nicht geschrieben, andere Benutzer könnten das "
                                             "Programm ändern: ")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Autostart entry"))) << text.toStdString();
}

// The runner splits each line by the command-line rules: every path of the configuration's line must come
// back from it as it is, and a path that would make a line of its own (a line break) is never written.
TEST(SyncAutostart, EveryPathComesBackWholeFromTheLineOrIsRefused)
{
    struct Case
    {
        const char* what;
        QString name; // below the test's folder
        bool written;
    };
    const Case cases[] = {
        {"backslashes before a quote and at the end", QStringLiteral("Ordner \\\\\" x\\\\/Büro\\\\"), true},
        {"a line break", QStringLiteral("Ordner/Büro\n-cmd Vorschau.sync"), false},
        {"a carriage return", QStringLiteral("Ordner/Büro\r.sync"), false},
        {"a tab", QStringLiteral("Ordner/Bü\tro.sync"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutostartWorld w;
        SyncControl& control = *w.control;
        const QString config = w.world.root.file(c.name);
        QDir().mkpath(QFileInfo(config).absolutePath());
        QFile::copy(w.config, config);
        control.OpenFolder(config, false);
        ASSERT_EQ(control.Sync->Settings.filename(), config);
        ScriptedPrompter prompter;
        if (!c.written)
            prompter.answer(Prompter::Answer::Ok);
        control.SetAutostart(QStringLiteral("start"), true);
        EXPECT_TRUE(prompter.allUsed());
        if (!c.written) {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Der Pfad enthält ein Steuerzeichen")));
            EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
            EXPECT_FALSE(QFileInfo::exists(w.runner + QStringLiteral("autostart.ini")));
            continue;
        }
        const QStringList lines = w.lines();
        ASSERT_EQ(lines.size(), 4);
        const QStringList args = CommandLine::split(lines.last());
        EXPECT_EQ(args,
                  (QStringList{vuskSyncModule::ProgramFile(),
                               config,
                               QStringLiteral("-ini"),
                               IniFilePath,
                               QStringLiteral("-sync"),
                               QStringLiteral("-exitok")}));
        EXPECT_TRUE(control.IsInAutostart(QStringLiteral("start")));
        control.SetAutostart(QStringLiteral("start"), false);
        EXPECT_FALSE(control.IsInAutostart(QStringLiteral("start")));
    }
}
