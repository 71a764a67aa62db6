// Saves that cannot be written: the configuration after a run and after the list was emptied, the log
// saved under another name. Each is told, and nothing that relies on it happens after it.
#include "ConfigViews.h"
#include "MailServer.h"

#include "support/ReadOnlyFolder.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A's configuration in a folder that can be read but no longer written, its files run once before.
struct ReadOnlyConfiguration : ConfigWindow
{
    QString folder = world.root.file(QStringLiteral("nur-lesen"));
    std::unique_ptr<ReadOnlyFolder> locked;

    // header: lines the configuration has besides its exchange folder.
    explicit ReadOnlyConfiguration(const QString& header = {})
    {
        writeFileAt(docs + QStringLiteral("/a.txt"), "a\n");
        writeConfig(header, QStringLiteral("Path=$Docs, scan\r\n"));
        control.OpenFolder(config, false);
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
        // The same configuration from a folder that refuses every write.
        config = folder + QStringLiteral("/Büro.sync");
        locked = std::make_unique<ReadOnlyFolder>(
            folder,
            QMap<QString, QByteArray>{
                {QStringLiteral("Büro.sync"), fileBytes(world.root.file(QStringLiteral("a/Büro.sync")))}});
        control.OpenFolder(config, false);
    }
    QStringList exchangeFiles() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }
};

bool toldFailedSave(const ScriptedPrompter& prompter, const QString& file)
{
    for (const Prompter::Message& message : prompter.messages) {
        if (message.text.startsWith(QStringLiteral("Es konnte nicht in folgende Datei gespeichert werden")) &&
            message.text.contains(file))
            return true;
    }
    return false;
}

} // namespace

TEST(SyncSaves, AFailedSaveIsToldAndNothingFollowsIt)
{
    ReadOnlyConfiguration w;
    if (!w.locked->ok())
        GTEST_SKIP() << "no read-only folder here";
    const QByteArray before = fileBytes(w.config);
    const QStringList exchangeBefore = w.exchangeFiles();

    // A run whose states cannot be kept does not count as a success.
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(toldFailedSave(prompter, w.config));
        EXPECT_NE(w.control.ResultType, 0);
        // In German, and the run's rows do not read as a plain success.
        EXPECT_TRUE(prompter.messages.last().text.contains(QStringLiteral("schreibgeschützt")))
            << prompter.messages.last().text.toStdString();
        const QStringList rows = rowTexts(w.sheet);
        SaveScreenshot(&w.form, QStringLiteral("sync-run-configuration-not-saved"));
        // One verdict, in the row's words as in its colour.
        EXPECT_TRUE(rows.filter(QRegularExpression(QStringLiteral("^(erfolgreich abgeschlossen|alle Dateien sind auf "
                                                                  "dem aktuellen Stand)")))
                        .isEmpty())
            << rows.join(u'\n').toStdString();
        qint32 failedRows = 0;
        for (qint32 i = 1; i <= w.sheet.Count(); ++i) {
            if (w.sheet.ListItems(i)->Text() == QStringLiteral("nicht erfolgreich abgeschlossen")) {
                EXPECT_EQ(w.sheet.ListItems(i)->Icon(), QStringLiteral("error"));
                ++failedRows;
            }
        }
        EXPECT_EQ(failedRows, 1) << rows.join(u'\n').toStdString();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(
            rows.last().startsWith(QStringLiteral("Es konnte nicht in folgende Datei gespeichert werden: ") + w.config))
            << rows.join(u'\n').toStdString();
    }
    // Emptying the list: told, and the window goes on with the items the file still holds.
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    for (QAction* entry : {w.control.Menus().menu_del_all, w.control.Menus().menu_del_allall}) {
        SCOPED_TRACE(entry->objectName().toStdString());
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
        entry->trigger();
        EXPECT_TRUE(toldFailedSave(prompter, w.config));
        EXPECT_EQ(fileBytes(w.config), before);
        EXPECT_FALSE(w.control.Sync->Settings.isEmpty());
        // The exchange folder keeps every file of a list that still names them.
        EXPECT_EQ(w.exchangeFiles(), exchangeBefore);
    }
}

TEST(SyncSaves, TheLogSavedUnderAnotherNameReplacesTheTargetOnlyWhole)
{
    ConfigWindow w;
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    writeFileAt(w.docs + QStringLiteral("/a.txt"), "a\n");
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    w.control.DoCommand(QStringLiteral("#Protokoll"));
    const QString target = w.world.root.file(QStringLiteral("ablage"));
    ReadOnlyFolder locked(target, {{QStringLiteral("alt.log"), QByteArray("alter Inhalt")}});
    if (!locked.ok())
        GTEST_SKIP() << "no read-only folder here";

    ScriptedPrompter prompter;
    LastConfigFolder = target + QLatin1Char('/');
    prompter.choose(target + QStringLiteral("/alt.log")).answer(Prompter::Answer::Ok);
    w.control.DoCommand(QStringLiteral("Speichern unter..."));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Fehler beim Speichern"));
    EXPECT_EQ(fileBytes(target + QStringLiteral("/alt.log")), QByteArray("alter Inhalt"));

    // Into a folder that takes it, the copy is the log.
    const QString other = w.world.root.file(QStringLiteral("frei")) + QLatin1Char('/');
    QDir().mkpath(other);
    LastConfigFolder = other;
    prompter.choose(other + QStringLiteral("kopie.log"));
    w.control.DoCommand(QStringLiteral("Speichern unter..."));
    EXPECT_EQ(fileBytes(other + QStringLiteral("kopie.log")), fileBytes(w.control.Sync->Settings.LogFile()));
    EXPECT_TRUE(prompter.allUsed());
}

// The mail report of a run whose states could not be saved says that the run did not succeed, and why.
TEST(SyncSaves, TheMailReportOfARunThatCouldNotBeSavedSaysSo)
{
    QTemporaryDir mailRoot;
    MailServer mail(mailRoot.path());
    ASSERT_TRUE(mail.start()) << mail.server.output().toStdString();
    ReadOnlyConfiguration w(mail.setting() + QStringLiteral("\r\n"));
    if (!w.locked->ok())
        GTEST_SKIP() << "no read-only folder here";
    ASSERT_EQ(mail.count(), 1);
    EXPECT_TRUE(MailServer::subject(mail.mail(1)).startsWith(QStringLiteral("[Tandrel] Büro: erfolgreich")));

    writeFileAt(w.docs + QStringLiteral("/b.txt"), "b\n");
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(toldFailedSave(prompter, w.config));
    }
    ASSERT_EQ(mail.count(), 2);
    const QString failed = mail.mail(2);
    const QString reason = QStringLiteral("Es konnte nicht in folgende Datei gespeichert werden: ") + w.config;
    EXPECT_EQ(MailServer::subject(failed),
              QStringLiteral("[Tandrel] Büro: nicht erfolgreich abgeschlossen (") + reason + QLatin1Char(')'))
        << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("\r\nERROR: ") + reason + QStringLiteral(" ("))) << failed.toStdString();
}
