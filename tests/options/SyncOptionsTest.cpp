// The global options on the real form, with a registry store, an ini file and a data folder of the test.
#include "dialogs/SyncOptions.h"
#include "NetTestSupport.h"
#include "base/StdHttp.h"
#include "base/StdParameter.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncHelp.h"
#include "dialogs/SyncOptionsSettings.h"
#include "platform/RegistryStore.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The main window's side: its proxy and difference program, and what it was asked to do.
struct Host : SyncOptionsHost
{
    QString proxy;
    // The picker test relies on this path having a folder and a file name, which it expects to see
    // as "/usr/bin/" and "meld".
    QString diff = QStringLiteral("/usr/bin/meld");
    bool open = false;
    // Holds the names in the order of the calls, so a test can check the sequence as well as the
    // number.
    QStringList calls;

    // Returns what the test has set, not what Store has written. A stored proxy therefore does not
    // show up in the next form until the test assigns it here.
    QString Proxy() const override { return proxy; }
    QString DiffPgm() const override { return diff; }
    void LoadGlobalSettings() override { calls << QStringLiteral("LoadGlobalSettings"); }
    bool ConfigurationOpen() const override { return open; }
    void ShowStart() override { calls << QStringLiteral("ShowStart"); }
    void LanguageChanged() override { calls << QStringLiteral("LanguageChanged"); }
};

// Gives each test its own registry store, ini file and data folder below a temporary directory.
// Tests either go through okWith(), which fills, changes, confirms and stores a form, or use a
// form directly when its controls are the subject.
class Options : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both locations have to be redirected before the first setting is saved; SaveSetting
        // below would otherwise write to the place used by default.
        RegistryStore::instance().setLocation(root.file(QStringLiteral("registry.txt")));
        IniFilePath = root.file(QStringLiteral("sync.ini"));
        // The slash at the end matters: the tests append names directly, so data + "alt" is a
        // folder inside it.
        data = root.file(QStringLiteral("data")) + QLatin1Char('/');
        QDir().mkpath(data);
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), data);
    }
    void TearDown() override
    {
        // Language, ini path and registry location are static and outlive the fixture. Left as
        // they are, they would lead later tests into a temporary directory that is gone. The
        // language folder is reset first, so that the reload no longer finds the test's language
        // file.
        StdRes::SetLanguageFolder(QString());
        StdRes::LoadLanguage(QString());
        IniFilePath.clear();
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }
    QString flags() const
    {
        // Read anew at each call, so it gives the state after the last Store; a missing entry
        // comes back as an empty text.
        return vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString());
    }
    QString storedProxy() const
    {
        // Looks into the registry store itself, because host.proxy would show just what the test
        // has put in.
        return vuskSyncModule::GetUserRegistryValue(QStringLiteral("Software\\vusk"), QStringLiteral("Proxy"));
    }
    QString classes(const QString& key) const
    {
        // The name "@" asks for the default value of the key, which is where a shell command is
        // kept.
        return StdRegistry::ReadValue(StdRegistry::HKEY_CLASSES_ROOT, key, QStringLiteral("@"));
    }
    // Fills a form, lets the test change it, presses "Ok" and stores.
    void okWith(const std::function<void(SyncOptions&)>& change)
    {
        SyncOptions form;
        SyncOptionsSettings::Fill(form, host);
        change(form);
        form.show();
        form.activateWindow();
        // The key press needs an active window. A failing ASSERT in this helper leaves okWith()
        // but not the test that called it, so the checks after the call still run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Return in the page list stands for "Ok" here, so the tests that use this helper also
        // depend on the keyboard way out.
        QTest::keyClick(form.vuskSheet1, Qt::Key_Return);
        ASSERT_EQ(form.Tag, QStringLiteral("*"));
        // The form is hidden but still exists, and Store can read its controls; the object must
        // live until then.
        ASSERT_FALSE(form.isVisible());
        SyncOptionsSettings::Store(form, host);
    }

    TempDir root;
    QString data;
    // Shared by all forms of a test, so the recorded calls add up over several uses of okWith().
    Host host;
};

TEST_F(Options, PagesHeaderAndLayout)
{
    SyncOptions form;
    SyncOptionsSettings::Fill(form, host);
    form.show();
    const QStringList names = {QStringLiteral("Registry-Verknüpfungen"),
                               QStringLiteral("Externe Programme"),
                               QStringLiteral("Proxies"),
                               QStringLiteral("Sync-ID"),
                               QStringLiteral("Cache"),
                               QStringLiteral("Sprache")};
    // The loop below reads six rows and six names, so a different count ends the test here.
    ASSERT_EQ(form.vuskSheet1->Count(), 6);
    EXPECT_EQ(form.currentPage(), 1);
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(form.vuskSheet1->ListItems(row)->Text(), names[row - 1]);
        // Row 1 is already open at the start. From row 2 on, one Down per round moves the sheet to
        // the row that is checked next.
        if (row > 1) {
            form.vuskSheet1->setFocus();
            QTest::keyClick(form.vuskSheet1, Qt::Key_Down);
        }
        EXPECT_EQ(form.currentPage(), row);
        // The header repeats the row's text with one blank in front. The names count from 0 and
        // the rows from 1, hence the minus one.
        EXPECT_EQ(form.LabelKopf->text(), QLatin1Char(' ') + names[row - 1]);
        SaveScreenshot(&form, QStringLiteral("dialogs/options-%1").arg(row));
    }

    // "Ok" 120 twips from the bottom right, "Abbrechen" 120 twips left of it, at two sizes.
    for (const QSize size : {QSize(490, 311), QSize(700, 450)}) {
        form.resize(size);
        const QRect ok = form.vuskButton1->geometry();
        const QRect cancel = form.vuskButton2->geometry();
        // 120 twips are 8 pixels at 15 twips per pixel. QRect::right() is the last pixel inside
        // the rectangle, so 1 is added to get the edge: at a width of 490 it has to be 482.
        EXPECT_EQ(ok.right() + 1, size.width() - 8);
        EXPECT_EQ(ok.bottom() + 1, size.height() - 8);
        // Measured from the left edge of "Ok", so the gap must stay the same when both buttons
        // move with the window.
        EXPECT_EQ(cancel.right() + 1, ok.left() - 8);
        EXPECT_EQ(cancel.bottom(), ok.bottom());
        EXPECT_EQ(form.Picture6->geometry().right() + 1, size.width() - 8);
    }
    // A second opening starts again on page 1, and closing the window is not an answer.
    SyncOptions again;
    EXPECT_EQ(again.currentPage(), 1);
    again.show();
    again.close();
    EXPECT_TRUE(again.isVisible());
}

TEST_F(Options, ProxyFieldsAndTheStoredText)
{
    // User and password are scrambled separately; the colon, the "@" and the server part stay
    // readable, so the text can be taken apart before anything is unscrambled.
    const QString scrambled = StdHttp::ScramblePassword(QStringLiteral("anna")) + QLatin1Char(':') +
                              StdHttp::ScramblePassword(QStringLiteral("geheim")) + QStringLiteral("@proxy:3128");
    struct Row
    {
        QString stored;
        bool on;
        QStringList fields; // server, port, user, password
        std::function<void(SyncOptions&)> change;
        QString expected;
    };
    const auto keep = [](SyncOptions&) {};
    // The separators go with their parts: without a port the colon disappears, without user and
    // password everything up to the "@" does. Unticking the box stores an empty text even though
    // the fields were filled. The rows that change nothing must give back exactly the text they
    // started with.
    const Row rows[] = {
        {scrambled, true, {"proxy", "3128", "anna", "geheim"}, keep, scrambled},
        {"proxy:3128", true, {"proxy", "3128", "", ""}, keep, "proxy:3128"},
        {"proxy:3128", true, {"proxy", "3128", "", ""}, [](SyncOptions& f) { f.T_Port->clear(); }, "proxy"},
        {scrambled,
         true,
         {"proxy", "3128", "anna", "geheim"},
         [](SyncOptions& f) {
             f.T_User->clear();
             f.T_Passwd->clear();
         },
         "proxy:3128"},
        {scrambled, true, {"proxy", "3128", "anna", "geheim"}, [](SyncOptions& f) { f.Check_HTTPProxy->click(); }, ""},
        {"", false, {"", "", "", ""}, keep, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.toStdString());
        host.proxy = row.stored;
        // This form is for looking at the filled fields and is not stored; okWith() builds a
        // second one from the same host for the change.
        SyncOptions form;
        SyncOptionsSettings::Fill(form, host);
        EXPECT_EQ(form.Check_HTTPProxy->isChecked(), row.on);
        EXPECT_EQ(QStringList({form.T_Server->text(), form.T_Port->text(), form.T_User->text(), form.T_Passwd->text()}),
                  row.fields);
        // The four fields follow the tick, so they are locked together when no proxy is stored.
        for (QLineEdit* field : {form.T_Server, form.T_Port, form.T_User, form.T_Passwd})
            EXPECT_EQ(field->isEnabled(), row.on);
        okWith(row.change);
        EXPECT_EQ(storedProxy(), row.expected);
    }
    // One call for each of the six rows; the forms that were merely filled must not add any.
    EXPECT_EQ(host.calls.count(QStringLiteral("LoadGlobalSettings")), 6);
}

TEST_F(Options, CacheFlagsKeepOtherWords)
{
    struct Row
    {
        const char* before;
        int option; // 0 every access, 1 once a session
        // The boxes and the words are opposites: a ticked box leaves its word out, an unticked one
        // writes its "noscan" word.
        bool scans; // the three scan boxes
        const char* after;
    };
    // Known words are removed and written again as the form says, the others stay. In the last row
    // "noscanconfigx" begins like a known word but is a different one, so it must remain, and the
    // double blank behind it disappears.
    const Row rows[] = {
        {"loadonce noexplorersync", 0, true, "noexplorersync"},
        {"", 1, false, "loadonce noscanconfig noscanpreview noscanaction"},
        {"noscanconfigx  loadonce noscanpreview", 0, true, "noscanconfigx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString::fromLatin1(row.before));
        okWith([&](SyncOptions& f) {
            // The index is the table's option: 0 makes "loadonce" disappear, 1 writes it.
            f.Option1[row.option]->setChecked(true);
            for (QCheckBox* box : {f.Check1, f.Check2, f.Check3})
                box->setChecked(row.scans);
        });
        EXPECT_EQ(flags(), QString::fromLatin1(row.after));
    }
    // Filling reads the words back.
    SyncOptions form;
    SyncOptionsSettings::Fill(form, host);
    // The last row has left just "noscanconfigx" in the ini file, which is no known word, so the
    // form has to show the state without any flags.
    EXPECT_TRUE(form.Option1[0]->isChecked());
    EXPECT_TRUE(form.Check1->isChecked() && form.Check2->isChecked() && form.Check3->isChecked());
    vuskSyncModule::SetIniValue(
        QStringLiteral("Global"), QStringLiteral("Flags"), QStringLiteral("loadonce noscanpreview"));
    // The same form is filled a second time, so Fill has to take ticks away as well as set them:
    // "noscanpreview" unticks Check2 and leaves Check3 alone.
    SyncOptionsSettings::Fill(form, host);
    EXPECT_TRUE(form.Option1[1]->isChecked());
    EXPECT_FALSE(form.Check2->isChecked());
    EXPECT_TRUE(form.Check3->isChecked());

    // An ini that cannot be written: the message, and the other settings are still stored.
    IniFilePath = root.file(QStringLiteral("ini-folder"));
    // A folder with the name of the ini file makes writing fail, whatever the user's permissions
    // are.
    QDir().mkpath(IniFilePath);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    okWith([](SyncOptions& f) {
        f.Check_HTTPProxy->setChecked(true);
        f.T_Server->setText(QStringLiteral("proxy2"));
    });
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Es konnte nicht in folgende Datei gespeichert werden:\n\n") + IniFilePath);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Fehler beim Speichern"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
    EXPECT_EQ(storedProxy(), QStringLiteral("proxy2"));
}

TEST_F(Options, ExplorerRegistrations)
{
    const QString decryptKey = QStringLiteral(".bf\\shell\\open\\command");
    const QString encryptKey = QStringLiteral("*\\shell\\Verschlüsseln\\command");
    const QString program = vuskSyncModule::ProgramFile();
    // Both keys are removed first, so nothing of the previous case remains. An empty text then
    // means that the verb does not exist, which is different from a verb with an empty command.
    const auto setVerbs = [&](const QString& decrypt, const QString& encrypt) {
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral(".bf"));
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral("*"));
        if (!decrypt.isEmpty())
            StdRegistry::WriteText(StdRegistry::HKEY_CLASSES_ROOT, decryptKey, QStringLiteral("@"), decrypt);
        if (!encrypt.isEmpty())
            StdRegistry::WriteText(StdRegistry::HKEY_CLASSES_ROOT, encryptKey, QStringLiteral("@"), encrypt);
    };
    struct Row
    {
        const char* name;
        QString decrypt;
        QString encrypt;
        Qt::CheckState state;
    };
    // The state depends on both verbs. Two commands of this program tick the box, with or without
    // quotes around the path; two foreign ones make it grey; a single verb counts as not
    // registered.
    const Row rows[] = {
        {"none", QString(), QString(), Qt::Unchecked},
        {"ours",
         QLatin1Char('"') + program + QStringLiteral("\" -decrypt \"%1\""),
         QLatin1Char('"') + program + QStringLiteral("\" -encrypt \"%1\""),
         Qt::Checked},
        {"ours unquoted",
         program + QStringLiteral(" -decrypt \"%1\""),
         program + QStringLiteral(" -encrypt \"%1\""),
         Qt::Checked},
        {"another program", QStringLiteral("gpg -d \"%1\""), QStringLiteral("gpg -e \"%1\""), Qt::PartiallyChecked},
        {"one of them", QStringLiteral("gpg -d \"%1\""), QString(), Qt::Unchecked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setVerbs(row.decrypt, row.encrypt);
        SyncOptions form;
        SyncOptionsSettings::Fill(form, host);
        EXPECT_EQ(form.Check_ExtCrypt->checkState(), row.state);
    }

    // Grey changes nothing; ticked writes the quoted commands; unticked deletes both verbs.
    setVerbs(QStringLiteral("gpg -d \"%1\""), QStringLiteral("gpg -e \"%1\""));
    // The form is filled from the two foreign commands and is grey, so "Ok" without a change must
    // not replace them.
    okWith([](SyncOptions&) {});
    EXPECT_EQ(classes(decryptKey), QStringLiteral("gpg -d \"%1\""));
    // The state is set directly instead of by a click, so the result does not depend on the order
    // in which clicks go through the three states.
    okWith([](SyncOptions& f) { f.Check_ExtCrypt->setCheckState(Qt::Checked); });
    EXPECT_EQ(classes(decryptKey), QLatin1Char('"') + program + QStringLiteral("\" -decrypt \"%1\""));
    EXPECT_EQ(classes(encryptKey), QLatin1Char('"') + program + QStringLiteral("\" -encrypt \"%1\""));
    okWith([](SyncOptions& f) { f.Check_ExtCrypt->setCheckState(Qt::Unchecked); });
    EXPECT_TRUE(StdRegistry::ListSubkeys(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral(".bf")).isEmpty());
    // Only the verb is looked for here, not an empty list, because other programs may have verbs
    // of their own under the same key.
    EXPECT_FALSE(StdRegistry::ListSubkeys(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral("*\\shell"))
                     .contains(QStringLiteral("Verschlüsseln")));

    // The ".sync" file type: not ours at first, ticked after registering, grey keeps it, unticked removes it.
    SyncOptions form;
    SyncOptionsSettings::Fill(form, host);
    // Unticked and grey are both acceptable at this point; what matters is that a type not yet
    // registered is not shown as ticked.
    EXPECT_NE(form.Check_ExtSync->checkState(), Qt::Checked);
    okWith([](SyncOptions& f) { f.Check_ExtSync->setCheckState(Qt::Checked); });
    EXPECT_EQ(StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar")), 1);
    // The form was filled before the registration, so it has to be filled again to show the new
    // state.
    SyncOptionsSettings::Fill(form, host);
    EXPECT_EQ(form.Check_ExtSync->checkState(), Qt::Checked);
    okWith([](SyncOptions& f) { f.Check_ExtSync->setCheckState(Qt::PartiallyChecked); });
    EXPECT_EQ(StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar")), 1);
    okWith([](SyncOptions& f) { f.Check_ExtSync->setCheckState(Qt::Unchecked); });
    EXPECT_NE(StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar")), 1);
}

// The ID is also the name of the folder below the data folder, so a new ID has to move the files,
// and a refused one must leave both the ID and the folder alone.
TEST_F(Options, SyncIdRenamesTheConfigurationFolder)
{
    struct Row
    {
        const char* typed;
        bool accepted;
    };
    // An empty ID is accepted and replaced by a generated one. Refused are names that would leave
    // the data folder, lead into a subfolder, or meet a folder that already exists.
    const Row rows[] = {{"", true}, {"büro2", true}, {"../x", false}, {"da", false}, {"a/b", false}};
    // This makes "da" a name already taken; renaming "alt" to it would mix two configurations.
    QDir().mkpath(data + QStringLiteral("da"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // An accepted row has renamed the folder and changed the ID, so each row first puts back
        // "alt" with one file in it.
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), QStringLiteral("alt"));
        QDir().mkpath(data + QStringLiteral("alt"));
        TextFile::write(data + QStringLiteral("alt/meine.sync"), QStringLiteral("[Sync]"));
        ScriptedPrompter prompter;
        if (!row.accepted)
            prompter.answer(Prompter::Answer::Ok);
        okWith([&](SyncOptions& f) {
            EXPECT_EQ(f.T_ID->text(), QStringLiteral("alt"));
            f.T_ID->setText(QString::fromUtf8(row.typed));
        });
        const QString id = vuskSyncModule::InstallationId();
        // In the refused rows a message must have used up the queued answer; in the others nothing
        // was queued.
        EXPECT_TRUE(prompter.allUsed());
        if (!row.accepted) {
            EXPECT_EQ(id, QStringLiteral("alt"));
            EXPECT_TRUE(QFile::exists(data + QStringLiteral("alt/meine.sync")));
            continue;
        }
        // The generated ID is a pair of braces around 36 characters, hexadecimal digits and
        // hyphens.
        if (QByteArray(row.typed).isEmpty())
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-Fa-f-]{36}\\}$")).match(id).hasMatch())
                << id.toStdString();
        else
            EXPECT_EQ(id, QString::fromUtf8(row.typed));
        // The file is found under the new name and the old folder is gone, so the folder was moved
        // and not just created anew or copied.
        EXPECT_TRUE(QFile::exists(data + id + QStringLiteral("/meine.sync")));
        EXPECT_FALSE(QFile::exists(data + QStringLiteral("alt")));
    }
    // From the data folder "../x" leads to "x" directly below the temporary directory, where
    // nothing may have been created.
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("x"))));
}

TEST_F(Options, LanguageAndCancel)
{
    const QString folder = root.file(QStringLiteral("lang"));
    QDir().mkpath(folder);
    // The section names become the entries of the language list, and the numbers are those by
    // which the captions are looked up. The second section has a single text, which is enough for
    // its language to be listed.
    TextFile::write(
        folder + QStringLiteral("/sync.lng"),
        QStringLiteral("[english]\r\n3157=Registry links\r\n2007=Cancel\r\n[français]\r\n2007=Annuler\r\n"));
    StdRes::SetLanguageFolder(folder);
    // As at the program's start: German, and the list of the file's languages.
    StdRes::LoadLanguage(QString());

    // "Abbrechen" stores nothing, not the language either.
    host.proxy = QStringLiteral("proxy:1");
    {
        ModalScript script;
        script.then<SyncOptions>([](SyncOptions* form) {
            // Row 0 is German, row 1 is the first language of the file. Language and ID are both
            // changed, so there is something to lose with Escape.
            form->ListSprache->setCurrentRow(1);
            form->T_ID->setText(QStringLiteral("neu"));
            QTest::keyClick(form->T_ID, Qt::Key_Escape);
        });
        EXPECT_FALSE(SyncOptionsSettings::Show(nullptr, host));
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_TRUE(host.calls.isEmpty());
    // The default "-" tells a missing entry from an empty one: getting it back means that nothing
    // was written.
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_TRUE(storedProxy().isEmpty());
    EXPECT_EQ(StdRes::CurrentLanguage(), QStringLiteral("deutsch"));

    QStringList listed;
    {
        ModalScript script;
        script.then<SyncOptions>([&](SyncOptions* form) {
            for (int i = 0; i < form->ListSprache->count(); ++i)
                listed << form->ListSprache->item(i)->text();
            // The dialog starts on the language in use, so the choice given up with Escape must
            // not be remembered.
            EXPECT_EQ(form->ListSprache->currentRow(), 0);
            form->ListSprache->setCurrentRow(1);
            QTest::mouseClick(form->vuskButton1, Qt::LeftButton);
        });
        EXPECT_TRUE(SyncOptionsSettings::Show(nullptr, host));
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(listed, QStringList({QStringLiteral("deutsch"), QStringLiteral("english"), QStringLiteral("français")}));
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QString()),
              QStringLiteral("english"));
    EXPECT_EQ(StdRes::CurrentLanguage(), QStringLiteral("english"));
    // The list was empty after the cancelled dialog, so these are the calls of one "Ok": the
    // settings are loaded first, then the start page is shown, and the change of language is
    // reported last.
    EXPECT_EQ(
        host.calls,
        QStringList(
            {QStringLiteral("LoadGlobalSettings"), QStringLiteral("ShowStart"), QStringLiteral("LanguageChanged")}));

    // The form in that language takes its captions by number.
    SyncOptions english;
    // The captions are taken when a form is built, so a new form is needed to see them. Texts 2007
    // and 3157 come from the test's language file.
    EXPECT_EQ(english.vuskButton2->caption(), QStringLiteral("Cancel"));
    EXPECT_EQ(english.vuskSheet1->ListItems(1)->Text(), QStringLiteral("Registry links"));
}

// Records the addresses the desktop would open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public Q_SLOTS:
    // Has to be a slot, because QDesktopServices calls the handler by its name. That is also why
    // the class needs Q_OBJECT and the .moc file included at the end.
    void record(const QUrl& url) { opened << url.toString(); }
};

TEST_F(Options, DifferenceProgramPickerAndLink)
{
    SyncOptions form;
    SyncOptionsSettings::Fill(form, host);
    form.show();
    form.vuskSheet1->setSelectedIndex(2);
    EXPECT_EQ(form.currentPage(), 2);
    EXPECT_EQ(form.T_Diff->text(), QStringLiteral("/usr/bin/meld"));

    ScriptedPrompter prompter;
    // The chosen program does not exist; the form takes over the path as it is.
    prompter.choose(root.file(QStringLiteral("bin/vergleich")));
    QTest::mouseClick(form.vuskButton3, Qt::LeftButton);
    ASSERT_EQ(prompter.fileChoices.size(), 1);
    EXPECT_EQ(prompter.fileChoices[0].title, QStringLiteral("Diff-Tool"));
    // The present path is taken apart for the file dialog, so it opens in the program's folder
    // with its name filled in.
    EXPECT_EQ(prompter.fileChoices[0].folder, QStringLiteral("/usr/bin/"));
    EXPECT_EQ(prompter.fileChoices[0].file, QStringLiteral("meld"));
    EXPECT_EQ(form.T_Diff->text(), root.file(QStringLiteral("bin/vergleich")));
    // An empty choice is a cancelled file dialog, and the path chosen before has to stay.
    prompter.choose(QString());
    QTest::mouseClick(form.vuskButton3, Qt::LeftButton);
    EXPECT_EQ(form.T_Diff->text(), root.file(QStringLiteral("bin/vergleich")));

    UrlRecorder recorder;
    // The handler catches the address inside the program, so no browser is started by the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "record");
    form.Label7->setText(QStringLiteral("https://meldmerge.org/"));
    QTest::mouseClick(form.Label7, Qt::LeftButton);
    // Qt keeps the pointer to the recorder, which is a local object, so the handler has to be
    // removed before the test ends.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.opened, QStringList{QStringLiteral("https://meldmerge.org/")});
}

TEST(AboutBox, VersionBuildAndOk)
{
    struct Row
    {
        const char* version;
        const char* title;
        const char* build;
    };
    // The first two parts of the version go into the title. The third is the build, filled up with
    // zeros to five digits: 4 becomes 00004, while 12345 stays as it is.
    const Row rows[] = {{"3.0.4", "Tandrel, Version 3.0", "Build 00004"},
                        {"3.12.12345", "Tandrel, Version 3.12", "Build 12345"}};
    for (const Row& row : rows) {
        // Set before the box is built, since its labels are checked right after it is shown.
        QCoreApplication::setApplicationVersion(QString::fromLatin1(row.version));
        SyncHelp box;
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Über Tandrel"));
        EXPECT_EQ(box.Label1->text(), QString::fromLatin1(row.title));
        EXPECT_EQ(box.Label4->text(), QString::fromLatin1(row.build));
        SaveScreenshot(&box, QStringLiteral("dialogs/about"));
        QTest::mouseClick(box.vuskButton1, Qt::LeftButton);
        EXPECT_FALSE(box.isVisible());
    }
    // The version belongs to the application object and would otherwise stay set for the tests
    // that follow.
    QCoreApplication::setApplicationVersion(QString());
}

} // namespace

#include "SyncOptionsTest.moc"
