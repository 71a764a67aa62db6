// The rows and the summary after a run say what happened: a file whose upload did not happen is not counted
// as sent, and a transfer counts the bytes it sent.
#include "AppFixture.h"

#include "RunComputer.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "dialogs/QtSyncDialogs.h"
#include "dialogs/SyncKey.h"
#include "dialogs/vuskSyncMsgBox.h"
#include "support/ModalScript.h"
#include "support/PeerPort.h"
#include "support/Screenshot.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace {

struct SummaryWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    QtSyncDialogs dialogs;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    explicit SummaryWindow(const QString& header = {})
    {
        SyncDialogs::Install(&dialogs);
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange, header);
        AppWorld::commandLine({a->config});
    }
    ~SummaryWindow() { SyncDialogs::Install(nullptr); }
    void show()
    {
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QStringList rows() const { return rowTexts(*control.vuskSheet1); }
    // The rows as "icon|text".
    QStringList marked() const
    {
        const vuskSheet& sheet = *control.vuskSheet1;
        QStringList all;
        for (qint32 i = 1; i <= sheet.Count(); ++i)
            all << sheet.ListItems(i)->Icon() + QLatin1Char('|') + sheet.ListItems(i)->Text();
        return all;
    }
    // The window shown and a first run that brings A's file eins.txt into the exchange folder.
    void firstRun()
    {
        a->write(QStringLiteral("eins.txt"), "eins\n");
        show();
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    }
};

void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST(SyncRunSummary, AnUploadTheKeyPromptStoppedIsNotCountedAsSent)
{
    SummaryWindow w(QStringLiteral("EncryptExtension=.bf\r\nFlags=zip encrypt\r\n"));
    w.a->write(QStringLiteral("eins.txt"), "eins\n");
    w.a->write(QStringLiteral("zwei.txt"), "zwei\n");
    w.show();
    {
        ModalScript script;
        script.then<SyncKey>([](SyncKey* key) {
            QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
            click(key->vuskButton1);
        });
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(script.done());
        ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    }

    // One file changes; the next run's key prompt is cancelled, so nothing is sent.
    w.a->write(QStringLiteral("eins.txt"), "eins, geändert\n", QDateTime::currentDateTime().addSecs(60));
    w.control.OpenFolder(w.a->config, false);
    {
        ModalScript script;
        script.then<SyncKey>([](SyncKey* key) { click(key->vuskButton2); });
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(script.done());
    }
    SaveScreenshot(&w.form, QStringLiteral("sync-run-key-cancelled"));
    EXPECT_NE(w.control.ResultType, 0);
    // The cancel ends the run at that file: none of the files it went through counts as done.
    EXPECT_TRUE(w.control.ResultText.contains(QStringLiteral("(0/1 Dateien, 0 Bytes")))
        << w.rows().join(u'\n').toStdString();
    EXPECT_TRUE(w.rows().filter(QStringLiteral("lokal verändert")).isEmpty()) << w.rows().join(u'\n').toStdString();
    EXPECT_FALSE(w.control.ProgressTexts().contains(QStringLiteral("wird abgebrochen ...")));
}

TEST(SyncRunSummary, AConflictSentUpCountsTheBytesSent)
{
    SummaryWindow w;
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0));
    w.a->write(QStringLiteral("plan.txt"), "first", monday);
    w.show();
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
    b.run();
    // Both change it; the exchange copy is the newer and the larger one.
    const QByteArray mine = "von a, 25 Bytes lang.....";
    w.a->write(QStringLiteral("plan.txt"), mine, monday.addDays(1));
    b.write(QStringLiteral("plan.txt"), "von b, deutlich laenger: 41 Bytes lang...", monday.addDays(2));
    b.run();
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();

    ModalScript script;
    script.then<vuskSyncMsgBox>([](vuskSyncMsgBox* question) {
        QTest::keyClick(question->Option1, Qt::Key_Space);
        click(question->vuskButton_Ok);
    });
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_TRUE(script.done());
    SaveScreenshot(&w.form, QStringLiteral("sync-run-conflict-sent"));
    const QStringList row = w.rows().filter(QStringLiteral("lokal+im Sync-Folder verändert"));
    ASSERT_EQ(row.size(), 1) << w.rows().join(u'\n').toStdString();
    EXPECT_TRUE(row[0].contains(QStringLiteral("(25 Bytes)"))) << row[0].toStdString();
    EXPECT_TRUE(w.control.ResultText.contains(QStringLiteral("(1/1 Dateien, 25 Bytes")))
        << w.control.ResultText.toStdString();
    QFile copy(w.exchange + QStringLiteral("plan.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), mine);
}

TEST(SyncRunSummary, AServerThatDoesNotAnswerIsNamedWithItsPort)
{
    AppWorld world;
    const ClosedPort closed;
    const quint16 port = closed.port();
    const Computer a(world.root, QStringLiteral("a"), QStringLiteral("ftp://sync:x@127.0.0.1:%1/austausch/").arg(port));
    a.write(QStringLiteral("a.txt"), "a");
    AppWorld::commandLine({a.config});
    QtSyncDialogs dialogs;
    SyncDialogs::Install(&dialogs);
    {
        SyncForm form;
        ASSERT_FALSE(form.FormLoad().has_value());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SyncControl1->DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        SaveScreenshot(&form, QStringLiteral("sync-run-server-unreachable"));
        const QStringList rows = rowTexts(*form.SyncControl1->vuskSheet1);
        const QString tried = QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:%1)").arg(port);
        EXPECT_FALSE(rows.filter(tried).isEmpty()) << rows.join(u'\n').toStdString();
        EXPECT_NE(form.SyncControl1->ResultType, 0);
    }
    SyncDialogs::Install(nullptr);
}

// A warning of the run repeated among its results stays a warning beside the green result: no red row in a
// run that succeeded.
TEST(SyncRunSummary, AWarningRepeatedAmongTheResultsStaysAWarning)
{
    SummaryWindow w;
    w.firstRun();
    QFile index(w.exchange + QStringLiteral("index.dat"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray older = index.readAll();
    index.close();
    w.a->write(QStringLiteral("zwei.txt"), "zwei\n");
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();

    // The exchange folder went back to the index of the first run.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(older);
    index.close();
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    SaveScreenshot(&w.form, QStringLiteral("sync-run-warning-and-success"));
    const QStringList shown = w.marked();
    EXPECT_GE(shown.filter(QRegularExpression(QStringLiteral("^warning\\|.*nicht der Stand"))).size(), 2)
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.filter(QRegularExpression(QStringLiteral("^error\\|"))).isEmpty())
        << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^ok\\|erfolgreich abgeschlossen"))).size(), 1)
        << shown.join(u'\n').toStdString();
}

// The result line counts the time of the work: seconds at the key prompt are not in its duration.
TEST(SyncRunSummary, TheDurationLeavesOutTheTimeAtTheKeyPrompt)
{
    SummaryWindow w(QStringLiteral("EncryptExtension=.bf\r\nFlags=encrypt\r\n"));
    w.a->write(QStringLiteral("eins.txt"), "eins\n");
    w.show();
    // The prompt stands open for 3.5 s; the run's own time is what the whole command took beside it, however
    // slow the machine is.
    ModalScript script;
    script.then<SyncKey>([](SyncKey* key) {
        QTest::qWait(3500);
        QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
        click(key->vuskButton1);
    });
    QElapsedTimer whole;
    whole.start();
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    const qint64 wholeMs = whole.elapsed();
    EXPECT_TRUE(script.done());
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-run-duration-after-key-prompt"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(", (\\d+):(\\d\\d):(\\d\\d)[,)]")).match(w.control.ResultText);
    ASSERT_TRUE(m.hasMatch()) << w.control.ResultText.toStdString();
    EXPECT_LE((m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()) * 1000,
              wholeMs - 3500 + 1000)
        << w.control.ResultText.toStdString() << " in " << wholeMs << " ms";
}

// While the question on a file is open, the bar counts the file done before it: the run's figure stands as
// the rows above it say, not as it stood before that file.
TEST(SyncRunSummary, WhileAFileIsAskedTheBarCountsTheFileDoneBeforeIt)
{
    struct Case
    {
        const char* name;
        bool preview;
        QString shown; // the run's figure while the question is open
    };
    const Case cases[] = {
        {"ohne-vorschau", false, QStringLiteral("1 / 3 Dateien geprüft, 1 abgeglichen, 6 Bytes")},
        {"nach-vorschau", true, QStringLiteral("1 / 3 Dateien, 6 Bytes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryWindow w;
        const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0));
        for (const char* name : {"plan.txt", "a1.txt", "z1.txt"})
            w.a->write(QString::fromLatin1(name), "alt", monday);
        w.show();
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
        RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
        b.run();
        // plan.txt changed on both sides and is asked about; a1.txt goes up before it, z1.txt after it.
        w.a->write(QStringLiteral("plan.txt"), "von a", monday.addDays(1));
        w.a->write(QStringLiteral("a1.txt"), "a1 neu", monday.addDays(1));
        w.a->write(QStringLiteral("z1.txt"), "z1 neu", monday.addDays(1));
        b.write(QStringLiteral("plan.txt"), "von b", monday.addDays(2));
        b.run();
        ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
        w.control.OpenFolder(w.a->config, false);
        if (c.preview)
            w.control.DoCommand(QStringLiteral("Vorschau"));

        ModalScript script;
        QStringList rowsAsked;
        QStringList shownAsked;
        bool counted = false;
        script.then<vuskSyncMsgBox>([&](vuskSyncMsgBox* question) {
            rowsAsked = w.rows();
            counted = QTest::qWaitFor([&] { return w.control.ProgressTexts().value(1) == c.shown; }, 30000);
            shownAsked = w.control.ProgressTexts();
            SaveScreenshot(&w.form, QStringLiteral("sync-run-figure-frage-") + QLatin1String(c.name));
            QTest::keyClick(question->Option1, Qt::Key_Space);
            click(question->vuskButton_Ok);
        });
        w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(rowsAsked.filter(QStringLiteral("upload ")).size(), 1) << rowsAsked.join(u'\n').toStdString();
        EXPECT_TRUE(counted) << shownAsked.join(u'|').toStdString();
        EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    }
}

// A save that fails after an upload (the exchange folder's index cannot be replaced): the upload's row loses
// its mark of done, the row that takes the data file back names the exchange folder's copy, and the file stays
// here. Without a display the failed save reaches stderr as the error line it is, not only the result.
TEST(SyncRunSummary, AnUploadWhoseIndexIsNotSavedIsNotShownAsDone)
{
    SummaryWindow w;
    w.firstRun();
    w.a->write(QStringLiteral("sechs.txt"), "sechs\n");
    const Immutable index(w.exchange + QStringLiteral("index.dat"));
    if (!index.ok)
        GTEST_SKIP() << "chattr +i does not work here";

    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    SaveScreenshot(&w.form, QStringLiteral("sync-upload-taken-back"));
    EXPECT_EQ(w.control.ResultType, 2) << w.control.ResultText.toStdString();
    const QStringList marked = w.marked();
    const QString all = marked.join(u'\n');
    const QStringList sechs = marked.filter(QStringLiteral("sechs.txt"));
    const QStringList upload =
        sechs.filter(QRegularExpression(QStringLiteral("^warning\\|upload \\S*sechs\\.txt \\(nicht übernommen, der "
                                                       "Index ist nicht gespeichert\\)$")));
    EXPECT_EQ(upload.size(), 1) << all.toStdString();
    const QStringList takenBack = sechs.filter(
        QRegularExpression(QStringLiteral("^ok\\|Datendatei sechs\\.txt im Sync-Verzeichnis löschen \\(Upload von "
                                          "\\S*sechs\\.txt zurückgenommen, die Datei hier bleibt\\)$")));
    EXPECT_EQ(takenBack.size(), 1) << all.toStdString();
    // Nothing else names the file as done.
    EXPECT_EQ(sechs.filter(QRegularExpression(QStringLiteral("^ok\\|"))), takenBack) << all.toStdString();
    EXPECT_EQ(marked.filter(QRegularExpression(QStringLiteral("^error\\|saving index \\(Fehler: .+\\)$"))).size(), 1)
        << all.toStdString();
    // Nor do the figures: no summary row of uploads, no file counted as done.
    EXPECT_TRUE(marked.filter(QStringLiteral("nicht im Sync-Folder")).isEmpty()) << all.toStdString();
    EXPECT_EQ(marked.filter(QStringLiteral("(0/2 Dateien")).size(), 1) << all.toStdString();
    EXPECT_EQ(w.a->read(QStringLiteral("sechs.txt")), QByteArray("sechs\n"));
    EXPECT_FALSE(QFileInfo::exists(w.exchange + QStringLiteral("sechs.txt")));

    const ProgramRun run = runSync(*w.a, {QStringLiteral("-sync"), QStringLiteral("-exit")});
    EXPECT_EQ(run.status, 1) << shown(run, *w.a);
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^saving index \\(Fehler: .+\\)$"))).size(), 1)
        << run.err.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("nicht erfolgreich abgeschlossen")).size(), 1) << run.err.toStdString();
}
