// The start procedure in this process: the command line as the program reads it, and the one-shot
// switches that encrypt and decrypt a file with a key from the (scripted) key dialog.
#include "AppFixture.h"

#include "app/SyncCommandLine.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/OpenSslBlowfish.h"
#include "support/ScriptedPrompter.h"

#include <QRegularExpression>

TEST(SyncModuleExe, ArgumentsReachTheParameterTableUnchanged)
{
    struct Case
    {
        QStringList args;
        QString bare;
        QString name;
        QString value;
    };
    const QList<Case> cases{
        {{QStringLiteral("/tmp/Büro.sync"), QStringLiteral("-sync"), QStringLiteral("-exit")},
         QStringLiteral("/tmp/Büro.sync"),
         QStringLiteral("sync"),
         QString()},
        {{QStringLiteral("/tmp/mit Blank/a.sync"),
          QStringLiteral("-cmd"),
          QStringLiteral("Vorschau;Jetzt Synchronisieren")},
         QStringLiteral("/tmp/mit Blank/a.sync"),
         QStringLiteral("cmd"),
         QStringLiteral("Vorschau;Jetzt Synchronisieren")},
        {{QStringLiteral("-var"), QStringLiteral("A=\"x y\",B='z'")},
         QString(),
         QStringLiteral("var"),
         QStringLiteral("A=\"x y\",B='z'")},
        {{QStringLiteral("-flags"), QStringLiteral("'quoted"), QStringLiteral("bare")},
         QStringLiteral("bare"),
         QStringLiteral("flags"),
         QStringLiteral("'quoted")},
        {{QStringLiteral("-launch"), QString(), QStringLiteral("x.sync")},
         QStringLiteral("x.sync"),
         QStringLiteral("launch"),
         QString()},
        {{QStringLiteral("-ini:/etc/sync.ini"), QStringLiteral("a.sync")},
         QStringLiteral("a.sync"),
         QStringLiteral("ini"),
         QStringLiteral("/etc/sync.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SyncModuleExe::JoinArguments(c.args).toStdString());
        AppWorld::commandLine(c.args);
        EXPECT_EQ(StdParameter::GetParameter(QString()), c.bare);
        EXPECT_TRUE(StdParameter::HasParameter(c.name));
        EXPECT_EQ(StdParameter::GetParameter(c.name), c.value);
    }
    StdParameter::ClearParameters();
}

// The checker reads the words the table holds: it refuses what would run otherwise than written, and
// passes what the table takes as written. "C" stands for an existing configuration.
TEST(SyncModuleExe, TheCheckerReadsTheLineAsTheTableHoldsIt)
{
    AppWorld world;
    const QString config = world.root.write(QStringLiteral("Büro.sync"), "Name=Büro\r\n");
    struct Case
    {
        QStringList args;
        QStringList problems;
    };
    const QList<Case> cases{
        {{"C", "-sync", "-exit"}, {}},
        // A blank after the colon: the word may be the file or a configuration.
        {{"C", "-ini:", "foo"}, {"-ini braucht den Namen einer Einstellungsdatei"}},
        {{"-ini:", "foo"}, {"-ini braucht den Namen einer Einstellungsdatei"}},
        {{"-var:", "Docs=/tmp"}, {"-var braucht NAME=ORDNER"}},
        {{"-update", "/ex/", "-log:", "3"}, {"-log braucht eine Zahl"}},
        {{"-update:", "/ex/", "-silent"}, {}},
        {{"C", "-flags:", "x"}, {}},
        // A word after a switch that takes none: the start takes it as the configuration.
        {{"-exit:", "C", "-sync"}, {}},
        {{"-nolock", "C", "-sync", "-exit"}, {}},
        {{"C", "-admin", "andere.sync"}, {}},
        {{"-:C"}, {"Unbekannter Schalter: -:C"}},
        {{"C", "-Sync"}, {"Unbekannter Schalter: -Sync"}},
        {{"C", "-"}, {"Mehr als eine Konfiguration auf der Befehlszeile: „C“, „“"}},
        {{"C", "", "-sync"}, {"Mehr als eine Konfiguration auf der Befehlszeile: „C“, „“"}},
        // The value the table holds is the one checked: quotes go; a blank inside the switch's own word
        // would end its value there.
        {{"-update", "/ex/", "-log:'3'"}, {}},
        {{"-update", "/ex/", "-log:3 Stufen"},
         {"-log:3 Stufen: nach dem Wert „3“ bliebe „Stufen“ unbeachtet (ein Wert mit Leerzeichen steht in "
          "Anführungszeichen)"}},
        {{"C", "-cmd:Vorschau;Jetzt Synchronisieren"},
         {"-cmd:Vorschau;Jetzt Synchronisieren: nach dem Wert „Vorschau;Jetzt“ bliebe „Synchronisieren“ unbeachtet "
          "(ein Wert mit Leerzeichen steht in Anführungszeichen)"}},
        {{"C", "-cmd:\"Vorschau;Jetzt Synchronisieren\""}, {}},
        // "-var" forms: a folder may hold commas; the value must begin with a pair.
        {{"C", "-var", "Docs=/a,b,/c", "-sync"}, {}},
        {{"C", "-var", "Docs=/a,C:\\w=1", "-sync"}, {}},
        {{"C", "-var", "=x,Docs=/a", "-sync"},
         {"-var „=x,Docs=/a“: erwartet NAME=ORDNER, mehrere durch Kommas getrennt"}},
        {{"C", "-var", "/a,Docs=/b", "-sync"},
         {"-var „/a,Docs=/b“: erwartet NAME=ORDNER, mehrere durch Kommas getrennt"}},
    };
    for (const Case& c : cases) {
        QStringList args;
        for (const QString& arg : c.args)
            args << (arg == u"C" ? config : arg);
        SCOPED_TRACE(SyncModuleExe::JoinArguments(args).toStdString());
        QStringList problems =
            SyncCommandLine::Problems(StdParameter::SplitCommandLine(SyncModuleExe::JoinArguments(args)));
        problems.replaceInStrings(config, QStringLiteral("C"));
        EXPECT_EQ(problems, c.problems);
    }
}

// Every switch the help names is one the checker knows, and every switch a user gives is in the help.
TEST(SyncModuleExe, TheHelpNamesTheSwitchesTheCheckerKnows)
{
    const QString help = QString::fromUtf8(SyncCommandLine::HelpText());
    static const QRegularExpression named(QStringLiteral(R"((?<![\w-])-([a-z]+)\b)"));
    QStringList inHelp;
    for (const QRegularExpressionMatch& m : named.globalMatch(help)) {
        if (m.captured(1) != u"h")
            inHelp << m.captured(1);
    }
    EXPECT_GT(inHelp.size(), 20);
    for (const QString& name : std::as_const(inHelp)) {
        EXPECT_NE(SyncCommandLine::Find(name), nullptr) << name.toStdString();
        const QStringList problems = SyncCommandLine::Problems(StdParameter::SplitCommandLine(u'-' + name));
        EXPECT_FALSE(problems.join(u'\n').contains(QStringLiteral("Unbekannter Schalter"))) << name.toStdString();
    }
    for (const SyncCommandLine::Switch& s : SyncCommandLine::Switches())
        EXPECT_EQ(inHelp.contains(QLatin1String(s.name)), s.use != SyncCommandLine::Switch::Internal) << s.name;
}

namespace {

// Main with the switch, the ini file of the world and the key the dialog is answered with ("" cancels).
int runCipher(AppWorld& world, ScriptedSyncDialogs& dialogs, const char* sw, const QString& file, const QString& key)
{
    dialogs.answerKey = [key](SyncKeyFields& fields) {
        fields.T_Key = key;
        fields.Tag = key.isEmpty() ? QString() : QStringLiteral("*");
    };
    return SyncModuleExe::Main(
        {QString::fromLatin1(sw), file, QStringLiteral("-ini"), world.root.file(QStringLiteral("sync.ini"))});
}

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SyncModuleExe, EncryptAndDecryptOneFileThroughASideFile)
{
    AppWorld world;
    ScriptedSyncDialogs dialogs;
    const QString plain = world.root.write(QStringLiteral("Brief.txt"), "Liebe Grüße aus dem Büro\n");
    const QString encrypted = plain + QStringLiteral(".bf");

    ASSERT_EQ(runCipher(world, dialogs, "-encrypt", plain, QStringLiteral("geheim")), 0);
    // Blowfish CBC with the key padded to 16 characters and the fixed IV: standard tools open it.
    QString error;
    EXPECT_EQ(OpenSslBlowfishDecrypt(encrypted, "geheim          ", &error), QByteArray("Liebe Grüße aus dem Büro\n"))
        << error.toStdString();

    // Decrypting goes to the name without ".bf"; a wrong key leaves the file there as it was.
    world.root.write(QStringLiteral("Brief.txt"), "die Fassung von gestern");
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        EXPECT_EQ(runCipher(world, dialogs, "-decrypt", encrypted, QStringLiteral("falsch")), 1);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Entschlüsseln fehlgeschlagen (falscher Schlüssel)"));
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Entschlüsseln"));
    }
    EXPECT_EQ(bytesOf(plain), QByteArray("die Fassung von gestern"));

    // A cancelled key dialog ends without a word and changes nothing.
    EXPECT_EQ(runCipher(world, dialogs, "-decrypt", encrypted, QString()), 1);
    EXPECT_EQ(bytesOf(plain), QByteArray("die Fassung von gestern"));

    EXPECT_EQ(runCipher(world, dialogs, "-decrypt", encrypted, QStringLiteral("geheim")), 0);
    EXPECT_EQ(bytesOf(plain), QByteArray("Liebe Grüße aus dem Büro\n"));
    // No side file is left beside it.
    EXPECT_EQ(QDir(world.root.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Brief")),
              (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Brief.txt.bf")}));

    // A source that cannot be read is shown, not passed over.
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        EXPECT_EQ(
            runCipher(
                world, dialogs, "-encrypt", world.root.file(QStringLiteral("fehlt.txt")), QStringLiteral("geheim")),
            1);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages.first().text.contains(QStringLiteral("fehlt.txt")))
            << prompter.messages.first().text.toStdString();
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Verschlüsseln"));
    }
    EXPECT_FALSE(QFileInfo::exists(world.root.file(QStringLiteral("fehlt.txt.bf"))));

    // A file to decrypt that is not there is named as missing; no key is asked for it.
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        bool keyAsked = false;
        dialogs.answerKey = [&keyAsked](SyncKeyFields&) { keyAsked = true; };
        const QString missing = world.root.file(QStringLiteral("fehlt.txt.bf"));
        EXPECT_EQ(SyncModuleExe::Main({QStringLiteral("-decrypt"),
                                       missing,
                                       QStringLiteral("-ini"),
                                       world.root.file(QStringLiteral("sync.ini"))}),
                  1);
        EXPECT_FALSE(keyAsked);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Datei existiert nicht: ") + missing);
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Entschlüsseln"));
    }
}
