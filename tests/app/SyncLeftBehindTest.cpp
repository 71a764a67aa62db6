// A run whose ticked files are not all in step at its end does not end as a success, however its own result
// line reads; a run that leaves them in step does.
#include "ConfigViews.h"
#include "MailServer.h"

#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QRegularExpression>

namespace {

// A's configuration of the folder into which B put six files, opened; header: lines it has besides.
void openSixFilesOfB(ConfigWindow& w, const QString& header = {})
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << QStringLiteral("Briefe/d%1.txt").arg(i);
    w.runB(files);
    w.writeConfig(header, QStringLiteral("Path=$Docs\r\n"));
    w.control.OpenFolder(w.config, false);
}

// B changes two files; A's run fetches them, but one of them is gone again when the run reports: it was
// left behind, whatever the result line says.
void runLeavingOneBehind(ConfigWindow& w)
{
    w.runB({QStringLiteral("Briefe/d1.txt"), QStringLiteral("Briefe/d3.txt")});
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        if (event == QLatin1String("LogResult") &&
            w.control.ResultText.startsWith(QStringLiteral("erfolgreich abgeschlossen")))
            QFile::remove(w.docs + QStringLiteral("/Briefe/d3.txt"));
    };
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
}

} // namespace

TEST(SyncLeftBehind, ARunThatLeavesTickedFilesBehindIsNoSuccess)
{
    ConfigWindow w;
    ASSERT_NO_FATAL_FAILURE(openSixFilesOfB(w));

    // A run that fetches every file is a success.
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    ASSERT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/Briefe/d3.txt")));

    ASSERT_NO_FATAL_FAILURE(runLeavingOneBehind(w));
    EXPECT_EQ(w.control.ResultType, 2);
    EXPECT_EQ(w.control.ResultText, QStringLiteral("1 angehakte Datei nicht abgeglichen"));
    // Its summary says so too, with the figures of the run.
    const QStringList rows = rowTexts(w.sheet);
    EXPECT_TRUE(rows.filter(QRegularExpression(QStringLiteral("^erfolgreich"))).isEmpty())
        << rows.join(u'\n').toStdString();
    const QRegularExpression figures(
        QStringLiteral("^nicht erfolgreich abgeschlossen   \\(2/6 Dateien, 28 Bytes, .*\\)$"));
    const qsizetype result = rows.indexOf(figures);
    ASSERT_GE(result, 0) << rows.join(u'\n').toStdString();
    EXPECT_EQ(w.sheet.ListItems(qint32(result + 1))->Icon(), QStringLiteral("error"));
    EXPECT_EQ(rows.mid(result + 1),
              QStringList({QStringLiteral("1 angehakte Datei nicht abgeglichen"),
                           QStringLiteral("$Docs/Briefe/d3.txt: ? Datei im Sync-Folder löschen")}))
        << rows.join(u'\n').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-run-left-behind"));
    // The log names what was left, and its closing line is the run's summary in the protocol: failed.
    const QString log = TextFile::decode(fileBytes(w.world.root.file(QStringLiteral("a/Büro.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: 1 angehakte Datei"))) << log.toStdString();
    // The result is the run's last word: the first run's success is in the log, the second run says only
    // that it failed, last.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList successes = lines.filter(QRegularExpression(QStringLiteral("  erfolgreich abgeschlossen")));
    EXPECT_EQ(successes.size(), 1) << log.toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("nicht erfolgreich abgeschlossen   (2/6 Dateien")))
        << log.toStdString();
    w.control.DoCommand(QStringLiteral("#Protokoll"));
    ASSERT_GE(w.sheet.Count(), 1);
    const SheetRow newest = w.sheet.ListItems(1);
    EXPECT_EQ(newest->Icon(), QStringLiteral("error"));
    EXPECT_EQ(newest->GetSubText(2), QStringLiteral("Sync - ERROR: nicht erfolgreich abgeschlossen"))
        << newest->Text().toStdString();
    EXPECT_EQ(newest->GetSubText(3), QStringLiteral("2"));
    EXPECT_EQ(newest->GetSubText(4), QStringLiteral("6"));
    SaveScreenshot(&w.form, QStringLiteral("sync-run-left-behind-protokoll"));
}

// The mail report of a run from the window tells what the window found after the run, once per run: a run
// that left a ticked file behind does not report a success, and its mail names the file.
TEST(SyncLeftBehind, TheMailReportOfARunSaysWhatTheWindowFound)
{
    ConfigWindow w;
    MailServer mail(w.world.root.file(QStringLiteral("mail")));
    ASSERT_TRUE(mail.start()) << mail.server.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(openSixFilesOfB(w, mail.setting() + QStringLiteral("\r\n")));

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    ASSERT_EQ(mail.count(), 1);
    const QString success = mail.mail(1);
    EXPECT_TRUE(MailServer::subject(success).startsWith(
        QStringLiteral("[Tandrel] Büro: erfolgreich abgeschlossen   (6/6 Dateien, ")))
        << success.toStdString();
    EXPECT_FALSE(success.contains(QStringLiteral("angehakt"))) << success.toStdString();

    ASSERT_NO_FATAL_FAILURE(runLeavingOneBehind(w));
    EXPECT_EQ(w.control.ResultText, QStringLiteral("1 angehakte Datei nicht abgeglichen"));
    ASSERT_EQ(mail.count(), 2);
    const QString leftBehind = mail.mail(2);
    EXPECT_TRUE(
        MailServer::subject(leftBehind)
            .startsWith(QStringLiteral("[Tandrel] Büro: nicht erfolgreich abgeschlossen   (2/6 Dateien, 28 Bytes")))
        << leftBehind.toStdString();
    // The run's own lines first, then what the window found.
    const qsizetype fetched = leftBehind.indexOf(w.docs + QStringLiteral("/Briefe/d1.txt"));
    const qsizetype named =
        leftBehind.indexOf(QStringLiteral("\r\nERROR: 1 angehakte Datei nicht abgeglichen\r\n"
                                          "$Docs/Briefe/d3.txt: ? Datei im Sync-Folder löschen\r\n"));
    EXPECT_GE(fetched, 0) << leftBehind.toStdString();
    EXPECT_GT(named, fetched) << leftBehind.toStdString();
    // The list says it went after the rows of what was left.
    const QStringList rows = rowTexts(w.sheet);
    EXPECT_GT(rows.indexOf(QStringLiteral("mail sent to: admin@example.com")),
              rows.indexOf(QStringLiteral("$Docs/Briefe/d3.txt: ? Datei im Sync-Folder löschen")))
        << rows.join(u'\n').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-run-left-behind-mail"));

    // A run cancelled after its first file reports too, once, and not as a success.
    w.runB({QStringLiteral("Briefe/d2.txt"), QStringLiteral("Briefe/d4.txt")});
    {
        // The run asks nothing before it ends.
        ScriptedPrompter prompter;
        EventTap tap(*w.control.Sync);
        tap.after = [&](const QString& event) {
            if (event == QLatin1String("ListEndAction"))
                w.control.Sync->setCancel(true);
        };
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_TRUE(prompter.messages.isEmpty());
    }
    EXPECT_EQ(w.control.ResultType, 2) << w.control.ResultText.toStdString();
    ASSERT_EQ(mail.count(), 3);
    const QString cancelled = mail.mail(3);
    EXPECT_TRUE(MailServer::subject(cancelled).startsWith(
        QStringLiteral("[Tandrel] Büro: mit 1 Fehler nicht erfolgreich abgeschlossen   (1/3 Dateien, ")))
        << cancelled.toStdString();
}
