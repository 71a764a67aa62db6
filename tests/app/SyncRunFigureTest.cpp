// The run's figure in the progress area says what the run's summary says: the files acted on and the bytes
// moved, downloads of files too small to send progress included, with or without a preview, and after a
// cancel; a German reader sees its sizes with a decimal comma.
#include "ConfigViews.h"

#include "FtpTestSupport.h"
#include "WebDavPeer.h"
#include "base/StdHttp.h"
#include "controls/vuskButton.h"
#include "dialogs/QtSyncDialogs.h"
#include "dialogs/SyncKey.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

struct Figure
{
    qint32 acted = -1;
    qint32 total = -1;
    QString bytes;
    qint32 through = -1; // files gone through, of a run without a preview
};

// "(2/6 Dateien, 28 Bytes, ...)" of the result line.
Figure ofSummary(const QString& result)
{
    static const QRegularExpression pattern(QStringLiteral("\\((\\d+)/(\\d+) Dateien, ([^,)]+)"));
    const QRegularExpressionMatch m = pattern.match(result);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)};
}

// "6 / 6 Dateien, 28 Bytes" after a preview, "6 / 6 Dateien geprüft, 2 abgeglichen, 28 Bytes" without.
Figure ofBar(const QString& text, bool preview)
{
    static const QRegularExpression acted(QStringLiteral("^(\\d+) / (\\d+) Dateien, (.+)$"));
    static const QRegularExpression goneThrough(
        QStringLiteral("^(\\d+) / (\\d+) Dateien geprüft, (\\d+) abgeglichen, (.+)$"));
    const QRegularExpressionMatch m = (preview ? acted : goneThrough).match(text);
    if (!m.hasMatch())
        return {};
    if (preview)
        return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)};
    return {m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4), m.captured(1).toInt()};
}

QString ftpExchange(const FtpPeer& server)
{
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
        .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
        .arg(server.port);
}

} // namespace

TEST(SyncRunFigure, TheBarAndTheSummaryCountTheSameFilesAndBytes)
{
    struct Case
    {
        const char* name;
        bool preview;
        int cancelAfter; // Esc once this many transfers ended; 0: no cancel
        bool ftp = false;
        bool webdav = false;
    };
    const Case cases[] = {
        {"ohne-vorschau", false, 0},
        {"nach-vorschau", true, 0},
        {"abgebrochen", false, 2},
        {"abgebrochen-nach-vorschau", true, 2},
        {"ftp-ohne-vorschau", false, 0, true},
        {"ftp-abgebrochen", false, 2, true},
        {"webdav-nach-vorschau", true, 0, false, true},
        {"webdav-abgebrochen", false, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigWindow w;
        FtpPeer server;
        if (c.ftp) {
            ASSERT_TRUE(server.start(w.world.root.file(QStringLiteral("served/austausch"))))
                << server.output().toStdString();
            w.exchange = ftpExchange(server);
        }
        WebDavServer dav;
        if (c.webdav) {
            ASSERT_TRUE(dav.start()) << dav.error.toStdString();
            QDir().mkpath(dav.disk() + QStringLiteral("austausch"));
            w.exchange = dav.url(QStringLiteral("/austausch/"));
        }
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << QStringLiteral("Briefe/d%1.txt").arg(i);
        w.runB(files);
        // The data files lie on the server when the run goes there.
        if (c.ftp) {
            EXPECT_TRUE(
                QFileInfo::exists(w.world.root.file(QStringLiteral("served/austausch/austausch/Briefe/d0.txt"))));
        }
        if (c.webdav) {
            EXPECT_TRUE(QFileInfo::exists(dav.disk() + QStringLiteral("austausch/Briefe/d0.txt")));
        }
        w.writeConfig({}, QStringLiteral("Path=$Docs\r\n"));
        w.control.OpenFolder(w.config, false);
        if (c.preview) {
            ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Vorschau")));
        }

        int ended = 0;
        // The byte half at the end of each transfer, and as drawn when the run's last file was counted.
        QStringList transfersShown;
        double bytesBefore = 0;
        QString lastFileShown;
        EventTap tap(*w.control.Sync);
        tap.after = [&](const QString& event) {
            if (event == QLatin1String("ListEndAction") && w.control.Sync->BytesActedOn() > bytesBefore) {
                bytesBefore = w.control.Sync->BytesActedOn();
                transfersShown
                    << QStringLiteral("%1/%2").arg(w.control.ProgressBytesDone()).arg(w.control.ProgressBytesTotal());
            }
            if (event == QLatin1String("ProgressFiles") && w.control.ProgressFilesTotal() > 0 &&
                w.control.ProgressFilesDone() == w.control.ProgressFilesTotal()) {
                lastFileShown = w.control.ProgressTexts().value(0);
                if (QLatin1String(c.name) == QLatin1String("ohne-vorschau"))
                    SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-kleine-dateien"));
            }
            if (event == QLatin1String("ListEndAction") && ++ended == c.cancelAfter)
                QTest::keyClick(&w.form, Qt::Key_Escape);
        };
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-") + QLatin1String(c.name));
        // Every file ended shows its 14 bytes whole in the byte half, whether or not its transfer sent progress.
        EXPECT_FALSE(transfersShown.isEmpty());
        for (const QString& shown : std::as_const(transfersShown))
            EXPECT_EQ(shown, QStringLiteral("14/14")) << transfersShown.join(u' ').toStdString();
        if (c.cancelAfter == 0) {
            EXPECT_EQ(transfersShown.size(), 6);
            EXPECT_EQ(lastFileShown, QStringLiteral("14 Bytes / 14 Bytes (100 %)"));
        }

        const QStringList shown = w.control.ProgressTexts();
        ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
        // After a cancel the bar says what the summary says (the files acted on among those gone through), as
        // after a preview; a run that went through all its files keeps its "geprüft" figure.
        const Figure bar = ofBar(shown[1], c.preview || c.cancelAfter > 0);
        const Figure summary = ofSummary(w.control.ResultText);
        ASSERT_GE(summary.acted, 0) << w.control.ResultText.toStdString();
        ASSERT_GE(bar.acted, 0) << shown[1].toStdString();
        EXPECT_EQ(bar.acted, summary.acted) << shown[1].toStdString() << " / " << w.control.ResultText.toStdString();
        EXPECT_EQ(bar.bytes, summary.bytes) << shown[1].toStdString() << " / " << w.control.ResultText.toStdString();
        const qint32 fetched = qint32(QDir(w.docs + QStringLiteral("/Briefe")).entryList(QDir::Files).size());
        EXPECT_EQ(summary.acted, fetched);
        // A file acted on was gone through.
        if (!c.preview && c.cancelAfter == 0) {
            EXPECT_GE(bar.through, bar.acted) << shown[1].toStdString();
        }
        if (c.cancelAfter == 0) {
            EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
            EXPECT_EQ(bar.total, summary.total);
            EXPECT_EQ(fetched, 6);
            // Six files of 14 bytes each ("Briefe/dN.txt" and a line break).
            EXPECT_EQ(summary.bytes, QStringLiteral("84 Bytes"));
        } else {
            EXPECT_NE(w.control.ResultType, 0);
            EXPECT_LT(fetched, 6);
            EXPECT_NE(summary.bytes, QStringLiteral("0 Bytes"));
        }
    }
}

TEST(SyncRunFigure, AnEncryptedUploadNamesItsStepWhileItsBytesMove)
{
    struct Case
    {
        const char* name;
        bool ftp;
    };
    for (const Case c : {Case{"pfad", false}, Case{"ftp", true}}) {
        SCOPED_TRACE(c.name);
        ConfigWindow w;
        QtSyncDialogs dialogs;
        SyncDialogs::Install(&dialogs);
        const auto uninstall = qScopeGuard([] { SyncDialogs::Install(nullptr); });
        FtpPeer server;
        if (c.ftp) {
            ASSERT_TRUE(server.start(w.world.root.file(QStringLiteral("served/austausch"))))
                << server.output().toStdString();
            w.exchange = ftpExchange(server);
        }
        // Below the size from which the packing step is named; random, so packing leaves it large.
        QByteArray noise(300 << 10, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QDir().mkpath(w.docs + QStringLiteral("/Briefe"));
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("gross.bin"), noise},
                                          std::pair{QStringLiteral("klein.txt"), QByteArray("klein\n")}}) {
            QFile file(w.docs + QStringLiteral("/Briefe/") + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        w.writeConfig(QStringLiteral("EncryptExtension=.bf\r\nFlags=zip encrypt\r\n"),
                      QStringLiteral("Path=$Docs\r\n"));
        w.control.OpenFolder(w.config, false);

        QStringList named;
        int bytesNamed = 0;
        EventTap tap(*w.control.Sync);
        tap.after = [&](const QString& event) {
            const QString shown = w.control.ProgressTexts().value(0);
            if (!shown.startsWith(QStringLiteral("verschlüssele ")))
                return;
            if (event == QLatin1String("StatusText") && !named.contains(shown)) {
                named << shown;
                if (!c.ftp && named.size() == 1)
                    SaveScreenshot(&w.form, QStringLiteral("sync-progress-encrypting-pfad"));
            }
            if (event == QLatin1String("ProgressBytes") && w.control.ProgressBytesDone() > 0 && ++bytesNamed == 1)
                SaveScreenshot(&w.form, QStringLiteral("sync-progress-encrypting-") + QLatin1String(c.name));
        };
        ModalScript script;
        script.then<SyncKey>([](SyncKey* key) {
            QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
            QTest::mouseClick(key->vuskButton1, Qt::LeftButton, {}, key->vuskButton1->rect().center());
        });
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        EXPECT_TRUE(named.contains(QStringLiteral("verschlüssele gross.bin ..."))) << named.join(u'|').toStdString();
        EXPECT_TRUE(named.contains(QStringLiteral("verschlüssele klein.txt ..."))) << named.join(u'|').toStdString();
        // Where the bytes move while they are encrypted, the step stays named beside them.
        if (c.ftp) {
            EXPECT_GT(bytesNamed, 0);
        }
    }
}

TEST(SyncRunFigure, SizesShowADecimalCommaWhileTheLogKeepsItsPoint)
{
    ConfigWindow w;
    {
        RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
        // 300.2 KB
        b.write(QStringLiteral("Briefe/gross.bin"), QByteArray(307405, 'x'));
        b.run();
        ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    }
    w.writeConfig({}, QStringLiteral("Path=$Docs\r\n"));
    w.control.OpenFolder(w.config, false);

    QString transferShown;
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        if (event == QLatin1String("ProgressFiles") && w.control.ProgressFilesDone() == 1 && transferShown.isEmpty()) {
            transferShown = w.control.ProgressTexts().join(u'|');
            SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-dezimalkomma"));
        }
    };
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    EXPECT_EQ(transferShown,
              QStringLiteral("300,2 KB / 300,2 KB (100 %)|1 / 1 Dateien geprüft, 1 abgeglichen, 300,2 KB"));
    const QStringList rows = rowTexts(w.sheet);
    EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^   1\\* .*  \\(300,2 KB\\)\t"))).size(), 1)
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^erfolgreich abgeschlossen   \\(1/1 Dateien, 300,2 KB, "
                                                            "0:00:0\\d(, \\d+,\\d (KB|MB)/s)?\\)$")))
                  .size(),
              1)
        << rows.join(u'\n').toStdString();
    // The log keeps the point: the protocol and readers of the file parse it.
    const QString log = TextFile::decode(fileBytes(w.world.root.file(QStringLiteral("a/Büro.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("erfolgreich abgeschlossen   (1/1 Dateien, 300.2 KB, ")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("300,2"))) << log.toStdString();
    // The protocol shows the figures it read from there with the comma.
    w.control.DoCommand(QStringLiteral("#Protokoll"));
    ASSERT_GE(w.sheet.Count(), 1);
    EXPECT_EQ(w.sheet.ListItems(1)->GetSubText(5), QStringLiteral("300,2 KB"))
        << w.sheet.ListItems(1)->Text().toStdString();
}

// After a preview that found one of five files to do, the run's part of the area ends on the summary's own
// figure: one file acted on among five, not "1 / 1" beside "(1/5".
TEST(SyncRunFigure, AfterAPreviewTheBarEndsOnTheSummarysFigure)
{
    ConfigWindow w;
    for (int i = 0; i < 5; ++i)
        writeFileAt(w.docs + QStringLiteral("/f%1.txt").arg(i), "inhalt\n");
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    writeFileAt(w.docs + QStringLiteral("/f1.txt"), "geändert, länger\n", QDateTime::currentDateTime().addSecs(30));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Vorschau")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-nach-vorschau-einer-von-fuenf"));
    const QStringList shown = w.control.ProgressTexts();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    const Figure bar = ofBar(shown[1], true);
    const Figure summary = ofSummary(w.control.ResultText);
    EXPECT_EQ(summary.acted, 1) << w.control.ResultText.toStdString();
    EXPECT_EQ(summary.total, 5) << w.control.ResultText.toStdString();
    EXPECT_EQ(bar.acted, summary.acted) << shown[1].toStdString();
    EXPECT_EQ(bar.total, summary.total) << shown[1].toStdString();
    EXPECT_EQ(bar.bytes, summary.bytes) << shown[1].toStdString();
}

// Files of a folder the run cannot reach are neither gone through nor acted on: the bar ends on the summary's
// figure, not "5 / 5 Dateien geprüft" beside "(0/0 Dateien".
TEST(SyncRunFigure, FilesOfAMissingFolderAreNotCountedAsGoneThrough)
{
    struct Case
    {
        const char* name;
        QString items;
        QString missing; // below the documents folder; empty: the documents folder itself
        qint32 reached;
    };
    const Case cases[] = {
        {"ordner-fehlt", QStringLiteral("Path=$Docs\r\n"), QString(), 0},
        {"einer-von-zwei-fehlt",
         QStringLiteral("Path=$Docs\\Briefe\r\nPath=$Docs\\Rechnungen\r\n"),
         QStringLiteral("/Rechnungen"),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigWindow w;
        w.runB({QStringLiteral("Briefe/d0.txt"),
                QStringLiteral("Briefe/d1.txt"),
                QStringLiteral("Briefe/d2.txt"),
                QStringLiteral("Rechnungen/r0.txt"),
                QStringLiteral("Rechnungen/r1.txt")});
        w.writeConfig({}, c.items);
        QDir().mkpath(w.docs + QStringLiteral("/Briefe"));
        ASSERT_TRUE(QDir(w.docs + c.missing).removeRecursively());
        w.control.OpenFolder(w.config, false);
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-") + QLatin1String(c.name));
        EXPECT_NE(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        // The summary row; the row naming the folder follows it.
        const QStringList rows = rowTexts(w.sheet);
        const QStringList summaries = rows.filter(QRegularExpression(QStringLiteral("\\(\\d+/\\d+ Dateien, ")));
        ASSERT_EQ(summaries.size(), 1) << rows.join(u'\n').toStdString();
        EXPECT_FALSE(rows.filter(QStringLiteral("nicht erreichbar (existiert nicht)")).isEmpty())
            << rows.join(u'\n').toStdString();
        const Figure summary = ofSummary(summaries[0]);
        EXPECT_EQ(summary.acted, c.reached) << summaries[0].toStdString();
        EXPECT_EQ(summary.total, c.reached) << summaries[0].toStdString();
        const QStringList shown = w.control.ProgressTexts();
        // A run that reached none of its files shows no run figure at all.
        if (c.reached == 0) {
            EXPECT_EQ(shown.filter(QStringLiteral("Dateien")), QStringList()) << shown.join(u'|').toStdString();
            continue;
        }
        ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
        const Figure bar = ofBar(shown[1], false);
        EXPECT_EQ(bar.through, summary.total) << shown[1].toStdString();
        EXPECT_EQ(bar.total, summary.total) << shown[1].toStdString();
        EXPECT_EQ(bar.acted, summary.acted) << shown[1].toStdString();
        EXPECT_EQ(bar.bytes, summary.bytes) << shown[1].toStdString();
    }
}
