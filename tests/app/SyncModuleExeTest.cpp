// The start procedure in this process: the command line as the program reads it, and the one-shot
// switches that encrypt and decrypt a file with a key from the (scripted) key dialog.
#include "AppFixture.h"

#include "core/ScriptedSyncDialogs.h"
#include "support/OpenSslBlowfish.h"
#include "support/ScriptedPrompter.h"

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
}
