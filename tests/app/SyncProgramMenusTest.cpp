// The help and options menus of the main window: help file and web pages handed to the desktop, the
// problem report's files, the about box, the global options taken over at once, the program update from
// the menu and from the command line, and what may take the program's place after an update.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncDesktopFiles.h"
#include "app/SyncForm.h"
#include "app/SyncProgramFile.h"
#include "base/StdHttp.h"
#include "base/StdRegistry.h"
#include "controls/vuskButton.h"
#include "dialogs/SyncHelp.h"
#include "dialogs/SyncOptions.h"
#include "dialogs/SyncOptionsSettings.h"
#include "platform/DesktopEntry.h"
#include "services/StdBugreport.h"
#include "services/SyncUpdate.h"
#include "support/DesktopFileCheck.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/UpdateSigning.h"
#include "transport/SyncEngineTransport.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Stands in for the desktop: keeps every address the program hands over.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url.toString(QUrl::PreferLocalFile); }
};

// The main window with a configuration (or the start page) in a world of its own; the desktop's data
// folder is the test's too.
struct MenuWindow
{
    AppWorld world;
    QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    explicit MenuWindow(bool withConfiguration = true)
    {
        qputenv("XDG_DATA_HOME", world.root.file(QStringLiteral("share")).toLocal8Bit());
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
        if (withConfiguration)
            AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    ~MenuWindow()
    {
        if (oldDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome);
    }
    void choose(QAction* SyncMenus::*entry) { (control.Menus().*entry)->trigger(); }
};

QString registryProxy()
{
    return StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy"));
}

} // namespace

TEST(SyncProgramMenus, HelpAndWebPagesGoToTheDesktop)
{
    MenuWindow window;
    UrlRecorder desktop;
    const QString help = vuskSyncModule::ProgramFolder() + QStringLiteral("hilfe/index.html");

    window.choose(&SyncMenus::menu_help);
    window.form.activateWindow();
    QTest::keyClick(&window.form, Qt::Key_F1);
    for (QAction* SyncMenus::*entry : {&SyncMenus::menu_link1, &SyncMenus::menu_link2, &SyncMenus::menu_link3})
        window.choose(entry);
    EXPECT_EQ(desktop.urls,
              QStringList({help,
                           help,
                           QStringLiteral("https://tandrel.example.org/"),
                           QStringLiteral("https://tandrel.example.org/userguide/"),
                           QStringLiteral("https://tandrel.example.org/faq/")}));

    // The two popups as the bar shows them.
    for (const auto& [command, menu] :
         {std::pair{"Hilfe", "menu_helpmenu"}, std::pair{"Einstellungen", "menu_options"}}) {
        QTimer::singleShot(50, [&, name = QString::fromLatin1(menu)] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->objectName(), name);
            SaveScreenshot(popup, QStringLiteral("sync-") + name);
            popup->close();
        });
        window.control.DoCommand(QString::fromLatin1(command));
    }
}

TEST(SyncProgramMenus, F1WithoutABrowserSaysWhereTheHelpLies)
{
    MenuWindow window;
    // No program of the desktop takes the page.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    window.form.activateWindow();
    QTest::keyClick(&window.form, Qt::Key_F1);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Hilfe"));
    EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Die Hilfe konnte nicht geöffnet werden.")));
    EXPECT_TRUE(prompter.messages[0].text.endsWith(QStringLiteral("Die Hilfe liegt hier:\n") +
                                                   vuskSyncModule::ProgramFolder() +
                                                   QStringLiteral("hilfe/index.html")))
        << prompter.messages[0].text.toStdString();
}

TEST(SyncProgramMenus, TheHelpPagesLieBesideTheProgramAndAreInstalledWithIt)
{
    // The pages the help entry opens, beside the real program: German, and every link leads to a file beside them.
    const QString pages = QFileInfo(QStringLiteral(SYNC_PROGRAM)).absolutePath() + QStringLiteral("/hilfe/");
    const QStringList expected{QStringLiteral("index.html"),
                               QStringLiteral("assistent.html"),
                               QStringLiteral("synchronisation.html"),
                               QStringLiteral("ansichten.html"),
                               QStringLiteral("antworten.html")};
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
    for (const QString& name : expected) {
        SCOPED_TRACE(name.toStdString());
        QFile page(pages + name);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"de\">")));
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QString target = match.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(pages + target)) << target.toStdString();
        }
    }

    // An install puts the program and its help side by side.
    const TempDir prefix;
    QProcess install;
    install.start(
        QStringLiteral(CMAKE_PROGRAM),
        {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    EXPECT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(prefix.file(QStringLiteral("bin/sync"))).isExecutable());
    for (const QString& name : expected + QStringList{QStringLiteral("hilfe.css")})
        EXPECT_TRUE(QFileInfo::exists(prefix.file(QStringLiteral("bin/hilfe/") + name))) << name.toStdString();
}

TEST(SyncProgramMenus, AboutBoxAndProblemReport)
{
    MenuWindow window;
    // The maker's link: the project site unless the ini file says otherwise; empty hides it.
    struct Case
    {
        const char* setting;
        QString link;
    };
    const QList<Case> cases{{nullptr, QStringLiteral("https://tandrel.example.org/")},
                            {"https://hersteller.example.net/", QStringLiteral("https://hersteller.example.net/")},
                            {"", QString()}};
    QString shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting)
            vuskSyncModule::SetIniValue(
                QStringLiteral("Global"), QStringLiteral("MakerUrl"), QString::fromUtf8(c.setting));
        QString link;
        bool linkShown = false;
        int opened = 0;
        {
            ModalScript script;
            script.then<SyncHelp>([&](SyncHelp* about) {
                shown = about->Label1->text();
                link = about->Label3->text();
                linkShown = about->Label3->isVisible();
                if (!c.setting)
                    SaveScreenshot(about, QStringLiteral("sync-about"));
                about->accept();
            });
            window.choose(&SyncMenus::menu_about);
            opened = script.answered();
        }
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(linkShown, !c.link.isEmpty());
        if (linkShown) {
            EXPECT_EQ(link, c.link);
        }
    }
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Tandrel, Version "))) << shown.toStdString();

    // The report lists the configuration, its log, both index copies and the ini file.
    vuskSyncModule::SetIniValue(
        QStringLiteral("Global"), QStringLiteral("SupportUrl"), QStringLiteral("https://127.0.0.1:9/"));
    QStringList files;
    {
        ModalScript script;
        script.then<StdBugreport>([&](StdBugreport* report) {
            files = report->Files;
            report->reject();
        });
        window.choose(&SyncMenus::menu_bugreport);
        EXPECT_EQ(script.answered(), 1);
    }
    ASSERT_EQ(files.size(), 5) << files.join(u'\n').toStdString();
    EXPECT_EQ(files.at(0), window.a->config);
    EXPECT_EQ(files.at(1), window.a->folder + QStringLiteral("Büro.log"));
    EXPECT_TRUE(files.at(2).endsWith(QStringLiteral("1.dat")));
    EXPECT_TRUE(files.at(3).endsWith(QStringLiteral("2.dat")));
    EXPECT_EQ(files.at(4), IniFilePath);
}

TEST(SyncProgramMenus, OptionsAreStoredAndTakenOverAtOnce)
{
    MenuWindow window(false);
    const QString proxy = StdHttp::ScramblePassword(QStringLiteral("u")) + QLatin1Char(':') +
                          StdHttp::ScramblePassword(QStringLiteral("p")) + QStringLiteral("@proxy:3128");
    StdRegistry::WriteText(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy"), proxy);
    vuskSyncModule::SetIniValue(
        QStringLiteral("Global"), QStringLiteral("Flags"), QStringLiteral("noexplorersync loadonce"));
    window.form.LoadGlobalSettings();
    // A configuration in the folder of the installation ID, which moves with a new ID.
    const QString oldFolder = vuskSyncModule::DataFolderWithId();
    QDir().mkpath(oldFolder);
    QFile::copy(window.a->config, oldFolder + QStringLiteral("Büro.sync"));

    // Chosen as a person does: "Einstellungen", then "globale Optionen..."; the dialog opens once.
    QStringList filled;
    {
        ModalScript script(30000);
        script.then<SyncOptions>([&](SyncOptions* options) {
            filled =
                QStringList{options->T_User->text(),
                            options->T_Passwd->text(),
                            options->T_Server->text(),
                            options->T_Port->text(),
                            options->Option1[1]->isChecked() ? QStringLiteral("einmal") : QStringLiteral("jedes Mal")};
            options->T_Port->setText(QStringLiteral("8080"));
            options->Option1[0]->setChecked(true);
            options->Check2->setChecked(false);
            options->Check_ExtSync->setCheckState(Qt::Checked);
            options->T_ID->setText(QStringLiteral("büro2"));
            QTest::mouseClick(options->vuskButton1, Qt::LeftButton, {}, options->vuskButton1->rect().center());
        });
        PopupSeen seen;
        answerPopup(seen, QStringLiteral("globale Optionen..."));
        ASSERT_TRUE(clickCaption(*window.control.vuskMenuBar1, QStringLiteral("Einstellungen")));
        EXPECT_EQ(seen.menu, QStringLiteral("menu_options"));
        // A second handler of the entry would open its window within the same click, so once the click is
        // done there is nothing left to wait for.
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(filled, QStringList({"u", "p", "proxy", "3128", "einmal"}));

    // Stored scrambled, read back as typed, and in use by the engine at once.
    EXPECT_NE(registryProxy(), proxy);
    const SyncOptionsSettings::ProxyFields fields = SyncOptionsSettings::SplitProxy(registryProxy());
    EXPECT_EQ(QStringList({fields.user, fields.password, fields.server, fields.port}),
              QStringList({"u", "p", "proxy", "8080"}));
    EXPECT_FALSE(registryProxy().contains(QStringLiteral("u:p@")));
    EXPECT_EQ(window.control.Proxy(), registryProxy());
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString()),
              QStringLiteral("noexplorersync noscanpreview"));
    EXPECT_EQ(window.control.flags(), QStringLiteral("noexplorersync noscanpreview"));

    // The new ID names the configuration folder, with the configuration moved into it.
    EXPECT_EQ(vuskSyncModule::InstallationId(), QStringLiteral("büro2"));
    EXPECT_TRUE(QFileInfo::exists(vuskSyncModule::DataFolder() + QStringLiteral("büro2/Büro.sync")));
    EXPECT_FALSE(QFileInfo::exists(oldFolder + QStringLiteral("Büro.sync")));
    EXPECT_EQ(window.control.StatusView, 0);

    // The association reaches the desktop: a MIME type for "*.sync" and an entry that opens it.
    const QString entry = SyncDesktopFiles::ApplicationsFolder() + QStringLiteral("tandrel-sync.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(desktopFileProblems(entry), QString());
    const auto keys = DesktopEntry::read(entry);
    EXPECT_EQ(keys.value(QStringLiteral("MimeType")), QStringLiteral("application/x-tandrel-sync;"));
    EXPECT_TRUE(keys.value(QStringLiteral("Exec")).endsWith(QStringLiteral(" %f")));
    QFile mime(SyncDesktopFiles::MimePackagesFolder() + QStringLiteral("tandrel-sync.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mime.readAll().contains("<glob pattern=\"*.sync\"/>"));

    // Unticked, the registration and its desktop files go.
    {
        ModalScript script;
        script.then<SyncOptions>([](SyncOptions* options) {
            options->Check_ExtSync->setCheckState(Qt::Unchecked);
            QTest::keyClick(options->vuskSheet1, Qt::Key_Return);
        });
        window.choose(&SyncMenus::menu_configoptions);
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral(".sync"), QStringLiteral("@")),
              QString());
    EXPECT_FALSE(QFileInfo::exists(entry));
}

TEST(SyncProgramMenus, TheUpdateWindowGetsTheProjectsUpdateFolder)
{
    struct Row
    {
        const char* proxy;
        const char* location;
    };
    for (const Row& row : {Row{"", "https://tandrel.example.org/update/"},
                           Row{"proxy:3128", "https://proxy:3128!tandrel.example.org/update/"}})
        EXPECT_EQ(SyncControl::UpdateLocation(QString::fromLatin1(row.proxy)), QString::fromLatin1(row.location));

    MenuWindow window;
    window.control.setProxy(QStringLiteral("proxy:3128"));
    QString location;
    {
        ModalScript script;
        script.then<SyncUpdate>([&](SyncUpdate* update) {
            location = update->url();
            SaveScreenshot(update, QStringLiteral("sync-update-window"));
            update->Unload();
        });
        window.choose(&SyncMenus::menu_update);
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(location, QStringLiteral("https://proxy:3128!tandrel.example.org/update/"));
    EXPECT_TRUE(window.form.isVisible());
}

TEST(SyncProgramMenus, OnlyAWholeProgramOfOursMayReplaceTheProgram)
{
    TempDir root;
    QFile program(QStringLiteral(SYNC_PROGRAM));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QFile other(QStringLiteral("/bin/true"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));

    struct Row
    {
        const char* what;
        QByteArray bytes;
        bool accepted;
    };
    const QList<Row> rows{
        {"the program", bytes, true},
        {"the program with bytes appended", bytes + "\nneue Version\n", true},
        {"a download cut short", bytes.left(bytes.size() / 2), false},
        {"a download cut before its section table", bytes.left(bytes.size() - 64), false},
        {"a script", "#!/bin/sh\nrm -rf ~\n", false},
        {"another program", other.readAll(), false},
        {"an empty file", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = root.file(QString::fromLatin1(row.what).replace(u' ', u'_'));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.bytes);
        out.close();
        EXPECT_EQ(SyncProgramFile::Problem(file).isEmpty(), row.accepted)
            << SyncProgramFile::Problem(file).toStdString();
    }
}

TEST(SyncProgramMenus, ABrokenWaitingProgramIsDroppedAndTheProgramRuns)
{
    TempDir root;
    const QString folder = root.file(QStringLiteral("inst"));
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/sync");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PUBLISHER_SYNC_PROGRAM), program));
    QFile in(QStringLiteral(PUBLISHER_SYNC_PROGRAM));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Even a broken program of a newer release that the publisher signed is not put in place (the publisher's
    // own build counts as release 5).
    QFile cut(program + QLatin1Char('~'));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    const QByteArray part = in.read(in.size() / 3);
    cut.write(part);
    cut.close();
    writeFileAt(program + QStringLiteral(".manifest~"),
                UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), part}}, 6)));
    const QByteArray before = in.readAll();

    const ProgramRun run = runProgram(program, {QStringLiteral("-exit")}, root.file(QStringLiteral("home")));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(program + QLatin1Char('~')));
    EXPECT_EQ(QFileInfo(program).size(), QFileInfo(QStringLiteral(PUBLISHER_SYNC_PROGRAM)).size());
    EXPECT_TRUE(run.err.contains(QStringLiteral("unvollständig"))) << run.err.toStdString();
}

TEST(SyncProgramMenus, ASilentUpdateBringsTheInstallationUpToDateAndTheNextStartTakesTheNewProgram)
{
    TempDir root;
    const QDateTime old(QDate(2024, 1, 8), QTime(9, 0, 0));
    const QDateTime fresh(QDate(2024, 6, 3), QTime(14, 30, 0));
    const auto put = [&](const QString& relative, const QByteArray& bytes, const QDateTime& when) {
        writeFileAt(root.file(relative), bytes, when);
    };
    // The publisher's own build (release 5) takes its release 6.
    QFile in(QStringLiteral(PUBLISHER_SYNC_PROGRAM));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray program = in.readAll();
    const QByteArray mark("\nneue Version\n");

    // The release: a new program and a new readme, published into the update folder.
    put(QStringLiteral("release/sync"), program + mark, fresh);
    put(QStringLiteral("release/liesmich.txt"), "Version 2.0", fresh);
    const QString updates = root.file(QStringLiteral("updates")) + QLatin1Char('/');
    QDir().mkpath(updates);
    {
        const std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(root.file(QStringLiteral("publisher.sync")));
        doc.Name = QStringLiteral("Herausgeber");
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = updates;
        doc.Reconnect = QStringLiteral("1/0");
        doc.SetDir(QStringLiteral("App"), root.file(QStringLiteral("release")));
        doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$App"));
        engine->Pellvar(QStringLiteral("scanadd saveversinfo"), QString());
    }
    ASSERT_TRUE(QFileInfo::exists(updates + QStringLiteral("index.dat")));
    // The publisher signs the release's manifest.
    const QByteArray manifest = UpdateSigning::Manifest(
        {{QStringLiteral("$App/liesmich.txt"), "Version 2.0"}, {QStringLiteral("$App/sync"), program + mark}}, 6);
    writeFileAt(updates + QStringLiteral("update.manifest"), manifest);
    writeFileAt(updates + QStringLiteral("update.manifest.sig"), UpdateSigning::Sign(manifest));
    QString data;
    for (const QString& name : QDir(updates).entryList(QDir::Files)) {
        if (QFileInfo(updates + name).size() == program.size() + mark.size())
            data = updates + name;
    }
    ASSERT_FALSE(data.isEmpty());

    // The installation: the program and an old readme.
    put(QStringLiteral("inst/sync"), program, old);
    put(QStringLiteral("inst/liesmich.txt"), "Version 1", old);
    const QString installed = root.file(QStringLiteral("inst/sync"));
    QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString home = root.file(QStringLiteral("home"));
    const QStringList silentUpdate{QStringLiteral("-update"),
                                   updates,
                                   QStringLiteral("-silent"),
                                   QStringLiteral("-var"),
                                   QStringLiteral("App=") + root.file(QStringLiteral("inst"))};

    // A new program changed after signing never waits beside the program.
    writeFileAt(data, program + "\nbose Version\n");
    const ProgramRun changed = runProgram(installed, silentUpdate, home);
    EXPECT_EQ(changed.status, 1) << changed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst/sync~"))));
    EXPECT_EQ(root.read(QStringLiteral("inst/sync")), program);

    writeFileAt(data, program + mark);
    const ProgramRun update = runProgram(installed, silentUpdate, home);
    ASSERT_EQ(update.status, 0) << update.err.toStdString();
    EXPECT_EQ(root.read(QStringLiteral("inst/liesmich.txt")), QByteArray("Version 2.0"));
    // The running program is not overwritten: the new one waits beside it.
    EXPECT_EQ(root.read(QStringLiteral("inst/sync")), program);
    EXPECT_EQ(root.read(QStringLiteral("inst/sync~")), program + mark);
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("inst/sync.manifest~"))));

    // The next start takes the new program over and runs its command line.
    const ProgramRun next = runProgram(installed, {QStringLiteral("-exit")}, home);
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_EQ(root.read(QStringLiteral("inst/sync")), program + mark);
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst/sync~"))));
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst/sync.manifest~"))));

    // A source that cannot be reached ends with status 1.
    const ProgramRun failing = runProgram(
        installed,
        {QStringLiteral("-update"), QStringLiteral("https://127.0.0.1:9/update/"), QStringLiteral("-silent")},
        home);
    EXPECT_EQ(failing.status, 1) << failing.err.toStdString();
}

#include "SyncProgramMenusTest.moc"
