// The update window against a real web folder: the check, the update with its backup and log, the
// outcomes of a check, cancelling, the switches of the command line and the silent run.
#include "UpdateFixture.h"

#include "base/StdLog.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "services/SyncUpdate.h"
#include "services/SyncUpdateInfo.h"
#include "services/UpdateProgressStrip.h"
#include "support/EventCounter.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

QColor statusColour(const SyncUpdate& w)
{
    return w.Label_Status->palette().color(QPalette::WindowText);
}

// True when a file below folder holds exactly bytes.
bool holds(const QString& folder, const QByteArray& bytes)
{
    // Searches by content, so a caller need not know under which name or subfolder the bytes were
    // stored. A file that can't be opened counts as no match.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return true;
    }
    return false;
}

class SyncUpdateWindow : public UpdateFixture
{
protected:
    // The window as the start procedure or the menu opens it, with the command line's switches.
    std::unique_ptr<SyncUpdate> open(const QString& commandLine)
    {
        // The switches are parsed before the window is built and Update called; the two paths are
        // set on the run afterwards, so that log and configuration land below the test's own root.
        StdParameter::ParseCommandLine(commandLine);
        auto w = std::make_unique<SyncUpdate>();
        bool ende = false;
        w->Update(QStringLiteral("Tandrel"), source, ende);
        w->Run().LogFile = root.file(QStringLiteral("update.log"));
        w->Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
        w->show();
        return w;
    }
    // Callers append further switches, each with its own leading blank, as in installation() + "
    // -log 1". A test that wants no backup builds its command line without this helper.
    QString installation() const { return QStringLiteral("-var App=") + inst + QStringLiteral(" -backup ") + bak; }
};

TEST_F(SyncUpdateWindow, ChecksThenUpdatesWithBackupAndLog)
{
    oneFileToUpdate();
    const QString mainLog = root.file(QStringLiteral("main.log"));
    const QString updateLog = root.file(QStringLiteral("update.log"));
    struct Row
    {
        const char* log;
        bool levelOneLines;
    };
    // The first round expects level-1 lines in the update log, the second, without "-log", expects
    // none.
    for (const Row& row : {Row{" -log 1", true}, Row{"", false}}) {
        SCOPED_TRACE(row.log);
        // The round before has installed the new version, so the old content has to be put back or
        // the check would find nothing to do.
        put(QStringLiteral("inst/prog.bin"), "alte 1.0", kOld);
        // Each round a newer release: the one installed before is not installed again.
        sign();
        // Without this the second round would still find the first round's lines, and with them
        // its level-1 lines.
        QFile::remove(updateLog);
        // The main window's log is open before the update starts; the end of the round checks that
        // logging has returned to it.
        StdLog::OpenLog(mainLog, 0);
        auto w = open(installation() + QString::fromLatin1(row.log) + QStringLiteral(" -product Testprogramm"));

        EXPECT_TRUE(w->Picture_Page1->isVisible());
        EXPECT_TRUE(w->Label2->text().startsWith(QStringLiteral("Willkommen bei der Software-Aktualisierung.")));
        EXPECT_EQ(w->Label4->text(), QStringLiteral("Testprogramm"));
        EXPECT_EQ(w->Label3->text(),
                  QStringLiteral("Klicken Sie auf Weiter, um zu überprüfen, ob Aktualisierungen vorliegen."));
        EXPECT_FALSE(w->C_Prev->isEnabled());
        SaveScreenshot(w.get(), QStringLiteral("update/page1"));

        // Enter presses "Weiter >": the check.
        QTest::keyClick(w.get(), Qt::Key_Return);
        // The check runs inside the key press: page 2 and its result are there as soon as keyClick
        // returns, so nothing has to be waited for.
        EXPECT_EQ(w->Page, 2);
        EXPECT_EQ(w->Label_Status->text(), QStringLiteral("1 Datei zu aktualisieren"));
        EXPECT_EQ(w->C_Next->text(), QStringLiteral("Weiter >"));
        EXPECT_TRUE(w->C_Cancel->isEnabled());
        EXPECT_EQ(w->Run().RunState, UpdateRun::SetUp);
        // An assertion that ends the test, because the click that follows makes sense only on a
        // visible button.
        ASSERT_TRUE(w->vuskButton_Info->isVisible());
        QTest::mouseClick(w->vuskButton_Info, Qt::LeftButton);
        EXPECT_TRUE(w->vuskSheet1->isVisible());
        ASSERT_GT(w->vuskSheet1->Count(), 0);
        QStringList rows;
        // The sheet's rows count from 1, so the loop includes Count() itself.
        for (qint32 i = 1; i <= w->vuskSheet1->Count(); ++i)
            rows << w->vuskSheet1->ListItems(i)->Text();
        EXPECT_TRUE(rows.join(u'\n').contains(QStringLiteral("prog.bin"))) << rows.join(u'\n').toStdString();
        SaveScreenshot(w.get(), QStringLiteral("update/page2-details"));

        // The same button now starts the update, and again the click returns only when the run has
        // ended; page 3 is checked in its final state.
        QTest::mouseClick(w->C_Next, Qt::LeftButton);
        EXPECT_EQ(w->Page, 3);
        EXPECT_EQ(w->Label_Status->text(), QStringLiteral("Aktualisierung erfolgreich abgeschlossen"));
        EXPECT_EQ(statusColour(*w), QColor(Qt::black));
        EXPECT_FALSE(w->C_Prev->isEnabled());
        EXPECT_EQ(w->C_Next->text(), QStringLiteral("Fertig"));
        EXPECT_EQ(w->Run().RunState, UpdateRun::Done)
            << w->Run().MessageLines.toStdString() << logLines(updateLog).join(u'\n').toStdString();
        EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
        EXPECT_EQ(read(QStringLiteral("inst/same.txt")), QByteArray("unverändert"));
        // The backup must hold the bytes from before the update, not the new ones.
        EXPECT_TRUE(holds(bak, "alte 1.0"));
        SaveScreenshot(w.get(), QStringLiteral("update/page3"));

        // The update log: header, the phases, the level-1 lines only with "-log 1".
        const QStringList lines = logLines(updateLog);
        // first() needs a non-empty list, so an empty log has to end the test here.
        ASSERT_FALSE(lines.isEmpty());
        // The header names the caption given to Update, the source and, in brackets, the button
        // that started the run.
        EXPECT_EQ(lines.first(), QStringLiteral("Tandrel (update): Update ") + source + QStringLiteral(" (Weiter >)"));
        EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^--- .* ---$"))).isEmpty());
        EXPECT_TRUE(lines.contains(QStringLiteral("1 Datei zu aktualisieren")));
        // The previewed file at level 1: its name, a TAB and its status, three blanks in.
        const QStringList levelOne = lines.filter(QRegularExpression(QStringLiteral("^   \\$App/prog\\.bin\t")));
        EXPECT_EQ(!levelOne.isEmpty(), row.levelOneLines) << lines.join(u'\n').toStdString();

        // The main window's log is its own again, unmarked.
        EXPECT_EQ(StdLog::LogPath(), mainLog);
        StdLog::WriteLog(QStringLiteral("Hauptfenster"));
        // Comparing the whole list shows two things at once: no line of the update went into the
        // main log, and a line written afterwards carries no prefix of the update.
        EXPECT_EQ(logLines(mainLog), QStringList{QStringLiteral("Hauptfenster")});
        // The next round expects exactly one line in this log again.
        QFile::remove(mainLog);

        QTest::mouseClick(w->C_Next, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    }
}

// A Qt message handler is a plain function and can't capture a test's variables, so the lines are
// kept in a static list. It outlives a test, hence the clear() before use.
QStringList& consoleLines()
{
    static QStringList lines;
    return lines;
}

void keepConsoleLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    consoleLines() << text;
}

TEST_F(SyncUpdateWindow, ARunLeavesNoStrayFilesAndSaysNothingOnTheConsole)
{
    oneFileToUpdate();
    // With 022 a plainly created file would get mode 0644, readable by group and others. The
    // permission check at the end therefore passes only if the run itself restricts its files,
    // whatever umask the tests were started with.
    const mode_t umaskBefore = ::umask(022);
    const QString folderBefore = QDir::currentPath();
    const QString current = root.file(QStringLiteral("current"));
    QDir().mkpath(current);
    // The working folder is a fresh, empty one, so a file written under a relative path would show
    // up there. It is process-wide, like the umask and the message handler, and all three are put
    // back before the first check.
    QDir::setCurrent(current);
    consoleLines().clear();
    const QtMessageHandler handler = qInstallMessageHandler(keepConsoleLine);
    {
        // The block destroys the window before the handler is taken out, so messages and files
        // from its destruction are covered as well.
        auto w = open(installation());
        // open() shows the window; a silent run is to be tested without it.
        w->hide();
        w->RunSilent();
        EXPECT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    }
    qInstallMessageHandler(handler);
    QDir::setCurrent(folderBefore);
    ::umask(umaskBefore);

    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
    EXPECT_TRUE(QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
    // No state note beside the update's configuration, nothing beside the installed files.
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst.state"))));
    // The exact list, hidden entries included, also catches a temporary or partly fetched file
    // left beside the installed ones.
    EXPECT_EQ(QDir(inst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("prog.bin"), QStringLiteral("same.txt")}));
    // Qt prints such a warning when a file without a name is opened.
    EXPECT_TRUE(consoleLines().filter(QStringLiteral("QFSFileEngine")).isEmpty())
        << consoleLines().join(u'\n').toStdString();
    // The update log and the copy of the source's index are the owner's alone.
    for (const char* file : {"update.log", "inst1.dat"}) {
        SCOPED_TRACE(file);
        // The mask keeps just the rights nobody but the owner may have; a 0644 file would leave
        // ReadGroup and ReadOther standing and fail.
        EXPECT_EQ(QFile::permissions(root.file(QString::fromLatin1(file))) &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
    }
}

TEST_F(SyncUpdateWindow, OutcomesOfTheCheck)
{
    struct Row
    {
        const char* name;
        int files;      // files in the release, none installed
        bool stopped;   // the server is down
        QString status; // "" = the first message line
        bool red;
        const char* next;
        qint16 state;
    };
    // The order matters: the server is not started again, so the row that stops it has to be last.
    // Files of earlier rows stay in the release, which is why "nothing" comes before "five".
    const Row rows[] = {
        {"nothing", 0, false, QStringLiteral("keine Aktualisierung notwendig"), false, "Fertig", UpdateRun::Done},
        {"five", 5, false, QStringLiteral("5 Dateien zu aktualisieren"), false, "Weiter >", UpdateRun::SetUp},
        {"stopped", 1, true, QString(), true, "Fertig", UpdateRun::Failed},
    };
    // Same content and same time on both sides: this file must not be counted, so the second row
    // gives exactly 5.
    put(QStringLiteral("release/same.txt"), "gleich", kOld);
    put(QStringLiteral("inst/same.txt"), "gleich", kOld);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 1; i <= row.files; ++i)
            put(QStringLiteral("release/%1/datei%2.txt").arg(QLatin1String(row.name)).arg(i), "neu", kNew);
        // Publishing comes before the stop, so the last row fails on the unreachable server and
        // not on an unfinished release.
        publish();
        if (row.stopped)
            apache.stop();
        auto w = open(installation());
        QTest::mouseClick(w->C_Next, Qt::LeftButton);
        EXPECT_EQ(w->Page, 2);
        const QString first = w->Run().MessageLines.section(u'\n', 0, 0);
        EXPECT_EQ(w->Label_Status->text(), row.status.isEmpty() ? first : row.status);
        // An empty status label would equal an empty message line, so the comparison above proves
        // something only if there is a message.
        if (row.status.isEmpty()) {
            EXPECT_FALSE(first.isEmpty());
        }
        EXPECT_EQ(statusColour(*w), row.red ? QColor(Qt::red) : QColor(Qt::black));
        EXPECT_EQ(w->C_Next->text(), QString::fromLatin1(row.next));
        EXPECT_EQ(w->Run().RunState, row.state);
        EXPECT_TRUE(w->C_Prev->isEnabled());
        if (row.stopped)
            SaveScreenshot(w.get(), QStringLiteral("update/page2-failed"));
        // With nothing to update, or after a failure, the button closes the window straight from
        // page 2.
        if (QString::fromLatin1(row.next) == QLatin1String("Fertig")) {
            QTest::mouseClick(w->C_Next, Qt::LeftButton);
            EXPECT_EQ(w->Page, 2) << "page 3 is never reached";
            EXPECT_FALSE(w->isVisible());
        }
    }
}

TEST_F(SyncUpdateWindow, CancelAsksAndClosesOnlyOnYes)
{
    oneFileToUpdate();
    const QString marker = root.file(QStringLiteral("gestartet"));
    StdParameter::ParseCommandLine(installation());
    // open() parses the command line and builds the window in one go; the window is set up by hand
    // here so that this parameter can be added in between.
    StdParameter::SetParameter(QStringLiteral("launch"), QStringLiteral("touch ") + marker);
    auto w = std::make_unique<SyncUpdate>();
    bool ende = false;
    w->Update(QStringLiteral("Tandrel"), source, ende);
    w->Run().LogFile.clear();
    w->Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
    w->show();

    ScriptedPrompter prompter;
    // Answering No must change nothing: the window stays on page 1 and the launch command is not
    // started.
    prompter.answer(Prompter::Answer::No);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Wirklich abbrechen?"));
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Abbrechen"));
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::YesNo);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Page, 1);
    EXPECT_FALSE(QFile::exists(marker));

    // The second attempt comes after the check, with an update ready but not begun, so cancelling
    // must leave the old file installed.
    QTest::mouseClick(w->C_Next, Qt::LeftButton);
    ASSERT_EQ(w->Run().RunState, UpdateRun::SetUp);
    prompter.answer(Prompter::Answer::Yes);
    QTest::mouseClick(w->C_Cancel, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // The command runs as a process of its own, so its marker may appear only some time after the
    // window has closed.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); })) << "the launch command was not started";
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("alte 1.0"));
    EXPECT_TRUE(prompter.allUsed());
}

TEST_F(SyncUpdateWindow, CancelDuringTheUpdateKeepsTheInstalledFile)
{
    // 24 MiB, so that the download lasts long enough to be interrupted.
    QByteArray big(24 * 1024 * 1024, 'n');
    put(QStringLiteral("release/gross.bin"), big, kNew);
    publish();
    put(QStringLiteral("inst/gross.bin"), "alt", kOld);
    // Without a backup: the save phase of a backup ends the chance to cancel for the rest of the run.
    auto w = open(QStringLiteral("-var App=") + inst);
    QTest::mouseClick(w->C_Next, Qt::LeftButton);
    ASSERT_EQ(w->Label_Status->text(), QStringLiteral("1 Datei zu aktualisieren"));

    // Once the new file is partly fetched, the user clicks "Abbrechen" and answers Yes.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    bool clicked = false;
    QTimer watch;
    // An interval of 0 fires each time the event loop has handled its pending events. The click
    // that starts the update returns only after the run, so the cancel has to come from within it.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The update's action on the file is announced: the download is under way.
        const bool fetching = w->Page == 3 && w->Label_Status->text().contains(QStringLiteral("gross.bin"));
        // The flag is set before the click because the timer may fire again while the click is
        // still being handled; a second click would ask a question the prompter has no answer for.
        if (!clicked && w->Run().Running && fetching && w->C_Cancel->isEnabled()) {
            clicked = true;
            w->C_Cancel->click();
        }
    });
    watch.start();
    QTest::mouseClick(w->C_Next, Qt::LeftButton);
    watch.stop();
    // Had the download finished first, the checks below would say nothing about cancelling.
    ASSERT_TRUE(clicked) << "the download ended before it could be cancelled";
    EXPECT_TRUE(prompter.allUsed());
    EXPECT_EQ(read(QStringLiteral("inst/gross.bin")), QByteArray("alt"))
        << logLines(root.file(QStringLiteral("update.log"))).join(u'\n').toStdString();
    QDir folder(inst);
    // Nothing of the partly fetched file may remain, under a hidden name either.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("gross.bin")});
    // Cancelling a running update ends the run but not the window, unlike cancelling before the
    // update has begun.
    EXPECT_TRUE(w->isVisible());
}

TEST_F(SyncUpdateWindow, SilentRunAndItsLists)
{
    oneFileToUpdate();
    StdParameter::ParseCommandLine(installation());
    SyncUpdate w;
    bool ende = false;
    w.Update(QStringLiteral("Tandrel"), source, ende);
    w.Run().LogFile.clear();
    w.Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));

    // Before any run a double click on the status shows nothing. The list would open inside the double
    // click's handling, so once the click has arrived there is nothing left to wait for.
    w.show();
    {
        ModalScript guard(2000);
        EventCounter doubleClicks(w.Label_Status, QEvent::MouseButtonDblClick);
        QTest::mouseDClick(w.Label_Status, Qt::LeftButton);
        // If the double click had not reached the label, the absence of a window would prove
        // nothing.
        ASSERT_EQ(doubleClicks.count(), 1);
        EXPECT_EQ(guard.opened(), 0);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    w.hide();

    w.RunSilent();
    EXPECT_EQ(w.Run().RunState, UpdateRun::Done);
    EXPECT_EQ(w.ExitStatus(), 0);
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
    ASSERT_FALSE(w.Run().MessageLines.isEmpty());

    // A double click on the status lists the message lines.
    w.show();
    QStringList listed;
    {
        // The script has to be in place before the double click: the list is modal, so the click
        // returns only once the script has closed it.
        ModalScript script;
        script.then<SyncUpdateInfo>([&](SyncUpdateInfo* info) {
            for (qint32 i = 1; i <= info->vuskSheet1->Count(); ++i)
                listed << info->vuskSheet1->ListItems(i)->Text();
            SaveScreenshot(info, QStringLiteral("update/info"));
            info->close();
        });
        QTest::mouseDClick(w.Label_Status, Qt::LeftButton);
        EXPECT_EQ(script.answered(), 1);
    }
    // Empty parts are skipped, so a line break at the end of the message lines does not count as a
    // row.
    EXPECT_EQ(listed, w.Run().MessageLines.split(u'\n', Qt::SkipEmptyParts));

    // A silent run that fails leaves its state for the start procedure's exit status.
    apache.stop();
    // A new window, so that the Done state of the first run can't be mistaken for this one's. The
    // release is installed by now; the failure comes from the stopped server.
    SyncUpdate failing;
    failing.Update(QStringLiteral("Tandrel"), source, ende);
    failing.Run().LogFile.clear();
    failing.Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
    failing.RunSilent();
    EXPECT_EQ(failing.Run().RunState, UpdateRun::Failed);
    EXPECT_EQ(failing.ExitStatus(), 1);
}

} // namespace
