// The main window in this process, offscreen: its start-up, the switches of the command line and a run
// driven as a person would, with Esc from the keyboard.
#include "AppFixture.h"
#include "NetTestSupport.h"
#include "WindowInput.h"

#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdHttp.h"
#include "base/StdRegistry.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/vuskSyncModuleSettings.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QSysInfo>
#include <QTest>

namespace {

QString iniText(const QString& section, const QString& key)
{
    return vuskSyncModule::GetIniValue(section, key, QString());
}

void writeIni(const QString& text)
{
    QFile out(IniFilePath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
}

const QString kDefaultBar =
    QStringLiteral("preview#Vorschau,exclamation#Jetzt Synchronisieren,>,question#Hilfe,properties#Einstellungen");

} // namespace

TEST(SyncForm, InstallationIdAndDataFolderAtFirstAndLaterStarts)
{
    AppWorld world;
    const QString host = QSysInfo::machineHostName();
    ASSERT_FALSE(host.isEmpty());
    const QString userData = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tandrel/");
    {
        SyncForm first;
        EXPECT_FALSE(first.FormLoad().has_value());
    }
    EXPECT_EQ(vuskSyncModule::InstallationId(), host);
    EXPECT_EQ(vuskSyncModule::DataFolder(), userData);
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Path"), QStringLiteral("Tandrel"), QString()),
              vuskSyncModule::ProgramFolder().chopped(1));
    {
        SyncForm second;
        second.FormLoad();
    }
    EXPECT_EQ(vuskSyncModule::InstallationId(), host);
    EXPECT_EQ(vuskSyncModule::DataFolder(), userData);

    // A new ID never takes the name of a folder that the data folder holds already.
    StdRegistry::DeleteValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Sync"), QStringLiteral("ID"));
    QDir().mkpath(userData + host);
    {
        SyncForm third;
        third.FormLoad();
    }
    EXPECT_EQ(vuskSyncModule::InstallationId(), host + QStringLiteral("_1"));
    QDir(userData + host).removeRecursively();
}

TEST(SyncForm, StoredLayoutsAreCheckedAndOlderFormsConverted)
{
    AppWorld world;
    writeIni(QStringLiteral("[Layout]\r\n"
                            "HeaderSync=Datei:5200,!Uploads:600R,Status:2500,Aktion:*\r\n"
                            "HeaderFolder=5200,1600R,1800,!600R,!800e\r\n"
                            "HeaderAction=Aktion:3000\r\n"
                            "HeaderRestore=!3000,2100,1000,*\r\n"
                            "HeaderStart=Konfiguration:2500\r\n"
                            "HeaderLogs=2000,4800,800R,800R,1000R,1000R,1000R,1200R\r\n"));
    struct Case
    {
        QString SyncControl::*member;
        const char* expected;
    };
    const Case cases[] = {
        {&SyncControl::LayoutSync, "5200,!600R,2500,*"},                // captions dropped
        {&SyncControl::LayoutFolder, "5200,1300R,2100,!600R,!800e,!*"}, // four "," are too few
        {&SyncControl::LayoutAction, "3000"},                           // never counted, converted
        {&SyncControl::LayoutRestore, "!3000,2100,1000,*"},             // "!" is no caption
        {&SyncControl::LayoutStart, "Konfiguration:2500"},              // never converted
        // The protocol's old layout, which no column let grow with the window, gives way.
        {&SyncControl::LayoutLogs, "2700,*,800R,800R,1000R,1200R,1000R,1200R"},
    };
    SyncForm form;
    form.FormLoad();
    for (const Case& c : cases)
        EXPECT_EQ(form.SyncControl1->*c.member, QString::fromLatin1(c.expected));

    // Closing the window keeps them, and the window's place.
    form.close();
    EXPECT_EQ(iniText(QStringLiteral("Layout"), QStringLiteral("HeaderSync")), QStringLiteral("5200,!600R,2500,*"));
    EXPECT_EQ(iniText(QStringLiteral("Layout"), QStringLiteral("HeaderFolder")),
              QStringLiteral("5200,1300R,2100,!600R,!800e,!*"));
    EXPECT_FALSE(iniText(QStringLiteral("Layout"), QStringLiteral("Pos")).isEmpty());
}

TEST(SyncForm, TheOldProxyOfTheIniFileMovesToTheRegistry)
{
    // Lines ended by CR LF as the program writes them, or by LF alone as an editor may.
    for (const QString& end : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        SCOPED_TRACE(end == QStringLiteral("\n") ? "LF" : "CR LF");
        AppWorld world;
        const QString ini = QStringLiteral("[Global]\r\nFlags=loadonce\r\nProxy=anna:geheim@proxy.example.com:3128\r\n"
                                           "Language=\r\n[Log]\r\nVerboseLevel=3\r\n")
                                .replace(QStringLiteral("\r\n"), end);
        writeIni(ini);
        SyncForm form;
        form.FormLoad();
        // Stored as the options dialog stores it: user and password scrambled, nothing of them readable in the
        // registry file.
        const QString proxy = StdRegistry::ReadValue(
            StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk"), QStringLiteral("Proxy"));
        EXPECT_TRUE(proxy.endsWith(QStringLiteral("@proxy.example.com:3128"))) << proxy.toStdString();
        const QString credentials = proxy.section(QLatin1Char('@'), 0, 0);
        EXPECT_EQ(StdHttp::UnscramblePassword(credentials.section(QLatin1Char(':'), 0, 0)), QStringLiteral("anna"));
        EXPECT_EQ(StdHttp::UnscramblePassword(credentials.section(QLatin1Char(':'), 1)), QStringLiteral("geheim"));
        EXPECT_FALSE(world.root.read(QStringLiteral("registry.txt")).contains("geheim"));
        EXPECT_EQ(form.SyncControl1->Proxy(), proxy);
        EXPECT_EQ(form.SyncControl1->flags(), QStringLiteral("loadonce"));
        EXPECT_FALSE(world.root.read(QStringLiteral("sync.ini")).contains("geheim"));
        EXPECT_EQ(iniText(QStringLiteral("Global"), QStringLiteral("Proxy")), QString());
        EXPECT_EQ(iniText(QStringLiteral("Global"), QStringLiteral("Flags")), QStringLiteral("loadonce"));
        EXPECT_EQ(iniText(QStringLiteral("Log"), QStringLiteral("VerboseLevel")), QStringLiteral("3"));

        // A clear line an earlier start left beside the stored proxy goes at the next start.
        writeIni(ini);
        SyncForm again;
        again.FormLoad();
        EXPECT_FALSE(world.root.read(QStringLiteral("sync.ini")).contains("geheim"));
        EXPECT_EQ(again.SyncControl1->Proxy(), proxy);
    }
}

TEST(SyncForm, SwitchesActOnTheOpenedConfiguration)
{
    AppWorld world;
    const QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(world.root, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("only.txt"), "only");
    const QString file = a.docs + QStringLiteral("/only.txt");
    // The configuration has the variables the line sets.
    QString text;
    ASSERT_TRUE(TextFile::read(a.config, text));
    text.replace(QStringLiteral("\r\n$Docs="),
                 QStringLiteral("\r\n$Archiv=/alt/archiv\r\n$Stick=/alt/stick\r\n$Docs="));
    writeFileAt(a.config, TextFile::encode(text));

    AppWorld::commandLine({a.config,
                           QStringLiteral("-var"),
                           QStringLiteral("Archiv=/srv/archiv,Stick=/media/stick"),
                           QStringLiteral("-add"),
                           file,
                           QStringLiteral("-readonly"),
                           QStringLiteral("-removeexpiredbackups")});
    SyncForm form;
    EXPECT_FALSE(form.FormLoad().has_value());
    const SyncDocument& doc = form.SyncControl1->Sync->Settings;
    // "-add" opens the configuration for the task only: no view, the caption stays.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tandrel"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Archiv")), QStringLiteral("/srv/archiv"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Stick")), QStringLiteral("/media/stick"));
    EXPECT_TRUE(doc.readonly);
    // "-add" replaces the items by the one file for this session, under the name the configuration's
    // folder item gives it.
    QStringList items;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextFile(item);)
        items << item->FullFilename();
    EXPECT_EQ(items, QStringList{QStringLiteral("$Docs/only.txt")});
    // "-removeexpiredbackups" leaves the list of what it did.
    EXPECT_EQ(form.SyncControl1->ViewState(), SyncView::RestoreRun);
    EXPECT_EQ(form.SyncControl1->ListKind(), QStringLiteral("Action"));
    EXPECT_EQ(form.SyncControl1->vuskMenuBar1->Menu(),
              QStringLiteral("left#zurück,>,question#Hilfe,properties#Einstellungen"));
}

TEST(SyncForm, AMissingConfigurationIsReportedAndFailsWhatFollows)
{
    AppWorld world;
    const QString missing = world.root.file(QStringLiteral("weg/Büro.sync"));
    AppWorld::commandLine({missing, QStringLiteral("-sync"), QStringLiteral("-exit")});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    SyncForm form;
    EXPECT_EQ(form.FormLoad(), std::optional<int>(1));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text,
              QStringLiteral("Datei '") + missing + QStringLiteral("' existiert nicht!"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Konfiguration öffnen"));
    EXPECT_EQ(form.SyncControl1->ResultType, 2);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tandrel"));
}

namespace {

// A configuration with enough files that a run passes several yields, opened in a shown window.
struct RunWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    RunWindow()
    {
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
        for (int i = 1; i <= 6; ++i)
            a->write(QStringLiteral("datei%1.txt").arg(i), QByteArray(2000, char('a' + i)));
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

} // namespace

TEST(SyncForm, EscCancelsARunFromTheKeyboardUntilSavingStarts)
{
    RunWindow window;
    SyncControl& control = window.control;
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Pellvar: Büro"));
    EXPECT_EQ(control.vuskMenuBar1->Menu(), kDefaultBar);

    // Esc while the files are being sent: the run ends early and fails.
    QStringList barsDuringRun;
    bool navigationEnabled = true;
    EventTap tap(*control.Sync);
    tap.after = [&](const QString& event) {
        if (event != QLatin1String("ProgressBytes") || control.ProgressBytesTotal() == 0 || !barsDuringRun.isEmpty())
            return;
        barsDuringRun << control.vuskMenuBar1->Menu();
        Q_EMIT control.vuskMenuBar2->Enabled(1, navigationEnabled);
        QTest::keyClick(&window.form, Qt::Key_Escape, Qt::ShiftModifier);
    };
    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(barsDuringRun, QStringList{QStringLiteral("error#Abbrechen")});
    EXPECT_FALSE(navigationEnabled);
    EXPECT_TRUE(rowTexts(*control.vuskSheet1).contains(QStringLiteral("manuell abgebrochen")))
        << rowTexts(*control.vuskSheet1).join(u'\n').toStdString();
    EXPECT_EQ(control.ResultType, 2);
    EXPECT_EQ(control.vuskMenuBar1->Menu(), kDefaultBar);
    EXPECT_EQ(control.CancelState(), 0);
    SaveScreenshot(&window.form, QStringLiteral("sync-cancelled-run"));

    // Once the engine saves, Esc changes nothing: the run ends well.
    bool cancelEnabled = true;
    tap.after = [&](const QString& event) {
        if (event != QLatin1String("NoCancel"))
            return;
        EXPECT_EQ(control.CancelState(), 2);
        Q_EMIT control.vuskMenuBar1->Enabled(1, cancelEnabled);
        QTest::keyClick(&window.form, Qt::Key_Escape);
    };
    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_FALSE(cancelEnabled);
    EXPECT_FALSE(control.Sync->Cancel());
    EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    EXPECT_TRUE(control.ResultText.startsWith(QStringLiteral("erfolgreich abgeschlossen")))
        << control.ResultText.toStdString();
    EXPECT_EQ(control.vuskMenuBar1->Menu(), kDefaultBar);
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Pellvar: Büro"));
}

// "Abbrechen" stops the run it is clicked in, and again the next run: a cancel of one run neither stops the
// next before its first file nor leaves it unable to be cancelled.
TEST(SyncForm, AbbrechenStopsTheNextRunToo)
{
    RunWindow window;
    SyncControl& control = window.control;
    const auto uploaded = [&window] {
        return QDir(window.exchange).entryList({QStringLiteral("datei*")}, QDir::Files).size();
    };
    ScriptedPrompter prompter;
    int transfers = 0;
    int cancelAfter = 1;
    double bytesBefore = 0;
    EventTap tap(*control.Sync);
    tap.after = [&](const QString& event) {
        if (event != QLatin1String("ListEndAction") || control.Sync->BytesActedOn() <= bytesBefore)
            return;
        bytesBefore = control.Sync->BytesActedOn();
        if (++transfers == cancelAfter) {
            EXPECT_TRUE(clickCaption(*control.vuskMenuBar1, QStringLiteral("Abbrechen")));
        }
    };
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        transfers = 0;
        bytesBefore = 0;
        const qsizetype before = uploaded();
        // The run sent its first file, then stopped at the click and asked whether to keep what it did: "Ja".
        prompter.answer(Prompter::Answer::Yes);
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_EQ(transfers, 1);
        EXPECT_EQ(uploaded(), before + 1);
        ASSERT_EQ(prompter.messages.size(), run);
        EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Änderungen in Index speichern?"));
        const QStringList rows = rowTexts(*control.vuskSheet1);
        EXPECT_TRUE(rows.contains(QStringLiteral("manuell abgebrochen"))) << rows.join(u'\n').toStdString();
        EXPECT_EQ(control.ResultType, 2) << control.ResultText.toStdString();
        EXPECT_TRUE(control.ResultText.startsWith(QStringLiteral("mit 1 Fehler nicht erfolgreich abgeschlossen   (1/")))
            << control.ResultText.toStdString();
        EXPECT_EQ(control.CancelState(), 0);
        EXPECT_EQ(control.vuskMenuBar1->Menu(), kDefaultBar);
    }
    // A run nobody stops sends the rest.
    cancelAfter = 0;
    transfers = 0;
    bytesBefore = 0;
    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(transfers, 4);
    EXPECT_EQ(uploaded(), 6);
    EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    EXPECT_EQ(prompter.messages.size(), 2);
}

// A run stopped with "Abbrechen" whose changes the user does not keep ("Nein") takes back the data file it sent
// for a new file: no index names it, and the next run sends it again.
TEST(SyncForm, ChangesNotKeptAfterAbbrechenLeaveNoDataFileBehind)
{
    RunWindow window;
    SyncControl& control = window.control;
    const auto uploaded = [&window] {
        return QDir(window.exchange).entryList({QStringLiteral("datei*")}, QDir::Files).size();
    };
    ScriptedPrompter prompter;
    bool clicked = false;
    EventTap tap(*control.Sync);
    tap.after = [&](const QString& event) {
        if (!clicked && event == QLatin1String("ListEndAction") && control.Sync->BytesActedOn() > 0) {
            clicked = true;
            EXPECT_TRUE(clickCaption(*control.vuskMenuBar1, QStringLiteral("Abbrechen")));
        }
    };
    prompter.answer(Prompter::Answer::No);
    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    ASSERT_TRUE(clicked);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Änderungen in Index speichern?"));
    EXPECT_EQ(uploaded(), 0) << QDir(window.exchange).entryList(QDir::Files).join(u',').toStdString();
    EXPECT_NE(control.ResultType, 0) << control.ResultText.toStdString();
    SaveScreenshot(&window.form, QStringLiteral("sync-cancelled-run-not-kept"));

    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    EXPECT_EQ(uploaded(), 6);
    EXPECT_EQ(prompter.messages.size(), 1);
}

TEST(SyncForm, TheUnattendedEndsDeleteTheTemporaryFiles)
{
    AppWorld world;
    const QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(world.root, QStringLiteral("a"), exchange);
    const QString temporary = vuskSyncModule::NewTempFile(QStringLiteral("entschlüsselt.txt"), QString());
    {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFileInfo::exists(temporary));

    AppWorld::commandLine({a.config, QStringLiteral("-exit")});
    SyncForm form;
    EXPECT_EQ(form.FormLoad(), std::optional<int>(0));
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

TEST(SyncForm, ExpiredBackupSetsGoOnlyAfterABackupThatWorked)
{
    // The exchange folder cannot be reached: a run that deleted expired sets afterwards would try (and
    // fail) once more, so it would list more errors than the preview, which never deletes sets.
    AppWorld world;
    const ClosedPort closed;
    const Computer a(
        world.root, QStringLiteral("a"), QStringLiteral("ftp://sync:x@127.0.0.1:%1/austausch/").arg(closed.port()));
    a.write(QStringLiteral("a.txt"), "a");
    SyncControl control;
    control.OpenFolder(a.config, false);
    control.Sync->Settings.typ = QStringLiteral("galdern");
    control.Sync->Settings.BackupCycles = 1;
    int errors = 0;
    EventTap tap(*control.Sync);
    tap.after = [&](const QString& event) { errors += event == QLatin1String("ListError") ? 1 : 0; };

    control.DoCommand(QStringLiteral("Vorschau"));
    const int previewErrors = errors;
    errors = 0;
    control.DoCommand(QStringLiteral("Backup"));
    EXPECT_GT(previewErrors, 0);
    EXPECT_EQ(errors, previewErrors);
    EXPECT_EQ(control.ResultType, 2);
}
