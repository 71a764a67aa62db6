#include "AppFixture.h"
#include "DialogTestSupport.h"
#include "FtpTestSupport.h"
#include "RunComputer.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncKey.h"
#include "dialogs/SyncWizard.h"
#include "support/ModalScript.h"
#include "support/OpenSslBlowfish.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The caller's side of a new configuration made by hand: a fresh document with the wizard's header at the
// path the wizard chose, the second folder of a direct synchronisation as its one item.
bool saveNew(SyncWizard& wizard, SyncDocument& doc)
{
    doc.Clear();
    doc.Copy(wizard.syncdoc);
    doc.setFilename(wizard.Tag);
    if (!wizard.T_Verz2->text().isEmpty()) {
        doc.SetDir(QStringLiteral("Sync"), StdModul::RemoveSeparator(wizard.T_Verz2->text()));
        doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Sync"));
    }
    return doc.Save();
}

class Wizard : public ::testing::Test
{
protected:
    // The configuration folder lies in the test's folder, not beside the test program.
    void SetUp() override
    {
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), root.file(QStringLiteral("data/")));
    }
    void TearDown() override { vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), QString()); }
    void show(SyncWizard& wizard)
    {
        wizard.show();
        wizard.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    }

    TempDir root;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(Wizard, ANewConfigurationByHandIsWrittenAndRunsEncrypted)
{
    const QString exchange = root.file(QStringLiteral("exchange"));
    const QString docs = root.file(QStringLiteral("docs"));
    QDir().mkpath(docs);
    QFile plain(docs + QStringLiteral("/brief.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("Sehr geehrte Damen und Herren");
    plain.close();

    SyncWizard wizard;
    wizard.setWindowTitle(StdRes::GetText(3140));
    wizard.syncdoc.SyncFolder = vuskSyncModule::DataFolderWithId() + QStringLiteral("sync/");
    wizard.SetNew();
    show(wizard);
    EXPECT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(wizard.Picture1->text(), QStringLiteral("Typ"));
    EXPECT_FALSE(wizard.vuskButton_Prev->Enabled());
    SaveScreenshot(&wizard, QStringLiteral("wizard/page1-mode"));

    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.CurrentPage(), 2);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("mein Online-Verzeichnis"));
    EXPECT_EQ(QApplication::focusWidget(), wizard.T_Name);
    SaveScreenshot(&wizard, QStringLiteral("wizard/page2-name"));
    // The proposal is selected: what is typed takes its place.
    EXPECT_EQ(wizard.T_Name->selectedText(), QStringLiteral("mein Online-Verzeichnis"));
    QTest::keyClicks(wizard.T_Name, QStringLiteral("Projekt A"));
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("Projekt A"));
    QTest::keyClick(wizard.T_Name, Qt::Key_Return);
    EXPECT_EQ(wizard.CurrentPage(), 3);
    EXPECT_TRUE(wizard.Option_Typ[0]->isChecked());
    SaveScreenshot(&wizard, QStringLiteral("wizard/page3-location-type"));

    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.CurrentPage(), 4);
    clearAndType(wizard.T_Url, exchange);
    QTest::keyClick(wizard.T_Url, Qt::Key_Tab);
    EXPECT_EQ(wizard.T_Url->text(), exchange + QStringLiteral("/"));
    SaveScreenshot(&wizard, QStringLiteral("wizard/page4-location"));

    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.CurrentPage(), 5);
    EXPECT_EQ(wizard.vuskButton_Next->caption(), QStringLiteral("fertig"));
    QTest::keyClick(wizard.Check2, Qt::Key_Space);
    EXPECT_TRUE(wizard.Check2->isChecked());
    {
        ModalScript script;
        script.then<SyncKey>([](SyncKey* key) {
            QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
            QTest::keyClick(key->T_Key, Qt::Key_Return);
        });
        click(wizard.C_PwdMenu);
        ASSERT_TRUE(wizard.menu_pwdpopup->isVisible());
        EXPECT_TRUE(wizard.menu_pwd1->isChecked());
        QTest::keyClick(wizard.menu_pwdpopup, Qt::Key_Down);
        QTest::keyClick(wizard.menu_pwdpopup, Qt::Key_Down);
        QTest::keyClick(wizard.menu_pwdpopup, Qt::Key_Return);
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(wizard.syncdoc.SavedKey, QStringLiteral("geheim"));
    SaveScreenshot(&wizard, QStringLiteral("wizard/page5-options"));

    const QString folder = vuskSyncModule::DataFolderWithId();
    prompter.choose(folder + QStringLiteral("Projekt A.sync"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(prompter.fileChoices.size(), 1);
    EXPECT_EQ(prompter.fileChoices.first().file, QStringLiteral("Projekt A.sync"));
    EXPECT_EQ(prompter.fileChoices.first().folder, folder);
    EXPECT_EQ(wizard.Tag, folder + QStringLiteral("Projekt A.sync"));
    EXPECT_FALSE(wizard.isVisible());

    SyncDocument doc;
    ASSERT_TRUE(saveNew(wizard, doc));
    doc.AddFilePath(QStringLiteral("Path"), docs);
    ASSERT_TRUE(doc.Save());
    const QString text = fileText(wizard.Tag);
    for (const QString& line : QStringList{QStringLiteral("Name=Projekt A"),
                                           QStringLiteral("Type=pellvar"),
                                           QStringLiteral("SyncFolder=") + exchange + QStringLiteral("/"),
                                           QStringLiteral("Flags=zip encrypt"),
                                           QStringLiteral("FilePattern=[ID][EXT]"),
                                           QStringLiteral("Key=%A"),
                                           QStringLiteral("Version=3.0.4")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("geheim")));

    const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                      {wizard.Tag, QStringLiteral("-sync"), QStringLiteral("-exit")},
                                      root.file(QStringLiteral("home")));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("/index.dat")));
    const QStringList data = dataFiles(exchange);
    ASSERT_EQ(data.size(), 1) << filesBelow(exchange).join(u' ').toStdString();
    const auto opened = OpenSslBlowfishDecrypt(data.first(), QByteArray("geheim          "));
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->startsWith("PK\x03\x04"));
    const auto wrong = OpenSslBlowfishDecrypt(data.first(), QByteArray("falsch          "));
    EXPECT_FALSE(wrong.has_value() && wrong->startsWith("PK\x03\x04"));
}

TEST_F(Wizard, ADirectSynchronisationGoesThroughTheTwoFoldersAndRunsBothWays)
{
    const QString one = root.file(QStringLiteral("eins"));
    const QString two = root.file(QStringLiteral("zwei"));
    QDir().mkpath(one);
    QDir().mkpath(two);
    root.write(QStringLiteral("eins/von-eins.txt"), "aus eins");
    root.write(QStringLiteral("zwei/von-zwei.txt"), "aus zwei");

    SyncWizard wizard;
    wizard.SetNew();
    show(wizard);
    wizard.Option1[4]->setFocus();
    QTest::keyClick(wizard.Option1[4], Qt::Key_Space);
    ASSERT_EQ(wizard.Mode(), 5);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("mein Online-Abgleich"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 0);
    clearAndType(wizard.T_Verz1, one);
    QTest::keyClick(wizard.T_Verz1, Qt::Key_Tab);
    EXPECT_EQ(wizard.T_Verz1->text(), one + QStringLiteral("/"));
    clearAndType(wizard.T_Verz2, two);
    QTest::keyClick(wizard.T_Verz2, Qt::Key_Tab);
    EXPECT_EQ(wizard.T_Verz2->text(), two + QStringLiteral("/"));
    SaveScreenshot(&wizard, QStringLiteral("wizard/page0-folders"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 5);
    EXPECT_EQ(wizard.Check5->text(), QStringLiteral("nur Verzeichnis 2 -> Verzeichnis 1"));
    EXPECT_EQ(wizard.Check4->text(), QStringLiteral("nur Verzeichnis 1 -> Verzeichnis 2"));
    for (QCheckBox* box : {wizard.Check1, wizard.Check2, wizard.Check3}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    SaveScreenshot(&wizard, QStringLiteral("wizard/page5-direct"));
    click(wizard.vuskButton_Prev);
    EXPECT_EQ(wizard.CurrentPage(), 0);
    click(wizard.vuskButton_Prev);
    EXPECT_EQ(wizard.CurrentPage(), 2);
    click(wizard.vuskButton_Next);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 5);

    const QString file = vuskSyncModule::DataFolderWithId() + QStringLiteral("direkt.sync");
    prompter.choose(file);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.Tag, file);
    SyncDocument doc;
    ASSERT_TRUE(saveNew(wizard, doc));
    const QString text = fileText(file);
    for (const QString& line : QStringList{QStringLiteral("Type=directsync"),
                                           QStringLiteral("SyncFolder=") + one + QStringLiteral("/"),
                                           QStringLiteral("FilePattern=[SUBPATH][FILE][EXT]")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(doc.GetDir(QStringLiteral("Sync")), two);

    const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                      {file, QStringLiteral("-sync"), QStringLiteral("-exit")},
                                      root.file(QStringLiteral("home")));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(root.read(QStringLiteral("eins/von-zwei.txt")), QByteArray("aus zwei"));
    EXPECT_EQ(root.read(QStringLiteral("zwei/von-eins.txt")), QByteArray("aus eins"));
}

TEST_F(Wizard, NamesAreCheckedAndFileNamesProposed)
{
    // The name check on page 2 and the default names of the modes.
    SyncWizard wizard;
    wizard.SetNew();
    show(wizard);
    click(wizard.vuskButton_Next);
    clearAndType(wizard.T_Name, QStringLiteral("   "));
    prompter.answer(Prompter::Answer::Ok);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Bitte Namen vergeben!"));
    EXPECT_EQ(wizard.CurrentPage(), 2);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("   "));
    clearAndType(wizard.T_Name, QString());
    click(wizard.vuskButton_Prev);
    wizard.Option1[1]->setChecked(true);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("mein Galdern"));
    click(wizard.vuskButton_Prev);
    wizard.Option1[2]->setChecked(true);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("mein Brannock"));
    clearAndType(wizard.T_Name, QStringLiteral("Eigenes"));
    click(wizard.vuskButton_Prev);
    wizard.Option1[3]->setChecked(true);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.T_Name->text(), QStringLiteral("Eigenes"));
    // The program update ends on the location page.
    click(wizard.vuskButton_Next);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.CurrentPage(), 4);
    EXPECT_EQ(wizard.vuskButton_Next->caption(), QStringLiteral("fertig"));

    const struct
    {
        const char* typed;
        int mode;
        const char* base;
    } names[] = {
        {"Projekt A", 1, "Projekt A"},
        {"a/b\\c:d*e?f<g|h>i\"j", 1, "abcdefghi\"j"},
        {"\\/:*?<|>", 2, "mein Galdern"},
        {"", 5, "mein Online-Abgleich"},
    };
    for (const auto& name : names)
        EXPECT_EQ(SyncWizard::BaseFileName(QString::fromUtf8(name.typed), name.mode), QString::fromUtf8(name.base));
    EXPECT_EQ(SyncWizard::BaseFileName(QString(300, QChar(u'ä')), 1).toUtf8().size(), 240);

    const struct
    {
        QStringList existing;
        const char* proposed;
    } files[] = {
        {{}, "Plan.sync"},
        {{"Plan.sync"}, "Plan (2).sync"},
        {{"Plan.sync", "Plan (2).sync"}, "Plan (3).sync"},
        {{"Plan (2).sync"}, "Plan.sync"},
    };
    for (const auto& test : files) {
        TempDir folder;
        for (const QString& existing : test.existing)
            folder.write(existing, "x");
        EXPECT_EQ(SyncWizard::FreeFileName(folder.path(), QStringLiteral("Plan")), QString::fromUtf8(test.proposed));
    }
}

TEST_F(Wizard, PropertiesConfirmedUntouchedWriteTheSameFile)
{
    const auto S = [](const char* text) { return StdHttp::ScramblePassword(QString::fromUtf8(text)); };
    const QString ftp = QStringLiteral("ftp://") + S("anna") + u':' + S("geheim") + QStringLiteral("@host:2121/d/");
    struct Case
    {
        const char* name;
        QString type;
        QString location;
        QString source;
        QString second;  // the folder of "Sync" for a direct synchronisation
        QString written; // "" the location as read
    };
    const QList<Case> cases = {
        {"local folder", "pellvar", "/home/anna/austausch/", {}, {}, {}},
        {"mounted share", "pellvar", "/mnt/server/austausch/", {}, {}, {}},
        {"ftp with port", "pellvar", ftp, {}, {}, {}},
        {"user asked", "pellvar", QStringLiteral("ftp://?:") + S("geheim") + QStringLiteral("@host/d/"), {}, {}, {}},
        {"password asked", "galdern", QStringLiteral("ftp://") + S("anna") + QStringLiteral(":?@host/d/"), {}, {}, {}},
        {"WebDAV",
         "pellvar",
         QStringLiteral("http://") + S("anna") + u':' + S("pw") + QStringLiteral("@dav.example.com/ordner/"),
         {},
         {},
         {}},
        {"http script",
         "pellvar",
         QStringLiteral("http://{user=") + S("anna") + QStringLiteral(";passwd=") + S("pw") +
             QStringLiteral("}host/s.php?"),
         {},
         {},
         {}},
        {"https script", "pellvar", QStringLiteral("https://{user=?;passwd=?}host:8443/sync/s.php?"), {}, {}, {}},
        {"proxy with plain credentials",
         "pellvar",
         QStringLiteral("ftp://pe\\:ter:geh\\@eim@proxy:8080!") + S("anna") + u':' + S("pw") +
             QStringLiteral("@host/d/"),
         {},
         {},
         QStringLiteral("ftp://") + S("pe:ter") + u':' + S("geh@eim") + QStringLiteral("@proxy:8080!") + S("anna") +
             u':' + S("pw") + QStringLiteral("@host/d/")},
        {"several sources",
         "pellvar",
         QStringLiteral("%"),
         QStringLiteral("Quelle1=/a/|Quelle2=") + ftp + QStringLiteral("|Label3=/c/"),
         {},
         {}},
        {"direct synchronisation", "directsync", "/home/anna/eins/", {}, "/home/anna/zwei", {}},
        {"scheme in capitals",
         "pellvar",
         QStringLiteral("FTP://") + S("anna") + u':' + S("pw") + QStringLiteral("@Host/d/"),
         {},
         {},
         {}},
        {"a scheme the fields cannot hold", "pellvar", QStringLiteral("sftp://anna:klartext@host/d/"), {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const bool direct = !test.second.isEmpty();
        const QString file = root.file(QString::fromUtf8(test.name) + QStringLiteral(".sync"));
        SyncDocument original;
        original.Clear();
        original.Name = QStringLiteral("Rund");
        original.typ = test.type;
        original.SyncFolder = test.location;
        original.Source = test.source;
        original.flags = direct ? QString() : QStringLiteral("zip");
        original.FilePattern = direct ? QStringLiteral("[SUBPATH][FILE][EXT]") : QStringLiteral("[ID][EXT]");
        if (direct) {
            original.SetDir(QStringLiteral("Sync"), test.second);
            original.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Sync"));
        }
        original.setFilename(file);
        ASSERT_TRUE(original.Save());
        const QString before = fileText(file);

        SyncDocument open;
        open.Load(file);
        SyncWizard wizard;
        wizard.syncdoc.Copy(open);
        wizard.syncdoc.SetDir(QStringLiteral("Sync"), open.GetDir(QStringLiteral("Sync")));
        wizard.SetProperties();
        show(wizard);
        EXPECT_EQ(wizard.vuskButton_Next->caption(), QStringLiteral("OK"));
        click(wizard.vuskButton_Next);
        ASSERT_EQ(wizard.Tag, QStringLiteral("*"));
        open.Copy(wizard.syncdoc);
        if (!wizard.T_Verz2->text().isEmpty()) {
            open.ClearDir();
            open.ClearItems();
            open.SetDir(QStringLiteral("Sync"), StdModul::RemoveSeparator(wizard.T_Verz2->text()));
            open.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Sync"));
        }
        ASSERT_TRUE(open.Save());
        QString expected = before;
        if (!test.written.isEmpty())
            expected.replace(QStringLiteral("SyncFolder=") + test.location,
                             QStringLiteral("SyncFolder=") + test.written);
        EXPECT_EQ(fileText(file), expected);
    }
}

TEST_F(Wizard, ChangingTheLocationTypeRewritesTheAddress)
{
    const QString home = QDir::homePath();
    const QString empty = StdHttp::ScramblePassword(QString());
    SyncWizard wizard;
    wizard.syncdoc.SyncFolder =
        QStringLiteral("ftp://") + empty + u':' + empty + QStringLiteral("@ftp.example.com/daten/");
    wizard.SetNew();
    show(wizard);
    ASSERT_EQ(wizard.LocationType(), 1);
    const struct
    {
        int option;
        QString url;
        int code;
    } steps[] = {
        {0, home + QStringLiteral("/daten/"), 9},
        {1, QStringLiteral("/mnt/ftp.example.com/daten/"), 8},
        {3, QStringLiteral("http://ftp.example.com/daten/"), 3},
        {2, QStringLiteral("ftp://ftp.example.com/daten/"), 1},
    };
    for (const auto& step : steps) {
        wizard.Option_Typ[std::size_t(step.option)]->setFocus();
        QTest::keyClick(wizard.Option_Typ[std::size_t(step.option)], Qt::Key_Space);
        EXPECT_EQ(wizard.T_Url->text(), step.url);
        EXPECT_EQ(wizard.LocationType(), step.code);
        EXPECT_EQ(wizard.ComboWeb->isEnabled(), step.option == 3);
        EXPECT_EQ(!wizard.T_AuthUser->isHidden(), step.code <= 7);
    }
    const QString previous = wizard.BuildSyncFolder();
    wizard.Option_Typ[4]->setChecked(true);
    EXPECT_EQ(wizard.T_Url2->toPlainText(),
              QStringLiteral("Quelle1=") + previous + QStringLiteral("\nQuelle2=") + home + QStringLiteral("/\n"));
    EXPECT_EQ(wizard.T_Url->text(), QStringLiteral("%"));
    EXPECT_EQ(wizard.BuildSyncFolder(), QStringLiteral("%"));
    EXPECT_EQ(wizard.GetSourceList(),
              QStringLiteral("Quelle1=") + previous + QStringLiteral("|Quelle2=") + home + u'/');
    wizard.ShowPage(4);
    SaveScreenshot(&wizard, QStringLiteral("wizard/page4-sources"));
}

TEST_F(Wizard, AFolderOfThisComputerBecomesNoServerAddress)
{
    // A new configuration proposes a folder of this computer; FTP or a web folder then asks for the server
    // first instead of putting that folder where the server belongs.
    SyncWizard wizard;
    wizard.SetNew();
    show(wizard);
    ASSERT_EQ(wizard.LocationType(), 9) << wizard.T_Url->text().toStdString();
    for (const auto& [option, url] :
         {std::pair{3, QStringLiteral("http://")}, std::pair{2, QStringLiteral("ftp://")}}) {
        wizard.Option_Typ[std::size_t(0)]->setChecked(true);
        wizard.Option_Typ[std::size_t(option)]->setFocus();
        QTest::keyClick(wizard.Option_Typ[std::size_t(option)], Qt::Key_Space);
        EXPECT_EQ(wizard.T_Url->text(), url);
    }
    wizard.ShowPage(4);
    SaveScreenshot(&wizard, QStringLiteral("wizard/ftp-address-asks-for-the-server"));
}

TEST_F(Wizard, TheExamplePathsOfTheLocationTypesBreakBeforeAPathNeverInsideIt)
{
    SyncWizard wizard;
    wizard.SetNew();
    show(wizard);
    wizard.ShowPage(3);
    int examples = 0;
    for (QLabel* label : wizard.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->text().startsWith(QStringLiteral("Das Austauschverzeichnis")))
            continue;
        ++examples;
        QTextLayout layout(label->text(), label->font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            const QString text = label->text().mid(line.textStart(), line.textLength()).trimmed();
            EXPECT_FALSE(text.endsWith(u'/') || text.endsWith(QStringLiteral("/\u2060"))) << text.toStdString();
        }
        layout.endLayout();
    }
    EXPECT_EQ(examples, 2);
    SaveScreenshot(&wizard, QStringLiteral("wizard/page3-paths-kept-whole"));
}

TEST_F(Wizard, TheConnectionTestCountsTheRecordsAndOffersTheStoredOptions)
{
    const QString served = root.file(QStringLiteral("ftp"));
    QDir().mkpath(served + QStringLiteral("/ex"));
    FtpPeer server;
    ASSERT_TRUE(server.start(served));
    const QString location =
        QStringLiteral("ftp://%1:%2@127.0.0.1:%3/ex/")
            .arg(StdHttp::ScramblePassword(FtpPeer::User), StdHttp::ScramblePassword(FtpPeer::Password))
            .arg(server.port);
    RunComputer a(root, QStringLiteral("a"), location);
    a.settings().flags = QStringLiteral("zip version");
    a.write(QStringLiteral("eins.txt"), "1");
    a.write(QStringLiteral("zwei.txt"), "2");
    a.run();
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();

    for (const Prompter::Answer answer : {Prompter::Answer::No, Prompter::Answer::Yes}) {
        SyncWizard wizard;
        wizard.syncdoc.SyncFolder = location;
        wizard.SetNew();
        show(wizard);
        ASSERT_EQ(wizard.T_Url->text(), QStringLiteral("ftp://127.0.0.1:%1/ex/").arg(server.port));
        ScriptedPrompter asked;
        asked.answer(answer);
        wizard.Check3->setChecked(false);
        click(wizard.vuskButton_Test);
        ASSERT_EQ(asked.messages.size(), 1);
        const QString text = asked.messages.first().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Verbindung erfolgreich."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Sync-Verzeichnis enthält 3 Datensätze"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("zip version"))) << text.toStdString();
        EXPECT_EQ(wizard.Check3->isChecked(), answer == Prompter::Answer::Yes);
        EXPECT_TRUE(wizard.Check1->isChecked());
        EXPECT_FALSE(wizard.Check2->isChecked());
    }
}

TEST_F(Wizard, TheDataOptionsFollowTheFlagsAndAskBeforeResettingTheAnswerCode)
{
    struct Case
    {
        const char* name;
        QString type;
        QString flags;
        QString encryptExtension;
        std::function<void(SyncWizard&)> act;
        QList<Prompter::Answer> answers; // one per reset question
        QString collected;
    };
    const QList<Case> cases = {
        {"all three boxes", "pellvar", "zip encrypt version", "$", {}, {}, "zip encrypt version"},
        {"encryption without an extension stays ticked",
         "pellvar",
         "encrypt",
         "",
         [](SyncWizard& w) {
             EXPECT_FALSE(w.Check2->isEnabled());
             EXPECT_TRUE(w.Check2->isChecked());
         },
         {},
         "encrypt"},
        // Ticking read-only while the wizard is prepared asks already.
        {"document folder drops the five words",
         "brannock",
         "zip readonly ?=ABC",
         "$",
         {},
         {Prompter::Answer::No},
         "?=ABC"},
        {"readonly unticks writeonly and asks once",
         "pellvar",
         "zip writeonly ?=AbC",
         "$",
         [](SyncWizard& w) {
             w.Check4->click();
             EXPECT_FALSE(w.Check5->isChecked());
         },
         {Prompter::Answer::No, Prompter::Answer::Yes},
         "zip readonly"},
        {"No keeps the answer code",
         "pellvar",
         "zip ?=AbC",
         "$",
         [](SyncWizard& w) { w.Check5->click(); },
         {Prompter::Answer::No},
         "zip writeonly ?=AbC"},
        {"without an answer code nothing is asked",
         "pellvar",
         "zip",
         "$",
         [](SyncWizard& w) { w.Check4->click(); },
         {},
         "zip readonly"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedPrompter asked;
        for (const Prompter::Answer answer : test.answers)
            asked.answer(answer);
        SyncWizard wizard;
        wizard.syncdoc.typ = test.type;
        wizard.syncdoc.flags = test.flags;
        wizard.syncdoc.EncryptExtension = test.encryptExtension;
        wizard.syncdoc.SyncFolder = QStringLiteral("/home/anna/austausch/");
        wizard.SetProperties();
        if (test.act)
            test.act(wizard);
        EXPECT_TRUE(asked.allUsed());
        for (const Prompter::Message& message : asked.messages)
            EXPECT_EQ(message.title, QStringLiteral("Nachfrage-Einstellungen"));
        EXPECT_EQ(wizard.CollectFlags(), test.collected);
    }

    // Versioning needs the ID in the data files' names; a key of blanks is no key.
    SyncWizard wizard;
    wizard.syncdoc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    wizard.Check3->click();
    EXPECT_EQ(wizard.syncdoc.FilePattern, QStringLiteral("[ID][EXT]"));
    wizard.syncdoc.FilePattern = QStringLiteral("x[ID]");
    wizard.Check3->click();
    wizard.Check3->click();
    EXPECT_EQ(wizard.syncdoc.FilePattern, QStringLiteral("x[ID]"));
    wizard.syncdoc.SavedKey = QStringLiteral("alt");
    ModalScript script;
    script.then<SyncKey>([](SyncKey* key) {
        QTest::keyClicks(key->T_Key, QStringLiteral("   "));
        click(key->vuskButton1);
    });
    wizard.menu_pwd2->trigger();
    EXPECT_EQ(wizard.syncdoc.SavedKey, QString());
}

TEST_F(Wizard, ThePropertiesNavigateByTheLeftButtons)
{
    SyncWizard wizard;
    wizard.syncdoc.typ = QStringLiteral("pellvar");
    wizard.syncdoc.Name = QStringLiteral("Büro");
    wizard.syncdoc.SyncFolder = QStringLiteral("/home/anna/austausch/");
    wizard.SetProperties();
    show(wizard);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Eigenschaften"));
    EXPECT_FALSE(wizard.vuskButton_Prev->isVisible());
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(wizard.vuskButton1[std::size_t(i)]->isVisible()) << i;
    click(wizard.vuskButton1[4]);
    EXPECT_EQ(wizard.CurrentPage(), 4);
    SaveScreenshot(&wizard, QStringLiteral("wizard/properties"));
    click(wizard.vuskButton1[2]);
    clearAndType(wizard.T_Name, QString());
    prompter.answer(Prompter::Answer::Ok);
    click(wizard.vuskButton_Next);
    EXPECT_TRUE(wizard.isVisible());
    click(wizard.vuskButton1[5]);
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.Tag, QStringLiteral("*"));
    EXPECT_EQ(wizard.syncdoc.Name, QString());
}

TEST_F(Wizard, PropertiesOfAnUnknownTypeChooseNoModeAndWriteNone)
{
    SyncWizard wizard;
    wizard.syncdoc.typ = QStringLiteral("alt");
    wizard.syncdoc.SyncFolder = QStringLiteral("/home/anna/austausch/");
    wizard.SetProperties();
    show(wizard);
    EXPECT_EQ(wizard.Mode(), 0);
    for (QRadioButton* option : wizard.Option1)
        EXPECT_FALSE(option->isChecked());
    EXPECT_FALSE(wizard.vuskButton1[5]->isVisible());
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.Tag, QStringLiteral("*"));
    EXPECT_EQ(wizard.syncdoc.typ, QString());
}
