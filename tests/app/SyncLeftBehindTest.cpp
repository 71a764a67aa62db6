// A run whose ticked files are not all in step at its end does not end as a success, however its own result
// line reads; a run that leaves them in step does.
#include "ConfigViews.h"

#include "support/Screenshot.h"

#include <QRegularExpression>

TEST(SyncLeftBehind, ARunThatLeavesTickedFilesBehindIsNoSuccess)
{
    ConfigWindow w;
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << QStringLiteral("Briefe/d%1.txt").arg(i);
    w.runB(files);
    w.writeConfig({}, QStringLiteral("Path=$Docs\r\n"));
    w.control.OpenFolder(w.config, false);

    // A run that fetches every file is a success.
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    ASSERT_TRUE(QFileInfo::exists(w.docs + QStringLiteral("/Briefe/d3.txt")));

    // B changes two files; this run fetches them, but one of them is gone again when the run reports: it
    // was left behind, whatever the result line says.
    w.runB({QStringLiteral("Briefe/d1.txt"), QStringLiteral("Briefe/d3.txt")});
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        if (event == QLatin1String("LogResult") &&
            w.control.ResultText.startsWith(QStringLiteral("erfolgreich abgeschlossen")))
            QFile::remove(w.docs + QStringLiteral("/Briefe/d3.txt"));
    };
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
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
