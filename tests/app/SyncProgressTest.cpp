// The progress area of a run as a person watches it: the file's bytes and the run's files, the step that
// packs a large file, and "Abbrechen" in the middle of a large copy.
#include "AppFixture.h"

#include "RunComputer.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdModulValues.h"
#include "controls/sheet/SheetSurface.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

struct ProgressWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    ProgressWindow()
    {
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
    }
    void show()
    {
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Bytes that packing cannot shrink much.
    static QByteArray noise(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }
    QStringList exchangeFiles() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST(SyncProgress, EscStopsALargeCopyWithinABlockAndLeavesNoSideFile)
{
    ProgressWindow w;
    const qint64 size = 40 << 20;
    w.a->write(QStringLiteral("gross.bin"), QByteArray(size, 'x'));
    w.show();

    qint32 doneAtEsc = -1;
    qint32 lastDone = 0;
    int blocksAfterEsc = 0;
    QStringList shownAtEsc;
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        if (event != QLatin1String("ProgressBytes") || w.control.ProgressBytesTotal() != size)
            return;
        lastDone = w.control.ProgressBytesDone();
        if (doneAtEsc >= 0) {
            ++blocksAfterEsc;
            return;
        }
        if (lastDone < (4 << 20))
            return;
        doneAtEsc = lastDone;
        QTest::keyClick(&w.form, Qt::Key_Escape);
        shownAtEsc = w.control.ProgressTexts();
        SaveScreenshot(&w.form, QStringLiteral("sync-progress-cancelling"));
    };
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));

    ASSERT_GE(doneAtEsc, 0);
    EXPECT_EQ(shownAtEsc.value(0), QStringLiteral("wird abgebrochen ..."));
    // The copy stops within the chunk it was in, far from the file's end.
    EXPECT_LE(blocksAfterEsc, 20);
    EXPECT_LT(lastDone, size / 2);
    EXPECT_NE(w.control.ResultType, 0);
    EXPECT_TRUE(rowTexts(*w.control.vuskSheet1).filter(QStringLiteral("Kopiervorgang abgebrochen")).size() == 1)
        << rowTexts(*w.control.vuskSheet1).join(u'\n').toStdString();
    // Neither the data file nor its unfinished copy beside it; the local file as it was.
    EXPECT_TRUE(w.exchangeFiles().filter(QStringLiteral("gross")).isEmpty())
        << w.exchangeFiles().join(u' ').toStdString();
    EXPECT_EQ(QFileInfo(w.a->docs + QStringLiteral("/gross.bin")).size(), size);
}

TEST(SyncProgress, TheRunShowsItsFilesAndNamesTheSlowStepsOfALargeFile)
{
    ProgressWindow w;
    // The packed form of every data file.
    {
        QFile file(w.a->config);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = TextFile::decode(file.readAll());
        text.replace(QStringLiteral("FilePattern=[SUBPATH][FILE][EXT]\r\n"),
                     QStringLiteral("FilePattern=[SUBPATH][FILE][EXT].zip\r\n"));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(TextFile::encode(text));
    }
    for (int i = 0; i < 4; ++i)
        w.a->write(QStringLiteral("klein%1.txt").arg(i), "klein\n");
    w.a->write(QStringLiteral("gross.bin"), ProgressWindow::noise(6 << 20));
    w.show();

    QStringList statuses;
    QStringList runParts;
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        const QStringList shown = w.control.ProgressTexts();
        if (event == QLatin1String("StatusText") && shown.value(0).startsWith(QStringLiteral("komprimiere")) &&
            statuses.isEmpty()) {
            statuses << shown.value(0);
            SaveScreenshot(&w.form, QStringLiteral("sync-progress-packing"));
        }
        if (event == QLatin1String("ProgressBytes") && shown.size() == 2 && w.control.ProgressBytesTotal() > 0 &&
            runParts.isEmpty()) {
            runParts << shown.value(1);
            SaveScreenshot(&w.form, QStringLiteral("sync-progress-run"));
        }
    };
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("komprimiere gross.bin ...")});
    // The run's part counts the files gone through before any was done: "n / 5 Dateien geprüft, ...".
    ASSERT_EQ(runParts.size(), 1);
    EXPECT_TRUE(runParts[0].contains(QStringLiteral(" / 5 Dateien geprüft, "))) << runParts[0].toStdString();
}

// "Abbrechen" in the middle of the uploads, then "Nein" at "Änderungen in Index speichern?": the uploads are
// taken back, so the result line, the bar and the status rows count only what stands, the two files that
// came down before the cancel. A take-back is no transfer.
TEST(SyncProgress, ACancelledRunWhoseChangesAreNotKeptCountsOnlyWhatStands)
{
    ProgressWindow w;
    RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
    b.write(QStringLiteral("a-von-b-1.txt"), "von b 1\n");
    b.write(QStringLiteral("a-von-b-2.txt"), "von b 2\n");
    b.run();
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    const QStringList fromB = w.exchangeFiles();
    for (int i = 1; i <= 10; ++i)
        w.a->write(QStringLiteral("z-%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(1000 * i, 'z'));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::No);
    w.show();

    bool cancelled = false;
    EventTap tap(*w.control.Sync);
    tap.after = [&](const QString& event) {
        if (cancelled || event != QLatin1String("ListEndAction") ||
            rowTexts(*w.control.vuskSheet1).filter(QStringLiteral("upload ")).size() < 3)
            return;
        cancelled = true;
        QTest::keyClick(&w.form, Qt::Key_Escape);
    };
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    const QStringList rows = rowTexts(*w.control.vuskSheet1);
    SaveScreenshot(&w.form, QStringLiteral("sync-cancel-not-kept"));
    ASSERT_TRUE(cancelled) << rows.join(u'\n').toStdString();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Änderungen in Index speichern?"));

    // The uploads were taken back; the downloads stand.
    EXPECT_EQ(w.exchangeFiles(), fromB);
    EXPECT_EQ(w.a->read(QStringLiteral("a-von-b-1.txt")), QByteArray("von b 1\n"));
    EXPECT_EQ(w.a->read(QStringLiteral("a-von-b-2.txt")), QByteArray("von b 2\n"));

    // The run went through B's two files and the uploads before the cancel; of them the two downloads stand.
    const QString through = QString::number(2 + rows.filter(QStringLiteral("upload ")).size());
    const QString kept = StdModul::FormatBytes(16);
    const QRegularExpressionMatch figure =
        QRegularExpression(QStringLiteral("\\((\\d+)/(\\d+) Dateien, ([^,)]+)")).match(w.control.ResultText);
    ASSERT_TRUE(figure.hasMatch()) << w.control.ResultText.toStdString();
    EXPECT_EQ(figure.captured(1), QStringLiteral("2")) << w.control.ResultText.toStdString();
    EXPECT_EQ(figure.captured(2), through) << w.control.ResultText.toStdString();
    EXPECT_EQ(figure.captured(3), kept) << w.control.ResultText.toStdString();
    EXPECT_EQ(w.control.ProgressTexts().value(1),
              QStringLiteral("2 / ") + through + QStringLiteral(" Dateien, ") + StdModul::FormatBytesShown(16));
    // One status row: the files that came down, with their bytes; none for the uploads taken back.
    const QStringList statusRows = rows.filter(QRegularExpression(QStringLiteral("^\\s*\\d+\\* ")));
    ASSERT_EQ(statusRows.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(statusRows[0].trimmed().startsWith(QStringLiteral("2* "))) << statusRows[0].toStdString();
    EXPECT_TRUE(statusRows[0].contains(QStringLiteral("(") + kept + QStringLiteral(")")))
        << statusRows[0].toStdString();
}
