#include "autostart/Runner.h"
#include "base/StdTask.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "platform/EventLog.h"
#include "programs/autostart/AutoStartForm.h"
#include "programs/autostart/AutoStartModule.h"
#include "support/PrivateMounts.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The runner's window in this process, its lists in a program folder of the test's own, with timers
// that count much faster than seconds.
class AutoStartRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AutoStartModule::SetAppFolder(dir.path());
        AutoStartModule::ActiveSection.clear();
        StdTask::CancelFlag = false;
        bin = writeStandIns(dir);
        EventLog::setSink([this](const QString&, EventLog::Kind, const QString& text) { log << text; });
        form.Load();
        form.Timer1->setInterval(60);
        form.Timer3->setInterval(20);
    }
    void TearDown() override
    {
        EventLog::setSink({});
        AutoStartModule::SetAppFolder(QString());
        const qint64 sleeper = dir.read("bin/pid.txt").trimmed().toLongLong();
        if (sleeper > 0)
            ::kill(static_cast<pid_t>(sleeper), SIGKILL);
    }

    void writeIni(const QStringList& lines) { dir.write("autostart.ini", lines.join("\r\n").toUtf8() + "\r\n"); }

    // Each row as "text|icon" (a long text's line breaks left out), a selected row marked with "*".
    QStringList rows() const
    {
        QStringList result;
        for (int i = 1; i <= form.vuskSheet1->Count(); ++i) {
            const SheetRow row = form.vuskSheet1->ListItems(i);
            result << (row->Selected ? "*" : "") + QString(row->Text()).remove('\n') + "|" + row->Icon();
        }
        return result;
    }

    // Looks at the rows every few milliseconds while a list runs and keeps each new picture of them. A busy
    // machine may keep the sampler waiting longer than a step of a countdown, so the rows are also looked at
    // right before and after each step.
    void watchRows()
    {
        const auto look = [this] {
            const QStringList now = rows();
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        };
        QObject::connect(&sampler, &QTimer::timeout, look);
        stepWatch.before = look;
        form.Timer1->installEventFilter(&stepWatch);
        QObject::connect(form.Timer1, &QTimer::timeout, look);
        sampler.start(5);
    }

    static void waitWhile(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(30000);
        while (condition() && !deadline.hasExpired())
            QTest::qWait(10);
    }

    TempDir dir;
    QString bin;
    QStringList log;
    ScriptedPrompter prompter;
    AutoStartForm form;
    QTimer sampler;
    // Runs before a timer's own tick (its timer event), so the picture before each step is kept too.
    struct BeforeTick : QObject
    {
        std::function<void()> before;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer && before)
                before();
            return false;
        }
    } stepWatch;
    QList<QStringList> seen;
};

} // namespace

TEST_F(AutoStartRunTest, RunsTheLinesInOrderAndMarksTheirRows)
{
    dir.write("src file.txt", "the source\n");
    dir.write("junk.tmp", "x");
    QDir().mkpath(dir.file("dest dir"));
    writeIni({"[start]",
              bin + "/stand-in \"" + dir.file("a.sync") + "\" -sync -exitok",
              "msgbox Hallo",
              "Wait 5",
              dir.file("missing-program") + " \"" + dir.file("b.sync") + "\"",
              "COPY \"" + dir.file("src file.txt") + "\" " + dir.file("dest dir/copy of src.txt"),
              "delete " + dir.file("junk.tmp")});
    prompter.answer(Prompter::Answer::Ok);
    ASSERT_EQ(AutoStartModule::LoadSection("start"), 5);

    QString screenshot;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const SheetRow first = form.vuskSheet1->ListItems(1);
        if (screenshot.isEmpty() && first && first->Text() == "warte 3 Sekunden")
            screenshot = SaveScreenshot(&form, "autostart-running");
    });
    watchRows();
    // The logon run: a failed line starts the "Ok" countdown.
    EXPECT_TRUE(form.LogonRun());
    form.Timer3->stop();

    // Each row shows the whole command; a failed one says why.
    const QString a = dir.file("a.sync"), b = dir.file("b.sync"), src = dir.file("src file.txt"),
                  junk = dir.file("junk.tmp");
    const QString first = bin + "/stand-in \"" + a + "\" -sync -exitok";
    const QString missing = dir.file("missing-program") + " \"" + b + "\"";
    const QString copy = "COPY \"" + src + "\" " + dir.file("dest dir/copy of src.txt");
    EXPECT_EQ(rows(),
              QStringList({first + "|ok",
                           "msgbox Hallo|ok",
                           missing + "|error",
                           "Programm nicht gefunden: " + dir.file("missing-program") + "|-",
                           copy + "|ok",
                           "delete " + junk + "|ok"}));
    QList<QStringList> countdown;
    for (const QStringList& picture : seen) {
        if (picture.value(0).contains("warte"))
            countdown << picture;
    }
    QList<QStringList> expected;
    for (int n = 5; n >= 1; --n)
        expected << QStringList({QString("*warte %1 Sekunden|-").arg(n),
                                 first + "|ok",
                                 "msgbox Hallo|ok",
                                 missing + "|-",
                                 copy + "|-",
                                 "delete " + junk + "|-"});
    const auto joined = [](const QList<QStringList>& pictures) {
        QStringList lines;
        for (const QStringList& picture : pictures)
            lines << picture.join(u'\n');
        return lines.join(QStringLiteral("\n--\n")).toStdString();
    };
    EXPECT_EQ(joined(countdown), joined(expected));
    EXPECT_FALSE(screenshot.isEmpty());
    SaveScreenshot(&form, "autostart-run-failed");

    // What the rows print: every line whole inside the list, nothing cut short with "...", the long
    // commands on more than one line.
    QList<SheetPrint> prints;
    form.vuskSheet1->setPrintTrace([&](const SheetPrint& p) { prints << p; });
    form.vuskSheet1->Refresh();
    form.vuskSheet1->setPrintTrace({});
    QString printed;
    for (const SheetPrint& p : prints) {
        EXPECT_LE(p.x + form.vuskSheet1->Picture1()->TextWidth(p.text), form.vuskSheet1->UsableWidth())
            << p.text.toStdString();
        EXPECT_FALSE(p.text.endsWith("...")) << p.text.toStdString();
        printed += p.text;
    }
    EXPECT_EQ(printed, rows().join("").remove("|ok").remove("|error").remove("|-"));
    EXPECT_GT(form.vuskSheet1->ListItems(1)->Lines(), 1);
    EXPECT_EQ(form.vuskSheet1->ListItems(2)->Lines(), 1); // "msgbox Hallo"

    EXPECT_EQ(dir.read("bin/args.txt"), (a + "\n-sync\n-exitok\n").toUtf8());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, "Hallo");
    EXPECT_EQ(prompter.messages[0].title, "Info");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Information);
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::Ok);
    EXPECT_EQ(dir.read("dest dir/copy of src.txt"), QByteArray("the source\n"));
    EXPECT_FALSE(QFile::exists(junk));
    EXPECT_EQ(
        log,
        QStringList({"Autostart: „" + dir.file("missing-program") + " \"" + b +
                     "\"“ kann nicht gestartet werden: Programm nicht gefunden: " + dir.file("missing-program")}));
}

TEST_F(AutoStartRunTest, VerbsThatFailMarkTheirRowAndTheListGoesOn)
{
    dir.write("src file.txt", "the source\n");
    dir.write("junk1.tmp", "1");
    dir.write("junk2.tmp", "2");
    const QString g = dir.file("g.sync"), h = dir.file("h.sync"), src = dir.file("src file.txt");
    writeIni({"[start]",
              "execute " + dir.file("nothing/there"),
              "Execute " + bin + "/stand-in \"" + g + "\"",
              "copy " + dir.file("missing.txt") + " " + dir.file("copy.txt"),
              "copy \"" + src + "\" " + dir.file("no such folder/x.txt"),
              "delete " + dir.file("missing.tmp"),
              "DELETE " + dir.file("junk*.tmp"),
              "wait",
              "wait 0",
              "wait -3",
              "wait zwei",
              "wait 1 Sekunde", // as the settings page reads it: the number at the start
              "msgbox",
              " " + bin + "/stand-in \"" + h + "\""});
    prompter.answer(Prompter::Answer::Ok);
    AutoStartModule::LoadSection("start");
    // A countdown that never ends would hold the test up: cancel it after a minute, far beyond what the
    // list takes on a busy machine (a cancel within the list would fail its rows).
    QTimer::singleShot(60000, &form, [this] { form.vuskButton1_Click(); });

    EXPECT_FALSE(form.ExecuteConfig());

    // A failed line's reason stands in a row under it.
    EXPECT_EQ(rows(),
              QStringList({"execute " + dir.file("nothing/there") + "|error",
                           "Programm nicht gefunden: " + dir.file("nothing/there") + "|-",
                           "Execute " + bin + "/stand-in \"" + g + "\"|ok",
                           "copy " + dir.file("missing.txt") + " " + dir.file("copy.txt") + "|error",
                           "Quelle nicht gefunden: " + dir.file("missing.txt") + "|-",
                           "copy \"" + src + "\" " + dir.file("no such folder/x.txt") + "|error",
                           "Ziel kann nicht geschrieben werden: " + dir.file("no such folder/x.txt") + "|-",
                           "delete " + dir.file("missing.tmp") + "|ok",
                           "DELETE " + dir.file("junk*.tmp") + "|ok",
                           "msgbox|ok",
                           bin + "/stand-in \"" + h + "\"|ok"}));
    waitWhile([&] { return !dir.read("bin/args.txt").contains("g.sync"); });
    EXPECT_TRUE(dir.read("bin/args.txt").contains((h + "\n").toUtf8()));
    EXPECT_TRUE(dir.read("bin/args.txt").contains((g + "\n").toUtf8()));
    EXPECT_FALSE(QFile::exists(dir.file("junk1.tmp")) || QFile::exists(dir.file("junk2.tmp")));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, "");
    EXPECT_EQ(prompter.messages[0].title, "Info");
    ASSERT_EQ(log.size(), 7);
    EXPECT_TRUE(log[0].startsWith("Autostart: „" + dir.file("nothing/there")));
    EXPECT_TRUE(log[0].contains("“ kann nicht gestartet werden: Programm nicht gefunden: " + dir.file("nothing/there")))
        << log[0].toStdString();
    EXPECT_EQ(log[1],
              "Autostart: " + dir.file("missing.txt") + " kann nicht nach " + dir.file("copy.txt") + " kopiert werden");
    EXPECT_EQ(log[2], "Autostart: " + src + " kann nicht nach " + dir.file("no such folder/x.txt") + " kopiert werden");
    EXPECT_EQ(log.mid(3),
              QStringList({"Autostart: Wartezeile ohne Sekundenzahl: ",
                           "Autostart: Wartezeile ohne Sekundenzahl: 0",
                           "Autostart: Wartezeile ohne Sekundenzahl: -3",
                           "Autostart: Wartezeile ohne Sekundenzahl: zwei"}));
}

// A program that runs and fails fails its row as one that cannot start does: its status (or the signal
// that ended it) stands under it and in the log, and the list goes on but does not succeed.
TEST_F(AutoStartRunTest, AProgramThatRunsAndFailsFailsItsRow)
{
    const struct
    {
        QString line;
        QString reason; // empty: the line succeeds
    } cases[] = {
        {"/bin/sh -c \"exit 3\"", "mit Status 3 beendet"},
        {"/bin/sh -c \"kill -TERM $$\"", "durch Signal 15 beendet"},
        {"/bin/sh -c \"exit 0\"", ""},
        {"/bin/false", "mit Status 1 beendet"},
    };
    QStringList ini{"[start]"};
    QStringList expectedRows;
    QStringList expectedLog;
    for (const auto& c : cases) {
        ini << c.line;
        expectedRows << c.line + (c.reason.isEmpty() ? "|ok" : "|error");
        if (!c.reason.isEmpty()) {
            expectedRows << c.reason + "|-";
            expectedLog << "Autostart: „" + c.line + "“ ist fehlgeschlagen: " + c.reason;
        }
    }
    writeIni(ini);
    AutoStartModule::LoadSection("start");

    EXPECT_FALSE(form.ExecuteConfig());
    EXPECT_EQ(rows(), expectedRows);
    EXPECT_EQ(log, expectedLog);
    SaveScreenshot(&form, "autostart-program-failed");

    // A list whose programs all succeed succeeds.
    log.clear();
    writeIni({"[start]", "/bin/sh -c \"exit 0\"", "/bin/true"});
    AutoStartModule::LoadSection("start");
    EXPECT_TRUE(form.ExecuteConfig());
    EXPECT_EQ(rows(), QStringList({"/bin/sh -c \"exit 0\"|ok", "/bin/true|ok"}));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(AutoStartRunTest, ADeleteThatLeavesAFileFailsItsRow)
{
    // A folder of the given name, and a pattern one of whose files has another file mounted over it (which
    // not even root can remove): both lines fail, the free file of the pattern goes, the list goes on.
    QDir().mkpath(dir.file("ordner.tmp"));
    dir.write("rest1.tmp", "1");
    dir.write("rest2.tmp", "2");
    dir.write("darunter.txt", "d");
    dir.write("ziel.txt", "z");
    dir.write("rest.txt", "bleibt");
    QDir().mkpath(dir.file("unten"));
    dir.write("unten/rest9.tmp", "tiefer");
    ASSERT_TRUE(QFile::link(dir.file("ziel.txt"), dir.file("rest3.tmp")));
    PrivateMounts mounts;
    if (!mounts.bind(dir.file("darunter.txt"), dir.file("rest2.tmp")))
        GTEST_SKIP() << mounts.reason().toStdString();
    const QString f = dir.file("f.sync");
    writeIni({"[start]",
              "delete " + dir.file("ordner.tmp"),
              "delete " + dir.file("rest*.tmp"),
              bin + "/stand-in \"" + f + "\""});
    AutoStartModule::LoadSection("start");

    EXPECT_FALSE(form.ExecuteConfig());

    EXPECT_EQ(rows(),
              QStringList({"delete " + dir.file("ordner.tmp") + "|error",
                           "Datei konnte nicht gelöscht werden: " + dir.file("ordner.tmp") + "|-",
                           "delete " + dir.file("rest*.tmp") + "|error",
                           "Datei konnte nicht gelöscht werden: " + dir.file("rest2.tmp") + "|-",
                           bin + "/stand-in \"" + f + "\"|ok"}));
    // Gone: the free file and the link (not what it points to). Kept: the folder, the file beneath the
    // mount, a file beside the pattern and one in a folder below.
    EXPECT_FALSE(QFile::exists(dir.file("rest1.tmp")));
    EXPECT_FALSE(QFileInfo(dir.file("rest3.tmp")).isSymLink());
    EXPECT_EQ(dir.read("ziel.txt"), QByteArray("z"));
    EXPECT_TRUE(QFileInfo(dir.file("ordner.tmp")).isDir());
    EXPECT_EQ(dir.read("rest2.tmp"), QByteArray("d"));
    EXPECT_EQ(dir.read("rest.txt"), QByteArray("bleibt"));
    EXPECT_EQ(dir.read("unten/rest9.tmp"), QByteArray("tiefer"));
    EXPECT_EQ(log,
              QStringList({"Autostart: " + dir.file("ordner.tmp") + " kann nicht gelöscht werden",
                           "Autostart: " + dir.file("rest2.tmp") + " kann nicht gelöscht werden"}));
}

TEST_F(AutoStartRunTest, AbbrechenDuringAWaitRunsNoLaterEntry)
{
    const QString c = dir.file("c.sync");
    writeIni({"[start]", "wait 30", bin + "/stand-in \"" + c + "\"", "[shutdown]"});
    QObject::connect(form.Timer1, &QTimer::timeout, [this] {
        if (form.Timer1->isActive() && form.vuskSheet1->ListItems(1)->Text() == "warte 29 Sekunden")
            QTest::mouseClick(form.vuskButton1, Qt::LeftButton);
    });

    // Nothing failed and no shutdown list: the program ends at once.
    EXPECT_FALSE(form.LogonRun());
    EXPECT_EQ(rows(), QStringList({bin + "/stand-in \"" + c + "\"|-"}));
    EXPECT_EQ(AutoStartModule::ActiveSection, "start");
    EXPECT_FALSE(QFile::exists(dir.file("bin/args.txt")));
    EXPECT_TRUE(form.isHidden());
}

TEST_F(AutoStartRunTest, AbbrechenDuringAProgramLeavesItRunning)
{
    const QString d = dir.file("d.sync"), e = dir.file("e.sync");
    writeIni({"[start]", bin + "/sleeper \"" + d + "\"", bin + "/stand-in \"" + e + "\""});
    AutoStartModule::LoadSection("start");
    form.show();
    QObject::connect(&sampler, &QTimer::timeout, [this] {
        if (QFile::exists(dir.file("bin/pid.txt")) && !dir.read("bin/pid.txt").isEmpty() && sampler.isActive()) {
            sampler.stop();
            QTest::mouseClick(form.vuskButton1, Qt::LeftButton);
        }
    });
    sampler.start(5);

    EXPECT_TRUE(form.ExecuteConfig());
    EXPECT_EQ(rows(), QStringList({bin + "/sleeper \"" + d + "\"|ok", bin + "/stand-in \"" + e + "\"|-"}));
    const qint64 sleeper = dir.read("bin/pid.txt").trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(::kill(static_cast<pid_t>(sleeper), 0), 0);
    EXPECT_FALSE(QFile::exists(dir.file("bin/args.txt")));
}

// A session that ends whatever the runner does gives its list a time: what has not run to its end by then
// (a program line, what an "execute" line started) fails its row, and what did not start is named.
TEST_F(AutoStartRunTest, AListThatRunsOutOfTimeAtTheSessionEndNamesWhatItLeft)
{
    const QString reason = "die Zeit für das Ende der Sitzung ist abgelaufen (0,5 Sekunden)";
    const QString stand = bin + "/stand-in \"" + dir.file("f.sync") + "\"";
    struct Case
    {
        const char* name;
        QString first;
        QStringList rows;
        QStringList log;
    };
    const QList<Case> cases = {
        {"a program",
         bin + "/sleeper",
         {bin + "/sleeper|error", "nicht zu Ende gelaufen: " + reason + "|-", stand + "|-"},
         {"Autostart: „" + bin + "/sleeper“ ist nicht zu Ende gelaufen: " + reason,
          "Autostart: „" + stand + "“ wurde nicht mehr ausgeführt: " + reason,
          "Autostart: „" + bin + "/sleeper“ läuft noch: sleep 60 (Prozess PID)"}},
        {"an execute line",
         "execute " + bin + "/sleeper",
         {"execute " + bin + "/sleeper|error", "nicht zu Ende gelaufen: " + reason + "|-", stand + "|ok"},
         {"Autostart: „execute " + bin + "/sleeper“ ist nicht zu Ende gelaufen: " + reason +
          "; noch laufend: sleep 60 (Prozess PID)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        QFile::remove(dir.file("bin/pid.txt"));
        QFile::remove(dir.file("bin/args.txt"));
        writeIni({"[shutdown]", c.first, stand});
        form.StopLimitMs = 500;
        EXPECT_FALSE(form.RunForEndingSession());
        EXPECT_EQ(rows(), c.rows);
        const qint64 sleeper = dir.read("bin/pid.txt").trimmed().toLongLong();
        ASSERT_GT(sleeper, 0);
        // The log names the process left running.
        QStringList expected = c.log;
        expected.replaceInStrings("PID", QString::number(sleeper));
        EXPECT_EQ(log, expected);
        ::kill(static_cast<pid_t>(sleeper), SIGKILL);
        AutoStartModule::NoteShutdownListRan(false);
    }
    SaveScreenshot(&form, "autostart-shutdown-out-of-time");
}

TEST_F(AutoStartRunTest, AFailedLogonListCountsOkDown)
{
    struct Case
    {
        const char* name;
        QString shutdown;
        int pressAt; // the count at which Enter presses "Ok"; 0 = never
        bool resident;
    };
    const QList<Case> cases = {
        {"no shutdown list: the program ends", "", 0, false},
        {"a shutdown list: it stays resident", bin + "/stand-in \"" + dir.file("z.sync") + "\"", 0, true},
        {"Enter acts at once", "", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoStartForm window;
        window.Load();
        window.Timer3->setInterval(20);
        writeIni({"[start]", dir.file("missing") + " \"" + dir.file("f.sync") + "\"", "[shutdown]", c.shutdown});
        QStringList captions;
        QObject::connect(window.Timer3, &QTimer::timeout, [&] {
            captions << window.vuskButton1->caption();
            if (c.pressAt > 0 && captions.last() == QString("Ok (%1)").arg(c.pressAt))
                QTest::keyClick(window.vuskSheet1, Qt::Key_Return);
        });
        QSignalSpy ended(&window, &AutoStartForm::ended);

        ASSERT_TRUE(window.LogonRun());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.vuskButton1->caption(), "Ok  (10 Sekunden)");
        EXPECT_FALSE(window.vuskButton2->Enabled());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        waitWhile([&] { return window.Timer3->isActive(); });

        QStringList expected;
        for (int n = 9; n >= qMax(c.pressAt, 0); --n)
            expected << QString("Ok (%1)").arg(n);
        EXPECT_EQ(captions, expected);
        EXPECT_TRUE(window.isHidden());
        EXPECT_EQ(ended.count(), c.resident ? 0 : 1);
    }
}
